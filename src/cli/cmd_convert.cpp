// kestrup-cli convert: a bitmap into the image record and/or the one-image shp file, as
// "Convert bmp to shp" does, with an optional preview of the converted image.
#include <string>
#include <vector>

#include "cli_common.h"
#include "core/shp_encoder.h"
#include "image_io.h"

namespace kestrup::cli {
namespace {

constexpr const char* kName = "convert";

// Imports BMP, converts it and writes the record, the one-image file and the preview that were
// asked for, in that order; stops at the first failure with exit 1.
int RunConvert(Context& ctx, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string problem;
  if (!ParseArgs(args, {"--no-flash"}, {"--record", "--shp", "-o"}, &parsed, &problem))
    return UsageError(ctx, kName, problem);
  if (parsed.positional.size() != 1)
    return UsageError(ctx, kName, "give exactly one bitmap to convert");
  const std::string* recordPath = parsed.Value("--record");
  const std::string* shpPath = parsed.Value("--shp");
  const std::string* previewPath = parsed.Value("-o");
  if (recordPath == nullptr && shpPath == nullptr)
    return UsageError(ctx, kName, "give --record OUT.sdf, --shp OUT.shp or both");

  const BmpReadOutcome read = ReadImageFile(ctx.state, parsed.positional[0]);
  if (!read.status) return Fail(ctx, read.status.message);
  const Conversion conversion = ConvertBitmap(ctx.state, parsed.Has("--no-flash"));
  if (!conversion.status) return Fail(ctx, conversion.status.message);
  if (recordPath != nullptr) {
    const Status s = WriteRecordFile(conversion.record, *recordPath);
    if (!s) return Fail(ctx, s.message);
  }
  if (shpPath != nullptr) {
    const Status s = WriteOneImageShp(conversion.record, conversion.palette, *shpPath);
    if (!s) return Fail(ctx, s.message);
  }
  if (previewPath != nullptr) {
    const Status s = WriteShpImageFile(ctx.state, *previewPath);
    if (!s) return Fail(ctx, s.message);
  }
  return kExitOk;
}

}  // namespace

KESTRUP_CLI_COMMAND(kName, "BMP [--no-flash] [--record OUT.sdf] [--shp OUT.shp] [-o PREVIEW.bmp]",
                    "convert a bitmap into a shp image record and/or a one-image shp file; -o also "
                    "saves the converted image as a bitmap",
                    RunConvert);

}  // namespace kestrup::cli
