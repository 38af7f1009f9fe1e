// Where a command writes a picture: a file whose extension names the format (.bmp or .png, or
// another name with --format), or standard output for "-".
#pragma once

#include <optional>
#include <string>

#include "cli_common.h"
#include "core/canvas.h"
#include "picture/image_io.h"

namespace kestrup::cli {

using namespace picture;

struct PictureTarget {
  std::string path;  // "-" for standard output
  PictureFormat format = PictureFormat::kBmp;
};

// Declares --format bmp|png on a command that writes a picture.
CLI::Option* AddFormatOption(CLI::App& cmd, std::string* format);

// The target of `path` with the --format value `format` (empty when not given): the format
// --format names, else the one the extension names; "-" is standard output, BMP unless
// --format png. Nothing, with the reason in `problem`, when neither names a format.
std::optional<PictureTarget> ResolvePicture(const std::string& path, const std::string& format,
                                            std::string* problem);

// Writes the current shp image (as the bitmap export does, enlarged `scale` times) to the target.
Status WriteShpImagePicture(Context& ctx, const PictureTarget& target, int scale = 1);

// Writes a whole canvas to the target.
Status WriteCanvasPicture(Context& ctx, const Canvas& canvas, const PictureTarget& target);

}  // namespace kestrup::cli
