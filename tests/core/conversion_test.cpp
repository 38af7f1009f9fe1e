/*
 * Drives the conversion of an imported true-colour bitmap into an encoded image record and a
 * one-image file, and checks the bytes written and the state left behind. Most tests put a picture
 * into a WorkingState, call ConvertBitmap, then look at the returned Conversion (status, record,
 * header, palette) and at the state's header, frame and current palette. The writers take only the
 * record and palette, so they can be tested apart from the state, including when they fail. The
 * last test closes the circle: it reads a real bitmap file, converts and writes it, and decodes
 * the result back to the indices it began with.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/bmp_file.h"
#include "core/byte_source.h"
#include "core/file_output.h"
#include "core/shp_encoder.h"
#include "core/shp_reader.h"
#include "support/bmp_variants.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using Picture = std::vector<std::vector<Rgb>>;  // [line][column]

// Both colours are exact palette entries outside the flash ranges 112..127 and 224 up, so the
// expected indices 4 and 9 hold no matter how noFlash is set.
constexpr Rgb kRed = {171, 0, 0};     // FullPal[4]
constexpr Rgb kBlue = {87, 87, 255};  // FullPal[9]

// A state as the import leaves it: BmpFrame holds the picture, its size is the imported size.
std::unique_ptr<WorkingState> Imported(const Picture& picture) {
  auto state = std::make_unique<WorkingState>();
  for (size_t line = 0; line < picture.size(); ++line) {
    for (size_t col = 0; col < picture[line].size(); ++col)
      state->BmpFrame.Set(static_cast<int>(col), static_cast<int>(line), picture[line][col]);
  }
  // The width comes from the first line, so a picture needs at least one line, and all its lines
  // must be equally long.
  state->importedBmpWidth = static_cast<int>(picture[0].size());
  state->importedBmpHeight = static_cast<int>(picture.size());
  return state;
}

Picture Filled(int width, int height, Rgb colour) {
  return Picture(static_cast<size_t>(height), std::vector<Rgb>(static_cast<size_t>(width), colour));
}

// Counts the coded lines of a record (its EndOfLine codes), walking code by code.
int CodedLines(const std::vector<uint8_t>& record) {
  int lines = 0;
  // The walk starts behind the fixed header, whose bytes would otherwise be taken for codes.
  for (size_t i = kImageHeaderSize; i < record.size();) {
    const int code = record[i];
    // This test must come first: the end code is 0, as the known record below shows, and would
    // pass for an even code with a byte after it.
    if (code == kEndOfLine) {
      ++lines;
      // An end code stands alone, with no byte after it.
      ++i;
    } else if (code == kSkipCode || code % 2 == 0) {
      // Skips and even codes are two bytes long. The skip code is 1, so it has to be caught before
      // the odd branch, which would step over the code alone and then read its count as the next
      // code.
      i += 2;
    } else {
      // An odd code is followed by code / 2 index bytes: 3 has one, so 3, 4 moves on by two.
      i += 1 + code / 2;
    }
  }
  return lines;
}

TEST(ConvertBitmap, ThreeByOneGivesTheKnownRecordAndOneImageFile) {
  auto state = Imported({{kRed, KeyColor, kBlue}});
  const Conversion conv = ConvertBitmap(*state, false);
  ASSERT_TRUE(conv.status.ok) << conv.status.message;
  // Numbers are stored low byte first. In the line, 3, 4 is one pixel of index 4, then 1, 1 skips
  // one transparent pixel, 3, 9 is one pixel of index 9 and 0 ends the line: 24 header bytes and 7
  // coded ones make 31.
  const Bytes record = {0, 0, 2, 0, 0, 0, 0, 0,  // LastLine 0, LastCol 2, XOffs, YOffs
                        0, 0, 0, 0, 0, 0, 0, 0,  // Left 0, Top 0
                        2, 0, 0, 0, 0, 0, 0, 0,  // Right 2, Bottom 0
                        3, 4, 1, 1, 3, 9, 0};    // the line
  EXPECT_EQ(conv.record, record);

  testing::TempDir dir;
  ASSERT_TRUE(WriteRecordFile(conv.record, dir.Path("New_shp.sdf")).ok);
  EXPECT_EQ(testing::ReadFileBytes(dir.Path("New_shp.sdf")), record);
  ASSERT_TRUE(WriteOneImageShp(conv.record, conv.palette, dir.Path("New_shp.shp")).ok);
  const Bytes shp = testing::ReadFileBytes(dir.Path("New_shp.shp"));
  // The block lists every index matching may choose, 0..254: 47 + 4 + 255 * 4 bytes.
  ASSERT_EQ(shp.size(), 1071u);
  // The version text, one image, its record at 16 and its palette block at 16 + 31 = 47.
  EXPECT_EQ(Bytes(shp.begin(), shp.begin() + 16),
            (Bytes{'1', '.', '1', '0', 1, 0, 0, 0, 16, 0, 0, 0, 47, 0, 0, 0}));
  EXPECT_EQ(Bytes(shp.begin() + 16, shp.begin() + 47), record);
  EXPECT_EQ(Bytes(shp.begin() + 47, shp.begin() + 51), (Bytes{255, 0, 0, 0}));
  // Entries in 6-bit units: entry 4 = AB0000 -> 42, 0, 0; entry 9 = 5757FF -> 21, 21, 63.
  EXPECT_EQ(Bytes(shp.begin() + 51 + 16, shp.begin() + 51 + 20), (Bytes{4, 42, 0, 0}));
  EXPECT_EQ(Bytes(shp.begin() + 51 + 36, shp.begin() + 51 + 40), (Bytes{9, 21, 21, 63}));
  // Each entry starts with its own index, in rising order, and 255 is not listed.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(shp[51 + 4 * static_cast<size_t>(i)], i);
}

TEST(ConvertBitmap, BoxCoversTheOpaquePixelsOnly) {
  Picture picture = Filled(30, 12, KeyColor);
  // The column at 15 sets top and bottom while two single pixels set left and right, so the box is
  // right only if it is gathered from all lines.
  for (int line = 5; line <= 8; ++line) picture[line][15] = kRed;
  picture[6][10] = kBlue;
  picture[7][20] = kBlue;
  auto state = Imported(picture);
  // A value other than 0, so that keeping the offsets can be told from clearing them.
  state->CurHeader.XYOffs = 0x00050003;
  const Conversion conv = ConvertBitmap(*state, false);
  ASSERT_TRUE(conv.status.ok);
  const ShpImageHeader& h = state->CurHeader;
  EXPECT_EQ(h.Left, 10);
  EXPECT_EQ(h.Right, 20);
  EXPECT_EQ(h.Top, 5);
  EXPECT_EQ(h.Bottom, 8);
  EXPECT_EQ(h.LastCol, 29);
  EXPECT_EQ(h.LastLine, 11);
  EXPECT_EQ(h.XYOffs, 0x00050003);   // the conversion keeps the offsets of the state...
  EXPECT_EQ(conv.header.XYOffs, 0);  // ...but writes 0
  EXPECT_EQ(CodedLines(conv.record), 4);
  // FramePixel takes column then line, the reverse of picture[line][column], and counts from the
  // picture's corner, not the box's.
  EXPECT_EQ(state->FramePixel(15, 5), 4);
  EXPECT_EQ(state->FramePixel(10, 6), 9);
  // Inside the box but of the key colour, so still transparent.
  EXPECT_EQ(state->FramePixel(11, 6), 255);
  EXPECT_EQ(state->FramePixel(0, 0), 255);
}

TEST(ConvertBitmap, KeyColourExactlyIsTransparentAndOneStepAwayIsMatched) {
  auto state = Imported({{kRed, KeyColor, {255, 226, 225}, {255, 225, 224}}});
  ASSERT_TRUE(ConvertBitmap(*state, false).status.ok);
  EXPECT_EQ(state->FramePixel(1, 0), 255);
  // Against (223, 235, 223) the sum is 32 + 9 + 2 = 43.
  EXPECT_EQ(state->FramePixel(2, 0), 30);  // DFEBDF, distance 43
  EXPECT_NE(state->FramePixel(3, 0), 255);
}

TEST(ConvertBitmap, NoFlashKeepsFlashIndicesOut) {
  const Picture picture = {{{199, 43, 43}, {95, 223, 255}}};  // entries 254 and 125
  auto state = Imported(picture);
  ASSERT_TRUE(ConvertBitmap(*state, false).status.ok);
  EXPECT_EQ(state->FramePixel(0, 0), 254);
  EXPECT_EQ(state->FramePixel(1, 0), 125);
  ASSERT_TRUE(ConvertBitmap(*state, true).status.ok);  // the same import, converted again
  EXPECT_EQ(state->FramePixel(0, 0), 135);
  EXPECT_EQ(state->FramePixel(1, 0), 11);
}

TEST(ConvertBitmap, SetsTheCurrentPaletteAndClearsTheStopFlag) {
  auto state = Imported({{kRed}});
  // A changed entry shows that the palette is taken from the state's FullPal, not from the
  // built-in one.
  state->FullPal[3] = Rgb{1, 2, 3};
  state->CancelFlag = true;
  const Conversion conv = ConvertBitmap(*state, false);
  ASSERT_TRUE(conv.status.ok);
  EXPECT_EQ(state->CurPal[3], (Rgb{1, 2, 3}));
  EXPECT_EQ(state->CurPal[254], state->FullPal[254]);
  // Index 255 means transparent, so it shows KeyColor and not FullPal's own entry.
  EXPECT_EQ(state->CurPal[255], KeyColor);
  EXPECT_EQ(conv.palette.colors[3], (Rgb{1, 2, 3}));
  EXPECT_TRUE(conv.palette.fullPalette);
  EXPECT_FALSE(state->CancelFlag);
}

TEST(ConvertBitmap, UsesTheImportedSizeNotALaterExport) {
  auto state = Imported({{kRed, kRed, kBlue}});
  state->BmpHeaderTemplate.width = 200;  // as an export in between leaves it
  state->BmpHeaderTemplate.height = 100;
  ASSERT_TRUE(ConvertBitmap(*state, false).status.ok);
  EXPECT_EQ(state->CurHeader.LastCol, 2);
  EXPECT_EQ(state->CurHeader.LastLine, 0);
}

TEST(ConvertBitmap, WritesFromItsOwnCopiesWhateverHappensWhileThePictureIsPainted) {
  auto state = Imported({{kRed, kRed, kRed, kBlue}});
  const Conversion conv = ConvertBitmap(*state, false);
  ASSERT_TRUE(conv.status.ok);
  const std::vector<uint8_t> before = conv.record;
  // A nested handler (showing another image, loading a palette) changes the state.
  ClearFrame(*state);
  state->CurHeader = testing::MakeHeader(9, 9, 1, 1, 8, 8);
  // Were the palette read from the state at writing time, entry 4 would now come out black.
  state->FullPal[4] = Rgb{0, 0, 0};
  testing::TempDir dir;
  ASSERT_TRUE(WriteOneImageShp(conv.record, conv.palette, dir.Path("a.shp")).ok);
  const Bytes shp = testing::ReadFileBytes(dir.Path("a.shp"));
  EXPECT_EQ(Bytes(shp.begin() + 16, shp.begin() + 16 + static_cast<long>(before.size())), before);
  // File header, record, the four-byte count, then four entries of four bytes; the + 1 below steps
  // over the index byte to red.
  const size_t entry4 = 16 + before.size() + 4 + 16;
  EXPECT_EQ(shp[entry4 + 1], 171 / 4);
}

TEST(ConvertBitmap, RefusesABitmapWithoutOpaquePixelsOrWithoutImport) {
  auto state = Imported(Filled(5, 4, KeyColor));
  // Marker values: a refused conversion must leave header and frame as they were. LastCol stays 6,
  // where a picture 5 wide would give 4.
  state->CurHeader = testing::MakeHeader(7, 7, 1, 2, 3, 4);
  state->ShpFrame.fill(9);
  const Conversion conv = ConvertBitmap(*state, false);
  EXPECT_FALSE(conv.status.ok);
  EXPECT_EQ(conv.status.message,
            "The bitmap has no opaque pixel: every pixel has the transparent colour (255, 225, "
            "225), so there is no image to convert.");
  EXPECT_TRUE(conv.record.empty());
  EXPECT_EQ(state->CurHeader.LastCol, 6);
  EXPECT_EQ(state->ShpFrame[0], 9);

  auto fresh = std::make_unique<WorkingState>();
  const Conversion none = ConvertBitmap(*fresh, false);
  EXPECT_FALSE(none.status.ok);
  EXPECT_EQ(none.status.message, "No bitmap has been loaded to convert.");
}

TEST(ConversionWriters, ReportFilesThatCannotBeCreated) {
  testing::TempDir dir;
  const std::string record = dir.Path("no-such-folder/New_shp.sdf");
  const std::string shp = dir.Path("no-such-folder/New_shp.shp");
  const Status r = WriteRecordFile({1, 2, 3}, record);
  // The two writers word this message differently: only the second says "file".
  EXPECT_EQ(r.message, "Could not open " + record + ".");
  const Status s = WriteOneImageShp({1, 2, 3}, kBuiltInFullPal, shp);
  EXPECT_EQ(s.message, "Could not open file " + shp + ".");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(s.ok);
}

TEST(ConversionWriters, FailedWriteLeavesTheEarlierFileAsItWas) {
  testing::TempDir dir;
  const std::string record = dir.Write("New_shp.sdf", {9, 9});
  const std::string shp = dir.Write("New_shp.shp", {8, 8});
  SetOutputFaultsForTesting({10, false});
  const Status r = WriteRecordFile(std::vector<uint8_t>(31, 1), record);
  SetOutputFaultsForTesting({500, false});
  const Status s = WriteOneImageShp(std::vector<uint8_t>(31, 1), kBuiltInFullPal, shp);
  // Faults are cleared before the first check, so they cannot reach later writes.
  SetOutputFaultsForTesting({});
  EXPECT_EQ(r.message, WriteFailedMessage(record));
  EXPECT_EQ(s.message, WriteFailedMessage(shp));
  EXPECT_EQ(testing::ReadFileBytes(record), (Bytes{9, 9}));
  EXPECT_EQ(testing::ReadFileBytes(shp), (Bytes{8, 8}));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2u);  // no temporary file left behind
}

// The indices whose colour no lower index holds: converting that colour gives the index back.
std::vector<int> ExactColourIndices(const Palette& pal) {
  std::vector<int> indices;
  for (int i = 0; i < 255; ++i) {
    bool first = !(pal[i] == KeyColor);
    // Stopping once first is false matters, as the next comparison would overwrite it. With the
    // built-in palette 2 is listed but 120, of the same colour, is not.
    for (int j = 0; j < i && first; ++j) first = !(pal[j] == pal[i]);
    if (first) indices.push_back(i);
  }
  return indices;
}

// Random indexed image -> 24-bit bitmap file -> import -> convert -> one-image file -> decode.
TEST(Conversion, SeededRoundTripThroughBitmapAndShpFile) {
  std::mt19937 rng(4711);
  const std::vector<int> exact = ExactColourIndices(kBuiltInFullPal);
  // Also guards the uses of exact[0], exact[1] and the modulo below.
  ASSERT_GT(exact.size(), 100u);
  testing::TempDir dir;
  for (int trial = 0; trial < 20; ++trial) {
    const int width = 1 + static_cast<int>(rng() % 200);
    const int height = 1 + static_cast<int>(rng() % 120);
    std::vector<std::vector<int>> indices(height, std::vector<int>(width, 255));
    std::vector<std::vector<std::array<uint8_t, 3>>> pixels(
        height, std::vector<std::array<uint8_t, 3>>(width));
    // Kept from line to line, so a stretch can run over a line's end. It changes at about one
    // pixel in four, and a third of the changes go to transparent.
    int value = exact[0];
    for (int line = 0; line < height; ++line) {
      for (int col = 0; col < width; ++col) {
        // Stretches of one colour, of transparency and of changing colours.
        if (rng() % 4 == 0) value = rng() % 3 == 0 ? 255 : exact[rng() % exact.size()];
        indices[line][col] = value;
        // The palette's own entry 255 would not do here: its colour (255, 119, 123) is matched to
        // 12.
        const Rgb c = value == 255 ? KeyColor : kBuiltInFullPal[value];
        pixels[line][col] = {c.r, c.g, c.b};
      }
    }
    // A small picture could turn out wholly transparent, which ConvertBitmap refuses. Index and
    // colour must be changed together.
    indices[0][0] = exact[1];  // at least one opaque pixel
    const Rgb c0 = kBuiltInFullPal[exact[1]];
    pixels[0][0] = {c0.r, c0.g, c0.b};

    auto state = std::make_unique<WorkingState>();
    ASSERT_TRUE(ReadBmpFile(*state, dir.Write("in.bmp", testing::Bmp24(pixels))).status.ok);
    const Conversion conv = ConvertBitmap(*state, false);
    ASSERT_TRUE(conv.status.ok);
    ASSERT_TRUE(WriteOneImageShp(conv.record, conv.palette, dir.Path("out.shp")).ok);

    const Bytes file = testing::ReadFileBytes(dir.Path("out.shp"));
    ByteSource in = ByteSource::FromMemory(file);
    auto back = std::make_unique<WorkingState>();
    // Steps over the version text. Slot 0 then receives the image count and slot 1 the offsets of
    // the only image, which the readers below know as image 0.
    in.Seek(4);
    back->ImageOffsets[0] = in.ReadLong();
    back->ImageOffsets[1] = in.ReadLong();
    back->PaletteOffsets[1] = in.ReadLong();
    ClearFrame(*back);
    ReadImageHeader(in, *back, 0);
    ReadImagePalette(in, *back, 0);
    DecodeImage(in, *back, 0);
    EXPECT_EQ(back->CurHeader.LastCol, width - 1);
    EXPECT_EQ(back->CurHeader.LastLine, height - 1);
    for (int line = 0; line < height; ++line)
      for (int col = 0; col < width; ++col)
        ASSERT_EQ(back->FramePixel(col, line), indices[line][col])
            << "trial " << trial << " at " << col << ", " << line;
    // The palette block gives the full palette back, to the 6-bit precision of the format.
    for (int i = 0; i < 255; ++i) {
      const Rgb& full = kBuiltInFullPal[i];
      // The file holds each component divided by 4, so the low two bits are lost: 171 is stored as
      // 42 and comes back as 168.
      ASSERT_EQ(back->CurPal[i],
                (Rgb{static_cast<uint8_t>(full.r & ~3), static_cast<uint8_t>(full.g & ~3),
                     static_cast<uint8_t>(full.b & ~3)}))
          << "entry " << i;
    }
  }
}

}  // namespace
}  // namespace kestrup
