// Colours: an RGB triple, the 256-entry palette, the key colour and the built-in full palette.
#pragma once

#include <array>
#include <cstdint>

namespace kestrup {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

using Palette = std::array<Rgb, 256>;

// The colour index 255 is drawn and exported in, and the colour that converts to index 255.
inline constexpr Rgb KeyColor{255, 225, 225};

// The built-in full palette.
extern const Palette kBuiltInFullPal;

}  // namespace kestrup
