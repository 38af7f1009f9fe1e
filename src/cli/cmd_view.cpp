// The viewing commands: info, show, collage and palette.
#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "core/byte_source.h"
#include "core/canvas.h"
#include "core/painters.h"
#include "core/shp_load.h"
#include "info_json.h"
#include "loaded_shp.h"
#include "palette_output.h"
#include "picture/image_io.h"
#include "picture_output.h"

namespace kestrup::cli {

using namespace picture;
namespace {

// The picture the collage and the palette display draw on: the Shp Image view.
RgbCanvas NewView() { return RgbCanvas(kFrameWidth, kFrameHeight, kAqua); }

// Loads SHP and decodes image `number` as "Show Image #" does, printing its lines. Returns the
// exit status when the command must end here.
std::optional<int> ShowImage(Context& ctx, const std::string& path, int number, bool fullPal) {
  if (std::optional<int> code = LoadQuietly(ctx, path)) return code;
  const ShowOutcome shown = DecodeForShow(ctx.state, number, fullPal, StdoutReport(ctx));
  if (!shown.status) return FailReading(ctx, shown.status.message, path);
  if (!shown.decoded) return kExitFailure;
  ctx.out << DecodedLine(ctx.state) << '\n';
  return std::nullopt;
}

// Writes a finished picture; the exit status is `code` unless the write fails.
int WritePicture(Context& ctx, const Canvas& view, const PictureTarget& target, int code) {
  const Status written = WriteCanvasPicture(ctx, view, target);
  if (!written) return FailWriting(ctx, written, target.path);
  return code;
}

struct ViewArgs {
  std::string shp;
  int32_t number = 0;
  bool fullPal = false;
  bool json = false;
  bool indexed = false;
  int32_t start = 1;
  std::string out;
  std::string format;
};

// The text of the usual arguments, the same in every viewing command.
void AddShp(CLI::App& cmd, ViewArgs& a, bool required = true) {
  CLI::Option* shp = cmd.add_option("SHP", a.shp, "the shp file to read");
  if (required) shp->required();
}
void AddFullPal(CLI::App& cmd, ViewArgs& a) {
  cmd.add_flag("--full-pal", a.fullPal, "decode with the full palette, as \"Use Full Pal\"");
}

// info SHP: the lines of "Load shp File"; a refused file exits 1. A file that is damaged or no
// shp file at all also gets the warning "Load shp File" adds, on stderr.
int RunInfo(Context& ctx, const ViewArgs& a) {
  if (a.json) return RunInfoJson(ctx, a.shp);
  const LoadOutcome loaded = LoadShpFile(ctx.state, a.shp, StdoutReport(ctx));
  if (!loaded.status) return FailReading(ctx, loaded.status.message, a.shp);
  if (loaded.refused) return kExitFailure;
  if (std::optional<ByteSource> in = ByteSource::OpenFile(a.shp)) {
    const std::string warning = DamageWarning(ctx.state, in->Size());
    if (!warning.empty()) ctx.err << warning << '\n';
  }
  return kExitOk;
}

// The picture -o names, or nothing after a usage error (whose exit status is then in `code`).
std::optional<PictureTarget> Target(Context& ctx, const ViewArgs& a, int* code) {
  std::string problem;
  std::optional<PictureTarget> target = ResolvePicture(a.out, a.format, &problem);
  if (!target) *code = UsageError(ctx, problem);
  return target;
}

// show SHP N: the lines of "Show Image #", then with -o the image as a bitmap.
int RunShow(Context& ctx, const ViewArgs& a) {
  if (a.indexed && a.out.empty()) return UsageError(ctx, "--indexed needs -o OUT");
  int code = kExitOk;
  std::optional<PictureTarget> target;
  if (!a.out.empty() && !(target = Target(ctx, a, &code))) return code;
  if (a.indexed && target->path == "-")
    return UsageError(ctx, "--indexed pictures are written to a file, not to standard output");
  if (std::optional<int> shown = ShowImage(ctx, a.shp, a.number, a.fullPal)) return *shown;
  if (target) {
    const Status written = a.indexed
                               ? WriteShpImageIndexedFile(ctx.state, target->path,
                                                          target->format == PictureFormat::kPng)
                               : WriteShpImagePicture(ctx, *target);
    if (!written) return FailWriting(ctx, written, target->path);
  }
  return kExitOk;
}

// collage SHP: "View collage" from --start on a 640 x 480 aqua picture, written with -o.
int RunCollage(Context& ctx, const ViewArgs& a) {
  int code = kExitOk;
  const std::optional<PictureTarget> target = Target(ctx, a, &code);
  if (!target) return code;
  if (std::optional<int> loaded = LoadTablesQuietly(ctx, a.shp)) return *loaded;
  // The file is opened once and read through one buffer for all the images of the collage.
  std::optional<ByteSource> in = ByteSource::OpenFile(a.shp);
  if (!in) return FailReading(ctx, ImageOpenFailedMessage(a.shp), a.shp);
  RgbCanvas view = NewView();
  const CollageOutcome collage =
      PaintCollage(view, ctx.state, a.start, a.fullPal, {}, StdoutReport(ctx), &*in);
  if (!collage.status) return FailReading(ctx, collage.status.message, a.shp);
  // The picture is written also when an image ends the collage early ("No image #N").
  return WritePicture(ctx, view, *target, collage.finished ? kExitOk : kExitFailure);
}

// palette [SHP N]: the palette grid of FullPal, or of CurPal as showing image N leaves it; or
// that palette as a paint program's palette file or swatch.
int RunPalette(Context& ctx, const ViewArgs& a, bool numberGiven) {
  if (a.shp.empty() != !numberGiven) return UsageError(ctx, "give SHP and N, or neither");
  std::string problem;
  const std::optional<PaletteTarget> target = ResolvePaletteTarget(a.out, a.format, &problem);
  if (!target) return UsageError(ctx, problem);
  if (a.shp.empty()) {
    if (a.fullPal) return UsageError(ctx, "--full-pal needs SHP N");
    ctx.state.CurPal = ctx.state.FullPal;
  } else if (std::optional<int> shown = ShowImage(ctx, a.shp, a.number, a.fullPal)) {
    return *shown;
  }
  if (target->kind != PaletteTarget::Kind::kGrid) {
    const Status written = WritePaletteOutput(ctx, ctx.state.CurPal, *target);
    return written ? kExitOk : FailWriting(ctx, written, a.out);
  }
  RgbCanvas view = NewView();
  PaintPaletteGrid(view, ctx.state);
  return WritePicture(ctx, view, target->picture, kExitOk);
}

}  // namespace

CommandAction InfoCommand(CLI::App& cmd) {
  auto a = std::make_shared<ViewArgs>();
  AddShp(cmd, *a);
  cmd.add_flag("--json", a->json, "print every image's offsets and header as JSON instead");
  return [a](Context& ctx) { return RunInfo(ctx, *a); };
}

CommandAction ShowCommand(CLI::App& cmd) {
  auto a = std::make_shared<ViewArgs>();
  AddShp(cmd, *a);
  AddInt32(cmd, "N", &a->number, "the image number, 1 to the image count")->required();
  AddFullPal(cmd, *a);
  cmd.add_option("-o,--output", a->out,
                 "save the image as \"Save shp image as bitmap\" does; - for stdout")
      ->type_name("OUT.bmp");
  cmd.add_flag("--indexed", a->indexed,
               "save a palette PNG or 8-bit bitmap that keeps every index");
  AddFormatOption(cmd, &a->format);
  return [a](Context& ctx) { return RunShow(ctx, *a); };
}

CommandAction CollageCommand(CLI::App& cmd) {
  auto a = std::make_shared<ViewArgs>();
  AddShp(cmd, *a);
  AddInt32(cmd, "--start", &a->start, "the first image of the collage (default 1)");
  AddFullPal(cmd, *a);
  cmd.add_option("-o,--output", a->out, "the picture to write; - for stdout")
      ->type_name("OUT.bmp")
      ->required();
  AddFormatOption(cmd, &a->format);
  return [a](Context& ctx) { return RunCollage(ctx, *a); };
}

CommandAction PaletteCommand(CLI::App& cmd) {
  auto a = std::make_shared<ViewArgs>();
  AddShp(cmd, *a, false);
  CLI::Option* number =
      AddInt32(cmd, "N", &a->number, "draw the palette that showing image N leaves");
  cmd.add_flag("--full-pal", a->fullPal, "show image N with the full palette first (with SHP N)");
  cmd.add_option("-o,--output", a->out, "the picture or palette file to write; - for stdout")
      ->type_name("OUT")
      ->required();
  cmd.add_option("--format", a->format, "palette file pal|gpl|act|txt, swatch, or grid bmp|png")
      ->type_name("FORMAT");
  return [a, number](Context& ctx) { return RunPalette(ctx, *a, number->count() > 0); };
}

}  // namespace kestrup::cli
