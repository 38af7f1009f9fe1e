// Turning the imported bitmap into a shp image: the box of opaque pixels, the mapping of every
// pixel to a palette index, the line encoder, the image record and the one-image shp file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion_target.h"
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
  CandidatePalette palette;     // the palette the picture was converted for
  int32_t paletteOffset = 0;    // its block in the target's file, 0 for the full palette
};

// Converts the imported bitmap (BmpFrame over importedBmpWidth x importedBmpHeight) for
// `target`: clears CancelFlag, sets CurHeader (all but XYOffs), ShpFrame and CurPal (the target's
// colours, entry 255 := KeyColor), and returns its own copy of the header, the encoded record and
// the palette, so that nothing that runs while the caller paints can change what is written.
// An indexed picture whose colour table agrees with the target's palette at every index it uses
// gives its indices as they are. Otherwise, on a picture of the target image's frame size, a
// pixel showing exactly the colour the target image shows there keeps the target's index; every
// other opaque pixel is matched to the nearest candidate. A refused conversion changes nothing.
Conversion ConvertBitmap(WorkingState& state, const ConversionTarget& target);

// The same against the full palette, with no image to keep.
Conversion ConvertBitmap(WorkingState& state, bool noFlash);

// The record of an image with nothing to show: a frame of width x height (1..640 x 1..480) whose
// box is its top-left pixel, transparent. Clears ShpFrame to the transparent index.
std::vector<uint8_t> EmptyImageRecord(WorkingState& state, int width, int height);

// Writes the record file (failure: "Could not open %s." with the path).
Status WriteRecordFile(const std::vector<uint8_t>& record, const std::string& path);

// The bytes of the one-image shp file that WriteOneImageShp writes, into `out`; not ok with the
// sink's failure.
Status PutOneImageShp(const std::vector<uint8_t>& record, const CandidatePalette& palette,
                      ByteSink& out);

// Writes the one-image shp file: "1.10", count 1, offsets 16 and 16 + record length, the record,
// then a palette block of every index `palette` lists, in 6-bit units, so that every index the
// conversion can choose shows its colour (failure: "Could not open file %s." with the path).
Status WriteOneImageShp(const std::vector<uint8_t>& record, const CandidatePalette& palette,
                        const std::string& path);
// The same for the full palette: a block of entries 0..254.
Status WriteOneImageShp(const std::vector<uint8_t>& record, const Palette& fullPal,
                        const std::string& path);

}  // namespace kestrup
