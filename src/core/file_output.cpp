#include "file_output.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kestrup {
namespace fs = std::filesystem;
namespace {

OutputFaults gFaults;
int64_t gFaultBytesWritten = 0;
ScratchTesting gScratchTesting;

bool InjectedWriteFault(size_t count) {
  if (gFaults.failAfterBytes < 0) return false;
  gFaultBytesWritten += static_cast<int64_t>(count);
  return gFaultBytesWritten > gFaults.failAfterBytes;
}

// Bytes are gathered, and bytes copied by hand go, through buffers of this size, so memory does
// not grow with the file.
constexpr size_t kBufferSize = size_t{1} << 16;

int ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

// A well-mixed 64-bit value of x (splitmix64); distinct inputs give distinct outputs.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// The random part of the next scratch name: unpredictable to other users, never the same twice
// in one run.
uint64_t NextToken() {
  if (!gScratchTesting.tokens.empty()) {
    const uint64_t t = gScratchTesting.tokens.front();
    gScratchTesting.tokens.erase(gScratchTesting.tokens.begin());
    return t;
  }
  static const uint64_t seed = [] {
    std::random_device device;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return (uint64_t{device()} << 32 | device()) ^ static_cast<uint64_t>(now);
  }();
  static std::atomic<uint64_t> serial{0};
  return Mix(seed ^ Mix(serial++));
}

// The folder of a path, "." for a bare name.
fs::path FolderOf(const std::string& path) {
#ifdef _WIN32
  fs::path dir = fs::path(path).parent_path();
  return dir.empty() ? fs::path(".") : dir;
#else
  // Everything before the last "/", found without taking the whole path apart (a write of many
  // small files asks for every one).
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return fs::path(".");
  return fs::path(cut == 0 ? std::string("/") : path.substr(0, cut));
#endif
}

// True while a process of that id runs (or cannot be told apart from one that does).
bool ProcessAlive(long pid) {
#ifdef _WIN32
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
#else
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// The suffix of a scratch folder's name; a scratch file's is ".tmp".
const char* const kScratchFolderSuffix = ".dir";

// The process id in a scratch name of ours (a file's, or a folder's with `folder`), or -1 when
// the name is not one.
long ScratchNamePid(const std::string& name, bool folder = false) {
  static const std::string kPrefix = ".~kestrup-";
  const std::string kSuffix = folder ? kScratchFolderSuffix : ".tmp";
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.compare(0, kPrefix.size(), kPrefix) ||
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix))
    return -1;
  const std::string middle =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 9 || dash + 1 == middle.size()) return -1;
  for (size_t i = 0; i < middle.size(); ++i) {
    const char c = middle[i];
    const bool digit = c >= '0' && c <= '9';
    const bool hex = digit || (c >= 'a' && c <= 'f');
    if (i < dash ? !digit : (i > dash && !hex)) return -1;
  }
  return std::stol(middle.substr(0, dash));
}

// Removes the scratch files that runs of Kestrup which are gone left in `dir` (a crash between
// naming a scratch file and putting it in place). Only this user's plain files are touched, and
// each folder is looked through once per run.
void RemoveStaleScratchFiles(const fs::path& dir) {
  static std::mutex mutex;
  static std::set<std::string> done;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!done.insert(dir.string()).second) return;
  }
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool folder = ScratchNamePid(name, true) >= 0;
    const long pid = folder ? ScratchNamePid(name, true) : ScratchNamePid(name);
    if (pid < 0 || pid == ProcessId() || ProcessAlive(pid)) continue;
#ifndef _WIN32
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != ::geteuid() ||
        !(folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
      continue;
#else
    if (folder != it->is_directory(ec) || it->is_symlink(ec)) continue;
#endif
    // A scratch folder goes with what is in it; links in it are removed, not followed.
    std::error_code ignored;
    if (folder)
      fs::remove_all(it->path(), ignored);
    else
      fs::remove(it->path(), ignored);
  }
}

#ifdef _WIN32

