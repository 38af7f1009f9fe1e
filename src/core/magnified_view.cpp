#include "magnified_view.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kestrup {
namespace {

// The view's middle line of a 3 x 3 block for column or line i; outside every canvas once i is
// so large that 3i + 1 leaves the int range.
int64_t MiddleOf(int64_t i) { return int64_t{kMagScale} * i + 1; }

// A guide position handed to the int-based guide routines; values past the int range lie past
// every view anyway.
int GuideArg(int64_t v) {
  return static_cast<int>(std::min<int64_t>(std::abs(v), std::numeric_limits<int>::max()));
}

}  // namespace

void PaintMagnified(Canvas& canvas, const WorkingState& state, const PaintHooks& hooks) {
  // The header may name up to 65536 x 65536 pixels; only the frame's 640 x 480 exist, and only
  // columns that reach the view are drawn.
  const int lastLine = std::min(state.CurHeader.LastLine, kFrameHeight - 1);
  const int lastCol = std::min(
      {state.CurHeader.LastCol, kFrameWidth - 1, (canvas.Width() + kMagScale - 1) / kMagScale - 1});
  const int visibleLines = (canvas.Height() + kMagScale - 1) / kMagScale;
  for (int r = 0; r <= lastLine; ++r) {
    for (int c = 0; r < visibleLines && c <= lastCol; ++c) {
      const uint8_t v = state.FramePixel(c, r);
      const uint32_t color = PackColor(v == kTransparent ? KeyColor : state.CurPal[v]);
      for (int dy = 0; dy < kMagScale; ++dy)
        for (int dx = 0; dx < kMagScale; ++dx)
          canvas.SetPixel(kMagScale * c + dx, kMagScale * r + dy, color);
    }
    if (r % 10 == 0) canvas.Update();
    if (r % 50 == 0 && hooks.processMessages) hooks.processMessages();
  }
}

void DrawColGuide(Canvas& canvas, int c) {
  const int64_t x = MiddleOf(c);
  if (c < 0 || x >= canvas.Width()) return;
  canvas.SetPenWidth(1);
  canvas.SetPenColor(kAqua);
  canvas.MoveTo(static_cast<int>(x), 0);
  canvas.LineTo(static_cast<int>(x), canvas.Height());
}

void EraseColGuide(Canvas& canvas, int c) {
  const int64_t x = MiddleOf(c);
  if (c < 0 || x >= canvas.Width()) return;
  const int xi = static_cast<int>(x);
  for (int y = 0; y < canvas.Height(); ++y) canvas.SetPixel(xi, y, canvas.GetPixel(xi - 1, y));
}

void DrawRowGuide(Canvas& canvas, int r) {
  const int64_t y = MiddleOf(r);
  if (r < 0 || y >= canvas.Height()) return;
  canvas.SetPenWidth(1);
  canvas.SetPenColor(kAqua);
  canvas.MoveTo(0, static_cast<int>(y));
  canvas.LineTo(canvas.Width(), static_cast<int>(y));
}

void EraseRowGuide(Canvas& canvas, int r) {
  const int64_t y = MiddleOf(r);
  if (r < 0 || y >= canvas.Height()) return;
  const int yi = static_cast<int>(y);
  for (int x = 0; x < canvas.Width(); ++x) canvas.SetPixel(x, yi, canvas.GetPixel(x, yi - 1));
}

void PaintSpView(Canvas& canvas, const WorkingState& state, int64_t left, int64_t top,
                 const PaintHooks& hooks) {
  PaintMagnified(canvas, state, hooks);
  DrawColGuide(canvas, GuideArg(left));
  DrawRowGuide(canvas, GuideArg(top));
}

}  // namespace kestrup
