// The bitmap reader: every uncompressed layout that paint programs commonly write, and RLE8 and
// RLE4 compressed ones, read into BmpFrame (with the indices of an indexed file kept), or refused
// with a message that names what the file holds.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "byte_source.h"
#include "sheet_cut.h"

namespace kestrup {
namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitfields = 6;

// The 14-byte file header: "BM", file size, two reserved words, then the data offset at byte 10.
constexpr int64_t kFileHeaderSize = 14;
constexpr int64_t kCoreHeaderSize = 12;

// Channel order of a direct-colour pixel, as the bit shift of each 8-bit channel; alpha < 0 when
// the file has no alpha channel.
struct Channels {
  int red = 16;
  int green = 8;
  int blue = 0;
  int alpha = -1;
};

struct Layout {
  int64_t dataOffset = 0;
  int64_t infoSize = 0;
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bitCount = 0;
  uint32_t compression = kBiRgb;
  Channels channels;
  std::vector<Rgb> table;  // indexed files only
  int64_t maxPixels = 0;   // a sheet's bound on width x height; 0: the 640 x 480 frame
};

// What went wrong with a file, in words for "Cannot read <path>: <reason>."
struct Refusal {
  std::string reason;
};

uint32_t U16At(ByteSource& in, int64_t pos) {
  in.Seek(pos);
  const uint32_t b0 = static_cast<uint32_t>(in.ReadByte());
  const uint32_t b1 = static_cast<uint32_t>(in.ReadByte());
  return b0 | (b1 << 8);
}

uint32_t U32At(ByteSource& in, int64_t pos) {
  in.Seek(pos);
  return static_cast<uint32_t>(in.ReadLong());
}

std::string Hex(uint32_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) s += kDigits[(v >> shift) & 0xF];
  return s;
}

