#include "palette_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "paths.h"

namespace kestrup {
namespace {

// Only the first 126 characters of a line are looked at.
constexpr size_t kLineChars = 126;

// Reads a palette file line by line, never more than kPaletteLineBytes of one line nor
// kPaletteFileBytes of the file.
class LineReader {
 public:
  explicit LineReader(std::FILE* f) : file_(f) {}

  // Reads the next line without its end (only its first kLineChars characters kept); false at
  // the end of the file, and from a line or a file past its bound on, as if the file ended there.
  bool Next(std::string* line) {
    line->clear();
    if (ended_) return false;
    size_t lineBytes = 0;
    int c;
    while ((c = std::fgetc(file_)) != EOF) {
      if (++fileBytes_ > kPaletteFileBytes || ++lineBytes > kPaletteLineBytes) {
        ended_ = true;
        return false;
      }
      if (c == '\n') return true;
      if (line->size() < kLineChars) line->push_back(static_cast<char>(c));
    }
    ended_ = true;
    return lineBytes > 0;
  }

 private:
  std::FILE* file_;
  size_t fileBytes_ = 0;
  bool ended_ = false;
};

// Reads whole numbers the way "%d" does: blanks skipped, an optional sign, at least one digit.
// Values beyond 32 bits are held at the nearest 32-bit value, so nothing is left undefined.
// Returns how many of `count` numbers were read before the first that is missing.
int ScanInts(const std::string& line, int count, int* values) {
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    const bool negative = at < line.size() && line[at] == '-';
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) ++at;
    if (at >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at]))) return i;
    int64_t magnitude = 0;
    for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at)
      magnitude = std::min<int64_t>(magnitude * 10 + (line[at] - '0'), int64_t{1} << 31);
    const int64_t v = negative ? -magnitude : magnitude;
    values[i] = static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
  }
  return count;
}

}  // namespace

PaletteReadOutcome ReadPaletteFile(WorkingState& state, const std::string& path) {
  PaletteReadOutcome outcome;
  // A folder opens for reading on some systems; it is no palette file.
  std::error_code ec;
  std::FILE* f =
      std::filesystem::is_directory(FsPath(path), ec) ? nullptr : OpenUtf8File(path, "rt");
  if (f == nullptr) {
    outcome.status = Status::Fail(OpenFailedMessage(path));
    return outcome;
  }
  LineReader lines(f);
  std::string line;
  int count = 0;
  if (lines.Next(&line) && lines.Next(&line) && lines.Next(&line)) {
    // A third line with no number loads no entry.
    if (ScanInts(line, 1, &count) != 1) count = 0;
  }
  if (count > 256) count = 256;
  for (int k = 0; k < count && lines.Next(&line); ++k) {
    int rgb[3] = {0, 0, 0};
    // Entry k always comes from line 4 + k: a line that does not hold three numbers leaves its
    // entry as it was, and the lines after it keep their places.
    if (ScanInts(line, 3, rgb) != 3) continue;
    // Each value keeps its low 8 bits: 256 gives 0, 300 gives 44, -1 gives 255.
    const Rgb c{static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                static_cast<uint8_t>(rgb[2])};
    state.FullPal[k] = c;
    state.CurPal[k] = c;
    ++outcome.colours;
  }
  std::fclose(f);
  return outcome;
}

}  // namespace kestrup
