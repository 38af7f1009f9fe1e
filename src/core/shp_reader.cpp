#include "shp_reader.h"

#include <algorithm>
#include <limits>

namespace kestrup {

namespace {

// Where image k's record starts; -1 (every read gives -1) for an index the tables do not hold.
int64_t ImageOffset(const WorkingState& state, int k) {
  if (k < 0 || k >= kMaxImages) return -1;
  return state.ImageOffsets[k + 1];
}

// One past the furthest column or line reached, kept within 32 bits.
int32_t OnePast(int32_t at) { return at < std::numeric_limits<int32_t>::max() ? at + 1 : at; }

}  // namespace

void ClearFrame(WorkingState& state) { state.ShpFrame.fill(kTransparent); }

void ReadImageHeader(ByteSource& in, WorkingState& state, int k) {
  in.Seek(ImageOffset(state, k));
  ShpImageHeader& h = state.CurHeader;
  // LastLine and LastCol are 16-bit; a byte past the end counts as -1 here too.
  const int b0 = in.ReadByte(), b1 = in.ReadByte();
  h.LastLine = b0 + b1 * 256;
  const int b2 = in.ReadByte(), b3 = in.ReadByte();
  h.LastCol = b2 + b3 * 256;
  h.XYOffs = in.ReadLong();
  h.Left = in.ReadLong();
  h.Top = in.ReadLong();
  h.Right = in.ReadLong();
  h.Bottom = in.ReadLong();
}

void ReadImagePalette(ByteSource& in, WorkingState& state, int k) {
  if (k >= state.ImageCount() || k < 0 || k >= kMaxImages) return;
  state.CurPal.fill(Rgb{0, 0, 0});
  in.Seek(state.PaletteOffsets[k + 1]);
  const int32_t count = in.ReadLong();
  for (int32_t i = 0; i < count; ++i) {
    const int index = in.ReadByte();
    const int red = in.ReadByte();
    const int green = in.ReadByte();
    const int blue = in.ReadByte();
    // An entry cut short by the end of the file addresses nothing: the block ends there.
    if (blue < 0) break;
    // Components are 6-bit units; a byte above 63 wraps when multiplied by 4.
    state.CurPal[index] = Rgb{static_cast<uint8_t>(red * 4), static_cast<uint8_t>(green * 4),
                              static_cast<uint8_t>(blue * 4)};
  }
}

void PutPixel(WorkingState& state, int32_t line, int value) {
  if (state.CurCol >= state.DecodedCols) state.DecodedCols = OnePast(state.CurCol);
  if (line >= state.DecodedLines) state.DecodedLines = OnePast(line);
  if (state.CurCol >= 0 && state.CurCol < kFrameWidth && line >= 0 && line < kFrameHeight)
    state.FramePixel(state.CurCol, line) = static_cast<uint8_t>(value);
  // A line far longer than the frame keeps its count at the largest 32-bit column.
  if (state.CurCol < std::numeric_limits<int32_t>::max()) ++state.CurCol;
}

void DecodeImage(ByteSource& in, WorkingState& state, int k) {
  const ShpImageHeader& h = state.CurHeader;
  const int64_t offset = ImageOffset(state, k);
  in.Seek(offset < 0 ? -1 : offset + kImageHeaderSize);
  // With a negative Top the image moves down by |Top| lines; with a negative Left right by |Left|.
  int64_t line = h.Top < 0 ? 0 : h.Top;
  const int64_t lastLine = h.Top < 0 ? static_cast<int64_t>(h.Bottom) - h.Top : h.Bottom;
  const int32_t startCol = h.Left < 0 ? 0 : h.Left;
  state.CurCol = startCol;
  const auto lineArg = [&line] {
    return static_cast<int32_t>(std::min<int64_t>(line, std::numeric_limits<int32_t>::max()));
  };
  for (;;) {
    const int c = in.ReadByte();
    if (c < 0) break;  // the end of the file ends the image
    if (c == kSkipCode) {
      const int m = in.ReadByte();  // -1 past the end adds no pixel
      for (int i = 0; i < m; ++i) PutPixel(state, lineArg(), kTransparent);
    } else if (c == kEndOfLine) {
      ++line;
      state.CurCol = startCol;
    } else if (c % 2 == 0) {
      const int v = in.ReadByte();
      for (int i = 0; i < c / 2; ++i) PutPixel(state, lineArg(), v < 0 ? kTransparent : v);
    } else {
      for (int i = 0; i < c / 2; ++i) {
        const int v = in.ReadByte();
        PutPixel(state, lineArg(), v < 0 ? kTransparent : v);
      }
    }
    // The test follows every code, so the first code is always carried out.
    if (line > lastLine || line >= kFrameHeight) break;
  }
}

}  // namespace kestrup
