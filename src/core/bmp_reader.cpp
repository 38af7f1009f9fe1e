// The bitmap reader: every uncompressed layout that paint programs commonly write (1, 4, 8, 16,
// 24 and 32 bits, any colour masks, Windows and OS/2 headers), and RLE8 and RLE4 compressed ones,
// read into BmpFrame (with the indices of an indexed file kept), or refused with a message that
// names what the file holds.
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

// One channel of a direct-colour pixel: its mask, where the mask starts, how many bits it holds,
// and for up to 8 bits the 8-bit value of each of its values.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  std::array<uint8_t, 256> scale{};
};

// The channels of a direct-colour pixel; alpha has no bits when the file has no alpha channel.
struct Channels {
  Channel red, green, blue, alpha;
};

struct Layout {
  int64_t dataOffset = 0;
  int64_t infoSize = 0;
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bitCount = 0;
  uint32_t compression = kBiRgb;
  bool os2 = false;  // an OS/2 2.x header of 16 to 64 bytes, whose compression 3 and 4 differ
  Channels channels;
  std::vector<Rgb> table;  // indexed files only
  // The table's colours as red, green, blue and a fourth byte, for stores of four bytes.
  std::vector<std::array<uint8_t, 4>> quads;
  int64_t maxPixels = 0;  // a sheet's bound on width x height; 0: the 640 x 480 frame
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

// The Windows headers of 40, 52, 56, 108 and 124 bytes, the 12-byte OS/2 1.x header, and the
// OS/2 2.x header of 64 bytes with the shortened forms that keep only its first fields.
bool IsSupportedInfoSize(int64_t size) {
  return size == 12 || (size >= 16 && size <= 64) || size == 108 || size == 124;
}

bool IsOs2InfoSize(int64_t size) {
  return size >= 16 && size <= 64 && size != 40 && size != 52 && size != 56;
}

std::optional<Refusal> CheckCompression(uint32_t compression, int bitCount, bool os2) {
  if (os2 && compression == 3)
    return Refusal{"Huffman-compressed OS/2 bitmaps are not supported (compression 3)"};
  if (os2 && compression == 4)
    return Refusal{"RLE24-compressed OS/2 bitmaps are not supported (compression 4)"};
  if (os2 && compression > 4)
    return Refusal{"compression " + std::to_string(compression) + " is not supported"};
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
      if (bitCount == 16 || bitCount == 24 || bitCount == 32) return std::nullopt;
      return Refusal{"bit fields (compression " + std::to_string(compression) +
                     ") are not valid in " + std::to_string(bitCount) + "-bit bitmaps"};
    default:
      return Refusal{"compression " + std::to_string(compression) + " is not supported"};
  }
}

// A channel from its mask (0: no channel): where it starts, its width, and the 8-bit value of
// each value when it is 8 bits wide or less, value x 255 / largest value rounded to the nearest.
Channel MakeChannel(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.bits = std::popcount(mask);
  if (c.bits <= 8) {
    const uint32_t largest = (1u << c.bits) - 1;
    for (uint32_t v = 0; v <= largest; ++v)
      c.scale[v] = static_cast<uint8_t>((v * 510 + largest) / (2 * largest));
  }
  return c;
}

// The masks of a pixel without bit fields: 5-5-5 in 16 bits (the top bit unused), one byte each
// for blue, green and red in 24 and 32 bits (the fourth byte of 32 unused).
Channels DefaultChannels(int bitCount) {
  if (bitCount == 16)
    return Channels{MakeChannel(0x7C00), MakeChannel(0x03E0), MakeChannel(0x001F), Channel{}};
  return Channels{MakeChannel(0xFF0000), MakeChannel(0xFF00), MakeChannel(0xFF), Channel{}};
}

