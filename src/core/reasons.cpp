#include "core/reasons.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/paths.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kestrup {
namespace {

namespace fs = std::filesystem;

// The system's words for an error number.
std::string Words(int error) { return std::generic_category().message(error); }

// True when the user may write to the file or folder.
bool MayWrite(const fs::path& p) {
#ifdef _WIN32
  std::error_code ec;
  return (fs::status(p, ec).permissions() & fs::perms::owner_write) != fs::perms::none;
#else
  return ::access(p.c_str(), W_OK) == 0;
#endif
}

// A folder holds no more than this many free bytes when a write has nowhere to go.
constexpr std::uintmax_t kNoSpace = 64 * 1024;

}  // namespace

std::string ReadReason(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(FsPath(path), ec);
  if (fs::is_directory(st)) return Words(EISDIR);
  // Opening a FIFO to learn why it was refused would wait for a writer.
  if (fs::is_fifo(st) || fs::is_socket(st)) return "Not a regular file";
  errno = 0;
  std::FILE* f = OpenUtf8File(path, "rb");
  if (f == nullptr) return errno != 0 ? Words(errno) : std::string();
  std::fclose(f);
  return {};
}

std::string WriteReason(const std::string& path) {
  std::error_code ec;
  const fs::path name = FsPath(path);
  const fs::file_status st = fs::status(name, ec);
  if (fs::is_directory(st)) return Words(EISDIR);
  if (fs::exists(st) && !MayWrite(name)) return Words(EACCES);
  fs::path dir = name.parent_path();
  if (dir.empty()) dir = ".";
  const fs::file_status dirStatus = fs::status(dir, ec);
  if (!fs::exists(dirStatus)) return Words(ENOENT);
  if (!fs::is_directory(dirStatus)) return Words(ENOTDIR);
  if (!MayWrite(dir)) return Words(EACCES);
  const fs::space_info space = fs::space(dir, ec);
  if (!ec && space.available < kNoSpace) return Words(ENOSPC);
  return {};
}

std::string FolderReason(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(FsPath(path), ec);
  if (fs::exists(st) && !fs::is_directory(st)) return Words(ENOTDIR);
  return WriteReason(path);
}

}  // namespace kestrup
