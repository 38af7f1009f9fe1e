// kestrup-cli unpack and pack: a shp file as a folder of indexed pictures and a manifest, and
// back; remap: palette indices rewritten in the coded lines of chosen images, the rest of the
// file as it was.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "commands.h"
#include "core/byte_source.h"
#include "core/file_output.h"
#include "core/job_pool.h"
#include "core/paths.h"
#include "core/reasons.h"
#include "core/shp_remap.h"
#include "core/sprite_folder.h"
#include "picture/png_file.h"
#include "sheet_files.h"
#include "sprites_manifest.h"

namespace kestrup::cli {

using namespace picture;
namespace {

// Why a shp file given to a command is not read: a FIFO would be waited on and a device read
// without end, so only a regular file (a link to one is followed) is opened. Empty when it is one.
std::string NotAShpFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(FsPath(path), ec);
  if (!std::filesystem::exists(st)) return ReadReason(path);
  if (!std::filesystem::is_regular_file(st))
    return std::filesystem::is_directory(st) ? "Is a directory" : "Not a regular file";
  return {};
}

// The whole file, or false when it cannot be opened or read, or is larger than a shp file can be
// (2 GiB).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::FILE* f = OpenUtf8File(path, "rb");
  if (f == nullptr) return false;
  bytes->clear();
  uint8_t chunk[1 << 16];
  size_t got = 0;
  constexpr size_t kMostBytes = size_t{1} << 31;
  // Room for the whole file at once, so that the buffer is not doubled on the way.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0 && static_cast<size_t>(size) <= kMostBytes)
      bytes->reserve(static_cast<size_t>(size));
    std::rewind(f);
  }
  while (bytes->size() <= kMostBytes && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes->insert(bytes->end(), chunk, chunk + got);
  const bool ok = std::ferror(f) == 0 && bytes->size() <= kMostBytes;
  std::fclose(f);
  return ok;
}

// Writes bytes whole or not at all, with the messages every shp writer gives.
Status WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteBytesWhole(path, bytes, OpenFailedMessage(path), Durability::kSynced);
}

// DIR/NAME.
std::string InFolder(const std::string& dir, const std::string& name) {
  return Utf8Path(FsPath(dir) / FsPath(name));
}

// Encodes indices as an 8-bit palette PNG in the colours they are shown with, index 255
// (KeyColor) transparent; `path` names the file in a failure.
Status EncodeIndexedPicture(const IndexPicture& picture, const Palette& shown,
                            const std::string& path, std::vector<uint8_t>* bytes) {
  IndexedPngPicture png;
  png.width = picture.width;
  png.height = picture.height;
  png.indices = picture.pixels;
  png.table = shown;
  png.table[kTransparent] = KeyColor;
  png.clear[kTransparent] = true;
  return EncodeIndexedPng(png, bytes, path);
}

// Writes indices into the folder being built as EncodeIndexedPicture encodes them.
Status WriteIndexedPicture(const IndexPicture& picture, const Palette& shown, FolderBuild& build,
                           const std::string& name, const std::string& dir) {
  std::vector<uint8_t> bytes;
  if (Status encoded = EncodeIndexedPicture(picture, shown, InFolder(dir, name), &bytes); !encoded)
    return encoded;
  return build.Write(name, bytes);
}

// A picture file as read: palette indices with their colour table, or colours.
struct PictureFile {
  Status status;
  DecodedPicture picture;
};

// The refusal of a file of the folder that was not read: the system's reason follows a missing
// or unreadable one.
Status FolderReadFailure(const std::string& what, const std::string& path, FolderRead result,
                         int error) {
  const std::string reason = error != 0 ? std::generic_category().message(error) : std::string();
  if (result == FolderRead::kMissing || result == FolderRead::kCannotRead)
    return Status::Fail(what + path + " is missing or cannot be read." + Because(path, reason));
  return Status::Fail(what + path + " " + FolderReadProblem(result) + ".");
}

