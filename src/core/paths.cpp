/*
 * Splits path text at its last separator and carries paths between UTF-8 text and the file
 * system's own type. On Windows the conversions go through char8_t strings, and files open by wide
 * name; elsewhere the bytes pass through unchanged. SameFile and the Windows open both rely on
 * FsPath for that step.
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
  // i stands one past the character looked at, so the unsigned count stops at 0 without wrapping.
  // "out/a.shp" matches at i = 4 and gives "out/"; FileNamePart gives the rest.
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
  // The ec overload reports a missing file through ec instead of throwing.
  bool same = std::filesystem::equivalent(FsPath(a), FsPath(b), ec);
  return !ec && same;
}

std::filesystem::path FsPath(std::string_view utf8) {
#ifdef _WIN32
  // The char8_t form is converted from UTF-8 whatever the code page.
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
#else
  return std::filesystem::path(utf8);
#endif
}

std::string Utf8Path(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
#else
  return path.string();
#endif
}

std::FILE* OpenUtf8File(const std::string& utf8, const char* mode) {
#ifdef _WIN32
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(FsPath(utf8).c_str(), wideMode.c_str());
#else
  return std::fopen(utf8.c_str(), mode);
#endif
}

}  // namespace kestrup