bool IsSupportedInfoSize(int64_t size) {
  return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

std::optional<Refusal> CheckCompression(uint32_t compression, int bitCount) {
  switch (compression) {
    case kBiRgb:
      return std::nullopt;
    case kBiRle8:
      if (bitCount == 8) return std::nullopt;
      return Refusal{"RLE8 compression (compression 1) is only valid in 8-bit bitmaps, not in " +
                     std::to_string(bitCount) + "-bit ones"};
    case kBiRle4:
      if (bitCount == 4) return std::nullopt;
      return Refusal{"RLE4 compression (compression 2) is only valid in 4-bit bitmaps, not in " +
                     std::to_string(bitCount) + "-bit ones"};
    case kBiJpeg:
      return Refusal{"JPEG-compressed bitmaps are not supported (compression 4)"};
    case kBiPng:
      return Refusal{"PNG-compressed bitmaps are not supported (compression 5)"};
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (bitCount == 24 || bitCount == 32) return std::nullopt;
      return Refusal{"bit fields (compression " + std::to_string(compression) +
                     ") are not valid in " + std::to_string(bitCount) + "-bit bitmaps"};
    default:
      return Refusal{"compression " + std::to_string(compression) + " is not supported"};
  }
}

// The bit shift of an 8-bit mask (0xFF, 0xFF00, 0xFF0000, 0xFF000000), or -1 for any other mask.
int ByteMaskShift(uint32_t mask) {
  for (int shift = 0; shift <= 24; shift += 8)
    if (mask == (0xFFu << shift)) return shift;
  return -1;
}

// Masks are red, green, blue, alpha. Only whole-byte masks on distinct bytes are read; a 24-bit
// file has no room for alpha, and some writers leave its masks all 0.
std::optional<Refusal> ChannelsFromMasks(const std::array<uint32_t, 4>& masks, int bitCount,
                                         Channels* channels) {
  if (bitCount == 24 && masks[0] == 0 && masks[1] == 0 && masks[2] == 0) {
    *channels = Channels{};
    return std::nullopt;
  }
  Channels c{ByteMaskShift(masks[0]), ByteMaskShift(masks[1]), ByteMaskShift(masks[2]), -1};
  if (bitCount == 32 && masks[3] != 0) c.alpha = ByteMaskShift(masks[3]);
  const bool bad =
      c.red < 0 || c.green < 0 || c.blue < 0 || (bitCount == 32 && masks[3] != 0 && c.alpha < 0);
  const int limit = bitCount == 24 ? 16 : 24;
  const bool outOfPixel = c.red > limit || c.green > limit || c.blue > limit;
  const bool overlap =
      c.red == c.green || c.red == c.blue || c.green == c.blue ||
      (c.alpha >= 0 && (c.alpha == c.red || c.alpha == c.green || c.alpha == c.blue));
  if (bad || outOfPixel || overlap) {
    return Refusal{"its colour masks (red " + Hex(masks[0]) + ", green " + Hex(masks[1]) +
                   ", blue " + Hex(masks[2]) + ", alpha " + Hex(masks[3]) +
                   ") are not supported; only masks of whole, distinct bytes are"};
  }
  *channels = c;
  return std::nullopt;
}

// Reads the masks of a bit-field file: behind a 40-byte header (three, or four with alpha bit
// fields), or inside the larger headers (red, green, blue at byte 54; alpha at 66 from 56 bytes).
std::array<uint32_t, 4> ReadMasks(ByteSource& in, const Layout& l) {
  std::array<uint32_t, 4> masks{};
  for (int i = 0; i < 3; ++i) masks[i] = U32At(in, 54 + 4 * i);
  const bool alphaInHeader = l.infoSize >= 56;
  const bool alphaBehind = l.infoSize == 40 && l.compression == kBiAlphaBitfields;
  if (alphaInHeader || alphaBehind) masks[3] = U32At(in, 66);
  return masks;
}

// Where the headers (and the masks that follow a 40-byte header) end.
int64_t HeadersEnd(const Layout& l) {
  int64_t end = kFileHeaderSize + l.infoSize;
  if (l.infoSize == 40 && l.compression == kBiBitfields) end += 12;
  if (l.infoSize == 40 && l.compression == kBiAlphaBitfields) end += 16;
  return end;
}

// Reads the colour table between the headers and the pixel data: 3-byte entries (blue, green,
// red) after a 12-byte header, 4-byte entries (blue, green, red, 0) otherwise. A table that the
// data offset cuts short keeps the entries that fit; pixels beyond it are refused later.
std::optional<Refusal> ReadColourTable(ByteSource& in, uint32_t colorsUsed, Layout* l) {
  const int64_t maxEntries = int64_t{1} << l->bitCount;
  int64_t entries = (colorsUsed == 0 || colorsUsed > maxEntries) ? maxEntries : colorsUsed;
  const int64_t entrySize = l->infoSize == kCoreHeaderSize ? 3 : 4;
  const int64_t start = HeadersEnd(*l);
  const int64_t room = (l->dataOffset - start) / entrySize;
  if (room < entries) entries = room;
  if (entries <= 0) return Refusal{"its colour table is missing"};
  if (start + entries * entrySize > in.Size())
    return Refusal{"its colour table runs past the end of the file"};
  in.Seek(start);
  l->table.resize(static_cast<size_t>(entries));
  for (Rgb& e : l->table) {
    e.b = static_cast<uint8_t>(in.ReadByte());
    e.g = static_cast<uint8_t>(in.ReadByte());
    e.r = static_cast<uint8_t>(in.ReadByte());
    if (entrySize == 4) in.ReadByte();
  }
  return std::nullopt;
}

std::optional<Refusal> CheckSize(int64_t width, int64_t height, int64_t maxPixels) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0)
    return Refusal{"its size of " + size + " pixels is empty or invalid"};
  if (maxPixels > 0) {
    if (width * height > maxPixels)
      return Refusal{"its size of " + size + " pixels is more than the " +
                     std::to_string(maxPixels) + " pixels a sheet may hold"};
    return std::nullopt;
  }
  if (width > kFrameWidth || height > kFrameHeight)
    return Refusal{"its size of " + size + " pixels is larger than 640 x 480"};
  return std::nullopt;
}

bool IsRle(const Layout& l) { return l.compression == kBiRle8 || l.compression == kBiRle4; }

