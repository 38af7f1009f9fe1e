/*
 * Writes bitmap files built in memory to a temporary directory, reads them back with ReadBmpFile
 * and compares the decoded frame, the reported size and the error text with what the file was
 * built from. Make, PictureFor and PixelsFor turn a header layout into pixels in the form that
 * layout stores, so one small picture can be checked through many layouts. Plain, Patched and Cut
 * damage a valid file at known byte offsets for the refusal cases. Where a test must show that
 * something was left alone, it fills the frame with 7 beforehand and looks for that value
 * afterwards. The last test feeds randomly damaged files to the reader from memory, without the
 * disk.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/bmp_file.h"
#include "core/byte_source.h"
#include "support/bmp_variants.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Argb;
using testing::BmpFramePixel;
using testing::BmpPixels;
using testing::BmpVariant;
using testing::Bytes;

// Six colours for the 3 x 2 test picture; line 0 holds entries 0, 1, 2 and line 1 entries 3, 4, 5.
const std::vector<Rgb> kColours = {{10, 20, 30},    {200, 100, 50}, {0, 0, 255},
                                   {255, 255, 255}, {1, 2, 3},      {90, 80, 70}};
// Indexed as [line][column] with the top line first, and each number is an entry of kColours.
// Tests therefore look up the expected colour of a pixel as kColours[picture[line][col]], whatever
// row order the file uses.
const std::vector<std::vector<int>> kPicture = {{0, 1, 2}, {3, 4, 5}};
// A 1-bit file has two colours: the same picture reduced to entries 0 and 1.
const std::vector<std::vector<int>> kTwoColourPicture = {{0, 1, 1}, {1, 0, 0}};

// One layout to read: name labels the failure trace, variant describes the header and pixel
// format, and alpha goes into the pixels that PixelsFor builds for depths above 8 bits.
struct VariantCase {
  const char* name;
  BmpVariant variant;
  uint8_t alpha = 255;  // alpha byte of every 32-bit pixel
};

// Builds a layout whose colour table agrees with its depth, so a case only has to state what
// differs. Depths up to 8 bits get the six test colours, and deeper ones keep the default table of
// BmpVariant.
BmpVariant Make(int infoSize, int bitCount, uint32_t compression = 0, bool topDown = false) {
  BmpVariant v;
  v.infoSize = infoSize;
  v.bitCount = bitCount;
  v.compression = compression;
  v.topDown = topDown;
  if (bitCount <= 8) {
    v.colorTable = kColours;
    // One bit can name just entries 0 and 1, so the table is cut to match; PictureFor hands out
    // the two-colour picture for the same reason.
    if (bitCount == 1) v.colorTable.resize(2);
    // Taken after the cut above, so the count is 2 for a 1-bit file and 6 for 4 and 8 bits. Cases
    // that change the table later must set this field again themselves.
    v.colorsUsed = static_cast<uint32_t>(v.colorTable.size());
  }
  return v;
}

// Returns a reference to one of the two constant pictures, so the result stays valid for the whole
// test. The builder of the file and the check of the result both go through here and so agree on
// the picture.
const std::vector<std::vector<int>>& PictureFor(const BmpVariant& v) {
  return v.bitCount == 1 ? kTwoColourPicture : kPicture;
}

// Gives the pixels in the unit the layout stores: the entry number for indexed depths, a packed
// colour for the others. Entry 1 becomes the value 1 in an 8-bit file, but Argb(200, 100, 50,
// alpha) in a 24-bit or 32-bit one.
BmpPixels PixelsFor(const VariantCase& c) {
  BmpPixels rows;
  for (const auto& line : PictureFor(c.variant)) {
    std::vector<uint32_t> row;
    for (int e : line) {
      const Rgb& k = kColours[static_cast<size_t>(e)];
      row.push_back(c.variant.bitCount <= 8 ? static_cast<uint32_t>(e)
                                            : Argb(k.r, k.g, k.b, c.alpha));
    }
    rows.push_back(row);
  }
  return rows;
}

// The layouts that must all decode to the same picture. The damage test also takes its starting
// files from this list, so a layout added here is covered there as well, and changes which file
// each random draw picks.
std::vector<VariantCase> VariantCases() {
  BmpVariant rgbaOrder = Make(124, 32, 3);
  // The masks stand in the order red, green, blue, alpha. Here red sits in the highest byte and
  // alpha in the lowest, so a reader that assumes a fixed channel order instead of using the masks
  // gets wrong colours.
  rgbaOrder.masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
  BmpVariant fullTable = Make(40, 8);
  // Growing the table keeps the six test colours in front and fills entries 6 to 255 with a colour
  // the picture does not use. A count of 0 in the header then stands for the full 256 entries of
  // an 8-bit file.
  fullTable.colorTable.resize(256, Rgb{9, 9, 9});
  fullTable.colorsUsed = 0;
  BmpVariant gapped = Make(40, 24);
  // The file header takes 14 bytes and the info header 40, so 14 + 40 + 84 = 138.
  gapped.gap = 84;  // data at 138 behind a 40-byte header
  BmpVariant zeroMasks24 = Make(40, 24, 3);
  zeroMasks24.masks = {0, 0, 0, 0};
  return {
      {"plain 24-bit", Make(40, 24)},
      {"24-bit top-down", Make(40, 24, 0, true)},
      {"24-bit with a gap before the data", gapped},
      {"24-bit bit fields behind a 40-byte header", Make(40, 24, 3)},
      {"24-bit bit fields with masks left 0", zeroMasks24},
      {"24-bit bit fields in a 124-byte header", Make(124, 24, 3)},
      {"24-bit 12-byte header", Make(12, 24)},
      {"24-bit 52-byte header", Make(52, 24)},
      {"24-bit 56-byte header", Make(56, 24)},
      {"24-bit 108-byte header", Make(108, 24)},
      {"24-bit 124-byte header top-down", Make(124, 24, 0, true)},
      // Without bit fields the fourth byte is not alpha, even when it is 0 everywhere.
      {"32-bit without bit fields, alpha bytes 0", Make(40, 32), 0},
      {"32-bit 124-byte header without bit fields, alpha bytes 0", Make(124, 32), 0},
      {"32-bit bit fields with alpha, 124-byte header", Make(124, 32, 3)},
      {"32-bit bit fields with alpha, 108-byte header top-down", Make(108, 32, 3, true)},
      {"32-bit bit fields, 56-byte header", Make(56, 32, 3)},
      {"32-bit bit fields, 52-byte header", Make(52, 32, 3)},
      {"32-bit bit fields behind a 40-byte header", Make(40, 32, 3)},
      {"32-bit alpha bit fields behind a 40-byte header", Make(40, 32, 6)},
      {"32-bit masks in RGBA order", rgbaOrder},
      {"8-bit with 6 colours", Make(40, 8)},
      {"8-bit with a full table", fullTable},
      {"8-bit 12-byte header", Make(12, 8)},
      {"8-bit 124-byte header top-down", Make(124, 8, 0, true)},
      {"4-bit", Make(40, 4)},
      {"4-bit top-down", Make(40, 4, 0, true)},
      {"1-bit", Make(40, 1)},
      {"1-bit 12-byte header", Make(12, 1)},
  };
}

// Every layout is held to the same colours, taken from PictureFor and kColours rather than from
// the file's pixel values. The cases with alpha bytes of 0 must therefore still give the plain
// colours, not transparent pixels.
TEST(ReadBmpFile, ReadsEveryCommonLayout) {
  testing::TempDir dir;
  for (const VariantCase& c : VariantCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("variant.bmp", testing::BuildBmp(c.variant, PixelsFor(c)));
    // A new state for each layout, so pixels left by the previous case cannot make a failed read
    // look right.
    auto state = std::make_unique<WorkingState>();
    const BmpReadOutcome out = ReadBmpFile(*state, path);
    ASSERT_TRUE(out.status.ok) << out.status.message;
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.height, 2);
    const auto& picture = PictureFor(c.variant);
    for (int line = 0; line < 2; ++line)
      for (int col = 0; col < 3; ++col)
        EXPECT_EQ(BmpFramePixel(*state, col, line), kColours[picture[line][col]])
            << "column " << col << ", line " << line;
  }
}

TEST(ReadBmpFile, ByteOrderRowOrderAndDataOffsetOfThePlainFile) {
  // 3 x 2 with rows of 12 bytes: file row 0 (offset 54) is line 1, row 1 (offset 66) is line 0.
  testing::TempDir dir;
  Bytes file =
      testing::Bmp24({{{30, 20, 10}, {1, 1, 1}, {2, 2, 2}}, {{4, 5, 6}, {0, 0, 0}, {7, 7, 7}}});
  // Three pixels of 3 bytes make 9, padded to a multiple of four: 12 bytes a row, 24 for both
  // rows, behind 54 bytes of headers.
  ASSERT_EQ(file.size(), 54u + 24u);
  EXPECT_EQ(file[66], 10);  // blue first
  EXPECT_EQ(file[54], 6);
  auto state = std::make_unique<WorkingState>();
  ASSERT_TRUE(ReadBmpFile(*state, dir.Write("a.bmp", file)).status.ok);
  EXPECT_EQ(BmpFramePixel(*state, 0, 0), (Rgb{30, 20, 10}));
  EXPECT_EQ(BmpFramePixel(*state, 0, 1), (Rgb{4, 5, 6}));

  // Writers that leave out the last row's padding lose no pixel.
  file.resize(75);
  state = std::make_unique<WorkingState>();
  ASSERT_TRUE(ReadBmpFile(*state, dir.Write("short.bmp", file)).status.ok);
  EXPECT_EQ(BmpFramePixel(*state, 2, 0), (Rgb{2, 2, 2}));
  // Builds the full 78 bytes again, because the cut above changed the file that the next part
  // copies from.
  file = testing::Bmp24({{{30, 20, 10}, {1, 1, 1}, {2, 2, 2}}, {{4, 5, 6}, {0, 0, 0}, {7, 7, 7}}});

  // The same pixels moved to offset 138 are read from there, not from 54.
  Bytes moved(file.begin(), file.begin() + 54);
  // The filler between the headers and the pixels is 0xEE, a value no test pixel has, so reading
  // from offset 54 would give visibly wrong colours.
  moved.resize(138, 0xEE);
  moved.insert(moved.end(), file.begin() + 54, file.end());
  // Bytes 10 to 13 of the file header hold the offset of the pixel data; without this change it
  // would still say 54.
  testing::PatchLong(moved, 10, 138);
  state = std::make_unique<WorkingState>();
  ASSERT_TRUE(ReadBmpFile(*state, dir.Write("b.bmp", moved)).status.ok);
  EXPECT_EQ(BmpFramePixel(*state, 0, 0), (Rgb{30, 20, 10}));
  EXPECT_EQ(BmpFramePixel(*state, 2, 1), (Rgb{7, 7, 7}));
}

TEST(ReadBmpFile, FillsOnlyThePictureAndStoresItsSize) {
  testing::TempDir dir;
  std::vector<std::vector<std::array<uint8_t, 3>>> pixels(
      50, std::vector<std::array<uint8_t, 3>>(100, {1, 2, 3}));
  auto state = std::make_unique<WorkingState>();
  // A value that the picture's colour {1, 2, 3} does not contain, so any frame pixel the reader
  // writes can be told from one it left alone.
  state->BmpFrame.fill(7);
  state->BmpHeaderTemplate.dataOffset = 54;
  ASSERT_TRUE(ReadBmpFile(*state, dir.Write("a.bmp", testing::Bmp24(pixels))).status.ok);
  EXPECT_EQ(state->BmpHeaderTemplate.width, 100);
  EXPECT_EQ(state->BmpHeaderTemplate.height, 50);
  EXPECT_EQ(state->importedBmpWidth, 100);
  EXPECT_EQ(state->importedBmpHeight, 50);
  EXPECT_EQ(BmpFramePixel(*state, 99, 49), (Rgb{1, 2, 3}));
  // The first pixel to the right of the picture, the first below it and the far corner of the
  // frame must all keep the fill value.
  EXPECT_EQ(BmpFramePixel(*state, 100, 0), (Rgb{7, 7, 7}));
  EXPECT_EQ(BmpFramePixel(*state, 0, 50), (Rgb{7, 7, 7}));
  EXPECT_EQ(BmpFramePixel(*state, 639, 479), (Rgb{7, 7, 7}));
}

// Reads a picture at the size limit of 640 x 480; the refusal cases cover 641 and 481, one step
// beyond it.
TEST(ReadBmpFile, ReadsTheLargestFrame) {
  testing::TempDir dir;
  BmpVariant v = Make(40, 8);
  BmpPixels pixels(480, std::vector<uint32_t>(640, 1));
  // The last pixel differs from all the others, so a frame filled with one colour or a lost final
  // pixel shows up.
  pixels[479][639] = 2;
  auto state = std::make_unique<WorkingState>();
  const BmpReadOutcome out =
      ReadBmpFile(*state, dir.Write("big.bmp", testing::BuildBmp(v, pixels)));
  ASSERT_TRUE(out.status.ok) << out.status.message;
  EXPECT_EQ(BmpFramePixel(*state, 639, 479), kColours[2]);
  EXPECT_EQ(BmpFramePixel(*state, 0, 0), kColours[1]);
}

// Pictures of many lines, of widths with and without row padding, in both row orders: every
// pixel lands where it belongs, and the frame around the picture keeps what it held.
TEST(ReadBmpFile, TallDirectPicturesKeepEveryPixelInPlace) {
  testing::TempDir dir;
  struct Case {
    int width, height;
    BmpVariant variant;
  };
  // In 24 bits a width of 5 takes 15 bytes and needs one of padding, while widths 4 and 640 take
  // 12 and 1920 and need none. Rows of 32-bit pixels come out at a multiple of four for any width.
  const Case cases[] = {{5, 37, Make(40, 24)},           {5, 37, Make(40, 24, 0, true)},
                        {4, 33, Make(40, 24)},           {7, 50, Make(124, 32, 3)},
                        {6, 17, Make(108, 32, 3, true)}, {640, 480, Make(40, 24)}};
  const auto colour = [](int col, int line) {
    return Rgb{static_cast<uint8_t>(col * 7 + line), static_cast<uint8_t>(line * 3),
               static_cast<uint8_t>(col + 100)};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", " << c.variant.bitCount
                                      << "-bit" << (c.variant.topDown ? " top-down" : ""));
    BmpPixels pixels(static_cast<size_t>(c.height));
    for (int line = 0; line < c.height; ++line)
      for (int col = 0; col < c.width; ++col) {
        const Rgb k = colour(col, line);
        // Alpha must not be 0 here: in the layouts with an alpha mask such a pixel would come back
        // as KeyColor instead of its own colour.
        pixels[static_cast<size_t>(line)].push_back(Argb(k.r, k.g, k.b, 255));
      }
    auto state = std::make_unique<WorkingState>();
    state->BmpFrame.fill(7);
    const BmpReadOutcome out =
        ReadBmpFile(*state, dir.Write("tall.bmp", testing::BuildBmp(c.variant, pixels)));
    ASSERT_TRUE(out.status.ok) << out.status.message;
    for (int line = 0; line < c.height; ++line) {
      for (int col = 0; col < c.width; ++col) {
        // Stops at the first wrong pixel; a shifted 640 x 480 picture would otherwise report
        // hundreds of thousands of failures.
        ASSERT_EQ(BmpFramePixel(*state, col, line), colour(col, line))
            << "column " << col << ", line " << line;
      }
    }
    // A picture that fills the frame has no line below it, so c.height would be outside the frame.
    // The width check that follows is guarded for the same reason.
    if (c.height < kFrameHeight) {
      EXPECT_EQ(BmpFramePixel(*state, 0, c.height), (Rgb{7, 7, 7}));
    }
    if (c.width < kFrameWidth) {
      EXPECT_EQ(BmpFramePixel(*state, c.width, 0), (Rgb{7, 7, 7}));
    }
  }
}

// Three pixels share one colour and differ in alpha alone: 0, 1 and 255. The same pixels are then
// stored under three headers, so any difference in the result comes from the header.
TEST(ReadBmpFile, AlphaZeroIsTransparentOnlyWhereTheFileHasAnAlphaMask) {
  testing::TempDir dir;
  const BmpPixels pixels = {{Argb(10, 20, 30, 0), Argb(10, 20, 30, 1), Argb(10, 20, 30, 255)}};
  auto state = std::make_unique<WorkingState>();
  ASSERT_TRUE(ReadBmpFile(*state, dir.Write("a.bmp", testing::BuildBmp(Make(124, 32, 3), pixels)))
                  .status.ok);
  EXPECT_EQ(BmpFramePixel(*state, 0, 0), KeyColor);
  // Transparency is all or nothing: even alpha 1 leaves the colour as it is, with no blending or
  // scaling.
  EXPECT_EQ(BmpFramePixel(*state, 1, 0), (Rgb{10, 20, 30}));
  EXPECT_EQ(BmpFramePixel(*state, 2, 0), (Rgb{10, 20, 30}));

  // A 52-byte header has no alpha mask: the fourth byte is ignored.
  ASSERT_TRUE(ReadBmpFile(*state, dir.Write("b.bmp", testing::BuildBmp(Make(52, 32, 3), pixels)))
                  .status.ok);
  EXPECT_EQ(BmpFramePixel(*state, 0, 0), (Rgb{10, 20, 30}));

  // Bit fields with the alpha mask 0 mean no alpha channel either.
  BmpVariant noAlpha = Make(124, 32, 3);
  // Entry 3 of the masks is alpha; the colour masks stay as they were.
  noAlpha.masks[3] = 0;
  ASSERT_TRUE(
      ReadBmpFile(*state, dir.Write("c.bmp", testing::BuildBmp(noAlpha, pixels))).status.ok);
  EXPECT_EQ(BmpFramePixel(*state, 0, 0), (Rgb{10, 20, 30}));
}

// A file that cannot be opened has its own wording, "Could not open", unlike the "Cannot read"
// messages for files whose content is refused.
TEST(ReadBmpFile, FileThatDoesNotOpen) {
  testing::TempDir dir;
  const std::string path = dir.Path("missing.bmp");
  auto state = std::make_unique<WorkingState>();
  const BmpReadOutcome out = ReadBmpFile(*state, path);
  EXPECT_FALSE(out.status.ok);
  EXPECT_EQ(out.status.message, "Could not open " + path + ".");
}

// A small valid file, then damaged by each case.
struct RefusalCase {
  const char* name;
  Bytes file;
  std::string reason;  // the text after "Cannot read <path>: "
};

// A valid 3 x 2 file to damage. Its default form is 78 bytes: 54 of headers and two rows of 12.
Bytes Plain(int bitCount = 24, uint32_t compression = 0) {
  BmpVariant v = Make(40, bitCount, compression);
  BmpPixels pixels = {{0, 1, 2}, {3, 4, 5}};
  // At depths up to 8 bits the numbers 0 to 5 are entries of the six-colour table. Deeper formats
  // need colours, so the same numbers become the red value.
  if (bitCount > 8)
    for (auto& row : pixels)
      for (auto& p : row) p = Argb(static_cast<uint8_t>(p), 0, 0);
  return testing::BuildBmp(v, pixels);
}

// Takes the file by value and returns the changed copy, so one original can serve many cases. The
// offsets used are 10 for the data offset, 14 for the info header size, 18 for the width, 22 for
// the height and 30 for the compression.
Bytes Patched(Bytes b, size_t offset, uint32_t value) {
  testing::PatchLong(b, offset, value);
  return b;
}

Bytes Cut(Bytes b, size_t size) {
  b.resize(size);
  return b;
}

// Each case starts from a file that is valid apart from the named problem, and gives the exact
// reason expected. The byte counts follow from data offset + 12 for each row but the last + 9: 54
// + 12 + 9 = 75, with three rows 54 + 24 + 9 = 87, and with the offset 1000 it is 1021.
std::vector<RefusalCase> RefusalCases() {
  const Bytes plain = Plain();  // 54 + 2 rows of 12 bytes
  Bytes notBm = plain;
  notBm[0] = 0x89;
  Bytes word64 = plain;
  // Byte 28 is the low byte of the 16-bit field for bits per pixel; the high byte is already 0.
  word64[28] = 64;
  Bytes word2 = Plain(8);
  word2[28] = 2;
  // A single pixel of value 0 is enough, because these cases are about the masks, which must be
  // refused whatever the pixels hold.
  const auto masked = [](int bitCount, std::array<uint32_t, 4> masks) {
    BmpVariant v = Make(124, bitCount, 3);
    v.masks = masks;
    return testing::BuildBmp(v, {{0}});
  };
  // With a 64-byte OS/2 header the compression numbers mean something else: 3 is Huffman and 4 is
  // RLE24, where Windows headers use them for bit fields and JPEG. The reader has to look at the
  // header size before it names the problem.
  BmpVariant huffman = Make(64, 1, 3);
  BmpVariant rle24 = Make(64, 24, 4);
  BmpVariant shortTable = Make(40, 8);
  shortTable.colorTable.erase(shortTable.colorTable.begin() + 2, shortTable.colorTable.end());
  // The table keeps entries 0 and 1, and the count has to follow it. The pixel with value 5 then
  // lies beyond a table that is itself well formed.
  shortTable.colorsUsed = 2;
  return {
      {"RLE 8 on 4 bits", Patched(Plain(4), 30, 1),
       "RLE8 compression (compression 1) is only valid in 8-bit bitmaps, not in 4-bit ones"},
      {"RLE 4 on 8 bits", Patched(Plain(8), 30, 2),
       "RLE4 compression (compression 2) is only valid in 4-bit bitmaps, not in 8-bit ones"},
      {"JPEG", Patched(plain, 30, 4), "JPEG-compressed bitmaps are not supported (compression 4)"},
      {"unknown compression", Patched(plain, 30, 11), "compression 11 is not supported"},
      {"bit fields on 8 bits", Patched(Plain(8), 30, 3),
       "bit fields (compression 3) are not valid in 8-bit bitmaps"},
      {"PNG", Patched(plain, 30, 5), "PNG-compressed bitmaps are not supported (compression 5)"},
      {"OS/2 Huffman", testing::BuildBmp(huffman, {{0, 1}}),
       "Huffman-compressed OS/2 bitmaps are not supported (compression 3)"},
      {"OS/2 RLE24", testing::BuildBmp(rle24, {{0}}),
       "RLE24-compressed OS/2 bitmaps are not supported (compression 4)"},
      {"64-bit", word64,
       "64-bit bitmaps are not supported (only 1, 4, 8, 16, 24 and 32 bits per pixel)"},
      {"2-bit", word2,
       "2-bit bitmaps are not supported (only 1, 4, 8, 16, 24 and 32 bits per pixel)"},
      {"width 0", Patched(plain, 18, 0), "its size of 0 x 2 pixels is empty or invalid"},
      {"height 0", Patched(plain, 22, 0), "its size of 3 x 0 pixels is empty or invalid"},
      {"negative width", Patched(plain, 18, static_cast<uint32_t>(-3)),
       "its size of -3 x 2 pixels is empty or invalid"},
      {"width 641", Patched(plain, 18, 641), "its size of 641 x 2 pixels is larger than 640 x 480"},
      {"height 481", Patched(plain, 22, 481),
       "its size of 3 x 481 pixels is larger than 640 x 480"},
      {"top-down height -481", Patched(plain, 22, static_cast<uint32_t>(-481)),
       "its size of 3 x 481 pixels is larger than 640 x 480"},
      // The last row's pixels end at byte 75; only its padding may be missing.
      {"last pixel cut", Cut(plain, 74),
       "the file is 74 bytes long, but its header and rows need 75"},
      {"rows missing", Cut(plain, 60),
       "the file is 60 bytes long, but its header and rows need 75"},
      {"height beyond the rows", Patched(plain, 22, 3),
       "the file is 78 bytes long, but its header and rows need 87"},
      {"data offset beyond the file", Patched(plain, 10, 1000),
       "the file is 78 bytes long, but its header and rows need 1021"},
      {"data offset inside the header", Patched(plain, 10, 20),
       "its pixel data offset 20 lies inside its headers, which end at byte 54"},
      {"cut inside the info header", Cut(plain, 40),
       "the file ends inside its bitmap header (40 bytes)"},
      {"too short for any header", Cut(plain, 10), "it is too short to be a bitmap (10 bytes)"},
      {"empty file", Bytes{}, "it is too short to be a bitmap (0 bytes)"},
      {"not a bitmap", notBm, "it is not a Windows bitmap (it does not start with \"BM\")"},
      {"65-byte header", Patched(plain, 14, 65),
       "bitmap info headers of 65 bytes are not supported"},
      {"15-byte header", Patched(plain, 14, 15),
       "bitmap info headers of 15 bytes are not supported"},
      {"two channels on one byte", masked(32, {0xFF0000, 0xFF0000, 0xFF, 0xFF000000}),
       "its red mask 0x00FF0000 and green mask 0x00FF0000 overlap"},
      {"16-bit masks that overlap", masked(16, {0x7C00, 0x7FE0, 0x1F, 0}),
       "its red mask 0x00007C00 and green mask 0x00007FE0 overlap"},
      {"alpha over red", masked(32, {0xFF0000, 0xFF00, 0xFF, 0xFFFF0000}),
       "its red mask 0x00FF0000 and alpha mask 0xFFFF0000 overlap"},
      {"green mask in two pieces", masked(32, {0xFF0000, 0x0F0F, 0xF0, 0}),
       "its green mask 0x00000F0F is not one run of adjacent bits"},
      {"alpha mask in two pieces", masked(16, {0x7C00, 0x3E0, 0x1F, 0x8001}),
       "its alpha mask 0x00008001 is not one run of adjacent bits"},
      {"16-bit mask past the pixel", masked(16, {0x7C0000, 0x3E0, 0x1F, 0}),
       "its red mask 0x007C0000 reaches past the 16 bits of a pixel"},
      {"no blue", masked(32, {0xFF0000, 0xFF00, 0, 0}),
       "its blue mask is 0, so its pixels hold no blue"},
      {"pixel beyond the colour table", testing::BuildBmp(shortTable, {{0, 1, 5}}),
       "pixel (2, 0) uses colour 5, beyond its colour table of 2 entries"},
  };
}

// A refused file must leave the state as it was, so the frame, the header width and the imported
// width get marker values before the read and are compared after it.
TEST(ReadBmpFile, RefusesWhatItCannotReadAndChangesNothing) {
  testing::TempDir dir;
  for (const RefusalCase& c : RefusalCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("refused.bmp", c.file);
    auto state = std::make_unique<WorkingState>();
    state->BmpFrame.fill(7);
    state->BmpHeaderTemplate.width = 11;
    state->importedBmpWidth = 12;
    const BmpReadOutcome out = ReadBmpFile(*state, path);
    EXPECT_FALSE(out.status.ok);
    // The reasons in the list leave out the closing full stop, which is added here.
    EXPECT_EQ(out.status.message, "Cannot read " + path + ": " + c.reason + ".");
    EXPECT_EQ(BmpFramePixel(*state, 0, 0), (Rgb{7, 7, 7}));
    // Matters for the colour table case: pixels 0 and 1 of that row are valid and the fault comes
    // at column 2, so writing pixels to the frame while still checking them would show here.
    EXPECT_EQ(BmpFramePixel(*state, 1, 0), (Rgb{7, 7, 7}));
    EXPECT_EQ(state->BmpHeaderTemplate.width, 11);
    EXPECT_EQ(state->importedBmpWidth, 12);
  }
}

// Seeded damage to every layout's header fields and length: each file is either read within the
// frame or refused with its message; under the sanitizers nothing is read or written out of bounds.
TEST(ReadBmpFile, DamagedFilesAreReadOrRefused) {
  std::vector<Bytes> seeds;
  for (const VariantCase& c : VariantCases())
    seeds.push_back(testing::BuildBmp(c.variant, PixelsFor(c)));
  // 16-bit pixels through masks, and OS/2 2.x headers whole and shortened.
  BmpVariant masks565 = Make(124, 16, 3);
  // Five bits of red, six of green and five of blue, with 0 for no alpha.
  masks565.masks = {0xF800, 0x07E0, 0x001F, 0};
  const BmpPixels direct = {{Argb(1, 2, 3), Argb(200, 100, 50), Argb(0, 0, 255)}};
  seeds.push_back(testing::BuildBmp(masks565, direct));
  seeds.push_back(testing::BuildBmp(Make(64, 8), {{0, 1, 2}, {3, 4, 5}}));
  seeds.push_back(testing::BuildBmp(Make(16, 24), direct));
  // Values on both sides of the limits, such as 480 and 481 or 640 and 641, besides header sizes
  // and the ends of the 32-bit range. Read as signed, 0xFFFFFE1F is -481, a top-down height one
  // line too tall, and 0x80000000 is the lowest value, whose negation does not fit in 32 bits.
  const uint32_t extremes[] = {0,   1,   2,   3,          12,         40,         138,       480,
                               481, 640, 641, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFE1F};
  // The fixed seed makes the same build go through the same files on each run, so a failing trial
  // can be repeated.
  std::mt19937 rng(90210);
  // One state serves all trials, so reads also start from whatever earlier files left behind.
  auto state = std::make_unique<WorkingState>();
  int read = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    Bytes b = seeds[rng() % seeds.size()];
    // One to three edits are put on top of each other. An edit that does not fit the current
    // length, such as a byte change in an empty file, falls through to the cut below.
    for (int edit = 1 + static_cast<int>(rng() % 3); edit > 0; --edit) {
      const int kind = static_cast<int>(rng() % 3);
      if (kind == 0 && !b.empty()) {
        b[rng() % std::min<size_t>(b.size(), 70)] = static_cast<uint8_t>(rng());
      } else if (kind == 1 && b.size() >= 60) {
        // The offsets run from 2 to 54 in steps of 4, which lines up with the data offset at 10,
        // the sizes at 14, 18 and 22 and the compression at 30. The last write ends at byte 58,
        // within the 60 bytes required above.
        testing::PatchLong(b, 2 + 4 * (rng() % 14), extremes[rng() % std::size(extremes)]);
      } else {
        // The new length is anywhere from 0 to the current one, so this never lengthens the file,
        // and the + 1 keeps the modulus above 0 when it is already empty.
        b.resize(rng() % (b.size() + 1));
      }
    }
    ByteSource in = ByteSource::FromBytes(b);
    const BmpReadOutcome out = ReadBmpFile(*state, in, "x.bmp");
    if (out.status.ok) {
      ++read;
      ASSERT_GE(out.width, 1);
      ASSERT_LE(out.width, 640);
      ASSERT_GE(out.height, 1);
      ASSERT_LE(out.height, 480);
      ASSERT_EQ(state->importedBmpWidth, out.width);
    } else {
      // rfind with position 0 can match just at the start, so this tests for the prefix; the
      // reason after it depends on the damage and is left open.
      ASSERT_EQ(out.status.message.rfind("Cannot read x.bmp: ", 0), 0u) << out.status.message;
    }
  }
  EXPECT_GT(read, 0);  // some damage (to unused fields) leaves a readable file
}

}  // namespace
}  // namespace kestrup
