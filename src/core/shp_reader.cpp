#include "shp_reader.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kestrup {

namespace {

// Where image k's record starts; -1 (every read gives -1) for an index the tables do not hold.
int64_t ImageOffset(const WorkingState& state, int k) {
  if (k < 0 || k >= kMaxImages) return -1;
  return state.ImageOffsets[k + 1];
}

// One past the furthest column or line reached, kept within 32 bits.
int32_t OnePast(int64_t at) {
  return static_cast<int32_t>(std::min<int64_t>(at + 1, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void ClearFrame(WorkingState& state) { state.ShpFrame.fill(kTransparent); }

ShpImageHeader ReadHeaderAt(ByteSource& in, int64_t offset) {
  in.Seek(offset);
  // The 24 bytes are read at once.
  uint8_t b[kImageHeaderSize];
  const size_t got = in.Read(b, sizeof b);
  return HeaderFromBytes(b, got);
}

ShpImageHeader HeaderFromBytes(const uint8_t* b, size_t got) {
  // Each byte past the end counts as -1 times its weight, in the 16-bit fields LastLine and
  // LastCol as in the 32-bit ones.
  ShpImageHeader h;
  if (got >= kImageHeaderSize) {
    const auto le = [b](size_t i) {
      return static_cast<int32_t>(b[i] | b[i + 1] << 8 | b[i + 2] << 16 |
                                  static_cast<uint32_t>(b[i + 3]) << 24);
    };
    h.LastLine = b[0] | b[1] << 8;
    h.LastCol = b[2] | b[3] << 8;
    h.XYOffs = le(4);
    h.Left = le(8);
    h.Top = le(12);
    h.Right = le(16);
    h.Bottom = le(20);
    return h;
  }
  if (got == 0) {
    // Every byte missing: -1 - 256 in the 16-bit fields, -1 - 256 - 65536 - 16777216 in the others.
    h.LastLine = h.LastCol = -257;
    h.XYOffs = h.Left = h.Top = h.Right = h.Bottom = -16843009;
    return h;
  }
  const auto byte = [&](size_t i) { return i < got ? int64_t{b[i]} : int64_t{-1}; };
  const auto word = [&](size_t i) { return static_cast<int32_t>(byte(i) + byte(i + 1) * 256); };
  const auto field = [&](size_t i) {
    const int64_t sum = byte(i) + byte(i + 1) * 256 + byte(i + 2) * 65536 + byte(i + 3) * 16777216;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
  };
  h.LastLine = word(0);
  h.LastCol = word(2);
  h.XYOffs = field(4);
  h.Left = field(8);
  h.Top = field(12);
  h.Right = field(16);
  h.Bottom = field(20);
  return h;
}

void ReadImageHeader(ByteSource& in, WorkingState& state, int k) {
  state.CurHeader = ReadHeaderAt(in, ImageOffset(state, k));
}

void ReadImagePalette(ByteSource& in, WorkingState& state, int k) {
  if (k >= state.ImageCount() || k < 0 || k >= kMaxImages) return;
  state.CurPal.fill(Rgb{0, 0, 0});
  ReadPaletteBlock(in, state.PaletteOffsets[k + 1],
                   [&state](uint8_t index, Rgb colour) { state.CurPal[index] = colour; });
}

void PutPixel(WorkingState& state, int32_t line, int value) {
  if (state.CurCol >= state.DecodedCols) state.DecodedCols = OnePast(state.CurCol);
  if (line >= state.DecodedLines) state.DecodedLines = OnePast(line);
  if (state.CurCol >= 0 && state.CurCol < kFrameWidth && line >= 0 && line < kFrameHeight)
    state.FramePixel(state.CurCol, line) = static_cast<uint8_t>(value);
  // A line far longer than the frame keeps its count at the largest 32-bit column.
  if (state.CurCol < std::numeric_limits<int32_t>::max()) ++state.CurCol;
}

namespace {

// The decoder's position and reach while it walks one record's codes.
class LineWalker {
 public:
  LineWalker(IndexFrame& frame, int64_t startCol, int64_t firstLine)
      : frame_(frame), startCol_(startCol), line_(firstLine), col_(startCol) {}

  // Stores `count` pixels of `value` from the current column on; the counters move by
  // arithmetic, so a run far past the frame costs no more than one inside it.
  void PutRun(int count, int value) {
    if (count <= 0) return;
    frame_.FillRun(col_, line_, count, static_cast<uint8_t>(value));
    Reach(col_ + count - 1);
    col_ = std::min<int64_t>(col_ + count, kMaxCol);
  }
  // Stores the next `count` bytes of `in` (at most 127) as pixels from the current column on;
  // bytes past the end of the source are transparent, as they are one by one.
  void PutLiteral(ByteSource& in, int count) {
    if (count <= 0) return;
    uint8_t values[128];
    const size_t got = in.Read(values, static_cast<size_t>(count));
    std::fill(values + got, values + count, kTransparent);
    frame_.PutPixels(col_, line_, values, count);
    Reach(col_ + count - 1);
    col_ = std::min<int64_t>(col_ + count, kMaxCol);
  }
  void NextLine() {
    ++line_;
    col_ = startCol_;
  }
  int64_t line() const { return line_; }
  DecodedExtent Extent() const { return {cols_, lines_, static_cast<int32_t>(col_)}; }

 private:
  // A line far longer than the frame keeps its column at the largest 32-bit value.
  static constexpr int64_t kMaxCol = std::numeric_limits<int32_t>::max();

  // Raises the counters to cover a pixel at `lastCol` of the current line.
  void Reach(int64_t lastCol) {
    cols_ = std::max(cols_, OnePast(std::min(lastCol, kMaxCol)));
    lines_ = std::max(lines_, OnePast(std::min<int64_t>(line_, kMaxCol)));
  }

  IndexFrame& frame_;
  int64_t startCol_;
  int64_t line_;
  int64_t col_;
  int32_t cols_ = 0;
  int32_t lines_ = 0;
};

}  // namespace

DecodedExtent DecodeLines(ByteSource& in, int64_t imageOffset, const ShpImageHeader& h,
                          IndexFrame& frame) {
  in.Seek(imageOffset < 0 ? -1 : imageOffset + kImageHeaderSize);
  // With a negative Top the image moves down by |Top| lines; with a negative Left right by |Left|.
  const int64_t firstLine = h.Top < 0 ? 0 : h.Top;
  const int64_t lastLine = h.Top < 0 ? static_cast<int64_t>(h.Bottom) - h.Top : h.Bottom;
  // The image ends after its last line or the frame's, whichever comes first.
  const int64_t stopAfter = std::min<int64_t>(lastLine, kFrameHeight - 1);
  LineWalker walk(frame, h.Left < 0 ? 0 : h.Left, firstLine);
  for (;;) {
    const int c = in.ReadByte();
    if (c < 0) break;  // the end of the file ends the image
    if (c == kSkipCode) {
      walk.PutRun(in.ReadByte(), kTransparent);  // a count of -1 past the end adds no pixel
    } else if (c == kEndOfLine) {
      walk.NextLine();
    } else if (c % 2 == 0) {
      const int v = in.ReadByte();
      walk.PutRun(c / 2, v < 0 ? kTransparent : v);
    } else {
      walk.PutLiteral(in, c / 2);
    }
    // The test follows every code, so the first code is always carried out.
    if (walk.line() > stopAfter) break;
  }
  return walk.Extent();
}

void DecodeImage(ByteSource& in, WorkingState& state, int k) {
  const DecodedExtent reached =
      DecodeLines(in, ImageOffset(state, k), state.CurHeader, state.ShpFrame);
  state.DecodedCols = std::max(state.DecodedCols, reached.cols);
  state.DecodedLines = std::max(state.DecodedLines, reached.lines);
  state.CurCol = reached.endCol;
}

}  // namespace kestrup
