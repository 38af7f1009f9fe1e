#include "shp_remap.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "byte_source.h"
#include "sprite_file.h"

namespace kestrup {
namespace {

struct Span {
  int64_t begin = 0;
  int64_t end = 0;  // one past
  bool Overlaps(const Span& o) const { return begin < o.end && o.begin < end; }
};

// Rewrites the index bytes of the coded lines in bytes[codesAt, codesEnd) and counts the pixels
// that change. The codes are walked as the decoder walks them, so a skip's count byte and every
// EndOfLine keep their values.
int64_t RemapCodes(std::vector<uint8_t>& bytes, int64_t codesAt, int64_t codesEnd,
                   const IndexMap& map) {
  int64_t changed = 0;
  const auto remap = [&](int64_t at, int pixels) {
    const uint8_t v = bytes[static_cast<size_t>(at)];
    if (map[v] == v) return;
    bytes[static_cast<size_t>(at)] = map[v];
    changed += pixels;
  };
  int64_t at = codesAt;
  while (at < codesEnd) {
    const int c = bytes[static_cast<size_t>(at++)];
    if (c == kEndOfLine) continue;
    if (c == kSkipCode) {
      ++at;
    } else if (c % 2 == 0) {
      if (at < codesEnd) remap(at, c / 2);
      ++at;
    } else {
      for (int i = 0; i < c / 2 && at < codesEnd; ++i) remap(at++, 1);
    }
  }
  return changed;
}

}  // namespace

Status MakeIndexMap(const std::vector<std::pair<int, int>>& pairs, IndexMap* map) {
  for (int i = 0; i < 256; ++i) (*map)[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  std::array<bool, 256> given{};
  for (const auto& [from, to] : pairs) {
    const std::string pair = std::to_string(from) + ":" + std::to_string(to);
    if (from < 0 || from > 255 || to < 0 || to > 255)
      return Status::Fail("The pair " + pair + " names an index outside 0..255.");
    if (from == kTransparent || to == kTransparent)
      return Status::Fail("The pair " + pair +
                          " uses index 255, the transparent index, which cannot be remapped.");
    if (given[static_cast<size_t>(from)] && (*map)[static_cast<size_t>(from)] != to)
      return Status::Fail("Index " + std::to_string(from) + " is given two targets.");
    given[static_cast<size_t>(from)] = true;
    (*map)[static_cast<size_t>(from)] = static_cast<uint8_t>(to);
  }
  return Status::Ok();
}

RemapOutcome RemapShpFile(std::vector<uint8_t> file, const IndexMap& map, int first, int last,
                          const std::string& name) {
  RemapOutcome outcome;
  ByteSource in = ByteSource::FromMemory(file);
  // The records are measured, not kept: their bytes are the file's own.
  const SpriteFileRead read = ReadSpriteFile(in, name, false);
  if (!read.status) {
    outcome.status = read.status;
    return outcome;
  }
  const SpriteFile& model = read.file;
  const int count = static_cast<int>(model.images.size());
  if (last == 0) last = count;
  if (first < 1 || last > count || first > last) {
    outcome.status =
        Status::Fail("The images " + std::to_string(first) + "-" + std::to_string(last) +
                     " are not within 1-" + std::to_string(count) + " of " + name + ".");
    return outcome;
  }

  // Every record (once per offset), block and the table, swept in file order: a record that
  // overlaps anything else may not change where it lies.
  struct Record {
    Span span;
    size_t owner = 0;  // the first image that uses it
    bool allChosen = true;
    bool anyChosen = false;
    bool overlaps = false;
  };
  std::map<int64_t, Record> byOffset;
  for (size_t k = 0; k < model.images.size(); ++k) {
    const SpriteImage& image = model.images[k];
    const bool chosen = static_cast<int>(k) >= first - 1 && static_cast<int>(k) < last;
    auto [it, isNew] = byOffset.try_emplace(image.offset);
    if (isNew) it->second = {{image.offset, image.offset + image.size}, k};
    it->second.allChosen = it->second.allChosen && chosen;
    it->second.anyChosen = it->second.anyChosen || chosen;
  }
  struct Part {
    Span span;
    Record* record;  // null for the table and the blocks
  };
  std::vector<Part> parts{{{0, kHeadSize + kTableEntrySize * int64_t{count}}, nullptr}};
  for (const SpriteBlock& block : model.blocks)
    parts.push_back(
        {{block.offset, block.offset + 4 + 4 * static_cast<int64_t>(block.entries.size())},
         nullptr});
  for (auto& [offset, record] : byOffset) parts.push_back({record.span, &record});
  std::sort(parts.begin(), parts.end(),
            [](const Part& a, const Part& b) { return a.span.begin < b.span.begin; });
  // A part that starts before the furthest end so far overlaps the part that reaches there.
  const Part* furthest = nullptr;
  for (const Part& part : parts) {
    if (furthest != nullptr && part.span.begin < furthest->span.end) {
      if (part.record != nullptr) part.record->overlaps = true;
      if (furthest->record != nullptr) furthest->record->overlaps = true;
    }
    if (furthest == nullptr || part.span.end > furthest->span.end) furthest = &part;
  }

  std::vector<uint8_t>& bytes = outcome.bytes;
  bytes = std::move(file);
  std::map<int64_t, int64_t> movedTo;
  for (const auto& [offset, record] : byOffset) {
    if (!record.anyChosen) continue;
    const Span span = record.span;
    if (record.allChosen && !record.overlaps) {
      outcome.pixelsChanged += RemapCodes(bytes, span.begin + kImageHeaderSize, span.end, map);
      continue;
    }
    // A copy goes past the end of the file, where a record cut short by the end of the file
    // would read on into it.
    for (const SpriteImage& image : model.images) {
      if (image.complete) continue;
      outcome.status = Status::Fail(
          "Image " + std::to_string(record.owner + 1) + " of " + name +
          " needs a recoloured copy of its record at the end of the file, but the record at byte " +
          std::to_string(image.offset) +
          " is cut short there and would read on into the copy; remap every image that uses the "
          "record, or none.");
      return outcome;
    }
    const int64_t copyAt = static_cast<int64_t>(bytes.size());
    if (copyAt + (span.end - span.begin) > std::numeric_limits<int32_t>::max()) {
      outcome.status = Status::Fail("The recoloured file would be larger than 2 GiB.");
      return outcome;
    }
    // Records changed in place never overlap one that is copied, so its bytes are still the
    // file's; they are taken apart first, since the buffer may move as it grows.
    const std::vector<uint8_t> original(bytes.begin() + span.begin, bytes.begin() + span.end);
    bytes.insert(bytes.end(), original.begin(), original.end());
    outcome.pixelsChanged +=
        RemapCodes(bytes, copyAt + kImageHeaderSize, copyAt + (span.end - span.begin), map);
    movedTo[offset] = copyAt;
    ++outcome.recordsCopied;
  }
  // The chosen images of a moved record point to its copy.
  for (int k = first - 1; k < last; ++k) {
    const auto moved = movedTo.find(model.images[static_cast<size_t>(k)].offset);
    if (moved == movedTo.end()) continue;
    const auto at = static_cast<size_t>(kHeadSize + kTableEntrySize * k);
    const auto v = static_cast<uint32_t>(moved->second);
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  return outcome;
}

}  // namespace kestrup
