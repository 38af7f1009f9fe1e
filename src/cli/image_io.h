// Picture files of the CLI: a name ending in ".png" (any letter case) means a PNG file, any
// other name a Windows bitmap. The core keeps to bitmaps; PNG lives here, beside the CLI.
#pragma once

#include <string>

#include "core/bmp_file.h"
#include "core/canvas.h"
#include "core/status.h"
#include "core/working_state.h"

namespace kestrup::cli {

// True when the name ends in ".png", regardless of letter case.
bool IsPngName(const std::string& path);

// Writes the current shp image as "Save shp image as bitmap" does (or the same picture as PNG).
Status WriteShpImageFile(WorkingState& state, const std::string& path);

// Writes a whole canvas (a collage, the palette grid, a view).
Status WriteCanvasFile(const Canvas& canvas, const std::string& path);

// Reads a bitmap (or PNG) into BmpFrame as the bitmap import does.
BmpReadOutcome ReadImageFile(WorkingState& state, const std::string& path);

}  // namespace kestrup::cli
