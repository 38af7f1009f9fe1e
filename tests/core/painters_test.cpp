/*
 * Checks the painters by running them on in-memory canvases and comparing single pixels, update
 * calls and report lines with values worked out by hand. PatternState or CollageTest::LoadFile
 * first fills a WorkingState with a header, indices and palettes; a painter then turns indices
 * into packed colours on the canvas. Both sources give palette entry i a red value of i, so a
 * colour read back tells which index was painted. Canvas subclasses override SetPixel and Update
 * to see the order and number of calls. The hooks and the state's CancelFlag drive the tests of
 * messages and stops.
 */
#include "core/painters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/shp_load.h"
#include "support/fixtures.h"
#include "support/shp_images.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::FixtureImage;
using Lines = std::vector<std::string>;

constexpr uint32_t kBlack = 0;

// An in-memory canvas that notes the last line drawn at every update.
class RecordingCanvas : public RgbCanvas {
 public:
  using RgbCanvas::RgbCanvas;
  // The line is noted before the base class sees the pixel, so a request off the canvas would show
  // up in lastY too. The clipping test relies on this to prove that no such request is made.
  void SetPixel(int x, int y, uint32_t packed) override {
    lastY = y;
    RgbCanvas::SetPixel(x, y, packed);
  }
  void Update() override { updatesAfterLine.push_back(lastY); }
  // Stays at -1 until a first pixel is set, so a -1 in updatesAfterLine marks an update that came
  // before any drawing.
  int lastY = -1;
  std::vector<int> updatesAfterLine;
};

// A frame of `width` x `height` whose pixel (c, l) holds index (c + l) % 200.
std::unique_ptr<WorkingState> PatternState(int width, int height) {
  auto s = std::make_unique<WorkingState>();
  s->CurHeader = testing::MakeHeader(width, height, 0, 0, width - 1, height - 1);
  // The header may claim more than the frame can hold, as in the 700 x 520 test, so both loops
  // stop at the frame's own size to keep FramePixel in range.
  for (int c = 0; c < std::min(width, kFrameWidth); ++c)
    for (int l = 0; l < std::min(height, kFrameHeight); ++l)
      s->FramePixel(c, l) = static_cast<uint8_t>((c + l) % 200);
  // Red carries the index, while green and blue stay fixed. Since the pattern stops at index 199,
  // it never yields 255, which the painter treats as transparent.
  for (int i = 0; i < 256; ++i) s->CurPal[i] = Rgb{static_cast<uint8_t>(i), 7, 9};
  return s;
}

TEST(PaintFrame, PaintsThroughCurPalWithIndex255InKeyColor) {
  auto s = PatternState(3, 2);
  s->FramePixel(1, 1) = kTransparent;
  // Entry 255 gets a colour of its own so that a painter looking it up in CurPal, instead of using
  // KeyColor, would fail the check at (1, 1).
  s->CurPal[255] = Rgb{1, 2, 3};
  RgbCanvas canvas(10, 10, kAqua);
  EXPECT_TRUE(PaintFrame(canvas, *s, {}));
  EXPECT_EQ(canvas.GetPixel(2, 0), PackColor(Rgb{2, 7, 9}));
  EXPECT_EQ(canvas.GetPixel(0, 1), PackColor(Rgb{1, 7, 9}));
  EXPECT_EQ(canvas.GetPixel(1, 1), PackColor(KeyColor));
  // The frame is 3 x 2, so (3, 0) and (0, 2) are the first pixels past its right and lower edges
  // and must keep the canvas colour.
  EXPECT_EQ(canvas.GetPixel(3, 0), kAqua);
  EXPECT_EQ(canvas.GetPixel(0, 2), kAqua);
}

TEST(PaintFrame, UpdatesEvery10LinesAndRunsMessagesEvery50) {
  auto s = PatternState(4, 120);
  RecordingCanvas canvas(640, 480);
  std::vector<int> messagesAfterLine;
  PaintHooks hooks;
  hooks.processMessages = [&] { messagesAfterLine.push_back(canvas.lastY); };
  EXPECT_TRUE(PaintFrame(canvas, *s, hooks));
  std::vector<int> updates = {-1};
  for (int line = 0; line < 120; line += 10) updates.push_back(line);
  // Once more at the end, so the lines after line 110 reach the screen.
  updates.push_back(119);
  EXPECT_EQ(canvas.updatesAfterLine, updates);
  EXPECT_EQ(messagesAfterLine, (std::vector<int>{0, 50, 100}));
}

