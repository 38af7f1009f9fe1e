// Cutting a sheet made in a paint program (a grid of equal cells, row by row) into images: each
// cell becomes one picture of the cell's size, imported as the bitmap import imports a picture,
// ready for the conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_source.h"
#include "palette.h"
#include "status.h"
#include "working_state.h"

namespace kestrup {

// A sheet holds at most this many pixels (8192 x 8192).
inline constexpr int64_t kMaxCutSheetPixels = int64_t{1} << 26;

// A whole sheet as read from its file.
struct SheetPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // red, green, blue a pixel, rows top-down; KeyColor where transparent
  bool indexed = false;
  std::vector<uint8_t> indices;  // one a pixel, rows top-down, when indexed
  Palette table{};               // when indexed; KeyColor at every transparent index
};

// Reads a Windows bitmap of any size up to `maxPixels` (1, 4, 8, 24 or 32 bits, as the bitmap
// import reads them; a pixel of alpha 0 becomes KeyColor). Refused, with "Cannot read PATH:
// REASON.", as the import refuses a file; nothing is changed then. (Beside the import's reader,
// whose layout checks it shares.)
Status ReadBmpSheet(ByteSource& in, const std::string& path, int64_t maxPixels,
                    SheetPicture* sheet);

// The grid: cells of cellWidth x cellHeight, `gap` pixels between them and `margin` pixels
// before the first column and row.
struct SheetGrid {
  int cellWidth = 0;
  int cellHeight = 0;
  int columns = 0;  // 0: as many as the sheet's width holds
  int gap = 0;
  int margin = 0;
  int count = 0;  // 0: every cell up to the last that holds an opaque pixel
};

struct SheetCells {
  Status status;    // not ok: a grid that does not fit the sheet (the reason in words)
  int columns = 0;  // cells a row
  int rows = 0;     // rows of whole cells the sheet holds
  int count = 0;    // the images to make, cells 0..count-1 in rows from the top, left to right
};

// Lays the grid over the sheet. Refused: a cell of no pixels or larger than the 640 x 480 frame,
// a gap or margin below 0, --columns wider than the sheet, no whole cell, or a count beyond the
// cells the sheet holds; and, with no count given, a sheet with no opaque pixel at all.
SheetCells LayOutSheetCells(const SheetPicture& sheet, const SheetGrid& grid);

// The top-left pixel of cell k.
void CellOrigin(const SheetGrid& grid, int columns, int k, int* col, int* line);

// True when every pixel of cell k is transparent (KeyColor).
bool CellIsEmpty(const SheetPicture& sheet, const SheetGrid& grid, int columns, int k);

// Puts cell k into BmpFrame as importing a picture of the cell's size would: its colours, its
// size in importedBmpWidth/Height and the template, and for an indexed sheet its indices and
// colour table, so that the conversion keeps indices that agree with the palette.
void ImportSheetCell(WorkingState& state, const SheetPicture& sheet, const SheetGrid& grid,
                     int columns, int k);

}  // namespace kestrup