PictureFile ReadPictureFile(FolderReader& folder, const std::string& name, int maxWidth,
                            int maxHeight) {
  PictureFile file;
  const std::string path = InFolder(folder.path(), name);
  std::vector<uint8_t> bytes;
  int error = 0;
  if (const FolderRead read = folder.Read(name, &bytes, &error); read != FolderRead::kDone) {
    file.status = FolderReadFailure("The picture ", path, read, error);
    return file;
  }
  const auto refuse = [&](const PngDecodeResult& r) {
    if (r.tooLarge)
      file.status =
          Status::Fail(path + ": its size of " + std::to_string(r.width) + " x " +
                       std::to_string(r.height) + " pixels is larger than " +
                       std::to_string(maxWidth) + " x " + std::to_string(maxHeight) + ".");
    else
      file.status = Status::Fail("Cannot read " + path + ": " + r.problem + ".");
  };
  if (std::optional<Status> bitmap =
          DecodeBitmapSheet(bytes, path, maxWidth, maxHeight, &file.picture)) {
    file.status = *bitmap;
    return file;
  }
  DecodedPicture& p = file.picture;
  IndexedPngPicture indexed;
  const PngDecodeResult asIndexed =
      DecodeIndexedPng(bytes, maxWidth, maxHeight, &indexed, &p.indexed);
  if (p.indexed || !asIndexed.problem.empty()) {
    if (!asIndexed.ok) {
      refuse(asIndexed);
      return file;
    }
    p.width = indexed.width;
    p.height = indexed.height;
    p.indices = std::move(indexed.indices);
    p.table = indexed.table;
    p.clearIndices = indexed.clear;
    return file;
  }
  RgbPicture colours;
  const PngDecodeResult rgb = DecodePng(bytes, maxWidth, maxHeight, &colours);
  if (!rgb.ok) {
    refuse(rgb);
    return file;
  }
  p.width = colours.width;
  p.height = colours.height;
  p.rgb = std::move(colours.rgb);
  p.clear = std::move(colours.clear);
  return file;
}

// Fail, with the bytes of a message that are not UTF-8 (a name from another system, a manifest
// in another encoding) escaped.
int FailPrintable(Context& ctx, const std::string& message) {
  return Fail(ctx, EscapeNonUtf8(message));
}
int FailWritingPrintable(Context& ctx, const Status& status, const std::string& path) {
  return FailPrintable(ctx, status.message + WriteBecause(status, path));
}

struct UnpackArgs {
  std::string shp;
  std::string dir;
  bool sheet = false;
  UnpackSheetArgs layout;
  int32_t jobs = 1;
};

// Image k of an unpack as a worker hands it to the writing thread: its picture encoded for its own
// file, or its picture for its cell of the sheet, or neither.
struct UnpackedImage {
  Status encoded;
  std::vector<uint8_t> png;
  std::optional<IndexPicture> cell;
};

// Results the pool makes ahead of the one being written, for each of its threads.
constexpr int kAheadPerJob = 2;

// Each image's picture, as its own file or in its cell of the sheet: its record is read from the
// file, kept in the folder where its picture cannot give it back, and dropped. The records are
// read in turn from the one open file; their pictures are made and encoded on `jobs` threads and
// written here in image order, so the folder and the first failure are those of one thread.
Status WritePictures(Context& ctx, ByteSource& in, const SpriteFile& file, SpriteFolder& folder,
                     FolderBuild& build, const std::string& dir, bool indexedBitmap, int jobs) {
  IndexPicture sheet;
  if (folder.sheet) {
    SheetSize(folder, &sheet.width, &sheet.height);
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height),
                        kTransparent);
  }
  std::mutex reading;  // the open file is read by one thread at a time
  const Palette& fullPal = ctx.state.FullPal;
  const auto makeJob = [&]() -> std::function<UnpackedImage(int)> {
    return [&](int index) {
      const auto k = static_cast<size_t>(index);
      std::vector<uint8_t> record;
      {
        const std::lock_guard<std::mutex> lock(reading);
        record = ReadRecord(in, file, k);
      }
      UnpackedImage unpacked;
      // Each call changes image k of the folder alone.
      std::optional<IndexPicture> picture = UnpackImage(folder, k, record);
      if (!picture) return unpacked;
      const FolderImage& image = folder.images[k];
      if (image.cellCol >= 0) {
        unpacked.cell = std::move(picture);
        return unpacked;
      }
      unpacked.encoded =
          EncodeIndexedPicture(*picture, PaletteOf(folder, image.block, fullPal).shown,
                               InFolder(dir, image.picture), &unpacked.png);
      return unpacked;
    };
  };
  Status failed = Status::Ok();
  const auto take = [&](int index, UnpackedImage&& unpacked) {
    const FolderImage& image = folder.images[static_cast<size_t>(index)];
    if (unpacked.cell) {
      PutInCell(sheet, image, *unpacked.cell);
    } else if (!unpacked.encoded) {
      failed = unpacked.encoded;
    } else if (!unpacked.png.empty()) {
      failed = build.Write(image.picture, unpacked.png);
    }
    return static_cast<bool>(failed);
  };
  if (!RunInOrder<UnpackedImage>(static_cast<int>(folder.images.size()), jobs, jobs * kAheadPerJob,
                                 makeJob, take))
    return failed;
  if (!folder.sheet) return Status::Ok();
  const FolderPalette palette = PaletteOf(folder, folder.sheet->block, ctx.state.FullPal);
  if (folder.sheet->picture != kSheetName)
    return build.Write(folder.sheet->picture,
                       BitmapSheetBytes(sheet, palette.shown, indexedBitmap));
  return WriteIndexedPicture(sheet, palette.shown, build, folder.sheet->picture, dir);
}

