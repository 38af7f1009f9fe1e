/*
 * Turns a list of images and palette blocks into one shp file by working out every offset before
 * the first byte goes out. The same layout pass serves the size check and the offset table, and
 * the bytes must then follow in that order: head and table, records, blocks. The path-based
 * writers meet in the overload that takes only record sizes, which checks the input and then lets
 * a callback supply the records. The sink-based writer goes straight to output, so its caller must
 * pass block indexes that exist.
 */
#include "shp_build.h"

#include <limits>
#include <memory>

namespace kestrup {
namespace {

// A four-byte count and four bytes per entry, so 240 entries take 964 bytes. This must agree with
// what WriteBlocks emits, or later block offsets go wrong.
int64_t BlockSize(const PaletteBlockEntries& block) {
  return 4 + 4 * static_cast<int64_t>(block.size());
}

// The record sizes and blocks of images held in memory.
std::vector<NewShpImageSize> SizesOf(const std::vector<NewShpImage>& images) {
  std::vector<NewShpImageSize> sizes;
  sizes.reserve(images.size());
  for (const NewShpImage& image : images)
    sizes.push_back({static_cast<int64_t>(image.record.size()), image.paletteBlock});
  return sizes;
}

// The position of every record and every block, counted from the start of the file; the last
// element of `blockAt` is the end of the file.
void Layout(const std::vector<NewShpImageSize>& images,
            const std::vector<PaletteBlockEntries>& blocks, std::vector<int64_t>* recordAt,
            std::vector<int64_t>* blockAt) {
  // With two records of 100 and 50 bytes and one 240-entry block, the records start at 24 and 124,
  // the block at 174, and the end is 1138.
  int64_t at = kHeadSize + kTableEntrySize * static_cast<int64_t>(images.size());
  for (const NewShpImageSize& image : images) {
    recordAt->push_back(at);
    at += image.recordSize;
  }
  for (const PaletteBlockEntries& block : blocks) {
    blockAt->push_back(at);
    at += BlockSize(block);
  }
  blockAt->push_back(at);
}

Status CheckImages(const std::vector<NewShpImageSize>& images,
                   const std::vector<PaletteBlockEntries>& blocks) {
  if (images.empty()) return Status::Fail("A shp file needs at least one image.");
  if (Status counted = CheckImageCount(images.size()); !counted) return counted;
  for (const NewShpImageSize& image : images)
    if (image.paletteBlock < -1 || image.paletteBlock >= static_cast<int>(blocks.size()))
      return Status::Fail("An image points to a palette block that does not exist.");
  // The sums are kept in 64 bits so that a total too large for the table is still visible here,
  // before WriteHeadAndTable narrows the offsets to 32 bits.
  std::vector<int64_t> recordAt, blockAt;
  Layout(images, blocks, &recordAt, &blockAt);
  return CheckFileEnd(blockAt.back());
}

// "1.10", the count and the table.
bool WriteHeadAndTable(const std::vector<NewShpImageSize>& images,
                       const std::vector<PaletteBlockEntries>& blocks, ByteSink& out) {
  std::vector<int64_t> recordAt, blockAt;
  Layout(images, blocks, &recordAt, &blockAt);
  bool ok = out.Write(reinterpret_cast<const uint8_t*>(kNewFileMagic), 4);
  ok = ok && out.PutLong(static_cast<int32_t>(images.size()));
  for (size_t i = 0; ok && i < images.size(); ++i) {
    const int block = images[i].paletteBlock;
    ok = out.PutLong(static_cast<int32_t>(recordAt[i])) &&
         out.PutLong(block < 0 ? 0 : static_cast<int32_t>(blockAt[static_cast<size_t>(block)]));
  }
  return ok;
}

// Keeps the order Layout assumed; an empty block still writes its zero count.
bool WriteBlocks(const std::vector<PaletteBlockEntries>& blocks, ByteSink& out) {
  bool ok = true;
  for (size_t b = 0; ok && b < blocks.size(); ++b) {
    ok = out.PutLong(static_cast<int32_t>(blocks[b].size()));
    for (const PaletteEntry& e : blocks[b]) ok = ok && out.Write(e.data(), e.size());
  }
  return ok;
}

}  // namespace

// Integer division brings 0..255 down to 0..63; a component of 225 becomes 56.
PaletteBlockEntries FullPaletteBlock(const Palette& palette) {
  PaletteBlockEntries block;
  block.reserve(240);
  for (int i = 0; i < 240; ++i) {
    const Rgb& c = palette[static_cast<size_t>(i)];
    block.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(c.r / 4),
                     static_cast<uint8_t>(c.g / 4), static_cast<uint8_t>(c.b / 4)});
  }
  return block;
}

PaletteBlockEntries ListedBlock(const CandidatePalette& palette) {
  PaletteBlockEntries block;
  // Room for every entry at once: the block is made for each converted image.
  block.reserve(palette.listed.size());
  for (size_t i = 0; i < palette.listed.size(); ++i) {
    // Skipped indexes leave no gap, since each entry carries its own index.
    if (!palette.listed[i]) continue;
    const Rgb& c = palette.colors[i];
    block.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(c.r / 4),
                     static_cast<uint8_t>(c.g / 4), static_cast<uint8_t>(c.b / 4)});
  }
  return block;
}

Status WriteShpFile(const std::vector<NewShpImage>& images,
                    const std::vector<PaletteBlockEntries>& blocks, ByteSink& out) {
  bool ok = WriteHeadAndTable(SizesOf(images), blocks, out);
  for (size_t i = 0; ok && i < images.size(); ++i) ok = out.Write(images[i].record);
  return ok && WriteBlocks(blocks, out) ? Status::Ok() : out.Failure();
}

Status WriteShpFile(const std::vector<NewShpImage>& images,
                    const std::vector<PaletteBlockEntries>& blocks, const std::string& path) {
  return WriteShpFile(SizesOf(images), blocks, path, [&images](AtomicFile& out) {
    bool ok = true;
    for (size_t i = 0; ok && i < images.size(); ++i) ok = out.Write(images[i].record);
    return ok;
  });
}

// The table is written from the sizes given, before `writeRecords` runs, and nothing here compares
// them with the bytes appended. A record of another length would shift everything behind it away
// from its offset.
Status WriteShpFile(const std::vector<NewShpImageSize>& images,
                    const std::vector<PaletteBlockEntries>& blocks, const std::string& path,
                    const std::function<bool(AtomicFile&)>& writeRecords) {
  // Checked before the output is opened, so refused input never reaches the file-writing step.
  if (Status checked = CheckImages(images, blocks); !checked) return checked;
  return WriteFileWhole(path, OpenFailedMessage(path), Durability::kSynced, [&](AtomicFile& file) {
    const bool ok =
        WriteHeadAndTable(images, blocks, file) && writeRecords(file) && WriteBlocks(blocks, file);
    // Records that could not be had leave the file unfailed: the output is still refused whole.
    return ok ? Status::Ok() : file.Failure();
  });
}

}  // namespace kestrup