// Reads the size, depth and compression from a 12-byte header (16-bit fields at 18, 20, 22, 24;
// always bottom-up) or from a larger one (32-bit width and height at 18 and 22, planes at 26,
// bits at 28, compression at 30; a negative height means rows stored top-down).
std::optional<Refusal> ReadInfoFields(ByteSource& in, Layout* l) {
  int64_t width = 0;
  int64_t height = 0;
  if (l->infoSize == kCoreHeaderSize) {
    width = U16At(in, 18);
    height = U16At(in, 20);
    l->bitCount = static_cast<int>(U16At(in, 24));
    l->compression = kBiRgb;
  } else {
    width = static_cast<int32_t>(U32At(in, 18));
    height = static_cast<int32_t>(U32At(in, 22));
    l->bitCount = static_cast<int>(U16At(in, 28));
    l->compression = U32At(in, 30);
  }
  if (height < 0) {
    l->topDown = true;
    height = -height;
  }
  if (auto r = CheckSize(width, height, l->maxPixels)) return r;
  l->width = static_cast<int>(width);
  l->height = static_cast<int>(height);
  const int b = l->bitCount;
  if (b != 1 && b != 4 && b != 8 && b != 24 && b != 32) {
    return Refusal{std::to_string(b) +
                   "-bit bitmaps are not supported (only 1, 4, 8, 24 and 32 bits per pixel)"};
  }
  if (auto r = CheckCompression(l->compression, b)) return r;
  if (l->topDown && IsRle(*l))
    return Refusal{"RLE-compressed bitmaps cannot be stored top-down (negative height)"};
  return std::nullopt;
}

int64_t RowSize(const Layout& l) { return (int64_t{l.width} * l.bitCount + 31) / 32 * 4; }
int64_t RowBytesUsed(const Layout& l) { return (int64_t{l.width} * l.bitCount + 7) / 8; }

// Everything about the file but its pixels; refuses what cannot be read correctly.
std::optional<Refusal> ReadLayout(ByteSource& in, Layout* l) {
  const int64_t fileSize = in.Size();
  if (fileSize < kFileHeaderSize + 4)
    return Refusal{"it is too short to be a bitmap (" + std::to_string(fileSize) + " bytes)"};
  if (U16At(in, 0) != ('B' | ('M' << 8)))
    return Refusal{"it is not a Windows bitmap (it does not start with \"BM\")"};
  l->dataOffset = U32At(in, 10);
  l->infoSize = U32At(in, 14);
  if (!IsSupportedInfoSize(l->infoSize)) {
    return Refusal{"bitmap info headers of " + std::to_string(l->infoSize) +
                   " bytes are not supported"};
  }
  if (fileSize < kFileHeaderSize + l->infoSize)
    return Refusal{"the file ends inside its bitmap header (" + std::to_string(fileSize) +
                   " bytes)"};
  if (auto r = ReadInfoFields(in, l)) return r;
  const bool bitfields = l->compression == kBiBitfields || l->compression == kBiAlphaBitfields;
  if (HeadersEnd(*l) > fileSize) return Refusal{"the file ends inside its colour masks"};
  if (bitfields) {
    if (auto r = ChannelsFromMasks(ReadMasks(in, *l), l->bitCount, &l->channels)) return r;
  }
  if (l->dataOffset < HeadersEnd(*l)) {
    return Refusal{"its pixel data offset " + std::to_string(l->dataOffset) +
                   " lies inside its headers, which end at byte " + std::to_string(HeadersEnd(*l))};
  }
  if (l->bitCount <= 8) {
    const uint32_t colorsUsed = l->infoSize == kCoreHeaderSize ? 0 : U32At(in, 46);
    if (auto r = ReadColourTable(in, colorsUsed, l)) return r;
  }
  // Compressed rows have no fixed size; the decoder finds where they end.
  const int64_t needed = IsRle(*l)
                             ? l->dataOffset + 2
                             : l->dataOffset + RowSize(*l) * (l->height - 1) + RowBytesUsed(*l);
  if (fileSize < needed) {
    return Refusal{"the file is " + std::to_string(fileSize) + " bytes long, but its header and " +
                   "rows need " + std::to_string(needed)};
  }
  return std::nullopt;
}

