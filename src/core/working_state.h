// The one working state: frames, palettes, the current header, the loaded file's offset tables,
// counters, the stop flag and the paths. Every operation reads and writes this one object.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "bmp_header.h"
#include "file_stamp.h"
#include "frame.h"
#include "palette.h"
#include "shp_format.h"

namespace kestrup {

struct WorkingState {
  WorkingState();

  // Palette indices, column-major: column c, line l is element c * 480 + l.
  IndexFrame ShpFrame;
  // RGB pixels, column-major: column c, line l starts at byte c * 1440 + l * 3 (red, green, blue).
  RgbFrame BmpFrame;

  Palette FullPal = kBuiltInFullPal;
  Palette CurPal{};

  ShpImageHeader CurHeader;

  // Entry 0 is the image count; entry n (1..count) the image offset of image n.
  std::array<int32_t, kMaxImages + 1> ImageOffsets{};
  // Entry n (1..count) is the palette offset of image n; 0 or less means no block. Entry 0 unused.
  std::array<int32_t, kMaxImages + 1> PaletteOffsets{};
  // The table being built while an image is replaced; image n sits at position n - 1.
  std::array<int32_t, kMaxImages> NewImageOffsets{};
  std::array<int32_t, kMaxImages> NewPaletteOffsets{};

  int32_t MaxHeight = 0;
  int32_t MaxWidth = 0;
  int32_t CurCol = 0;
  int32_t DecodedCols = 0;
  int32_t DecodedLines = 0;
  int32_t SpScanWidth = 0;
  int32_t SpScanLines = 0;

  bool CancelFlag = false;

  // Header of the bitmaps written; its width and height also carry the size of an imported bitmap.
  BmpHeader BmpHeaderTemplate;
  // The size of the last imported bitmap, kept apart so that an export in between cannot change
  // what the conversion reads. 0 x 0 before any import.
  int32_t importedBmpWidth = 0;
  int32_t importedBmpHeight = 0;
  // When the last imported picture was an indexed one (a colour table and an index a pixel): its
  // indices, column-major as ShpFrame, and its colour table (KeyColor where an index is
  // transparent), so that a conversion can take the indices as they are. False after any other.
  bool importedIndexed = false;
  Palette importedColorTable{};
  IndexFrame importedIndices;

  std::string ShpFileName;
  std::string ShpDir;
  std::string OutShpName;
  std::string ExeDir;
  std::string BmpDir;
  std::string NewImagePath = "New_shp.sdf";
  std::string TempShpPath = "~temp.shp";
  // The loaded file as it was when its tables were read (LoadedPath names it; empty when no
  // load succeeded). Writes that rely on those tables refuse a file that no longer matches.
  std::string LoadedPath;
  FileStamp LoadedStamp;

  int32_t ImageCount() const { return ImageOffsets[0]; }
  // True when `number` names an image of the loaded file: 1 to the count, never past the tables.
  bool HoldsImage(int number) const {
    return number >= 1 && number <= std::min(ImageCount(), kMaxImages);
  }

  uint8_t& FramePixel(int col, int line) { return ShpFrame.At(col, line); }
  uint8_t FramePixel(int col, int line) const { return ShpFrame.At(col, line); }
};

}  // namespace kestrup
