// The button pictures and the title card, from the program's resources.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/glyph.h"

namespace kestrup::win32 {

// A 32 x 32 picture, top row first, each pixel 0xAARRGGBB with straight alpha.
struct Glyph {
  std::vector<uint32_t> pixels;
  bool Empty() const { return pixels.empty(); }
};

// The button picture of the resource `name` (the button's name); empty when there is none.
Glyph LoadGlyph(const std::wstring& name);
// The picture of a disabled button: a lighter grey of the motif, struck through.
Glyph DisabledGlyph(const Glyph& glyph);
// Draws the glyph with its top-left corner at (x, y) over the colour `background`.
void DrawGlyph(HDC dc, int x, int y, const Glyph& glyph, COLORREF background);

// The title card (300 x 200) as 0x00RRGGBB values top row first; empty when it is missing.
std::vector<uint32_t> LoadSplash(int* width, int* height);

}  // namespace kestrup::win32
