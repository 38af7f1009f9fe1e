// The Paintshop palette text file reader.
#pragma once

#include <string>

#include "working_state.h"

namespace kestrup {

// Reads entries 0..n-1 into FullPal and CurPal (two lines skipped, n on the third line capped at
// 256, then one "r g b" line per entry, each value's low 8 bits). False when the file does not
// open; then nothing changes. Stops at the end of the file; a colour line that does not hold
// three numbers leaves its entry as it was.
bool ReadPaletteFile(WorkingState& state, const std::string& path);

}  // namespace kestrup
