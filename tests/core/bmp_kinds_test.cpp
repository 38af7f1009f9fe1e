// Bitmaps as other programs write them (ImageMagick's files in tests/bmp_files, made by its
// make.sh) and the kinds built here that no installed program writes: each reads to the picture it
// holds and converts exactly as the same picture in a plain 24-bit bitmap of our own writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/bmp_file.h"
#include "core/canvas.h"
#include "core/color_match.h"
#include "core/sheet_cut.h"
#include "core/shp_encoder.h"
#include "support/bmp_variants.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Argb;
using testing::BmpFramePixel;
using testing::BmpPixels;
using testing::BmpVariant;
using testing::Bytes;
using testing::ThroughMask;
using Picture = std::vector<std::vector<Rgb>>;  // [line][column]

const std::string kFiles = KESTRUP_BMP_FILES_DIR;

// A source picture in ImageMagick's text enumeration ("x,y: (r,g,b)" or "x,y: (r,g,b,a)" a line
// after one line of heading), as 0xAARRGGBB colours, top line first; alpha 255 where none is given.
BmpPixels ReadEnumeration(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  int width = 0;
  int height = 0;
  EXPECT_EQ(std::sscanf(line.c_str(), "# ImageMagick pixel enumeration: %d,%d", &width, &height), 2)
      << path;
  BmpPixels pixels(static_cast<size_t>(height), std::vector<uint32_t>(static_cast<size_t>(width)));
  int count = 0;
  while (std::getline(in, line)) {
    int x = 0, y = 0, r = 0, g = 0, b = 0, a = 255;
    const int n = std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d,%d)", &x, &y, &r, &g, &b, &a);
    if (n < 5 || x < 0 || y < 0 || x >= width || y >= height) {
      ADD_FAILURE() << path << ": " << line;
      continue;
    }
    pixels[static_cast<size_t>(y)][static_cast<size_t>(x)] =
        Argb(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
             static_cast<uint8_t>(a));
    ++count;
  }
  EXPECT_EQ(count, width * height) << path;
  return pixels;
}

// The picture a file of these colours should read as: each channel through its mask, and the key
// colour where an alpha mask leaves 0.
Picture Expected(const BmpPixels& argb, const std::array<uint32_t, 4>& masks) {
  Picture picture;
  for (const auto& row : argb) {
    std::vector<Rgb>& out = picture.emplace_back();
    for (uint32_t p : row) {
      const auto channel = [p](int shift) { return static_cast<uint8_t>(p >> shift); };
      if (masks[3] != 0 && testing::MaskValue(channel(24), masks[3]) == 0) {
        out.push_back(KeyColor);
      } else {
        out.push_back(Rgb{ThroughMask(channel(16), masks[0]), ThroughMask(channel(8), masks[1]),
                          ThroughMask(channel(0), masks[2])});
      }
    }
  }
  return picture;
}

constexpr std::array<uint32_t, 4> kBytes = {0xFF0000, 0xFF00, 0xFF, 0};

// Reads `path` into a frame full of another colour and checks every pixel and the frame around
// it; then converts it and the same picture as a plain 24-bit bitmap and compares the records.
void ExpectReadsAndConvertsAsTwin(const testing::TempDir& dir, const std::string& path,
                                  const Picture& want) {
  const int height = static_cast<int>(want.size());
  const int width = static_cast<int>(want[0].size());
  auto state = std::make_unique<WorkingState>();
  state->BmpFrame.fill(7);
  const BmpReadOutcome out = ReadBmpFile(*state, path);
  ASSERT_TRUE(out.status.ok) << out.status.message;
  ASSERT_EQ(out.width, width);
  ASSERT_EQ(out.height, height);
  RgbCanvas canvas(width, height);
  for (int line = 0; line < height; ++line) {
    for (int col = 0; col < width; ++col) {
      const Rgb c = want[static_cast<size_t>(line)][static_cast<size_t>(col)];
      ASSERT_EQ(BmpFramePixel(*state, col, line), c) << "column " << col << ", line " << line;
      canvas.SetPixel(col, line, static_cast<uint32_t>(PackRgb(c.r, c.g, c.b)));
    }
  }
  EXPECT_EQ(BmpFramePixel(*state, width, 0), (Rgb{7, 7, 7}));
  EXPECT_EQ(BmpFramePixel(*state, 0, height), (Rgb{7, 7, 7}));

  const std::string twinPath = dir.Path("twin.bmp");
  ASSERT_TRUE(WriteCanvasBmp(canvas, twinPath).ok);
  auto twin = std::make_unique<WorkingState>();
  ASSERT_TRUE(ReadBmpFile(*twin, twinPath).status.ok);
  const Conversion got = ConvertBitmap(*state, false);
  const Conversion expected = ConvertBitmap(*twin, false);
  ASSERT_TRUE(got.status.ok) << got.status.message;
  ASSERT_TRUE(expected.status.ok) << expected.status.message;
  EXPECT_EQ(got.record, expected.record);
}