// The block every pictured image is shown with, when they all share one; else the full palette.
int CommonBlock(const SpriteFolder& folder) {
  int block = -2;
  for (const FolderImage& image : folder.images) {
    if (image.picture.empty()) continue;
    if (block == -2) block = image.block;
    if (image.block != block) return -1;
  }
  return block < 0 ? -1 : block;
}

// True for the names unpack writes: the manifest, the sheet and numbered pictures.
bool IsUnpackedEntry(const std::string& name) {
  if (name == kManifestName || name == kSheetName || name == "sheet.bmp") return true;
  const size_t digits = name.size() - std::min<size_t>(name.size(), 4);
  return digits >= 4 && name.compare(digits, 4, ".png") == 0 &&
         name.find_first_not_of("0123456789") == digits;
}

int RunUnpack(Context& ctx, const UnpackArgs& a) {
  if (!a.sheet && UnpackSheetOptionsGiven(a.layout))
    return UsageError(ctx, "--columns, --cell, --gap, --margin and --format need --sheet");
  std::string problem;
  const std::optional<SheetLayoutChoice> choice = SheetChoiceOf(a.layout, &problem);
  if (!choice) return UsageError(ctx, problem);
  if (const std::string why = NotAShpFile(a.shp); !why.empty())
    return FailPrintable(ctx, OpenFailedMessage(a.shp) + Because(a.shp, why));
  std::optional<ByteSource> in = ByteSource::OpenFile(a.shp);
  if (!in) return FailPrintable(ctx, OpenFailedMessage(a.shp));
  // The records are read one at a time as their pictures are written, not all at once.
  const SpriteFileRead read = ReadSpriteFile(*in, a.shp, false);
  if (!read.status) return FailPrintable(ctx, read.status.message);
  SpriteFolder folder = FolderOfModel(read.file);
  if (a.sheet) {
    if (Status laid = LayOutSheet(folder, CommonBlock(folder), *choice); !laid)
      return FailPrintable(ctx, "Cannot unpack " + a.shp + " into a sheet: " + laid.message + ".");
  }
  // The folder is built beside the target and put in place whole, so that no run, however it
  // ends, leaves old and new pictures together.
  int error = 0;
  std::unique_ptr<FolderBuild> build = FolderBuild::Create(a.dir, &error);
  if (!build)
    return FailWritingPrintable(ctx,
                                Status::Fail("Could not create the folder " + a.dir + ".",
                                             std::generic_category().message(error)),
                                a.dir);
  if (Status written = WritePictures(ctx, *in, read.file, folder, *build, a.dir,
                                     a.layout.format == "bmp8", a.jobs);
      !written)
    return FailWritingPrintable(ctx, written, a.dir);
  const std::string manifest = ManifestText(folder);
  if (Status written =
          build->Write(kManifestName, std::vector<uint8_t>(manifest.begin(), manifest.end()));
      !written)
    return FailWritingPrintable(ctx, written, a.dir);
  // A folder of other files is refused by Kestrup, not the system: only a reason it gave follows.
  if (Status placed = build->PutInPlace(IsUnpackedEntry); !placed)
    return FailPrintable(ctx, placed.message + Because(a.dir, placed.reason));
  int kept = 0, pictures = 0;
  for (const FolderImage& image : folder.images) {
    kept += !image.record.empty();
    pictures += !image.picture.empty() || image.cellCol >= 0;
  }
  // "1 palette block", "2 palette blocks": the count with its noun.
  const auto counted = [](size_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
  };
  ctx.out << counted(folder.images.size(), "image") << ", "
          << counted(static_cast<size_t>(pictures), "picture") << ", "
          << counted(folder.blocks.size(), "palette block") << ", "
          << counted(static_cast<size_t>(kept), "record") << " kept\n";
  return kExitOk;
}

