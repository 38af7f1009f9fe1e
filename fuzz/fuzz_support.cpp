#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// The file helpers call the system directly: no stdio stream or path object is made for each of
// the few files every input writes and reads.
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  KESTRUP_FUZZ_CHECK(fd >= 0);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    KESTRUP_FUZZ_CHECK(n > 0);
    done += static_cast<size_t>(n);
  }
  KESTRUP_FUZZ_CHECK(::close(fd) == 0);
}

Bytes ReadWholeFile(const std::string& path) {
  Bytes bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t piece[1 << 14];
  for (;;) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.insert(bytes.end(), piece, piece + got);
  }
  ::close(fd);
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

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

Bytes Input::Take(size_t count) {
  const size_t n = count < Remaining() ? count : Remaining();
  Bytes b(data_ + pos_, data_ + pos_ + n);
  pos_ += n;
  return b;
}

Bytes Input::Rest() { return Take(Remaining()); }

}  // namespace kestrup::fuzz
