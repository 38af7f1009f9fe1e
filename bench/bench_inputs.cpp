/*
 * Builds the benchmarks' shp files and bitmaps as byte vectors from seeded generators and caches
 * them on disk. For an shp file, random records and palette blocks are made first, LayOut turns
 * their sizes into file offsets, and HeadAndTable writes the part in front of them. The data must
 * then be appended in the very order LayOut assumed, or the table points at the wrong bytes. The
 * path functions at the end each write their file once per process, into a folder whose static
 * owner deletes it at normal exit.
 */
#include "bench_inputs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/shp_format.h"

namespace kestrup::bench {
namespace {

// Appends the low byte first: 640 (0x280) becomes 80 02 00 00. Going through uint32_t keeps the
// shifts well defined for negative values.
void PutLong(Bytes& b, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Keeps only the low 16 bits, so 479 (0x1DF) becomes DF 01 and a larger value than 65535 would be
// cut.
void PutWord(Bytes& b, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  b.push_back(static_cast<uint8_t>(u));
  b.push_back(static_cast<uint8_t>(u >> 8));
}

// Both ends are included, and lo must not exceed hi. The standard leaves the distribution's
// algorithm open, so one seed may give different files under different standard libraries.
int Uniform(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// 16 entries (index, red, green, blue) in 6-bit units for the indices 0, 16, ..., 240.
Bytes RandomPaletteBlock(std::mt19937& rng) {
  Bytes b;
  PutLong(b, 16);
  for (int i = 0; i < 16; ++i) {
    b.push_back(static_cast<uint8_t>(i * 16));
    for (int c = 0; c < 3; ++c) b.push_back(static_cast<uint8_t>(Uniform(rng, 0, 63)));
  }
  return b;
}

// A file laid out as head, table, then each record followed by its palette block (if any).
struct Layout {
  std::vector<int32_t> imageOffsets;
  // Runs parallel to imageOffsets; 0 stands for an image without a palette block.
  std::vector<int32_t> paletteOffsets;
  int64_t size = 0;
};

Layout LayOut(int count, const std::vector<const Bytes*>& records,
              const std::vector<const Bytes*>& blocks) {
  Layout l;
  // HeadAndTable writes 8 bytes and then 8 per image, and the two constants have to agree with
  // that. With two images the first record starts at 24; if it is 100 bytes long and has no block,
  // the second starts at 124. Positions are summed in 64 bits but stored in 32, so offsets must
  // stay below 2 GiB.
  int64_t pos = kHeadSize + static_cast<int64_t>(kTableEntrySize) * count;
  for (int i = 0; i < count; ++i) {
    l.imageOffsets.push_back(static_cast<int32_t>(pos));
    pos += static_cast<int64_t>(records[i]->size());
    if (blocks[i] != nullptr) {
      l.paletteOffsets.push_back(static_cast<int32_t>(pos));
      pos += static_cast<int64_t>(blocks[i]->size());
    } else {
      l.paletteOffsets.push_back(0);
    }
  }
  l.size = pos;
  return l;
}

Bytes HeadAndTable(const Layout& l) {
  Bytes b(kNewFileMagic, kNewFileMagic + 4);
  PutLong(b, static_cast<int32_t>(l.imageOffsets.size()));
  for (size_t i = 0; i < l.imageOffsets.size(); ++i) {
    PutLong(b, l.imageOffsets[i]);
    PutLong(b, l.paletteOffsets[i]);
  }
  return b;
}

// Yields exactly 54 bytes, the offset at which the pixel data of a 24-bit file starts.
// RandomIndexedBmp patches bytes 10, 11 and 28 of the result, so the order and width of these
// fields must not change.
Bytes BmpHead(int width, int height, uint32_t dataSize) {
  Bytes b = {'B', 'M'};
  PutLong(b, static_cast<int32_t>(54 + dataSize));
  PutLong(b, 0);
  PutLong(b, 54);
  PutLong(b, 40);
  PutLong(b, width);
  PutLong(b, height);
  PutWord(b, 1);
  PutWord(b, 24);
  PutLong(b, 0);
  PutLong(b, static_cast<int32_t>(dataSize));
  for (int i = 0; i < 4; ++i) PutLong(b, 0);
  return b;
}

// Lines are stored bottom-up and padded to 4 bytes; `pixel` gives (red, green, blue) of (x, y).
template <typename PixelFn>
Bytes Bmp(int width, int height, PixelFn pixel) {
  // Rounds up to a multiple of 4: 255 pixels take 765 bytes and are padded to 768, while 640
  // pixels take 1920 and need no padding.
  const int row = (width * 3 + 3) & ~3;
  Bytes b = BmpHead(width, height, static_cast<uint32_t>(row * height));
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixel(x, y);
      b.insert(b.end(), {c.b, c.g, c.r});
    }
    b.insert(b.end(), static_cast<size_t>(row - width * 3), 0);
  }
  return b;
}

}  // namespace

void AppendRandomLine(std::mt19937& rng, int width, Bytes& out) {
  int left = width;
  while (left > 0) {
    const int kind = Uniform(rng, 0, 9);
    // Short stretches, so that a line holds many codes of every kind.
    const int n = Uniform(rng, 1, std::min(left, 20));
    // Of ten kinds, two give skips, three runs and five literals. An even code 2n repeats one
    // index n times and an odd code 2n + 1 is followed by n indices: for n = 5 that is 10 and one
    // index, or 11 and five. As n is 1 to 20, these codes stay within 2 to 41 and fit a byte.
    if (kind < 2) {
      out.insert(out.end(), {static_cast<uint8_t>(kSkipCode), static_cast<uint8_t>(n)});
    } else if (kind < 5) {
      out.insert(out.end(),
                 {static_cast<uint8_t>(2 * n), static_cast<uint8_t>(Uniform(rng, 0, 254))});
    } else {
      out.push_back(static_cast<uint8_t>(2 * n + 1));
      for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(Uniform(rng, 0, 254)));
    }
    left -= n;
  }
  out.push_back(kEndOfLine);
}

