// Reading a bitmap: every layout the reader takes, or a clear refusal that changes nothing; a
// bitmap that reads is then converted, and the sheet reader must read it to the same pixels.
// The input is the bitmap file itself.
#include <algorithm>
#include <cstring>
#include <memory>

#include "conversion_check.h"
#include "core/bmp_file.h"
#include "core/byte_source.h"
#include "core/sheet_cut.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrup;
  using namespace kestrup::fuzz;
  const std::string path = ScratchPath("in.bmp");
  WriteWholeFile(path, data, size);
  WorkingState* state = &FreshState();
  // A pattern that no reader writes by chance, to see that a refused file touches nothing.
  // BmpFrame holds it between inputs: an input that reads puts back the picture it wrote, so the
  // 900 KB frame is not copied anew for every input.
  static const RgbFrame& pattern = [state]() -> const RgbFrame& {
    auto* p = new RgbFrame;
    for (size_t i = 0; i < p->size(); ++i) (*p)[i] = static_cast<uint8_t>(i * 7 + 3);
    state->BmpFrame = *p;
    return *p;
  }();
  const BmpHeader templateBefore = state->BmpHeaderTemplate;
  // The sheet reader takes the same files at any size up to its bound (a few times the frame's).
  SheetPicture sheet;
  ByteSource input = ByteSource::FromMemory({data, size});
  const Status sheetRead = ReadBmpSheet(input, path, int64_t{1} << 20, &sheet);
  KESTRUP_FUZZ_CHECK(sheetRead.ok || (!sheetRead.message.empty() && sheet.width == 0));
  const BmpReadOutcome read = ReadBmpFile(*state, path);
  if (!read.status.ok) {
    KESTRUP_FUZZ_CHECK(!read.status.message.empty());
    KESTRUP_FUZZ_CHECK(state->BmpFrame == pattern);
    KESTRUP_FUZZ_CHECK(state->BmpHeaderTemplate.width == templateBefore.width);
    KESTRUP_FUZZ_CHECK(state->importedBmpWidth == 0 && state->importedBmpHeight == 0);
    return 0;
  }
  KESTRUP_FUZZ_CHECK(read.width >= 1 && read.width <= kFrameWidth);
  KESTRUP_FUZZ_CHECK(read.height >= 1 && read.height <= kFrameHeight);
  KESTRUP_FUZZ_CHECK(state->importedBmpWidth == read.width);
  KESTRUP_FUZZ_CHECK(state->importedBmpHeight == read.height);
  KESTRUP_FUZZ_CHECK(state->BmpHeaderTemplate.width == read.width);
  KESTRUP_FUZZ_CHECK(state->BmpHeaderTemplate.height == read.height);
  // Outside the picture BmpFrame keeps what it held (compared a column at a time).
  for (int col = 0; col < kFrameWidth; ++col) {
    const int from = col < read.width ? read.height : 0;
    const size_t at = RgbFrame::Offset(col, std::min(from, kFrameHeight - 1));
    const size_t bytes = static_cast<size_t>(kFrameHeight - from) * 3;
    KESTRUP_FUZZ_CHECK(std::memcmp(state->BmpFrame.data() + at, pattern.data() + at, bytes) == 0);
  }
  // Every file the import reads, the sheet reader reads to the same colours.
  KESTRUP_FUZZ_CHECK(sheetRead.ok && sheet.width == read.width && sheet.height == read.height);
  for (int line = 0; line < read.height; ++line) {
    for (int col = 0; col < read.width; ++col) {
      const size_t at =
          (static_cast<size_t>(line) * static_cast<size_t>(read.width) + static_cast<size_t>(col)) *
          3;
      KESTRUP_FUZZ_CHECK(state->BmpFrame.At(col, line) ==
                         (Rgb{sheet.rgb[at], sheet.rgb[at + 1], sheet.rgb[at + 2]}));
    }
  }
  CheckConversion(*state, size % 2 == 1);
  const size_t columnBytes = static_cast<size_t>(read.height) * 3;
  for (int col = 0; col < read.width; ++col) {
    const size_t at = RgbFrame::Offset(col, 0);
    std::memcpy(state->BmpFrame.data() + at, pattern.data() + at, columnBytes);
  }
  return 0;
}
