/*
 * Builds shp test input in memory, as FixtureImage values or as finished file bytes.
 * SharedRecordShp writes its bytes directly, while EditRoadImages goes through BuildShp. In the
 * line codes, an even code 2n repeats the next byte n times and 0 ends the line.
 */
#include "support/shp_images.h"

#include <algorithm>
#include <utility>

namespace kestrup::testing {

FixtureImage SolidImage(int width, int height, uint8_t index,
                        std::vector<std::array<uint8_t, 4>> palette) {
  FixtureImage img;
  img.header = MakeHeader(width, height, 0, 0, width - 1, height - 1);
  for (int line = 0; line < height; ++line) {
    for (int left = width; left > 0;) {
      // 127 is the longest run whose doubled code fits a byte (254); 128 would wrap to 0, the end
      // of a line. Width 300 gives runs of 127, 127 and 46.
      const int run = std::min(left, 127);
      img.codes.push_back(static_cast<uint8_t>(run * 2));
      img.codes.push_back(index);
      left -= run;
    }
    img.codes.push_back(0);
  }
  // Must precede the move, which empties `palette`.
  img.hasPalette = !palette.empty();
  img.palette = std::move(palette);
  return img;
}

std::vector<FixtureImage> SolidImages(int count, int width, int height) {
  std::vector<FixtureImage> images;
  for (int n = 1; n <= count; ++n)
    images.push_back(SolidImage(width, height, static_cast<uint8_t>(n % 250)));
  return images;
}

Bytes SharedRecordShp(int entries, int skips) {
  Bytes file = {'1', '.', '1', '0'};
  PutLong(file, entries);
  // Offset just behind the table, so the header must follow the last entry directly.
  const int32_t record = kHeadSize + kTableEntrySize * entries;
  for (int n = 0; n < entries; ++n) {
    PutLong(file, record);
    PutLong(file, 0);
  }
  PutHeader(file, MakeHeader(1, 1, 0, 0, 0, 0));
  for (int i = 0; i < skips; ++i) file.insert(file.end(), {kSkipCode, kMaxSkip});
  return file;
}

Bytes EditRoadImages() {
  FixtureImage first;
  first.header = MakeHeader(4, 3, 0, 0, 3, 2);
  first.codes = {8, 20, 0, 8, 20, 0, 8, 20, 0};
  FixtureImage second;
  second.header = MakeHeader(6, 4, 1, 1, 4, 2);
  // The odd code 9 (2 * 4 + 1) copies the next four bytes as they are.
  second.codes = {9, 2, 3, 4, 5, 0, 8, 12, 0};
  FixtureImage third;
  third.header = MakeHeader(5, 5, 0, 0, 4, 4);
  for (int line = 0; line < 5; ++line) third.codes.insert(third.codes.end(), {10, 7, 0});
  third.hasPalette = true;
  third.palette = {{7, 10, 20, 30}};
  return BuildShp({first, second, third});
}

}  // namespace kestrup::testing
