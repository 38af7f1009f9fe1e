// Reading one image of a shp file into the working state: its header into CurHeader, its palette
// block into CurPal and its coded lines into ShpFrame. Images are passed as the zero-based index k;
// image number k + 1 is looked up in ImageOffsets and PaletteOffsets.
#pragma once

#include <cstdint>

#include "byte_source.h"
#include "working_state.h"

namespace kestrup {

// The next four bytes, little-endian, as a signed 32-bit value.
inline int32_t ReadLong(ByteSource& in) { return in.ReadLong(); }

// Sets every byte of ShpFrame to 255 (transparent).
void ClearFrame(WorkingState& state);

// Reads image k + 1's 24-byte header into CurHeader. k is not checked against the image count:
// the caller keeps it within; an index outside the tables reads as bytes past the end (-1).
void ReadImageHeader(ByteSource& in, WorkingState& state, int k);

// Reads image k + 1's palette block into CurPal (all black first, then each entry's 6-bit
// components times 4). Does nothing when k is not below the image count. Stops at the end of the
// file, so a huge entry count ends there.
void ReadImagePalette(ByteSource& in, WorkingState& state, int k);

// Decodes image k + 1's lines into ShpFrame, using Left, Top and Bottom of CurHeader. Pixels that
// would fall outside the 640 x 480 frame are dropped; decoding stops at the end of the file or
// once the line passes the frame's last line or the image's last line.
void DecodeImage(ByteSource& in, WorkingState& state, int k);

// Stores one pixel at (CurCol, line) when it lies inside the frame, raises DecodedCols and
// DecodedLines to cover it, and advances CurCol.
void PutPixel(WorkingState& state, int32_t line, int value);

}  // namespace kestrup
