// The batch commands: export-all writes every image of a shp file as a picture, build makes a new
// shp file out of a list of pictures.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "build_sheet.h"
#include "commands.h"
#include "core/bmp_file.h"
#include "core/file_output.h"
#include "core/job_pool.h"
#include "core/paths.h"
#include "core/reasons.h"
#include "core/shp_build.h"
#include "core/shp_encoder.h"
#include "core/shp_load.h"
#include "loaded_shp.h"
#include "picture/image_io.h"

namespace kestrup::cli {

using namespace picture;
namespace {

// Files of more images than this get progress lines on stderr.
constexpr int kProgressAbove = 100;

struct ExportArgs {
  std::string shp;
  std::string dir;
  bool fullPal = false;
  std::string format = "bmp";
  int32_t scale = 1;
  bool indexed = false;
  int32_t jobs = 1;
};

// "SPRITES1" for ".../SPRITES1.SHP": the file name without its last extension.
std::string BaseName(const std::string& shpPath) {
  std::string name = FileNamePart(shpPath);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "image" : name;
}

// The digits of every picture name of a file of `count` images: as many as the count has, at
// least four, so that the names sort in image order.
int NumberWidth(int count) { return std::max(4, static_cast<int>(std::to_string(count).size())); }

// DIR joined with the system's separator, as a path of the folder's files begins.
std::string FolderPrefix(const std::string& dir) { return Utf8Path(FsPath(dir) / ""); }

// <prefix><name>_0001.bmp, the number padded with zeros to `width` digits.
std::string ExportName(const std::string& prefix, const std::string& base, int number, int width,
                       const std::string& extension) {
  std::string digits = std::to_string(number);
  digits.insert(0, static_cast<size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0');
  return prefix + base + "_" + digits + extension;
}

// The last line of export-all on stderr: how many pictures it wrote, and where.
std::string WroteLine(int written, const std::string& dir) {
  return "export-all: wrote " + std::to_string(written) +
         (written == 1 ? " picture" : " pictures") + " to " + dir;
}

// One image of export-all as a worker hands it to the writing thread.
struct ShownImage {
  ShowOutcome shown;
  std::vector<std::string> lines;  // its report lines, in order
  Status encoded;                  // when it decoded: its picture, or why it could not be made
  std::vector<uint8_t> picture;
};

// Results a pool makes ahead of the one being written, for each of its threads.
constexpr int kAheadPerJob = 2;

// export-all at scale 1: the images are decoded and encoded on `jobs` threads, each on its own
// copy of the working state, and written here in image order; so the files, their bytes, the
// report lines and the first failure are those of one thread doing it all in turn.
int ExportInOrder(Context& ctx, const ExportArgs& a, int jobs, const std::string& prefix,
                  const std::string& base) {
  const int count = ctx.state.ImageCount();
  const int width = NumberWidth(count);
  const PictureFormat format = *FormatOfWord(a.format);
  const std::string extension = "." + a.format;
  const ReportSink report = StdoutReport(ctx);
  int refused = 0;
  int written = 0;
  std::optional<int> failed;
  const auto makeJob = [&]() -> std::function<ShownImage(int)> {
    // The file is read once by each thread, through one buffer, and only the box an image wrote
    // is cleared before the next.
    auto state = std::make_shared<WorkingState>(ctx.state);
    // The threads share the memory one decode cache may hold.
    auto session = std::make_shared<ShowSession>(kDecodeCacheBytes / static_cast<size_t>(jobs));
    auto room = std::make_shared<size_t>(0);  // the pictures of a file tend to be of one size
    return [&a, &prefix, &base, width, format, extension, state, session, room](int index) {
      const int number = index + 1;
      ShownImage image;
      image.shown = DecodeForShow(
          *state, number, a.fullPal,
          [&image](const std::string& line) { image.lines.push_back(line); }, *session);
      if (image.shown.decoded) {
        image.picture.reserve(*room);
        image.encoded =
            EncodeShpImage(*state, format, a.indexed,
                           ExportName(prefix, base, number, width, extension), &image.picture);
        *room = image.picture.size();
      }
      return image;
    };
  };
  const auto take = [&](int index, ShownImage&& image) {
    const int number = index + 1;
    for (const std::string& line : image.lines) report(line);
    const ShowOutcome& shown = image.shown;
    if (!shown.status) {
      failed = Fail(ctx, shown.status.message + Because(a.shp, ReadReason(a.shp)) + "\n" +
                             WroteLine(written, a.dir));
      return false;
    }
    if (shown.decoded) {
      const std::string name = ExportName(prefix, base, number, width, extension);
      // A link planted at a picture's name is replaced, never written through.
      if (Status unlinked = ReplaceLinkAt(name); !unlinked) {
        failed = Fail(ctx, unlinked.message + WriteBecause(unlinked, name));
        return false;
      }
      const Status done =
          image.encoded ? WritePictureBytes(image.picture, name, format) : image.encoded;
      if (!done) {
        failed =
            Fail(ctx, done.message + WriteBecause(done, name) + "\n" + WroteLine(written, a.dir));
        return false;
      }
      ++written;
    } else {
      ++refused;
    }
    if (count > kProgressAbove && (number % kProgressAbove == 0 || number == count))
      ctx.err << "export-all: " << number << " of " << count << " images\n";
    return true;
  };
  if (!RunInOrder<ShownImage>(count, jobs, jobs * kAheadPerJob, makeJob, take)) return *failed;
  if (refused > 0)
    return Fail(ctx, std::to_string(refused) + " of " + std::to_string(count) +
                         " images could not be exported (see the \"No image #\" lines).\n" +
                         WroteLine(written, a.dir));
  ctx.err << WroteLine(written, a.dir) << '\n';
  return kExitOk;
}

// export-all SHP DIR: every image decoded as "Show Image #" does, written as a picture. Images the
// viewer refuses are reported and counted; they make the exit status 1 after all others are
// written.
int RunExportAll(Context& ctx, const ExportArgs& a) {
  if (!FormatOfWord(a.format)) return UsageError(ctx, UnknownFormatProblem(a.format));
  if (a.scale < 1 || a.scale > kMaxScale)
    return UsageError(ctx, "--scale must be a whole number from 1 to " + std::to_string(kMaxScale) +
                               ": " + std::to_string(a.scale));
  if (a.indexed && a.scale != 1)
    return UsageError(ctx, "--indexed pictures are written at scale 1, to be converted back");
  const std::string& shpPath = a.shp;
  const std::string& dir = a.dir;
  const std::string extension = "." + a.format;

  if (std::optional<int> code = LoadTablesQuietly(ctx, shpPath)) return *code;
  if (Status made = MakeFolder(dir); !made) return FailWriting(ctx, made, dir);
  const std::string base = BaseName(shpPath);
  const std::string prefix = FolderPrefix(dir);
  if (a.scale == 1) return ExportInOrder(ctx, a, a.jobs, prefix, base);

  // Enlarged pictures are written row by row, so that none is ever held whole; one at a time.
  const int count = ctx.state.ImageCount();
  const int width = NumberWidth(count);
  int refused = 0;
  int written = 0;
  // The file is read once, through one buffer, and only the box an image wrote is cleared.
  ShowSession session;
  const ReportSink report = StdoutReport(ctx);
  for (int number = 1; number <= count; ++number) {
    // Each image is decoded as "Show Image #" decodes it; its report lines are the viewer's.
    const ShowOutcome shown = DecodeForShow(ctx.state, number, a.fullPal, report, session);
    if (!shown.status)
      return Fail(ctx, shown.status.message + Because(shpPath, ReadReason(shpPath)) + "\n" +
                           WroteLine(written, dir));
    if (shown.decoded) {
      const std::string name = ExportName(prefix, base, number, width, extension);
      // A link planted at a picture's name is replaced, never written through.
      if (Status unlinked = ReplaceLinkAt(name); !unlinked)
        return Fail(ctx, unlinked.message + WriteBecause(unlinked, name));
      const Status done = WriteShpImageFile(ctx.state, name, a.scale);
      if (!done)
        return Fail(ctx, done.message + WriteBecause(done, name) + "\n" + WroteLine(written, dir));
      ++written;
    } else {
      ++refused;
    }
    if (count > kProgressAbove && (number % kProgressAbove == 0 || number == count))
      ctx.err << "export-all: " << number << " of " << count << " images\n";
  }
  if (refused > 0)
    return Fail(ctx, std::to_string(refused) + " of " + std::to_string(count) +
                         " images could not be exported (see the \"No image #\" lines).\n" +
                         WroteLine(written, dir));
  ctx.err << WroteLine(written, dir) << '\n';
  return kExitOk;
}

// True when the output is the same file as one of the images.
bool OutputIsAnImage(const std::string& output, const std::vector<std::string>& images) {
  for (const std::string& image : images)
    if (SameFile(output, image)) return true;
  return false;
}

// The converted records wait in an unnamed scratch file beside the output, so that memory does
// not grow with the number of images; it is gone once closed, whatever the outcome.
class RecordScratch {
 public:
  explicit RecordScratch(const std::string& output) : file_(CreateScratchStream(output)) {}
  ~RecordScratch() {
    if (file_ != nullptr) std::fclose(file_);
  }
  RecordScratch(const RecordScratch&) = delete;
  RecordScratch& operator=(const RecordScratch&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  bool Append(const std::vector<uint8_t>& record) {
    return std::fwrite(record.data(), 1, record.size(), file_) == record.size();
  }
  // Appends the first `total` bytes, every record so far, to `out`.
  bool CopyTo(AtomicFile& out, int64_t total) {
    return std::fflush(file_) == 0 && out.CopyFrom(file_, 0, total) == total;
  }

 private:
  std::FILE* file_;
};

struct BuildArgs {
  std::string out;
  std::vector<std::string> images;
  bool noFlash = false;
  SheetBuildArgs sheet;
  int32_t jobs = 1;
};

// One picture of build as a worker hands it to the writing thread: why it could not be read, or
// its conversion.
struct BuiltImage {
  Status read;
  Conversion conversion;
};

// build -o OUT.shp IMAGE...: every picture converted as "Convert bmp to shp" does; the first that
// cannot be read or converted ends the command before anything is written. The pictures are read
// and converted on `jobs` threads, each on its own copy of the working state, and their records
// appended here in order.
int RunBuild(Context& ctx, const BuildArgs& a) {
  const std::vector<std::string>& images = a.images;
  if (!a.sheet.sheet.empty()) {
    if (!images.empty()) return UsageError(ctx, "give the pictures or --sheet, not both");
    return RunSheetBuild(ctx, a.sheet, a.out, a.noFlash);
  }
  if (SheetOptionsGiven(a.sheet))
    return UsageError(ctx, "--cell, --columns, --gap, --margin and --count need --sheet SHEET");
  if (images.empty()) return UsageError(ctx, "IMAGE is required, or --sheet SHEET --cell WxH");
  // Refused before any picture is converted.
  if (Status counted = CheckImageCount(images.size()); !counted)
    return UsageError(ctx, counted.message);
  if (OutputIsAnImage(a.out, images))
    return Fail(ctx, "The output " + a.out + " is also one of the images; choose another name.");

  RecordScratch scratch(a.out);
  // Messages name the file the user asked for, not the scratch file.
  if (!scratch.IsOpen()) return FailWriting(ctx, OpenFailedMessage(a.out), a.out);
  std::vector<NewShpImageSize> sizes;
  CandidatePalette palette = FullCandidatePalette(ctx.state.FullPal, a.noFlash);
  int64_t total = 0;
  std::optional<int> failed;
  const auto makeJob = [&]() -> std::function<BuiltImage(int)> {
    auto state = std::make_shared<WorkingState>(ctx.state);
    return [&images, noFlash = a.noFlash, state](int index) {
      BuiltImage built;
      const BmpReadOutcome read = ReadImageFile(*state, images[static_cast<size_t>(index)]);
      built.read = read.status;
      if (read.status) built.conversion = ConvertBitmap(*state, noFlash);
      return built;
    };
  };
  const auto take = [&](int index, BuiltImage&& built) {
    const std::string& image = images[static_cast<size_t>(index)];
    const Conversion& conversion = built.conversion;
    if (!built.read) {
      failed = FailReading(ctx, built.read.message, image);
    } else if (!conversion.status) {
      failed = Fail(ctx, image + ": " + conversion.status.message);
    } else {
      palette = conversion.palette;
      total += static_cast<int64_t>(conversion.record.size());
      // Stopped as soon as the records alone are too large; the whole file is checked when
      // written.
      if (Status fits = CheckFileEnd(total); !fits)
        failed = Fail(ctx, fits.message);
      else if (!scratch.Append(conversion.record))
        failed = Fail(ctx, WriteFailedMessage(a.out));
    }
    if (failed) return false;
    // Every image points to the one block at the end of the file.
    sizes.push_back({static_cast<int64_t>(conversion.record.size()), 0});
    return true;
  };
  const int count = static_cast<int>(images.size());
  if (!RunInOrder<BuiltImage>(count, a.jobs, a.jobs * kAheadPerJob, makeJob, take)) return *failed;
  const Status written =
      WriteShpFile(sizes, {ListedBlock(palette)}, a.out,
                   [&scratch, total](AtomicFile& out) { return scratch.CopyTo(out, total); });
  if (!written) return FailWriting(ctx, written, a.out);
  return kExitOk;
}

}  // namespace

CommandAction ExportAllCommand(CLI::App& cmd) {
  auto a = std::make_shared<ExportArgs>();
  cmd.add_option("SHP", a->shp, "the shp file to read")->required();
  cmd.add_option("DIR", a->dir, "the folder to write into, made when missing")->required();
  cmd.add_flag("--full-pal", a->fullPal, "decode with the full palette, as \"Use Full Pal\"");
  cmd.add_option("--format", a->format, "the picture format (default bmp)")->type_name("bmp|png");
  AddInt32(cmd, "--scale", &a->scale, "enlarge every pixel K times, 1 to 8, for viewing only")
      ->type_name("K");
  cmd.add_flag("--indexed", a->indexed,
               "write palette PNGs or 8-bit bitmaps that keep every index");
  AddJobs(cmd, &a->jobs);
  return [a](Context& ctx) { return RunExportAll(ctx, *a); };
}

CommandAction BuildCommand(CLI::App& cmd) {
  auto a = std::make_shared<BuildArgs>();
  cmd.add_option("IMAGE", a->images, "the pictures (bitmaps or PNG files), one per image");
  cmd.add_option("-o,--output", a->out, "the shp file to write")->type_name("OUT.shp")->required();
  cmd.add_flag("--no-flash", a->noFlash, "convert as \"SP-No Flash\" does");
  AddSheetOptions(cmd, &a->sheet);
  AddJobs(cmd, &a->jobs);
  return [a](Context& ctx) { return RunBuild(ctx, *a); };
}

}  // namespace kestrup::cli
