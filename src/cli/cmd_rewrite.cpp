// kestrup-cli replace and append: a converted image record put in place of image N, or added
// as one more image, written to OUT (which may be SHP itself).
#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "core/shp_rewrite.h"
#include "loaded_shp.h"

namespace kestrup::cli {
namespace {

// Runs a rewrite in one pass: the old bytes go from SHP straight into OUT, with no scratch copy.
template <typename Rewrite>
int RunRewrite(Context& ctx, const RewritePaths& paths, Rewrite rewrite) {
  const Status done = rewrite(paths);
  if (done) return kExitOk;
  // The reason belongs to the file the message names: the shp file, the record or the output.
  const std::string& message = done.message;
  if (message.find(paths.output) != std::string::npos)
    return FailWriting(ctx, message, paths.output);
  for (const std::string* input : {&paths.record, &paths.loaded})
    if (message.find(*input) != std::string::npos) return FailReading(ctx, message, *input);
  return Fail(ctx, message);
}

struct RewriteArgs {
  std::string shp;
  int32_t number = 0;
  std::string record;
  std::string out;
  bool oldHeader = false;
};

int RunReplace(Context& ctx, const RewriteArgs& a) {
  if (std::optional<int> code = LoadQuietly(ctx, a.shp)) return *code;
  if (std::optional<int> code = RefuseMissingImage(ctx, a.number)) return *code;
  return RunRewrite(ctx, {a.shp, a.record, {}, a.out}, [&](const RewritePaths& paths) {
    return ReplaceImage(ctx.state, a.number, paths, a.oldHeader);
  });
}

int RunAppend(Context& ctx, const RewriteArgs& a) {
  if (std::optional<int> code = LoadQuietly(ctx, a.shp)) return *code;
  return RunRewrite(ctx, {a.shp, a.record, {}, a.out},
                    [&](const RewritePaths& paths) { return AppendImage(ctx.state, paths); });
}

// The arguments replace and append share: SHP, (N,) RECORD and -o OUT.
std::shared_ptr<RewriteArgs> AddRewriteArgs(CLI::App& cmd, bool numbered) {
  auto a = std::make_shared<RewriteArgs>();
  cmd.add_option("SHP", a->shp, "the shp file to read")->required();
  if (numbered)
    AddInt32(cmd, "N", &a->number, "the image to replace, 1 to the image count")->required();
  cmd.add_option("RECORD", a->record, "the image record (from convert --record)")->required();
  cmd.add_option("-o,--output", a->out, "the shp file to write; may be SHP itself")
      ->type_name("OUT")
      ->required();
  return a;
}

}  // namespace

CommandAction ReplaceCommand(CLI::App& cmd) {
  std::shared_ptr<RewriteArgs> a = AddRewriteArgs(cmd, true);
  cmd.add_flag("--old-header", a->oldHeader, "keep image N's 24-byte header (\"Use Old Header\")");
  return [a](Context& ctx) { return RunReplace(ctx, *a); };
}

CommandAction AppendCommand(CLI::App& cmd) {
  std::shared_ptr<RewriteArgs> a = AddRewriteArgs(cmd, false);
  return [a](Context& ctx) { return RunAppend(ctx, *a); };
}

}  // namespace kestrup::cli