TEST(BmpKinds, ImageMagickFilesConvertAsTheirTwins) {
  struct Case {
    const char* file;
    const char* source;
    std::array<uint32_t, 4> masks;  // the channels' widths the file keeps, and its alpha
  };
  const Case cases[] = {
      // RLE8 rows coded out to the padded width: the last run of each row passes its edge.
      {"rle8-indexed-17x5.bmp", "indexed-17x5.txt", kBytes},
      {"rle8-indexed-33x4.bmp", "indexed-33x4.txt", kBytes},
      {"rle8-indexed-63x3.bmp", "indexed-63x3.txt", kBytes},
      {"bits1-two-colour-9x3.bmp", "two-colour-9x3.txt", kBytes},
      {"bits4-indexed-17x5.bmp", "indexed-17x5.txt", kBytes},
      {"bits8-indexed-63x3.bmp", "indexed-63x3.txt", kBytes},
      {"bits24-rgb-23x4.bmp", "rgb-23x4.txt", kBytes},
      {"bits24-v5-rgb-23x4.bmp", "rgb-23x4.txt", kBytes},
      {"bits32-argb-20x4.bmp", "argb-20x4.txt", {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
      {"bits16-rgb565-64x3.bmp", "rgb565-64x3.txt", {0xF800, 0x07E0, 0x001F, 0}},
      {"bits16-rgb555-64x3.bmp", "rgb555-64x3.txt", {0x7C00, 0x03E0, 0x001F, 0}},
      {"bits16-argb1555-64x3.bmp", "argb1555-64x3.txt", {0x7C00, 0x03E0, 0x001F, 0x8000}},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Picture want = Expected(ReadEnumeration(kFiles + "/" + c.source), c.masks);
    ExpectReadsAndConvertsAsTwin(dir, kFiles + "/" + c.file, want);
    // A sheet of this kind (build --sheet, a bitmap sheet pack reads) has the same colours.
    ByteSource in = ByteSource::FromBytes(testing::ReadFileBytes(kFiles + "/" + c.file));
    SheetPicture sheet;
    const Status read = ReadBmpSheet(in, c.file, kMaxCutSheetPixels, &sheet);
    ASSERT_TRUE(read.ok) << read.message;
    ASSERT_EQ(static_cast<size_t>(sheet.height), want.size());
    for (size_t line = 0; line < want.size(); ++line) {
      ASSERT_EQ(static_cast<size_t>(sheet.width), want[line].size());
      for (size_t col = 0; col < want[line].size(); ++col) {
        const size_t at = (line * want[line].size() + col) * 3;
        EXPECT_EQ((Rgb{sheet.rgb[at], sheet.rgb[at + 1], sheet.rgb[at + 2]}), want[line][col])
            << "sheet pixel " << col << "," << line;
      }
    }
  }
}

// Colours that land between the values of narrow channels, and alpha values on both sides of 0
// after quantising.
BmpPixels DirectPicture() {
  BmpPixels rows(5);
  for (int line = 0; line < 5; ++line) {
    for (int col = 0; col < 11; ++col) {
      const uint8_t alpha = (col + line) % 4 == 0 ? 0 : ((col + line) % 4 == 1 ? 20 : 255);
      rows[static_cast<size_t>(line)].push_back(
          Argb(static_cast<uint8_t>(col * 25 + line), static_cast<uint8_t>(255 - col * 23),
               static_cast<uint8_t>(line * 60 + col * 3), alpha));
    }
  }
  rows[0][1] = Argb(255, 255, 255, 255);
  rows[0][2] = Argb(0, 0, 0, 255);
  return rows;
}

TEST(BmpKinds, AnyMasksOfAdjacentBitsConvertAsTheirTwins) {
  struct Case {
    const char* name;
    int infoSize;
    int bitCount;
    uint32_t compression;
    std::array<uint32_t, 4> masks;
  };
  const Case cases[] = {
      {"32-bit green 0x00000FF0, 12-bit alpha", 124, 32, 3, {0xFF000, 0xFF0, 0xF, 0xFFF00000}},
      {"32-bit 10-10-10-2", 108, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}},
      {"32-bit alpha bit fields behind a 40-byte header", 40, 32, 6, {0xF, 0xF0, 0xF00, 0xF000}},
      {"32-bit bit fields without alpha behind a 40-byte header", 40, 32, 3, {0x7, 0x38, 0x1C0, 0}},
      {"16-bit 5-6-5 behind a 40-byte header", 40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}},
      {"16-bit 4-4-4-4 in a 56-byte header", 56, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}},
      {"16-bit channels of 1, 10 and 5 bits", 124, 16, 3, {0x1, 0x7FE, 0xF800, 0}},
      {"16-bit 1-5-5-5 with alpha in the low bit", 124, 16, 3, {0xF800, 0x07C0, 0x003E, 0x1}},
      {"16-bit 5-5-5 without bit fields", 40, 16, 0, {0x7C00, 0x03E0, 0x001F, 0}},
      {"16-bit 5-5-5 without bit fields, 124-byte header", 124, 16, 0, {0x7C00, 0x03E0, 0x1F, 0}},
      {"24-bit 7-9-8", 40, 24, 3, {0xFE0000, 0x01FF00, 0xFF, 0}},
  };
  testing::TempDir dir;
  const BmpPixels pixels = DirectPicture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpVariant v;
    v.infoSize = c.infoSize;
    v.bitCount = c.bitCount;
    v.compression = c.compression;
    v.masks = c.masks;
    const std::string path = dir.Write("masks.bmp", testing::BuildBmp(v, pixels));
    ExpectReadsAndConvertsAsTwin(dir, path, Expected(pixels, c.masks));
  }
}

