/*
 * Codes pixel lines into shp records, assembles a file of unusual images and reads files back
 * through the viewer's loader. VariedSpriteFile lays out its table by hand, since it shares
 * records and palette blocks between images. ShowAll writes a file to a temporary folder, loads it
 * into one working state and copies out each image's result before decoding the next.
 */
#include "support/sprite_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/shp_load.h"

namespace kestrup::testing {
namespace {

constexpr uint8_t T = 255;

struct Record {
  ShpImageHeader header;
  Bytes codes;
};

}  // namespace

// Works greedily from left to right and ends each line with 0, so an empty line is just that 0.
Bytes CodeLines(const std::vector<std::vector<uint8_t>>& lines) {
  Bytes codes;
  for (const std::vector<uint8_t>& line : lines) {
    size_t i = 0;
    while (i < line.size()) {
      // Counts equal indices from i on, up to 127 so that the doubled count still fits a byte. The
      // limit holds for skips too: 200 transparent pixels become skips of 127 and 73.
      size_t same = 1;
      while (i + same < line.size() && line[i + same] == line[i] && same < 127) ++same;
      if (line[i] == T) {
        codes.push_back(1);
        codes.push_back(static_cast<uint8_t>(std::min<size_t>(same, 255)));
        i += same;
      } else if (same >= 3) {
        codes.push_back(static_cast<uint8_t>(2 * same));
        codes.push_back(line[i]);
        i += same;
      } else {
        // The count byte starts at 1 and grows by 2 per index, so n literals give 2n + 1, at most
        // 127 of them. Only a 255 or the line's end stops it earlier, so equal indices after the
        // first stay literals: {1, 5, 5, 5} becomes 9, 1, 5, 5, 5.
        const size_t at = codes.size();
        codes.push_back(1);
        while (i < line.size() && line[i] != T && codes[at] < 255) {
          codes.push_back(line[i++]);
          codes[at] = static_cast<uint8_t>(codes[at] + 2);
        }
      }
    }
    codes.push_back(0);
  }
  return codes;
}

Bytes VariedSpriteFile() {
  std::vector<Record> records;
  // 1: runs, literals, a skip of count 0 and a run of index 255 (decoded as transparent).
  Bytes one = CodeLines({{4, 4, 4, 4}, {0, 1, 2, 3}, {T, 9, 9, T}});
  // The box's fourth line is coded by hand, because CodeLines turns 255 into skips and never emits
  // a skip of 0.
  one.insert(one.end(), {1, 0, 4, 255, 3, 200, 0});
  records.push_back({MakeHeader(6, 4, 1, 0, 4, 3), one});
  records.push_back({MakeHeader(5, 3, 0, 0, 4, 2), CodeLines({{5, 5, 5, 7, 9}, {T, 9}, {7}})});
  records.push_back({MakeHeader(5, 3, 1, 1, 3, 2), CodeLines({{9, 5, 9}, {T, T, 5}})});
  records.push_back(
      {MakeHeader(8, 5, -2, -1, 3, 2), CodeLines({{1, 2}, {T, 3, 3, 3, 3}, {6}, {T, T, 8}})});
  ShpImageHeader five = MakeHeader(20, 10, 3, 2, 5, 4);
  // YOffs sits in the high word and XOffs in the low one: -3 and 7 give 0xFFFD0007. The unsigned
  // casts keep the shift well defined for a negative value.
  five.XYOffs = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(-3)) << 16) | 7);
  records.push_back({five, CodeLines({{11, 12, 13}, {T, 14}, {15, 15, 15}})});
  records.push_back({MakeHeader(4, 1, 700, 0, 703, 0), CodeLines({{20, 21, 22, 23}})});
  // 8: Right is 3, but the first line codes six pixels.
  records.push_back({MakeHeader(6, 2, 0, 0, 3, 1), CodeLines({{30, 31, 32, 33, 34, 35}, {36}})});

  const int32_t count = 8;
  int32_t at = kHeadSize + kTableEntrySize * count;
  Bytes body;
  // The block of images 2 and 3, ahead of every record: 5 and 9 listed, 9 twice (the later wins).
  const int32_t blockAt = at;
  // The body must still be empty here, as blockAt is the offset of its first byte.
  PutLong(body, 3);
  body.insert(body.end(), {5, 63, 0, 0, 9, 1, 2, 3, 9, 0, 0, 63});
  std::vector<int32_t> recordAt;
  for (const Record& r : records) {
    recordAt.push_back(at + static_cast<int32_t>(body.size()));
    PutHeader(body, r.header);
    body.insert(body.end(), r.codes.begin(), r.codes.end());
  }
  // Seven records serve eight images: image 7 reuses recordAt[0], so image 8 takes recordAt[6].
  // The number of rows must equal count, which has already fixed the offsets.
  const std::vector<std::pair<int32_t, int32_t>> table = {
      {recordAt[0], 0}, {recordAt[1], blockAt}, {recordAt[2], blockAt}, {recordAt[3], 0},
      {recordAt[4], 0}, {recordAt[5], 0},       {recordAt[0], 0},       {recordAt[6], 0}};
  Bytes file = {'1', '.', '1', '0'};
  PutLong(file, count);
  for (auto [image, palette] : table) {
    PutLong(file, image);
    PutLong(file, palette);
  }
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<ShownImage> ShowAll(const Bytes& file) {
  const TempDir dir;
  const std::string path = dir.Write("shown.shp", file);
  auto state = std::make_unique<WorkingState>();
  std::vector<ShownImage> shown;
  // A failed load marks the running test as failed and returns an empty list.
  if (!LoadShpFile(*state, path, {}).status) {
    ADD_FAILURE() << "the viewer could not load the file";
    return shown;
  }
  for (int n = 1; n <= state->ImageCount(); ++n) {
    // Added before decoding, so image n stays at index n - 1 even when the viewer refuses it; such
    // an entry keeps its header but has no indices.
    ShownImage& image = shown.emplace_back();
    const ShowOutcome outcome = DecodeForShow(*state, n, false, {});
    image.header = state->CurHeader;
    image.shown = outcome.status.ok && outcome.decoded;
    if (!image.shown) continue;
    image.palette = state->CurPal;
    // Limits the copied area to the frame buffer; a LastCol of -1 or less gives width 0 and no
    // indices.
    const int width = std::clamp(state->CurHeader.LastCol + 1, 0, kFrameWidth);
    const int height = std::clamp(state->CurHeader.LastLine + 1, 0, kFrameHeight);
    for (int line = 0; line < height; ++line)
      for (int col = 0; col < width; ++col) image.indices.push_back(state->FramePixel(col, line));
  }
  return shown;
}

}  // namespace kestrup::testing
