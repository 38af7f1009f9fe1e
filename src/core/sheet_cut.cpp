/*
 * Cuts a sheet picture into equal cells on a grid and loads one cell at a time into the working
 * state as an imported bitmap. LayOutSheetCells comes first: it checks the grid and settles the
 * columns, rows and cell count. The other functions take that column count and a cell number k,
 * counted from 0 along each row and then down, and check neither.
 */
#include "sheet_cut.h"

#include <algorithm>

#include "shp_format.h"

namespace kestrup {
namespace {

// The place of pixel (col, line) among the sheet's pixels.
size_t PixelAt(const SheetPicture& sheet, int col, int line) {
  return static_cast<size_t>(line) * static_cast<size_t>(sheet.width) + static_cast<size_t>(col);
}

// True when the pixel shows the key colour.
bool IsTransparentAt(const SheetPicture& sheet, int col, int line) {
  // The colours lie three bytes to a pixel, while the indices lie one to a pixel, so only this
  // offset is tripled.
  const size_t at = PixelAt(sheet, col, line) * 3;
  return Rgb{sheet.rgb[at], sheet.rgb[at + 1], sheet.rgb[at + 2]} == KeyColor;
}

// Whole cells that fit along `length` pixels after the margin, with a gap between each two (the
// last cell needs no gap behind it, nor a margin).
int CellsAlong(int length, int cell, int gap, int margin) {
  // Adding one gap to the room lets every cell be counted as cell + gap. With cell 30, gap 5 and
  // margin 2, a length of 102 gives 105 / 35 = 3 cells, and 101 gives 104 / 35 = 2.
  const int64_t room = int64_t{length} - margin + gap;
  return room <= 0 ? 0 : static_cast<int>(room / (int64_t{cell} + gap));
}

// "60 x 50".
std::string Size(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

// `columns` must be above 0, as it divides k. With 4 columns, k = 6 is column 2 of row 1.
void CellOrigin(const SheetGrid& grid, int columns, int k, int* col, int* line) {
  *col = grid.margin + (k % columns) * (grid.cellWidth + grid.gap);
  *line = grid.margin + (k / columns) * (grid.cellHeight + grid.gap);
}

bool CellIsEmpty(const SheetPicture& sheet, const SheetGrid& grid, int columns, int k) {
  int col0 = 0;
  int line0 = 0;
  CellOrigin(grid, columns, k, &col0, &line0);
  for (int line = line0; line < line0 + grid.cellHeight; ++line)
    for (int col = col0; col < col0 + grid.cellWidth; ++col)
      if (!IsTransparentAt(sheet, col, line)) return false;
  return true;
}

SheetCells LayOutSheetCells(const SheetPicture& sheet, const SheetGrid& grid) {
  SheetCells cells;
  // A refusal returns the cells as filled so far, so rows or columns may already be set; the
  // status alone tells that the layout failed.
  const auto refuse = [&cells](const std::string& reason) {
    cells.status = Status::Fail(reason);
    return cells;
  };
  // These two checks must precede CellsAlong, which divides by cell + gap.
  if (grid.cellWidth <= 0 || grid.cellHeight <= 0 || grid.cellWidth > kFrameWidth ||
      grid.cellHeight > kFrameHeight)
    return refuse("a cell of " + Size(grid.cellWidth, grid.cellHeight) +
                  " pixels cannot be an image: give a cell of 1 x 1 to 640 x 480");
  if (grid.gap < 0 || grid.margin < 0 || grid.columns < 0 || grid.count < 0)
    return refuse("the columns, the gap, the margin and the count cannot be below 0");
  const int fitAcross = CellsAlong(sheet.width, grid.cellWidth, grid.gap, grid.margin);
  cells.rows = CellsAlong(sheet.height, grid.cellHeight, grid.gap, grid.margin);
  if (grid.columns > fitAcross)
    return refuse("the sheet is " + std::to_string(sheet.width) + " pixels wide, room for " +
                  std::to_string(fitAcross) + " columns of " +
                  Size(grid.cellWidth, grid.cellHeight) + " cells, not " +
                  std::to_string(grid.columns));
  // A column count of 0 asks for as many as fit.
  cells.columns = grid.columns > 0 ? grid.columns : fitAcross;
  if (cells.columns == 0 || cells.rows == 0)
    return refuse("the sheet of " + Size(sheet.width, sheet.height) +
                  " pixels holds no whole cell of " + Size(grid.cellWidth, grid.cellHeight));
  const int64_t total = int64_t{cells.columns} * cells.rows;
  if (grid.count > 0) {
    if (grid.count > total)
      return refuse("the sheet holds " + std::to_string(total) + " cells of " +
                    Size(grid.cellWidth, grid.cellHeight) + ", fewer than the count " +
                    std::to_string(grid.count));
    // A count given by the caller is taken as it is, empty cells included.
    cells.count = grid.count;
    return cells;
  }
  // Trailing cells with nothing in them are no images: the last rows of a sheet are often
  // only partly filled.
  int count = static_cast<int>(total);
  while (count > 0 && CellIsEmpty(sheet, grid, cells.columns, count - 1)) --count;
  // Only the empty tail is dropped. If cells 0 and 6 of 10 are painted, the count is 7 and the
  // empty cells 1 to 5 keep their places.
  if (count == 0) return refuse("the sheet has no opaque pixel in any of its cells");
  cells.count = count;
  return cells;
}

// Copies cell k to the top-left corner of BmpFrame; the loops don't touch pixels beyond the cell's
// size. The cell must lie within the sheet, which a k below the laid-out count ensures.
void ImportSheetCell(WorkingState& state, const SheetPicture& sheet, const SheetGrid& grid,
                     int columns, int k) {
  int col0 = 0;
  int line0 = 0;
  CellOrigin(grid, columns, k, &col0, &line0);
  for (int col = 0; col < grid.cellWidth; ++col) {
    for (int line = 0; line < grid.cellHeight; ++line) {
      const size_t at = PixelAt(sheet, col0 + col, line0 + line);
      state.BmpFrame.Set(col, line,
                         Rgb{sheet.rgb[at * 3], sheet.rgb[at * 3 + 1], sheet.rgb[at * 3 + 2]});
      if (sheet.indexed) state.importedIndices.At(col, line) = sheet.indices[at];
    }
  }
  state.BmpHeaderTemplate.width = grid.cellWidth;
  state.BmpHeaderTemplate.height = grid.cellHeight;
  state.importedBmpWidth = grid.cellWidth;
  state.importedBmpHeight = grid.cellHeight;
  // Without indices in the sheet, importedIndices keeps its earlier contents, so this flag must be
  // set on every import to tell whether they belong to this cell.
  state.importedIndexed = sheet.indexed;
  state.importedColorTable = sheet.indexed ? sheet.table : Palette{};
}

}  // namespace kestrup
