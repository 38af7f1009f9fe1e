// The batch commands: export-all writes every image of a shp file as a picture, build makes a new
// shp file out of a list of pictures.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli_common.h"
#include "core/file_output.h"
#include "core/paths.h"
#include "core/shp_build.h"
#include "core/shp_encoder.h"
#include "core/shp_load.h"
#include "image_io.h"
#include "loaded_shp.h"

namespace kestrup::cli {
namespace {

// Files of more images than this get progress lines on stderr.
constexpr int kProgressAbove = 100;

struct ExportOptions {
  bool fullPal = false;
  std::string extension = ".bmp";
  int scale = 1;
};

// Reads --format and --scale; an empty text means they are fine.
std::string ReadExportOptions(const ParsedArgs& parsed, ExportOptions* options) {
  options->fullPal = parsed.Has("--full-pal");
  if (const std::string* format = parsed.Value("--format")) {
    if (*format != "bmp" && *format != "png") return "--format must be bmp or png: " + *format;
    options->extension = "." + *format;
  }
  if (const std::string* text = parsed.Value("--scale")) {
    int32_t scale = 0;
    if (!ParseInt32(*text, &scale) || scale < 1 || scale > kMaxScale)
      return "--scale must be a whole number from 1 to " + std::to_string(kMaxScale) + ": " + *text;
    options->scale = scale;
  }
  return {};
}

// "SPRITES1" for ".../SPRITES1.SHP": the file name without its last extension.
std::string BaseName(const std::string& shpPath) {
  std::string name = FileNamePart(shpPath);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "image" : name;
}

// DIR/<name>_0001.bmp: at least four digits, more for image 10000.
std::string ExportName(const std::string& dir, const std::string& base, int number,
                       const std::string& extension) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return (std::filesystem::path(dir) / (base + "_" + digits + extension)).string();
}

// Creates DIR and its parents as needed; true when it is a folder afterwards.
bool MakeFolder(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

// export-all SHP DIR: every image decoded as "Show Image #" does, written as a picture. Images the
// viewer refuses are reported and counted; they make the exit status 1 after all others are
// written.
int RunExportAll(Context& ctx, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string problem;
  if (!ParseArgs(args, {"--full-pal"}, {"--format", "--scale"}, &parsed, &problem))
    return UsageError(ctx, "export-all", problem);
  if (parsed.positional.size() != 2) return UsageError(ctx, "export-all");
  ExportOptions options;
  if (std::string bad = ReadExportOptions(parsed, &options); !bad.empty())
    return UsageError(ctx, "export-all", bad);
  const std::string& shpPath = parsed.positional[0];
  const std::string& dir = parsed.positional[1];

  if (std::optional<int> code = LoadQuietly(ctx, shpPath)) return *code;
  if (!MakeFolder(dir)) return Fail(ctx, "Could not create the folder " + dir + ".");
  const int count = ctx.state.ImageCount();
  const std::string base = BaseName(shpPath);
  int refused = 0;
  for (int number = 1; number <= count; ++number) {
    // Each image is decoded as "Show Image #" decodes it; its report lines are the viewer's.
    const ShowOutcome shown = DecodeForShow(ctx.state, number, options.fullPal, StdoutReport(ctx));
    if (!shown.status) return Fail(ctx, shown.status.message);
    if (shown.decoded) {
      const Status written = WriteShpImageFile(
          ctx.state, ExportName(dir, base, number, options.extension), options.scale);
      if (!written) return Fail(ctx, written.message);
    } else {
      ++refused;
    }
    if (count > kProgressAbove && (number % kProgressAbove == 0 || number == count))
      ctx.err << "export-all: " << number << " of " << count << " images\n";
  }
  if (refused > 0)
    return Fail(ctx, std::to_string(refused) + " of " + std::to_string(count) +
                         " images could not be exported (see the \"No image #\" lines).");
  return kExitOk;
}

// True when OUT (names[0]) is the same file as one of the images after it.
bool OutputIsAnImage(const std::vector<std::string>& names) {
  for (size_t i = 1; i < names.size(); ++i)
    if (SameFile(names[0], names[i])) return true;
  return false;
}

// The converted records wait in a scratch file beside the output, so that memory does not grow
// with the number of images; the file is removed whatever the outcome.
class RecordScratch {
 public:
  explicit RecordScratch(const std::string& output)
      : path_(ScratchPathBeside(output)), file_(std::fopen(path_.c_str(), "w+b")) {}
  ~RecordScratch() {
    if (file_ != nullptr) std::fclose(file_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  RecordScratch(const RecordScratch&) = delete;
  RecordScratch& operator=(const RecordScratch&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  bool Append(const std::vector<uint8_t>& record) {
    return std::fwrite(record.data(), 1, record.size(), file_) == record.size();
  }
  // Appends the first `total` bytes, every record so far, to `out`.
  bool CopyTo(AtomicFile& out, int64_t total) {
    return std::fflush(file_) == 0 && out.CopyFrom(file_, 0, total) == total;
  }

 private:
  std::string path_;
  std::FILE* file_;
};

// build OUT.shp IMAGE...: every picture converted as "Convert bmp to shp" does; the first that
// cannot be read or converted ends the command before anything is written.
int RunBuild(Context& ctx, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string problem;
  if (!ParseArgs(args, {"--no-flash"}, {}, &parsed, &problem))
    return UsageError(ctx, "build", problem);
  const std::vector<std::string>& names = parsed.positional;
  if (names.size() < 2) return UsageError(ctx, "build", "give OUT.shp and at least one image");
  if (names.size() - 1 > static_cast<size_t>(kMaxImages))
    return UsageError(ctx, "build", "a shp file holds at most 10000 images");
  if (OutputIsAnImage(names))
    return Fail(ctx, "The output " + names[0] + " is also one of the images; choose another name.");

  RecordScratch scratch(names[0]);
  if (!scratch.IsOpen()) return Fail(ctx, FormatMessage("Could not open file %s.", scratch.path()));
  std::vector<NewShpImageSize> images;
  Palette palette = ctx.state.FullPal;
  int64_t total = 0;
  for (size_t i = 1; i < names.size(); ++i) {
    const BmpReadOutcome read = ReadImageFile(ctx.state, names[i]);
    if (!read.status) return Fail(ctx, read.status.message);
    const Conversion conversion = ConvertBitmap(ctx.state, parsed.Has("--no-flash"));
    if (!conversion.status) return Fail(ctx, names[i] + ": " + conversion.status.message);
    palette = conversion.palette;
    total += static_cast<int64_t>(conversion.record.size());
    if (total > std::numeric_limits<int32_t>::max())
      return Fail(ctx, "The images are too large together for one shp file (more than 2 GiB).");
    if (!scratch.Append(conversion.record)) return Fail(ctx, WriteFailedMessage(scratch.path()));
    // Every image points to the one block at the end of the file.
    images.push_back({static_cast<int64_t>(conversion.record.size()), 0});
  }
  const Status written =
      WriteShpFile(images, {FullPaletteBlock(palette)}, names[0],
                   [&scratch, total](AtomicFile& out) { return scratch.CopyTo(out, total); });
  if (!written) return Fail(ctx, written.message);
  return kExitOk;
}

}  // namespace

KESTRUP_CLI_COMMAND("export-all", "SHP DIR [--full-pal] [--format bmp|png] [--scale K]",
                    "Write every image as DIR/<name>_0001.bmp (or .png), each decoded as \"Show "
                    "Image #\" does; --scale K enlarges K times for viewing.",
                    RunExportAll);
KESTRUP_CLI_COMMAND("build", "OUT.shp IMAGE... [--no-flash]",
                    "Make a new shp file of the images (bitmaps or PNG files) in the given order, "
                    "each converted as \"Convert bmp to shp\" does, sharing one palette block.",
                    RunBuild);

}  // namespace kestrup::cli
