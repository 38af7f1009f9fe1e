// The batch commands: export-all writes every image of a shp file as a picture, build makes a new
// shp file out of a list of pictures.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "build_sheet.h"
#include "commands.h"
#include "core/bmp_file.h"
#include "core/file_output.h"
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

// One image of export-all as the decoding thread hands it to the writing one.
struct ShownImage {
  ShowOutcome shown;
  std::vector<std::string> lines;  // its report lines, in order
  std::vector<uint8_t> picture;    // the bitmap's bytes, when it decoded
};

// Decodes the images of a file in order on a thread of its own, each into the bytes of its
// bitmap, a few images ahead of the thread that writes the files; so the decoding of the next
// images overlaps the writing of this one. It works on its own copy of the state and writes no
// file, so the files, their bytes and the report lines are those of decoding and writing in
// turn; it stops after an image whose file could not be read, or when it is dropped.
class ImageDecoder {
 public:
  ImageDecoder(const WorkingState& state, bool fullPal)
      : state_(std::make_unique<WorkingState>(state)),
        fullPal_(fullPal),
        thread_([this] { Run(); }) {}
  ~ImageDecoder() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ImageDecoder(const ImageDecoder&) = delete;
  ImageDecoder& operator=(const ImageDecoder&) = delete;

  // The next image in order; waits until it is decoded.
  ShownImage Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty(); });
    ShownImage image = std::move(ready_.front());
    ready_.pop_front();
    // A decoder that filled the queue waits until half of it is taken, so that it is woken (a
    // system call) once for many images rather than for each.
    const bool wake = ready_.size() == kAhead / 2;
    lock.unlock();
    if (wake) changed_.notify_all();
    return image;
  }

 private:
  // Images decoded ahead of the writer, at most.
  static constexpr size_t kAhead = 16;

  void Run() {
    ShowSession session;
    size_t lastSize = 0;  // the pictures of a file tend to be of one size
    for (int number = 1; number <= state_->ImageCount(); ++number) {
      ShownImage image;
      image.shown = DecodeForShow(
          *state_, number, fullPal_,
          [&image](const std::string& line) { image.lines.push_back(line); }, session);
      if (image.shown.decoded) {
        MemorySink bitmap;
        bitmap.bytes.reserve(lastSize);
        (void)WriteShpImageBmp(*state_, bitmap);  // memory takes every byte
        lastSize = bitmap.bytes.size();
        image.picture = std::move(bitmap.bytes);
      }
      const bool last = !image.shown.status;
      bool wasEmpty = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (ready_.size() >= kAhead)
          changed_.wait(lock, [this] { return stop_ || ready_.size() <= kAhead / 2; });
        if (stop_) return;
        wasEmpty = ready_.empty();
        ready_.push_back(std::move(image));
      }
      // The writer waits only on an empty queue.
      if (wasEmpty) changed_.notify_all();
      if (last) return;
    }
  }

  std::unique_ptr<WorkingState> state_;
  bool fullPal_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ShownImage> ready_;
  bool stop_ = false;
  std::thread thread_;  // last, so that it starts once everything above is made
};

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
  const int count = ctx.state.ImageCount();
  const std::string base = BaseName(shpPath);
  const std::string prefix = FolderPrefix(dir);
  const int width = NumberWidth(count);
  int refused = 0;
  int written = 0;
  // The file is read once, through one buffer, and only the box an image wrote is cleared.
  ShowSession session;
  // Plain bitmaps, the common export, are decoded on a second thread while files are written.
  std::optional<ImageDecoder> decoder;
  if (!a.indexed && a.format == "bmp" && a.scale == 1) decoder.emplace(ctx.state, a.fullPal);
  const ReportSink report = StdoutReport(ctx);
  for (int number = 1; number <= count; ++number) {
    // Each image is decoded as "Show Image #" decodes it; its report lines are the viewer's.
    ShownImage image;
    if (decoder) {
      image = decoder->Next();
      for (const std::string& line : image.lines) report(line);
    } else {
      image.shown = DecodeForShow(ctx.state, number, a.fullPal, report, session);
    }
    const ShowOutcome& shown = image.shown;
    if (!shown.status)
      return Fail(ctx, shown.status.message + Because(shpPath, ReadReason(shpPath)) + "\n" +
                           WroteLine(written, dir));
    if (shown.decoded) {
      const std::string name = ExportName(prefix, base, number, width, extension);
      // A link planted at a picture's name is replaced, never written through.
      if (Status unlinked = ReplaceLinkAt(name); !unlinked)
        return Fail(ctx, unlinked.message + WriteBecause(unlinked, name));
      const Status done = decoder     ? WriteBmpBytes(image.picture, name)
                          : a.indexed ? WriteShpImageIndexedFile(ctx.state, name, a.format == "png")
                                      : WriteShpImageFile(ctx.state, name, a.scale);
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
};

// build -o OUT.shp IMAGE...: every picture converted as "Convert bmp to shp" does; the first that
// cannot be read or converted ends the command before anything is written.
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
  for (const std::string& image : images) {
    const BmpReadOutcome read = ReadImageFile(ctx.state, image);
    if (!read.status) return FailReading(ctx, read.status.message, image);
    const Conversion conversion = ConvertBitmap(ctx.state, a.noFlash);
    if (!conversion.status) return Fail(ctx, image + ": " + conversion.status.message);
    palette = conversion.palette;
    total += static_cast<int64_t>(conversion.record.size());
    // Stopped as soon as the records alone are too large; the whole file is checked when written.
    if (Status fits = CheckFileEnd(total); !fits) return Fail(ctx, fits.message);
    if (!scratch.Append(conversion.record)) return Fail(ctx, WriteFailedMessage(a.out));
    // Every image points to the one block at the end of the file.
    sizes.push_back({static_cast<int64_t>(conversion.record.size()), 0});
  }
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
  return [a](Context& ctx) { return RunExportAll(ctx, *a); };
}

CommandAction BuildCommand(CLI::App& cmd) {
  auto a = std::make_shared<BuildArgs>();
  cmd.add_option("IMAGE", a->images, "the pictures (bitmaps or PNG files), one per image");
  cmd.add_option("-o,--output", a->out, "the shp file to write")->type_name("OUT.shp")->required();
  cmd.add_flag("--no-flash", a->noFlash, "convert as \"SP-No Flash\" does");
  AddSheetOptions(cmd, &a->sheet);
  return [a](Context& ctx) { return RunBuild(ctx, *a); };
}

}  // namespace kestrup::cli
