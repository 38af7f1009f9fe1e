/*
 * Tests a picture name's extension and hands picture reads and writes to the core's bitmap
 * functions.
 */
#include "image_io.h"

#include <cctype>

namespace kestrup::cli {

bool IsPngName(const std::string& path) {
  // On a shorter name, size() - 4 would wrap round and substr would throw.
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  // tolower is undefined for negative char values, hence the cast.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png";
}

Status WriteShpImageFile(WorkingState& state, const std::string& path) {
  return WriteShpImageBmp(state, path);
}

Status WriteCanvasFile(const Canvas& canvas, const std::string& path) {
  return WriteCanvasBmp(canvas, path);
}

BmpReadOutcome ReadImageFile(WorkingState& state, const std::string& path) {
  return ReadBmpFile(state, path);
}

}  // namespace kestrup::cli
