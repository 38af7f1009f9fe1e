/*
 * Cuts sheets of equal cells into single pictures, starting from small sheets built in memory.
 * LayOutSheetCells turns a sheet and a grid into columns, rows and a cell count, or refuses the
 * grid; ImportSheetCell then takes the column count and a zero-based cell number and copies that
 * cell into the working state. ReadBmpSheet is tested apart from these, with bitmaps wider than
 * the import frame and with a pixel bound.
 */
#include "core/sheet_cut.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/bmp_variants.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

// A sheet in the key colour with one opaque pixel at each of `dots`.
SheetPicture Sheet(int width, int height, const std::vector<std::pair<int, int>>& dots) {
  SheetPicture sheet;
  sheet.width = width;
  sheet.height = height;
  // Three bytes per pixel, line after line from the top; the cast comes first so that the product
  // is formed in size_t.
  sheet.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < sheet.rgb.size(); i += 3) {
    sheet.rgb[i] = KeyColor.r;
    sheet.rgb[i + 1] = KeyColor.g;
    sheet.rgb[i + 2] = KeyColor.b;
  }
  // Changes the red byte alone; that is enough to make the pixel differ from the key colour and
  // its cell count as drawn in.
  for (const auto& [col, line] : dots) sheet.rgb[(static_cast<size_t>(line) * width + col) * 3] = 7;
  return sheet;
}

TEST(LayOutSheetCells, CountsColumnsRowsAndTheCellsDrawnIn) {
  struct Case {
    std::string what;
    SheetPicture sheet;
    SheetGrid grid;
    int columns, rows, count;
  };
  // Grid values are cell width, cell height, columns, gap, margin and count. Zero columns means as
  // many as fit, and a zero count means up to the last cell drawn in. In the 35 x 25 sheet the dot
  // at (0, 19) lies in row 1, column 0 of 3, which is cell 3, so the count is 4. In the last case
  // the dot at column 35 lies outside the two columns asked for, and the dot in cell 2 gives 3.
  const Case cases[] = {
      {"the last of three cells drawn in", Sheet(30, 10, {{25, 9}}), {10, 10}, 3, 1, 3},
      {"trailing empty cells dropped, an empty one before kept",
       Sheet(40, 20, {{15, 0}}),
       {10, 10},
       4,
       2,
       2},
      {"a count past the drawn cells", Sheet(40, 20, {{0, 0}}), {10, 10, 0, 0, 0, 7}, 4, 2, 7},
      {"leftover pixels at the right and bottom", Sheet(35, 25, {{0, 19}}), {10, 10}, 3, 2, 4},
      // margin 2, then cells at 2, 15, 28 (gap 3): the third ends at 38 of 40.
      {"margin and gap", Sheet(40, 40, {{28, 15}}), {10, 10, 0, 3, 2}, 3, 3, 6},
      {"fewer columns than fit", Sheet(40, 20, {{35, 0}, {5, 10}}), {10, 10, 2}, 2, 2, 3},
  };
  for (const Case& c : cases) {
    const SheetCells cells = LayOutSheetCells(c.sheet, c.grid);
    ASSERT_TRUE(cells.status.ok) << c.what << ": " << cells.status.message;
    EXPECT_EQ(cells.columns, c.columns) << c.what;
    EXPECT_EQ(cells.rows, c.rows) << c.what;
    EXPECT_EQ(cells.count, c.count) << c.what;
  }
}

TEST(LayOutSheetCells, RefusesGridsThatDoNotFit) {
  const SheetPicture sheet = Sheet(30, 10, {{0, 0}});
  // On a sheet of 30 x 10, in order: no width, a cell wider than 640, one taller than 480, one
  // taller than the sheet, 4 columns where 3 fit, a negative gap, a negative margin, a count of 4
  // with room for 3, and a margin that leaves no room for a cell.
  const SheetGrid grids[] = {
      {0, 10},
      {641, 10},
      {10, 481},
      {10, 11},
      {10, 10, 4},
      {10, 10, 0, -1},
      {10, 10, 0, 0, -1},
      {10, 10, 0, 0, 0, 4},
      {10, 10, 0, 0, 25},
  };
  for (const SheetGrid& g : grids) {
    const SheetCells cells = LayOutSheetCells(sheet, g);
    EXPECT_FALSE(cells.status.ok) << g.cellWidth << "x" << g.cellHeight << " columns " << g.columns
                                  << " gap " << g.gap << " margin " << g.margin << " count "
                                  << g.count;
  }
  // With no cell drawn in there is no last cell to count up to, so an empty sheet is refused
  // unless the grid names a count itself.
  EXPECT_FALSE(LayOutSheetCells(Sheet(30, 10, {}), SheetGrid{10, 10}).status.ok);
  EXPECT_TRUE(LayOutSheetCells(Sheet(30, 10, {}), SheetGrid{10, 10, 0, 0, 0, 3}).status.ok);
}

