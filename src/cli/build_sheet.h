// build --sheet: a sheet made in a paint program cut into cells, each converted into one image.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli_common.h"

namespace kestrup::cli {

struct SheetBuildArgs {
  std::string sheet;  // empty: build takes pictures, not a sheet
  std::string cell;   // "WxH"
  int32_t columns = 0;
  int32_t gap = 0;
  int32_t margin = 0;
  int32_t count = 0;
};

// True when any option of a sheet but --sheet itself was given.
bool SheetOptionsGiven(const SheetBuildArgs& a);

// Declares --sheet, --cell, --columns, --gap, --margin and --count on the build command.
void AddSheetOptions(CLI::App& cmd, SheetBuildArgs* a);

// build --sheet SHEET --cell WxH -o OUT: the cells row by row, each converted as build converts a
// picture (the frame the cell, the box its opaque pixels), into one file sharing one block.
// Nothing is written when the sheet cannot be read or any cell cannot be converted.
int RunSheetBuild(Context& ctx, const SheetBuildArgs& a, const std::string& out, bool noFlash);

}  // namespace kestrup::cli
