// kestrup-cli replace and append: an image record, or a picture converted for the image, put in
// place of image N or added as one more image, written to OUT (which may be SHP itself). The
// record is checked before anything is written.
#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "core/conversion_target.h"
#include "core/record_check.h"
#include "core/shp_encoder.h"
#include "core/shp_rewrite.h"
#include "loaded_shp.h"
#include "picture/image_io.h"

namespace kestrup::cli {

using namespace picture;
namespace {

// Runs a rewrite in one pass: the old bytes go from SHP straight into OUT, with no scratch copy.
template <typename Rewrite>
int RunRewrite(Context& ctx, const RewritePaths& paths, Rewrite rewrite) {
  const Status done = rewrite(paths);
  if (done) return kExitOk;
  // The reason belongs to the file the message names: the shp file, the record or the output.
  const std::string& message = done.message;
  if (message.find(paths.output) != std::string::npos) return FailWriting(ctx, done, paths.output);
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

// The record INPUT gives: a record file is used as it stands (nothing in `converted`); a picture
// (told by its first bytes) is converted for `target` into `converted`, in memory, so that no
// file is made beside the output. Not ok: the picture's failure.
Status RecordFromInput(Context& ctx, const std::string& input, const ConversionTarget& target,
                       std::optional<std::vector<uint8_t>>* converted) {
  const PictureKind kind = PictureKindOf(input);
  if (kind == PictureKind::kNone) return Status::Ok();
  const BmpReadOutcome read = ReadPictureFile(ctx.state, input, kind);
  if (!read.status) return read.status;
  Conversion conversion = ConvertBitmap(ctx.state, target);
  if (!conversion.status) return Status::Fail(input + ": " + conversion.status.message);
  *converted = std::move(conversion.record);
  return Status::Ok();
}

int RunReplace(Context& ctx, const RewriteArgs& a) {
  if (std::optional<int> code = LoadTablesQuietly(ctx, a.shp)) return *code;
  if (std::optional<int> code = RefuseMissingImage(ctx, a.number)) return *code;
  ConversionTarget target;
  if (PictureKindOf(a.input) != PictureKind::kNone) {
    // A picture is converted for image N: its palette, and its pixels where unpainted.
    if (Status s = TargetForImage(ctx.state, a.number, false, a.noFlash, &target); !s)
      return Fail(ctx, s.message);
  }
  std::optional<std::vector<uint8_t>> converted;
  if (Status s = RecordFromInput(ctx, a.input, target, &converted); !s)
    return FailReading(ctx, s.message, a.input);
  if (converted) {
    if (Status s = CheckRecordForSplice(ctx.state, *converted, a.input, a.number, a.oldHeader,
                                        "the picture " + a.input);
        !s)
      return Fail(ctx, s.message);
    return RunRewrite(ctx, {a.shp, a.input, {}, a.out}, [&](const RewritePaths& paths) {
      return ReplaceImage(ctx.state, a.number, paths, a.oldHeader, *converted);
    });
  }
  if (Status s = CheckRecordForSplice(ctx.state, a.input, a.number, a.oldHeader); !s)
    return FailReading(ctx, s.message, a.input);
  return RunRewrite(ctx, {a.shp, a.input, {}, a.out}, [&](const RewritePaths& paths) {
    return ReplaceImage(ctx.state, a.number, paths, a.oldHeader);
  });
}

int RunAppend(Context& ctx, const RewriteArgs& a) {
  if (std::optional<int> code = LoadTablesQuietly(ctx, a.shp)) return *code;
  ConversionTarget target = FullPaletteTarget(ctx.state.FullPal, a.noFlash);
  const int last = ctx.state.ImageCount();
  // A record of unknown origin takes the last image's block; a picture converted here names the
  // palette it was converted for, as the GUI's Add does.
  std::optional<ConvertedFor> convertedFor;
  if (PictureKindOf(a.input) != PictureKind::kNone) {
    convertedFor = ConvertedFor{ctx.state.ShpFileName, last, false};
    if (ctx.state.HoldsImage(last)) {
      // The new image is shown with the last image's block (or the full palette): a picture is
      // converted for that palette.
      CandidatePalette palette;
      if (Status s = ImageCandidatePalette(ctx.state, last, false, a.noFlash, &palette); !s)
        return Fail(ctx, s.message);
      target.palette = palette;
      convertedFor->ownBlock = !palette.fullPalette;
    }
  }
  std::optional<std::vector<uint8_t>> converted;
  if (Status s = RecordFromInput(ctx, a.input, target, &converted); !s)
    return FailReading(ctx, s.message, a.input);
  if (converted) {
    if (Status s = CheckRecordForSplice(ctx.state, *converted, a.input, 0, false); !s)
      return Fail(ctx, s.message);
    const std::optional<int32_t> palette = AppendedPaletteOffset(ctx.state, convertedFor);
    return RunRewrite(ctx, {a.shp, a.input, {}, a.out}, [&](const RewritePaths& paths) {
      return AppendImage(ctx.state, paths, *converted, palette);
    });
  }
  if (Status s = CheckRecordForSplice(ctx.state, a.input, 0, false); !s)
    return FailReading(ctx, s.message, a.input);
  return RunRewrite(ctx, {a.shp, a.input, {}, a.out},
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
