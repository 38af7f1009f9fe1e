/*
 * Runs the convert command on small bitmaps made in a temporary folder and compares the files it
 * writes byte by byte. Variant and BuildBmp make the input, RunCli runs the command, and the
 * record is read back from out.sdf; its line codes start after a 24-byte header. The tests cover
 * the three outputs, the independence of the record from the bitmap's layout, the palette
 * matching, and the two kinds of failure: exit status 1 for refused input and 2 for wrong usage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bmp_variants.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Argb;
using testing::BmpPixels;
using testing::BmpVariant;
using testing::Bytes;
using testing::RunCli;

// Red and blue equal palette entries exactly, so the expected records can simply hold 4 and 9 and
// do not depend on how near colours are matched.
const uint32_t kRed = Argb(171, 0, 0);     // FullPal[4]
const uint32_t kBlue = Argb(87, 87, 255);  // FullPal[9]
// The transparent colour: pixels that have it become skips in the record, and transparent pixels
// come back as this colour in the preview.
const uint32_t kKey = Argb(255, 225, 225);

// The record of a 3 x 1 bitmap red, transparent, blue.
const Bytes kThreeByOneRecord = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 2, 0, 0, 0, 0, 0, 0, 0, 3, 4, 1, 1, 3, 9, 0};

// The defaults describe a bottom-up file without compression. The colour table is left empty, so
// callers with 8 bits or fewer must fill it before building the bitmap.
BmpVariant Variant(int infoSize, int bitCount, uint32_t compression = 0, bool topDown = false) {
  BmpVariant v;
  v.infoSize = infoSize;
  v.bitCount = bitCount;
  v.compression = compression;
  v.topDown = topDown;
  return v;
}

TEST(CliConvert, WritesTheRecordTheOneImageFileAndThePreview) {
  testing::TempDir dir;
  // A 32-bit file with an alpha mask: the middle pixel is transparent through its alpha.
  const std::string bmp = dir.Write(
      "in.bmp", testing::BuildBmp(Variant(124, 32, 3), {{kRed, Argb(1, 2, 3, 0), kBlue}}));
  // All three outputs are requested in one run, so they must come from the same converted image.
  const auto r = RunCli({"convert", bmp, "--record", dir.Path("out.sdf"), "--shp",
                         dir.Path("out.shp"), "-o", dir.Path("preview.bmp")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testing::ReadFileBytes(dir.Path("out.sdf")), kThreeByOneRecord);

  const Bytes shp = testing::ReadFileBytes(dir.Path("out.shp"));
  // The record takes bytes 16 to 46: 24 of header and 7 of line codes, 31 in all, so it ends at
  // 47. The palette block of 4 + 255 * 4 bytes follows. The size is asserted first because the
  // ranges below rely on it.
  ASSERT_EQ(shp.size(), 47u + 4 + 255 * 4);
  EXPECT_EQ(Bytes(shp.begin(), shp.begin() + 16),
            (Bytes{'1', '.', '1', '0', 1, 0, 0, 0, 16, 0, 0, 0, 47, 0, 0, 0}));
  EXPECT_EQ(Bytes(shp.begin() + 16, shp.begin() + 47), kThreeByOneRecord);

  // The preview is the converted image as "Save shp image as bitmap" writes it.
  const Bytes preview = testing::ReadFileBytes(dir.Path("preview.bmp"));
  // Three pixels of 3 bytes make 9, and bitmap rows are padded to a multiple of 4, which gives 12
  // after the 54 header bytes.
  ASSERT_EQ(preview.size(), 54u + 12u);
  // Bitmaps store blue, green, red, so (171, 0, 0) appears as 0, 0, 171. The middle pixel was
  // transparent through its alpha and comes out as the transparent colour, not as its own (1, 2,
  // 3).
  EXPECT_EQ(Bytes(preview.begin() + 54, preview.end()),
            (Bytes{0, 0, 171, 225, 225, 255, 255, 87, 87, 0, 0, 0}));
}

TEST(CliConvert, EveryBitmapLayoutGivesTheSameRecord) {
  testing::TempDir dir;
  // 5 x 3 with a transparent border column and a run, so box, skips and runs all show.
  const std::vector<std::vector<int>> picture = {{0, 1, 1, 1, 2}, {0, 0, 2, 3, 0}, {0, 3, 3, 3, 3}};
  // The numbers in `picture` index this list, and the same order later becomes the colour table,
  // so both forms of pixel describe one image.
  const std::vector<uint32_t> colours = {kKey, kRed, kBlue, Argb(255, 255, 255)};
  // Up to 8 bits a pixel is an index into the colour table; above that it is the colour itself.
  auto pixelsFor = [&](const BmpVariant& v) {
    BmpPixels rows;
    for (const auto& line : picture) {
      std::vector<uint32_t> row;
      for (int e : line) row.push_back(v.bitCount <= 8 ? e : colours[e]);
      rows.push_back(row);
    }
    return rows;
  };
  // Checks with EXPECT because ASSERT returns without a value and so cannot be used in a function
  // that returns one.
  auto convert = [&](const BmpVariant& v) {
    const std::string bmp = dir.Write("in.bmp", testing::BuildBmp(v, pixelsFor(v)));
    const auto r = RunCli({"convert", bmp, "--record", dir.Path("out.sdf")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return testing::ReadFileBytes(dir.Path("out.sdf"));
  };
  // One plain layout gives the reference, which is then checked against bytes worked out by hand,
  // so the variants are not merely compared with each other. Column 0 is transparent in every line
  // and gets no code, so positions count from column 1. An even code is twice a run's length (6
  // for three pixels), an odd one above 1 is twice the number of literal pixels plus one (5 for
  // two), and 1 is followed by the number of pixels to skip.
  const Bytes expected = convert(Variant(40, 24));
  // Line 0: run of three 4s then 9; line 1: skip 2 then 9 and 15; line 2: run of four 15s.
  ASSERT_EQ(Bytes(expected.begin() + 24, expected.end()),
            (Bytes{6, 4, 3, 9, 0, 1, 1, 5, 9, 15, 0, 8, 15, 0}));

  std::vector<BmpVariant> variants = {
      Variant(40, 24, 0, true), Variant(12, 24), Variant(124, 24, 3),
      Variant(108, 24),         Variant(40, 32), Variant(124, 32, 3, true),
      Variant(56, 32, 3),       Variant(40, 8),  Variant(124, 8, 0, true),
      Variant(12, 8),           Variant(40, 4),
  };
  // Taken by reference because the loop still fills in the colour table before converting.
  for (BmpVariant& v : variants) {
    SCOPED_TRACE("header " + std::to_string(v.infoSize) + ", " + std::to_string(v.bitCount) +
                 " bits, compression " + std::to_string(v.compression));
    // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the cast to 8 bits drops
    // whatever lies above.
    for (uint32_t c : colours)
      if (v.bitCount <= 8)
        v.colorTable.push_back(Rgb{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                   static_cast<uint8_t>(c)});
    EXPECT_EQ(convert(v), expected);
  }
}

TEST(CliConvert, NoFlashAndThePaletteOptionChangeTheMatching) {
  testing::TempDir dir;
  // The first pixel is the one whose match depends on --no-flash; the second equals entry 4
  // exactly and shows that the option leaves other matches alone.
  const std::string bmp = dir.Write("in.bmp", testing::Bmp24({{{199, 43, 43}, {171, 0, 0}}}));
  auto lineOf = [&](const std::vector<std::string>& args) {
    const auto r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Bytes rec = testing::ReadFileBytes(dir.Path("out.sdf"));
    return Bytes(rec.begin() + 24, rec.end());
  };
  // The 5 announces two literal pixels, here 254 and 4. Without flash colours the first becomes
  // 135.
  EXPECT_EQ(lineOf({"convert", bmp, "--record", dir.Path("out.sdf")}), (Bytes{5, 254, 4, 0}));
  EXPECT_EQ(lineOf({"convert", bmp, "--no-flash", "--record", dir.Path("out.sdf")}),
            (Bytes{5, 135, 4, 0}));

  // A palette whose entry 0 is (171, 0, 0): the lower index now wins, and the one-image file's
  // palette block carries the loaded colour.
  const std::string text = "JASC-PAL\n0100\n1\n171 0 0\n";
  const std::string pal = dir.Write("red.pal", Bytes(text.begin(), text.end()));
  // Entries 0 and 4 now hold the same red. In 5, 254, 0, 0 the first zero is the colour index and
  // the second ends the line; the count in the 5 tells them apart.
  EXPECT_EQ(lineOf({"--palette", pal, "convert", bmp, "--record", dir.Path("out.sdf"), "--shp",
                    dir.Path("out.shp")}),
            (Bytes{5, 254, 0, 0}));
  const Bytes shp = testing::ReadFileBytes(dir.Path("out.shp"));
  // The palette block begins after 16 bytes of file header and index, 24 of record header and the
  // 4 line codes. Its first entry starts 4 bytes further on.
  const size_t block = 16 + 24 + 4;
  ASSERT_GT(shp.size(), block + 8);
  EXPECT_EQ(Bytes(shp.begin() + block + 4, shp.begin() + block + 8), (Bytes{0, 42, 0, 0}));
}

TEST(CliConvert, RefusedInputEndsWithItsMessageAndWritesNothing) {
  testing::TempDir dir;
  Bytes rle = testing::BuildBmp(
      [] {
        BmpVariant v = Variant(40, 8);
        v.colorTable = {Rgb{1, 2, 3}};
        return v;
      }(),
      {{0}});
  // The file is built without compression and only this field is changed, so the compression value
  // is the one thing wrong with it.
  testing::PatchLong(rle, 30, 2);  // RLE4 in an 8-bit file
  const std::string rlePath = dir.Write("rle.bmp", rle);
  // A single pixel of the transparent colour: a readable bitmap that leaves nothing to convert.
  const std::string blank = dir.Write("blank.bmp", testing::Bmp24({{{255, 225, 225}}}));
  const std::string good = dir.Write("good.bmp", testing::Bmp24({{{171, 0, 0}}}));
  const std::string missing = dir.Path("missing.bmp");
  const std::string noFolder = dir.Path("no-such-folder/out.sdf");
  const std::string noFolderShp = dir.Path("no-such-folder/out.shp");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The rows fail at different stages: reading the bitmap, opening it, finding an opaque pixel,
  // and opening either output. All end with status 1 and their message on stderr.
  const std::vector<Case> cases = {
      {{"convert", rlePath, "--record", dir.Path("out.sdf"), "--shp", dir.Path("out.shp")},
       "Cannot read " + rlePath +
           ": RLE4 compression (compression 2) is only valid in 4-bit bitmaps, not in 8-bit ones."},
      {{"convert", missing, "--shp", dir.Path("out.shp")}, "Could not open " + missing + "."},
      {{"convert", blank, "--record", dir.Path("out.sdf")},
       "The bitmap has no opaque pixel: every pixel has the transparent colour (255, 225, 225), "
       "so there is no image to convert."},
      {{"convert", good, "--record", noFolder}, "Could not open " + noFolder + "."},
      {{"convert", good, "--shp", noFolderShp}, "Could not open file " + noFolderShp + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 1);
    // The message comes first; a file that does not open adds the system's reason after it.
    EXPECT_EQ(testing::Lines(r.err).at(0), c.message);
    EXPECT_EQ(r.out, "");
    // Checked after each row, so the failure trace names the row that left a file behind.
    EXPECT_FALSE(testing::FileExists(dir.Path("out.sdf")));
    EXPECT_FALSE(testing::FileExists(dir.Path("out.shp")));
  }
}

TEST(CliConvert, UsageErrors) {
  testing::TempDir dir;
  const std::string good = dir.Write("good.bmp", testing::Bmp24({{{171, 0, 0}}}));
  // Each row breaks one rule: no shp output, no input, two inputs, an option without its value, or
  // an unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {"convert", good},                           // neither output
      {"convert", good, "-o", dir.Path("p.bmp")},  // a preview alone writes no shp data
      {"convert", "--record", dir.Path("out.sdf")},
      {"convert", good, good, "--record", dir.Path("out.sdf")},
      {"convert", good, "--record"},
      {"convert", good, "--frobnicate", "--record", dir.Path("out.sdf")},
  };
  for (const auto& args : cases) {
    const auto r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("usage: kestrup-cli"), std::string::npos);
  }
  // Several rows name a usable output path next to their error, so the arguments must be judged as
  // a whole before any file is created.
  EXPECT_FALSE(testing::FileExists(dir.Path("out.sdf")));
  EXPECT_FALSE(testing::FileExists(dir.Path("p.bmp")));
}

}  // namespace
}  // namespace kestrup
