/*
 * Finds directory and name parts by scanning the text back from its end for the last separator,
 * without touching the disk; only SameFile asks the file system.
 */
#include "paths.h"

#include <filesystem>
#include <system_error>

namespace kestrup {

bool IsDirSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

std::string DirWithSeparator(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsDirSeparator(path[i - 1])) return std::string(path.substr(0, i));
  }
  return {};
}

std::string FileNamePart(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsDirSeparator(path[i - 1])) return std::string(path.substr(i));
  }
  return std::string(path);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // With ec passed, a failed lookup is reported there instead of thrown.
  bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace kestrup