struct PackArgs {
  std::string dir;
  std::string out;
  int32_t jobs = 1;
};

// The pictures of a folder's images one at a time: each from its own file, or cut from its cell
// of the sheet, which is read once. A picture named by the image before is not read again.
class FolderPictures {
 public:
  FolderPictures(Context& ctx, const SpriteFolder& folder, FolderReader& dir)
      : ctx_(ctx), folder_(folder), dir_(dir) {}

  // Reads the sheet, when the folder has one.
  Status Open() {
    if (!folder_.sheet) return Status::Ok();
    int width = 0, height = 0;
    SheetSize(folder_, &width, &height);
    sheetPath_ = InFolder(dir_.path(), folder_.sheet->picture);
    const PictureFile file = ReadPictureFile(dir_, folder_.sheet->picture, width, height);
    if (!file.status) return file.status;
    if (Status read = SheetIndices(folder_, file.picture, ctx_.state.FullPal, &sheet_); !read)
      return Status::Fail(sheetPath_ + ": " + read.message + ".");
    return Status::Ok();
  }

  // Image k's picture; nothing where it has none.
  Status Get(size_t k, std::optional<IndexPicture>* picture) {
    const FolderImage& image = folder_.images[k];
    if (image.cellCol >= 0) {
      IndexPicture cell;
      if (Status cut = CutCell(sheet_, folder_, k, &cell); !cut)
        return Status::Fail(sheetPath_ + ": " + cut.message + ".");
      *picture = std::move(cell);
      return Status::Ok();
    }
    if (image.picture.empty()) {
      picture->reset();
      return Status::Ok();
    }
    if (!last_ || image.picture != lastName_ || image.block != lastBlock_) {
      const PictureFile file = ReadPictureFile(dir_, image.picture, kFrameWidth, kFrameHeight);
      if (!file.status) return file.status;
      last_ = IndicesOf(file.picture, PaletteOf(folder_, image.block, ctx_.state.FullPal));
      lastName_ = image.picture;
      lastBlock_ = image.block;
    }
    *picture = last_;
    return Status::Ok();
  }

 private:
  Context& ctx_;
  const SpriteFolder& folder_;
  FolderReader& dir_;
  IndexPicture sheet_;
  std::string sheetPath_;
  std::optional<IndexPicture> last_;
  std::string lastName_;
  int lastBlock_ = -1;
};

// Image k's picture as a worker of pack hands it on: nothing where it has none.
struct ReadPicture {
  Status status;
  std::optional<IndexPicture> picture;
  std::optional<PackedRecord> made;  // its record, where no kept record can serve instead
};

// The records of a pack as they are made, in a scratch file beside the output, so that memory
// does not grow with the count.
class RecordStore {
 public:
  explicit RecordStore(size_t count) : at_(count, 0), sizes_(count, 0) {}
  ~RecordStore() {
    if (file_ != nullptr) std::fclose(file_);
  }
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  bool Open(const std::string& besidePath) {
    file_ = CreateScratchStream(besidePath);
    return file_ != nullptr;
  }

  bool Put(size_t k, const std::vector<uint8_t>& record) {
    at_[k] = end_;
    sizes_[k] = static_cast<int64_t>(record.size());
    end_ += sizes_[k];
    return std::fwrite(record.data(), 1, record.size(), file_) == record.size();
  }

  // Appends image k's record to `out`.
  bool CopyTo(size_t k, AtomicFile& out) {
    return std::fflush(file_) == 0 && out.CopyFrom(file_, at_[k], sizes_[k]) == sizes_[k];
  }

  const std::vector<int64_t>& sizes() const { return sizes_; }

 private:
  std::FILE* file_ = nullptr;
  std::vector<int64_t> at_;
  std::vector<int64_t> sizes_;
  int64_t end_ = 0;
};

