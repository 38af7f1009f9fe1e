// The header fields of the bitmaps Kestrup writes.
#pragma once

#include <cstdint>

namespace kestrup {

// The 54-byte header of the bitmaps Kestrup writes, less the "BM" signature (52 bytes of fields).
struct BmpHeader {
  uint32_t fileSize = 0;
  uint16_t reserved1 = 0;
  uint16_t reserved2 = 0;
  uint32_t dataOffset = 54;
  uint32_t infoSize = 40;
  int32_t width = 0;
  int32_t height = 0;  // positive: rows stored bottom-up
  uint16_t planes = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t colorsUsed = 0;
  uint32_t colorsImportant = 0;
};

}  // namespace kestrup
