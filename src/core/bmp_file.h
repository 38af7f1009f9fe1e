// Windows bitmap files: the 24-bit writer of the image export, the writer of a whole canvas, and
// the reader of the bitmaps users bring back from their paint programs.
#pragma once

#include <span>
#include <string>

#include "canvas.h"
#include "file_output.h"
#include "status.h"
#include "working_state.h"

namespace kestrup {

class ByteSource;

// Writes ShpFrame over CurHeader's frame size (cut to the 640 x 480 frame), coloured through
// CurPal (index 255 in KeyColor), as an uncompressed 24-bit bottom-up bitmap with the 54-byte
// header; updates the template's sizes. Failure: "Could not open bmp file %s" with the path (or
// the write-failed text); the file is written whole or not at all.
Status WriteShpImageBmp(WorkingState& state, const std::string& path);
// The same bytes into any sink (for tests, and the PNG and scaling paths of the CLI); a failed
// write gives the sink's Failure.
Status WriteShpImageBmp(WorkingState& state, ByteSink& out);
// Writes bitmap bytes made by the sink form above to `path`, with the same failures as the file
// form: "Could not open bmp file %s" when it cannot be created; whole or not at all.
Status WriteBmpBytes(std::span<const uint8_t> bytes, const std::string& path);

// Writes ShpFrame over the same size as an 8-bit indexed bottom-up bitmap whose 256-entry colour
// table holds CurPal with KeyColor at 255, so that a paint program in indexed mode keeps every
// index. Failures as above; the template is not changed.
Status WriteShpImageIndexedBmp(const WorkingState& state, const std::string& path);
Status WriteShpImageIndexedBmp(const WorkingState& state, ByteSink& out);

// The 256 colours an image is exported with: CurPal, with KeyColor at 255.
Palette ExportPalette(const WorkingState& state);

// Writes a whole canvas as an uncompressed 24-bit bottom-up bitmap with the same 54-byte header
// (the template's values with this picture's width, height and sizes). Failures as above.
Status WriteCanvasBmp(const Canvas& canvas, const std::string& path);
Status WriteCanvasBmp(const Canvas& canvas, ByteSink& out);

// The refusal of a picture to import that does not open: "Could not open %s." with the path.
std::string PictureOpenFailedMessage(const std::string& path);

struct BmpReadOutcome {
  Status status;  // not ok: "Could not open %s." with the path, or a refusal that names the file's
                  // fault
  int width = 0;
  int height = 0;
};

// Reads a bitmap into BmpFrame (lines 0..height-1, columns 0..width-1; line 0 the top line),
// stores its size in the template's width and height and in importedBmpWidth/Height. A refused
// file changes nothing.
BmpReadOutcome ReadBmpFile(WorkingState& state, const std::string& path);
// The same from any byte source (memory, for tests and fuzzing); `path` names it in the messages.
BmpReadOutcome ReadBmpFile(WorkingState& state, ByteSource& in, const std::string& path);

}  // namespace kestrup
