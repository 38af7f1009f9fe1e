// kestrup-cli replace and append: a converted image record put in place of image N, or added
// as one more image, written to OUT (which may be SHP itself).
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli_common.h"
#include "core/shp_rewrite.h"
#include "loaded_shp.h"

namespace kestrup::cli {
namespace {

// Runs a rewrite with a scratch copy of its own, removed afterwards whatever the outcome.
template <typename Rewrite>
int RunWithScratch(Context& ctx, RewritePaths paths, Rewrite rewrite) {
  paths.scratch = ScratchPathBeside(paths.output);
  const Status done = rewrite(paths);
  std::error_code ec;
  std::filesystem::remove(paths.scratch, ec);
  return done ? kExitOk : Fail(ctx, done.message);
}

int ReplaceCommand(Context& ctx, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string problem;
  if (!ParseArgs(args, {"--old-header"}, {"-o"}, &parsed, &problem))
    return UsageError(ctx, "replace", problem);
  const std::string* out = parsed.Value("-o");
  if (parsed.positional.size() != 3 || out == nullptr) return UsageError(ctx, "replace");
  int32_t number = 0;
  if (!ParseInt32(parsed.positional[1], &number))
    return UsageError(ctx, "replace", "N must be a whole number: " + parsed.positional[1]);
  if (std::optional<int> code = LoadQuietly(ctx, parsed.positional[0])) return *code;
  if (std::optional<int> code = RefuseMissingImage(ctx, number)) return *code;
  const bool oldHeader = parsed.Has("--old-header");
  return RunWithScratch(
      ctx, {parsed.positional[0], parsed.positional[2], {}, *out},
      [&](const RewritePaths& paths) { return ReplaceImage(ctx.state, number, paths, oldHeader); });
}

int AppendCommand(Context& ctx, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string problem;
  if (!ParseArgs(args, {}, {"-o"}, &parsed, &problem)) return UsageError(ctx, "append", problem);
  const std::string* out = parsed.Value("-o");
  if (parsed.positional.size() != 2 || out == nullptr) return UsageError(ctx, "append");
  if (std::optional<int> code = LoadQuietly(ctx, parsed.positional[0])) return *code;
  return RunWithScratch(ctx, {parsed.positional[0], parsed.positional[1], {}, *out},
                        [&](const RewritePaths& paths) { return AppendImage(ctx.state, paths); });
}

}  // namespace

KESTRUP_CLI_COMMAND("replace", "SHP N RECORD -o OUT [--old-header]",
                    "Write OUT: SHP with image N replaced by the image record RECORD (from "
                    "convert --record); --old-header keeps image N's 24-byte header.",
                    ReplaceCommand);
KESTRUP_CLI_COMMAND("append", "SHP RECORD -o OUT",
                    "Write OUT: SHP with the image record RECORD added as one more image.",
                    AppendCommand);

}  // namespace kestrup::cli
