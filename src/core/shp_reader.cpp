#include "shp_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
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

// The decoder's position and reach while it walks one record's codes. The codes of a line are
// stored left to right into a line buffer, each stretch written as whole 128-byte pieces (the
// bytes past its end are overwritten by the next code or never copied out), which costs less
// than a loop of the stretch's own length; the buffer goes into the frame once the line ends.
// Every code stores its pixels, a skip transparent ones, so the line's pixels from its first
// column to where it ended are exactly those the buffer holds.
class LineWalker {
 public:
  // The size of the pieces stretches are written in; a run or literal code covers at most 127
  // pixels, a skip at most 255.
  static constexpr int kPiece = 128;

  LineWalker(IndexFrame& frame, int64_t startCol, int64_t firstLine)
      : frame_(frame), startCol_(startCol), line_(firstLine), col_(startCol) {}

  // Stores `count` (at most 255) pixels of `value` from the current column on; the counters move
  // by arithmetic, so a run far past the frame costs no more than one inside it.
  void PutRun(int count, uint8_t value) {
    if (count <= 0) return;
    if (col_ < kFrameWidth) {
      std::memset(row_ + col_, value, kPiece);
      if (count > kPiece) std::memset(row_ + col_ + kPiece, value, kPiece);
    }
    Advance(count);
  }
  // Stores `count` (at most 127) pixels from `values`, of which 128 bytes are read (those past
  // `count` are not stored as pixels).
  void PutLiteral(const uint8_t* values, int count) {
    if (count <= 0) return;
    if (col_ < kFrameWidth) std::memcpy(row_ + col_, values, kPiece);
    Advance(count);
  }
  // Moves the line's pixels into the frame and starts the next line at the first column.
  void NextLine() {
    EndLine();
    ++line_;
    col_ = startCol_;
  }
  int64_t line() const { return line_; }
  // How far the decode reached, once the last line has been ended with EndLine.
  DecodedExtent Extent() const { return {cols_, lines_, static_cast<int32_t>(col_)}; }

  // Moves the current line's pixels (columns startCol_ up to the current one, cut to the frame)
  // into the frame and raises the counters to cover them.
  void EndLine() {
    if (!touched_) return;
    touched_ = false;
    // Columns only grow along a line, so the current one is one past the furthest reached.
    cols_ = std::max(cols_, static_cast<int32_t>(col_));
    lines_ = std::max(lines_, OnePast(std::min<int64_t>(line_, kMaxCol)));
    if (line_ >= kFrameHeight) return;
    // The frame is column-major: the line's pixels lie one column (480 bytes) apart.
    uint8_t* line = &frame_.At(0, static_cast<int>(line_));
    const auto last = static_cast<size_t>(std::min<int64_t>(col_, kFrameWidth));
    for (auto c = static_cast<size_t>(startCol_); c < last; ++c) line[c * kFrameHeight] = row_[c];
  }

 private:
  // A line far longer than the frame keeps its column at the largest 32-bit value.
  static constexpr int64_t kMaxCol = std::numeric_limits<int32_t>::max();

  // Moves past `count` stored pixels.
  void Advance(int count) {
    touched_ = true;
    col_ = std::min<int64_t>(col_ + count, kMaxCol);
  }

  IndexFrame& frame_;
  int64_t startCol_;
  int64_t line_;
  int64_t col_;
  int32_t cols_ = 0;
  int32_t lines_ = 0;
  bool touched_ = false;
  // A stretch starts before column 640 and is written as at most two pieces.
  uint8_t row_[kFrameWidth + 2 * kPiece];
};

// The codes are read from the source a piece at a time; a piece is refilled once fewer bytes are
// left in it than the longest code takes (a literal of 127 pixels and its code byte).
constexpr size_t kCodePiece = 4096;
constexpr size_t kLongestCode = 128;
static_assert(LineWalker::kPiece <= kLongestCode);

}  // namespace

DecodedExtent DecodeLines(ByteSource& in, int64_t imageOffset, const ShpImageHeader& h,
                          IndexFrame& frame) {
  // With a negative Top the image moves down by |Top| lines; with a negative Left right by |Left|.
  const int64_t firstLine = h.Top < 0 ? 0 : h.Top;
  const int64_t lastLine = h.Top < 0 ? static_cast<int64_t>(h.Bottom) - h.Top : h.Bottom;
  // The image ends after its last line or the frame's, whichever comes first.
  const int64_t stopAfter = std::min<int64_t>(lastLine, kFrameHeight - 1);
  const int64_t startCol = h.Left < 0 ? 0 : h.Left;
  // A negative offset reads as the end of the file: no code at all.
  if (imageOffset < 0) {
    in.Seek(-1);
    return {0, 0, static_cast<int32_t>(startCol)};
  }
  LineWalker walk(frame, startCol, firstLine);
  // Behind the bytes read lies room for the longest code: set to 255 after each read, so that a
  // run's index or a literal's values past the end of the file are transparent, and no unset
  // byte is ever read.
  uint8_t piece[kCodePiece + kLongestCode];
  int64_t pieceStart = imageOffset + kImageHeaderSize;
  size_t got = 0;
  size_t at = 0;
  bool lastPiece = false;  // the end of the file lies within this piece
  const auto readPiece = [&] {
    in.Seek(pieceStart);
    got = in.Read(piece, kCodePiece);
    std::fill_n(piece + got, kLongestCode, kTransparent);
    lastPiece = got < kCodePiece;
    at = 0;
  };
  readPiece();
  for (;;) {
    if (!lastPiece && got - at < kLongestCode) {
      pieceStart += static_cast<int64_t>(at);
      readPiece();
    }
    const size_t left = got - at;
    if (left == 0) break;  // the end of the file ends the image
    const uint8_t* p = piece + at;
    const int c = p[0];
    if (c == kSkipCode) {
      // A count missing past the end adds no pixel.
      if (left >= 2) walk.PutRun(p[1], kTransparent);
      at += std::min<size_t>(2, left);
    } else if (c == kEndOfLine) {
      walk.NextLine();
      at += 1;
    } else if (c % 2 == 0) {
      walk.PutRun(c / 2, p[1]);
      at += std::min<size_t>(2, left);
    } else {
      walk.PutLiteral(p + 1, c / 2);
      at += std::min(static_cast<size_t>(1 + c / 2), left);
    }
    // The test follows every code, so the first code is always carried out.
    if (walk.line() > stopAfter) break;
  }
  walk.EndLine();
  in.Seek(pieceStart + static_cast<int64_t>(at));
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
