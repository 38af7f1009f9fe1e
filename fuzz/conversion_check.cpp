#include "conversion_check.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/byte_source.h"
#include "core/color_match.h"
#include "core/shp_encoder.h"
#include "core/shp_load.h"
#include "core/shp_reader.h"
#include "fuzz_support.h"

namespace kestrup::fuzz {
namespace {

bool Opaque(const WorkingState& s, int col, int line) {
  return s.BmpFrame.At(col, line) != KeyColor;
}

// The box worked out here on its own; Left > Right when no pixel is opaque.
ShpImageHeader OpaqueBox(const WorkingState& s) {
  ShpImageHeader box;
  box.Left = kFrameWidth;
  box.Right = -1;
  box.Top = kFrameHeight;
  box.Bottom = -1;
  for (int line = 0; line < s.importedBmpHeight; ++line) {
    for (int col = 0; col < s.importedBmpWidth; ++col) {
      if (!Opaque(s, col, line)) continue;
      box.Left = std::min(box.Left, col);
      box.Right = std::max(box.Right, col);
      box.Top = std::min(box.Top, line);
      box.Bottom = std::max(box.Bottom, line);
    }
  }
  return box;
}

// Walks the coded lines: every line ends with EndOfLine within the line buffer's size, no line
// is a lone EndOfLine, and index 255 is coded only by skips. Returns where the codes end.
size_t CheckCodes(const std::vector<uint8_t>& rec, int lines) {
  size_t at = kImageHeaderSize;
  for (int line = 0; line < lines; ++line) {
    const size_t start = at;
    KESTRUP_FUZZ_CHECK(at < rec.size() && rec[at] != kEndOfLine);
    while (at < rec.size() && rec[at] != kEndOfLine) {
      const int c = rec[at++];
      const int operands = c == kSkipCode ? 1 : (c % 2 == 0 ? 1 : c / 2);
      KESTRUP_FUZZ_CHECK(at + operands <= rec.size());
      if (c != kSkipCode) {
        for (int i = 0; i < operands; ++i) KESTRUP_FUZZ_CHECK(rec[at + i] != kTransparent);
      }
      at += operands;
    }
    KESTRUP_FUZZ_CHECK(at < rec.size());
    ++at;  // the EndOfLine
    KESTRUP_FUZZ_CHECK(at - start <= static_cast<size_t>(kLineBufferSize));
  }
  return at;
}

// Decodes a record on its own, as image 1 of a file that holds nothing else, and tells whether
// it gives the converted frame. The decode goes to a frame kept all transparent between inputs;
// outside its corner and the box, both frames are transparent (the box is checked before).
bool DecodesToTheFrame(const std::vector<uint8_t>& rec, const WorkingState& converted,
                       const ShpImageHeader& box) {
  static IndexFrame& frame = []() -> IndexFrame& {
    auto* f = new IndexFrame;
    f->fill(kTransparent);
    return *f;
  }();
  Bytes file = {'1', '.', '1', '0', 1, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
  file.insert(file.end(), rec.begin(), rec.end());
  ByteSource in = ByteSource::FromBytes(file);
  WorkingState& s = SpareState();
  s.ImageOffsets[0] = 1;
  s.ImageOffsets[1] = 16;
  ReadImageHeader(in, s, 0);
  const DecodedExtent reached = DecodeLines(in, 16, s.CurHeader, frame);
  KESTRUP_FUZZ_CHECK(in.Tell() == static_cast<int64_t>(file.size()));
  const int cols = std::clamp(std::max(reached.cols, box.Right + 1), 0, kFrameWidth);
  const auto lines =
      static_cast<size_t>(std::clamp(std::max(reached.lines, box.Bottom + 1), 0, kFrameHeight));
  bool same = true;
  for (int c = 0; c < cols && same; ++c) {
    const size_t at = IndexFrame::Offset(c, 0);
    same = std::memcmp(frame.data() + at, converted.ShpFrame.data() + at, lines) == 0;
  }
  frame.FillCorner(reached.cols, reached.lines, kTransparent);
  return same;
}

void CheckHeader(const ShpImageHeader& h, const ShpImageHeader& box, const WorkingState& s) {
  KESTRUP_FUZZ_CHECK(h.Left == box.Left && h.Right == box.Right);
  KESTRUP_FUZZ_CHECK(h.Top == box.Top && h.Bottom == box.Bottom);
  KESTRUP_FUZZ_CHECK(h.LastLine == s.importedBmpHeight - 1);
  KESTRUP_FUZZ_CHECK(h.LastCol == s.importedBmpWidth - 1);
}

// True when `count` frame bytes from column `col`, line `line` on are all transparent.
bool AllTransparent(const WorkingState& s, int col, int line, int count) {
  static const std::vector<uint8_t> clear(kFrameHeight, kTransparent);
  return count <= 0 || std::memcmp(s.ShpFrame.data() + IndexFrame::Offset(col, line), clear.data(),
                                   static_cast<size_t>(count)) == 0;
}

// Outside the box the whole frame is transparent (compared a column at a time); inside it every
// transparent pixel of the bitmap is, and every other one a matchable index.
void CheckMapping(const WorkingState& s, const ShpImageHeader& box, bool noFlash) {
  for (int col = 0; col < kFrameWidth; ++col) {
    if (col < box.Left || col > box.Right) {
      KESTRUP_FUZZ_CHECK(AllTransparent(s, col, 0, kFrameHeight));
      continue;
    }
    KESTRUP_FUZZ_CHECK(AllTransparent(s, col, 0, box.Top));
    KESTRUP_FUZZ_CHECK(AllTransparent(s, col, box.Bottom + 1, kFrameHeight - box.Bottom - 1));
    for (int line = box.Top; line <= box.Bottom; ++line) {
      const uint8_t v = s.FramePixel(col, line);
      if (!Opaque(s, col, line)) {
        KESTRUP_FUZZ_CHECK(v == kTransparent);
      } else {
        KESTRUP_FUZZ_CHECK(v != kTransparent && !(noFlash && IsFlashIndex(v)));
      }
    }
  }
}

// The record file holds the record; the one-image file loads and shows the same frame.
void CheckFiles(const Conversion& c, const WorkingState& s) {
  const std::string recordPath = ScratchPath("New_shp.sdf");
  const std::string shpPath = ScratchPath("New_shp.shp");
  KESTRUP_FUZZ_CHECK(WriteRecordFile(c.record, recordPath).ok);
  KESTRUP_FUZZ_CHECK(ReadWholeFile(recordPath) == c.record);
  KESTRUP_FUZZ_CHECK(WriteOneImageShp(c.record, s.FullPal, shpPath).ok);
  // The block lists every index matching can choose: 0..254.
  KESTRUP_FUZZ_CHECK(ReadWholeFile(shpPath).size() == 16 + c.record.size() + 4 + 255 * 4);
  WorkingState* loaded = &SpareState();
  Lines report;
  KESTRUP_FUZZ_CHECK(LoadShpFile(*loaded, shpPath, report.Sink()).status.ok);
  KESTRUP_FUZZ_CHECK(loaded->ImageCount() == 1);
  KESTRUP_FUZZ_CHECK(DecodeForShow(*loaded, 1, false, report.Sink()).decoded);
  KESTRUP_FUZZ_CHECK(loaded->ShpFrame == s.ShpFrame);
}

}  // namespace

void CheckConversion(WorkingState& state, bool noFlash) {
  // The bitmap must come through the conversion unchanged: its imported columns always, the whole
  // frame for one input in eight (a copy of the whole frame costs more than most conversions).
  static RgbFrame& bitmap = *new RgbFrame;
  const bool wholeFrame = state.importedBmpWidth % 8 == 0;
  const size_t importedBytes =
      RgbFrame::Offset(std::clamp(state.importedBmpWidth, 0, kFrameWidth - 1), 0);
  if (wholeFrame)
    bitmap = state.BmpFrame;
  else
    std::memcpy(bitmap.data(), state.BmpFrame.data(), importedBytes);
  const ShpImageHeader box = OpaqueBox(state);
  const Conversion c = ConvertBitmap(state, noFlash);
  KESTRUP_FUZZ_CHECK(wholeFrame
                         ? bitmap == state.BmpFrame
                         : std::memcmp(bitmap.data(), state.BmpFrame.data(), importedBytes) == 0);
  if (box.Left > box.Right) {
    KESTRUP_FUZZ_CHECK(!c.status.ok && !c.status.message.empty());
    return;
  }
  KESTRUP_FUZZ_CHECK(c.status.ok);
  CheckHeader(c.header, box, state);
  CheckHeader(state.CurHeader, box, state);
  CheckMapping(state, box, noFlash);
  KESTRUP_FUZZ_CHECK(CheckCodes(c.record, box.Bottom - box.Top + 1) == c.record.size());
  KESTRUP_FUZZ_CHECK(DecodesToTheFrame(c.record, state, box));
  CheckFiles(c, state);
}

}  // namespace kestrup::fuzz