// Creates a new file of that name, never opening one that is there already; -1 on failure.
int CreateExclusive(const fs::path& path, bool deleteOnClose, bool* exists) {
  const DWORD flags =
      deleteOnClose ? FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *exists = GetLastError() == ERROR_FILE_EXISTS;
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

bool WriteFd(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const auto want = static_cast<unsigned>(std::min<size_t>(count, size_t{1} << 30));
    const int n = _write(fd, bytes, want);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool SyncFd(int fd) { return _commit(fd) == 0; }
bool CloseFd(int fd) { return _close(fd) == 0; }

#else

int CreateExclusive(const fs::path& path, mode_t mode, bool* exists) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  *exists = fd < 0 && errno == EEXIST;
  return fd;
}

bool WriteFd(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool SyncFd(int fd) { return ::fsync(fd) == 0; }
bool CloseFd(int fd) { return ::close(fd) == 0; }

// True when a file without a name can be given one later through /proc (checked once).
bool UnnamedFilesUsable() {
#ifdef O_TMPFILE
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable && !gScratchTesting.namedOnly;
#else
  return false;
#endif
}

// Opens a file without a name in `dir`; -1 where the system or the file system has none.
int OpenUnnamed(const fs::path& dir, int access, mode_t mode) {
#ifdef O_TMPFILE
  if (UnnamedFilesUsable()) return ::open(dir.c_str(), O_TMPFILE | access | O_CLOEXEC, mode);
#endif
  (void)dir, (void)access, (void)mode;
  return -1;
}

// Gives the unnamed open file `fd` the name `path`; false when the name exists or linking fails.
bool NameUnnamed(int fd, const std::string& path) {
#ifdef AT_EMPTY_PATH
  // Linking the open file itself spares the walk through /proc; where the system allows it only
  // to some users, the first refusal sends every later name through /proc.
  static std::atomic<bool> emptyPathRefused{false};
  if (!emptyPathRefused) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    emptyPathRefused = true;
  }
#endif
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Pushes a rename in `dir` to the disk.
void SyncFolder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

#endif

// Creates a named scratch file beside `target` under an unpredictable name, exclusively and
// without following a link; -1 on failure. Stale scratch files of gone runs are removed first.
int CreateNamedScratch(const fs::path& dir, std::string* name, bool deleteOnClose) {
  RemoveStaleScratchFiles(dir);
  for (int attempt = 0; attempt < 64; ++attempt) {
    const fs::path candidate = dir / ScratchFileName(NextToken());
    bool exists = false;
#ifdef _WIN32
    const int fd = CreateExclusive(candidate, deleteOnClose, &exists);
#else
    const int fd = CreateExclusive(candidate, deleteOnClose ? 0600 : 0666, &exists);
#endif
    if (fd >= 0) {
      *name = candidate.string();
      return fd;
    }
    if (!exists) return -1;
  }
  return -1;
}

// Copies up to `count` bytes from byte `from` of one file to the current end of another without
// passing them through this process; returns how many it copied. It stops early, without harm,
// at the end of the input or wherever the system cannot do it (another file system, an old
// kernel, a read or write error), and the caller goes on by hand from there.
int64_t SystemCopy(int in, int64_t from, int out, int64_t count) {
  int64_t done = 0;
#ifdef __linux__
  off_t at = static_cast<off_t>(from);
  while (done < count) {
    const auto want = static_cast<size_t>(std::min<int64_t>(count - done, int64_t{1} << 30));
    const ssize_t n = ::copy_file_range(in, &at, out, nullptr, want, 0);
    if (n <= 0) break;
    done += n;
  }
#else
  (void)in, (void)from, (void)out, (void)count;
#endif
  return done;
}

#ifndef _WIN32
// Reads up to `count` bytes at byte `from` of `fd`; how many were read (0 at the end or on an
// error).
size_t ReadFdAt(int fd, int64_t from, uint8_t* into, size_t count) {
  for (;;) {
    const ssize_t n = ::pread(fd, into, count, static_cast<off_t>(from));
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 0 : static_cast<size_t>(n);
  }
}
#endif

// Reads up to `count` bytes at byte `from` of `in`; how many were read (0 at the end or on an
// error).
size_t ReadAt(std::FILE* in, int64_t from, uint8_t* into, size_t count) {
#ifdef _WIN32
  if (_fseeki64(in, from, SEEK_SET) != 0) return 0;
  return std::fread(into, 1, count, in);
#else
  return ReadFdAt(fileno(in), from, into, count);
#endif
}

// A link is followed, so that the file it names is replaced and the link itself stays.
std::string ResolvedTarget(const std::string& path) {
  std::error_code ec;
  // A link whose file does not exist yet names where the new file goes: each link is read in
  // turn (up to the system's usual limit of 40), and a relative one is taken from its own folder.
  fs::path at = path;
  for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(at, ec)); ++hop) {
    const fs::path next = fs::read_symlink(at, ec);
    if (ec) return path;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  fs::path real = fs::weakly_canonical(at, ec);
  return ec ? path : real.string();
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

#ifndef _WIN32
// UserMayWrite for a folder, remembered for the last folder asked about: a run that writes many
// files into one folder looks at it once.
bool FolderWritable(const fs::path& dir) {
  static std::mutex mutex;
  static std::string lastFolder;
  static bool lastAnswer = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (dir.string() != lastFolder || !lastAnswer) {
    lastFolder = dir.string();
    lastAnswer = UserMayWrite(dir);
  }
  return lastAnswer;
}
#endif

// Whether the target may be written: an existing one must be a writable regular file, a new one
// needs a writable folder. `exists` tells which it is. The check costs one look at the target
// in the common case of a new file; the folder is looked at only where the system would let an
// administrator write into a read-only one.
bool TargetWritable(const std::string& path, std::string* target, bool* exists) {
  *target = path;
#ifdef _WIN32
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (fs::is_symlink(st)) *target = ResolvedTarget(path);
  const fs::file_status real = fs::status(*target, ec);
  *exists = fs::exists(real);
  if (*exists) return fs::is_regular_file(real) && UserMayWrite(*target);
  return fs::is_directory(FolderOf(*target), ec) && UserMayWrite(FolderOf(*target));
#else
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    st.st_mode = 0;
  } else if (S_ISLNK(st.st_mode)) {
    *target = ResolvedTarget(path);
    if (::stat(target->c_str(), &st) != 0) st.st_mode = 0;
  }
  *exists = st.st_mode != 0;
  if (*exists)
    return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0 &&
           ::access(target->c_str(), W_OK) == 0;
  static const bool administrator = ::geteuid() == 0;
  if (!administrator) return true;  // the system's own answer comes when the file is created
  return FolderWritable(FolderOf(*target));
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

Status ByteSink::Failure() const { return Status::Fail("Could not write the output."); }

Status AtomicFile::Failure() const {
  return Status::Fail(WriteFailedMessage(path_),
                      error_ != 0 ? std::generic_category().message(error_) : std::string());
}

bool MemorySink::Write(const uint8_t* b, size_t count) {
  bytes.insert(bytes.end(), b, b + count);
  return true;
}

void SetOutputFaultsForTesting(OutputFaults faults) {
  gFaults = faults;
  gFaultBytesWritten = 0;
}

void SetScratchForTesting(ScratchTesting testing) { gScratchTesting = std::move(testing); }

std::string FolderReadProblem(FolderRead result) {
  switch (result) {
    case FolderRead::kDone:
      return {};
    case FolderRead::kMissing:
      return "is missing";
    case FolderRead::kCannotRead:
      return "cannot be read";
    case FolderRead::kLink:
      return "is a link, not a file of the folder";
    case FolderRead::kNotRegular:
      return "is not a regular file";
    case FolderRead::kTooLarge:
      return "is larger than 64 MiB";
  }
  return {};
}

namespace {

#ifndef _WIN32
// Opens a folder and takes its lock (shared or exclusive), making sure the lock is on the folder
// the path names when it is taken: a writer may put another in place while this one waits. -1
// when the path names no folder (errno tells why).
int OpenLockedFolder(const std::string& dir, bool exclusive) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
    }
    struct stat open {
    }, named{};
    if (::fstat(fd, &open) == 0 && ::stat(dir.c_str(), &named) == 0 &&
        open.st_dev == named.st_dev && open.st_ino == named.st_ino)
      return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}
#endif

// Reads up to `max` + 1 bytes of an open file into `bytes`; false when a read fails.
bool ReadBounded(int fd, int64_t max, std::vector<uint8_t>* bytes) {
  bytes->clear();
  std::vector<uint8_t> chunk(kBufferSize);
  for (;;) {
#ifdef _WIN32
    const int n = _read(fd, chunk.data(), static_cast<unsigned>(chunk.size()));
#else
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
#endif
    if (n < 0) return false;
    if (n == 0) return true;
    bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + n);
    if (static_cast<int64_t>(bytes->size()) > max) return true;
  }
}

}  // namespace

