// A new shp file of many images, laid out as the game's own files are: the head and the offset
// table, every image record directly behind the table in the given order, then the palette
// blocks the images point to.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion_target.h"
#include "file_output.h"
#include "status.h"
#include "working_state.h"

namespace kestrup {

// One entry of a palette block: the index, then red, green and blue in 6-bit units (0..63).
using PaletteEntry = std::array<uint8_t, 4>;
using PaletteBlockEntries = std::vector<PaletteEntry>;

struct NewShpImage {
  std::vector<uint8_t> record;  // the 24-byte header and the coded lines
  int paletteBlock = -1;        // index into the blocks; -1: no block (palette offset 0)
};

// Entries 0..239 of `palette` in 6-bit units (each 8-bit component div 4), in index order: the
// block the one-image file carries.
PaletteBlockEntries FullPaletteBlock(const Palette& palette);

// Every index `palette` lists, in 6-bit units, in index order: a block in which every index a
// conversion for that palette can choose shows its colour (0..254 for the full palette).
PaletteBlockEntries ListedBlock(const CandidatePalette& palette);

// The file's bytes into `out`: "1.10", the count, the table, the records, then the blocks.
// Several images may share one block. A failed write gives the sink's Failure.
Status WriteShpFile(const std::vector<NewShpImage>& images,
                    const std::vector<PaletteBlockEntries>& blocks, ByteSink& out);

// Writes the file whole or not at all. Refused: no image, more than 10000 images, an image
// pointing to a block that does not exist, or a file too large for 32-bit offsets. Failure to
// create: "Could not open file %s." with the path.
Status WriteShpFile(const std::vector<NewShpImage>& images,
                    const std::vector<PaletteBlockEntries>& blocks, const std::string& path);

// An image whose record the caller writes: the record's length and its block.
struct NewShpImageSize {
  int64_t recordSize = 0;
  int paletteBlock = -1;
};

// The same file, refused and failing in the same ways, for records too many to hold in memory
// together: `writeRecords` appends every record to the output, in order and of the sizes given,
// and returns false when it could not.
Status WriteShpFile(const std::vector<NewShpImageSize>& images,
                    const std::vector<PaletteBlockEntries>& blocks, const std::string& path,
                    const std::function<bool(AtomicFile&)>& writeRecords);

}  // namespace kestrup