// Index of pixel `col` in a row of 1-, 4- or 8-bit indices (the leftmost pixel in the high bits).
template <int kBits>
int IndexAt(const uint8_t* row, int col) {
  if constexpr (kBits == 8) {
    return row[col];
  } else {
    const int64_t bit = int64_t{col} * kBits;
    const int shift = 8 - kBits - static_cast<int>(bit % 8);
    return (row[bit / 8] >> shift) & ((1 << kBits) - 1);
  }
}

// DecodeIndexedRow for one depth; a table of every index the depth can hold needs no test.
template <int kBits>
std::optional<Refusal> DecodeRowOf(const Layout& l, const uint8_t* row, int line, uint8_t* to,
                                   uint8_t* indices) {
  const Rgb* table = l.table.data();
  const auto tableSize = static_cast<int>(l.table.size());
  const int width = tableSize >= (1 << kBits) ? l.width : 0;
  for (int col = 0; col < width; ++col, to += 3) {
    const int index = IndexAt<kBits>(row, col);
    indices[col] = static_cast<uint8_t>(index);
    const Rgb& c = table[index];
    to[0] = c.r;
    to[1] = c.g;
    to[2] = c.b;
  }
  for (int col = width; col < l.width; ++col, to += 3) {
    const int index = IndexAt<kBits>(row, col);
    indices[col] = static_cast<uint8_t>(index);
    if (index >= tableSize) {
      return Refusal{"pixel (" + std::to_string(col) + ", " + std::to_string(line) +
                     ") uses colour " + std::to_string(index) + ", beyond its colour table of " +
                     std::to_string(l.table.size()) + " entries"};
    }
    const Rgb& c = table[index];
    to[0] = c.r;
    to[1] = c.g;
    to[2] = c.b;
  }
  return std::nullopt;
}

// One row of `bitCount`-bit (1, 4 or 8) indices into `line` of the picture (red, green, blue,
// line-major).
std::optional<Refusal> DecodeIndexedRow(const Layout& l, int bitCount, const uint8_t* row, int line,
                                        uint8_t* to, uint8_t* indices) {
  switch (bitCount) {
    case 1:
      return DecodeRowOf<1>(l, row, line, to, indices);
    case 4:
      return DecodeRowOf<4>(l, row, line, to, indices);
    default:
      return DecodeRowOf<8>(l, row, line, to, indices);
  }
}

// Decodes RLE8 or RLE4 pixel data into the picture's indices (line-major, top line first). A
// pair of bytes (n > 0, v) is a run of n pixels of index v (RLE4: the two nibbles of v by turns);
// (0, 0) ends a row, (0, 1) the bitmap, (0, 2, dx, dy) moves right and up; (0, n >= 3) is n
// indices as they stand, padded to an even number of bytes. Rows run bottom-up; pixels no code
// reaches keep index 0. A run that leaves the picture is refused.
class RleDecoder {
 public:
  RleDecoder(ByteSource& in, const Layout& l, std::vector<uint8_t>& indices)
      : in_(in), l_(l), four_(l.compression == kBiRle4), indices_(indices) {}

  std::optional<Refusal> Decode() {
    in_.Seek(l_.dataOffset);
    for (;;) {
      const int a = in_.ReadByte();
      const int b = in_.ReadByte();
      if (a < 0 || b < 0) {
        // Some writers leave out the end-of-bitmap code after the last row.
        if (row_ >= l_.height) return std::nullopt;
        return Refusal{"the file ended early, inside its compressed pixel rows"};
      }
      if (a > 0) {
        if (auto r = Room(a)) return r;
        if (four_) {
          for (int i = 0; i < a; ++i) Put(i % 2 == 0 ? b >> 4 : b & 0xF);
        } else {
          PutRun(a, static_cast<uint8_t>(b));
        }
      } else if (b == 0) {
        col_ = 0;
        ++row_;
      } else if (b == 1) {
        return std::nullopt;
      } else if (b == 2) {
        const int dx = in_.ReadByte();
        const int dy = in_.ReadByte();
        if (dx < 0 || dy < 0)
          return Refusal{"the file ended early, inside its compressed pixel rows"};
        col_ += dx;
        row_ += dy;
        if (col_ > l_.width || row_ > l_.height)
          return Refusal{"a move in its compressed pixels leaves the picture at row " +
                         std::to_string(row_) + ", column " + std::to_string(col_)};
      } else if (auto r = Absolute(b)) {
        return r;
      }
    }
  }