std::unique_ptr<FolderReader> FolderReader::Open(const std::string& dir, int* error) {
#ifdef _WIN32
  std::error_code ec;
  const fs::file_status st = fs::status(dir, ec);
  if (!fs::exists(st) || !fs::is_directory(st)) {
    *error = fs::exists(st) ? ENOTDIR : ENOENT;
    return nullptr;
  }
  return std::unique_ptr<FolderReader>(new FolderReader(dir, -1));
#else
  const int fd = OpenLockedFolder(dir, false);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  return std::unique_ptr<FolderReader>(new FolderReader(dir, fd));
#endif
}

FolderReader::~FolderReader() {
#ifndef _WIN32
  if (fd_ >= 0) ::close(fd_);
#endif
}

FolderRead FolderReader::Read(const std::string& name, std::vector<uint8_t>* bytes, int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  *error = 0;
  bytes->clear();
#ifdef _WIN32
  const fs::path path = fs::path(path_) / name;
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(path, ec);
  if (!fs::exists(link)) return FolderRead::kMissing;
  if (fs::is_symlink(link)) return FolderRead::kLink;
  if (!fs::is_regular_file(link)) return FolderRead::kNotRegular;
  const auto size = fs::file_size(path, ec);
  if (ec) return FolderRead::kCannotRead;
  if (static_cast<int64_t>(size) > kMaxReadBytes) return FolderRead::kTooLarge;
  const int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    *error = errno;
    return FolderRead::kCannotRead;
  }
  const bool ok = ReadBounded(fd, kMaxReadBytes, bytes);
  _close(fd);
