// Text at the boundary with the Windows API: the program keeps UTF-8 in std::string, Windows
// takes and gives UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace kestrup::win32 {

// UTF-8 to UTF-16; bytes that are no UTF-8 become U+FFFD.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);

}  // namespace kestrup::win32