// OS/2 2.x headers of 64 bytes and shortened to as little as 16 (fields the header stops before
// count as 0), with colour tables of 4-byte entries, and the OS/2 1.x header of 12 bytes.
TEST(BmpKinds, Os2HeadersConvertAsTheirTwins) {
  const std::vector<Rgb> table = {
      {10, 20, 30}, {200, 100, 50}, {0, 0, 255}, {255, 255, 255}, {1, 2, 3}};
  BmpPixels indices(4);
  for (int line = 0; line < 4; ++line)
    for (int col = 0; col < 7; ++col)
      indices[static_cast<size_t>(line)].push_back(static_cast<uint32_t>((col * 3 + line) % 5));
  const BmpPixels direct = DirectPicture();
  struct Case {
    int infoSize;
    int bitCount;
  };
  const Case cases[] = {{64, 8}, {64, 4}, {64, 1}, {64, 24}, {16, 8}, {16, 24}, {20, 4},
                        {24, 8}, {36, 8}, {42, 1}, {46, 24}, {60, 8}, {12, 8},  {12, 24}};
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.infoSize << "-byte header, " << c.bitCount << "-bit");
    BmpVariant v;
    v.infoSize = c.infoSize;
    v.bitCount = c.bitCount;
    Picture want;
    Bytes file;
    if (c.bitCount <= 8) {
      v.colorTable = table;
      if (c.bitCount == 1) v.colorTable.resize(2);
      v.colorsUsed = static_cast<uint32_t>(v.colorTable.size());
      BmpPixels used = indices;
      for (auto& row : used)
        for (auto& i : row) i %= static_cast<uint32_t>(v.colorTable.size());
      for (const auto& row : used) {
        std::vector<Rgb>& out = want.emplace_back();
        for (uint32_t i : row) out.push_back(v.colorTable[i]);
      }
      file = testing::BuildBmp(v, used);
    } else {
      want = Expected(direct, kBytes);
      file = testing::BuildBmp(v, direct);
    }
    ExpectReadsAndConvertsAsTwin(dir, dir.Write("os2.bmp", file), want);
  }
}

// Without bit fields a 16-bit pixel's top bit is not alpha: a pixel with it set keeps its colour.
TEST(BmpKinds, TheTopBitOfA555PixelIsUnused) {
  BmpVariant v;
  v.bitCount = 16;
  Bytes file = testing::BuildBmp(v, {{0, 0, 0}});
  const size_t data = static_cast<size_t>(testing::BmpDataOffset(v));
  const uint16_t values[] = {0x8000, 0xFFFF, 0x7C1F};
  for (size_t i = 0; i < 3; ++i) {
    file[data + 2 * i] = static_cast<uint8_t>(values[i]);
    file[data + 2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
  }
  testing::TempDir dir;
  auto state = std::make_unique<WorkingState>();
  ASSERT_TRUE(ReadBmpFile(*state, dir.Write("555.bmp", file)).status.ok);
  EXPECT_EQ(BmpFramePixel(*state, 0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(BmpFramePixel(*state, 1, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(BmpFramePixel(*state, 2, 0), (Rgb{255, 0, 255}));
}

}  // namespace
}  // namespace kestrup