#else
  // Not waiting on a FIFO, and not following a link at the name: both are told apart below.
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      return FolderRead::kLink;
    return errno == ENOENT ? FolderRead::kMissing : FolderRead::kCannotRead;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FolderRead::kNotRegular;
  }
  if (st.st_size > kMaxReadBytes) {
    ::close(fd);
    return FolderRead::kTooLarge;
  }
  const bool ok = ReadBounded(fd, kMaxReadBytes, bytes);
  *error = ok ? 0 : errno;
  ::close(fd);
#endif
  if (!ok) {
    bytes->clear();
    return FolderRead::kCannotRead;
  }
  // A file that grew while it was read.
  if (static_cast<int64_t>(bytes->size()) > kMaxReadBytes) {
    bytes->clear();
    return FolderRead::kTooLarge;
  }
  return FolderRead::kDone;
}

std::unique_ptr<FolderBuild> FolderBuild::Create(const std::string& target, int* error) {
  std::error_code ec;
  // A link given as the target is followed: the folder it names is the one replaced.
  std::string real = target;
  if (fs::is_symlink(fs::symlink_status(target, ec))) real = ResolvedTarget(target);
  fs::path parent = fs::path(real).parent_path();
  if (parent.empty()) parent = ".";
  fs::create_directories(parent, ec);
  RemoveStaleScratchFiles(parent);
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string name = ScratchFileName(NextToken());
    name.replace(name.size() - 4, 4, kScratchFolderSuffix);
    const fs::path scratch = parent / name;
#ifdef _WIN32
    const bool made = CreateDirectoryW(scratch.c_str(), nullptr) != 0;
    const int why = made ? 0 : (GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : EACCES);
#else
    const bool made = ::mkdir(scratch.c_str(), 0777) == 0;
    const int why = made ? 0 : errno;
#endif
    if (made) return std::unique_ptr<FolderBuild>(new FolderBuild(real, scratch.string()));
    if (why != EEXIST) {
      *error = why;
      return nullptr;
    }
  }
  *error = EEXIST;
  return nullptr;
}

FolderBuild::~FolderBuild() {
  if (scratch_.empty()) return;
  std::error_code ignored;
  fs::remove_all(scratch_, ignored);
}

Status FolderBuild::Write(const std::string& name, std::span<const uint8_t> bytes) {
  const std::string shown = (fs::path(target_) / name).string();
  const fs::path path = fs::path(scratch_) / name;
  bool exists = false;
  errno = 0;
#ifdef _WIN32
  const int fd = CreateExclusive(path, false, &exists);
#else
  const int fd = CreateExclusive(path, 0666, &exists);
#endif
  if (fd < 0)
    return Status::Fail(WriteFailedMessage(shown), std::generic_category().message(errno));
  errno = 0;
  const bool injected = InjectedWriteFault(bytes.size());
  bool ok = !injected && WriteFd(fd, bytes.data(), bytes.size());
  const int why = injected || errno == 0 ? ENOSPC : errno;
  ok = CloseFd(fd) && ok;
  if (!ok) return Status::Fail(WriteFailedMessage(shown), std::generic_category().message(why));
  return Status::Ok();
}

