// unpack --sheet in the grid and file an engine wants, and pack reading it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/palette.h"
#include "picture/png_file.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace kestrup {

using namespace picture;
namespace {

using testing::Bytes;
using testing::RunCli;

// Found from this source file's recorded path, so the samples directory must keep its place
// relative to the tests.
std::string DemoShp() {
  return (std::filesystem::path(__FILE__).parent_path() / "../../samples/demo.shp").string();
}

// Reads a little-endian 32-bit value at `at`; the caller makes sure that four bytes are there.
// Each byte is widened before the shift, since a top byte shifted by 24 as an int could run into
// the sign bit. The bytes 68 01 00 00 in hex give 360.
uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

TEST(UnpackSheetGrid, EachLayoutPacksBackToTheSameFile) {
  struct Case {
    std::vector<std::string> options;
    std::string picture;  // the sheet's file name
    int bits;             // its bits a pixel: 8 for a palette PNG or an 8-bit bitmap, or 24
    // The values the manifest must report. Where a case passes no option for one of them, this is
    // the default: 6 columns, cells as large as the largest frame, no gap and no margin.
    int columns, cellWidth, cellHeight, gap, margin;
  };
  // The demo's 36 images have frames of 60 x 50 at most.
  const Case cases[] = {
      {{}, "sheet.png", 8, 6, 60, 50, 0, 0},
      {{"--columns", "12"}, "sheet.png", 8, 12, 60, 50, 0, 0},
      {{"--columns", "36", "--cell", "80x64"}, "sheet.png", 8, 36, 80, 64, 0, 0},
      {{"--gap", "3", "--margin", "5"}, "sheet.png", 8, 6, 60, 50, 3, 5},
      {{"--format", "bmp"}, "sheet.bmp", 24, 6, 60, 50, 0, 0},
      {{"--format", "bmp8", "--columns", "5", "--gap", "1"}, "sheet.bmp", 8, 5, 60, 50, 1, 0},
      {{"--format", "bmp", "--columns", "4", "--cell", "60x50", "--gap", "2", "--margin", "7"},
       "sheet.bmp",
       24,
       4,
       60,
       50,
       2,
       7},
  };
  const Bytes original = testing::ReadFileBytes(DemoShp());
  for (const Case& c : cases) {
    testing::TempDir dir;
    std::string what;
    // The options are joined to name the failing case in the trace.
    for (const std::string& o : c.options) what += o + " ";
    SCOPED_TRACE(what);
    std::vector<std::string> args = {"unpack", DemoShp(), dir.Path("f"), "--sheet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    testing::CliResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The manifest says what was used.
    const nlohmann::json manifest =
        nlohmann::json::parse(testing::ReadFileBytes(dir.Path("f/sprites.json")));
    const nlohmann::json& sheet = manifest["sheet"];
    EXPECT_EQ(sheet["picture"], c.picture);
    EXPECT_EQ(sheet["columns"], c.columns);
    EXPECT_EQ(sheet["cellWidth"], c.cellWidth);
    EXPECT_EQ(sheet["cellHeight"], c.cellHeight);
    EXPECT_EQ(sheet["gap"], c.gap);
    EXPECT_EQ(sheet["margin"], c.margin);
    // Checks the cell that starts the second row, at position `columns`. With gap 3 and margin 5
    // that is image index 6 at x 5, y 5 + 50 + 3 = 58. A sheet of 36 columns has no second row, so
    // its second cell is checked instead, at x 80, y 0.
    EXPECT_EQ(manifest["images"][c.columns < 36 ? c.columns : 1]["cell"],
              c.columns < 36 ? nlohmann::json::array({c.margin, c.margin + c.cellHeight + c.gap})
                             : nlohmann::json::array({c.margin + c.cellWidth + c.gap, c.margin}));

    // The sheet: the cells, the gaps between them and the margin around them.
    const int rows = (36 + c.columns - 1) / c.columns;
    // There is one gap fewer than there are cells in each direction. For 4 columns with gap 2 and
    // margin 7, the 36 images take 9 rows, so the width is 14 + 240 + 6 = 260 and the height 14 +
    // 450 + 16 = 480.
    const int width = 2 * c.margin + c.columns * c.cellWidth + (c.columns - 1) * c.gap;
    const int height = 2 * c.margin + rows * c.cellHeight + (rows - 1) * c.gap;
    const Bytes file = testing::ReadFileBytes(dir.Path("f/" + c.picture));
    if (c.picture == "sheet.bmp") {
      // The 14-byte file header and the 40-byte info header must be present before their fields
      // are read at fixed offsets.
      ASSERT_GE(file.size(), 54u);
      EXPECT_EQ(file[0], 'B');
      // Width and height are signed fields at offsets 18 and 22. Expecting a positive height also
      // fixes the row order: the bottom line is stored first.
      EXPECT_EQ(static_cast<int32_t>(U32(file, 18)), width);
      EXPECT_EQ(static_cast<int32_t>(U32(file, 22)), height);
      EXPECT_EQ(file[28], c.bits);
      // A 24-bit sheet's background, the margin's top-left pixel (the last row of the file),
      // is the key colour: blue, green, red.
      if (c.bits == 24) {
        // Bitmap rows are padded to a multiple of 4 bytes.
        const size_t rowSize = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
        // The top line is the last row stored. For the sheet of 260 x 480 it starts at 54 + 780 *
        // 479 = 373674.
        const size_t top = 54 + rowSize * static_cast<size_t>(height - 1);
        EXPECT_EQ(
            Bytes(file.begin() + static_cast<long>(top), file.begin() + static_cast<long>(top) + 3),
            (Bytes{KeyColor.b, KeyColor.g, KeyColor.r}));
      }
    } else if (picture::PngSupported()) {
      picture::IndexedPngPicture png;
      bool isPalette = false;
      ASSERT_TRUE(picture::DecodeIndexedPng(file, 8192, 8192, &png, &isPalette).ok);
      EXPECT_EQ(png.width, width);
      EXPECT_EQ(png.height, height);
      // Nothing is drawn in the margin or the gaps.
      for (int col = 0; col < width; ++col)
        for (int line = 0; line < c.margin; ++line)
          EXPECT_EQ(png.indices[static_cast<size_t>(line) * width + col], 255);
    }

    // Pack is given no grid options, so it has to take the layout from the folder.
    r = RunCli({"pack", dir.Path("f"), "-o", dir.Path("back.shp")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Byte equality holds for each layout, so neither the grid nor the sheet's file format may
    // leave a trace in the packed file.
    EXPECT_EQ(testing::ReadFileBytes(dir.Path("back.shp")), original);
  }
}

// A cell that is valid in itself but too small for this file's frames exits with 1. Choices that
// can be judged from the arguments alone, including sheet options without `--sheet`, exit with 2.
TEST(UnpackSheetGrid, RefusedChoices) {
  const struct {
    std::vector<std::string> options;
    int exitCode;
    std::string says;
  } cases[] = {
      {{"--sheet", "--cell", "59x50"}, 1, "smaller than the largest frame, 60 x 50"},
      {{"--sheet", "--cell", "60"}, 2, "--cell must be WIDTHxHEIGHT"},
      {{"--sheet", "--format", "gif"}, 2, "--format must be png, bmp or bmp8"},
      // Wrong numbers are wrong arguments, named with the range they must lie in.
      {{"--sheet", "--gap", "-2"}, 2, "--gap must be a whole number from 0 to 8192: -2"},
      {{"--sheet", "--margin", "8193"}, 2, "--margin must be a whole number from 0 to 8192"},
      {{"--sheet", "--columns", "-1"}, 2, "--columns must be a whole number from 0 to 10000"},
      {{"--sheet", "--cell", "641x50"}, 2, "--cell must be WIDTHxHEIGHT, from 1x1 to 640x480"},
      {{"--columns", "4"}, 2, "need --sheet"},
      {{"--format", "bmp"}, 2, "need --sheet"},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    std::vector<std::string> args = {"unpack", DemoShp(), dir.Path("f")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testing::CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // A refusal must come before the output folder is created.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("f")));
  }
}

}  // namespace
}  // namespace kestrup
