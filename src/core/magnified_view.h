// The header fix window's view: ShpFrame three times enlarged, and the aqua guides that mark one
// column and one line of it.
#pragma once

#include "canvas.h"
#include "painters.h"
#include "working_state.h"

namespace kestrup {

inline constexpr int kMagScale = 3;
inline constexpr int kMagViewSize = 264;

// Paints lines 0..LastLine and columns 0..LastCol of ShpFrame (clipped to the frame) as 3 x 3
// blocks; updates every 10 lines, lets messages run every 50. Does not clear the view first.
void PaintMagnified(Canvas& canvas, const WorkingState& state, const PaintHooks& hooks);

void DrawColGuide(Canvas& canvas, int c);
void EraseColGuide(Canvas& canvas, int c);
void DrawRowGuide(Canvas& canvas, int r);
void EraseRowGuide(Canvas& canvas, int r);

}  // namespace kestrup
