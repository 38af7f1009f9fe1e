// Reading the manifest of a sprite folder (sprites.json), as pack and the folder commands do. The
// input is the manifest's text. Nothing may throw or crash; a refused manifest gives a message
// that names the file; a manifest that reads is a folder CheckSpriteFolder accepts, and it is
// written and read again to the same folder and the same text.
#include <string>
#include <string_view>

#include "core/sprite_folder.h"
#include "fuzz_support.h"
#include "sprites_manifest.h"

namespace kestrup::fuzz {
namespace {

const std::string kName = "sheet/sprites.json";

bool SameHeader(const ShpImageHeader& a, const ShpImageHeader& b) {
  return a.LastLine == b.LastLine && a.LastCol == b.LastCol && a.XYOffs == b.XYOffs &&
         a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

bool SameImage(const FolderImage& a, const FolderImage& b) {
  return a.picture == b.picture && SameHeader(a.header, b.header) && a.block == b.block &&
         a.record == b.record && a.sameRecordAs == b.sameRecordAs && a.cellCol == b.cellCol &&
         a.cellLine == b.cellLine;
}

bool SameSheet(const std::optional<FolderSheet>& a, const std::optional<FolderSheet>& b) {
  if (!a || !b) return !a && !b;
  return a->picture == b->picture && a->cellWidth == b->cellWidth &&
         a->cellHeight == b->cellHeight && a->columns == b->columns && a->block == b->block;
}

// Every part the manifest describes, compared one by one.
bool SameFolder(const SpriteFolder& a, const SpriteFolder& b) {
  if (a.format != b.format || a.magic != b.magic || a.images.size() != b.images.size() ||
      a.blocks.size() != b.blocks.size() || !SameSheet(a.sheet, b.sheet))
    return false;
  for (size_t k = 0; k < a.images.size(); ++k)
    if (!SameImage(a.images[k], b.images[k])) return false;
  for (size_t i = 0; i < a.blocks.size(); ++i)
    if (a.blocks[i].images != b.blocks[i].images || a.blocks[i].entries != b.blocks[i].entries)
      return false;
  return true;
}

// "NAME does not parse: ...", "NAME is no JSON object.", "NAME: image 3 ...": the message begins
// with the file's name and ends with a full stop.
bool NamesTheFile(const std::string& message) {
  if (message.size() <= kName.size() + 1 || message.compare(0, kName.size(), kName) != 0)
    return false;
  const char after = message[kName.size()];
  return (after == ' ' || after == ':') && message.back() == '.';
}

}  // namespace
}  // namespace kestrup::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrup;
  using namespace kestrup::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const cli::ManifestRead read = cli::ParseManifest(text, kName);
  if (!read.status.ok) {
    KESTRUP_FUZZ_CHECK(NamesTheFile(read.status.message));
    return 0;
  }
  KESTRUP_FUZZ_CHECK(read.status.message.empty());
  KESTRUP_FUZZ_CHECK(CheckSpriteFolder(read.folder).ok);
  KESTRUP_FUZZ_CHECK(read.folder.images.size() <= static_cast<size_t>(kMaxImages));
  const std::string written = cli::ManifestText(read.folder);
  const cli::ManifestRead again = cli::ParseManifest(written, kName);
  KESTRUP_FUZZ_CHECK(again.status.ok);
  KESTRUP_FUZZ_CHECK(SameFolder(read.folder, again.folder));
  KESTRUP_FUZZ_CHECK(cli::ManifestText(again.folder) == written);
  return 0;
}
