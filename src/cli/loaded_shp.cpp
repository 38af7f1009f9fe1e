#include "loaded_shp.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "core/paths.h"
#include "core/program_text.h"
#include "core/shp_load.h"

namespace kestrup::cli {

std::optional<int> LoadQuietly(Context& ctx, const std::string& path) {
  std::vector<std::string> lines;
  const LoadOutcome loaded =
      LoadShpFile(ctx.state, path, [&lines](const std::string& line) { lines.push_back(line); });
  if (!loaded.status) return FailReading(ctx, loaded.status.message, path);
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

}  // namespace kestrup::cli
