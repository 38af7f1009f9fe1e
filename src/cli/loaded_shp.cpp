#include "loaded_shp.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <random>
#include <system_error>
#include <vector>

#include "core/paths.h"
#include "core/program_text.h"
#include "core/shp_load.h"

namespace kestrup::cli {

std::optional<int> LoadQuietly(Context& ctx, const std::string& path) {
  std::vector<std::string> lines;
  const LoadOutcome loaded =
      LoadShpFile(ctx.state, path, [&lines](const std::string& line) { lines.push_back(line); });
  if (!loaded.status) return Fail(ctx, loaded.status.message);
  if (loaded.refused) {
    for (const std::string& line : lines) ctx.out << line << '\n';
    return kExitFailure;
  }
  return std::nullopt;
}

std::optional<int> RefuseMissingImage(Context& ctx, int32_t number) {
  if (ctx.state.HoldsImage(number)) return std::nullopt;
  ctx.out << NoImageLine(number) << '\n';
  return kExitFailure;
}

std::string ScratchPathBeside(const std::string& output) {
  // The GUI keeps "~temp.shp" beside the program; a command line run must not clobber a file of
  // that name, so it picks a fresh one and removes it when done.
  std::random_device random;
  const std::string dir = DirWithSeparator(output);
  for (;;) {
    const std::string candidate = dir + "~temp-" + std::to_string(random() % 1000000000) + ".shp";
    std::error_code ec;
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

}  // namespace kestrup::cli
