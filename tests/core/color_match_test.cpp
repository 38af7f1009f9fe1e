#include "core/color_match.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace kestrup {
namespace {

// The plain search: KeyColor exactly gives 255; otherwise the first entry 0..254 with the
// smallest sum of absolute differences, flash entries never winning with `noFlash`.
int PlainScan(const Palette& pal, int r, int g, int b, bool noFlash) {
  if (r == KeyColor.r && g == KeyColor.g && b == KeyColor.b) return 255;
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < 255; ++i) {
    const int d = noFlash && IsFlashIndex(i)
                      ? 100000
                      : std::abs(r - pal[i].r) + std::abs(g - pal[i].g) + std::abs(b - pal[i].b);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

TEST(MatchColor, BuiltInPaletteCases) {
  struct Case {
    int r, g, b;
    bool noFlash;
    int index;
  };
  // One case a line, with its reason beside it.
  // clang-format off
  const Case cases[] = {
      {255, 225, 225, false, 255},  // KeyColor
      {255, 225, 225, true, 255},
      {255, 226, 225, false, 30},   // one step from KeyColor: DFEBDF, distance 43
      {0, 0, 0, false, 0},
      {255, 255, 255, false, 15},   // the first of the whites 15, 29, 39, 55
      {0, 171, 0, false, 2},        // 120 holds the same colour; the lower index wins
      {255, 119, 123, false, 12},   // entry 255's colour: 255 is never a candidate
      {199, 43, 43, false, 254},
      {199, 43, 43, true, 135},
      {95, 223, 255, false, 125},
      {95, 223, 255, true, 11},
      {255, 35, 35, false, 242},
      {255, 35, 35, true, 23},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(MatchColor(kBuiltInFullPal, c.r, c.g, c.b, c.noFlash), c.index)
        << c.r << "," << c.g << "," << c.b << " noFlash " << c.noFlash;
  }
}

TEST(MatchColor, EqualsThePlainScanOnManyColours) {
  // A grid through the whole cube, then random colours, on the built-in palette and on one
  // with entries changed (as after a palette file load), with and without the flash rule.
  Palette changed = kBuiltInFullPal;
  std::mt19937 rng(20261222);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 255; i += 3)
    changed[i] = Rgb{static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)),
                     static_cast<uint8_t>(byte(rng))};
  for (const Palette* pal : {&kBuiltInFullPal, static_cast<const Palette*>(&changed)}) {
    for (bool noFlash : {false, true}) {
      for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
          for (int b = 0; b < 256; b += 15)
            ASSERT_EQ(MatchColor(*pal, r, g, b, noFlash), PlainScan(*pal, r, g, b, noFlash))
                << r << "," << g << "," << b;
      for (int n = 0; n < 20000; ++n) {
        const int r = byte(rng), g = byte(rng), b = byte(rng);
        ASSERT_EQ(MatchColor(*pal, r, g, b, noFlash), PlainScan(*pal, r, g, b, noFlash))
            << r << "," << g << "," << b;
      }
    }
  }
}

TEST(MatchColor, FollowsAPaletteChangedBetweenCalls) {
  Palette pal = kBuiltInFullPal;
  EXPECT_EQ(MatchColor(pal, 10, 200, 30, false), PlainScan(pal, 10, 200, 30, false));
  pal[77] = Rgb{10, 200, 30};
  EXPECT_EQ(MatchColor(pal, 10, 200, 30, false), 77);
  pal[77] = kBuiltInFullPal[77];
  EXPECT_EQ(MatchColor(pal, 10, 200, 30, false), PlainScan(pal, 10, 200, 30, false));
}

TEST(ColorMatcher, KeyColorInRunsAndAmongItsNeighbours) {
  // Whole groups of KeyColor, and KeyColor mixed with colours of its own cell and others, at
  // every offset within a group.
  std::mt19937 rng(14);
  const Rgb mix[] = {KeyColor, {254, 225, 225}, {255, 224, 225}, {255, 225, 226}, {240, 230, 230}};
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 24; ++i) rgb.insert(rgb.end(), {KeyColor.r, KeyColor.g, KeyColor.b});
  for (int i = 0; i < 2000; ++i) {
    const uint32_t v = static_cast<uint32_t>(rng());
    const Rgb c = v % 8 < 5 ? mix[v % 8]
                            : Rgb{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                  static_cast<uint8_t>(v >> 24)};
    rgb.insert(rgb.end(), {c.r, c.g, c.b});
  }
  const size_t count = rgb.size() / 3;
  for (const auto instructions :
       {ColorMatcher::Instructions::kBest, ColorMatcher::Instructions::kPortable}) {
    ColorMatcher matcher(kBuiltInFullPal, FullPaletteCandidates(false), instructions);
    std::vector<uint8_t> out(count);
    matcher.MatchPixels(rgb.data(), count, out.data());
    for (size_t k = 0; k < count; ++k)
      ASSERT_EQ(out[k],
                PlainScan(kBuiltInFullPal, rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2], false))
          << "pixel " << k;
  }
}

TEST(ColourHelpers, PackRgbAndFlashIndices) {
  EXPECT_EQ(PackRgb(1, 2, 3), 197121);
  EXPECT_EQ(PackRgb(255, 255, 255), 0xFFFFFF);
  for (int i : {0, 111, 128, 223}) EXPECT_FALSE(IsFlashIndex(i)) << i;
  for (int i : {112, 127, 224, 255}) EXPECT_TRUE(IsFlashIndex(i)) << i;
}

}  // namespace
}  // namespace kestrup