Bytes RandomImageRecord(std::mt19937& rng, int width, int height) {
  Bytes b;
  // The header stores the last line and column, not the size, so a height of 480 is written as
  // 479. The box's right and bottom edges below are inclusive in the same way.
  PutWord(b, height - 1);
  PutWord(b, width - 1);
  PutLong(b, 0);
  PutLong(b, 0);
  PutLong(b, 0);
  PutLong(b, width - 1);
  PutLong(b, height - 1);
  for (int line = 0; line < height; ++line) AppendRandomLine(rng, width, b);
  return b;
}

Bytes IconShp(int count, int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Bytes> records, blocks;
  std::vector<const Bytes*> recordPtrs, blockPtrs;
  records.reserve(count);
  blocks.reserve(count);
  for (int i = 0; i < count; ++i) {
    records.push_back(RandomImageRecord(rng, width, height));
    blocks.push_back(i % 2 == 1 ? RandomPaletteBlock(rng) : Bytes{});
  }
  // Pointers are taken only once both vectors are complete, so no later growth can move what they
  // point to.
  for (int i = 0; i < count; ++i) {
    recordPtrs.push_back(&records[i]);
    blockPtrs.push_back(blocks[i].empty() ? nullptr : &blocks[i]);
  }
  const Layout l = LayOut(count, recordPtrs, blockPtrs);
  Bytes file = HeadAndTable(l);
  for (int i = 0; i < count; ++i) {
    file.insert(file.end(), records[i].begin(), records[i].end());
    file.insert(file.end(), blocks[i].begin(), blocks[i].end());
  }
  return file;
}

// The single image has index 0, and IconShp gives blocks to odd indices only, so this file has no
// palette block.
Bytes OneImageShp(int width, int height, uint32_t seed) { return IconShp(1, width, height, seed); }

