// Reading a bitmap: every layout the reader takes, or a clear refusal that changes nothing; a
// bitmap that reads is then converted. The input is the bitmap file itself.
#include <memory>

#include "conversion_check.h"
#include "core/bmp_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrup;
  using namespace kestrup::fuzz;
  const std::string path = ScratchPath("in.bmp");
  WriteWholeFile(path, data, size);
  auto state = std::make_unique<WorkingState>();
  // A pattern that no reader writes by chance, to see that a refused file touches nothing.
  for (size_t i = 0; i < state->BmpFrame.size(); ++i)
    state->BmpFrame[i] = static_cast<uint8_t>(i * 7 + 3);
  auto before = std::make_unique<WorkingState>(*state);
  const BmpReadOutcome read = ReadBmpFile(*state, path);
  if (!read.status.ok) {
    KESTRUP_FUZZ_CHECK(!read.status.message.empty());
    KESTRUP_FUZZ_CHECK(state->BmpFrame == before->BmpFrame);
    KESTRUP_FUZZ_CHECK(state->BmpHeaderTemplate.width == before->BmpHeaderTemplate.width);
    KESTRUP_FUZZ_CHECK(state->importedBmpWidth == 0 && state->importedBmpHeight == 0);
    return 0;
  }
  KESTRUP_FUZZ_CHECK(read.width >= 1 && read.width <= kFrameWidth);
  KESTRUP_FUZZ_CHECK(read.height >= 1 && read.height <= kFrameHeight);
  KESTRUP_FUZZ_CHECK(state->importedBmpWidth == read.width);
  KESTRUP_FUZZ_CHECK(state->importedBmpHeight == read.height);
  KESTRUP_FUZZ_CHECK(state->BmpHeaderTemplate.width == read.width);
  KESTRUP_FUZZ_CHECK(state->BmpHeaderTemplate.height == read.height);
  // Outside the picture BmpFrame keeps what it held.
  for (int col = 0; col < kFrameWidth; ++col) {
    for (int line = 0; line < kFrameHeight; ++line) {
      if (col < read.width && line < read.height) continue;
      KESTRUP_FUZZ_CHECK(state->BmpFrame.At(col, line) == before->BmpFrame.At(col, line));
    }
  }
  CheckConversion(*state, size % 2 == 1);
  return 0;
}
