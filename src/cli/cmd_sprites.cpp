// kestrup-cli remap: palette indices rewritten in the coded lines of chosen images, the rest of
// the file as it was.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "core/file_output.h"
#include "core/shp_remap.h"

namespace kestrup::cli {
namespace {

// The whole file, or false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes->clear();
  uint8_t chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes->insert(bytes->end(), chunk, chunk + got);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// Writes bytes whole or not at all, with the messages every shp writer gives.
Status WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<AtomicFile> file = AtomicFile::Create(path);
  if (!file) return Status::Fail(FormatMessage("Could not open file %s.", path));
  if (!file->Write(bytes)) {
    file->Abandon();
    return Status::Fail(WriteFailedMessage(path));
  }
  if (!file->Commit()) return Status::Fail(WriteFailedMessage(path));
  return Status::Ok();
}

// "A:B,C:D" into pairs; false for any other text.
bool ParsePairs(const std::string& text, std::vector<std::pair<int, int>>* pairs) {
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string pair = text.substr(at, comma - at);
    const size_t colon = pair.find(':');
    int32_t from = 0, to = 0;
    if (colon == std::string::npos || !ParseInt32(pair.substr(0, colon), &from) ||
        !ParseInt32(pair.substr(colon + 1), &to))
      return false;
    pairs->emplace_back(from, to);
    at = comma + 1;
  }
  return !pairs->empty();
}

// "N-M" or "N" into a range; false for any other text.
bool ParseRange(const std::string& text, int32_t* first, int32_t* last) {
  const size_t dash = text.find('-', 1);
  if (dash == std::string::npos) return ParseInt32(text, first) && ParseInt32(text, last);
  return ParseInt32(text.substr(0, dash), first) && ParseInt32(text.substr(dash + 1), last);
}

struct RemapArgs {
  std::string shp;
  std::vector<std::pair<int, int>> pairs;
  int32_t first = 1;
  int32_t last = 0;  // 0: the last image
  std::string out;
};

int RunRemap(Context& ctx, const RemapArgs& a) {
  IndexMap map{};
  if (const Status made = MakeIndexMap(a.pairs, &map); !made) return Fail(ctx, made.message);
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(a.shp, &bytes))
    return Fail(ctx, FormatMessage("Could not open file %s.", a.shp));
  const RemapOutcome remapped = RemapShpFile(bytes, map, a.first, a.last, a.shp);
  if (!remapped.status) return Fail(ctx, remapped.status.message);
  if (const Status written = WriteWholeFile(a.out, remapped.bytes); !written)
    return Fail(ctx, written.message);
  ctx.out << remapped.pixelsChanged << " pixels remapped\n";
  if (remapped.recordsCopied > 0)
    ctx.out << remapped.recordsCopied
            << " shared records copied to the end of the file for the chosen images\n";
  return kExitOk;
}

}  // namespace

CommandAction RemapCommand(CLI::App& cmd) {
  auto a = std::make_shared<RemapArgs>();
  cmd.add_option("SHP", a->shp, "the shp file to read")->required();
  cmd.add_option_function<std::string>(
         "--map",
         [a](const std::string& text) {
           if (!ParsePairs(text, &a->pairs))
             throw CLI::ValidationError("--map takes pairs FROM:TO separated by commas: " + text);
         },
         "the indices to change, FROM:TO pairs (0 to 254) separated by commas")
      ->type_name("A:B[,C:D...]")
      ->required();
  cmd.add_option_function<std::string>(
         "--images",
         [a](const std::string& text) {
           if (!ParseRange(text, &a->first, &a->last) || a->first < 1 || a->last < a->first)
             throw CLI::ValidationError("--images takes N-M or N, from 1 on: " + text);
         },
         "the images to recolour (default all)")
      ->type_name("N-M");
  cmd.add_option("-o,--output", a->out, "the shp file to write; may be SHP itself")
      ->type_name("OUT")
      ->required();
  return [a](Context& ctx) { return RunRemap(ctx, *a); };
}

}  // namespace kestrup::cli