int RunPack(Context& ctx, const PackArgs& a) {
  // Every file is read from the one folder opened, which no unpack replaces meanwhile.
  int error = 0;
  std::unique_ptr<FolderReader> dir = FolderReader::Open(a.dir, &error);
  if (!dir)
    return FailPrintable(ctx, "Could not open the folder " + a.dir + "." +
                                  Because(a.dir, std::generic_category().message(error)));
  const std::string manifestPath = InFolder(a.dir, kManifestName);
  ManifestRead manifest;
  {
    std::vector<uint8_t> text;
    if (const FolderRead read = dir->Read(kManifestName, &text, &error);
        read != FolderRead::kDone) {
      if (read == FolderRead::kMissing)
        return FailPrintable(ctx,
                             OpenFailedMessage(manifestPath) +
                                 Because(manifestPath, std::generic_category().message(error)));
      return FailPrintable(ctx, FolderReadFailure("", manifestPath, read, error).message);
    }
    manifest = ParseManifest(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), manifestPath);
  }
  if (!manifest.status) return FailPrintable(ctx, manifest.status.message);
  const SpriteFolder& folder = manifest.folder;
  FolderPictures pictures(ctx, folder, *dir);
  if (Status opened = pictures.Open(); !opened) return FailPrintable(ctx, opened.message);
  RecordStore records(folder.images.size());
  if (!records.Open(a.out))
    return FailWritingPrintable(ctx, Status::Fail(OpenFailedMessage(a.out)), a.out);
  // One image at a time: its picture is read, packed into its record and dropped. The pictures
  // are read and turned into indices on `jobs` threads (a sheet, read once, on one), and packed
  // here in image order, so the file and the first failure are those of one thread.
  FolderPacker packer(folder);
  const int jobs = folder.sheet ? 1 : a.jobs;
  const auto makeJob = [&]() -> std::function<ReadPicture(int)> {
    // Each thread keeps the picture it read last, for an image that names it again.
    auto own = std::make_shared<FolderPictures>(ctx, folder, *dir);
    FolderPictures* source = jobs == 1 ? &pictures : own.get();
    return [own, source, &folder](int index) {
      const auto k = static_cast<size_t>(index);
      ReadPicture read;
      read.status = source->Get(k, &read.picture);
      // An image with no record kept for it is packed from its picture: done here too.
      const FolderImage& image = folder.images[k];
      const bool kept = !image.record.empty() ||
                        (image.sameRecordAs >= 0 &&
                         !folder.images[static_cast<size_t>(image.sameRecordAs)].record.empty());
      if (read.status && read.picture && !kept)
        read.made = RecordOfPicture(*read.picture, image.header);
      return read;
    };
  };
  std::optional<int> failed;
  const auto take = [&](int index, ReadPicture&& read) {
    const auto k = static_cast<size_t>(index);
    if (!read.status) {
      failed = FailPrintable(ctx, read.status.message);
      return false;
    }
    std::vector<uint8_t> record;
    const Status packed = read.made ? packer.Add(k, read.picture, &record, std::move(*read.made))
                                    : packer.Add(k, read.picture, &record);
    if (!packed) {
      failed = FailPrintable(ctx, InFolder(a.dir, "") + packed.message);
      return false;
    }
    if (!record.empty() && !records.Put(k, record)) {
      failed = FailWritingPrintable(ctx, Status::Fail(WriteFailedMessage(a.out)), a.out);
      return false;
    }
    return true;
  };
  if (!RunInOrder<ReadPicture>(static_cast<int>(folder.images.size()), jobs, jobs * kAheadPerJob,
                               makeJob, take))
    return *failed;
  dir.reset();
  const SpriteFile& file = packer.model();
  const Status written =
      WriteFileWhole(a.out, OpenFailedMessage(a.out), Durability::kSynced, [&](AtomicFile& out) {
        return AssembleSpriteFile(
            file, records.sizes(), [&](size_t k, ByteSink&) { return records.CopyTo(k, out); },
            out);
      });
  if (!written) return FailWritingPrintable(ctx, written, a.out);
  // The reported boxes are in the headers, which the model keeps.
  for (const int k : packer.newBoxes()) {
    const ShpImageHeader& h = file.images[static_cast<size_t>(k)].header;
    ctx.out << "image " << k + 1 << ": a new box from its picture, Left " << h.Left << ", Top "
            << h.Top << ", Right " << h.Right << ", Bottom " << h.Bottom << '\n';
  }
  ctx.out << file.images.size() << " images packed\n";
  return kExitOk;
}

