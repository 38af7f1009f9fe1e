// The viewing commands: info, show, collage and palette.
#include <optional>
#include <string>
#include <vector>

#include "cli_common.h"
#include "core/canvas.h"
#include "core/painters.h"
#include "core/shp_load.h"
#include "image_io.h"
#include "info_json.h"
#include "loaded_shp.h"

namespace kestrup::cli {
namespace {

// The picture the collage and the palette display draw on: the Shp Image view.
RgbCanvas NewView() { return RgbCanvas(kFrameWidth, kFrameHeight, kAqua); }

// Loads SHP and decodes image `number` as "Show Image #" does, printing its lines. Returns the
// exit status when the command must end here.
std::optional<int> ShowImage(Context& ctx, const std::string& path, int number, bool fullPal) {
  if (std::optional<int> code = LoadQuietly(ctx, path)) return code;
  const ShowOutcome shown = DecodeForShow(ctx.state, number, fullPal, StdoutReport(ctx));
  if (!shown.status) return Fail(ctx, shown.status.message);
  if (!shown.decoded) return kExitFailure;
  ctx.out << DecodedLine(ctx.state) << '\n';
  return std::nullopt;
}

// Writes a finished picture; the exit status is `code` unless the write fails.
int WritePicture(Context& ctx, const Canvas& view, const std::string& path, int code) {
  const Status written = WriteCanvasFile(view, path);
  if (!written) return Fail(ctx, written.message);
  return code;
}

// info SHP: the lines of "Load shp File"; a refused file exits 1.
int InfoCommand(Context& ctx, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string problem;
  if (!ParseArgs(args, {"--json"}, {}, &parsed, &problem)) return UsageError(ctx, "info", problem);
  if (parsed.positional.size() != 1) return UsageError(ctx, "info");
  if (parsed.Has("--json")) return RunInfoJson(ctx, parsed.positional[0]);
  const LoadOutcome loaded = LoadShpFile(ctx.state, parsed.positional[0], StdoutReport(ctx));
  if (!loaded.status) return Fail(ctx, loaded.status.message);
  return loaded.refused ? kExitFailure : kExitOk;
}

// show SHP N: the lines of "Show Image #", then with -o the image as a bitmap.
int ShowCommand(Context& ctx, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string problem;
  if (!ParseArgs(args, {"--full-pal"}, {"-o"}, &parsed, &problem))
    return UsageError(ctx, "show", problem);
  int32_t number = 0;
  if (parsed.positional.size() != 2) return UsageError(ctx, "show");
  if (!ParseInt32(parsed.positional[1], &number))
    return UsageError(ctx, "show", "N must be a whole number: " + parsed.positional[1]);
  if (std::optional<int> code =
          ShowImage(ctx, parsed.positional[0], number, parsed.Has("--full-pal")))
    return *code;
  if (const std::string* out = parsed.Value("-o")) {
    const Status written = WriteShpImageFile(ctx.state, *out);
    if (!written) return Fail(ctx, written.message);
  }
  return kExitOk;
}

// collage SHP: "View collage" from --start on a 640 x 480 aqua picture, written with -o.
int CollageCommand(Context& ctx, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string problem;
  if (!ParseArgs(args, {"--full-pal"}, {"--start", "-o"}, &parsed, &problem))
    return UsageError(ctx, "collage", problem);
  const std::string* out = parsed.Value("-o");
  if (parsed.positional.size() != 1 || out == nullptr) return UsageError(ctx, "collage");
  int32_t start = 1;
  if (const std::string* text = parsed.Value("--start"); text && !ParseInt32(*text, &start))
    return UsageError(ctx, "collage", "--start must be a whole number: " + *text);
  if (std::optional<int> code = LoadQuietly(ctx, parsed.positional[0])) return *code;
  RgbCanvas view = NewView();
  const CollageOutcome collage =
      PaintCollage(view, ctx.state, start, parsed.Has("--full-pal"), {}, StdoutReport(ctx));
  if (!collage.status) return Fail(ctx, collage.status.message);
  // The picture is written also when an image ends the collage early ("No image #N").
  return WritePicture(ctx, view, *out, collage.finished ? kExitOk : kExitFailure);
}

// palette [SHP N]: the palette grid of FullPal, or of CurPal as showing image N leaves it.
int PaletteCommand(Context& ctx, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string problem;
  if (!ParseArgs(args, {"--full-pal"}, {"-o"}, &parsed, &problem))
    return UsageError(ctx, "palette", problem);
  const std::string* out = parsed.Value("-o");
  const size_t given = parsed.positional.size();
  if (out == nullptr || (given != 0 && given != 2)) return UsageError(ctx, "palette");
  if (given == 0) {
    if (parsed.Has("--full-pal")) return UsageError(ctx, "palette", "--full-pal needs SHP N");
    ctx.state.CurPal = ctx.state.FullPal;
  } else {
    int32_t number = 0;
    if (!ParseInt32(parsed.positional[1], &number))
      return UsageError(ctx, "palette", "N must be a whole number: " + parsed.positional[1]);
    if (std::optional<int> code =
            ShowImage(ctx, parsed.positional[0], number, parsed.Has("--full-pal")))
      return *code;
  }
  RgbCanvas view = NewView();
  PaintPaletteGrid(view, ctx.state);
  return WritePicture(ctx, view, *out, kExitOk);
}

}  // namespace

KESTRUP_CLI_COMMAND("info", "SHP [--json]",
                    "Load a shp file and print its name, image count and largest frame; --json "
                    "prints every image's offsets and header as JSON.",
                    InfoCommand);
KESTRUP_CLI_COMMAND("show", "SHP N [--full-pal] [-o OUT.bmp]",
                    "Decode image N; -o saves it as \"Save shp image as bitmap\" does.",
                    ShowCommand);
KESTRUP_CLI_COMMAND("collage", "SHP [--start N] [--full-pal] -o OUT.bmp",
                    "Lay out images from N (default 1) on a 640 x 480 picture.", CollageCommand);
KESTRUP_CLI_COMMAND("palette", "[SHP N [--full-pal]] -o OUT.bmp",
                    "Draw the current palette (the full palette, or image N's) as a grid.",
                    PaletteCommand);

}  // namespace kestrup::cli