TEST(PaintFrame, StopsAfterTheLineOnWhichAStopIsFound) {
  // Through the stop hook, and through CancelFlag set while messages run.
  for (bool viaFlag : {false, true}) {
    auto s = PatternState(4, 200);
    RgbCanvas canvas(640, 480, kAqua);
    int messages = 0;
    PaintHooks hooks;
    hooks.processMessages = [&] {
      if (++messages == 2 && viaFlag) s->CancelFlag = true;
    };
    if (!viaFlag) hooks.stopRequested = [&] { return messages == 2; };
    EXPECT_FALSE(PaintFrame(canvas, *s, hooks));
    EXPECT_NE(canvas.GetPixel(0, 50), kAqua) << viaFlag;
    EXPECT_EQ(canvas.GetPixel(0, 51), kAqua) << viaFlag;
  }
}

TEST(PaintFrame, HeaderLargerThanTheFramePaintsOnlyTheFrame) {
  auto s = PatternState(700, 520);
  RgbCanvas canvas(800, 600, kAqua);
  EXPECT_TRUE(PaintFrame(canvas, *s, {}));
  // The last frame pixel holds (639 + 479) % 200 = 118. The two checks after it show that neither
  // the extra 60 columns nor the extra 40 lines of the header are painted.
  EXPECT_EQ(canvas.GetPixel(639, 479), PackColor(s->CurPal[(639 + 479) % 200]));
  EXPECT_EQ(canvas.GetPixel(640, 0), kAqua);
  EXPECT_EQ(canvas.GetPixel(0, 480), kAqua);
}

TEST(PaintFrameAt, DrawsAtTheCornerAndUpdatesEvery10LinesAndAtTheEnd) {
  auto s = PatternState(5, 21);
  RecordingCanvas canvas(100, 100, kAqua);
  PaintFrameAt(canvas, *s, 30, 40);
  EXPECT_EQ(canvas.GetPixel(30, 40), PackColor(s->CurPal[0]));
  EXPECT_EQ(canvas.GetPixel(34, 60), PackColor(s->CurPal[24]));
  EXPECT_EQ(canvas.GetPixel(29, 40), kAqua);
  EXPECT_EQ(canvas.GetPixel(35, 40), kAqua);
  EXPECT_EQ(canvas.GetPixel(30, 61), kAqua);
  EXPECT_EQ(canvas.updatesAfterLine, (std::vector<int>{40, 50, 60, 60}));
}

TEST(PaintFrameAt, LinesAboveAndBelowTheCanvasStillUpdateEvery10Lines) {
  auto s = PatternState(5, 45);
  RecordingCanvas canvas(100, 20, kAqua);
  // Lines 12..31 land on canvas lines 0..19; updates follow lines 0, 10, 20, 30, 40 and the end.
  PaintFrameAt(canvas, *s, 0, -12);
  EXPECT_EQ(canvas.updatesAfterLine, (std::vector<int>{-1, -1, 8, 18, 19, 19}));
  EXPECT_EQ(canvas.GetPixel(4, 19), PackColor(s->CurPal[(4 + 31) % 200]));
}

// A small canvas that counts the pixels it is asked to set.
class CountingCanvas : public RgbCanvas {
 public:
  using RgbCanvas::RgbCanvas;
  // Counts requests before any clipping in the base class, so the total shows what the painter
  // itself skipped.
  void SetPixel(int x, int y, uint32_t packed) override {
    ++calls;
    RgbCanvas::SetPixel(x, y, packed);
  }
  int calls = 0;
};

TEST(PaintFrame, PixelsOffTheCanvasAreNotLookedAtButEveryLineCounts) {
  auto s = PatternState(640, 480);
  CountingCanvas small(5, 4, kAqua);
  int messages = 0;
  PaintHooks hooks;
  hooks.processMessages = [&messages] { ++messages; };
  EXPECT_TRUE(PaintFrame(small, *s, hooks));
  EXPECT_EQ(small.calls, 20);
  EXPECT_EQ(messages, 10) << "messages still run every 50 of the 480 lines";
  EXPECT_EQ(small.GetPixel(4, 3), PackColor(s->CurPal[7]));

  CountingCanvas shifted(20, 10, kAqua);
  PaintFrameAt(shifted, *s, -630, -475);
  EXPECT_EQ(shifted.calls, 10 * 5) << "columns 630..639 of lines 475..479";
  EXPECT_EQ(shifted.GetPixel(9, 4), PackColor(s->CurPal[(639 + 479) % 200]));
  EXPECT_EQ(shifted.GetPixel(10, 0), kAqua);
}

