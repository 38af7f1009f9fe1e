// The Steel Panthers header fix: the scan and Show on every image picked, the magnified view and
// its guides, and the in-place header write. The input is the shp file; its last bytes choose
// the images and the values written.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/byte_source.h"
#include "core/canvas.h"
#include "core/file_output.h"
#include "core/magnified_view.h"
#include "core/shp_load.h"
#include "core/sp_scan.h"
#include "fuzz_support.h"

namespace kestrup::fuzz {
namespace {

bool InTable(const WorkingState& s, int number) {
  return number >= 1 && number <= std::min(s.ImageCount(), kMaxImages);
}

// Drawing a guide and erasing it again gives back a view made of whole 3 x 3 blocks.
void CheckGuides(RgbCanvas& view, int c, int r) {
  const std::vector<uint32_t> before = view.pixels();
  DrawColGuide(view, c);
  EraseColGuide(view, c);
  KESTRUP_FUZZ_CHECK(view.pixels() == before);
  DrawRowGuide(view, r);
  EraseRowGuide(view, r);
  KESTRUP_FUZZ_CHECK(view.pixels() == before);
}

// Shows image `number` of the loaded file, whose bytes `in` holds, through `session`; with
// `fromFile` the file is opened and the whole frame cleared, as the window does.
void Show(WorkingState& state, ByteSource& in, ShowSession& session, RgbCanvas& view, int number,
          bool fullPal, bool fromFile) {
  Lines report;
  SpShowOutcome shown;
  if (fromFile) {
    shown = SpShow(state, number, fullPal, report.Sink());
    session.NoteDecoded(state);
  } else {
    shown = SpShow(state, in, number, fullPal, report.Sink(), session);
  }
  KESTRUP_FUZZ_CHECK(shown.status.ok);
  if (!InTable(state, number)) KESTRUP_FUZZ_CHECK(!shown.shown);
  if (!shown.shown) {
    KESTRUP_FUZZ_CHECK(report.lines.back() == "No image #" + std::to_string(number));
    return;
  }
  KESTRUP_FUZZ_CHECK(shown.width == state.SpScanWidth && shown.height == state.SpScanLines);
  KESTRUP_FUZZ_CHECK(state.SpScanWidth >= 0 && state.SpScanLines >= 0);
  PaintMagnified(view, state, PaintHooks{});
  // The window passes the absolute value of whatever number stands in the edit.
  const auto guideAt = [](int64_t v) {
    return static_cast<int>(std::min<int64_t>(std::llabs(v), INT32_MAX));
  };
  CheckGuides(view, guideAt(shown.newValues[4]), guideAt(shown.newValues[5]));
}

// Writes a header into the file, whose bytes `file` holds and is given back: a number in the
// table changes exactly those 24 bytes (when they lie inside the file), any other number is
// refused and changes nothing, and so does a write the disk fails.
void WriteHeader(WorkingState& state, int number, Input& in, Bytes& file) {
  const Bytes before = std::move(file);
  SpHeaderValues values;
  for (auto& v : values) v = static_cast<int32_t>(in.Word() << 16 | in.Word());
  // Now and then the disk fails part way through the write.
  const uint8_t fault = in.Byte();
  if (fault < 64) SetOutputFaultsForTesting({int64_t{fault} * 3, false});
  const Status written = WriteSpHeader(state, number, values);
  SetOutputFaultsForTesting({});
  file = ReadWholeFile(state.ShpFileName);
  const Bytes& after = file;
  if (!InTable(state, number)) {
    KESTRUP_FUZZ_CHECK(!written.ok && after == before);
    return;
  }
  const int64_t at = state.ImageOffsets[number];
  const bool inside = at >= 0 && at + kImageHeaderSize <= static_cast<int64_t>(before.size());
  if (!written.ok || !inside) {
    KESTRUP_FUZZ_CHECK(after == before);
    return;
  }
  KESTRUP_FUZZ_CHECK(after.size() == before.size());
  const auto headerAt = static_cast<std::ptrdiff_t>(at);
  KESTRUP_FUZZ_CHECK(std::equal(after.begin(), after.begin() + headerAt, before.begin()));
  KESTRUP_FUZZ_CHECK(std::equal(after.begin() + headerAt + kImageHeaderSize, after.end(),
                                before.begin() + headerAt + kImageHeaderSize));
}

}  // namespace
}  // namespace kestrup::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrup;
  using namespace kestrup::fuzz;
  static const std::string& path = *new std::string(ScratchPath("sp.shp"));
  WriteWholeFile(path, data, size);
  WorkingState* state = &FreshState();
  Lines report;
  if (!LoadShpFile(*state, path, report.Sink()).status.ok) {
    KESTRUP_FUZZ_CHECK(size < kHeadSize);
    return 0;
  }
  Input tail(data + (size > 40 ? size - 40 : 0), size > 40 ? 40 : size);
  const int count = state->ImageCount();
  const uint8_t flags = tail.Byte();
  const bool fullPal = flags & 1;
  // The shows read the input's bytes in memory and clear only what the last ones wrote (the
  // session lives as long as the state, the only writer of its frame); about one input in 16
  // shows from the file itself.
  const bool fromFile = (flags >> 1 & 15) == 0;
  static ShowSession& session = *new ShowSession;
  ByteSource in = ByteSource::FromMemory({data, size});
  // A view smaller than the window's: the painter and the guides clip to it all the same.
  constexpr int kViewSize = kMagViewSize / 11;
  static RgbCanvas& view = *new RgbCanvas(kViewSize, kViewSize, kAqua);
  view.SetBrushColor(kAqua);
  view.FillRect(0, 0, kViewSize, kViewSize);
  const int picks[] = {1, count, count + 1, 0, 1 + tail.Word() % (count > 0 ? count : 1)};
  for (int number : picks) Show(*state, in, session, view, number, fullPal, fromFile);
  Bytes file(data, data + size);
  WriteHeader(*state, picks[4], tail, file);
  WriteHeader(*state, count + 1 + tail.Byte(), tail, file);
  return 0;
}
