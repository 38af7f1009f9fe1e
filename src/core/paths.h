// Path helpers that follow the platform: '/' separates directories on Linux, '\' and '/' on
// Windows.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrup {

// True for the characters that separate directories on this platform.
bool IsDirSeparator(char c);

// The path up to and including its last separator; empty when it has none.
std::string DirWithSeparator(std::string_view path);

// The characters after the last separator.
std::string FileNamePart(std::string_view path);

// True when both paths name the same existing file (compared by the file system, so letter case
// and links are taken into account); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// The file system's path for a path held as UTF-8 text, the form every path takes in Kestrup. On
// Windows a plain std::filesystem::path would read the bytes in the C library's code page instead.
std::filesystem::path FsPath(std::string_view utf8);

// The UTF-8 text of a file system path; never throws for names outside the code page.
std::string Utf8Path(const std::filesystem::path& path);

// std::fopen for a path held as UTF-8 text (the wide-character open on Windows).
std::FILE* OpenUtf8File(const std::string& utf8, const char* mode);

}  // namespace kestrup
