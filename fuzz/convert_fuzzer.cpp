// Converting a bitmap into a shp image. The input gives the size (two words), a flag byte, a
// table of 16 colours (the first always the transparent key colour) and then one colour choice
// per pixel, repeated over the whole picture. Widths reach 300 pixels, so that lines need the
// longest skips, runs and literals; a flag bit allows the frame's whole width, and a second one
// with it the whole frame (rarer, since a whole frame costs a thousand small ones).
#include <memory>

#include "conversion_check.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrup;
  using namespace kestrup::fuzz;
  Input in(data, size);
  WorkingState* state = &FreshState();
  const int wide = in.Word();
  const int high = in.Word();
  const uint8_t flags = in.Byte();
  const bool noFlash = flags & 1;
  // Mostly small pictures, which convert fast; bit 1 asks for any width up to the frame's, bits 1
  // and 2 together for any size up to the whole frame.
  state->importedBmpWidth = 1 + wide % (flags & 2 ? kFrameWidth : 300);
  state->importedBmpHeight = 1 + high % ((flags & 6) == 6 ? kFrameHeight : 16);
  Rgb colours[16] = {KeyColor};
  for (int i = 1; i < 16; ++i) colours[i] = Rgb{in.Byte(), in.Byte(), in.Byte()};
  const Bytes choices = in.Rest();
  size_t next = 0;
  for (int line = 0; line < state->importedBmpHeight; ++line) {
    for (int col = 0; col < state->importedBmpWidth; ++col) {
      const Rgb c = choices.empty() ? KeyColor : colours[choices[next++ % choices.size()] % 16];
      state->BmpFrame.Set(col, line, c);
    }
  }
  CheckConversion(*state, noFlash);
  return 0;
}