TEST(ImportSheetCell, PutsTheCellIntoTheImportedPicture) {
  SheetPicture sheet = Sheet(30, 20, {{13, 12}});
  sheet.indexed = true;
  // Sheet fills the colours but not the indices, so both are set by hand here and must agree: the
  // dot at (13, 12) gets index 42, whose table entry is the dot's colour.
  sheet.indices.assign(30 * 20, 255);
  sheet.indices[12 * 30 + 13] = 42;
  sheet.table[42] = Rgb{7, 225, 225};
  auto state = std::make_unique<WorkingState>();
  // Cell 4 of a grid of 3 columns of 10 x 10: column 1, row 1, from (10, 10).
  ImportSheetCell(*state, sheet, SheetGrid{10, 10}, 3, 4);
  // The imported size is that of the cell, not of the sheet.
  EXPECT_EQ(state->importedBmpWidth, 10);
  EXPECT_EQ(state->importedBmpHeight, 10);
  EXPECT_TRUE(state->importedIndexed);
  EXPECT_EQ(state->importedColorTable[42], (Rgb{7, 225, 225}));
  // Positions count from the cell's corner: (13, 12) less (10, 10) is (3, 2).
  EXPECT_EQ(state->BmpFrame.At(3, 2), (Rgb{7, 225, 225}));
  EXPECT_EQ(state->BmpFrame.At(0, 0), KeyColor);
  EXPECT_EQ(state->importedIndices.At(3, 2), 42);
  EXPECT_EQ(state->importedIndices.At(9, 9), 255);
  EXPECT_FALSE(CellIsEmpty(sheet, SheetGrid{10, 10}, 3, 4));
  // Cell 5 starts at (20, 10) and holds key colour alone.
  EXPECT_TRUE(CellIsEmpty(sheet, SheetGrid{10, 10}, 3, 5));
}

TEST(ReadBmpSheet, ReadsBitmapsLargerThanTheFrame) {
  // 700 x 3: wider than the frame the import takes.
  for (const int bits : {8, 24, 32}) {
    testing::BmpVariant v;
    v.bitCount = bits;
    v.topDown = bits == 32;
    if (bits == 8)
      for (int i = 0; i < 256; ++i) v.colorTable.push_back(Rgb{uint8_t(i), uint8_t(255 - i), 9});
    testing::BmpPixels pixels(3, std::vector<uint32_t>(700));
    // Pixel values depend on both column and line, so a misplaced one is noticed. At (640, 1) the
    // 8-bit index is 641 % 256 = 129, and the other depths hold red 128, green 1, blue 5.
    for (int line = 0; line < 3; ++line)
      for (int col = 0; col < 700; ++col)
        pixels[line][col] =
            bits == 8 ? uint32_t((col + line) % 256)
                      : 0xFF000000u | uint32_t(col % 256) << 16 | uint32_t(line) << 8 | 5u;
    ByteSource in = ByteSource::FromBytes(testing::BuildBmp(v, pixels));
    SheetPicture sheet;
    const Status read = ReadBmpSheet(in, "s.bmp", kMaxCutSheetPixels, &sheet);
    ASSERT_TRUE(read.ok) << bits << ": " << read.message;
    // The size must be right before the loop below indexes into the sheet with a line length of
    // 700.
    ASSERT_EQ(sheet.width, 700);
    ASSERT_EQ(sheet.height, 3);
    EXPECT_EQ(sheet.indexed, bits == 8);
    // The first pixel, the last pixel, and one in the first column beyond a frame 640 wide.
    for (const auto& [col, line] : {std::pair{0, 0}, {699, 2}, {640, 1}}) {
      const size_t at = static_cast<size_t>(line) * 700 + col;
      const Rgb got{sheet.rgb[at * 3], sheet.rgb[at * 3 + 1], sheet.rgb[at * 3 + 2]};
      if (bits == 8) {
        EXPECT_EQ(sheet.indices[at], (col + line) % 256);
        EXPECT_EQ(got, v.colorTable[(col + line) % 256]);
      } else {
        EXPECT_EQ(got, (Rgb{uint8_t(col % 256), uint8_t(line), 5})) << bits;
      }
    }
  }
  // The bound is the sheet's, not the frame's.
  testing::BmpVariant v;
  // 700 x 2 is 1400 pixels, over the bound of 1000 passed below.
  testing::BmpPixels pixels(2, std::vector<uint32_t>(700, 0));
  ByteSource in = ByteSource::FromBytes(testing::BuildBmp(v, pixels));
  SheetPicture sheet;
  const Status refused = ReadBmpSheet(in, "s.bmp", 1000, &sheet);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message,
            "Cannot read s.bmp: its size of 700 x 2 pixels is more than the 1000 pixels a sheet "
            "may hold.");
  // A refused read leaves the caller's sheet without a size.
  EXPECT_EQ(sheet.width, 0);
}

}  // namespace
}  // namespace kestrup
