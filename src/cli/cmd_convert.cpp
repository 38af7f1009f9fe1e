// kestrup-cli convert: a bitmap into the image record and/or the one-image shp file, as
// "Convert bmp to shp" does (for the full palette, or for an image of a shp file), with an
// optional preview of the converted image.
#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "core/shp_encoder.h"
#include "loaded_shp.h"
#include "picture/image_io.h"
#include "picture_output.h"

namespace kestrup::cli {

using namespace picture;
namespace {

struct ConvertArgs {
  std::string picture;
  bool noFlash = false;
  bool fullPal = false;
  std::vector<std::string> like;  // SHP N
  std::string record;
  std::string shp;
  std::string preview;
  std::string format;
};

// Imports the picture, converts it and writes the record, the one-image file and the preview
// that were asked for, in that order; stops at the first failure with exit 1.
int RunConvert(Context& ctx, const ConvertArgs& a) {
  if (a.record.empty() && a.shp.empty())
    return UsageError(ctx, "give --record OUT.sdf, --shp OUT.shp or both");
  std::optional<PictureTarget> preview;
  if (!a.preview.empty()) {
    std::string problem;
    if (!(preview = ResolvePicture(a.preview, a.format, &problem))) return UsageError(ctx, problem);
  }
  ConversionTarget target = FullPaletteTarget(ctx.state.FullPal, a.noFlash);
  if (!a.like.empty()) {
    int32_t number = 0;
    if (!ParseInt32(a.like[1], &number))
      return UsageError(ctx, "N of --like must be a whole number: " + a.like[1]);
    if (std::optional<int> code = LoadQuietly(ctx, a.like[0])) return *code;
    if (std::optional<int> code = RefuseMissingImage(ctx, number)) return *code;
    if (Status s = TargetFor(ctx.state, number, a.fullPal, a.noFlash, &target); !s)
      return Fail(ctx, s.message);
  } else if (a.fullPal) {
    return UsageError(ctx, "--full-pal needs --like SHP N");
  }
  const BmpReadOutcome read = ReadImageFile(ctx.state, a.picture);
  if (!read.status) return FailReading(ctx, read.status.message, a.picture);
  const Conversion conversion = ConvertBitmap(ctx.state, target);
  if (!conversion.status) return Fail(ctx, conversion.status.message);
  if (!a.record.empty()) {
    const Status s = WriteRecordFile(conversion.record, a.record);
    if (!s) return FailWriting(ctx, s, a.record);
  }
  if (!a.shp.empty()) {
    const Status s = WriteOneImageShp(conversion.record, conversion.palette, a.shp);
    if (!s) return FailWriting(ctx, s, a.shp);
  }
  if (preview) {
    const Status s = WriteShpImagePicture(ctx, *preview);
    if (!s) return FailWriting(ctx, s, preview->path);
  }
  return kExitOk;
}

}  // namespace

CommandAction ConvertCommand(CLI::App& cmd) {
  auto a = std::make_shared<ConvertArgs>();
  cmd.add_option("BMP", a->picture, "the picture to convert (a bitmap or a PNG file)")->required();
  cmd.add_flag("--no-flash", a->noFlash, "convert as \"SP-No Flash\" does");
  cmd.add_option("--like", a->like, "convert for image N of SHP: its palette, its unpainted pixels")
      ->expected(2)
      ->type_name("SHP N");
  cmd.add_flag("--full-pal", a->fullPal,
               "with --like: match to the full palette, as \"Use Full Pal\"");
  cmd.add_option("--record", a->record, "write the image record, as \"New_shp.sdf\"")
      ->type_name("OUT.sdf");
  cmd.add_option("--shp", a->shp, "write a one-image shp file, as \"New_shp.shp\"")
      ->type_name("OUT.shp");
  cmd.add_option("-o,--output", a->preview, "also save the converted image; - for stdout")
      ->type_name("PREVIEW.bmp");
  AddFormatOption(cmd, &a->format);
  return [a](Context& ctx) { return RunConvert(ctx, *a); };
}

}  // namespace kestrup::cli
