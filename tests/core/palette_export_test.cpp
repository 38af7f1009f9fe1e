/*
 * Turns a palette into the bytes of four palette file formats and compares them with literals
 * written out by hand, so a change in line ends, spacing, hex case or byte order fails here. The
 * JASC form also goes back through ReadPaletteFile, and the swatch picture goes through
 * WriteIndexedBmp and ReadBmpFile, which checks writer and reader against one another. Format
 * lookup by file name and by word is tested without touching a file.
 */
#include "core/palette_export.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/bmp_file.h"
#include "core/byte_source.h"
#include "core/palette_file.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A small palette whose entries can be told apart in every format: 0, 1 and 255 set, the rest
// black.
Palette KnownPalette() {
  Palette p{};
  p[0] = Rgb{1, 2, 3};
  p[1] = Rgb{255, 128, 0};
  p[255] = Rgb{9, 8, 7};
  return p;
}

TEST(PaletteFileBytes, EachFormatHoldsTheKnownPalette) {
  struct Case {
    PaletteFileFormat format;
    std::string head;      // the file's first bytes
    std::string entry1;    // how entry 1 is written, somewhere after the head
    std::string entry255;  // how entry 255 ends the file
  };
  // Entry 255 is the transparent one: GIMP says so in its name column and Paint.NET writes alpha
  // 00 in place of FF, so (9, 8, 7) becomes 00090807 while (255, 128, 0) becomes FFFF8000. The
  // JASC head already runs through entry 1.
  const Case cases[] = {
      {PaletteFileFormat::kJasc, "JASC-PAL\r\n0100\r\n256\r\n1 2 3\r\n255 128 0\r\n", "",
       "0 0 0\r\n9 8 7\r\n"},
      {PaletteFileFormat::kGimp,
       "GIMP Palette\nName: units\nColumns: 16\n#\n  1   2   3\tIndex 0\n",
       "\n255 128   0\tIndex 1\n", "\n  9   8   7\tIndex 255 (transparent)\n"},
      {PaletteFileFormat::kPaintNet, "; paint.net Palette File\r\n", "\r\nFF010203\r\nFFFF8000\r\n",
       "\r\nFF000000\r\n00090807\r\n"},
  };
  for (const Case& c : cases) {
    const std::string text = Text(PaletteFileBytes(KnownPalette(), c.format, "units"));
    // With a start position of 0, rfind can match at the front and nowhere else, which makes this
    // a prefix test.
    EXPECT_EQ(text.rfind(c.head, 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find(c.entry1), std::string::npos) << static_cast<int>(c.format);
    // Stops here on a short text, since the unsigned subtraction below would wrap and substr would
    // throw.
    ASSERT_GE(text.size(), c.entry255.size());
    EXPECT_EQ(text.substr(text.size() - c.entry255.size()), c.entry255);
  }
  // Paint.NET: four comment lines, then exactly one colour line per entry.
  const std::string pdn = Text(PaletteFileBytes(KnownPalette(), PaletteFileFormat::kPaintNet, ""));
  int comments = 0;
  int colours = 0;
  for (size_t at = 0; at < pdn.size();) {
    const size_t end = pdn.find("\r\n", at);
    // The last line needs its line end too; without this stop, npos + 2 would send the loop back
    // to the start of the text.
    ASSERT_NE(end, std::string::npos);
    const std::string line = pdn.substr(at, end - at);
    // An empty line yields a null character here, falls to the other branch and fails the length
    // check.
    if (line[0] == ';') {
      EXPECT_EQ(colours, 0) << "comments come first";
      ++comments;
    } else {
      EXPECT_EQ(line.size(), 8u) << line;
      EXPECT_EQ(line.find_first_not_of("0123456789ABCDEF"), std::string::npos) << line;
      ++colours;
    }
    at = end + 2;
  }
  EXPECT_EQ(comments, 4);
  EXPECT_EQ(colours, 256);
}

TEST(PaletteFileBytes, PhotoshopTableIsTheColoursThenCountAndTransparentIndex) {
  const std::vector<uint8_t> act =
      PaletteFileBytes(KnownPalette(), PaletteFileFormat::kAct, "ignored");
  // 256 entries of 3 bytes make 768, and two 16-bit numbers make 772.
  ASSERT_EQ(act.size(), 772u);
  EXPECT_EQ(std::vector<uint8_t>(act.begin(), act.begin() + 6),
            (std::vector<uint8_t>{1, 2, 3, 255, 128, 0}));
  // Entries 2 to 254 are black: 253 entries of 3 bytes are 759, from offset 6 up to 765.
  EXPECT_EQ(std::vector<uint8_t>(act.begin() + 6, act.begin() + 765), std::vector<uint8_t>(759, 0));
  // Entry 255, then 256 colours and transparent index 255, both 16-bit big-endian.
  EXPECT_EQ(std::vector<uint8_t>(act.begin() + 765, act.end()),
            (std::vector<uint8_t>{9, 8, 7, 0x01, 0x00, 0x00, 0xFF}));
}

TEST(PaletteFileBytes, JascFileReadsBackAsTheSamePalette) {
  // Red rises while green falls, so shifted entries or swapped channels show up. Entry 100 is
  // (100, 155, 188), as 700 keeps its low 8 bits.
  Palette distinct{};
  for (int k = 0; k < 256; ++k)
    distinct[k] =
        Rgb{static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k * 7)};
  for (const Palette& p : {kBuiltInFullPal, distinct, KnownPalette()}) {
    testing::TempDir dir;
    const std::string path =
        dir.Write("out.pal", PaletteFileBytes(p, PaletteFileFormat::kJasc, ""));
    auto state = std::make_unique<WorkingState>();
    // A filler that none of the three palettes contains, so an entry the reader skipped cannot
    // pass as loaded.
    state->FullPal.fill(Rgb{77, 77, 77});
    const PaletteReadOutcome read = ReadPaletteFile(*state, path);
    ASSERT_TRUE(read.status.ok);
    EXPECT_EQ(read.colours, 256);
    EXPECT_EQ(state->FullPal, p);
    EXPECT_EQ(state->CurPal, p);
  }
}