Status FolderBuild::PutInPlace(const std::function<bool(const std::string&)>& ours) {
  const auto refuse = [this](const std::string& why, int error) {
    return Status::Fail(
        "Could not put the folder " + target_ + " in place: " + why + "; it was left as it was.",
        error != 0 ? std::generic_category().message(error) : std::string());
  };
  std::error_code ec;
  // An absent or empty target: one rename. Two runs at once may both find it absent; the second
  // rename then finds a full folder and goes the way of a folder that exists.
#ifdef _WIN32
  const fs::file_status st = fs::symlink_status(target_, ec);
  if (!fs::exists(st) || (fs::is_directory(st) && fs::is_empty(target_, ec))) {
    if (fs::exists(st)) fs::remove(target_, ec);
    if (MoveFileExW(fs::path(scratch_).c_str(), fs::path(target_).c_str(), 0)) {
      scratch_.clear();
      return Status::Ok();
    }
  }
#else
  if (::rename(scratch_.c_str(), target_.c_str()) == 0) {
    scratch_.clear();
    return Status::Ok();
  }
  if (errno != ENOTEMPTY && errno != EEXIST) return refuse("it cannot be replaced", errno);
  // The old folder is locked for the swap and its removal, so that a reader holding it reads it
  // to the end, and one that waits reads the new folder.
  const int locked = OpenLockedFolder(target_, true);
  if (locked < 0) return refuse("it cannot be opened", errno);
#endif
  // Only a folder unpack wrote is replaced: anything else in it is the user's.
  std::string foreign;
  for (fs::directory_iterator it(target_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (!ours(name) || it->is_directory(kind) ||
        (!it->is_regular_file(kind) && !it->is_symlink(kind))) {
      foreign = name;
      break;
    }
  }
  Status result = Status::Ok();
  if (ec) {
    result = refuse("its entries cannot be listed", ec.value());
  } else if (!foreign.empty()) {
    result = Status::Fail("The folder " + target_ + " holds \"" + foreign +
                          "\", which unpack does not write; unpack into a new or empty folder, or "
                          "one that unpack wrote. It was left as it was.");
  } else {
#ifdef _WIN32
    // No system call swaps two folders here: the old one is moved aside under a scratch name,
    // the new one takes its name, and the old one is removed. A reader may find no folder
    // between the two renames; a crash there leaves the old folder under the scratch name.
    std::string aside = ScratchFileName(NextToken());
    aside.replace(aside.size() - 4, 4, kScratchFolderSuffix);
    const fs::path old = fs::path(target_).parent_path() / aside;
    if (!MoveFileExW(fs::path(target_).c_str(), old.c_str(), 0)) {
      result = refuse("it cannot be moved aside", EACCES);
    } else if (!MoveFileExW(fs::path(scratch_).c_str(), fs::path(target_).c_str(), 0)) {
      MoveFileExW(old.c_str(), fs::path(target_).c_str(), 0);
      result = refuse("it cannot be replaced", EACCES);
    } else {
      scratch_ = old.string();
    }
#else
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    if (::renameat2(AT_FDCWD, scratch_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0)
      result = refuse("it cannot be swapped with the new folder", errno);
#else
    // Without a swap the old folder is moved aside first; a reader may find no folder between
    // the two renames.
    std::string aside = ScratchFileName(NextToken());
    aside.replace(aside.size() - 4, 4, kScratchFolderSuffix);
    const std::string old = (fs::path(target_).parent_path() / aside).string();
    if (::rename(target_.c_str(), old.c_str()) != 0) {
      result = refuse("it cannot be moved aside", errno);
    } else if (::rename(scratch_.c_str(), target_.c_str()) != 0) {
      result = refuse("it cannot be replaced", errno);
      (void)::rename(old.c_str(), target_.c_str());
    } else {
      fs::remove_all(scratch_, ec);
      scratch_ = old;
    }
#endif
#endif
  }
  // The scratch name now holds the old folder (or, refused, the new one): it goes either way.
  fs::remove_all(scratch_, ec);
  scratch_.clear();
#ifndef _WIN32
  ::close(locked);
#endif
  return result;
}

Status ReplaceLinkAt(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return Status::Ok();
  if (fs::remove(path, ec)) return Status::Ok();
  return Status::Fail(WriteFailedMessage(path), ec.message());
}

std::string ScratchFileName(uint64_t token) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(token));
  return ".~kestrup-" + std::to_string(ProcessId()) + "-" + hex + ".tmp";
}

std::string WriteFailedMessage(const std::string& path) {
  return "Could not write file " + path + "; it was left as it was.";
}

Status WriteFileWhole(const std::string& path, const std::string& openFailed, Durability durability,
                      const std::function<Status(AtomicFile&)>& write) {
  std::unique_ptr<AtomicFile> file = AtomicFile::Create(path, durability);
  if (!file) return Status::Fail(openFailed);
  if (Status written = write(*file); !written) {
    file->Abandon();
    return file->failed() ? file->Failure() : written;
  }
  if (!file->Commit()) return file->Failure();
  return Status::Ok();
}

Status WriteBytesWhole(const std::string& path, std::span<const uint8_t> bytes,
                       const std::string& openFailed, Durability durability) {
  return WriteFileWhole(path, openFailed, durability, [bytes](AtomicFile& out) {
    return out.Write(bytes) ? Status::Ok() : out.Failure();
  });
}