// Masks are red, green, blue, alpha. Each colour mask is one stretch of bits inside the pixel,
// and no two masks overlap; alpha 0 means no alpha channel, and a 24-bit pixel has none. Colour
// masks left all 0 (some writers do) mean the pixel's usual layout.
std::optional<Refusal> ChannelsFromMasks(const std::array<uint32_t, 4>& given, int bitCount,
                                         Channels* channels) {
  if (given[0] == 0 && given[1] == 0 && given[2] == 0) {
    *channels = DefaultChannels(bitCount);
    return std::nullopt;
  }
  std::array<uint32_t, 4> masks = given;
  if (bitCount == 24) masks[3] = 0;
  static const char* const kNames[] = {"red", "green", "blue", "alpha"};
  const uint64_t pixelBits = (uint64_t{1} << bitCount) - 1;
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t m = masks[i];
    const std::string name = std::string("its ") + kNames[i] + " mask " + Hex(m);
    if (m == 0) {
      if (i < 3) {
        return Refusal{"its " + std::string(kNames[i]) + " mask is 0, so its pixels hold no " +
                       kNames[i]};
      }
      continue;
    }
    const uint32_t stretch = m >> std::countr_zero(m);
    if ((stretch & (stretch + 1)) != 0) return Refusal{name + " is not one run of adjacent bits"};
    if ((m & ~pixelBits) != 0)
      return Refusal{name + " reaches past the " + std::to_string(bitCount) + " bits of a pixel"};
    for (size_t j = 0; j < i; ++j) {
      if ((masks[j] & m) != 0)
        return Refusal{"its " + std::string(kNames[j]) + " mask " + Hex(masks[j]) + " and " +
                       kNames[i] + " mask " + Hex(m) + " overlap"};
    }
  }
  *channels = Channels{MakeChannel(masks[0]), MakeChannel(masks[1]), MakeChannel(masks[2]),
                       MakeChannel(masks[3])};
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
  for (const Rgb& e : l->table) l->quads.push_back({e.r, e.g, e.b, 0});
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

// A 32-bit field of the info header at file offset `pos`; 0 when a shortened header stops
// before the field ends.
uint32_t InfoField(ByteSource& in, const Layout& l, int64_t pos) {
  return pos + 4 <= kFileHeaderSize + l.infoSize ? U32At(in, pos) : 0;
}

// Reads the size, depth and compression from a 12-byte header (16-bit fields at 18, 20, 22, 24;
// always bottom-up) or from a larger one (32-bit width and height at 18 and 22, planes at 26,
// bits at 28, compression at 30; a negative height means rows stored top-down).
std::optional<Refusal> ReadInfoFields(ByteSource& in, Layout* l) {
  int64_t width = 0;
  int64_t height = 0;
  l->os2 = IsOs2InfoSize(l->infoSize);
  if (l->infoSize == kCoreHeaderSize) {
    width = U16At(in, 18);
    height = U16At(in, 20);
    l->bitCount = static_cast<int>(U16At(in, 24));
    l->compression = kBiRgb;
  } else {
    width = static_cast<int32_t>(U32At(in, 18));
    height = static_cast<int32_t>(U32At(in, 22));
    l->bitCount = static_cast<int>(U16At(in, 28));
    l->compression = InfoField(in, *l, 30);
  }
  if (height < 0) {
    l->topDown = true;
    height = -height;
  }
  if (auto r = CheckSize(width, height, l->maxPixels)) return r;
  l->width = static_cast<int>(width);
  l->height = static_cast<int>(height);
  const int b = l->bitCount;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) {
    return Refusal{std::to_string(b) +
                   "-bit bitmaps are not supported (only 1, 4, 8, 16, 24 and 32 bits per pixel)"};
  }
  if (auto r = CheckCompression(l->compression, b, l->os2)) return r;
  if (l->topDown && IsRle(*l))
    return Refusal{"RLE-compressed bitmaps cannot be stored top-down (negative height)"};
  if (b > 8) l->channels = DefaultChannels(b);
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
    const uint32_t colorsUsed = l->infoSize == kCoreHeaderSize ? 0 : InfoField(in, *l, 46);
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

