// Picture files: a name ending in ".png" (any letter case) means a PNG file, any
// other name a Windows bitmap. The core keeps to bitmaps; PNG lives here, in the picture level
// that the CLI and the faces share.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/bmp_file.h"
#include "core/canvas.h"
#include "core/status.h"
#include "core/working_state.h"

namespace kestrup::picture {

// The largest enlargement the CLI draws: a full 640 x 480 frame becomes 5120 x 3840 pixels.
inline constexpr int kMaxScale = 8;

// True when the name ends in ".png", regardless of letter case.
bool IsPngName(const std::string& path);

enum class PictureFormat { kBmp, kPng };

// The format a name's extension names, ".bmp" or ".png" in any letter case; nothing for any
// other name.
std::optional<PictureFormat> FormatOfName(const std::string& path);

// The format a --format value names, "bmp" or "png"; nothing for any other text.
std::optional<PictureFormat> FormatOfWord(const std::string& word);
// The usage problem of a --format value FormatOfWord does not know: "--format must be bmp or
// png: gif".
std::string UnknownFormatProblem(const std::string& word);

// Writes the current shp image as "Save shp image as bitmap" does (or the same picture as a
// 24-bit RGB PNG), each pixel enlarged to scale x scale pixels (1..kMaxScale). A bitmap at scale
// 1 is the export's own file, byte for byte.
Status WriteShpImageFile(WorkingState& state, const std::string& path, int scale = 1);

// Writes the current shp image as an 8-bit indexed picture in the colours it is shown with: a
// palette PNG (256 colours, KeyColor at 255, index 255 transparent) or an 8-bit bitmap with a
// 256-entry colour table (`png` false). Read back, its indices are kept exactly.
Status WriteShpImageIndexedFile(const WorkingState& state, const std::string& path, bool png);

// The bytes WriteShpImageFile (scale 1) or, when `indexed`, WriteShpImageIndexedFile would write
// to `path`, into `bytes`; refused as they refuse, with the same messages.
Status EncodeShpImage(WorkingState& state, PictureFormat format, bool indexed,
                      const std::string& path, std::vector<uint8_t>* bytes);

// Writes a picture that EncodeShpImage encoded for `path` whole or not at all, refused as the
// file writers above refuse it.
Status WritePictureBytes(const std::vector<uint8_t>& bytes, const std::string& path,
                         PictureFormat format);

// What a file holds, told by its first bytes: a Windows bitmap ("BM"), a PNG (its 8-byte
// signature) or neither (also when it does not open).
enum class PictureKind { kNone, kBmp, kPng };
PictureKind PictureKindOf(const std::string& path);

// Reads the picture as the kind given, whatever its name (kNone reads by the name).
BmpReadOutcome ReadPictureFile(WorkingState& state, const std::string& path, PictureKind kind);

// The same picture in the given format, to a file or into `out` (for standard output).
Status WriteShpImageFile(WorkingState& state, const std::string& path, PictureFormat format,
                         int scale = 1);
Status WriteShpImage(WorkingState& state, ByteSink& out, PictureFormat format, int scale = 1);

// Writes a whole canvas (a collage, the palette grid, a view), as a PNG for a ".png" name.
Status WriteCanvasFile(const Canvas& canvas, const std::string& path);

// The same in the given format, to a file or into `out` (for standard output).
Status WriteCanvasFile(const Canvas& canvas, const std::string& path, PictureFormat format);
Status WriteCanvas(const Canvas& canvas, ByteSink& out, PictureFormat format);

// Reads a bitmap (or PNG) into BmpFrame as the bitmap import does. A PNG may be RGB, RGBA, grey
// or palette; a pixel whose alpha is 0 becomes KeyColor, so that it converts to transparent. An
// indexed bitmap or palette PNG also keeps its indices and colour table.
BmpReadOutcome ReadImageFile(WorkingState& state, const std::string& path);

}  // namespace kestrup::picture