std::unique_ptr<AtomicFile> AtomicFile::Create(const std::string& path, Durability durability) {
  if (path.empty()) return nullptr;
  std::string target;
  bool exists = false;
  if (!TargetWritable(path, &target, &exists)) return nullptr;
  std::unique_ptr<AtomicFile> file(new AtomicFile(path, std::move(target), durability));
  file->targetExisted_ = exists;
  if (!file->Open()) return nullptr;
  return file;
}

AtomicFile::AtomicFile(std::string path, std::string target, Durability durability)
    : path_(std::move(path)), target_(std::move(target)), durability_(durability) {}

bool AtomicFile::Open() {
  const fs::path dir = FolderOf(target_);
#ifndef _WIN32
  fd_ = OpenUnnamed(dir, O_RDWR, 0666);
  if (fd_ >= 0) return true;
  fd_ = CreateNamedScratch(dir, &tempPath_, false);
#else
  fd_ = CreateNamedScratch(dir, &tempPath_, false);
#endif
  return fd_ >= 0;
}

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::NoteError(int error) {
  if (error_ == 0) error_ = error;
}

bool AtomicFile::WriteOut(const uint8_t* bytes, size_t count) {
  errno = 0;
  if (!WriteFd(fd_, bytes, count)) {
    failed_ = true;
    // A write that took no byte and named no error found no room.
    NoteError(errno != 0 ? errno : ENOSPC);
  }
  return !failed_;
}

bool AtomicFile::Flush() {
  if (failed_) return false;
  if (buffer_.empty()) return true;
  const bool ok = WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

bool AtomicFile::Write(const uint8_t* bytes, size_t count) {
  if (failed_ || done_) return false;
  // An injected fault stands for a disk that fills up part way.
  if (InjectedWriteFault(count)) {
    failed_ = true;
    NoteError(ENOSPC);
  }
  written_ += static_cast<int64_t>(count);
  if (failed_) return false;
  if (buffer_.size() + count > kBufferSize && !Flush()) return false;
  if (count >= kBufferSize) return WriteOut(bytes, count);
  if (buffer_.capacity() == 0) buffer_.reserve(kBufferSize);
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  return true;
}

int64_t AtomicFile::CopyFrom(std::FILE* in, int64_t from, int64_t count) {
  if (failed_ || done_ || count <= 0) return 0;
  int64_t copied = 0;
  // Injected faults count bytes as they pass through Write, so tests take the way by hand. The
  // system's copy wins also where the bytes move to another place within a page (one copy in
  // the kernel against two through this process).
  if (gFaults.failAfterBytes < 0) {
    if (!Flush()) return 0;
    copied = SystemCopy(fileno(in), from, fd_, count);
    written_ += copied;
  }
  if (copied == count) return copied;
  std::vector<uint8_t> chunk(kBufferSize);
  while (copied < count) {
    const auto want = static_cast<size_t>(std::min<int64_t>(count - copied, kBufferSize));
    const size_t got = ReadAt(in, from + copied, chunk.data(), want);
    if (got > 0 && !Write(chunk.data(), got)) break;
    copied += static_cast<int64_t>(got);
    if (got == 0) break;
  }
  return copied;
}

#ifdef _WIN32

bool AtomicFile::PutInPlace() { return false; }

bool AtomicFile::Commit() {
  if (done_) return false;
  bool ok = Flush() && !gFaults.failCommit && (durability_ == Durability::kCached || SyncFd(fd_));
  ok = CloseFd(fd_) && ok;
  fd_ = -1;
  // A replaced file keeps its attributes (hidden, archive, ...).
  const std::wstring target = fs::path(target_).wstring();
  const DWORD attributes = GetFileAttributesW(target.c_str());
  std::error_code ec;
  if (ok) {
    fs::rename(tempPath_, target_, ec);
    ok = !ec;
  }
  if (ok && attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(target.c_str(), attributes);
  if (!ok) {
    NoteError(gFaults.failCommit ? EIO : (ec ? ec.value() : errno));
    fs::remove(tempPath_, ec);
  }
  done_ = true;
  return ok;
}

#else

namespace {

// Puts the finished scratch file in place of the target. With `swap` (an existing target and
// bytes left to the system to write out, as cp leaves them) the two names are swapped and the
// old file then removed: the same change, all at once for every reader, without the wait that
// ext4 adds to a rename over a file, where it first writes out the new file's bytes. A crash
// between the two steps leaves the old file under the scratch name, which a later run removes.
bool ReplaceTarget(const std::string& scratch, const std::string& target, bool swap) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (swap &&
      ::renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    (void)::unlink(scratch.c_str());
    return true;
  }
#endif
  (void)swap;
  return ::rename(scratch.c_str(), target.c_str()) == 0;
}

}  // namespace

// Overwrites the target with the finished scratch file, keeping the target's identity, links,
// owner and permissions. Growing the target comes first, so that a full disk stops the write
// before any old byte changed.
bool AtomicFile::PutInPlace() {
  const int out = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) return false;
  struct stat st {};
  bool ok = ::fstat(out, &st) == 0;
  const int64_t oldSize = st.st_size;
  if (ok && written_ > oldSize) {
    ok = ::posix_fallocate(out, static_cast<off_t>(oldSize),
                           static_cast<off_t>(written_ - oldSize)) == 0;
    if (!ok) (void)::ftruncate(out, static_cast<off_t>(oldSize));
  }
  if (ok) {
    int64_t copied = 0;
#ifdef __linux__
    off_t from = 0, to = 0;
    while (copied < written_) {
      const ssize_t n =
          ::copy_file_range(fd_, &from, out, &to, static_cast<size_t>(written_ - copied), 0);
      if (n <= 0) break;
      copied += n;
    }
#endif
    std::vector<uint8_t> chunk(kBufferSize);
    while (copied < written_) {
      const size_t got =
          ReadFdAt(fd_, copied, chunk.data(),
                   static_cast<size_t>(std::min<int64_t>(written_ - copied, kBufferSize)));
      if (got == 0 ||
          ::pwrite(out, chunk.data(), got, static_cast<off_t>(copied)) != static_cast<ssize_t>(got))
        break;
      copied += static_cast<int64_t>(got);
    }
    ok = copied == written_ && ::ftruncate(out, static_cast<off_t>(written_)) == 0 &&
         (durability_ == Durability::kCached || SyncFd(out));
  }
  ok = CloseFd(out) && ok;
  return ok;
}