// DecodeIndexedRow for one depth; a table of every index the depth can hold needs no test. Its
// colours are stored four bytes at a time, the fourth landing on the next pixel, written next;
// the row's last pixel takes three.
template <int kBits>
std::optional<Refusal> DecodeRowOf(const Layout& l, const uint8_t* row, int line, uint8_t* to,
                                   uint8_t* indices) {
  const Rgb* table = l.table.data();
  const auto tableSize = static_cast<int>(l.table.size());
  const int width = tableSize >= (1 << kBits) ? l.width - 1 : 0;
  const std::array<uint8_t, 4>* quads = l.quads.data();
  for (int col = 0; col < width; ++col, to += 3) {
    const int index = IndexAt<kBits>(row, col);
    indices[col] = static_cast<uint8_t>(index);
    std::memcpy(to, quads[index].data(), 4);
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
// reaches keep index 0. Pixels of a run or stretch that pass the row's last column are dropped
// (some writers code every row out to its padded width); pixels above the top row, or a move out
// of the picture, are refused.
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
          for (int i = 0; i < a && col_ < l_.width; ++i) Put(i % 2 == 0 ? b >> 4 : b & 0xF);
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
  // Refused unless the current row lies inside the picture.
  std::optional<Refusal> Room(int n) const {
    if (row_ < l_.height) return std::nullopt;
    return Refusal{"a run of " + std::to_string(n) + " pixels in its compressed pixels leaves " +
                   "the picture at row " + std::to_string(row_) + ", column " +
                   std::to_string(col_)};
  }

  // One pixel, dropped past the row's last column, where the position then stays.
  void Put(int index) {
    if (col_ >= l_.width) return;
    const int line = l_.height - 1 - row_;
    indices_[static_cast<size_t>(line) * l_.width + col_] = static_cast<uint8_t>(index);
    ++col_;
  }

  // `n` pixels of one index in a row that Room has let in, cut at the row's last column.
  void PutRun(int n, uint8_t index) {
    const int kept = std::min(n, l_.width - col_);
    const int line = l_.height - 1 - row_;
    std::fill_n(&indices_[static_cast<size_t>(line) * l_.width + col_], kept, index);
    col_ += kept;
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

// The 8-bit value of a channel of pixel value `v`: as it stands when 8 bits wide, through the
// channel's table when narrower, and rounded from value x 255 / largest value when wider.
inline uint8_t ChannelValue(const Channel& c, uint32_t v) {
  const uint32_t q = (v & c.mask) >> c.shift;
  if (c.bits <= 8) return c.scale[q];
  const uint64_t largest = (uint64_t{1} << c.bits) - 1;
  return static_cast<uint8_t>((uint64_t{q} * 510 + largest) / (2 * largest));
}

// Pixel `px` of `bytes` bytes (little-endian) as red, green and blue at `to`, through the
// channels' masks; a fully transparent pixel of a file with an alpha channel becomes the key
// colour.
inline void StoreChannelPixel(const Channels& ch, bool hasAlpha, const uint8_t* px, size_t bytes,
                              uint8_t* to) {
  uint32_t v = uint32_t{px[0]} | uint32_t{px[1]} << 8;
  if (bytes >= 3) v |= uint32_t{px[2]} << 16;
  if (bytes == 4) v |= uint32_t{px[3]} << 24;
  Rgb c{ChannelValue(ch.red, v), ChannelValue(ch.green, v), ChannelValue(ch.blue, v)};
  if (hasAlpha && (v & ch.alpha.mask) == 0) c = KeyColor;
  to[0] = c.r;
  to[1] = c.g;
  to[2] = c.b;
}

// Any other 16-, 24- or 32-bit layout of the block's lines, through the channels' masks.
void StoreChannelBlock(ColumnsOut out, const Layout& l, const uint8_t* const* from, int n,
                       int top) {
  const Channels& ch = l.channels;
  const size_t bytes = static_cast<size_t>(l.bitCount / 8);
  const bool hasAlpha = ch.alpha.mask != 0;
  for (int col = 0; col < l.width; ++col) {
    uint8_t* to = out.base + static_cast<size_t>(col) * out.stride + static_cast<size_t>(top) * 3;
    for (int i = 0; i < n; ++i, to += 3) {
      StoreChannelPixel(ch, hasAlpha, from[i] + static_cast<size_t>(col) * bytes, bytes, to);
    }
  }
}

// The pixels of a 16-, 24- or 32-bit file, red, green, blue and column-major, into BmpFrame only
// once every row has been read, so that a file cut short changes nothing. A picture of the whole
// frame is read into a frame of its own that then takes BmpFrame's place; a smaller one into a
// buffer of its size, whose columns are then copied, so that the frame beyond it keeps what it
// held. Rows are read a block at a time into a buffer that stays in the cache, with one byte to
// spare behind them for the four-byte loads.
std::optional<Refusal> ReadDirectPicture(WorkingState& state, ByteSource& in, const Layout& l) {
  const bool plain = l.bitCount == 24 && l.channels.red.mask == 0xFF0000 &&
                     l.channels.green.mask == 0xFF00 && l.channels.blue.mask == 0xFF;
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

// The rows of a 16-, 24- or 32-bit file, red, green, blue and line-major, through the channels'
// masks; a fully transparent pixel of a file with an alpha channel becomes the key colour.
std::optional<Refusal> ReadDirectRows(ByteSource& in, const Layout& l, std::vector<uint8_t>& rgb) {
  const Channels& ch = l.channels;
  const size_t bytes = static_cast<size_t>(l.bitCount / 8);
  const bool hasAlpha = ch.alpha.mask != 0;
  std::vector<uint8_t> row(static_cast<size_t>(RowBytesUsed(l)));
  for (int r = 0; r < l.height; ++r) {
    if (in.ReadAt(l.dataOffset + RowSize(l) * r, row.data(), row.size()) != row.size())
      return Refusal{"the file ended early, inside its pixel rows"};
    const int line = l.topDown ? r : l.height - 1 - r;
    uint8_t* to = &rgb[static_cast<size_t>(line) * static_cast<size_t>(l.width) * 3];
    for (int col = 0; col < l.width; ++col, to += 3) {
      StoreChannelPixel(ch, hasAlpha, row.data() + static_cast<size_t>(col) * bytes, bytes, to);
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
