/*
 * Settles where a picture goes and in which format, then routes the drawing there. ResolvePicture
 * turns the arguments into a target; the write functions pass a named file to the image writers
 * and gather a "-" picture in ctx.picture. No byte reaches stdout here: main writes the gathered
 * picture once the command has returned kExitOk with pictureToStdout set.
 */
#include "picture_output.h"

#include <CLI/CLI.hpp>

#include "core/file_output.h"

namespace kestrup::cli {
namespace {

constexpr const char* kStdout = "-";

// A sink that fills the context's picture for standard output.
class ContextPicture : public ByteSink {
 public:
  explicit ContextPicture(Context& ctx) : ctx_(ctx) {}
  using ByteSink::Write;
  // Appends, so a picture may arrive in several pieces and keeps their order.
  bool Write(const uint8_t* bytes, size_t count) override {
    ctx_.picture.insert(ctx_.picture.end(), bytes, bytes + count);
    return true;
  }

 private:
  Context& ctx_;
};

// Marks the context's picture as the command's standard output, once it is complete.
Status ToStdout(Context& ctx, const Status& written) {
  // Set only on success: after a failed write, ctx.picture may hold part of a picture, which main
  // then does not print.
  if (written) ctx.pictureToStdout = true;
  return written;
}

}  // namespace

CLI::Option* AddFormatOption(CLI::App& cmd, std::string* format) {
  return cmd
      .add_option("--format", *format,
                  "the picture format when the name does not end in .bmp or .png")
      ->type_name("bmp|png");
}

std::optional<PictureTarget> ResolvePicture(const std::string& path, const std::string& format,
                                            std::string* problem) {
  PictureTarget target{path, PictureFormat::kBmp};
  // A given --format wins over the extension: "a.png" with "bmp" writes a bitmap under that name.
  // For "-" without --format neither branch runs and kBmp stays.
  if (!format.empty()) {
    const std::optional<PictureFormat> named = FormatOfWord(format);
    if (!named) {
      *problem = UnknownFormatProblem(format);
      return std::nullopt;
    }
    target.format = *named;
  } else if (path != kStdout) {
    const std::optional<PictureFormat> named = FormatOfName(path);
    if (!named) {
      *problem = "cannot tell the picture format of " + path +
                 ": give a name ending in .bmp or .png, or --format bmp|png";
      return std::nullopt;
    }
    target.format = *named;
  }
  return target;
}

Status WriteShpImagePicture(Context& ctx, const PictureTarget& target, int scale) {
  if (target.path != kStdout)
    return WriteShpImageFile(ctx.state, target.path, target.format, scale);
  ContextPicture out(ctx);
  return ToStdout(ctx, WriteShpImage(ctx.state, out, target.format, scale));
}

Status WriteCanvasPicture(Context& ctx, const Canvas& canvas, const PictureTarget& target) {
  if (target.path != kStdout) return WriteCanvasFile(canvas, target.path, target.format);
  ContextPicture out(ctx);
  return ToStdout(ctx, WriteCanvas(canvas, out, target.format));
}

}  // namespace kestrup::cli
