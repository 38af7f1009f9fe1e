#include "color_match.h"

#include <cstdlib>

namespace kestrup {

uint8_t MatchColor(const Palette& fullPal, int red, int green, int blue, bool noFlash) {
  if (red == KeyColor.r && green == KeyColor.g && blue == KeyColor.b) return kTransparent;
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < 255; ++i) {
    const int d = noFlash && IsFlashIndex(i)
                      ? 100000
                      : std::abs(red - fullPal[i].r) + std::abs(green - fullPal[i].g) +
                            std::abs(blue - fullPal[i].b);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace kestrup