// "A:B,C:D" into pairs; false for any other text.
bool ParsePairs(const std::string& text, std::vector<std::pair<int, int>>* pairs) {
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string pair = text.substr(at, comma - at);
    const size_t colon = pair.find(':');
    int32_t from = 0, to = 0;
    if (colon == std::string::npos || !ParseInt32(pair.substr(0, colon), &from) ||
        !ParseInt32(pair.substr(colon + 1), &to))
      return false;
    pairs->emplace_back(from, to);
    at = comma + 1;
  }
  return !pairs->empty();
}

// "N-M" or "N" into a range; false for any other text.
bool ParseRange(const std::string& text, int32_t* first, int32_t* last) {
  const size_t dash = text.find('-', 1);
  if (dash == std::string::npos) return ParseInt32(text, first) && ParseInt32(text, last);
  return ParseInt32(text.substr(0, dash), first) && ParseInt32(text.substr(dash + 1), last);
}

struct RemapArgs {
  std::string shp;
  std::vector<std::pair<int, int>> pairs;
  int32_t first = 1;
  int32_t last = 0;  // 0: the last image
  std::string out;
};

int RunRemap(Context& ctx, const RemapArgs& a) {
  IndexMap map{};
  if (const Status made = MakeIndexMap(a.pairs, &map); !made) return Fail(ctx, made.message);
  std::vector<uint8_t> bytes;
  if (const std::string why = NotAShpFile(a.shp); !why.empty())
    return FailPrintable(ctx, OpenFailedMessage(a.shp) + Because(a.shp, why));
  if (!ReadWholeFile(a.shp, &bytes)) return FailPrintable(ctx, OpenFailedMessage(a.shp));
  const RemapOutcome remapped = RemapShpFile(std::move(bytes), map, a.first, a.last, a.shp);
  if (!remapped.status) return Fail(ctx, remapped.status.message);
  if (const Status written = WriteWholeFile(a.out, remapped.bytes); !written)
    return FailWriting(ctx, written, a.out);
  ctx.out << remapped.pixelsChanged << " pixels remapped\n";
  if (remapped.recordsCopied > 0)
    ctx.out << remapped.recordsCopied
            << " shared records copied to the end of the file for the chosen images\n";
  return kExitOk;
}

}  // namespace

CommandAction UnpackCommand(CLI::App& cmd) {
  auto a = std::make_shared<UnpackArgs>();
  cmd.add_option("SHP", a->shp, "the shp file to read")->required();
  cmd.add_option("DIR", a->dir, "the folder to write sprites.json and the pictures into")
      ->required();
  cmd.add_flag("--sheet", a->sheet, "one sprite sheet (sheet.png) in place of a picture an image");
  AddUnpackSheetOptions(cmd, &a->layout);
  AddJobs(cmd, &a->jobs);
  return [a](Context& ctx) { return RunUnpack(ctx, *a); };
}

CommandAction PackCommand(CLI::App& cmd) {
  auto a = std::make_shared<PackArgs>();
  cmd.add_option("DIR", a->dir, "a folder that unpack wrote (sprites.json and its pictures)")
      ->required();
  cmd.add_option("-o,--output", a->out, "the shp file to write")->type_name("OUT.shp")->required();
  AddJobs(cmd, &a->jobs);
  return [a](Context& ctx) { return RunPack(ctx, *a); };
}

CommandAction RemapCommand(CLI::App& cmd) {
  auto a = std::make_shared<RemapArgs>();
  cmd.add_option("SHP", a->shp, "the shp file to read")->required();
  cmd.add_option_function<std::string>(
         "--map",
         [a](const std::string& text) {
           if (!ParsePairs(text, &a->pairs))
             throw CLI::ValidationError("--map takes pairs FROM:TO separated by commas: " + text);
         },
         "the indices to change, FROM:TO pairs (0 to 254) separated by commas")
      ->type_name("A:B[,C:D...]")
      ->required();
  cmd.add_option_function<std::string>(
         "--images",
         [a](const std::string& text) {
           if (!ParseRange(text, &a->first, &a->last) || a->first < 1 || a->last < a->first)
             throw CLI::ValidationError("--images takes N-M or N, from 1 on: " + text);
         },
         "the images to recolour (default all)")
      ->type_name("N-M");
  cmd.add_option("-o,--output", a->out, "the shp file to write; may be SHP itself")
      ->type_name("OUT")
      ->required();
  return [a](Context& ctx) { return RunRemap(ctx, *a); };
}

}  // namespace kestrup::cli
