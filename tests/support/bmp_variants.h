// Builders for the bitmap layouts paint programs write: every info header size, 1-, 4-, 8-, 24-
// and 32-bit pixels, bit-field masks, colour tables and top-down rows. Used by the reader's tests
// and as seeds for fuzzing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/working_state.h"
#include "support/fixtures.h"

namespace kestrup::testing {

// How a bitmap is laid out. The pixel data follows the headers, the masks and the colour table
// at once unless `gap` adds bytes in between.
struct BmpVariant {
  int infoSize = 40;         // 12, 40, 52, 56, 108 or 124; any other of 16 to 64 is OS/2 2.x
  int bitCount = 24;         // 1, 4, 8, 16, 24 or 32
  uint32_t compression = 0;  // 0 none, 3 bit fields, 6 bit fields with alpha
  bool topDown = false;      // negative height field (not with a 12-byte header)
  int gap = 0;
  // Red, green, blue and alpha masks: written behind a 40-byte header with bit fields, and in
  // the headers of 52 bytes and more (alpha from 56). They also place the channels of 16-, 24-
  // and 32-bit pixels when the compression is bit fields: any run of adjacent bits, each channel
  // quantised to the nearest value its mask holds.
  std::array<uint32_t, 4> masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  std::vector<Rgb> colorTable;  // for 1-, 4- and 8-bit files
  uint32_t colorsUsed = 0;      // the header's count of table entries (0: all 2^bitCount)
};

// Pixels line by line, top line first: palette indices for 1-, 4- and 8-bit files, otherwise
// colours as 0xAARRGGBB (the alpha byte lands only in 32-bit pixels).
using BmpPixels = std::vector<std::vector<uint32_t>>;

Bytes BuildBmp(const BmpVariant& variant, const BmpPixels& pixels);

// RLE8 (bitCount 8) or RLE4 (bitCount 4) codes of a picture of indices (top line first): runs of
// three or more equal indices as encoded runs, other stretches of three or more in absolute mode
// (padded to an even number of bytes), the rest as short runs; rows bottom-up, each ended by
// (0, 0), the last by (0, 1).
Bytes RleCodes(const BmpPixels& pixels, int bitCount);

// A bitmap with a 40-byte header, the colour table and the compressed `codes` as its pixel data:
// compression 1 for 8 bits, 2 for 4 bits.
Bytes BuildRleBmp(int bitCount, int width, int height, const std::vector<Rgb>& table,
                  const Bytes& codes);

// Where the pixel data of BuildBmp's file starts.
int BmpDataOffset(const BmpVariant& variant);

// Overwrites four bytes little-endian at `offset` (to damage or stretch a built file).
void PatchLong(Bytes& bytes, size_t offset, uint32_t value);

// 0xAARRGGBB from components.
constexpr uint32_t Argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// An 8-bit channel value quantised to the nearest value of `mask` (a run of adjacent bits), put in
// place; 0 for the mask 0.
uint32_t MaskValue(uint8_t value, uint32_t mask);
// The 8-bit value a reader should give for what MaskValue stores: the quantised value scaled back
// to 0..255 and rounded (worked out in floating point, apart from the reader's integers).
uint8_t ThroughMask(uint8_t value, uint32_t mask);

// The pixel at (col, line) of BmpFrame.
Rgb BmpFramePixel(const WorkingState& state, int col, int line);

}  // namespace kestrup::testing