// Collages over a file loaded from a temporary folder. FullPal entry i is (i, 100, 100), so the
// colour at a pixel tells which solid image (index = number % 250) lies there.
class CollageTest : public ::testing::Test {
 protected:
  // May be called repeatedly in one test: it rewrites the same path and loads into the same state.
  // A failed ASSERT here leaves only this helper, not the test that called it.
  void LoadFile(const std::vector<FixtureImage>& images) {
    path = dir.Write("collage.shp", testing::BuildShp(images));
    std::vector<std::string> ignored;
    ASSERT_TRUE(
        LoadShpFile(*state, path, [&](const std::string& l) { ignored.push_back(l); }).status.ok);
    for (int i = 0; i < 256; ++i) state->FullPal[i] = Rgb{static_cast<uint8_t>(i), 100, 100};
  }
  // The report lines are emptied so that repeated runs can be compared one by one. The canvas is
  // left as the last run made it, so the collage itself has to clear it.
  CollageOutcome Run(int start, bool fullPal = false, const PaintHooks& hooks = {}) {
    lines.clear();
    return PaintCollage(canvas, *state, start, fullPal, hooks,
                        [this](const std::string& l) { lines.push_back(l); });
  }
  // The image number whose pixel lies at (x, y), or 0 for aqua, -1 for anything else.
  int ImageAt(int x, int y) const {
    const uint32_t c = canvas.GetPixel(x, y);
    if (c == kAqua) return 0;
    const Rgb rgb = UnpackColor(c);
    return rgb.g == 100 && rgb.b == 100 ? rgb.r : -1;
  }
  testing::TempDir dir;
  std::string path;
  std::unique_ptr<WorkingState> state = std::make_unique<WorkingState>();
  RgbCanvas canvas{640, 480, kBlack};
  Lines lines;
};

TEST_F(CollageTest, TwelveImagesFillOneRowAndStartTheNext) {
  LoadFile(testing::SolidImages(12, 60, 50));
  const CollageOutcome out = Run(1);
  EXPECT_TRUE(out.status.ok);
  EXPECT_TRUE(out.finished);
  EXPECT_EQ(out.lastNumber, 12);
  EXPECT_EQ(lines, (Lines{"Last #12"}));
  for (int n = 1; n <= 10; ++n) {
    const int x = 61 * (n - 1);
    EXPECT_EQ(ImageAt(x, 0), n);
    EXPECT_EQ(ImageAt(x + 59, 49), n);
    EXPECT_EQ(ImageAt(x + 60, 0), 0) << "one blank column after image " << n;
  }
  EXPECT_EQ(ImageAt(0, 50), 0) << "one blank line below the row";
  EXPECT_EQ(ImageAt(0, 51), 11);
  EXPECT_EQ(ImageAt(61, 51), 12);
  EXPECT_EQ(ImageAt(122, 51), 0);
  EXPECT_EQ(ImageAt(639, 479), 0) << "the whole view is cleared to aqua";
}

TEST_F(CollageTest, EveryImageIsDrawnFromAClearedFrame) {
  // A large solid image, then a smaller one of transparent lines: nothing of the first shows
  // through the second, with or without messages between the images.
  FixtureImage clear;
  clear.header = testing::MakeHeader(10, 5, 0, 0, 9, 4);
  for (int line = 0; line < 5; ++line) clear.codes.insert(clear.codes.end(), {1, 10, 0});
  LoadFile({testing::SolidImage(30, 20, 1), clear});
  for (const bool withMessages : {false, true}) {
    PaintHooks hooks;
    if (withMessages) hooks.processMessages = [] {};
    ASSERT_TRUE(Run(1, false, hooks).finished);
    EXPECT_EQ(ImageAt(29, 19), 1);
    EXPECT_EQ(canvas.GetPixel(31, 0), PackColor(KeyColor)) << withMessages;
    EXPECT_EQ(canvas.GetPixel(40, 4), PackColor(KeyColor)) << withMessages;
    EXPECT_EQ(state->FramePixel(0, 0), kTransparent) << "the frame holds the last image";
  }
}