bool AtomicFile::Commit() {
  if (done_) return false;
  bool ok = Flush() && !gFaults.failCommit;
  bool inPlace = false;
  struct stat old {};
  if (ok && targetExisted_ && ::stat(target_.c_str(), &old) == 0) {
    // A new file gets the old one's owner and group (a user may only give its own, and groups
    // it belongs to) and then its permissions, which a change of owner may have cleared.
    inPlace = old.st_nlink > 1;
    if (!inPlace && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
      inPlace = ::fchown(fd_, old.st_uid, old.st_gid) != 0;
    if (!inPlace) ok = ::fchmod(fd_, old.st_mode & 07777) == 0;
  }
  if (ok && inPlace) {
    ok = PutInPlace();
    if (!ok) NoteError(errno);
    Abandon();
    return ok;
  }
  ok = ok && (durability_ == Durability::kCached || SyncFd(fd_));
  const fs::path dir = FolderOf(target_);
  if (ok && tempPath_.empty()) {
    // The unnamed file gets the target's name at once when there is none yet; else a fresh name
    // beside it, which is then renamed over the target.
    if (!targetExisted_ && NameUnnamed(fd_, target_)) {
      if (durability_ == Durability::kSynced) SyncFolder(dir);
      Abandon();
      done_ = true;
      return true;
    }
    for (int attempt = 0; attempt < 64 && ok; ++attempt) {
      RemoveStaleScratchFiles(dir);
      const std::string name = (dir / ScratchFileName(NextToken())).string();
      if (NameUnnamed(fd_, name)) {
        tempPath_ = name;
        break;
      }
      ok = errno == EEXIST;
    }
    ok = ok && !tempPath_.empty();
  }
  ok =
      ok && ReplaceTarget(tempPath_, target_, targetExisted_ && durability_ == Durability::kCached);
  if (ok) {
    tempPath_.clear();
    if (durability_ == Durability::kSynced) SyncFolder(dir);
  } else {
    NoteError(gFaults.failCommit ? EIO : errno);
  }
  Abandon();
  return ok;
}

#endif

void AtomicFile::Abandon() {
  if (done_) return;
  if (fd_ >= 0) CloseFd(fd_);
  fd_ = -1;
  buffer_.clear();
  if (!tempPath_.empty()) {
    std::error_code ec;
    fs::remove(tempPath_, ec);
  }
  done_ = true;
}

std::unique_ptr<LockedFile> LockedFile::Open(const std::string& path, bool forWriting) {
#ifdef _WIN32
  std::FILE* f = _wfopen(fs::path(path).c_str(), forWriting ? L"r+b" : L"rb");
  if (f == nullptr) return nullptr;
  // Windows locks keep others from reading what is locked: the lock lies far past any data.
  OVERLAPPED where{};
  where.OffsetHigh = 0x40000000;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where);
  return std::unique_ptr<LockedFile>(new LockedFile(f));
#else
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int fd = ::open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return nullptr;
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // A file system without locks still lets the file be used; the stamps still tell a change.
    const bool noLocks = locked != 0;
    struct stat open {
    }, named{};
    if (noLocks || (::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
                    open.st_dev == named.st_dev && open.st_ino == named.st_ino)) {
      std::FILE* f = ::fdopen(fd, forWriting ? "r+b" : "rb");
      if (f == nullptr) {
        ::close(fd);
        return nullptr;
      }
      return std::unique_ptr<LockedFile>(new LockedFile(f));
    }
    // Another writer put a new file in place while this one waited: lock that one instead.
    ::close(fd);
  }
  return nullptr;
