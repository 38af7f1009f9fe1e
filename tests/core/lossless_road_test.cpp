// The edit road keeps what the user did not paint: show, export, import, convert for the image,
// replace, and the image decodes to the same indices.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/bmp_file.h"
#include "core/byte_source.h"
#include "core/conversion_target.h"
#include "core/record_check.h"
#include "core/shp_encoder.h"
#include "core/shp_load.h"
#include "core/shp_rewrite.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::FixtureImage;

constexpr int kWidth = 8;
constexpr int kHeight = 5;
constexpr uint8_t T = kTransparent;

// One frame of indices, line by line.
using Indices = std::array<std::array<uint8_t, kWidth>, kHeight>;

// Every line as one literal of all its indices (255 included, as the decoder allows).
FixtureImage ImageOf(const Indices& px, std::vector<std::array<uint8_t, 4>> block = {}) {
  FixtureImage img;
  img.header = testing::MakeHeader(kWidth, kHeight, 0, 0, kWidth - 1, kHeight - 1);
  for (const auto& line : px) {
    img.codes.push_back(static_cast<uint8_t>(2 * kWidth + 1));
    img.codes.insert(img.codes.end(), line.begin(), line.end());
    img.codes.push_back(kEndOfLine);
  }
  img.hasPalette = !block.empty();
  img.palette = std::move(block);
  return img;
}

// Indices that cycle through `used`, with a transparent pixel now and then.
Indices Cycle(const std::vector<uint8_t>& used) {
  Indices px{};
  size_t i = 0;
  for (auto& line : px)
    for (uint8_t& v : line) v = (i % 7 == 6) ? T : used[i++ % used.size()];
  return px;
}

// Image 1: the full palette's equal colours (1/122, 2/120, 15/29/39/55, 87/124/241) and flash
// indices. Image 2: a partial block with two indices of one colour, and an index it does not list
// (shown black). Image 3: the same block, shared. Image 4: a block whose equal colours sit on
// flash and plain indices.
Bytes RoadFile() {
  std::vector<FixtureImage> images = {
      ImageOf(Cycle({1, 122, 2, 120, 15, 29, 39, 55, 87, 124, 241, 125, 242, 254, 112, 0})),
      ImageOf(Cycle({5, 9, 40, 200, 130, 7}),
              {{5, 63, 0, 0}, {9, 0, 0, 63}, {40, 10, 20, 30}, {200, 63, 0, 0}, {130, 0, 63, 0}}),
      ImageOf(Cycle({9, 5, 200, 40})),
      ImageOf(Cycle({120, 240, 250, 3}),
              {{120, 1, 2, 3}, {240, 1, 2, 3}, {250, 40, 40, 40}, {3, 40, 40, 40}}),
  };
  Bytes file = testing::BuildShp(images);
  // Image 3 points at image 2's block.
  for (int i = 0; i < 4; ++i) file[8 + 8 * 2 + 4 + i] = file[8 + 8 * 1 + 4 + i];
  return file;
}

using Frame = std::vector<uint8_t>;

Frame FrameOf(const WorkingState& s) { return Frame(s.ShpFrame.begin(), s.ShpFrame.end()); }

// Loads `path` and shows image `number` into a fresh state.
std::unique_ptr<WorkingState> Shown(const std::string& path, int number) {
  auto s = std::make_unique<WorkingState>();
  EXPECT_TRUE(LoadShpFile(*s, path, {}).status.ok);
  const ShowOutcome shown = DecodeForShow(*s, number, false, {});
  EXPECT_TRUE(shown.status.ok && shown.decoded);
  return s;
}

enum class Route { kBmp24, kBmp8 };

Status Export(WorkingState& s, Route route, const std::string& path) {
  return route == Route::kBmp24 ? WriteShpImageBmp(s, path) : WriteShpImageIndexedBmp(s, path);
}

