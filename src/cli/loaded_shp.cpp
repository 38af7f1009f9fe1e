/*
 * Wraps the two core loaders so that a successful load prints nothing, and turns each outcome into
 * an optional exit status: an empty result lets the command go on, a value is what it must return
 * at once.
 */
#include "loaded_shp.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "core/paths.h"
#include "core/program_text.h"
#include "core/shp_load.h"

namespace kestrup::cli {

namespace {

// Loads through `load` with the report lines held back, printing them only when the file is
// refused.
template <typename LoadFn>
std::optional<int> LoadHoldingLines(Context& ctx, const std::string& path, LoadFn load) {
  std::vector<std::string> lines;
  const LoadOutcome loaded =
      load(ctx.state, path, [&lines](const std::string& line) { lines.push_back(line); });
  if (!loaded.status) return FailReading(ctx, loaded.status.message, path);
  // A refusal comes with a good status, so it needs its own test after the one above. The failure
  // exit makes main send these lines to stderr.
  if (loaded.refused) {
    for (const std::string& line : lines) ctx.out << line << '\n';
    return kExitFailure;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> LoadQuietly(Context& ctx, const std::string& path) {
  return LoadHoldingLines(ctx, path, LoadShpFile);
}

std::optional<int> LoadTablesQuietly(Context& ctx, const std::string& path) {
  return LoadHoldingLines(ctx, path, LoadShpTables);
}

std::optional<int> RefuseMissingImage(Context& ctx, int32_t number) {
  if (ctx.state.HoldsImage(number)) return std::nullopt;
  ctx.out << NoImageLine(number) << '\n';
  return kExitFailure;
}

}  // namespace kestrup::cli