TEST_F(CollageTest, ClosingLineNamesTheLastImageDrawn) {
  // Rows of ten 60 x 50 images start at Y = 0, 51, ..., 408; the row at 459 would end at 509.
  struct Case {
    int count;
    int last;
  };
  // The counts cover far more images than fit, one too many, and an exact fit. Nine rows of ten
  // fit, so 90 is the last number in each case, not the number of images in the file.
  for (const Case c : {Case{200, 90}, Case{91, 90}, Case{90, 90}}) {
    LoadFile(testing::SolidImages(c.count, 60, 50));
    const CollageOutcome out = Run(1);
    EXPECT_EQ(lines, (Lines{"Last #" + std::to_string(c.last)})) << c.count;
    EXPECT_EQ(out.lastNumber, c.last);
    EXPECT_EQ(ImageAt(0, 408), 81) << c.count;
    EXPECT_EQ(ImageAt(549, 457), 90) << c.count;
    EXPECT_EQ(ImageAt(0, 459), 0) << c.count;
  }
}

// The start equals the image count, the highest number accepted. Layout begins at the top left
// whatever the starting number is.
TEST_F(CollageTest, StartingAtTheLastImageDrawsItAlone) {
  LoadFile(testing::SolidImages(12, 60, 50));
  EXPECT_TRUE(Run(12).finished);
  EXPECT_EQ(lines, (Lines{"Last #12"}));
  EXPECT_EQ(ImageAt(0, 0), 12);
  EXPECT_EQ(ImageAt(61, 0), 0);
}

TEST_F(CollageTest, ImageOpeningARowCountsForTheRowBefore) {
  std::vector<FixtureImage> images = testing::SolidImages(21, 60, 50);
  // Image 11 is the one that opens the second row. Its height of 100 is taken into the first row's
  // height before the row break, which gives 100 + 1 = 101. It counts for its own row too, so
  // image 21 starts at 101 + 101 = 202.
  images[10] = testing::SolidImage(60, 100, 11);
  LoadFile(images);
  Run(1);
  EXPECT_EQ(ImageAt(0, 100), 0);
  EXPECT_EQ(ImageAt(0, 101), 11) << "pushed down by 101 lines, not 51";
  EXPECT_EQ(ImageAt(61, 101), 12);
  EXPECT_EQ(ImageAt(0, 202), 21);
  EXPECT_EQ(lines, (Lines{"Last #21"}));
}

TEST_F(CollageTest, ImageOf639ColumnsAlwaysOpensANewRow) {
  LoadFile({testing::SolidImage(639, 10, 1), testing::SolidImage(10, 10, 2)});
  Run(1);
  EXPECT_EQ(ImageAt(0, 0), 0);
  EXPECT_EQ(ImageAt(0, 11), 1);
  EXPECT_EQ(ImageAt(638, 20), 1);
  EXPECT_EQ(ImageAt(0, 22), 2) << "the next image opens a row too";
  EXPECT_EQ(lines, (Lines{"Last #2"}));
}

TEST_F(CollageTest, ImageOutsideTheWindowEndsItWithoutClosingLine) {
  std::vector<FixtureImage> images = testing::SolidImages(5, 60, 50);
  // A refused image ends the collage but is not an error: the status stays ok, finished is false,
  // and the images before it stay on the canvas.
  images[2].header.Left = 642;
  images[3].header.Top = -5;  // never reached
  LoadFile(images);
  const CollageOutcome out = Run(1);
  EXPECT_TRUE(out.status.ok);
  EXPECT_FALSE(out.finished);
  EXPECT_EQ(lines, (Lines{"No image #3"}));
  EXPECT_EQ(ImageAt(61, 0), 2);
  EXPECT_EQ(ImageAt(122, 0), 0);
}

TEST_F(CollageTest, NegativeLeftInsideTheWindowGivesNoLine) {
  std::vector<FixtureImage> images = testing::SolidImages(2, 60, 50);
  // A negative Left alone does not refuse an image. Only the closing line is reported, with no
  // line about image 2.
  images[1].header.Left = -4;
  LoadFile(images);
  Run(1);
  EXPECT_EQ(lines, (Lines{"Last #2"}));
}

TEST_F(CollageTest, StartOutsideTheImagesIsNoImage) {
  LoadFile(testing::SolidImages(3, 60, 50));
  // These are the numbers just below and just above the valid range 1 to 3. The view is cleared to
  // aqua even though no image is drawn.
  for (int start : {0, 4}) {
    EXPECT_FALSE(Run(start).finished);
    EXPECT_EQ(lines, (Lines{"No image #" + std::to_string(start)}));
    EXPECT_EQ(ImageAt(0, 0), 0);
  }
}

