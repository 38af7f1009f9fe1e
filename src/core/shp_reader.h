// Reading one image of a shp file into the working state: its header into CurHeader, its palette
// block into CurPal and its coded lines into ShpFrame. Images are passed as the zero-based index k;
// image number k + 1 is looked up in ImageOffsets and PaletteOffsets.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "byte_source.h"
#include "working_state.h"

namespace kestrup {

// The next four bytes, little-endian, as a signed 32-bit value.
inline int32_t ReadLong(ByteSource& in) { return in.ReadLong(); }

// Sets every byte of ShpFrame to 255 (transparent).
void ClearFrame(WorkingState& state);

// How far a decode reached: one past the furthest column and line any code touched, transparent
// or not (kept within 32 bits), and the column the decoder ended on.
struct DecodedExtent {
  int32_t cols = 0;
  int32_t lines = 0;
  int32_t endCol = 0;
};

// Decodes the coded lines of the image record at `imageOffset` (a negative offset reads as the end
// of the file) into `frame`, placed by Left, Top and Bottom of `header`; the frame is not cleared
// first. Pixels outside the 640 x 480 frame are dropped at a cost per code, not per pixel.
// Decoding stops at the end of the file or once the line passes the frame's last line or the
// image's last line.
DecodedExtent DecodeLines(ByteSource& in, int64_t imageOffset, const ShpImageHeader& header,
                          IndexFrame& frame);

// The 24-byte image header at `offset`, read as ReadImageHeader reads it, without touching the
// state.
ShpImageHeader ReadHeaderAt(ByteSource& in, int64_t offset);

// The header whose first `got` bytes (all 24 from 24 on) are at `b`, read as ReadHeaderAt reads
// one that the end of the file cuts short.
ShpImageHeader HeaderFromBytes(const uint8_t* b, size_t got);

// Reads image k + 1's 24-byte header into CurHeader. k is not checked against the image count:
// the caller keeps it within; an index outside the tables reads as bytes past the end (-1).
void ReadImageHeader(ByteSource& in, WorkingState& state, int k);

// Reads image k + 1's palette block into CurPal (all black first, then each entry's 6-bit
// components times 4). Does nothing when k is not below the image count. Stops at the end of the
// file, so a huge entry count ends there.
void ReadImagePalette(ByteSource& in, WorkingState& state, int k);

// Reads the palette block at `offset`: `put(index, colour)` for every entry in file order, the
// colour in 8-bit units. An entry cut short by the end of the file ends the block. A template,
// so that the call for each entry is a direct one.
template <typename Put>
void ReadPaletteBlock(ByteSource& in, int32_t offset, Put&& put) {
  in.Seek(offset);
  const int32_t count = in.ReadLong();
  // The entries (index, red, green, blue) are read a piece of up to 256 at a time.
  constexpr int32_t kPieceEntries = 256;
  std::array<uint8_t, kPieceEntries * 4> piece;
  for (int32_t left = count; left > 0;) {
    const int32_t entries = std::min(left, kPieceEntries);
    const size_t wanted = static_cast<size_t>(entries) * 4;
    const size_t got = in.Read(piece.data(), wanted);
    // An entry cut short by the end of the file addresses nothing: the block ends there.
    const uint8_t* end = piece.data() + got / 4 * 4;
    for (const uint8_t* e = piece.data(); e != end; e += 4) {
      // Components are 6-bit units; a byte above 63 wraps when multiplied by 4.
      put(e[0], Rgb{static_cast<uint8_t>(e[1] * 4), static_cast<uint8_t>(e[2] * 4),
                    static_cast<uint8_t>(e[3] * 4)});
    }
    if (got < wanted) break;
    left -= entries;
  }
}

// Decodes image k + 1's lines into ShpFrame with DecodeLines, using CurHeader; raises DecodedCols
// and DecodedLines to cover what it reached and leaves CurCol where the decoder ended.
void DecodeImage(ByteSource& in, WorkingState& state, int k);

// Stores one pixel at (CurCol, line) when it lies inside the frame, raises DecodedCols and
// DecodedLines to cover it, and advances CurCol.
void PutPixel(WorkingState& state, int32_t line, int value);

}  // namespace kestrup
