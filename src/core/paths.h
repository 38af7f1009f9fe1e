// Path helpers that follow the platform: '/' separates directories on Linux, '\' and '/' on
// Windows.
#pragma once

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

}  // namespace kestrup
