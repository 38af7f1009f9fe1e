// kestrup-cli sp-show and sp-write: the header fix window's Show and Write without the window.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "core/canvas.h"
#include "core/magnified_view.h"
#include "core/sp_scan.h"
#include "loaded_shp.h"
#include "picture/image_io.h"
#include "picture_output.h"

namespace kestrup::cli {

using namespace picture;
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
Status WriteView(Context& ctx, const SpShowOutcome& shown, const PictureTarget& target) {
  RgbCanvas view(kMagViewSize, kMagViewSize, kEmptyView);
  PaintSpView(view, ctx.state, shown.newValues[4], shown.newValues[5], {});
  return WriteCanvasPicture(ctx, view, target);
}

struct SpArgs {
  std::string shp;
  int32_t number = 0;
  bool fullPal = false;
  std::string out;
  std::string format;
  std::array<int32_t, 8> values{};
};

int RunSpShow(Context& ctx, const SpArgs& a) {
  std::optional<PictureTarget> target;
  if (!a.out.empty()) {
    std::string problem;
    if (!(target = ResolvePicture(a.out, a.format, &problem))) return UsageError(ctx, problem);
  }
  if (std::optional<int> code = LoadQuietly(ctx, a.shp)) return *code;
  const SpShowOutcome shown = SpShow(ctx.state, a.number, a.fullPal, StdoutReport(ctx));
  if (!shown.status) return FailReading(ctx, shown.status.message, a.shp);
  if (!shown.shown) return kExitFailure;
  PrintValues(ctx, shown);
  if (target) {
    const Status written = WriteView(ctx, shown, *target);
    if (!written) return FailWriting(ctx, written, target->path);
  }
  return kExitOk;
}

int RunSpWrite(Context& ctx, const SpArgs& a) {
  if (std::optional<int> code = LoadQuietly(ctx, a.shp)) return *code;
  if (std::optional<int> code = RefuseMissingImage(ctx, a.number)) return *code;
  SpHeaderValues values{};
  std::copy(a.values.begin(), a.values.end(), values.begin());
  const Status written = WriteSpHeader(ctx.state, a.number, values);
  return written ? kExitOk : FailWriting(ctx, written, a.shp);
}

}  // namespace

CommandAction SpShowCommand(CLI::App& cmd) {
  auto a = std::make_shared<SpArgs>();
  cmd.add_option("SHP", a->shp, "the shp file to read")->required();
  AddInt32(cmd, "N", &a->number, "the image number, 1 to the image count")->required();
  cmd.add_flag("--full-pal", a->fullPal, "draw with the full palette, as \"Use Full Pal\"");
  cmd.add_option("-o,--output", a->out, "save the magnified view as a picture; - for stdout")
      ->type_name("MAG.bmp");
  AddFormatOption(cmd, &a->format);
  return [a](Context& ctx) { return RunSpShow(ctx, *a); };
}

CommandAction SpWriteCommand(CLI::App& cmd) {
  auto a = std::make_shared<SpArgs>();
  cmd.add_option("SHP", a->shp, "the shp file to change in place")->required();
  AddInt32(cmd, "N", &a->number, "the image number, 1 to the image count")->required();
  // Every number is checked before the file is touched.
  for (size_t i = 0; i < kValueNames.size(); ++i)
    AddInt32(cmd, kValueNames[i], &a->values[i], std::string("the new ") + kFieldLabels[i])
        ->required();
  return [a](Context& ctx) { return RunSpWrite(ctx, *a); };
}

}  // namespace kestrup::cli