Bytes SharedRecordShp() {
  constexpr int kSkips = 51200;
  Bytes file = {'1', '.', '1', '0'};
  PutLong(file, kMaxImages);
  const int32_t record = kHeadSize + kTableEntrySize * kMaxImages;
  for (int n = 0; n < kMaxImages; ++n) {
    PutLong(file, record);
    PutLong(file, 0);
  }
  // A 1 x 1 frame with its box at (0, 0): LastLine, LastCol, XYOffs, Left, Top, Right, Bottom.
  for (int i = 0; i < 6; ++i) PutLong(file, 0);
  // Together the skips cover 51200 * 255 = 13056000 pixels in a frame one pixel wide, yet the
  // codes take just 102400 bytes because all table entries share them.
  for (int i = 0; i < kSkips; ++i) file.insert(file.end(), {kSkipCode, kMaxSkip});
  return file;
}

bool WriteBigShp(const std::string& path, int64_t minBytes, uint32_t seed) {
  constexpr int kPool = 64;
  std::mt19937 rng(seed);
  const Bytes block = RandomPaletteBlock(rng);
  // One image short of the limit, so that one more can be appended. Records grow until that many,
  // taken in turn from the pool, reach the size asked for.
  constexpr int kCount = kMaxImages - 1;
  std::vector<Bytes> pool;
  std::vector<const Bytes*> records, blocks;
  Layout l;
  // Each round draws a fresh pool from the same generator, so the final records depend on the
  // rounds before. The pointer lists are rebuilt after the pool is full, since clearing it
  // invalidates the old ones. For 64 MB the loop ends once an image averages about 6.7 KB, table
  // entry included.
  for (int height = 8;; height += 8) {
    pool.clear();
    for (int i = 0; i < kPool; ++i) pool.push_back(RandomImageRecord(rng, 128, height));
    records.clear();
    blocks.clear();
    for (int i = 0; i < kCount; ++i) {
      records.push_back(&pool[i % kPool]);
      blocks.push_back(i % 2 == 1 ? &block : nullptr);
    }
    l = LayOut(kCount, records, blocks);
    if (l.size >= minBytes) break;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f) return false;
  const Bytes head = HeadAndTable(l);
  bool ok = std::fwrite(head.data(), 1, head.size(), f.get()) == head.size();
  for (int i = 0; i < kCount && ok; ++i) {
    ok = std::fwrite(records[i]->data(), 1, records[i]->size(), f.get()) == records[i]->size();
    if (ok && blocks[i] != nullptr)
      ok = std::fwrite(blocks[i]->data(), 1, blocks[i]->size(), f.get()) == blocks[i]->size();
  }
  // The handle is released from its owner so that fclose's result can be checked: buffered bytes
  // may fail to reach the disk only here. Closing comes first in the expression, so it happens
  // even when ok is already false.
  return std::fclose(f.release()) == 0 && ok;
}

Bytes RandomColourBmp(int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  // Drawn line by line from the top, in the order FillRandomBmpFrame draws them.
  std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
  // The colours are drawn before Bmp runs because Bmp asks for the bottom line first; drawing
  // inside the callback would put them on other lines than FillRandomBmpFrame does for the same
  // seed.
  for (Rgb& p : pixels) {
    const auto v = static_cast<uint32_t>(rng());  // mt19937 yields 32 bits
    p = Rgb{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
  }
  return Bmp(width, height,
             [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; });
}

Bytes RandomIndexedBmp(int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  const int row = (width + 3) & ~3;
  const uint32_t tableBytes = 256 * 4;
  Bytes b = BmpHead(width, height, tableBytes + static_cast<uint32_t>(row * height));
  // The head of the 24-bit file with 8 bits a pixel, 256 colours and the data behind the table.
  b[10] = static_cast<uint8_t>((54 + tableBytes) & 0xFF);
  // The data offset is 54 + 1024 = 1078, or 0x0436, so byte 10 gets 0x36 and byte 11 gets 0x04;
  // the two bytes above them are already 0.
  b[11] = static_cast<uint8_t>((54 + tableBytes) >> 8);
  b[28] = 8;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint32_t>(rng());
    b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                       static_cast<uint8_t>(v >> 16), 0});
  }
  // Indices are drawn in stored order, so the first ones belong to the bottom line of the picture.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) b.push_back(static_cast<uint8_t>(rng()));
    b.insert(b.end(), static_cast<size_t>(row - width), 0);
  }
  return b;
}

