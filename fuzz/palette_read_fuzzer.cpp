// Reading a Paintshop palette file. The input is the palette file itself. Each entry is either
// left as it was or set in both palettes to the same colour, and a file without a count line
// changes nothing.
#include <memory>

#include "core/palette_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrup;
  using namespace kestrup::fuzz;
  const std::string path = ScratchPath("in.pal");
  WriteWholeFile(path, data, size);
  // The reader touches only the two palettes, so one state serves every input.
  static WorkingState* state = new WorkingState;
  state->FullPal = kBuiltInFullPal;
  state->CurPal = Palette{};
  KESTRUP_FUZZ_CHECK(ReadPaletteFile(*state, path).status.ok);
  int lineEnds = 0;
  for (size_t i = 0; i < size; ++i) lineEnds += data[i] == '\n';
  bool anyChanged = false;
  for (int k = 0; k < 256; ++k) {
    const bool changed = state->FullPal[k] != kBuiltInFullPal[k] || state->CurPal[k] != Rgb{};
    if (changed) KESTRUP_FUZZ_CHECK(state->FullPal[k] == state->CurPal[k]);
    anyChanged = anyChanged || changed;
  }
  // Colour lines start at the fourth line; before it there is nothing to load.
  if (lineEnds < 3) KESTRUP_FUZZ_CHECK(!anyChanged);
  return 0;
}
