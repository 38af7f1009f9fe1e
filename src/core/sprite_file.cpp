/*
 * Turns a shp file into an editable model and lays a model out again as bytes. Reading goes from
 * the head through the offset table to the records, whose length comes from decoding their lines,
 * and entries with equal offsets become one shared record or block. Writing first checks the
 * model, then computes where the parts go, then emits head, table and parts. WrittenOrder decides
 * the sequence both for the computed offsets and for the bytes that follow, so the two must keep
 * using it together. The sharing indexes are a single step deep: a shared record belongs to an
 * image that holds its own.
 */
#include "sprite_file.h"

#include <algorithm>
#include <limits>
#include <map>

#include "shp_reader.h"

namespace kestrup {
namespace {

// A 32-bit count and four bytes an entry, so 3 entries take 16 bytes. This must equal what
// AssembleSpriteFile writes for a block, or the offsets of the parts behind it would be wrong.
int64_t BlockSize(const SpriteBlock& block) {
  return 4 + 4 * static_cast<int64_t>(block.entries.size());
}

// Reads `count` bytes from `at`; fewer when the source ends first.
std::vector<uint8_t> ReadBytes(ByteSource& in, int64_t at, int64_t count) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(count));
  in.Seek(at);
  for (int64_t i = 0; i < count; ++i) {
    const int b = in.ReadByte();
    if (b < 0) break;
    bytes.push_back(static_cast<uint8_t>(b));
  }
  return bytes;
}

// A block's entries as the reader takes them: none for a count of 0 or less, and no more than
// the file holds, so a huge count ends at the end of the file.
PaletteBlockEntries ReadBlockEntries(ByteSource& in, int64_t at) {
  PaletteBlockEntries entries;
  in.Seek(at);
  const int32_t count = in.ReadLong();
  for (int32_t i = 0; i < count; ++i) {
    PaletteEntry e{};
    bool whole = true;
    for (uint8_t& b : e) {
      const int v = in.ReadByte();
      whole = whole && v >= 0;
      b = static_cast<uint8_t>(v);
    }
    // An entry cut by the end of the file is dropped rather than kept with made-up components.
    if (!whole) break;
    entries.push_back(e);
  }
  return entries;
}

std::string ImageLabel(size_t k) { return "image " + std::to_string(k + 1); }

// Where every record and block goes, in WrittenOrder behind the table. The last element of
// `blockAt` is the end of the file.
void Layout(const SpriteFile& file, const std::vector<int64_t>& recordSizes,
            std::vector<int64_t>* recordAt, std::vector<int64_t>* blockAt) {
  // Two images with records of 30 and 40 bytes and a block of 2 entries: the head and table take 8
  // + 16 bytes, so the records go to 24 and 54, the block to 94, and the end is 106.
  int64_t at = kHeadSize + kTableEntrySize * static_cast<int64_t>(file.images.size());
  recordAt->assign(file.images.size(), 0);
  blockAt->assign(file.blocks.size() + 1, 0);
  for (const FilePart& part : WrittenOrder(file)) {
    const auto i = static_cast<size_t>(part.index);
    if (part.block) {
      (*blockAt)[i] = at;
      at += BlockSize(file.blocks[i]);
    } else {
      (*recordAt)[i] = at;
      at += recordSizes[i];
    }
  }
  // Done after the loop because the holder's place is known only once the parts are placed. One
  // step is enough, as CheckModel refuses a chain of shared records.
  for (size_t k = 0; k < file.images.size(); ++k)
    if (file.images[k].sameRecordAs >= 0)
      (*recordAt)[k] = (*recordAt)[static_cast<size_t>(file.images[k].sameRecordAs)];
  blockAt->back() = at;
}

// An image that shares a record gets size 0, which Layout does not use; the element keeps the
// indexes in line with the images.
std::vector<int64_t> RecordSizes(const SpriteFile& file) {
  std::vector<int64_t> sizes;
  for (const SpriteImage& image : file.images)
    sizes.push_back(static_cast<int64_t>(image.record.size()));
  return sizes;
}

