#include "palette_file.h"

#include <cstdio>
#include <string>

namespace kestrup {
namespace {

// Only the first 126 characters of a line are looked at.
constexpr size_t kLineChars = 126;

// Reads one whole line (without its end); false at the end of the file.
bool ReadLine(std::FILE* f, std::string* line) {
  line->clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line->size() < kLineChars) line->push_back(static_cast<char>(c));
  }
  return any;
}

}  // namespace

bool ReadPaletteFile(WorkingState& state, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rt");
  if (f == nullptr) return false;
  std::string line;
  int count = 0;
  if (ReadLine(f, &line) && ReadLine(f, &line) && ReadLine(f, &line)) {
    // A third line with no number loads no entry.
    if (std::sscanf(line.c_str(), "%d", &count) != 1) count = 0;
  }
  if (count > 256) count = 256;
  for (int k = 0; k < count && ReadLine(f, &line); ++k) {
    int r = 0, g = 0, b = 0;
    // Entry k always comes from line 4 + k: a line that does not hold three numbers leaves its
    // entry as it was, and the lines after it keep their places.
    if (std::sscanf(line.c_str(), "%d %d %d", &r, &g, &b) != 3) continue;
    const Rgb c{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
    state.FullPal[k] = c;
    state.CurPal[k] = c;
  }
  std::fclose(f);
  return true;
}

}  // namespace kestrup
