// A whole shp file as a model of its parts: the magic, every image's header and record, the
// palette blocks (each once, with the images that use it) and which images share one record.
// Reading it takes every record exactly as far as its coded lines reach; writing it lays the
// parts out again as the game's own files are, sharing blocks and records as the model says.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "byte_source.h"
#include "shp_build.h"
#include "shp_format.h"
#include "status.h"
#include "working_state.h"

namespace kestrup {

struct SpriteImage {
  ShpImageHeader header;
  // The record: the 24 header bytes and the coded lines up to the EndOfLine of the last line (or
  // the end of the file). Empty when the image shares the record of an earlier image.
  std::vector<uint8_t> record;
  int sameRecordAs = -1;  // the earlier image (0-based) whose record this one shares; -1: none
  int block = -1;         // the palette block (0-based); -1: shown with the full palette
  int64_t offset = 0;     // where the record starts in the file it was read from
  int64_t size = 0;       // the record's size in the file it was read from
  bool complete = true;   // false when the end of the file cut the coded lines short
};

struct SpriteBlock {
  PaletteBlockEntries entries;  // exactly as stored: index, then red, green, blue in 6-bit units
  std::vector<int> images;      // the images (0-based) that use it, in table order
  int64_t offset = 0;           // where the block starts in the file it was read from
};

// A part of the file behind the table: the record an image holds, or a palette block.
struct FilePart {
  bool block = false;
  int index = 0;  // the image (0-based) or the block (0-based)
  friend bool operator==(const FilePart&, const FilePart&) = default;
};

struct SpriteFile {
  std::array<uint8_t, 4> magic{'1', '.', '1', '0'};
  std::vector<SpriteImage> images;
  std::vector<SpriteBlock> blocks;
  // The order the parts are written in. Empty, or where it leaves parts out: the records in
  // table order, then the blocks; a part it names that the file has not (a record now shared)
  // is passed over.
  std::vector<FilePart> order;

  // The record bytes image k is drawn from, its own or the shared one.
  const std::vector<uint8_t>& RecordOf(size_t k) const {
    const int from = images[k].sameRecordAs;
    return from < 0 ? images[k].record : images[static_cast<size_t>(from)].record;
  }
};

struct SpriteFileRead {
  Status status;  // names the file and what is wrong with it
  SpriteFile file;
};

// Reads the whole model of a shp file. Refused: a file too short for its head, no images, more
// than 10000, a table or an image header that lies past the end of the file. `name` names the
// file in the messages.
// Without `withRecords` every record is measured but not kept: ReadRecord reads it when needed.
SpriteFileRead ReadSpriteFile(ByteSource& in, const std::string& name, bool withRecords = true);

// The record image k of a file read without its records holds or shares, read from `in` again.
std::vector<uint8_t> ReadRecord(ByteSource& in, const SpriteFile& file, size_t k);

// How many bytes of coded lines follow a header, read as the decoder reads them: line by line up
// to the EndOfLine of the last line, or to the end of the source. `complete` tells which.
struct CodedExtent {
  int64_t bytes = 0;
  bool complete = false;
};
CodedExtent MeasureCodedLines(ByteSource& in, int64_t codesAt, const ShpImageHeader& header);

// The 24 header bytes of h: LastLine and LastCol as 16-bit words, the XOffs/YOffs word, then Left,
// Top, Right and Bottom as 32-bit values.
std::array<uint8_t, kImageHeaderSize> HeaderBytes(const ShpImageHeader& h);
// The header at the start of a record (missing bytes count as -1, as past the end of a file).
ShpImageHeader HeaderOfRecord(std::span<const uint8_t> record);

// The 256 colours an image with this block is shown in: black where the block lists nothing,
// each listed component times 4 (cut to 8 bits), KeyColor at 255. Without a block: `fullPal`.
Palette ShownPalette(const std::vector<SpriteBlock>& blocks, int block, const Palette& fullPal);

// The parts of a file as its offsets lay them out, in the order they start (a record shared by
// many images once, with the first).
std::vector<FilePart> PartsInFileOrder(const SpriteFile& file);

// The parts in the order they are written: `file.order` first, then what it leaves out, records
// in table order before the blocks.
std::vector<FilePart> WrittenOrder(const SpriteFile& file);

// The bytes of the file the model describes: "1.10"-style magic as kept, the count, the table,
// the records in table order (a shared record once), then the blocks. Refused as WriteShpFile
// refuses (no image, more than 10000, a block or shared record that does not exist, more than
// 2 GiB).
Status AssembleSpriteFile(const SpriteFile& file, ByteSink& out);
// The same, written whole or not at all ("Could not open file %s." when it cannot be created).
Status WriteSpriteFile(const SpriteFile& file, const std::string& path);

// The same for a model whose records are kept elsewhere: `recordSizes[k]` is the size of the
// record image k holds (ignored for one that shares), and `writeRecord(k, out)` writes it,
// returning false when it cannot.
Status AssembleSpriteFile(const SpriteFile& file, const std::vector<int64_t>& recordSizes,
                          const std::function<bool(size_t, ByteSink&)>& writeRecord, ByteSink& out);

}  // namespace kestrup