 private:
  // Refused unless n more pixels fit in the current row.
  std::optional<Refusal> Room(int n) const {
    if (row_ < l_.height && col_ + n <= l_.width) return std::nullopt;
    return Refusal{"a run of " + std::to_string(n) + " pixels in its compressed pixels leaves " +
                   "the picture at row " + std::to_string(row_) + ", column " +
                   std::to_string(col_)};
  }

  void Put(int index) {
    const int line = l_.height - 1 - row_;
    indices_[static_cast<size_t>(line) * l_.width + col_] = static_cast<uint8_t>(index);
    ++col_;
  }

  // `n` pixels of one index, which Room has let in.
  void PutRun(int n, uint8_t index) {
    const int line = l_.height - 1 - row_;
    std::fill_n(&indices_[static_cast<size_t>(line) * l_.width + col_], n, index);
    col_ += n;
  }

  std::optional<Refusal> Absolute(int n) {
    if (auto r = Room(n)) return r;
    const int bytes = four_ ? (n + 1) / 2 : n;
    int v = 0;
    for (int i = 0; i < n; ++i) {
      if (!four_ || i % 2 == 0) v = in_.ReadByte();
      if (v < 0) return Refusal{"the file ended early, inside its compressed pixel rows"};
      Put(four_ ? (i % 2 == 0 ? v >> 4 : v & 0xF) : v);
    }
    if (bytes % 2 != 0) in_.ReadByte();
    return std::nullopt;
  }

  ByteSource& in_;
  const Layout& l_;
  const bool four_;
  std::vector<uint8_t>& indices_;
  int col_ = 0;
  int row_ = 0;  // counted from the bottom row
};

// Decodes the compressed rows, then colours every index through the table, row by row.
std::optional<Refusal> ReadRlePicture(ByteSource& in, const Layout& l,
                                      std::vector<uint8_t>& picture,
                                      std::vector<uint8_t>& indices) {
  if (auto r = RleDecoder(in, l, indices).Decode()) return r;
  std::vector<uint8_t> row(static_cast<size_t>(l.width));
  for (int line = 0; line < l.height; ++line) {
    uint8_t* at = &indices[static_cast<size_t>(line) * static_cast<size_t>(l.width)];
    std::copy_n(at, row.size(), row.data());
    uint8_t* to = &picture[static_cast<size_t>(line) * static_cast<size_t>(l.width) * 3];
    if (auto r = DecodeIndexedRow(l, 8, row.data(), line, to, at)) return r;
  }
  return std::nullopt;
}

// All rows of an indexed file, a row at a time; file row r is picture line height-1-r unless
// stored top-down. The indices go into `indices`, line-major.
std::optional<Refusal> ReadPicture(ByteSource& in, const Layout& l, std::vector<uint8_t>& picture,
                                   std::vector<uint8_t>& indices) {
  if (IsRle(l)) return ReadRlePicture(in, l, picture, indices);
  std::vector<uint8_t> row(static_cast<size_t>(RowBytesUsed(l)));
  for (int r = 0; r < l.height; ++r) {
    in.Seek(l.dataOffset + RowSize(l) * r);
    if (in.Read(row.data(), row.size()) != row.size())
      return Refusal{"the file ended early, inside its pixel rows"};
    const int line = l.topDown ? r : l.height - 1 - r;
    uint8_t* to = &picture[static_cast<size_t>(line) * static_cast<size_t>(l.width) * 3];
    if (auto refusal =
            DecodeIndexedRow(l, l.bitCount, row.data(), line, to,
                             &indices[static_cast<size_t>(line) * static_cast<size_t>(l.width)])) {
      return refusal;
    }
  }
  return std::nullopt;
}

