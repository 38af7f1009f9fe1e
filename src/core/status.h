// The result of an operation: whether it worked and, when not, the exact text the user sees.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrup {

// A result that is dropped unread is a failure nobody hears of, so the compiler flags it.
struct [[nodiscard]] Status {
  bool ok = true;
  std::string message;  // empty when ok
  // The system's words for why a file could not be written ("No space left on device"), when
  // the failure came from the system and it told; empty otherwise. Not part of the message.
  std::string reason;

  static Status Ok() { return {}; }
  static Status Fail(std::string text, std::string why = {}) {
    return {false, std::move(text), std::move(why)};
  }
  explicit operator bool() const { return ok; }
};

// Receives report lines (the lines the GUI appends to its message memo, the CLI prints). An
// empty sink drops them, so a caller that wants no lines may pass {}.
struct ReportSink : std::function<void(const std::string&)> {
  using std::function<void(const std::string&)>::function;
  void operator()(const std::string& line) const {
    if (*this) std::function<void(const std::string&)>::operator()(line);
  }
};

// Replaces the first "%s" in a message pattern with a path ("Could not open file %s.").
std::string FormatMessage(std::string_view pattern, std::string_view path);

// The refusal of a file that does not open: "Could not open file %s." with the path.
std::string OpenFailedMessage(std::string_view path);

// The refusal of the loaded file when it no longer opens to read an image from it (showing, the
// collage, the header fix): "Could not open file %s", without a full stop, with the path.
std::string ImageOpenFailedMessage(std::string_view path);

}  // namespace kestrup