// Returns the reason the model cannot be written, or an empty text. The indexes are checked before
// Layout runs, because Layout follows sameRecordAs without a test of its own.
std::string CheckModel(const SpriteFile& file, const std::vector<int64_t>& recordSizes) {
  if (file.images.empty()) return "A shp file needs at least one image.";
  if (Status counted = CheckImageCount(file.images.size()); !counted) return counted.message;
  for (size_t k = 0; k < file.images.size(); ++k) {
    const SpriteImage& image = file.images[k];
    if (image.block < -1 || image.block >= static_cast<int>(file.blocks.size()))
      return "Image " + std::to_string(k + 1) + " points to a palette block that does not exist.";
    // A shared record is one an earlier image holds itself.
    if (image.sameRecordAs >= 0 &&
        (image.sameRecordAs >= static_cast<int>(k) ||
         file.images[static_cast<size_t>(image.sameRecordAs)].sameRecordAs >= 0))
      return "Image " + std::to_string(k + 1) + " shares the record of an image that has none.";
  }
  // The layout is summed in 64 bits, so a file that is too large is noticed here, before its
  // offsets are cut to the 32 bits of the table.
  std::vector<int64_t> recordAt, blockAt;
  Layout(file, recordSizes, &recordAt, &blockAt);
  return CheckFileEnd(blockAt.back()).message;
}

}  // namespace

CodedExtent MeasureCodedLines(ByteSource& in, int64_t codesAt, const ShpImageHeader& h) {
  // The same lines the decoder reads: with a negative Top the image moves down by |Top| lines.
  int64_t line = h.Top < 0 ? 0 : h.Top;
  const int64_t lastLine = h.Top < 0 ? static_cast<int64_t>(h.Bottom) - h.Top : h.Bottom;
  in.Seek(codesAt);
  CodedExtent extent;
  for (;;) {
    const int c = in.ReadByte();
    if (c < 0) break;
    bool whole = true;
    // Operand bytes must be consumed with their code, or one of them could be taken for an
    // EndOfLine. The skip code is tested first so that it is not treated as a run or a literal; an
    // ordinary odd code such as 7 is followed by 7 / 2 = 3 literal bytes.
    if (c == kSkipCode || (c != kEndOfLine && c % 2 == 0)) {
      whole = in.ReadByte() >= 0;  // the count of a skip, the index of a run
    } else if (c == kEndOfLine) {
      ++line;
    } else {
      for (int i = 0; whole && i < c / 2; ++i) whole = in.ReadByte() >= 0;
    }
    if (!whole) break;
    // The test follows every code, so the first code always belongs to the image.
    if (line > lastLine) {
      extent.complete = true;
      break;
    }
  }
  // Bytes of a code cut short by the end of the source still count, but the position is held to
  // the source's size.
  extent.bytes = std::min(in.Tell(), in.Size()) - codesAt;
  return extent;
}

std::array<uint8_t, kImageHeaderSize> HeaderBytes(const ShpImageHeader& h) {
  std::array<uint8_t, kImageHeaderSize> b{};
  const auto put = [&b](size_t at, int32_t v, int bytes) {
    // Unsigned, so that negative values split into their two's complement bytes: -2 in a 16-bit
    // field is stored as FE FF.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < bytes; ++i)
      b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
  };
  put(0, h.LastLine, 2);
  put(2, h.LastCol, 2);
  put(4, h.XYOffs, 4);
  put(8, h.Left, 4);
  put(12, h.Top, 4);
  put(16, h.Right, 4);
  put(20, h.Bottom, 4);
  return b;
}

ShpImageHeader HeaderOfRecord(std::span<const uint8_t> record) {
  ByteSource in = ByteSource::FromMemory(record);
  return ReadHeaderAt(in, 0);
}

// Relies on the offset and size ReadSpriteFile measured, so `in` must still give the same file. A
// source that ends sooner yields a shorter record.
std::vector<uint8_t> ReadRecord(ByteSource& in, const SpriteFile& file, size_t k) {
  const int from = file.images[k].sameRecordAs;
  const SpriteImage& holder = from < 0 ? file.images[k] : file.images[static_cast<size_t>(from)];
  std::vector<uint8_t> record(static_cast<size_t>(holder.size));
  in.Seek(holder.offset);
  record.resize(in.Read(record.data(), record.size()));
  return record;
}

