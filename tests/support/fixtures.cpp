/*
 * Builds shp and bmp files as byte vectors and gives tests a folder to put them in. The Put
 * helpers only append, so the order of calls is the layout of the file. BuildShp collects records
 * and palette blocks in a body first, noting their offsets, then writes the head and table in
 * front of it.
 */
#include "support/fixtures.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace kestrup::testing {

void PutLong(Bytes& b, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Keeps only the low 16 bits: -1 becomes FF FF, and 65536 becomes 00 00.
void PutWord(Bytes& b, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  b.push_back(static_cast<uint8_t>(u));
  b.push_back(static_cast<uint8_t>(u >> 8));
}

void PutHeader(Bytes& b, const ShpImageHeader& h) {
  PutWord(b, h.LastLine);
  PutWord(b, h.LastCol);
  PutLong(b, h.XYOffs);
  PutLong(b, h.Left);
  PutLong(b, h.Top);
  PutLong(b, h.Right);
  PutLong(b, h.Bottom);
}

// The header holds last indices, not sizes, so a width of 4 gives LastCol 3. XYOffs is left as
// ShpImageHeader initialises it.
ShpImageHeader MakeHeader(int width, int height, int left, int top, int right, int bottom) {
  ShpImageHeader h;
  h.LastLine = height - 1;
  h.LastCol = width - 1;
  h.Left = left;
  h.Top = top;
  h.Right = right;
  h.Bottom = bottom;
  return h;
}

Bytes BuildShp(const std::vector<FixtureImage>& images) {
  const auto count = static_cast<int32_t>(images.size());
  Bytes body;
  std::vector<std::pair<int32_t, int32_t>> table;
  // File offset of the first body byte; adding body.size() gives the offset of the next byte to be
  // appended. This holds only while the head and table written below take exactly this many bytes.
  int32_t at = kHeadSize + kTableEntrySize * count;
  for (const FixtureImage& img : images) {
    const int32_t imageOffset = at + static_cast<int32_t>(body.size());
    PutHeader(body, img.header);
    body.insert(body.end(), img.codes.begin(), img.codes.end());
    // An offset of 0 in the table stands for no palette block. A set hasPalette with an empty
    // palette still writes a block, made of the count 0 alone.
    int32_t paletteOffset = 0;
    if (img.hasPalette) {
      paletteOffset = at + static_cast<int32_t>(body.size());
      PutLong(body, static_cast<int32_t>(img.palette.size()));
      for (const auto& e : img.palette) body.insert(body.end(), e.begin(), e.end());
    }
    table.emplace_back(imageOffset, paletteOffset);
  }
  Bytes file = {'1', '.', '1', '0'};
  PutLong(file, count);
  for (auto [i, p] : table) {
    PutLong(file, i);
    PutLong(file, p);
  }
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

Bytes WorkedExampleShp() {
  FixtureImage img;
  img.header = MakeHeader(4, 2, 1, 0, 3, 1);
  img.codes = {0x06, 0x05, 0x00, 0x01, 0x01, 0x05, 0x07, 0x09, 0x00};
  img.hasPalette = true;
  img.palette = {{5, 63, 0, 0}, {9, 0, 0, 63}};
  return BuildShp({img});
}

Bytes Bmp24(const std::vector<std::vector<std::array<uint8_t, 3>>>& pixels) {
  const int height = static_cast<int>(pixels.size());
  // The first row sets the width, so every other row needs at least as many pixels.
  const int width = height > 0 ? static_cast<int>(pixels[0].size()) : 0;
  // Bitmap rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and are stored as 12.
  const int rowSize = (width * 3 + 3) / 4 * 4;
  Bytes b = {'B', 'M'};
  PutLong(b, 54 + rowSize * height);
  PutLong(b, 0);
  PutLong(b, 54);
  PutLong(b, 40);
  PutLong(b, width);
  PutLong(b, height);
  PutWord(b, 1);
  PutWord(b, 24);
  PutLong(b, 0);
  PutLong(b, rowSize * height);
  for (int i = 0; i < 4; ++i) PutLong(b, 0);
  // A positive height means the bottom row comes first, and each pixel is stored blue, green, red.
  for (int line = height - 1; line >= 0; --line) {
    for (int col = 0; col < width; ++col) {
      const auto& p = pixels[line][col];
      b.push_back(p[2]);
      b.push_back(p[1]);
      b.push_back(p[0]);
    }
    for (int pad = width * 3; pad < rowSize; ++pad) b.push_back(0);
  }
  return b;
}

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("kestrup-test-" + std::to_string(rd()));
    std::error_code ec;
    // Returns false when the folder already exists, so a name in use leads to another attempt and
    // the destructor never deletes a folder that this object did not create.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overload reports a failure here instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Path(const std::string& name) const { return (path_ / name).string(); }

std::string TempDir::Write(const std::string& name, const Bytes& bytes) const {
  const std::string p = Path(name);
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return p;
}

// A file that cannot be opened gives an empty vector, just like an empty file.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace kestrup::testing
