// Turning the imported bitmap into a shp image: the box of opaque pixels, the mapping of every
// pixel to a palette index, the line encoder, the image record and the one-image shp file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_output.h"
#include "status.h"
#include "working_state.h"

namespace kestrup {

// Encodes line `line` of ShpFrame from Left to Right of `header` into `out` (at most
// kLineBufferSize bytes, ending with EndOfLine); returns the number of bytes. A box or line
// outside the 640 x 480 frame gives -1 and writes nothing.
int EncodeLine(const WorkingState& state, const ShpImageHeader& header, int line, uint8_t* out);

struct Conversion {
  Status status;                // not ok: no opaque pixel, or no bitmap imported
  ShpImageHeader header;        // the converted image's header (XYOffs 0)
  std::vector<uint8_t> record;  // the image record: the 24-byte header and the coded lines
  Palette palette{};            // FullPal as the matching used it, for the one-image file
};

// Converts the imported bitmap (BmpFrame over importedBmpWidth x importedBmpHeight): clears
// CancelFlag, sets CurHeader (all but XYOffs), ShpFrame and CurPal (FullPal, entry 255 :=
// KeyColor), and returns its own copy of the header, the encoded record and the palette, so that
// nothing that runs while the caller paints can change what is written. A refused conversion
// changes nothing.
Conversion ConvertBitmap(WorkingState& state, bool noFlash);

// Writes the record file (failure: "Could not open %s." with the path).
Status WriteRecordFile(const std::vector<uint8_t>& record, const std::string& path);

// Writes the one-image shp file: "1.10", count 1, offsets 16 and 16 + record length, the record,
// then a palette block of FullPal's entries 0..239 in 6-bit units (failure: "Could not open file
// %s." with the path).
Status WriteOneImageShp(const std::vector<uint8_t>& record, const Palette& fullPal,
                        const std::string& path);

}  // namespace kestrup