SpriteFileRead ReadSpriteFile(ByteSource& in, const std::string& name, bool withRecords) {
  SpriteFileRead result;
  // The result goes back with whatever was read so far, so a caller must look at the status before
  // using the file.
  const auto fail = [&result](std::string text) {
    result.status = Status::Fail(std::move(text));
    return result;
  };
  if (in.Size() < kHeadSize) return fail("File " + name + " is too short to be a shp file.");
  in.Seek(0);
  for (uint8_t& b : result.file.magic) b = static_cast<uint8_t>(in.ReadByte());
  const int32_t count = in.ReadLong();
  if (count <= 0) return fail(name + " holds no images.");
  if (count > kMaxImages)
    return fail(name + " declares " + TooManyImagesText(static_cast<size_t>(count)) + ".");
  // Checked before the table is read, and in 64 bits; the count is already known to be within 1 to
  // kMaxImages.
  if (kHeadSize + int64_t{kTableEntrySize} * count > in.Size())
    return fail("The offset table of " + name + " runs past the end of the file.");

  // The whole table is taken first, because reading records and blocks moves the position of the
  // same source.
  std::vector<int32_t> imageAt(static_cast<size_t>(count)), paletteAt(static_cast<size_t>(count));
  for (size_t k = 0; k < imageAt.size(); ++k) {
    imageAt[k] = in.ReadLong();
    paletteAt[k] = in.ReadLong();
  }
  // Both maps go from a file offset to the index of the first image or block found there. Sharing
  // is recognised by equal offsets alone, not by equal contents.
  std::map<int32_t, int> firstWithRecord;
  std::map<int32_t, int> blockAt;
  SpriteFile& file = result.file;
  file.images.resize(imageAt.size());
  for (size_t k = 0; k < imageAt.size(); ++k) {
    SpriteImage& image = file.images[k];
    image.offset = imageAt[k];
    if (imageAt[k] < 0 || imageAt[k] + int64_t{kImageHeaderSize} > in.Size())
      return fail("The record of " + ImageLabel(k) + " of " + name +
                  " starts outside the file (at byte " + std::to_string(imageAt[k]) + ").");
    // With image offsets 100, 300, 100 the third image gets sameRecordAs 0. The map keeps the
    // first image at an offset, so the index names an earlier image that holds its record, as
    // CheckModel demands.
    const auto [shared, isNew] = firstWithRecord.try_emplace(imageAt[k], static_cast<int>(k));
    if (!isNew) {
      image.sameRecordAs = shared->second;
      image.header = file.images[static_cast<size_t>(shared->second)].header;
      image.size = file.images[static_cast<size_t>(shared->second)].size;
      image.complete = file.images[static_cast<size_t>(shared->second)].complete;
    } else {
      // The header has to come first, since its Top and Bottom tell how many lines to measure. The
      // record is then read again in full, or dropped when only its offset and size are wanted.
      image.record = ReadBytes(in, imageAt[k], kImageHeaderSize);
      image.header = HeaderOfRecord(image.record);
      const CodedExtent codes = MeasureCodedLines(in, imageAt[k] + kImageHeaderSize, image.header);
      image.size = kImageHeaderSize + codes.bytes;
      if (withRecords)
        image.record = ReadBytes(in, imageAt[k], image.size);
      else
        image.record.clear();
      image.complete = codes.complete;
    }
    // A palette offset of 0 or less means the image has no block of its own.
    if (paletteAt[k] > 0) {
      // The index offered is the one the new block gets from the push_back below, so map and
      // vector stay in step.
      const auto [known, isNewBlock] =
          blockAt.try_emplace(paletteAt[k], static_cast<int>(file.blocks.size()));
      if (isNewBlock) {
        SpriteBlock block;
        block.offset = paletteAt[k];
        block.entries = ReadBlockEntries(in, paletteAt[k]);
        file.blocks.push_back(std::move(block));
      }
      image.block = known->second;
      file.blocks[static_cast<size_t>(image.block)].images.push_back(static_cast<int>(k));
    }
  }
  return result;
}

// An entry of 5, 63, 0, 10 makes colour 5 the RGB value 252, 0, 40. A block index out of range
// falls back to the full palette, like -1.
Palette ShownPalette(const std::vector<SpriteBlock>& blocks, int block, const Palette& fullPal) {
  Palette shown = fullPal;
  if (block >= 0 && block < static_cast<int>(blocks.size())) {
    shown.fill(Rgb{0, 0, 0});
    // A later entry for the same index overwrites an earlier one; a byte above 63 wraps.
    for (const PaletteEntry& e : blocks[static_cast<size_t>(block)].entries)
      shown[e[0]] = Rgb{static_cast<uint8_t>(e[1] * 4), static_cast<uint8_t>(e[2] * 4),
                        static_cast<uint8_t>(e[3] * 4)};
  }
  // Set last, so that neither a block entry nor the full palette can change the transparent
  // colour.
  shown[kTransparent] = KeyColor;
  return shown;
}

