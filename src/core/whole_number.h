// Whole numbers typed by the user, on the command line or in an edit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrup {

// The number `text` holds when it is decimal digits with an optional sign ('+' or '-') and fits
// 32 bits; nothing otherwise ("0x10", "1e3", "" and "12a" are no whole numbers). With
// `aroundSpaces`, spaces and tabs around the number are allowed (an edit's text).
std::optional<int32_t> ParseWholeNumber(std::string_view text, bool aroundSpaces = false);

// The refusal of a field that holds no whole number: `FIELD holds "TEXT", which is not a whole
// number.`
std::string NotWholeNumberMessage(const std::string& field, const std::string& text);

}  // namespace kestrup
