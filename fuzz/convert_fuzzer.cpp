// Converting a bitmap into a shp image. The input gives the size (two words), a flag byte, a
// table of 16 colours (the first always the transparent key colour) and then one colour choice
// per pixel, repeated over the whole picture. The cost of an input grows with its pixels, and
// small pictures reach most of the code, so pictures are small (up to 40 x 4) unless two flag
// bits ask for widths up to 300 (lines that need the longest skips, runs and literals) or up to
// the frame's 640, with up to 4 lines; with the upper four bits set too, a picture may reach the
// frame's last line, as tall as 1024 pixels allow at its width (all 480 lines up to 2 columns).
#include <algorithm>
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
  const int sizeClass = (flags >> 1) & 3;
  const bool tall = sizeClass == 3 && (flags >> 4) == 0xF;
  constexpr int kWidths[] = {40, 300, kFrameWidth, kFrameWidth};
  constexpr int kMostTallPixels = 1024;
  state->importedBmpWidth = 1 + wide % kWidths[sizeClass];
  const int most = tall ? std::min(kFrameHeight, kMostTallPixels / state->importedBmpWidth) : 4;
  state->importedBmpHeight = 1 + high % most;
  Rgb colours[16] = {KeyColor};
  for (int i = 1; i < 16; ++i) colours[i] = Rgb{in.Byte(), in.Byte(), in.Byte()};
  const Bytes choices = in.Rest();
  size_t next = 0;
  // The frame is stored a column at a time: along a line, a pixel lies a column's bytes on.
  constexpr size_t kColumnBytes = RgbFrame::Offset(1, 0);
  for (int line = 0; line < state->importedBmpHeight; ++line) {
    uint8_t* pixel = state->BmpFrame.data() + RgbFrame::Offset(0, line);
    for (int col = 0; col < state->importedBmpWidth; ++col, pixel += kColumnBytes) {
      const Rgb c = choices.empty() ? KeyColor : colours[choices[next++ % choices.size()] % 16];
      pixel[0] = c.r;
      pixel[1] = c.g;
      pixel[2] = c.b;
    }
  }
  CheckConversion(*state, noFlash);
  return 0;
}
