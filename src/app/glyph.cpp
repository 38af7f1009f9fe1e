/*
 * Greys a button's picture in place, then blends a diagonal strike over it; the strike comes
 * second so that it keeps its own darker grey of 96 instead of being lightened with the motif.
 */
#include "app/glyph.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kestrup {

void MakeGlyphDisabled(std::vector<uint32_t>& pixels) {
  if (pixels.size() != static_cast<size_t>(kGlyphSize) * kGlyphSize) return;
  for (uint32_t& p : pixels) {
    const uint32_t r = (p >> 16) & 0xFF;
    const uint32_t g = (p >> 8) & 0xFF;
    const uint32_t b = p & 0xFF;
    // The weights add up to 32 and the result is halved, so black becomes 128 and white 255.
    const uint32_t v = 128 + (r * 11 + g * 16 + b * 5) / 32 / 2;
    p = (p & 0xFF000000u) | (v << 16) | (v << 8) | v;
  }
  const double x0 = 3, y0 = 29, x1 = 29, y1 = 3;
  const double length = std::hypot(x1 - x0, y1 - y0);
  for (int y = 0; y < kGlyphSize; ++y) {
    for (int x = 0; x < kGlyphSize; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double t = ((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / (length * length);
      if (t < 0 || t > 1) continue;
      const double d = std::abs((px - x0) * (y1 - y0) - (py - y0) * (x1 - x0)) / length;
      // Full cover up to 0.75 from the centre line, half at 1.25, none from 1.75 on.
      const double cover = std::clamp(1.25 + 0.5 - d, 0.0, 1.0);
      if (cover <= 0) continue;
      uint32_t& p = pixels[static_cast<size_t>(y * kGlyphSize + x)];
      const double a = (p >> 24) / 255.0;
      // Cover is above 0 here, so outA is too, and mix can divide by it even over a fully
      // transparent pixel.
      const double outA = cover + a * (1 - cover);
      auto mix = [&](int channel) {
        const double under = ((p >> channel) & 0xFF) * a * (1 - cover);
        return static_cast<uint32_t>(std::lround((96 * cover + under) / outA)) << channel;
      };
      p = (static_cast<uint32_t>(std::lround(outA * 255)) << 24) | mix(16) | mix(8) | mix(0);
    }
  }
}

}  // namespace kestrup