TEST_F(CollageTest, MessagesRunOncePerImageAfterDecodingAndAStopEndsIt) {
  LoadFile(testing::SolidImages(6, 60, 50));
  // If this old stop were still in force, the run would end before the third image.
  state->CancelFlag = true;  // cleared at the start
  std::vector<int> decodedBeforeMessages;
  PaintHooks hooks;
  hooks.processMessages = [&] {
    // The top left frame pixel is the index of the solid image just decoded, so the values 1, 2, 3
    // prove that decoding comes before the messages.
    decodedBeforeMessages.push_back(state->FramePixel(0, 0));
    if (decodedBeforeMessages.size() == 3) state->CancelFlag = true;
  };
  const CollageOutcome out = Run(1, false, hooks);
  EXPECT_FALSE(out.finished);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(decodedBeforeMessages, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ImageAt(61, 0), 2);
  EXPECT_EQ(ImageAt(122, 0), 0) << "the image decoded when the stop came is not drawn";
  // The collage clears the flag only at its start, so the caller can still see afterwards that a
  // stop was asked for.
  EXPECT_TRUE(state->CancelFlag);
}

TEST_F(CollageTest, TilesAreExactlyTheBoxesOfTheImagesDrawn) {
  std::vector<FixtureImage> tall = testing::SolidImages(21, 60, 50);
  tall[10] = testing::SolidImage(60, 100, 11);
  std::vector<FixtureImage> refused = testing::SolidImages(5, 60, 50);
  refused[2].header.Left = 642;
  const struct {
    const char* what;
    std::vector<FixtureImage> images;
    int stopAfter;  // images decoded before a stop; 0 for none
    // An empty list means that the tile numbers are not compared for that case; the pixel check
    // below still applies to it.
    std::vector<int> drawn;
  } cases[] = {
      {"two rows", testing::SolidImages(12, 60, 50), 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"a tall image opening a row", tall, 0, {}},
      {"a full view", testing::SolidImages(100, 60, 50), 0, {}},
      {"stopped at the third image", testing::SolidImages(6, 60, 50), 3, {1, 2}},
      {"the third image refused", refused, 0, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadFile(c.images);
    int decoded = 0;
    PaintHooks hooks;
    hooks.processMessages = [&] {
      // The count is raised before it is compared, so it starts at 1 and a stopAfter of 0 never
      // matches.
      if (++decoded == c.stopAfter) state->CancelFlag = true;
    };
    const CollageOutcome out = Run(1, false, hooks);
    std::vector<int> numbers;
    for (const CollageTile& t : out.tiles) numbers.push_back(t.number);
    if (!c.drawn.empty()) {
      EXPECT_EQ(numbers, c.drawn);
    }
    // Every pixel of a tile is its image, and every pixel of an image lies in its tile.
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        // Zero stands for no tile, which equals what ImageAt returns for aqua. One comparison thus
        // checks gaps and tiles alike, and a pixel of any other colour gives -1 and fails.
        int in = 0;
        for (const CollageTile& t : out.tiles) {
          if (t.Contains(x, y)) in = t.number;
        }
        ASSERT_EQ(ImageAt(x, y), in) << "at " << x << ", " << y;
      }
    }
  }
}

TEST_F(CollageTest, FileGoneSinceLoadingEndsItWithAnError) {
  LoadFile(testing::SolidImages(3, 60, 50));
  // The collage reads the images from the file again, so removing it after loading makes the run
  // fail. The view has been cleared by then, and no report line is given.
  std::filesystem::remove(path);
  const CollageOutcome out = Run(1);
  EXPECT_FALSE(out.status.ok);
  EXPECT_EQ(out.status.message, "Could not open file " + path);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(ImageAt(0, 0), 0);
}

