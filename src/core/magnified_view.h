// The header fix window's view: ShpFrame three times enlarged, and the aqua guides that mark one
// column and one line of it.
#pragma once

#include <cstdint>

#include "canvas.h"
#include "painters.h"
#include "working_state.h"

namespace kestrup {

inline constexpr int kMagScale = 3;
inline constexpr int kMagViewSize = 264;

// Paints lines 0..LastLine and columns 0..LastCol of ShpFrame (clipped to the frame) as 3 x 3
// blocks; updates every 10 lines, lets messages run every 50. Does not clear the view first.
void PaintMagnified(Canvas& canvas, const WorkingState& state, const PaintHooks& hooks);

// The guide of column c is the aqua canvas line x = 3c + 1 from y = 0 down to the view's height
// (its end point left out, pen width 1); erasing copies canvas column 3c into 3c + 1, which
// restores whole 3 x 3 blocks. A guide beyond the view draws nothing.
void DrawColGuide(Canvas& canvas, int c);
void EraseColGuide(Canvas& canvas, int c);
// The guide of line r is the canvas line y = 3r + 1; erasing copies canvas row 3r into 3r + 1.
void DrawRowGuide(Canvas& canvas, int r);
void EraseRowGuide(Canvas& canvas, int r);

// Show's view: PaintMagnified, then the column guide at |left| and the row guide at |top|.
void PaintSpView(Canvas& canvas, const WorkingState& state, int64_t left, int64_t top,
                 const PaintHooks& hooks);

}  // namespace kestrup
