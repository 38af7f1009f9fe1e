// The Paintshop palette text file reader.
#pragma once

#include <cstddef>
#include <string>

#include "status.h"
#include "working_state.h"

namespace kestrup {

// No line of a real palette file comes near this, nor the whole file near the file bound: a
// reader that reaches either stops as at the end of the file, so an endless input costs nothing.
inline constexpr size_t kPaletteLineBytes = 4096;
inline constexpr size_t kPaletteFileBytes = size_t{1} << 20;

struct [[nodiscard]] PaletteReadOutcome {
  Status status;    // not ok: "Could not open file %s." with the path; then nothing changed
  int colours = 0;  // the entries the file set (colour lines that held three numbers)
};

// Reads entries 0..n-1 into FullPal and CurPal (two lines skipped, n on the third line capped at
// 256, then one "r g b" line per entry, each value's low 8 bits). Stops at the end of the file,
// at a line longer than kPaletteLineBytes, or after kPaletteFileBytes; a colour line that does
// not hold three numbers leaves its entry as it was.
PaletteReadOutcome ReadPaletteFile(WorkingState& state, const std::string& path);

}  // namespace kestrup
