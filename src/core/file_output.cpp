#include "file_output.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#define KESTRUP_GETPID _getpid
#else
#include <unistd.h>
#define KESTRUP_GETPID getpid
#endif

namespace kestrup {
namespace fs = std::filesystem;
namespace {

OutputFaults gFaults;
int64_t gFaultBytesWritten = 0;

bool InjectedWriteFault(size_t count) {
  if (gFaults.failAfterBytes < 0) return false;
  gFaultBytesWritten += static_cast<int64_t>(count);
  return gFaultBytesWritten > gFaults.failAfterBytes;
}

// Bytes copied by hand go through a buffer of this size, so memory does not grow with the file.
constexpr size_t kCopyChunk = size_t{1} << 16;

// Lets the system copy up to `count` bytes from byte `from` of one file to the current end of
// another, without passing them through this process; returns how many it copied. It stops
// early, without harm, at the end of the input or wherever the system cannot do it (another
// file system, an old kernel, a read or write error), and the caller goes on by hand from there.
int64_t SystemCopy(std::FILE* in, int64_t from, std::FILE* out, int64_t count) {
  int64_t done = 0;
#ifdef __linux__
  off_t at = static_cast<off_t>(from);
  while (done < count) {
    const auto want = static_cast<size_t>(std::min<int64_t>(count - done, int64_t{1} << 30));
    const ssize_t n = ::copy_file_range(fileno(in), &at, fileno(out), nullptr, want, 0);
    if (n <= 0) break;
    done += n;
  }
#else
  (void)in, (void)from, (void)out, (void)count;
#endif
  return done;
}

// A link is followed, so that the file it names is replaced and the link itself stays.
std::string ResolvedTarget(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path real = fs::weakly_canonical(path, ec);
  return ec ? path : real.string();
}

// The temporary file lies in the target's folder (so that the rename cannot cross file systems)
// under a short name of its own, so that a long target name cannot make it too long to create.
std::string TempPathFor(const std::string& target) {
  static std::atomic<int> serial{0};
  const fs::path dir = fs::path(target).parent_path();
  const std::string name =
      ".~kestrup-" + std::to_string(KESTRUP_GETPID()) + "-" + std::to_string(serial++) + ".tmp";
  return (dir / name).string();
}

// Write permission as the user sees it. The permission bits are looked at as well as the
// system's own answer, because an administrator's account may write anything, and a file or
// folder the user made read-only must still be left alone.
bool UserMayWrite(const fs::path& p) {
  std::error_code ec;
  const fs::perms perms = fs::status(p, ec).permissions();
  if (ec || (perms & fs::perms::owner_write) == fs::perms::none) return false;
#ifndef _WIN32
  if (::access(p.c_str(), W_OK) != 0) return false;
#endif
  return true;
}

// A target that exists must be a writable file; a new one needs a writable folder.
bool TargetWritable(const std::string& target) {
  std::error_code ec;
  const fs::file_status st = fs::status(target, ec);
  if (fs::exists(st)) return fs::is_regular_file(st) && UserMayWrite(target);
  fs::path dir = fs::path(target).parent_path();
  if (dir.empty()) dir = ".";
  return fs::is_directory(dir, ec) && UserMayWrite(dir);
}

// Pushes the bytes to the disk, so that the rename never makes a file that is not all there.
bool SyncToDisk(std::FILE* file) {
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return ::fsync(fileno(file)) == 0;
#endif
}

}  // namespace

bool ByteSink::PutLong(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                        static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  return Write(b, 4);
}

bool ByteSink::PutWord(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  const uint8_t b[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
  return Write(b, 2);
}

bool MemorySink::Write(const uint8_t* b, size_t count) {
  bytes.insert(bytes.end(), b, b + count);
  return true;
}

void SetOutputFaultsForTesting(OutputFaults faults) {
  gFaults = faults;
  gFaultBytesWritten = 0;
}

std::string WriteFailedMessage(const std::string& path) {
  return "Could not write file " + path + "; it was left as it was.";
}

std::unique_ptr<AtomicFile> AtomicFile::Create(const std::string& path, Durability durability) {
  if (path.empty()) return nullptr;
  std::string target = ResolvedTarget(path);
  if (!TargetWritable(target)) return nullptr;
  std::string temp = TempPathFor(target);
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return nullptr;
  return std::unique_ptr<AtomicFile>(
      new AtomicFile(path, std::move(target), std::move(temp), f, durability));
}

AtomicFile::AtomicFile(std::string path, std::string target, std::string tempPath, std::FILE* file,
                       Durability durability)
    : path_(std::move(path)),
      target_(std::move(target)),
      tempPath_(std::move(tempPath)),
      file_(file),
      durability_(durability) {
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Write(const uint8_t* bytes, size_t count) {
  if (failed_ || done_) return false;
  if (InjectedWriteFault(count) || std::fwrite(bytes, 1, count, file_) != count) failed_ = true;
  written_ += static_cast<int64_t>(count);
  return !failed_;
}

int64_t AtomicFile::CopyFrom(std::FILE* in, int64_t from, int64_t count) {
  if (failed_ || done_ || count <= 0) return 0;
  int64_t copied = 0;
  // Injected faults count bytes as they pass through Write, so tests take the way by hand. The
  // system copies fast only between equal places within a page; bytes that move to another place
  // within the page go faster by hand.
  constexpr int64_t kPageSize = 4096;
  if (gFaults.failAfterBytes < 0 && (from - written_) % kPageSize == 0) {
    if (std::fflush(file_) != 0) {
      failed_ = true;
      return 0;
    }
    copied = SystemCopy(in, from, file_, count);
    // The stream goes on where the system's copy ended: at the end of the file.
    if (copied > 0 && std::fseek(file_, 0, SEEK_END) != 0) failed_ = true;
    written_ += copied;
  }
  if (failed_ || copied == count || std::fseek(in, static_cast<long>(from + copied), SEEK_SET) != 0)
    return copied;
  std::vector<uint8_t> buffer(kCopyChunk);
  while (copied < count) {
    const auto want = static_cast<size_t>(std::min<int64_t>(count - copied, kCopyChunk));
    const size_t got = std::fread(buffer.data(), 1, want, in);
    if (got > 0 && !Write(buffer.data(), got)) break;
    copied += static_cast<int64_t>(got);
    if (got < want) break;
  }
  return copied;
}

bool AtomicFile::Commit() {
  if (done_) return false;
  bool ok = !failed_ && !gFaults.failCommit && std::fflush(file_) == 0 && !std::ferror(file_) &&
            (durability_ == Durability::kCached || SyncToDisk(file_));
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  std::error_code ec;
  // A replaced file keeps the permissions it had.
  const fs::file_status old = fs::status(target_, ec);
  if (ok && fs::exists(old)) fs::permissions(tempPath_, old.permissions(), ec);
  if (ok) {
    fs::rename(tempPath_, target_, ec);
    ok = !ec;
  }
  if (!ok) fs::remove(tempPath_, ec);
  done_ = true;
  return ok;
}

void AtomicFile::Abandon() {
  if (done_) return;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  std::error_code ec;
  fs::remove(tempPath_, ec);
  done_ = true;
}

namespace {

// Writes `bytes` at `offset` of an open file and pushes them out; false when any step fails.
bool WriteAt(std::FILE* f, int64_t offset, std::span<const uint8_t> bytes, bool injectFaults) {
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
  if (injectFaults && InjectedWriteFault(bytes.size())) return false;
  return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
}

}  // namespace

PatchResult PatchFile(const std::string& path, int64_t offset, std::span<const uint8_t> bytes) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::is_regular_file(st)) return PatchResult::kCannotOpen;
  const auto size = static_cast<int64_t>(fs::file_size(path, ec));
  if (ec) return PatchResult::kCannotOpen;
  if (offset < 0 || offset + static_cast<int64_t>(bytes.size()) > size)
    return PatchResult::kOutsideFile;
  if (!UserMayWrite(path)) return PatchResult::kCannotOpen;
  // The bytes are changed in place: the file keeps its identity, its links and its other bytes,
  // and overwriting bytes that exist needs no room on a full disk.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (f == nullptr) return PatchResult::kCannotOpen;
  std::vector<uint8_t> old(bytes.size());
  const bool readOld = std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 &&
                       std::fread(old.data(), 1, old.size(), f) == old.size();
  if (!readOld) {
    std::fclose(f);
    return PatchResult::kWriteFailed;
  }
  const bool written = WriteAt(f, offset, bytes, true) && !gFaults.failCommit;
  if (!written) {
    // Put the old bytes back, so that a write that failed part way leaves the file as it was.
    WriteAt(f, offset, old, false);
    std::fclose(f);
    return PatchResult::kWriteFailed;
  }
  if (std::fclose(f) != 0) {
    if (std::FILE* again = std::fopen(path.c_str(), "r+b")) {
      WriteAt(again, offset, old, false);
      std::fclose(again);
    }
    return PatchResult::kWriteFailed;
  }
  return PatchResult::kDone;
}

}  // namespace kestrup