// What every import records beside its pixels: whether it was indexed (with its indices and its
// colour table) and its size.
void StoreFacts(WorkingState& state, const Layout& l, const std::vector<uint8_t>& indices) {
  const bool indexed = !indices.empty();
  // Line-major to column-major: each column is written as one stretch.
  const auto width = static_cast<size_t>(l.width);
  for (int col = 0; indexed && col < l.width; ++col) {
    uint8_t* to = &state.importedIndices.At(col, 0);
    const uint8_t* from = indices.data() + col;
    for (int line = 0; line < l.height; ++line, from += width) to[line] = *from;
  }
  state.importedIndexed = indexed;
  state.importedColorTable.fill(Rgb{});
  for (size_t i = 0; indexed && i < l.table.size(); ++i) state.importedColorTable[i] = l.table[i];
  state.BmpHeaderTemplate.width = l.width;
  state.BmpHeaderTemplate.height = l.height;
  state.importedBmpWidth = l.width;
  state.importedBmpHeight = l.height;
}

void StorePicture(WorkingState& state, const Layout& l, const std::vector<uint8_t>& picture,
                  const std::vector<uint8_t>& indices) {
  // Line-major to column-major, 16 lines at a time, so that both sides move through whole
  // cache lines: 16 rows are read side by side, and each column gets 48 bytes in a row.
  const size_t rowBytes = static_cast<size_t>(l.width) * 3;
  for (int top = 0; top < l.height; top += 16) {
    const int bottom = std::min(top + 16, l.height);
    for (int col = 0; col < l.width; ++col) {
      uint8_t* to = &state.BmpFrame[RgbFrame::Offset(col, top)];
      const uint8_t* from =
          &picture[static_cast<size_t>(top) * rowBytes + static_cast<size_t>(col) * 3];
      for (int line = top; line < bottom; ++line, to += 3, from += rowBytes) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
      }
    }
  }
  StoreFacts(state, l, indices);
}

// Lines a block of a 24- or 32-bit picture holds: its rows are read from the file together and
// then put into the frame column by column, so that each column gets 16 pixels in a row.
constexpr int kBlockLines = 16;

// Column-major red, green, blue pixels: pixel (col, line) starts at base + col * stride + line * 3.
struct ColumnsOut {
  uint8_t* base;
  size_t stride;
};

// Four bytes as they lie in memory, blue, green and red first, turned into red, green and blue
// first; the fourth byte becomes 0. A byte swap and a shift, which compilers make two instructions.
inline uint32_t RgbFromBgr(uint32_t v) {
  const uint32_t swapped = (v >> 24) | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | (v << 24);
  if constexpr (std::endian::native == std::endian::little) return swapped >> 8;
  return swapped << 8;
}

// One column's pixels of the block's `n` lines, blue, green, red in the rows at `from` (each
// offset by `at`), red, green, blue down the column at `to`. A pixel is loaded as four bytes
// and, but for the last, stored as four: the fourth lands on the next pixel, written next.
inline void StorePlainColumn(uint8_t* to, const uint8_t* const* from, size_t at, int n) {
  for (int i = 0; i < n - 1; ++i, to += 3) {
    uint32_t v;
    std::memcpy(&v, from[i] + at, 4);
    v = RgbFromBgr(v);
    std::memcpy(to, &v, 4);
  }
  const uint8_t* q = from[n - 1] + at;
  to[0] = q[2];
  to[1] = q[1];
  to[2] = q[0];
}

// The usual 24-bit layout (blue, green, red) of the block's `n` lines (`from`, top line first)
// into `out` at line `top`. A whole block takes the column loop with its count fixed, which the
// compiler unrolls without a test per pixel.
void StorePlainBlock(ColumnsOut out, const Layout& l, const uint8_t* const* from, int n, int top) {
  uint8_t* to = out.base + static_cast<size_t>(top) * 3;
  if (n == kBlockLines) {
    for (int col = 0; col < l.width; ++col, to += out.stride)
      StorePlainColumn(to, from, static_cast<size_t>(col) * 3, kBlockLines);
  } else {
    for (int col = 0; col < l.width; ++col, to += out.stride)
      StorePlainColumn(to, from, static_cast<size_t>(col) * 3, n);
  }
}

