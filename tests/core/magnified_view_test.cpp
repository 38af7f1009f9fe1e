/*
 * Checks the view that enlarges a frame three times: the blocks it paints, how often it updates
 * the screen and lets messages run, and the guide lines laid over it. FrameOf builds a state with
 * a plain frame, PaintMagnified draws it into a CountingCanvas, and the tests read back pixels and
 * counters. Guides work on the painted view alone, so drawing must come first and erasing must
 * bring back exactly what was there.
 */
#include "core/magnified_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/shp_reader.h"

namespace kestrup {
namespace {

constexpr uint32_t kBackground = 0x123456;

// An in-memory view that counts its screen updates.
class CountingCanvas : public RgbCanvas {
 public:
  CountingCanvas() : RgbCanvas(kMagViewSize, kMagViewSize, kBackground) {}
  void Update() override { ++updates; }
  int updates = 0;
};

// A state whose frame is columns x lines of `index`, with `index` coloured (10, 20, 30).
std::unique_ptr<WorkingState> FrameOf(int columns, int lines, uint8_t index) {
  auto s = std::make_unique<WorkingState>();
  ClearFrame(*s);
  // The header keeps the size asked for, while the loops below stop at the frame's edge. A size of
  // 65536 thus gives a last column of 65535 without writing outside the frame.
  s->CurHeader.LastCol = columns - 1;
  s->CurHeader.LastLine = lines - 1;
  for (int c = 0; c < std::min(columns, kFrameWidth); ++c)
    for (int l = 0; l < std::min(lines, kFrameHeight); ++l) s->FramePixel(c, l) = index;
  s->CurPal[index] = Rgb{10, 20, 30};
  return s;
}

TEST(PaintMagnified, DrawsEachPixelAsA3By3BlockAndLeavesTheRestOfTheView) {
  auto s = FrameOf(2, 2, 7);
  s->FramePixel(1, 0) = kTransparent;
  CountingCanvas view;
  int messages = 0;
  PaintMagnified(view, *s, {[&messages] { ++messages; }, {}});
  const uint32_t color = PackColor(Rgb{10, 20, 30});
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool transparent = x >= 3 && y < 3;
      EXPECT_EQ(view.GetPixel(x, y), transparent ? PackColor(KeyColor) : color) << x << "," << y;
    }
  }
  EXPECT_EQ(view.GetPixel(6, 0), kBackground);
  EXPECT_EQ(view.GetPixel(0, 6), kBackground);
  EXPECT_EQ(view.updates, 1);
  EXPECT_EQ(messages, 1);
}

TEST(PaintMagnified, UpdatesEveryTenLinesAndLetsMessagesRunEveryFifty) {
  auto s = FrameOf(1, 61, 3);
  CountingCanvas view;
  int messages = 0;
  PaintMagnified(view, *s, {[&messages] { ++messages; }, {}});
  EXPECT_EQ(view.updates, 7);  // after lines 0, 10, ..., 60
  EXPECT_EQ(messages, 2);      // after lines 0 and 50
}

TEST(PaintMagnified, AHeaderLargerThanTheFrameOnlyPaintsTheFrameAndTheView) {
  auto s = FrameOf(65536, 65536, 4);
  CountingCanvas view;
  PaintMagnified(view, *s, {});
  EXPECT_EQ(view.GetPixel(263, 263), PackColor(Rgb{10, 20, 30}));
  EXPECT_EQ(view.updates, 48) << "lines 0 to 479 of the frame";
}

TEST(Guides, DrawAnAquaLineThroughTheMiddleOfABlockAndEraseItAgain) {
  auto s = FrameOf(88, 88, 9);
  for (int l = 0; l < 88; ++l) s->FramePixel(5, l) = kTransparent;  // a column of another colour
  CountingCanvas view;
  PaintMagnified(view, *s, {});
  // Copies only the canvas part, pixels included, as the reference for the erased view.
  const RgbCanvas before = view;

  DrawColGuide(view, 5);
  DrawRowGuide(view, 2);
  for (int y = 0; y < kMagViewSize; ++y) EXPECT_EQ(view.GetPixel(16, y), kAqua) << y;
  for (int x = 0; x < kMagViewSize; ++x) EXPECT_EQ(view.GetPixel(x, 7), kAqua) << x;
  EXPECT_EQ(view.GetPixel(15, 0), before.GetPixel(15, 0));
  EXPECT_EQ(view.GetPixel(0, 8), before.GetPixel(0, 8));

  EraseColGuide(view, 5);
  EXPECT_EQ(view.GetPixel(16, 7), kAqua) << "the row guide stays whole where they crossed";
  EXPECT_EQ(view.GetPixel(16, 0), PackColor(KeyColor));
  EraseRowGuide(view, 2);
  EXPECT_EQ(view.pixels(), before.pixels());
}

TEST(Guides, AGuideBeyondTheViewChangesNothing) {
  CountingCanvas view;
  // Column 88 would fall at x = 265, just past the view. Three times 1000000000 does not fit a
  // 32-bit int, so this value also tests the range check against overflow.
  for (int c : {88, 1000000000}) {
    DrawColGuide(view, c);
    DrawRowGuide(view, c);
    EraseColGuide(view, c);
    EraseRowGuide(view, c);
  }
  EXPECT_EQ(view.pixels(), RgbCanvas(kMagViewSize, kMagViewSize, kBackground).pixels());
}

TEST(PaintSpView, PutsTheGuidesAtTheAbsoluteLeftAndTop) {
  auto s = FrameOf(20, 15, 2);
  CountingCanvas view;
  PaintSpView(view, *s, -3, -2, {});
  // Left -3 gives 3 * 3 + 1 = 10 and Top -2 gives 2 * 3 + 1 = 7. The frame covers only 60 x 45
  // view pixels, so the samples at 100 show that the guides run on beyond it.
  EXPECT_EQ(view.GetPixel(10, 100), kAqua);
  EXPECT_EQ(view.GetPixel(100, 7), kAqua);
  EXPECT_EQ(view.GetPixel(9, 100), kBackground);
  EXPECT_EQ(view.GetPixel(0, 0), PackColor(Rgb{10, 20, 30}));
}

}  // namespace
}  // namespace kestrup