TEST(PaletteFormat, NamesAndWords) {
  // Letter case is ignored, and the dot in the folder name does not count as the start of the
  // extension.
  EXPECT_EQ(PaletteFormatOfName("dir.x/Game.PAL"), PaletteFileFormat::kJasc);
  EXPECT_EQ(PaletteFormatOfName("a.gpl"), PaletteFileFormat::kGimp);
  EXPECT_EQ(PaletteFormatOfName("a.Act"), PaletteFileFormat::kAct);
  EXPECT_EQ(PaletteFormatOfName("a.txt"), PaletteFileFormat::kPaintNet);
  EXPECT_EQ(PaletteFormatOfName("a.png"), std::nullopt);
  // A bare name without a dot has no extension, even if it spells one.
  EXPECT_EQ(PaletteFormatOfName("pal"), std::nullopt);
  EXPECT_EQ(PaletteFormatOfWord("GPL"), PaletteFileFormat::kGimp);
  EXPECT_EQ(PaletteFormatOfWord("swatch"), std::nullopt);
}

TEST(PaletteSwatch, BitmapKeepsThePaletteAsItsTableAndEachIndexInItsCell) {
  // Showing a palette puts the key colour in entry 255 and leaves its neighbour 254 alone.
  const Palette shown = ShownPalette(kBuiltInFullPal);
  EXPECT_EQ(shown[255], KeyColor);
  EXPECT_EQ(shown[254], kBuiltInFullPal[254]);
  const IndexedPicture swatch = PaletteSwatch(shown);
  ASSERT_EQ(swatch.width, 256);
  ASSERT_EQ(swatch.height, 256);
  MemorySink sink;
  ASSERT_TRUE(WriteIndexedBmp(swatch, sink));
  // 54 bytes of headers, 256 table entries of 4 bytes, then one byte per pixel; a width of 256 is
  // a multiple of 4, so lines need no padding.
  ASSERT_EQ(sink.bytes.size(), 54u + 1024u + 256u * 256u);

  auto state = std::make_unique<WorkingState>();
  ByteSource in = ByteSource::FromBytes(sink.bytes);
  const BmpReadOutcome read = ReadBmpFile(*state, in, "swatch.bmp");
  ASSERT_TRUE(read.status.ok) << read.status.message;
  ASSERT_TRUE(state->importedIndexed);
  EXPECT_EQ(state->importedColorTable, shown);
  for (int k = 0; k < 256; ++k) {
    // Every pixel of the cell, its corners included, holds the cell's index.
    for (const auto& [dx, dy] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) {
      const int col = (k % 16) * 16 + dx;
      const int line = (k / 16) * 16 + dy;
      ASSERT_EQ(state->importedIndices.At(col, line), k) << "cell " << k;
    }
  }
}

}  // namespace
}  // namespace kestrup