// Any other 24- or 32-bit layout of the block's lines, through the channels' shifts.
void StoreChannelBlock(ColumnsOut out, const Layout& l, const uint8_t* const* from, int n,
                       int top) {
  const Channels& ch = l.channels;
  const size_t bytes = static_cast<size_t>(l.bitCount / 8);
  for (int col = 0; col < l.width; ++col) {
    uint8_t* to = out.base + static_cast<size_t>(col) * out.stride + static_cast<size_t>(top) * 3;
    for (int i = 0; i < n; ++i, to += 3) {
      const uint8_t* px = from[i] + static_cast<size_t>(col) * bytes;
      uint32_t v = uint32_t{px[0]} | uint32_t{px[1]} << 8 | uint32_t{px[2]} << 16;
      if (bytes == 4) v |= uint32_t{px[3]} << 24;
      Rgb c{static_cast<uint8_t>(v >> ch.red), static_cast<uint8_t>(v >> ch.green),
            static_cast<uint8_t>(v >> ch.blue)};
      // Fully transparent pixels of a file with an alpha channel become the key colour.
      if (ch.alpha >= 0 && ((v >> ch.alpha) & 0xFF) == 0) c = KeyColor;
      to[0] = c.r;
      to[1] = c.g;
      to[2] = c.b;
    }
  }
}

// The pixels of a 24- or 32-bit file, red, green, blue and column-major, into BmpFrame only once
// every row has been read, so that a file cut short changes nothing. A picture of the whole frame
// is read into a frame of its own that then takes BmpFrame's place; a smaller one into a buffer
// of its size, whose columns are then copied, so that the frame beyond it keeps what it held.
// Rows are read a block at a time into a buffer that stays in the cache, with one byte to spare
// behind them for the four-byte loads.
std::optional<Refusal> ReadDirectPicture(WorkingState& state, ByteSource& in, const Layout& l) {
  const bool plain =
      l.bitCount == 24 && l.channels.red == 16 && l.channels.green == 8 && l.channels.blue == 0;
  const auto rowSize = static_cast<size_t>(RowSize(l));
  std::vector<uint8_t> block(rowSize * kBlockLines + 1);
  const bool whole = l.width == kFrameWidth && l.height == kFrameHeight;
  std::optional<RgbFrame> frame;
  std::unique_ptr<uint8_t[]> columns;
  ColumnsOut out{};
  if (whole) {
    frame.emplace();
    out = ColumnsOut{frame->data(), static_cast<size_t>(kFrameHeight) * 3};
  } else {
    // Every byte of it is written before it is read.
    columns.reset(new uint8_t[static_cast<size_t>(l.width) * static_cast<size_t>(l.height) * 3]);
    out = ColumnsOut{columns.get(), static_cast<size_t>(l.height) * 3};
  }
  std::array<const uint8_t*, kBlockLines> from{};
  for (int top = 0; top < l.height; top += kBlockLines) {
    const int n = std::min(kBlockLines, l.height - top);
    // File row r is picture line height-1-r unless stored top-down; either way the block's rows
    // lie together in the file, the last of them perhaps without its padding.
    const int firstRow = l.topDown ? top : l.height - top - n;
    const size_t bytes =
        rowSize * static_cast<size_t>(n - 1) + static_cast<size_t>(RowBytesUsed(l));
    if (in.ReadAt(l.dataOffset + static_cast<int64_t>(rowSize) * firstRow, block.data(), bytes) !=
        bytes)
      return Refusal{"the file ended early, inside its pixel rows"};
    for (int i = 0; i < n; ++i) {
      const int r = l.topDown ? top + i : l.height - 1 - top - i;
      from[static_cast<size_t>(i)] = block.data() + static_cast<size_t>(r - firstRow) * rowSize;
    }
    if (plain)
      StorePlainBlock(out, l, from.data(), n, top);
    else
      StoreChannelBlock(out, l, from.data(), n, top);
  }
  if (whole) {
    state.BmpFrame.swap(*frame);
  } else {
    for (int col = 0; col < l.width; ++col)
      std::memcpy(&state.BmpFrame[RgbFrame::Offset(col, 0)],
                  columns.get() + static_cast<size_t>(col) * out.stride, out.stride);
  }
  StoreFacts(state, l, {});
  return std::nullopt;
}

