#include "sp_scan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <optional>

#include "file_output.h"
#include "program_text.h"
#include "shp_format.h"
#include "shp_load.h"
#include "shp_reader.h"

namespace kestrup {
namespace {

// The line handed to PutPixel; an image of more lines than 32 bits can count stays on the last.
int32_t LineArg(int64_t line) {
  return static_cast<int32_t>(std::min<int64_t>(line, std::numeric_limits<int32_t>::max() - 1));
}

// Stores `count` pixels of one value from CurCol on, as PutPixel would one by one. Pixels that
// fall outside the frame are only counted, so a long run past the frame costs no time.
void PutRun(WorkingState& state, int32_t line, int value, int count) {
  if (line >= 0 && line < kFrameHeight && count > 0 && state.CurCol >= 0 &&
      state.CurCol < kFrameWidth) {
    // Inside the frame every pixel is stored, and the counters end where PutPixel leaves them.
    const int n = std::min(count, kFrameWidth - state.CurCol);
    for (int i = 0; i < n; ++i)
      state.FramePixel(state.CurCol + i, line) = static_cast<uint8_t>(value);
    state.DecodedCols = std::max(state.DecodedCols, state.CurCol + n);
    state.DecodedLines = std::max(state.DecodedLines, line + 1);
    state.CurCol += n;
    count -= n;
  } else if (line >= 0 && line < kFrameHeight) {
    for (; count > 0 && state.CurCol < kFrameWidth; --count) PutPixel(state, line, value);
  }
  if (count <= 0) return;
  const int64_t end =
      std::min<int64_t>(int64_t{state.CurCol} + count, std::numeric_limits<int32_t>::max() - 1);
  state.DecodedCols = static_cast<int32_t>(std::max<int64_t>(state.DecodedCols, end));
  state.DecodedLines = std::max(state.DecodedLines, line + 1);
  state.CurCol = static_cast<int32_t>(end);
}

// Acts on one code other than EndOfLine: a skip stores its count of 255s, a run its index byte
// c / 2 times, a literal c / 2 bytes. A byte missing at the end of the file stores 255, a missing
// skip count stores nothing.
void ActOnCode(ByteSource& in, WorkingState& state, int c, int32_t line) {
  if (c == kSkipCode) {
    PutRun(state, line, kTransparent, in.ReadByte());
  } else if (c % 2 == 0) {
    const int v = in.ReadByte();
    PutRun(state, line, v < 0 ? kTransparent : v, c / 2);
  } else {
    for (int i = 0; i < c / 2; ++i) {
      const int v = in.ReadByte();
      PutRun(state, line, v < 0 ? kTransparent : v, 1);
    }
  }
}

// The eight header values as the Old edits show them.
SpHeaderValues HeaderValues(const ShpImageHeader& h) {
  return {h.LastLine, h.LastCol, h.XOffs(), h.YOffs(), h.Left, h.Top, h.Right, h.Bottom};
}

// The 24 header bytes: four 16-bit fields (their low 16 bits), then four 32-bit two's
// complement fields, all little-endian.
std::array<uint8_t, kImageHeaderSize> HeaderBytes(const SpHeaderValues& v) {
  std::array<uint8_t, kImageHeaderSize> b{};
  size_t at = 0;
  for (int i = 0; i < 8; ++i) {
    const auto u = static_cast<uint32_t>(static_cast<uint64_t>(v[i]));
    const int width = i < 4 ? 2 : 4;
    for (int j = 0; j < width; ++j) b[at++] = static_cast<uint8_t>(u >> (8 * j));
  }
  return b;
}

}  // namespace

void ScanSpImage(ByteSource& in, WorkingState& state, int n) {
  state.CurCol = 0;
  state.SpScanWidth = 0;
  state.SpScanLines = 0;
  if (n < 1 || n > kMaxImages) return;
  in.Seek(int64_t{state.ImageOffsets[n]} + kImageHeaderSize);
  // Only a code byte at or past the next image's offset stops the scan: operand bytes are read
  // wherever they lie. The image numbered with the count runs to the end of the file.
  const bool hasNext = n < state.ImageCount();
  const int64_t nextImage = hasNext ? state.ImageOffsets[n + 1] : 0;
  int64_t line = 0;
  for (;;) {
    const int64_t codeAt = in.Tell();
    const int c = in.ReadByte();
    if (c < 0) break;
    if (hasNext && nextImage < codeAt + 1) break;
    if (c == kEndOfLine) {
      ++line;
      state.CurCol = 0;
      continue;
    }
    ActOnCode(in, state, c, LineArg(line));
    if (state.CurCol > state.SpScanWidth) state.SpScanWidth = state.CurCol;
  }
  state.SpScanLines = LineArg(line);
}

namespace {

// SpShow's steps once the file is open, with the frame cleared by `clearFrame`.
template <class ClearFn>
SpShowOutcome ShowFrom(ByteSource& in, WorkingState& state, int number, bool useFullPal,
                       const ReportSink& report, ClearFn clearFrame) {
  SpShowOutcome outcome;
  clearFrame();
  ReadImageHeader(in, state, number - 1);
  const ShpImageHeader& h = state.CurHeader;
  if (!InViewerWindow(h)) {
    report(NoImageLine(number));
    return outcome;
  }
  if (h.Left < 0 || h.Top < 0) report("#" + std::to_string(number) + " SP Icon");
  if (state.PaletteOffsets[number] <= 0 || useFullPal)
    state.CurPal = state.FullPal;
  else
    ReadImagePalette(in, state, number - 1);
  ScanSpImage(in, state, number);
  report("cols " + std::to_string(state.DecodedCols) + ", lines " +
         std::to_string(state.DecodedLines));

  outcome.shown = true;
  outcome.oldValues = HeaderValues(h);
  outcome.newValues = outcome.oldValues;
  // The proposed box starts at stored column |Left| and stored line |Top| and reaches the last
  // stored column and line.
  outcome.newValues[6] = int64_t{state.SpScanWidth} - std::abs(int64_t{h.Left}) - 1;
  outcome.newValues[7] = int64_t{state.SpScanLines} - std::abs(int64_t{h.Top}) - 1;
  outcome.width = state.SpScanWidth;
  outcome.height = state.SpScanLines;
  return outcome;
}

}  // namespace

SpShowOutcome SpShow(WorkingState& state, int number, bool useFullPal, const ReportSink& report) {
  state.DecodedCols = 0;
  state.DecodedLines = 0;
  if (!state.HoldsImage(number)) {
    report(NoImageLine(number));
    return {};
  }
  std::optional<ByteSource> in = ByteSource::OpenFile(state.ShpFileName);
  if (!in) {
    SpShowOutcome outcome;
    outcome.status = Status::Fail(ImageOpenFailedMessage(state.ShpFileName));
    return outcome;
  }
  return ShowFrom(*in, state, number, useFullPal, report, [&state] { ClearFrame(state); });
}

SpShowOutcome SpShow(WorkingState& state, ByteSource& in, int number, bool useFullPal,
                     const ReportSink& report, ShowSession& session) {
  state.DecodedCols = 0;
  state.DecodedLines = 0;
  if (!state.HoldsImage(number)) {
    report(NoImageLine(number));
    return {};
  }
  const SpShowOutcome shown =
      ShowFrom(in, state, number, useFullPal, report, [&] { session.ClearFrame(state); });
  session.NoteDecoded(state);
  return shown;
}

GuidePair StepColumnGuide(GuidePair lr, bool raised) {
  if (raised && lr.last > 0) return {lr.first - 1, lr.last - 1};
  if (!raised && lr.first < 0) return {lr.first + 1, lr.last + 1};
  return lr;
}

GuidePair StepRowGuide(GuidePair tb, bool raised) {
  const int64_t step = raised ? 1 : -1;
  return {tb.first + step, tb.last + step};
}

Status CheckSpHeaderValues(const SpHeaderValues& values) {
  static constexpr std::array<const char*, 8> kFieldNames = {
      "X Size", "Y Size", "X Offs", "Y Offs", "Left", "Top", "Right", "Bottom"};
  for (size_t i = 0; i < values.size(); ++i) {
    const bool wide = i >= 4;
    const int64_t low = wide ? std::numeric_limits<int32_t>::min() : kSpField16Min;
    const int64_t high = wide ? std::numeric_limits<int32_t>::max() : kSpField16Max;
    if (values[i] < low || values[i] > high)
      return Status::Fail(std::string(kFieldNames[i]) + " " + std::to_string(values[i]) +
                          " does not fit its " + (wide ? "32" : "16") + "-bit field (" +
                          std::to_string(low) + " to " + std::to_string(high) +
                          "); nothing was written.");
  }
  return Status::Ok();
}

Status WriteSpHeader(WorkingState& state, int number, const SpHeaderValues& values) {
  if (Status fits = CheckSpHeaderValues(values); !fits) return fits;
  if (!state.HoldsImage(number)) return Status::Fail(NoImageLine(number));
  const std::string& path = state.ShpFileName;
  const int64_t at = state.ImageOffsets[number];
  const int64_t tableEnd = kHeadSize + int64_t{kTableEntrySize} * state.ImageCount();
  const std::array<uint8_t, kImageHeaderSize> bytes = HeaderBytes(values);
  // The old header must be there to be overwritten: a header inside the table or past the end
  // of the file would damage the table or grow the file. The 24 bytes are written in place, and
  // a write that fails puts the old header back.
  // The header's place comes from the tables read at loading: they must still describe the file.
  const FileStamp unknown;
  const FileStamp& expected = state.LoadedPath == path ? state.LoadedStamp : unknown;
  FileStamp after;
  switch (PatchFile(path, at < tableEnd ? -1 : at, bytes, &expected, &after)) {
    case PatchResult::kDone:
      NoteWrittenFromTables(state, path, after);
      return Status::Ok();
    case PatchResult::kCannotOpen:
      return Status::Fail(ImageOpenFailedMessage(path));
    case PatchResult::kChanged:
      return CheckStillAsLoaded(state, path, {});
    case PatchResult::kOutsideFile:
      return Status::Fail("Image #" + std::to_string(number) + " has no complete header in file " +
                          path + "; nothing was written.");
    case PatchResult::kWriteFailed:
      break;
  }
  return Status::Fail("Could not write the header of image #" + std::to_string(number) +
                      " to file " + path + ".");
}

}  // namespace kestrup
