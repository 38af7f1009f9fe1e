// The painters: they draw the working state onto any canvas, so that the GUI and the CLI produce
// the same pictures.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "byte_source.h"
#include "canvas.h"
#include "status.h"
#include "working_state.h"

namespace kestrup {

// The two hooks of the long painting loops: let queued window messages run, and ask whether a
// stop has been asked. Either may be empty (the CLI passes none). The loops also stop when
// CancelFlag is set, so a hook that only sets CancelFlag is enough.
struct PaintHooks {
  std::function<void()> processMessages;
  std::function<bool()> stopRequested;
};

// Fills the whole canvas with one colour and updates it (aqua for the Shp Image view).
void ClearView(Canvas& canvas, uint32_t packed);

// Draws ShpFrame at the origin over CurHeader's frame size (clipped to the 640 x 480 frame):
// index 255 in KeyColor, others through CurPal. Updates the canvas every 10 lines and at the end,
// lets messages run every 50 lines and stops after the line on which a stop is found. Returns
// false if stopped.
bool PaintFrame(Canvas& canvas, const WorkingState& state, const PaintHooks& hooks);

// Draws ShpFrame with its top-left corner at (x0, y0), updating the canvas every 10 lines and at
// the end; no messages, no stop.
void PaintFrameAt(Canvas& canvas, const WorkingState& state, int x0, int y0);

// Where the collage drew one image: its number and its box on the canvas (the painted part of
// its frame, which may reach past the canvas's edge).
struct CollageTile {
  int number = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool Contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

struct CollageOutcome {
  Status status;          // not ok: the file went missing ("Could not open file %s")
  bool finished = false;  // true when the closing line was reported
  int lastNumber = 0;     // the N of "Last #N"
  int stoppedAt = 0;      // the image a stop came at (read, not drawn); 0 when none
  // Every image drawn, in drawing order; also those drawn before a stop or a refused image.
  std::vector<CollageTile> tiles;
};

// Clears CancelFlag, ShpFrame and the whole canvas (to aqua) itself, then lays out images from
// `startNumber` on, left to right and top to bottom, until the view is full or the file ends,
// and reports "Last #N". The file is opened anew for every image; once it cannot be opened the
// collage ends with "Could not open file %s". A start outside 1..count, or an image outside the
// viewer's window, reports "No image #N" and ends the collage; a stop (checked once per image,
// after decoding and letting messages run) ends it without a closing line. With `source` given,
// every image is read from it (a memory copy of the file, say) in place of opening the file.
CollageOutcome PaintCollage(Canvas& canvas, WorkingState& state, int startNumber, bool useFullPal,
                            const PaintHooks& hooks, const ReportSink& report,
                            ByteSource* source = nullptr);

// Draws CurPal as the 13 x 20 grid of swatches: entry 0, then the non-black entries 1..253, and
// updates the canvas. The caller clears the view first.
void PaintPaletteGrid(Canvas& canvas, const WorkingState& state);

}  // namespace kestrup