TEST_F(CollageTest, ImagesWithoutABlockKeepThePaletteBeforeThem) {
  // Image 1 has a block that makes index 1 (4, 8, 12); image 2 has none and index 1 too.
  std::vector<FixtureImage> images = {testing::SolidImage(10, 10, 1, {{1, 1, 2, 3}}),
                                      testing::SolidImage(10, 10, 1)};
  LoadFile(images);
  Run(1);
  EXPECT_EQ(canvas.GetPixel(0, 0), PackColor(Rgb{4, 8, 12}));
  EXPECT_EQ(canvas.GetPixel(11, 0), PackColor(Rgb{4, 8, 12}));
  // Starting at image 2 must not pick up the palette left by the run before. The last run, with
  // fullPal set, ignores the block of image 1 as well.
  Run(2);
  EXPECT_EQ(ImageAt(0, 0), 1) << "a first image without a block takes FullPal";
  Run(1, true);
  EXPECT_EQ(ImageAt(0, 0), 1);
  EXPECT_EQ(ImageAt(11, 0), 1);
}

TEST(PaletteGrid, BuiltInPaletteFillsCells0To253) {
  auto s = std::make_unique<WorkingState>();
  s->CurPal = s->FullPal;
  RgbCanvas canvas(640, 480, kAqua);
  PaintPaletteGrid(canvas, *s);
  // Cells are 49 x 24; cell k lies in column k mod 13, row k div 13.
  for (int k = 0; k <= 253; ++k) {
    const int x = k % 13 * 49, y = k / 13 * 24;
    ASSERT_EQ(canvas.GetPixel(x, y), PackColor(s->CurPal[k])) << "cell " << k;
    ASSERT_EQ(canvas.GetPixel(x + 48, y + 23), PackColor(s->CurPal[k])) << "cell " << k;
  }
  EXPECT_EQ(canvas.GetPixel(0, 0), kBlack) << "entry 0 is drawn even when black";
  EXPECT_EQ(canvas.GetPixel(254 % 13 * 49, 254 / 13 * 24), kAqua) << "254 and 255 are not shown";
  EXPECT_EQ(canvas.GetPixel(13 * 49, 0), kAqua) << "the 3 columns beyond 637 stay";
}

TEST(PaletteGrid, BlackEntriesLeaveNoGap) {
  auto s = std::make_unique<WorkingState>();
  s->CurPal.fill(Rgb{0, 0, 0});
  s->CurPal[0] = Rgb{10, 0, 0};
  s->CurPal[5] = Rgb{0, 5, 0};
  s->CurPal[9] = Rgb{0, 0, 9};
  // Not black, yet never shown, since the grid stops at entry 253. It would otherwise add a fourth
  // swatch to the painted count.
  s->CurPal[254] = Rgb{1, 1, 1};
  RgbCanvas canvas(640, 480, kAqua);
  PaintPaletteGrid(canvas, *s);
  EXPECT_EQ(canvas.GetPixel(0, 0), PackColor(s->CurPal[0]));
  EXPECT_EQ(canvas.GetPixel(49, 0), PackColor(s->CurPal[5]));
  EXPECT_EQ(canvas.GetPixel(98, 23), PackColor(s->CurPal[9]));
  int painted = 0;
  for (uint32_t c : canvas.pixels()) painted += c != kAqua;
  // Entries 0, 5 and 9 take cells 0, 1 and 2, so exactly 3 x 49 x 24 = 3528 pixels differ from
  // aqua.
  EXPECT_EQ(painted, 3 * 49 * 24);
}

TEST(PaletteGrid, UpdatesTheCanvasOnceEverySwatchIsDrawn) {
  // A canvas that keeps what it held at its last update, as a screen would.
  struct ScreenCanvas : RgbCanvas {
    using RgbCanvas::RgbCanvas;
    // The copy is empty until the first update and is replaced at later ones. It equals the canvas
    // at the end only if an update follows the last swatch.
    void Update() override { onScreen = pixels(); }
    std::vector<uint32_t> onScreen;
  };
  auto s = std::make_unique<WorkingState>();
  s->CurPal = s->FullPal;
  ScreenCanvas canvas(640, 480, kAqua);
  PaintPaletteGrid(canvas, *s);
  EXPECT_EQ(canvas.onScreen, canvas.pixels());
}

TEST(ClearView, FillsTheWholeCanvasAndUpdates) {
  RecordingCanvas canvas(7, 5, kBlack);
  ClearView(canvas, kAqua);
  for (uint32_t c : canvas.pixels()) ASSERT_EQ(c, kAqua);
  // Only the number of updates is checked, since filling need not go through SetPixel and the
  // noted lines may mean nothing.
  EXPECT_EQ(canvas.updatesAfterLine.size(), 1u);
}

}  // namespace
}  // namespace kestrup
