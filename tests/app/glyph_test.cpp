// The disabled look of a button's picture, which both faces show.
#include "app/glyph.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kestrup {
namespace {

size_t At(int x, int y) { return static_cast<size_t>(y * kGlyphSize + x); }

TEST(DisabledGlyph, GreysEachColourByItsBrightnessAndStrikesThePictureThrough) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kGlyphSize) * kGlyphSize, 0);  // clear
  pixels[At(2, 2)] = 0xFFFF0000;    // opaque red, far from the strike
  pixels[At(4, 2)] = 0x80FFFFFF;    // half-transparent white
  pixels[At(16, 16)] = 0xFF00FF00;  // under the strike's middle
  MakeGlyphDisabled(pixels);
  // 128 + brightness / 2, the brightness weighing red 11, green 16 and blue 5 of 32.
  EXPECT_EQ(pixels[At(2, 2)], 0xFFABABABu);
  EXPECT_EQ(pixels[At(4, 2)], 0x80FFFFFFu);
  EXPECT_EQ(pixels[At(16, 16)], 0xFF606060u);
  EXPECT_EQ(pixels[At(30, 30)] >> 24, 0u) << "clear pixels away from the strike stay clear";
  // The strike runs from the lower left to the upper right, over clear pixels too, and its
  // edges are smoothed: a pixel at its rim is partly covered.
  EXPECT_EQ(pixels[At(4, 27)], 0xFF606060u);
  EXPECT_EQ(pixels[At(27, 4)], 0xFF606060u);
  const uint32_t rim = pixels[At(16, 17)] >> 24;
  EXPECT_GT(rim, 0u);
  EXPECT_LT(rim, 255u);
}

TEST(DisabledGlyph, LeavesPicturesOfAnotherSizeAsTheyAre) {
  for (const size_t count : {size_t{0}, size_t{31 * 32}, size_t{64 * 64}}) {
    std::vector<uint32_t> pixels(count, 0xFFFF0000);
    MakeGlyphDisabled(pixels);
    EXPECT_EQ(pixels, std::vector<uint32_t>(count, 0xFFFF0000)) << count;
  }
}

}  // namespace
}  // namespace kestrup
