/*
 * Turns typed text into a 32-bit integer by trimming it if asked, dropping a leading plus and
 * leaving the digits to std::from_chars, and words the refusal.
 */
#include "whole_number.h"

#include <charconv>

namespace kestrup {

std::optional<int32_t> ParseWholeNumber(std::string_view text, bool aroundSpaces) {
  if (aroundSpaces) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  }
  // from_chars takes a minus sign only.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first unusable character, so "12a" ends early and is refused, while
  // 2147483648 sets the out-of-range error.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string NotWholeNumberMessage(const std::string& field, const std::string& text) {
  return field + " holds \"" + text + "\", which is not a whole number.";
}

}  // namespace kestrup