// Converts the imported picture for image `number` and replaces it: the path of the new file.
std::string ConvertAndReplace(WorkingState& s, int number, bool noFlash,
                              const testing::TempDir& dir, Conversion* converted = nullptr) {
  ConversionTarget target;
  EXPECT_TRUE(TargetForImage(s, number, false, noFlash, &target).ok);
  const Conversion c = ConvertBitmap(s, target);
  EXPECT_TRUE(c.status.ok) << c.status.message;
  if (converted != nullptr) *converted = c;
  const std::string record = dir.Path("New_shp.sdf");
  EXPECT_TRUE(WriteRecordFile(c.record, record).ok);
  EXPECT_TRUE(CheckRecordForSplice(s, record, number, false).ok);
  const std::string out = dir.Path("Bignew.shp");
  const Status replaced =
      ReplaceImage(s, number, {s.ShpFileName, record, dir.Path("~temp.shp"), out}, false);
  EXPECT_TRUE(replaced.ok) << replaced.message;
  return out;
}

TEST(LosslessRoad, AnUntouchedRoundTripKeepsEveryIndex) {
  testing::TempDir dir;
  const std::string shp = dir.Write("road.shp", RoadFile());
  for (Route route : {Route::kBmp24, Route::kBmp8}) {
    for (bool noFlash : {false, true}) {
      for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE(std::string(route == Route::kBmp24 ? "24-bit" : "8-bit") +
                     (noFlash ? " no-flash" : "") + " image " + std::to_string(number));
        auto s = Shown(shp, number);
        const Frame before = FrameOf(*s);
        const std::string picture = dir.Path("x.bmp");
        ASSERT_TRUE(Export(*s, route, picture).ok);
        ASSERT_TRUE(ReadBmpFile(*s, picture).status.ok);
        const std::string out = ConvertAndReplace(*s, number, noFlash, dir);
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(FrameOf(*Shown(out, n)), FrameOf(*Shown(shp, n)));
        EXPECT_EQ(FrameOf(*Shown(out, number)), before);
      }
    }
  }
}

