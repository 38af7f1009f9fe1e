// Palette files for paint programs: JASC-PAL, GIMP, Photoshop colour tables, Paint.NET, and a
// swatch picture whose colour table is the palette itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_output.h"
#include "palette.h"
#include "status.h"

namespace kestrup {

enum class PaletteFileFormat {
  kJasc,      // "JASC-PAL" text, the format ReadPaletteFile reads (.pal)
  kGimp,      // "GIMP Palette" text with a Name: line (.gpl)
  kAct,       // Photoshop colour table: 768 bytes, then count and transparent index (.act)
  kPaintNet,  // Paint.NET: ';' comments, then one AARRGGBB line a colour (.txt)
};

// The index every exported palette marks transparent.
inline constexpr int kTransparentIndex = 255;

// The format a palette file name's extension names (.pal, .gpl, .act, .txt in any letter case),
// or nothing.
std::optional<PaletteFileFormat> PaletteFormatOfName(const std::string& path);
// The format a word names ("pal", "gpl", "act", "txt"), or nothing.
std::optional<PaletteFileFormat> PaletteFormatOfWord(const std::string& word);

// The colours a paint program gets: the palette as images are shown with it, so entries 0..254
// as held and entry 255 in KeyColor (the colour that converts back to the transparent index).
Palette ShownPalette(const Palette& palette);

// The bytes of all 256 colours in `format`. The JASC file holds the colours exactly as given, so
// that reading it back restores them; the others mark index 255 transparent where the format
// can (Photoshop's trailer, Paint.NET's alpha). `name` is the GIMP palette's Name: line.
std::vector<uint8_t> PaletteFileBytes(const Palette& colours, PaletteFileFormat format,
                                      const std::string& name);

// The swatch: 16 x 16 cells of kSwatchCell pixels, cell k (column k mod 16, row k div 16)
// painted with index k; its colour table is `colours`.
inline constexpr int kSwatchCell = 16;
inline constexpr int kSwatchSide = 16 * kSwatchCell;
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;  // one a pixel, rows top-down
  Palette table{};
};
IndexedPicture PaletteSwatch(const Palette& colours);

// Writes an indexed picture as an 8-bit bottom-up bitmap with a 256-entry colour table. A failed
// write gives the sink's Failure.
Status WriteIndexedBmp(const IndexedPicture& picture, ByteSink& out);

}  // namespace kestrup
