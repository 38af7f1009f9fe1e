// Packing a whole sprite folder, as pack does: a manifest and its pictures, one image at a time.
// The input is the manifest's text, then each file of the folder as "\n@@@ NAME\n" and its bytes
// (PNG pictures). Nothing may throw or crash; a refused folder gives a message; a folder that
// packs gives a file that reads back with every pictured image showing exactly its picture, and
// unpacking that file and packing it again gives it back byte for byte.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_source.h"
#include "core/file_output.h"
#include "core/sprite_file.h"
#include "core/sprite_folder.h"
#include "fuzz_support.h"
#include "png_file.h"
#include "sprites_manifest.h"

namespace kestrup::fuzz {
namespace {

constexpr std::string_view kMarker = "\n@@@ ";

// The manifest and the named files of an input.
struct FolderInput {
  std::string_view manifest;
  std::map<std::string, std::string_view> files;
};

FolderInput Split(std::string_view text) {
  FolderInput in;
  size_t at = text.find(kMarker);
  in.manifest = text.substr(0, at);
  while (at != std::string_view::npos) {
    const size_t nameAt = at + kMarker.size();
    const size_t lineEnd = text.find('\n', nameAt);
    if (lineEnd == std::string_view::npos) break;
    const size_t next = text.find(kMarker, lineEnd);
    const std::string name(text.substr(nameAt, lineEnd - nameAt));
    in.files.emplace(
        name, text.substr(lineEnd + 1, next == std::string_view::npos ? std::string_view::npos
                                                                      : next - lineEnd - 1));
    at = next;
  }
  return in;
}

// A PNG's pixels as pack decodes them; false when it does not decode.
bool Decode(std::string_view file, int maxWidth, int maxHeight, DecodedPicture* p) {
  const std::vector<uint8_t> bytes(file.begin(), file.end());
  cli::IndexedPngPicture indexed;
  if (cli::DecodeIndexedPng(bytes, maxWidth, maxHeight, &indexed, &p->indexed).ok) {
    p->width = indexed.width;
    p->height = indexed.height;
    p->indices = std::move(indexed.indices);
    p->table = indexed.table;
    p->clearIndices = indexed.clear;
    return true;
  }
  if (p->indexed) return false;
  cli::RgbPicture colours;
  if (!cli::DecodePng(bytes, maxWidth, maxHeight, &colours).ok) return false;
  p->width = colours.width;
  p->height = colours.height;
  p->rgb = std::move(colours.rgb);
  p->clear = std::move(colours.clear);
  return true;
}

// Packs a folder with the pictures given; false when it is refused.
bool Pack(const SpriteFolder& folder, const std::vector<std::optional<IndexPicture>>& pictures,
          Bytes* bytes) {
  const PackedFile packed = PackFolder(folder, pictures);
  if (!packed.status) {
    KESTRUP_FUZZ_CHECK(!packed.status.message.empty());
    return false;
  }
  MemorySink sink;
  const Status assembled = AssembleSpriteFile(packed.file, sink);
  if (!assembled) return false;  // more than 2 GiB cannot come from a fuzzer's input
  *bytes = std::move(sink.bytes);
  return true;
}

}  // namespace
}  // namespace kestrup::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrup;
  using namespace kestrup::fuzz;
  const FolderInput in = Split(std::string_view(reinterpret_cast<const char*>(data), size));
  const cli::ManifestRead manifest = cli::ParseManifest(in.manifest, "f/sprites.json");
  if (!manifest.status) return 0;
  const SpriteFolder& folder = manifest.folder;
  const Palette fullPal = FreshState().FullPal;
  std::vector<std::optional<IndexPicture>> pictures(folder.images.size());
  IndexPicture sheet;
  if (folder.sheet) {
    const auto file = in.files.find(folder.sheet->picture);
    int width = 0, height = 0;
    SheetSize(folder, &width, &height);
    DecodedPicture decoded;
    if (file == in.files.end() || !Decode(file->second, width, height, &decoded)) return 0;
    if (!SheetIndices(folder, decoded, fullPal, &sheet)) return 0;
  }
  for (size_t k = 0; k < folder.images.size(); ++k) {
    const FolderImage& image = folder.images[k];
    if (image.cellCol >= 0) {
      IndexPicture cell;
      if (!CutCell(sheet, folder, k, &cell)) return 0;
      pictures[k] = std::move(cell);
    } else if (!image.picture.empty()) {
      const auto file = in.files.find(image.picture);
      DecodedPicture decoded;
      if (file == in.files.end() || !Decode(file->second, kFrameWidth, kFrameHeight, &decoded))
        return 0;
      pictures[k] = IndicesOf(decoded, PaletteOf(folder, image.block, fullPal));
      KESTRUP_FUZZ_CHECK(pictures[k]->width == decoded.width);
    }
  }
  Bytes packed;
  if (!Pack(folder, pictures, &packed)) return 0;

  // The file reads back, and each image shows what its picture holds.
  ByteSource source = ByteSource::FromMemory(packed);
  const SpriteFileRead read = ReadSpriteFile(source, "packed.shp");
  KESTRUP_FUZZ_CHECK(read.status.ok);
  KESTRUP_FUZZ_CHECK(read.file.images.size() == folder.images.size());
  for (size_t k = 0; k < pictures.size(); ++k)
    if (pictures[k]) KESTRUP_FUZZ_CHECK(PictureOfRecord(read.file.RecordOf(k)) == pictures[k]);

  // Kestrup's own file comes back byte for byte through its folder form and its manifest.
  const cli::ManifestRead reread =
      cli::ParseManifest(cli::ManifestText(FolderOfFile(read.file)), "again/sprites.json");
  KESTRUP_FUZZ_CHECK(reread.status.ok);
  const SpriteFolder& again = reread.folder;
  std::vector<std::optional<IndexPicture>> shown(again.images.size());
  for (size_t k = 0; k < again.images.size(); ++k)
    if (!again.images[k].picture.empty()) shown[k] = PictureOfRecord(read.file.RecordOf(k));
  Bytes repacked;
  KESTRUP_FUZZ_CHECK(Pack(again, shown, &repacked));
  KESTRUP_FUZZ_CHECK(repacked == packed);
  return 0;
}
