/*
 * Both refusal texts are fixed patterns whose path is filled in by FormatMessage.
 */
#include "status.h"

namespace kestrup {

std::string FormatMessage(std::string_view pattern, std::string_view path) {
  std::string out(pattern);
  // A pattern without "%s" comes back unchanged; later ones stay.
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, path);
  return out;
}

std::string OpenFailedMessage(std::string_view path) {
  return FormatMessage("Could not open file %s.", path);
}

std::string ImageOpenFailedMessage(std::string_view path) {
  return FormatMessage("Could not open file %s", path);
}

}  // namespace kestrup
