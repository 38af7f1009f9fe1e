// How both faces show a button's picture while the button is disabled.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrup {

// A button's picture is kGlyphSize x kGlyphSize pixels.
inline constexpr int kGlyphSize = 32;

// The disabled look of a button's picture, given as kGlyphSize x kGlyphSize pixels top row first,
// each 0xAARRGGBB with straight alpha (nothing is done to any other number of pixels): every
// colour becomes a lighter grey of its brightness, so that the motif stays readable but plainly
// inactive, and a strike from the lower left to the upper right, 2.5 pixels wide and smoothed at
// its edges, goes across it.
void MakeGlyphDisabled(std::vector<uint32_t>& pixels);

}  // namespace kestrup