std::vector<FilePart> PartsInFileOrder(const SpriteFile& file) {
  std::vector<std::pair<int64_t, FilePart>> starts;
  for (size_t k = 0; k < file.images.size(); ++k)
    if (file.images[k].sameRecordAs < 0)
      starts.push_back({file.images[k].offset, FilePart{false, static_cast<int>(k)}});
  for (size_t b = 0; b < file.blocks.size(); ++b)
    starts.push_back({file.blocks[b].offset, FilePart{true, static_cast<int>(b)}});
  // Records were added before blocks, and a stable sort keeps them first where both start at the
  // same offset.
  std::stable_sort(starts.begin(), starts.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<FilePart> parts;
  for (const auto& [at, part] : starts) parts.push_back(part);
  return parts;
}

// Gives each held record and each block exactly once, so Layout finds a place for all of them.
// With three images, one block and an order of block 0, image 1, the result is block 0, image 1,
// image 0, image 2.
std::vector<FilePart> WrittenOrder(const SpriteFile& file) {
  std::vector<bool> recordPlaced(file.images.size()), blockPlaced(file.blocks.size());
  std::vector<FilePart> parts;
  const auto place = [&](const FilePart& part) {
    if (part.index < 0) return;
    const auto i = static_cast<size_t>(part.index);
    // Passes over an index the file has not, a part already placed, and the record of an image
    // that now shares another's.
    if (part.block
            ? i >= blockPlaced.size() || blockPlaced[i]
            : i >= recordPlaced.size() || recordPlaced[i] || file.images[i].sameRecordAs >= 0)
      return;
    (part.block ? blockPlaced : recordPlaced)[i] = true;
    parts.push_back(part);
  };
  for (const FilePart& part : file.order) place(part);
  for (size_t k = 0; k < file.images.size(); ++k) place(FilePart{false, static_cast<int>(k)});
  for (size_t b = 0; b < file.blocks.size(); ++b) place(FilePart{true, static_cast<int>(b)});
  return parts;
}

// The table comes before the parts, so the offsets are computed from `recordSizes` in advance.
// `writeRecord` must therefore write exactly that many bytes, or the offsets behind the record
// would not match.
Status AssembleSpriteFile(const SpriteFile& file, const std::vector<int64_t>& recordSizes,
                          const std::function<bool(size_t, ByteSink&)>& writeRecord,
                          ByteSink& out) {
  if (std::string problem = CheckModel(file, recordSizes); !problem.empty())
    return Status::Fail(problem);
  std::vector<int64_t> recordAt, blockAt;
  Layout(file, recordSizes, &recordAt, &blockAt);
  bool ok = out.Write(file.magic.data(), file.magic.size()) &&
            out.PutLong(static_cast<int32_t>(file.images.size()));
  // After a failed write `ok` stays false and nothing more is sent to the sink.
  for (size_t k = 0; ok && k < file.images.size(); ++k) {
    const int block = file.images[k].block;
    ok = out.PutLong(static_cast<int32_t>(recordAt[k])) &&
         out.PutLong(block < 0 ? 0 : static_cast<int32_t>(blockAt[static_cast<size_t>(block)]));
  }
  for (const FilePart& part : WrittenOrder(file)) {
    if (!ok) break;
    if (!part.block) {
      ok = writeRecord(static_cast<size_t>(part.index), out);
      continue;
    }
    const SpriteBlock& block = file.blocks[static_cast<size_t>(part.index)];
    ok = out.PutLong(static_cast<int32_t>(block.entries.size()));
    for (const PaletteEntry& e : block.entries) ok = ok && out.Write(e.data(), e.size());
  }
  return ok ? Status::Ok() : out.Failure();
}

// Takes the record bytes as they are and does not look at image.header, so a changed header must
// be put into the record too. The model must have been read with its records, since without them
// the sizes here are 0.
Status AssembleSpriteFile(const SpriteFile& file, ByteSink& out) {
  return AssembleSpriteFile(
      file, RecordSizes(file),
      [&file](size_t k, ByteSink& sink) { return sink.Write(file.images[k].record); }, out);
}

Status WriteSpriteFile(const SpriteFile& file, const std::string& path) {
  // Checked before the output is opened, so a model that cannot be written is refused without
  // starting a file.
  if (std::string problem = CheckModel(file, RecordSizes(file)); !problem.empty())
    return Status::Fail(problem);
  return WriteFileWhole(path, OpenFailedMessage(path), Durability::kSynced,
                        [&file](AtomicFile& out) { return AssembleSpriteFile(file, out); });
}

}  // namespace kestrup
