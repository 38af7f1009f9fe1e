// kestrup-cli sp-show and sp-write: the header fix window's Show and Write without the window.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cli_common.h"
#include "core/canvas.h"
#include "core/magnified_view.h"
#include "core/sp_scan.h"
#include "image_io.h"
#include "loaded_shp.h"

namespace kestrup::cli {
namespace {

// The header fields in the order of their values, as the window labels them.
constexpr std::array<const char*, 8> kFieldLabels = {"X Size", "Y Size", "X Offs", "Y Offs",
                                                     "Left",   "Top",    "Right",  "Bottom"};
// The names of sp-write's value arguments, for its messages.
constexpr std::array<const char*, 8> kValueNames = {"XSIZE", "YSIZE", "XOFFS", "YOFFS",
                                                    "LEFT",  "TOP",   "RIGHT", "BOTTOM"};

// An empty picture control shows white until the view is painted.
constexpr uint32_t kEmptyView = 0xFFFFFF;

void PrintValues(Context& ctx, const SpShowOutcome& shown) {
  for (size_t i = 0; i < kFieldLabels.size(); ++i)
    ctx.out << kFieldLabels[i] << ' ' << shown.oldValues[i] << ' ' << shown.newValues[i] << '\n';
  ctx.out << "Width " << shown.width << '\n' << "Height " << shown.height << '\n';
}

// Paints the 264 x 264 view with both guides, as Show leaves it, and writes it.
Status WriteView(Context& ctx, const SpShowOutcome& shown, const std::string& path) {
  RgbCanvas view(kMagViewSize, kMagViewSize, kEmptyView);
  PaintSpView(view, ctx.state, shown.newValues[4], shown.newValues[5], {});
  return WriteCanvasFile(view, path);
}

int SpShowCommand(Context& ctx, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string problem;
  if (!ParseArgs(args, {"--full-pal"}, {"-o"}, &parsed, &problem))
    return UsageError(ctx, "sp-show", problem);
  if (parsed.positional.size() != 2) return UsageError(ctx, "sp-show");
  int32_t number = 0;
  if (!ParseInt32(parsed.positional[1], &number))
    return UsageError(ctx, "sp-show", "N must be a whole number: " + parsed.positional[1]);
  if (std::optional<int> code = LoadQuietly(ctx, parsed.positional[0])) return *code;
  const SpShowOutcome shown =
      SpShow(ctx.state, number, parsed.Has("--full-pal"), StdoutReport(ctx));
  if (!shown.status) return Fail(ctx, shown.status.message);
  if (!shown.shown) return kExitFailure;
  PrintValues(ctx, shown);
  if (const std::string* out = parsed.Value("-o")) {
    const Status written = WriteView(ctx, shown, *out);
    if (!written) return Fail(ctx, written.message);
  }
  return kExitOk;
}

int SpWriteCommand(Context& ctx, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string problem;
  if (!ParseArgs(args, {}, {}, &parsed, &problem)) return UsageError(ctx, "sp-write", problem);
  if (parsed.positional.size() != 10) return UsageError(ctx, "sp-write");
  // Every number is checked before the file is touched.
  int32_t number = 0;
  if (!ParseInt32(parsed.positional[1], &number))
    return UsageError(ctx, "sp-write", "N must be a whole number: " + parsed.positional[1]);
  SpHeaderValues values{};
  for (size_t i = 0; i < values.size(); ++i) {
    int32_t v = 0;
    const std::string& text = parsed.positional[i + 2];
    if (!ParseInt32(text, &v))
      return UsageError(ctx, "sp-write",
                        std::string(kValueNames[i]) + " must be a whole number: " + text);
    values[i] = v;
  }
  if (std::optional<int> code = LoadQuietly(ctx, parsed.positional[0])) return *code;
  if (std::optional<int> code = RefuseMissingImage(ctx, number)) return *code;
  const Status written = WriteSpHeader(ctx.state, number, values);
  return written ? kExitOk : Fail(ctx, written.message);
}

}  // namespace

KESTRUP_CLI_COMMAND("sp-show", "SHP N [--full-pal] [-o MAG.bmp]",
                    "Measure image N from its coded lines as \"Fix SP Header\" Show does and print "
                    "each header field's Old and New value; -o saves the magnified view.",
                    SpShowCommand);
KESTRUP_CLI_COMMAND("sp-write", "SHP N XSIZE YSIZE XOFFS YOFFS LEFT TOP RIGHT BOTTOM",
                    "Write the eight values over image N's 24-byte header in place.",
                    SpWriteCommand);

}  // namespace kestrup::cli
