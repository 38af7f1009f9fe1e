/*
 * Builds bitmap files in memory, byte by byte, from a layout description and rows of pixels.
 * BuildBmp writes the file header, info header, masks, colour table, gap and padded rows in that
 * order, and BmpDataOffset has to count the same parts, because the buffer is stretched to that
 * offset before the first row. MaskValue places channels in direct-colour pixels, and ThroughMask
 * scales the stored value back to give the expected reading. For compressed files, RleCodes makes
 * the codes and BuildRleBmp puts headers and a table in front of them.
 */
#include "support/bmp_variants.h"

#include <bit>
#include <cmath>

namespace kestrup::testing {
namespace {

bool IsOs2Header(const BmpVariant& v) {
  return v.infoSize >= 16 && v.infoSize <= 64 && v.infoSize != 40 && v.infoSize != 52 &&
         v.infoSize != 56;
}

// OS/2 headers are left out because compression 3 means a different coding there, not bit fields.
bool HasBitfields(const BmpVariant& v) {
  return !IsOs2Header(v) && (v.compression == 3 || v.compression == 6);
}

// Larger headers hold the masks inside themselves, so just the 40-byte one has 12 or 16 extra
// bytes behind it.
int MasksBehindHeader(const BmpVariant& v) {
  if (v.infoSize != 40) return 0;
  if (v.compression == 3) return 3;
  if (v.compression == 6) return 4;
  return 0;
}

// Goes by the entries really present, not by colorsUsed, so the header's count may differ from the
// table: 256 entries take 768 bytes behind a 12-byte header, otherwise 1024.
int TableBytes(const BmpVariant& v) {
  return static_cast<int>(v.colorTable.size()) * (v.infoSize == 12 ? 3 : 4);
}

// Expects b to hold exactly the 14-byte file header, since the cut and the padding below measure
// from the start of b.
void PutInfoHeader(Bytes& b, const BmpVariant& v, int width, int height, int imageSize) {
  PutLong(b, v.infoSize);
  // The short header has 16-bit sizes and no sign for the row order, so topDown must stay false
  // with it.
  if (v.infoSize == 12) {
    PutWord(b, width);
    PutWord(b, height);
    PutWord(b, 1);
    PutWord(b, v.bitCount);
    return;
  }
  PutLong(b, width);
  PutLong(b, v.topDown ? -height : height);
  PutWord(b, 1);
  PutWord(b, v.bitCount);
  PutLong(b, static_cast<int32_t>(v.compression));
  PutLong(b, imageSize);
  PutLong(b, 2835);  // 72 dots per inch
  PutLong(b, 2835);
  PutLong(b, static_cast<int32_t>(v.colorsUsed));
  PutLong(b, 0);
  if (IsOs2Header(v)) {
    // Units, reserved, recording (bottom-up), rendering, two size fields, colour encoding (RGB)
    // and an identifier; a shortened header keeps only the fields that fit in it.
    for (int i = 0; i < 4; ++i) PutWord(b, 0);
    // The 40 bytes so far, 8 in words and these 16 make the full 64; cutting to infoSize 16 keeps
    // everything up to the bit count.
    for (int i = 0; i < 4; ++i) PutLong(b, 0);
    b.resize(static_cast<size_t>(14 + v.infoSize));
    return;
  }
  // The larger headers carry the masks first, then colour space fields left 0 here but the
  // colour space type of the 108- and 124-byte headers ("sRGB").
  if (v.infoSize >= 52)
    for (int i = 0; i < 3; ++i) PutLong(b, static_cast<int32_t>(v.masks[i]));
  if (v.infoSize >= 56) PutLong(b, static_cast<int32_t>(v.masks[3]));
  if (v.infoSize >= 108) PutLong(b, 0x73524742);
  while (static_cast<int>(b.size()) < 14 + v.infoSize) b.push_back(0);
}

// The bytes of one direct-colour pixel: each channel quantised to the nearest value of its mask
// and put there; without bit fields through the usual masks of the depth (5-5-5 for 16 bits,
// bytes blue, green, red and, in 32 bits, the alpha byte).
void PutDirectPixel(Bytes& b, const BmpVariant& v, uint32_t argb) {
  std::array<uint32_t, 4> masks = v.masks;
  // Masks left all 0 mean the usual order.
  if (!HasBitfields(v) || (masks[0] | masks[1] | masks[2]) == 0) {
    // The second set also serves 24-bit pixels: their three bytes leave out the top one, which
    // holds alpha.
    masks = v.bitCount == 16 ? std::array<uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                             : std::array<uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  }
  const uint32_t channels[4] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24};
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= MaskValue(static_cast<uint8_t>(channels[i]), masks[i]);
  for (int i = 0; i < v.bitCount / 8; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Packs indices with the leftmost pixel in the highest bits. Each index must fit in bitCount bits,
// or it would spill into its neighbour. The depths 1, 4 and 8 divide 8, so a byte fills exactly.
void PutIndexedRow(Bytes& b, const BmpVariant& v, const std::vector<uint32_t>& row) {
  uint32_t acc = 0;
  int bits = 0;
  for (uint32_t index : row) {
    acc = (acc << v.bitCount) | index;
    bits += v.bitCount;
    if (bits == 8) {
      b.push_back(static_cast<uint8_t>(acc));
      acc = 0;
      bits = 0;
    }
  }
  // A 1-bit row 1, 0, 1 leaves three bits, which move up by 5 to give 0xA0.
  if (bits > 0) b.push_back(static_cast<uint8_t>(acc << (8 - bits)));
}

}  // namespace

uint32_t MaskValue(uint8_t value, uint32_t mask) {
  if (mask == 0) return 0;
  // The largest value n mask bits can hold, 2^n - 1. For 128 and mask 0x7C00 that is 31, so 15.56
  // rounds to 16 and is stored as 0x4000.
  const double largest = std::ldexp(1.0, std::popcount(mask)) - 1;
  const auto q = static_cast<uint64_t>(std::lround(value * largest / 255.0));
  return static_cast<uint32_t>(q << std::countr_zero(mask));
}

// The mask needs at least one bit, as its largest value is the divisor. With 0x7C00, 128 is stored
// as 16 and comes back as 132.
uint8_t ThroughMask(uint8_t value, uint32_t mask) {
  const double largest = std::ldexp(1.0, std::popcount(mask)) - 1;
  const double q = static_cast<double>(MaskValue(value, mask) >> std::countr_zero(mask));
  return static_cast<uint8_t>(std::lround(q * 255.0 / largest));
}

int BmpDataOffset(const BmpVariant& v) {
  return 14 + v.infoSize + 4 * MasksBehindHeader(v) + TableBytes(v) + v.gap;
}

Bytes BuildBmp(const BmpVariant& v, const BmpPixels& pixels) {
  const int height = static_cast<int>(pixels.size());
  const int width = height > 0 ? static_cast<int>(pixels[0].size()) : 0;
  // Rows are rounded up to whole 4-byte units: 5 pixels of 24 bits are 120 bits, so 16 bytes.
  const int rowSize = (width * v.bitCount + 31) / 32 * 4;
  const int dataOffset = BmpDataOffset(v);
  Bytes b = {'B', 'M'};
  PutLong(b, dataOffset + rowSize * height);
  PutLong(b, 0);
  PutLong(b, dataOffset);
  PutInfoHeader(b, v, width, height, rowSize * height);
  for (int i = 0; i < MasksBehindHeader(v); ++i) PutLong(b, static_cast<int32_t>(v.masks[i]));
  for (const Rgb& c : v.colorTable) {
    b.insert(b.end(), {c.b, c.g, c.r});
    if (v.infoSize != 12) b.push_back(0);
  }
  // Adds the gap as zero bytes; with gap 0 the buffer already has this length.
  b.resize(static_cast<size_t>(dataOffset), 0);
  for (int r = 0; r < height; ++r) {
    const auto& row = pixels[static_cast<size_t>(v.topDown ? r : height - 1 - r)];
    const size_t rowStart = b.size();
    if (v.bitCount <= 8) {
      PutIndexedRow(b, v, row);
    } else {
      for (uint32_t p : row) PutDirectPixel(b, v, p);
    }
    // Pads the row with zeros to rowSize. The width comes from the first row, so all rows should
    // be equally long.
    b.resize(rowStart + static_cast<size_t>(rowSize), 0);
  }
  return b;
}

// All four bytes must already exist: nothing is checked and the buffer does not grow.
void PatchLong(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

Rgb BmpFramePixel(const WorkingState& state, int col, int line) {
  return state.BmpFrame.At(col, line);
}

namespace {

// The byte of an encoded run of index v: RLE4 repeats the nibble.
uint8_t RunByte(uint32_t v, int bitCount) {
  return static_cast<uint8_t>(bitCount == 4 ? (v << 4 | v) : v);
}

// n must be 3 to 255, because 0 followed by 0, 1 or 2 is an escape code: end of line, end of
// bitmap or a move.
void PutAbsolute(Bytes& b, const std::vector<uint32_t>& row, size_t from, size_t n, int bitCount) {
  b.push_back(0);
  b.push_back(static_cast<uint8_t>(n));
  size_t bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    if (bitCount == 8) {
      b.push_back(static_cast<uint8_t>(row[from + i]));
      ++bytes;
    } else if (i % 2 == 0) {
      b.push_back(static_cast<uint8_t>(row[from + i] << 4));
      ++bytes;
    } else {
      b.back() = static_cast<uint8_t>(b.back() | row[from + i]);
    }
  }
  if (bytes % 2 != 0) b.push_back(0);
}

}  // namespace

Bytes RleCodes(const BmpPixels& pixels, int bitCount) {
  Bytes b;
  for (size_t r = pixels.size(); r-- > 0;) {
    const std::vector<uint32_t>& row = pixels[r];
    // Length of the run starting at i, capped at 255 because the count is one byte; 300 equal
    // pixels become runs of 255 and 45.
    const auto runAt = [&row](size_t i) {
      size_t n = 1;
      while (i + n < row.size() && row[i + n] == row[i] && n < 255) ++n;
      return n;
    };
    size_t i = 0;
    while (i < row.size()) {
      if (runAt(i) >= 3) {
        b.push_back(static_cast<uint8_t>(runAt(i)));
        b.push_back(RunByte(row[i], bitCount));
        i += runAt(i);
        continue;
      }
      size_t n = 0;
      while (i + n < row.size() && runAt(i + n) < 3 && n < 255) ++n;
      // In RLE8 the row 7 7 7 7 1 2 3 3 gives the run (4, 7), then 0, 4, 1, 2, 3, 3. A stretch of
      // one or two cannot be absolute and becomes runs of length 1.
      if (n >= 3) {
        PutAbsolute(b, row, i, n, bitCount);
      } else {
        for (size_t k = 0; k < n; ++k) {
          b.push_back(1);
          b.push_back(RunByte(row[i + k], bitCount));
        }
      }
      i += n;
    }
    b.push_back(0);
    b.push_back(r == 0 ? 1 : 0);
  }
  return b;
}

// The codes go in unchecked against width and height, and the positive height means bottom-up
// rows, the order RleCodes produces.
Bytes BuildRleBmp(int bitCount, int width, int height, const std::vector<Rgb>& table,
                  const Bytes& codes) {
  const int dataOffset = 54 + 4 * static_cast<int>(table.size());
  Bytes b = {'B', 'M'};
  PutLong(b, dataOffset + static_cast<int>(codes.size()));
  PutLong(b, 0);
  PutLong(b, dataOffset);
  PutLong(b, 40);
  PutLong(b, width);
  PutLong(b, height);
  PutWord(b, 1);
  PutWord(b, bitCount);
  PutLong(b, bitCount == 8 ? 1 : 2);
  PutLong(b, static_cast<int32_t>(codes.size()));
  PutLong(b, 2835);
  PutLong(b, 2835);
  PutLong(b, static_cast<int32_t>(table.size()));
  PutLong(b, 0);
  for (const Rgb& c : table) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    b.push_back(0);
  }
  b.insert(b.end(), codes.begin(), codes.end());
  return b;
}

}  // namespace kestrup::testing
