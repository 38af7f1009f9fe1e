#include "conversion_check.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/byte_source.h"
#include "core/color_match.h"
#include "core/shp_encoder.h"
#include "core/shp_load.h"
#include "core/shp_reader.h"
#include "fuzz_support.h"

namespace kestrup::fuzz {
namespace {

// True when the bitmap's pixel whose three bytes start at `pixel` has the transparent key colour.
bool IsKey(const uint8_t* pixel) {
  return pixel[0] == KeyColor.r && pixel[1] == KeyColor.g && pixel[2] == KeyColor.b;
}

// The box worked out here on its own, a column at a time; Left > Right when no pixel is opaque.
ShpImageHeader OpaqueBox(const WorkingState& s) {
  ShpImageHeader box;
  box.Left = kFrameWidth;
  box.Right = -1;
  box.Top = kFrameHeight;
  box.Bottom = -1;
  const int width = std::clamp(s.importedBmpWidth, 0, kFrameWidth);
  const int height = std::clamp(s.importedBmpHeight, 0, kFrameHeight);
  for (int col = 0; col < width; ++col) {
    const uint8_t* pixel = s.BmpFrame.data() + RgbFrame::Offset(col, 0);
    for (int line = 0; line < height; ++line, pixel += 3) {
      if (IsKey(pixel)) continue;
      box.Left = std::min(box.Left, col);
      box.Right = col;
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

// The full palette's conversion target, made again only when the palette differs from the last
// input's (the candidate set of 255 entries costs more to make than a small conversion).
const ConversionTarget& FullTarget(const Palette& fullPal, bool noFlash) {
  struct Kept {
    Palette fullPal;
    std::optional<ConversionTarget> target;
  };
  static auto* kept = new Kept[2];
  Kept& k = kept[noFlash ? 1 : 0];
  if (!k.target || k.fullPal != fullPal) {
    k.fullPal = fullPal;
    k.target = FullPaletteTarget(fullPal, noFlash);
  }
  return *k.target;
}

// A frame that is all transparent between inputs: each decode into it puts its corner back.
IndexFrame& TransparentFrame() {
  static IndexFrame& frame = []() -> IndexFrame& {
    auto* f = new IndexFrame;
    f->fill(kTransparent);
    return *f;
  }();
  return frame;
}

// The one-image file, made in memory as WriteOneImageShp writes it: its head names one image at
// 16 and the block behind the record, the record stands there whole, the block lists every index
// matching can choose (0..254), and the image, decoded from the file's bytes, reads exactly its
// record and gives the converted frame. Outside the decode's corner and the box both frames are
// transparent (the box is checked before), so only that corner is compared.
void CheckOneImageFile(const Conversion& c, const WorkingState& converted,
                       const ShpImageHeader& box) {
  MemorySink file;
  file.bytes.reserve(16 + c.record.size() + 4 + 255 * 4);
  KESTRUP_FUZZ_CHECK(
      PutOneImageShp(c.record, FullTarget(converted.FullPal, false).palette, file).ok);
  const int64_t blockAt = 16 + static_cast<int64_t>(c.record.size());
  KESTRUP_FUZZ_CHECK(file.bytes.size() == static_cast<size_t>(blockAt) + 4 + 255 * 4);
  KESTRUP_FUZZ_CHECK(std::equal(c.record.begin(), c.record.end(), file.bytes.begin() + 16));
  ByteSource in = ByteSource::FromMemory(file.bytes);
  WorkingState& s = SpareState();
  in.Seek(4);
  s.ImageOffsets[0] = in.ReadLong();
  s.ImageOffsets[1] = in.ReadLong();
  s.PaletteOffsets[1] = in.ReadLong();
  KESTRUP_FUZZ_CHECK(s.ImageCount() == 1 && s.ImageOffsets[1] == 16);
  KESTRUP_FUZZ_CHECK(s.PaletteOffsets[1] == blockAt);
  in.Seek(blockAt);
  KESTRUP_FUZZ_CHECK(in.ReadLong() == 255);
  ReadImageHeader(in, s, 0);
  IndexFrame& frame = TransparentFrame();
  const DecodedExtent reached = DecodeLines(in, 16, s.CurHeader, frame);
  KESTRUP_FUZZ_CHECK(in.Tell() == blockAt);
  const int cols = std::clamp(std::max(reached.cols, box.Right + 1), 0, kFrameWidth);
  const auto lines =
      static_cast<size_t>(std::clamp(std::max(reached.lines, box.Bottom + 1), 0, kFrameHeight));
  for (int col = 0; col < cols; ++col) {
    const size_t at = IndexFrame::Offset(col, 0);
    KESTRUP_FUZZ_CHECK(std::memcmp(frame.data() + at, converted.ShpFrame.data() + at, lines) == 0);
  }
  frame.FillCorner(reached.cols, reached.lines, kTransparent);
}

void CheckHeader(const ShpImageHeader& h, const ShpImageHeader& box, const WorkingState& s) {
  KESTRUP_FUZZ_CHECK(h.Left == box.Left && h.Right == box.Right);
  KESTRUP_FUZZ_CHECK(h.Top == box.Top && h.Bottom == box.Bottom);
  KESTRUP_FUZZ_CHECK(h.LastLine == s.importedBmpHeight - 1);
  KESTRUP_FUZZ_CHECK(h.LastCol == s.importedBmpWidth - 1);
}

// True when the frame bytes from `from` up to `to` (byte offsets into ShpFrame) are all
// transparent.
bool AllTransparent(const WorkingState& s, size_t from, size_t to) {
  const IndexFrame& clear = TransparentFrame();
  return to <= from || std::memcmp(s.ShpFrame.data() + from, clear.data() + from, to - from) == 0;
}

// Outside the box the frame is transparent: the frame is stored a column at a time, so what lies
// between the box's part of one column and its part of the next is one stretch of bytes. The
// stretches are compared up to the column after the picture's last, or with `wholeFrame` to the
// end of the frame. Inside the box every transparent pixel of the bitmap is transparent, and
// every other one a matchable index.
void CheckMapping(const WorkingState& s, const ShpImageHeader& box, bool noFlash, bool wholeFrame) {
  size_t outsideFrom = 0;
  for (int col = box.Left; col <= box.Right; ++col) {
    KESTRUP_FUZZ_CHECK(AllTransparent(s, outsideFrom, IndexFrame::Offset(col, box.Top)));
    outsideFrom = IndexFrame::Offset(col, box.Bottom + 1);
    const uint8_t* index = s.ShpFrame.data() + IndexFrame::Offset(col, box.Top);
    const uint8_t* pixel = s.BmpFrame.data() + RgbFrame::Offset(col, box.Top);
    for (int line = box.Top; line <= box.Bottom; ++line, ++index, pixel += 3) {
      if (IsKey(pixel)) {
        KESTRUP_FUZZ_CHECK(*index == kTransparent);
      } else {
        KESTRUP_FUZZ_CHECK(*index != kTransparent && !(noFlash && IsFlashIndex(*index)));
      }
    }
  }
  const int lastCol = wholeFrame ? kFrameWidth : std::min(s.importedBmpWidth + 1, kFrameWidth);
  KESTRUP_FUZZ_CHECK(AllTransparent(s, outsideFrom, IndexFrame::Offset(lastCol, 0)));
}

}  // namespace

void CheckConversion(WorkingState& state, bool noFlash) {
  // The conversion reads the bitmap and must leave it as it was: its imported pixels are compared
  // on every input, and for about one input in 32 the whole of both frames, the bitmap and the
  // transparent frame around the box (a whole frame costs more to compare than most conversions).
  static RgbFrame& bitmap = *new RgbFrame;
  const bool wholeFrame = (state.importedBmpWidth + state.importedBmpHeight) % 32 == 0;
  const int width = std::clamp(state.importedBmpWidth, 0, kFrameWidth);
  const auto columnBytes =
      static_cast<size_t>(std::clamp(state.importedBmpHeight, 0, kFrameHeight)) * 3;
  if (wholeFrame) {
    bitmap = state.BmpFrame;
  } else {
    for (int col = 0; col < width; ++col)
      std::memcpy(bitmap.data() + RgbFrame::Offset(col, 0),
                  state.BmpFrame.data() + RgbFrame::Offset(col, 0), columnBytes);
  }
  const ShpImageHeader box = OpaqueBox(state);
  const Conversion c = ConvertBitmap(state, FullTarget(state.FullPal, noFlash));
  if (wholeFrame) {
    KESTRUP_FUZZ_CHECK(bitmap == state.BmpFrame);
  } else {
    for (int col = 0; col < width; ++col)
      KESTRUP_FUZZ_CHECK(std::memcmp(bitmap.data() + RgbFrame::Offset(col, 0),
                                     state.BmpFrame.data() + RgbFrame::Offset(col, 0),
                                     columnBytes) == 0);
  }
  if (box.Left > box.Right) {
    KESTRUP_FUZZ_CHECK(!c.status.ok && !c.status.message.empty());
    return;
  }
  KESTRUP_FUZZ_CHECK(c.status.ok);
  CheckHeader(c.header, box, state);
  CheckHeader(state.CurHeader, box, state);
  CheckMapping(state, box, noFlash, wholeFrame);
  KESTRUP_FUZZ_CHECK(CheckCodes(c.record, box.Bottom - box.Top + 1) == c.record.size());
  CheckOneImageFile(c, state, box);
}

}  // namespace kestrup::fuzz
