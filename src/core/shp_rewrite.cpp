#include "shp_rewrite.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "file_output.h"
#include "paths.h"
#include "program_text.h"
#include "shp_format.h"
#include "shp_load.h"

namespace kestrup {
namespace {

constexpr int64_t kMaxOffset = std::numeric_limits<int32_t>::max();

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A file opened for reading ("rb") with its size and the name used in messages. `file` is either
// `owned` or the loaded file that a LockedFile holds; or, for a record given in memory, `bytes`
// holds it and `file` is null.
struct Input {
  FilePtr owned;
  std::FILE* file = nullptr;
  const std::vector<uint8_t>* bytes = nullptr;
  std::string path;
  int64_t size = -1;
};

std::string CannotRead(const std::string& path) {
  return FormatMessage("Could not read file %s.", path);
}
const char* const kTooLarge =
    "The new file would be too large for the 32-bit offsets of a shp file; nothing was written.";
const char* const kRecordTooShort =
    "The new image record is shorter than its 24-byte header; nothing was written.";

// Opens a file for reading and measures it; not ok with "Could not open file %s." when it does
// not open, "Could not read file %s." when its size cannot be told.
Status OpenInput(const std::string& path, Input* in) {
  in->path = path;
  in->owned.reset(std::fopen(path.c_str(), "rb"));
  in->file = in->owned.get();
  if (!in->file) return Status::Fail(OpenFailedMessage(path));
  std::FILE* f = in->file;
  if (std::fseek(f, 0, SEEK_END) != 0) return Status::Fail(CannotRead(path));
  in->size = std::ftell(f);
  if (in->size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return Status::Fail(CannotRead(path));
  return Status::Ok();
}

// A record given as its bytes, named `name` in messages.
Input MemoryInput(const std::vector<uint8_t>& bytes, const std::string& name) {
  Input in;
  in.bytes = &bytes;
  in.path = name;
  in.size = static_cast<int64_t>(bytes.size());
  return in;
}

// Copies exactly `count` bytes of `in` from byte `from`; a file that ends early cannot be read
// as the table says.
Status CopyExactly(const Input& in, int64_t from, int64_t count, AtomicFile& out) {
  if (count <= 0) return Status::Ok();
  if (in.bytes != nullptr) {
    if (from < 0 || from + count > in.size) return Status::Fail(CannotRead(in.path));
    if (out.Write(in.bytes->data() + from, static_cast<size_t>(count))) return Status::Ok();
    return out.Failure();
  }
  if (out.CopyFrom(in.file, from, count) == count) return Status::Ok();
  if (out.failed()) return out.Failure();
  return Status::Fail(CannotRead(in.path));
}

// True when the output just written is the loaded file (also under another spelling of its path,
// as a file system that ignores letter case allows).
bool OutputIsLoaded(const RewritePaths& paths) {
  return paths.loaded == paths.output || SameFile(paths.loaded, paths.output);
}

// Copies the open loaded file whole into the scratch file, which is written whole or not at all.
Status MakeScratchCopy(const Input& loaded, const std::string& scratchPath) {
  // A scratch copy is read back at once and then left; it need not wait for the disk.
  std::unique_ptr<AtomicFile> scratch = AtomicFile::Create(scratchPath, Durability::kCached);
  if (!scratch) return Status::Fail(OpenFailedMessage(scratchPath));
  if (Status s = CopyExactly(loaded, 0, loaded.size, *scratch); !s) return s;
  if (!scratch->Commit()) return scratch->Failure();
  return Status::Ok();
}

// Opens the loaded file for the whole rewrite, locked against other writers, and checks that it
// is still the file whose tables `state` holds. Appending reads its table from the file itself,
// so a file never loaded (`onlyIfLoaded`) needs no check; one that was loaded must be unchanged.
Status OpenLoaded(const WorkingState& state, const std::string& path, bool onlyIfLoaded,
                  std::unique_ptr<LockedFile>* lock, Input* in) {
  in->path = path;
  *lock = LockedFile::Open(path, false);
  if (!*lock) return Status::Fail(OpenFailedMessage(path));
  in->file = (*lock)->file();
  const FileStamp now = StampOf(in->file);
  in->size = now.size;
  if (!now.known) return Status::Fail(CannotRead(path));
  if (onlyIfLoaded && state.LoadedPath != path) return Status::Ok();
  return CheckStillAsLoaded(state, path, now);
}

// Where the old bytes come from: the loaded file itself, read once straight into the output, or,
// when the caller names a scratch copy (as the main window keeps one), that copy made first.
Status OpenOldBytes(const RewritePaths& paths, const Input& loaded, Input* scratch,
                    const Input** source) {
  *source = &loaded;
  if (paths.scratch.empty()) return Status::Ok();
  if (Status s = MakeScratchCopy(loaded, paths.scratch); !s) return s;
  if (Status s = OpenInput(paths.scratch, scratch); !s) return s;
  if (scratch->size != loaded.size) return Status::Fail(CannotRead(paths.scratch));
  *source = scratch;
  return Status::Ok();
}

// Creates the output; only a rewrite of the loaded file itself replaces bytes that exist nowhere
// else, so only that one waits for the disk.
Status CreateOutput(const RewritePaths& paths, bool inPlace, std::unique_ptr<AtomicFile>* out) {
  *out = AtomicFile::Create(paths.output, inPlace ? Durability::kSynced : Durability::kCached);
  if (!*out) return Status::Fail(OpenFailedMessage(paths.output));
  return Status::Ok();
}

bool FitsOffset(int64_t v) { return v >= std::numeric_limits<int32_t>::min() && v <= kMaxOffset; }

// Writes the replaced file: head, new table, the bytes between the table and the image, the new
// record (with the old header if asked), then everything behind the old record.
Status WriteReplaced(const WorkingState& state, int number, const ReplacePlan& plan,
                     bool useOldHeader, const Input& scratch, const Input& record,
                     AtomicFile& out) {
  const int count = std::min(state.ImageCount(), kMaxImages);
  const int64_t at = state.ImageOffsets[number];
  const int64_t tableEnd = kHeadSize + int64_t{kTableEntrySize} * count;
  if (Status s = CopyExactly(scratch, 0, kHeadSize, out); !s) return s;
  for (int i = 0; i < count; ++i) {
    out.PutLong(state.NewImageOffsets[i]);
    out.PutLong(state.NewPaletteOffsets[i]);
  }
  // Whatever lies between the table and the image (earlier images, palette blocks) keeps its
  // place, so every offset ahead of the image stays right.
  if (Status s = CopyExactly(scratch, tableEnd, at - tableEnd, out); !s) return s;
  if (useOldHeader) {
    if (Status s = CopyExactly(scratch, at, kImageHeaderSize, out); !s) return s;
    if (Status s = CopyExactly(record, kImageHeaderSize, record.size - kImageHeaderSize, out); !s)
      return s;
  } else if (Status s = CopyExactly(record, 0, record.size, out); !s) {
    return s;
  }
  const int64_t rest = at + plan.oldLength;
  if (rest < scratch.size) return CopyExactly(scratch, rest, scratch.size - rest, out);
  return Status::Ok();
}

// Why a table does not fit the file it heads, in the words a load of the whole file uses: it
// runs past the end, or a record starts inside the table or outside the file. Empty when it fits.
// A last record that the end of the file cuts short still fits. Entry `skipped` is left out.
std::string TableProblem(std::span<const int32_t> imageOffsets, int64_t fileSize,
                         const std::string& name, int64_t skipped = -1) {
  const int64_t tableEnd = kHeadSize + int64_t{kTableEntrySize} * std::ssize(imageOffsets);
  const std::string unchanged = "; nothing was written.";
  if (tableEnd > fileSize)
    return "The offset table of " + name + " runs past the end of the file" + unchanged;
  for (size_t k = 0; k < imageOffsets.size(); ++k) {
    if (static_cast<int64_t>(k) == skipped) continue;
    const int64_t at = imageOffsets[k];
    const std::string where = "The record of image " + std::to_string(k + 1) + " of " + name;
    if (at < 0 || at + kImageHeaderSize > fileSize)
      return where + " starts outside the file (at byte " + std::to_string(at) + ")" + unchanged;
    if (at < tableEnd)
      return where + " starts inside the offset table (at byte " + std::to_string(at) + ")" +
             unchanged;
  }
  return {};
}

// The head and table of a file that an image is appended to.
struct AppendTable {
  std::array<uint8_t, 4> magic{};
  int32_t count = 0;
  std::vector<int32_t> imageOffsets;
  std::vector<int32_t> paletteOffsets;
};

// Reads 4 bytes little-endian as a signed 32-bit value; false at the end of the file.
bool ReadLong(std::FILE* f, int32_t* value) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  *value = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  return true;
}

// Reads and checks the head and table: a count from 0 to one less than the limit, and a table
// that the file holds whole.
Status ReadAppendTable(const Input& in, AppendTable* table) {
  std::FILE* f = in.file;
  if (in.size < kHeadSize || std::fread(table->magic.data(), 1, 4, f) != 4 ||
      !ReadLong(f, &table->count))
    return Status::Fail(
        FormatMessage("File %s is too short to be a shp file; nothing was written.", in.path));
  if (table->count < 0)
    return Status::Fail(FormatMessage(
        "File %s declares a negative number of images; nothing was written.", in.path));
  if (table->count >= kMaxImages)
    return Status::Fail(
        FormatMessage("File %s already holds " + std::to_string(kMaxImages) +
                          " images, the most Kestrup can load; nothing was written.",
                      in.path));
  table->imageOffsets.resize(table->count);
  table->paletteOffsets.resize(table->count);
  for (int i = 0; i < table->count; ++i) {
    if (!ReadLong(f, &table->imageOffsets[i]) || !ReadLong(f, &table->paletteOffsets[i]))
      return Status::Fail(
          FormatMessage("The offset table of file %s is cut short; nothing was written.", in.path));
  }
  if (std::string problem = TableProblem(table->imageOffsets, in.size, in.path); !problem.empty())
    return Status::Fail(problem);
  return Status::Ok();
}

// The table of the appended file: every old offset 8 further on (palette offsets of 0 or less
// stay, they name no block), then the new entry at `appendOffset` with the block `paletteOffset`
// names, or without it the palette block of the image that was last before (none when the file
// had no image).
Status BuildAppendedTable(const AppendTable& old, int64_t appendOffset,
                          std::optional<int32_t> paletteOffset, std::vector<int32_t>* images,
                          std::vector<int32_t>* palettes) {
  for (int i = 0; i < old.count; ++i) {
    const int64_t image = int64_t{old.imageOffsets[i]} + kTableEntrySize;
    const int64_t palette = old.paletteOffsets[i] > 0
                                ? int64_t{old.paletteOffsets[i]} + kTableEntrySize
                                : int64_t{old.paletteOffsets[i]};
    if (!FitsOffset(image) || !FitsOffset(palette)) return Status::Fail(kTooLarge);
    images->push_back(static_cast<int32_t>(image));
    palettes->push_back(static_cast<int32_t>(palette));
  }
  if (appendOffset > kMaxOffset) return Status::Fail(kTooLarge);
  images->push_back(static_cast<int32_t>(appendOffset));
  if (!paletteOffset) {
    palettes->push_back(palettes->empty() ? 0 : palettes->back());
  } else if (*paletteOffset <= 0) {
    palettes->push_back(0);
  } else {
    // A block of the loaded file moves with everything behind the table.
    const int64_t moved = int64_t{*paletteOffset} + kTableEntrySize;
    if (!FitsOffset(moved)) return Status::Fail(kTooLarge);
    palettes->push_back(static_cast<int32_t>(moved));
  }
  return Status::Ok();
}

// Writes the appended file: head with the count one larger, the new table, the old bytes behind
// the old table, then the new record.
Status WriteAppended(const AppendTable& old, const std::vector<int32_t>& images,
                     const std::vector<int32_t>& palettes, const Input& scratch,
                     const Input& record, AtomicFile& out) {
  out.Write(old.magic.data(), old.magic.size());
  out.PutLong(old.count + 1);
  for (size_t i = 0; i < images.size(); ++i) {
    out.PutLong(images[i]);
    out.PutLong(palettes[i]);
  }
  const int64_t tableEnd = kHeadSize + int64_t{kTableEntrySize} * old.count;
  if (Status s = CopyExactly(scratch, tableEnd, scratch.size - tableEnd, out); !s) return s;
  return CopyExactly(record, 0, record.size, out);
}

// The frame size of the record's header: LastLine and LastCol, 16 bits each at bytes 0 and 2.
std::pair<int32_t, int32_t> RecordFrame(const Input& record) {
  uint8_t b[4];
  if (record.bytes != nullptr) {
    if (record.size < 4) return {0, 0};
    std::copy_n(record.bytes->begin(), 4, b);
  } else if (std::FILE* f = record.file;
             std::fseek(f, 0, SEEK_SET) != 0 || std::fread(b, 1, 4, f) != 4) {
    return {0, 0};
  }
  return {b[0] + b[1] * 256, b[2] + b[3] * 256};
}

// Closes the inputs before the output is put in place, which some systems refuse while a file
// of that name is open. On the others the loaded file stays locked until the rewrite is over.
void CloseInputs(Input& scratch, Input& record, LockedFile& loaded) {
  scratch.owned.reset();
  record.owned.reset();
  loaded.CloseBeforeReplacing();
}

}  // namespace

RewritePaths PathsFromState(const WorkingState& state) {
  return {state.ShpFileName, state.NewImagePath, state.TempShpPath, state.OutShpName};
}

std::optional<int32_t> NextImageOffset(const WorkingState& state, int m) {
  const int count = std::min(state.ImageCount(), kMaxImages);
  if (m < 1 || m > count) return std::nullopt;
  for (int j = m + 1; j <= count; ++j)
    if (state.ImageOffsets[j] > state.ImageOffsets[m]) return state.ImageOffsets[j];
  return std::nullopt;
}

int64_t OldRecordEnd(const WorkingState& state, int m, int64_t fileSize) {
  const int count = std::min(state.ImageCount(), kMaxImages);
  if (m < 1 || m > count) return fileSize;
  const int32_t at = state.ImageOffsets[m];
  // Records carry no length: the record ends where the next thing the table knows of begins.
  int64_t end = fileSize;
  bool found = false;
  for (int i = 1; i <= count; ++i) {
    for (const int32_t offset : {state.ImageOffsets[i], state.PaletteOffsets[i]}) {
      if (offset > at && (!found || offset < end)) {
        end = offset;
        found = true;
      }
    }
  }
  return end;
}

Status PlanReplacement(WorkingState& state, int number, int64_t newLength, int64_t fileSize,
                       bool useOldHeader, ReplacePlan* plan) {
  if (!state.HoldsImage(number)) return Status::Fail(NoImageLine(number));
  const int count = std::min(state.ImageCount(), kMaxImages);
  const int64_t at = state.ImageOffsets[number];
  const int64_t tableEnd = kHeadSize + int64_t{kTableEntrySize} * count;
  if (state.ImageOffsets[1] > at)
    return Status::Fail("The image offsets do not ascend up to image #" + std::to_string(number) +
                        ": image #1 lies behind it. Nothing was written.");
  if (at < tableEnd || at > fileSize || (useOldHeader && at + kImageHeaderSize > fileSize))
    return Status::Fail("Image #" + std::to_string(number) + " lies at offset " +
                        std::to_string(at) +
                        ", outside the images of the file; nothing was written.");
  if (newLength < kImageHeaderSize) return Status::Fail(kRecordTooShort);
  if (newLength > kMaxOffset) return Status::Fail(kTooLarge);

  plan->oldLength = OldRecordEnd(state, number, fileSize) - at;
  plan->lengthDelta = newLength - plan->oldLength;
  for (int i = 1; i <= count; ++i) {
    const int64_t image = state.ImageOffsets[i];
    const int64_t palette = state.PaletteOffsets[i];
    // Offsets equal to the image's own stay (other entries may share its record); only what
    // lies behind it moves.
    const int64_t newImage = image > at ? image + plan->lengthDelta : image;
    const int64_t newPalette = palette > at ? palette + plan->lengthDelta : palette;
    if (!FitsOffset(newImage) || !FitsOffset(newPalette)) return Status::Fail(kTooLarge);
    state.NewImageOffsets[i - 1] = static_cast<int32_t>(newImage);
    state.NewPaletteOffsets[i - 1] = static_cast<int32_t>(newPalette);
  }
  return Status::Ok();
}

namespace {

// ReplaceImage with the record open as `record`.
Status ReplaceWith(WorkingState& state, int number, const RewritePaths& paths, bool useOldHeader,
                   Input& record) {
  const int count = std::min(state.ImageCount(), kMaxImages);
  Input loaded, scratch;
  std::unique_ptr<LockedFile> lock;
  if (Status s = OpenLoaded(state, paths.loaded, false, &lock, &loaded); !s) return s;
  ReplacePlan plan;
  if (Status s = PlanReplacement(state, number, record.size, loaded.size, useOldHeader, &plan); !s)
    return s;
  // The image replaced has had its own check; every other entry must fit the file as well.
  if (std::string problem =
          TableProblem(std::span<const int32_t>(&state.ImageOffsets[1], static_cast<size_t>(count)),
                       loaded.size, paths.loaded, number - 1);
      !problem.empty())
    return Status::Fail(problem);
  const Input* source = nullptr;
  if (Status s = OpenOldBytes(paths, loaded, &scratch, &source); !s) return s;
  const bool inPlace = OutputIsLoaded(paths);
  std::unique_ptr<AtomicFile> out;
  if (Status s = CreateOutput(paths, inPlace, &out); !s) return s;
  if (Status s = WriteReplaced(state, number, plan, useOldHeader, *source, record, *out); !s)
    return s;
  CloseInputs(scratch, record, *lock);
  if (!out->Commit()) return out->Failure();

  // The loaded file has just been rewritten: showing and replacing go on with its new table.
  if (inPlace) {
    for (int i = 1; i <= count; ++i) {
      state.ImageOffsets[i] = state.NewImageOffsets[i - 1];
      state.PaletteOffsets[i] = state.NewPaletteOffsets[i - 1];
    }
    NoteWrittenFromTables(state, paths.loaded, StampOf(paths.loaded));
  }
  return Status::Ok();
}

// AppendImage with the record open as `record`.
Status AppendWith(WorkingState& state, const RewritePaths& paths,
                  std::optional<int32_t> paletteOffset, Input& record) {
  Input loaded, scratch;
  std::unique_ptr<LockedFile> lock;
  if (Status s = OpenLoaded(state, paths.loaded, true, &lock, &loaded); !s) return s;
  if (record.size < kImageHeaderSize) return Status::Fail(kRecordTooShort);
  AppendTable old;
  if (Status s = ReadAppendTable(loaded, &old); !s) return s;
  // The new record goes to the very end: the old file grows by one 8-byte table entry.
  const int64_t appendOffset = loaded.size + kTableEntrySize;
  if (appendOffset + record.size > kMaxOffset) return Status::Fail(kTooLarge);
  std::vector<int32_t> images, palettes;
  if (Status s = BuildAppendedTable(old, appendOffset, paletteOffset, &images, &palettes); !s)
    return s;
  const Input* source = nullptr;
  if (Status s = OpenOldBytes(paths, loaded, &scratch, &source); !s) return s;
  const bool inPlace = OutputIsLoaded(paths);
  std::unique_ptr<AtomicFile> out;
  if (Status s = CreateOutput(paths, inPlace, &out); !s) return s;
  if (Status s = WriteAppended(old, images, palettes, *source, record, *out); !s) return s;
  const auto [recordLastLine, recordLastCol] = RecordFrame(record);
  CloseInputs(scratch, record, *lock);
  if (!out->Commit()) return out->Failure();

  // The loaded file now holds one more image: the tables follow it, as a new load would.
  if (inPlace) {
    state.ImageOffsets[0] = static_cast<int32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
      state.ImageOffsets[i + 1] = images[i];
      state.PaletteOffsets[i + 1] = palettes[i];
    }
    // As loading the file again would: the largest frame over all images, the new one included.
    state.MaxHeight = std::max(state.MaxHeight, recordLastLine);
    state.MaxWidth = std::max(state.MaxWidth, recordLastCol);
    NoteWrittenFromTables(state, paths.loaded, StampOf(paths.loaded));
  }
  return Status::Ok();
}

}  // namespace