// The rows of a 24- or 32-bit file, red, green, blue and line-major, through the channels'
// shifts; a fully transparent pixel of a file with an alpha channel becomes the key colour.
std::optional<Refusal> ReadDirectRows(ByteSource& in, const Layout& l, std::vector<uint8_t>& rgb) {
  const Channels& ch = l.channels;
  const size_t bytes = static_cast<size_t>(l.bitCount / 8);
  std::vector<uint8_t> row(static_cast<size_t>(RowBytesUsed(l)));
  for (int r = 0; r < l.height; ++r) {
    if (in.ReadAt(l.dataOffset + RowSize(l) * r, row.data(), row.size()) != row.size())
      return Refusal{"the file ended early, inside its pixel rows"};
    const int line = l.topDown ? r : l.height - 1 - r;
    uint8_t* to = &rgb[static_cast<size_t>(line) * static_cast<size_t>(l.width) * 3];
    for (int col = 0; col < l.width; ++col, to += 3) {
      const uint8_t* px = row.data() + static_cast<size_t>(col) * bytes;
      uint32_t v = uint32_t{px[0]} | uint32_t{px[1]} << 8 | uint32_t{px[2]} << 16;
      if (bytes == 4) v |= uint32_t{px[3]} << 24;
      Rgb c{static_cast<uint8_t>(v >> ch.red), static_cast<uint8_t>(v >> ch.green),
            static_cast<uint8_t>(v >> ch.blue)};
      if (ch.alpha >= 0 && ((v >> ch.alpha) & 0xFF) == 0) c = KeyColor;
      to[0] = c.r;
      to[1] = c.g;
      to[2] = c.b;
    }
  }
  return std::nullopt;
}

BmpReadOutcome Refuse(const std::string& path, const Refusal& r) {
  return BmpReadOutcome{Status::Fail("Cannot read " + path + ": " + r.reason + "."), 0, 0};
}

}  // namespace

BmpReadOutcome ReadBmpFile(WorkingState& state, const std::string& path) {
  std::optional<ByteSource> in = ByteSource::OpenFile(path);
  if (!in) return BmpReadOutcome{Status::Fail(PictureOpenFailedMessage(path)), 0, 0};
  return ReadBmpFile(state, *in, path);
}

BmpReadOutcome ReadBmpFile(WorkingState& state, ByteSource& in, const std::string& path) {
  Layout layout;
  if (auto r = ReadLayout(in, &layout)) return Refuse(path, *r);
  // The picture is read whole before BmpFrame is touched, so a refused file changes nothing.
  if (layout.bitCount > 8) {
    if (auto r = ReadDirectPicture(state, in, layout)) return Refuse(path, *r);
    return BmpReadOutcome{Status::Ok(), layout.width, layout.height};
  }
  std::vector<uint8_t> picture(static_cast<size_t>(layout.width) * layout.height * 3);
  std::vector<uint8_t> indices;
  if (layout.bitCount <= 8)
    indices.resize(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height));
  if (auto r = ReadPicture(in, layout, picture, indices)) return Refuse(path, *r);
  StorePicture(state, layout, picture, indices);
  return BmpReadOutcome{Status::Ok(), layout.width, layout.height};
}

Status ReadBmpSheet(ByteSource& in, const std::string& path, int64_t maxPixels,
                    SheetPicture* sheet) {
  Layout layout;
  layout.maxPixels = maxPixels;
  if (auto r = ReadLayout(in, &layout)) return Refuse(path, *r).status;
  SheetPicture read;
  read.width = layout.width;
  read.height = layout.height;
  const size_t pixels = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height);
  read.rgb.resize(pixels * 3);
  if (layout.bitCount > 8) {
    if (auto r = ReadDirectRows(in, layout, read.rgb)) return Refuse(path, *r).status;
  } else {
    read.indices.resize(pixels);
    if (auto r = ReadPicture(in, layout, read.rgb, read.indices)) return Refuse(path, *r).status;
    read.indexed = true;
    for (size_t i = 0; i < layout.table.size() && i < read.table.size(); ++i)
      read.table[i] = layout.table[i];
  }
  *sheet = std::move(read);
  return Status::Ok();
}

}  // namespace kestrup
