// The sheet of unpack --sheet in the form an engine takes: its grid (columns, cell size, gap and
// margin) and its file (a palette PNG, a 24-bit bitmap in the key colour or an 8-bit bitmap),
// and pack's reading of a bitmap sheet.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli_common.h"
#include "core/sprite_folder.h"

namespace kestrup::cli {

struct UnpackSheetArgs {
  int32_t columns = 0;
  std::string cell;  // "WxH"; empty: the largest frame
  int32_t gap = 0;
  int32_t margin = 0;
  std::string format;  // "png" (empty), "bmp" (24 bits) or "bmp8"
};

// Declares --columns, --cell, --gap, --margin and --format on unpack.
void AddUnpackSheetOptions(CLI::App& cmd, UnpackSheetArgs* a);

// True when any of those options was given.
bool UnpackSheetOptionsGiven(const UnpackSheetArgs& a);

// A sheet's cell "WxH" (or "WXH"), from 1x1 to 640x480, into width and height; false, with the
// usage problem in `problem`, for any other text.
bool ParseCell(const std::string& text, int32_t* width, int32_t* height, std::string* problem);

// The grid and file the options ask for; nothing, with the usage problem in `problem`, for a
// --cell or --format that does not parse.
std::optional<SheetLayoutChoice> SheetChoiceOf(const UnpackSheetArgs& a, std::string* problem);

// The bytes of a bitmap sheet (a name ending in ".bmp"): 8-bit with the shown colours as its table
// (index 255 in KeyColor) when `indexed`, else 24-bit in the colours shown, KeyColor where
// transparent.
std::vector<uint8_t> BitmapSheetBytes(const IndexPicture& sheet, const Palette& shown,
                                      bool indexed);

// Decodes a bitmap sheet of at most maxWidth x maxHeight into `picture`; nothing when the bytes
// are no bitmap ("BM"). A refusal names `path` and what is wrong.
std::optional<Status> DecodeBitmapSheet(const std::vector<uint8_t>& bytes, const std::string& path,
                                        int maxWidth, int maxHeight, DecodedPicture* picture);

}  // namespace kestrup::cli
