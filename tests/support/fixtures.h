// Fixtures built in code: shp files, bitmaps and temporary folders.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/shp_format.h"

namespace kestrup::testing {

using Bytes = std::vector<uint8_t>;

// One image of a fixture file: its header, its coded lines and, optionally, a palette block of
// (index, red, green, blue) entries in 6-bit units, placed right behind the record.
struct FixtureImage {
  ShpImageHeader header;
  Bytes codes;
  bool hasPalette = false;
  std::vector<std::array<uint8_t, 4>> palette;
};

// A whole shp file: magic "1.10", count, table, then each record followed by its block.
Bytes BuildShp(const std::vector<FixtureImage>& images);

// The 61-byte one-image example file: 4 x 2 pixels, line 0 = T 5 5 5, line 1 = T T 7 9, with a
// palette block of index 5 = (63, 0, 0) and index 9 = (0, 0, 63).
Bytes WorkedExampleShp();

// Appends little-endian values.
void PutLong(Bytes& b, int32_t v);
void PutWord(Bytes& b, int32_t v);
// The 24 header bytes of h.
void PutHeader(Bytes& b, const ShpImageHeader& h);
// A header with frame width x height and box left..right x top..bottom.
ShpImageHeader MakeHeader(int width, int height, int left, int top, int right, int bottom);

// A plain 24-bit bottom-up bitmap with the 54-byte header; pixels[line][col] = {r, g, b}.
Bytes Bmp24(const std::vector<std::vector<std::array<uint8_t, 3>>>& pixels);

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The full path of a name inside the folder, as a string.
  std::string Path(const std::string& name) const;
  // Writes bytes to a name inside the folder and returns its full path.
  std::string Write(const std::string& name, const Bytes& bytes) const;

 private:
  std::filesystem::path path_;
};

Bytes ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace kestrup::testing