Bytes CandidateBmp(const Palette& palette) {
  return Bmp(255, 1, [&](int x, int) { return palette[x]; });
}

void FillRandomBmpFrame(WorkingState& state, int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int line = 0; line < height; ++line) {
    for (int col = 0; col < width; ++col) {
      const auto v = static_cast<uint32_t>(rng());  // mt19937 yields 32 bits
      state.BmpFrame.Set(col, line,
                         Rgb{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                             static_cast<uint8_t>(v >> 16)});
    }
  }
  // The size goes into both the imported fields and the header template, so a benchmark can call
  // ConvertBitmap without reading a file first. Pixels of BmpFrame outside width x height keep
  // their old colours.
  state.importedBmpWidth = width;
  state.importedBmpHeight = height;
  state.BmpHeaderTemplate.width = width;
  state.BmpHeaderTemplate.height = height;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string MakeScratchDir() {
  namespace fs = std::filesystem;
  std::random_device rd;
  for (;;) {
    fs::path dir = fs::temp_directory_path() / ("kestrup-bench-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory returns true only if it made the folder itself, so a name that is already
    // taken leads to another draw instead of sharing a folder.
    if (fs::create_directory(dir, ec)) return dir.string();
  }
}

namespace {
// A folder that is removed with everything in it when the process ends.
struct OwnedDir {
  std::string path = MakeScratchDir();
  ~OwnedDir() {
    // The error_code overload reports a failed removal without throwing, which would end the
    // process if it happened in this destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

const std::string& BenchDir() {
  static const OwnedDir dir;
  return dir.path;
}

namespace {
// Callers keep the result in a static, so a failed write leaves the path empty for the rest of the
// process and is not tried again.
std::string Written(const std::string& name, const Bytes& bytes) {
  const std::string path = BenchDir() + "/" + name;
  return WriteFile(path, bytes) ? path : std::string();
}
}  // namespace

const std::string& IconShpPath() {
  // The file is generated only on the first call. Size and seed match those in make_inputs.cpp, so
  // both programs build the same icons.shp; the same holds for the random codes, the big file and
  // random.bmp.
  static const std::string path = Written("icons.shp", IconShp(kMaxImages, 60, 50, 21));
  return path;
}

const std::string& RandomCodesShpPath() {
  static const std::string path =
      Written("random_codes.shp", OneImageShp(kFrameWidth, kFrameHeight, 11));
  return path;
}

const std::string& SharedRecordShpPath() {
  static const std::string path = Written("shared_record.shp", SharedRecordShp());
  return path;
}

const std::string& BigShpPath() {
  // WriteBigShp streams to the path itself, so Written, which needs the whole file in memory,
  // cannot be used here.
  static const std::string path = [] {
    const std::string p = BenchDir() + "/big.shp";
    return WriteBigShp(p, kBigShpBytes, 3) ? p : std::string();
  }();
  return path;
}

const std::string& RandomBmpPath() {
  static const std::string path =
      Written("random.bmp", RandomColourBmp(kFrameWidth, kFrameHeight, 1));
  return path;
}

const std::string& RandomIndexedBmpPath() {
  // At 640 pixels a line needs no padding, so the file is 1078 + 307200 = 308278 bytes long.
  static const std::string path =
      Written("random-indexed.bmp", RandomIndexedBmp(kFrameWidth, kFrameHeight, 1));
  return path;
}

}  // namespace kestrup::bench