#endif
}

bool LockedFile::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

LockedFile::~LockedFile() { Close(); }

void LockedFile::CloseBeforeReplacing() {
#ifdef _WIN32
  Close();
#endif
}

namespace {

#ifdef _WIN32
// The volume and file number tell a file apart from one put in its place; the write time counts
// in 100 ns steps.
FileStamp StampFrom(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return {};
  FileStamp s;
  s.known = true;
  s.device = info.dwVolumeSerialNumber;
  s.inode = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  s.size = static_cast<int64_t>(uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
  s.modified = static_cast<int64_t>(uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                    info.ftLastWriteTime.dwLowDateTime) *
               100;
  return s;
}
#else
FileStamp StampFrom(const struct stat& st) {
  FileStamp s;
  s.known = true;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = st.st_size;
#ifdef __linux__
  s.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
#else
  s.modified = int64_t{st.st_mtime} * 1000000000;
#endif
  return s;
}
#endif

}  // namespace

FileStamp StampOf(const std::string& path) {
#ifdef _WIN32
  HANDLE h =
      CreateFileW(fs::path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  const FileStamp s = StampFrom(h);
  CloseHandle(h);
  return s;
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return StampFrom(st);
#endif
}

FileStamp StampOf(std::FILE* file) {
#ifdef _WIN32
  return StampFrom(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
#else
  struct stat st {};
  if (::fstat(fileno(file), &st) != 0) return {};
  return StampFrom(st);
#endif
}

std::FILE* CreateScratchStream(const std::string& besidePath) {
  const fs::path dir = FolderOf(besidePath);
  std::string name;
#ifdef _WIN32
  const int fd = CreateNamedScratch(dir, &name, true);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "w+b");
  if (f == nullptr) _close(fd);
  return f;
#else
  int fd = OpenUnnamed(dir, O_RDWR, 0600);
  if (fd < 0) {
    fd = CreateNamedScratch(dir, &name, true);
    if (fd < 0) return nullptr;
    // The name goes at once: the open file stays until it is closed.
    ::unlink(name.c_str());
  }
  std::FILE* f = ::fdopen(fd, "w+b");
  if (f == nullptr) ::close(fd);
  return f;
#endif
}

namespace {

// Writes `bytes` at `offset` of an open file and pushes them out; false when any step fails.
bool WriteAt(std::FILE* f, int64_t offset, std::span<const uint8_t> bytes, bool injectFaults) {
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
  if (injectFaults && InjectedWriteFault(bytes.size())) return false;
  return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
}

}  // namespace

PatchResult PatchFile(const std::string& path, int64_t offset, std::span<const uint8_t> bytes,
                      const FileStamp* expected, FileStamp* after) {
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
  std::unique_ptr<LockedFile> locked = LockedFile::Open(path, true);
  if (!locked) return PatchResult::kCannotOpen;
  std::FILE* f = locked->file();
  const FileStamp now = StampOf(f);
  if (expected != nullptr && now != *expected) return PatchResult::kChanged;
  if (offset + static_cast<int64_t>(bytes.size()) > now.size) return PatchResult::kOutsideFile;
  std::vector<uint8_t> old(bytes.size());
  const bool readOld = std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 &&
                       std::fread(old.data(), 1, old.size(), f) == old.size();
  if (!readOld) return PatchResult::kWriteFailed;
  const bool written = WriteAt(f, offset, bytes, true) && !gFaults.failCommit;
  if (!written) {
    // Put the old bytes back, so that a write that failed part way leaves the file as it was.
    WriteAt(f, offset, old, false);
    return PatchResult::kWriteFailed;
  }
  const FileStamp changed = StampOf(f);
  if (!locked->Close()) {
    if (std::FILE* again = std::fopen(path.c_str(), "r+b")) {
      WriteAt(again, offset, old, false);
      std::fclose(again);
    }
    return PatchResult::kWriteFailed;
  }
  if (after != nullptr) *after = changed;
  return PatchResult::kDone;
}

}  // namespace kestrup