// Paints a 2 x 2 square at column 2, line 1 of the exported 24-bit picture.
void PaintSquare(const std::string& bmp, Rgb c) {
  Bytes b = testing::ReadFileBytes(bmp);
  const size_t rowSize = (kWidth * 3 + 3) / 4 * 4;
  for (int line = 1; line <= 2; ++line)
    for (int col = 2; col <= 3; ++col) {
      const size_t at = 54 + rowSize * static_cast<size_t>(kHeight - 1 - line) + col * 3;
      b[at] = c.b;
      b[at + 1] = c.g;
      b[at + 2] = c.r;
    }
  std::FILE* f = std::fopen(bmp.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

TEST(LosslessRoad, APaintedSquareShowsItsColourAndNothingElseChanges) {
  struct Case {
    int number;
    Rgb paint;
    uint8_t index;  // the nearest candidate of the image's palette
  };
  const std::vector<Case> cases = {
      // The full palette: white is 15, the first of its four entries; 29 elsewhere stays.
      {1, {255, 255, 255}, 15},
      // The block's red sits at 5 and 200: the lower wins; index 7 (black, unlisted) stays.
      {2, {250, 3, 3}, 5},
      {3, {2, 2, 240}, 9},
      // Only listed indices are candidates: grey goes to 3, not a full-palette grey.
      {4, {150, 150, 150}, 3},
  };
  testing::TempDir dir;
  const std::string shp = dir.Write("road.shp", RoadFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    auto s = Shown(shp, c.number);
    Frame want = FrameOf(*s);
    for (int line = 1; line <= 2; ++line)
      for (int col = 2; col <= 3; ++col)
        want[static_cast<size_t>(col) * kFrameHeight + static_cast<size_t>(line)] = c.index;
    const std::string picture = dir.Path("x.bmp");
    ASSERT_TRUE(WriteShpImageBmp(*s, picture).ok);
    PaintSquare(picture, c.paint);
    ASSERT_TRUE(ReadBmpFile(*s, picture).status.ok);
    EXPECT_EQ(FrameOf(*Shown(ConvertAndReplace(*s, c.number, false, dir), c.number)), want);
  }
}

TEST(LosslessRoad, AnIndexedPictureWhoseTableDisagreesIsMatchedByColour) {
  testing::TempDir dir;
  const std::string shp = dir.Write("road.shp", RoadFile());
  auto s = Shown(shp, 2);
  Frame want = FrameOf(*s);
  const std::string picture = dir.Path("x.bmp");
  ASSERT_TRUE(WriteShpImageIndexedBmp(*s, picture).ok);
  // The paint program changed the colour of index 5 to a blue: its pixels become 9, the block's
  // blue, and every other pixel keeps its index.
  Bytes b = testing::ReadFileBytes(picture);
  b[54 + 4 * 5] = 250;
  b[54 + 4 * 5 + 1] = 0;
  b[54 + 4 * 5 + 2] = 0;
  dir.Write("x.bmp", b);
  ASSERT_TRUE(ReadBmpFile(*s, picture).status.ok);
  ASSERT_TRUE(s->importedIndexed);
  for (uint8_t& v : want)
    if (v == 5) v = 9;
  EXPECT_EQ(FrameOf(*Shown(ConvertAndReplace(*s, 2, false, dir), 2)), want);
}

TEST(LosslessRoad, ThePreviewAndTheOneImageFileShowTheTargetsPalette) {
  testing::TempDir dir;
  const std::string shp = dir.Write("road.shp", RoadFile());
  for (int number : {1, 2, 4}) {
    SCOPED_TRACE(number);
    auto s = Shown(shp, number);
    const Palette shown = s->CurPal;
    ASSERT_TRUE(WriteShpImageBmp(*s, dir.Path("x.bmp")).ok);
    ASSERT_TRUE(ReadBmpFile(*s, dir.Path("x.bmp")).status.ok);
    ConversionTarget target;
    ASSERT_TRUE(TargetForImage(*s, number, false, false, &target).ok);
    const Conversion c = ConvertBitmap(*s, target);
    ASSERT_TRUE(c.status.ok);
    ASSERT_TRUE(WriteOneImageShp(c.record, c.palette, dir.Path("New_shp.shp")).ok);
    auto one = Shown(dir.Path("New_shp.shp"), 1);
    EXPECT_EQ(FrameOf(*one), FrameOf(*s));
    for (int line = 0; line < kHeight; ++line) {
      for (int col = 0; col < kWidth; ++col) {
        const uint8_t i = s->FramePixel(col, line);
        if (i == T) continue;
        // The preview is drawn in the image's palette; the file's block shows the same colour
        // to the 6-bit precision of the format (exactly, for a block's own colours).
        EXPECT_EQ(s->CurPal[i], shown[i]);
        const Rgb want{static_cast<uint8_t>(shown[i].r & ~3), static_cast<uint8_t>(shown[i].g & ~3),
                       static_cast<uint8_t>(shown[i].b & ~3)};
        EXPECT_EQ(one->CurPal[i], want) << "index " << int{i};
      }
    }
  }
}

TEST(LosslessRoad, APaletteWithNoCandidateRefusesPaintedPixelsOnly) {
  testing::TempDir dir;
  // A block of flash indices only: with "SP-No Flash" nothing may be chosen.
  const std::string shp =
      dir.Write("flash.shp",
                testing::BuildShp({ImageOf(Cycle({120, 240}), {{120, 1, 2, 3}, {240, 9, 9, 9}})}));
  auto s = Shown(shp, 1);
  const Frame before = FrameOf(*s);
  ASSERT_TRUE(WriteShpImageBmp(*s, dir.Path("x.bmp")).ok);
  ASSERT_TRUE(ReadBmpFile(*s, dir.Path("x.bmp")).status.ok);
  ConversionTarget target;
  ASSERT_TRUE(TargetForImage(*s, 1, false, true, &target).ok);
  ASSERT_TRUE(ConvertBitmap(*s, target).status.ok);  // nothing painted: every pixel kept
  EXPECT_EQ(FrameOf(*s), before);
  PaintSquare(dir.Path("x.bmp"), Rgb{0, 200, 0});
  ASSERT_TRUE(ReadBmpFile(*s, dir.Path("x.bmp")).status.ok);
  const Conversion refused = ConvertBitmap(*s, target);
  EXPECT_FALSE(refused.status.ok);
  EXPECT_EQ(FrameOf(*s), before);
}

TEST(ConversionTarget, TakesTheImagesBlockOrTheFullPalette) {
  testing::TempDir dir;
  const std::string shp = dir.Write("road.shp", RoadFile());
  auto s = Shown(shp, 1);
  ConversionTarget t;
  ASSERT_TRUE(TargetForImage(*s, 2, false, false, &t).ok);
  EXPECT_FALSE(t.palette.fullPalette);
  EXPECT_EQ(t.paletteOffset, s->PaletteOffsets[2]);
  EXPECT_EQ(t.palette.listed.count(), 5u);
  EXPECT_EQ(t.palette.colors[40], (Rgb{40, 80, 120}));
  EXPECT_EQ(t.palette.colors[7], (Rgb{0, 0, 0}));
  EXPECT_TRUE(t.hasImage);
  EXPECT_EQ(t.width, kWidth);
  // The state keeps what the last Show left.
  EXPECT_EQ(FrameOf(*s), FrameOf(*Shown(shp, 1)));

  ASSERT_TRUE(TargetForImage(*s, 4, false, true, &t).ok);
  EXPECT_EQ(t.palette.listed.count(), 4u);
  EXPECT_EQ(t.palette.candidates.count(), 1u);             // 120, 240 and 250 are flash indices
  ASSERT_TRUE(TargetForImage(*s, 4, true, false, &t).ok);  // "Use Full Pal"
  EXPECT_TRUE(t.palette.fullPalette);
  EXPECT_EQ(t.paletteOffset, 0);
  EXPECT_EQ(t.palette.candidates.count(), 255u);
  EXPECT_EQ(TargetForImage(*s, 5, false, false, &t).message, "No image #5");
}

// Records: a file of the 24-byte header and the given codes.
Bytes Record(const Bytes& codes) {
  Bytes r;
  testing::PutHeader(r, testing::MakeHeader(4, 2, 0, 0, 3, 1));
  r.insert(r.end(), codes.begin(), codes.end());
  return r;
}

TEST(RecordCheck, RefusesWhatIsNoImageRecord) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    Bytes file;
    std::string reason;  // empty: a record
  };
  const std::vector<Case> cases = {
      {"two lines", Record({6, 5, 0, 1, 1, 5, 7, 9, 0}), ""},
      {"a skip of 0 and a lone end of line", Record({1, 0, 0, 0}), ""},
      {"header only", Record({}),
       "it is 24 bytes long, too short for a 24-byte header and a coded line"},
      {"literal cut short", Record({0, 7, 1, 2}),
       "its code at byte 25 is cut short by the end of the file"},
      {"run cut short", Record({0, 6}), "its code at byte 25 is cut short by the end of the file"},
      {"no end of line at the end", Record({0, 6, 5}),
       "its coded lines do not end with an EndOfLine code"},
      {"a bitmap", testing::Bmp24({{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}}),
       "its code at byte 65 is cut short by the end of the file"},
      {"a shp file", RoadFile(), "its coded lines do not end with an EndOfLine code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("r.sdf", c.file);
    int64_t lines = 0;
    const Status s = CheckImageRecordFile(path, &lines);
    if (c.reason.empty()) {
      EXPECT_TRUE(s.ok) << s.message;
    } else {
      EXPECT_EQ(s.message, path + " is not an image record: " + c.reason + ".");
    }
  }
  int64_t lines = 0;
  EXPECT_TRUE(CheckImageRecordFile(dir.Write("r.sdf", Record({6, 5, 0, 0, 1, 3, 0})), &lines).ok);
  EXPECT_EQ(lines, 3);
}

TEST(RecordCheck, TheOldHeaderMustAskForTheLinesTheRecordHolds) {
  testing::TempDir dir;
  const std::string shp = dir.Write("road.shp", RoadFile());
  auto s = Shown(shp, 1);
  const std::string five = dir.Write("five.sdf", Record({3, 1, 0, 0, 0, 0, 3, 2, 0}));
  const std::string two = dir.Write("two.sdf", Record({3, 1, 0, 3, 2, 0}));
  EXPECT_TRUE(CheckRecordForSplice(*s, five, 2, true).ok);
  EXPECT_TRUE(CheckRecordForSplice(*s, two, 2, false).ok);
  EXPECT_TRUE(CheckRecordForSplice(*s, two, 0, true).ok);  // appending keeps the record's header
  EXPECT_EQ(
      CheckRecordForSplice(*s, two, 2, true).message,
      "The old header of image #2 asks for 5 lines (Bottom - Top + 1), but the image record " +
          two +
          " holds 2; nothing was written. Replace without the old header, or use a "
          "record of 5 lines.");
}

}  // namespace
}  // namespace kestrup
