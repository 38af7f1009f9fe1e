// Where the palette command writes: the drawn grid (a .bmp or .png picture), a palette file for a
// paint program (.pal, .gpl, .act, .txt) or the swatch picture whose colour table is the palette.
#pragma once

#include <optional>
#include <string>

#include "cli_common.h"
#include "core/palette.h"
#include "core/palette_export.h"
#include "picture_output.h"

namespace kestrup::cli {

struct PaletteTarget {
  enum class Kind { kGrid, kFile, kSwatch } kind = Kind::kGrid;
  PictureTarget picture;                              // the grid's or the swatch's picture
  PaletteFileFormat file = PaletteFileFormat::kJasc;  // kFile's format
};

// The target of `path` and the --format value `format` (empty when not given): a palette file
// by the word or the extension (pal, gpl, act, txt); "swatch" with a .png or .bmp name (PNG on
// "-"); otherwise the grid picture as ResolvePicture tells it. Nothing, with the reason in
// `problem`, when none fits.
std::optional<PaletteTarget> ResolvePaletteTarget(const std::string& path,
                                                  const std::string& format, std::string* problem);

// Writes `palette` (CurPal as the command left it) as a palette file or swatch; the file is
// written whole or not at all, or put on standard output for "-".
Status WritePaletteOutput(Context& ctx, const Palette& palette, const PaletteTarget& target);

}  // namespace kestrup::cli