Status ReplaceImage(WorkingState& state, int number, const RewritePaths& paths, bool useOldHeader) {
  if (!state.HoldsImage(number)) return Status::Fail(NoImageLine(number));
  Input record;
  if (Status s = OpenInput(paths.record, &record); !s) return s;
  return ReplaceWith(state, number, paths, useOldHeader, record);
}

Status ReplaceImage(WorkingState& state, int number, const RewritePaths& paths, bool useOldHeader,
                    const std::vector<uint8_t>& record) {
  if (!state.HoldsImage(number)) return Status::Fail(NoImageLine(number));
  Input in = MemoryInput(record, paths.record);
  return ReplaceWith(state, number, paths, useOldHeader, in);
}

Status AppendImage(WorkingState& state, const RewritePaths& paths,
                   std::optional<int32_t> paletteOffset) {
  Input record;
  if (Status s = OpenInput(paths.record, &record); !s) return s;
  return AppendWith(state, paths, paletteOffset, record);
}

Status AppendImage(WorkingState& state, const RewritePaths& paths,
                   const std::vector<uint8_t>& record, std::optional<int32_t> paletteOffset) {
  Input in = MemoryInput(record, paths.record);
  return AppendWith(state, paths, paletteOffset, in);
}

}  // namespace kestrup
