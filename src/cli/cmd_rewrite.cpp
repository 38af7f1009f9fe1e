// kestrup-cli replace and append: an image record, or a picture converted for the image, put in
// place of image N or added as one more image, written to OUT (which may be SHP itself). The
// record is checked before anything is written.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "core/conversion_target.h"
#include "core/paths.h"
#include "core/record_check.h"
#include "core/shp_encoder.h"
#include "core/shp_rewrite.h"
#include "image_io.h"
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
  std::string input;
  std::string out;
  bool oldHeader = false;
  bool noFlash = false;
};

// A scratch file name beside `output` that no other run is using.
std::string ScratchPathBeside(const std::string& output) {
  std::random_device random;
  const std::string dir = DirWithSeparator(output);
  for (;;) {
    const std::string candidate = dir + "~record-" + std::to_string(random() % 1000000000) + ".sdf";
    std::error_code ec;
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

// A converted record waiting beside the output, removed whatever the outcome.
class ScratchRecord {
 public:
  explicit ScratchRecord(const std::string& output) : path_(ScratchPathBeside(output)) {}
  ~ScratchRecord() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  ScratchRecord(const ScratchRecord&) = delete;
  ScratchRecord& operator=(const ScratchRecord&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// When INPUT is a picture (told by its first bytes), converts it for `target` into `scratch` and
// points `record` there; a record INPUT is used as it stands. Not ok: the picture's failure.
Status RecordFromInput(Context& ctx, const std::string& input, const ConversionTarget& target,
                       const ScratchRecord& scratch, std::string* record) {
  const PictureKind kind = PictureKindOf(input);
  *record = input;
  if (kind == PictureKind::kNone) return Status::Ok();
  const BmpReadOutcome read = ReadPictureFile(ctx.state, input, kind);
  if (!read.status) return read.status;
  const Conversion conversion = ConvertBitmap(ctx.state, target);
  if (!conversion.status) return Status::Fail(input + ": " + conversion.status.message);
  if (Status s = WriteRecordFile(conversion.record, scratch.path()); !s) return s;
  *record = scratch.path();
  return Status::Ok();
}

int RunReplace(Context& ctx, const RewriteArgs& a) {
  if (std::optional<int> code = LoadQuietly(ctx, a.shp)) return *code;
  if (std::optional<int> code = RefuseMissingImage(ctx, a.number)) return *code;
  ConversionTarget target;
  if (PictureKindOf(a.input) != PictureKind::kNone) {
    // A picture is converted for image N: its palette, and its pixels where unpainted.
    if (Status s = TargetForImage(ctx.state, a.number, false, a.noFlash, &target); !s)
      return Fail(ctx, s.message);
  }
  const ScratchRecord scratch(a.out);
  std::string record;
  if (Status s = RecordFromInput(ctx, a.input, target, scratch, &record); !s)
    return FailReading(ctx, s.message, a.input);
  const std::string source = record == a.input ? std::string() : "the picture " + a.input;
  if (Status s = CheckRecordForSplice(ctx.state, record, a.number, a.oldHeader, source); !s)
    return FailReading(ctx, s.message, record);
  return RunRewrite(ctx, {a.shp, record, {}, a.out}, [&](const RewritePaths& paths) {
    return ReplaceImage(ctx.state, a.number, paths, a.oldHeader);
  });
}

int RunAppend(Context& ctx, const RewriteArgs& a) {
  if (std::optional<int> code = LoadQuietly(ctx, a.shp)) return *code;
  ConversionTarget target = FullPaletteTarget(ctx.state.FullPal, a.noFlash);
  const int last = ctx.state.ImageCount();
  if (PictureKindOf(a.input) != PictureKind::kNone && ctx.state.HoldsImage(last)) {
    // The new image is shown with the last image's block (or the full palette): a picture is
    // converted for that palette.
    CandidatePalette palette;
    if (Status s = ImageCandidatePalette(ctx.state, last, false, a.noFlash, &palette); !s)
      return Fail(ctx, s.message);
    target.palette = palette;
  }
  const ScratchRecord scratch(a.out);
  std::string record;
  if (Status s = RecordFromInput(ctx, a.input, target, scratch, &record); !s)
    return FailReading(ctx, s.message, a.input);
  if (Status s = CheckRecordForSplice(ctx.state, record, 0, false); !s)
    return FailReading(ctx, s.message, record);
  return RunRewrite(ctx, {a.shp, record, {}, a.out},
                    [&](const RewritePaths& paths) { return AppendImage(ctx.state, paths); });
}

// The arguments replace and append share: SHP, (N,) INPUT, -o OUT and --no-flash.
std::shared_ptr<RewriteArgs> AddRewriteArgs(CLI::App& cmd, bool numbered) {
  auto a = std::make_shared<RewriteArgs>();
  cmd.add_option("SHP", a->shp, "the shp file to read")->required();
  if (numbered)
    AddInt32(cmd, "N", &a->number, "the image to replace, 1 to the image count")->required();
  cmd.add_option("INPUT", a->input, "an image record (convert --record) or a picture to convert")
      ->required();
  cmd.add_option("-o,--output", a->out, "the shp file to write; may be SHP itself")
      ->type_name("OUT")
      ->required();
  cmd.add_flag("--no-flash", a->noFlash, "convert a picture as \"SP-No Flash\" does");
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
