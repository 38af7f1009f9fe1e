#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kestrup::fuzz {
namespace fs = std::filesystem;
namespace {

void RemoveScratch();

// Never destroyed, so that the removal at exit still finds the name.
const std::string& Scratch() {
  static const std::string& dir = *new std::string([] {
    std::error_code ec;
    fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
    fs::path d = base / ("kestrup-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(d, ec);
    std::atexit(RemoveScratch);
    return d.string();
  }());
  return dir;
}

void RemoveScratch() {
  std::error_code ec;
  fs::remove_all(Scratch(), ec);
}

}  // namespace

void CheckFailed(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

std::string ScratchDir() { return Scratch(); }

std::string ScratchPath(const std::string& name) { return (fs::path(Scratch()) / name).string(); }

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  KESTRUP_FUZZ_CHECK(f != nullptr);
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  KESTRUP_FUZZ_CHECK(std::fclose(f) == 0 && ok);
}

Bytes ReadWholeFile(const std::string& path) {
  Bytes bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t piece[1 << 16];
  for (size_t got; (got = std::fread(piece, 1, sizeof piece, f)) > 0;)
    bytes.insert(bytes.end(), piece, piece + got);
  std::fclose(f);
  return bytes;
}

namespace {

// Zeroes the first `count` entries of a table.
template <typename Table>
void ZeroFront(Table& t, size_t count) {
  std::fill_n(t.begin(), std::min(count, t.size()), 0);
}

// Puts back every item of a fresh state but the frames. An input writes table entries only up to
// one past its image count (loading fills 1..count, appending one more), so only those are zeroed.
void Refresh(WorkingState& s) {
  static const WorkingState& fresh = *new WorkingState;
  const auto used = static_cast<size_t>(std::clamp(s.ImageOffsets[0], 0, kMaxImages)) + 2;
  ZeroFront(s.ImageOffsets, used);
  ZeroFront(s.PaletteOffsets, used);
  ZeroFront(s.NewImageOffsets, used);
  ZeroFront(s.NewPaletteOffsets, used);
  s.FullPal = fresh.FullPal;
  s.CurPal = fresh.CurPal;
  s.CurHeader = fresh.CurHeader;
  s.MaxHeight = fresh.MaxHeight;
  s.MaxWidth = fresh.MaxWidth;
  s.CurCol = fresh.CurCol;
  s.DecodedCols = fresh.DecodedCols;
  s.DecodedLines = fresh.DecodedLines;
  s.SpScanWidth = fresh.SpScanWidth;
  s.SpScanLines = fresh.SpScanLines;
  s.CancelFlag = fresh.CancelFlag;
  s.BmpHeaderTemplate = fresh.BmpHeaderTemplate;
  s.importedBmpWidth = fresh.importedBmpWidth;
  s.importedBmpHeight = fresh.importedBmpHeight;
  s.ShpFileName = fresh.ShpFileName;
  s.ShpDir = fresh.ShpDir;
  s.OutShpName = fresh.OutShpName;
  s.ExeDir = fresh.ExeDir;
  s.BmpDir = fresh.BmpDir;
  s.NewImagePath = fresh.NewImagePath;
  s.TempShpPath = fresh.TempShpPath;
}

}  // namespace

WorkingState& FreshState() {
  static WorkingState& state = *new WorkingState;
  Refresh(state);
  return state;
}

WorkingState& SpareState() {
  static WorkingState& state = *new WorkingState;
  Refresh(state);
  return state;
}

void RemoveFile(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

Bytes Input::Take(size_t count) {
  const size_t n = count < Remaining() ? count : Remaining();
  Bytes b(data_ + pos_, data_ + pos_ + n);
  pos_ += n;
  return b;
}

Bytes Input::Rest() { return Take(Remaining()); }

}  // namespace kestrup::fuzz
