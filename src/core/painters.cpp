#include "painters.h"

#include <algorithm>
#include <optional>

#include "byte_source.h"
#include "decode_cache.h"
#include "program_text.h"
#include "shp_reader.h"

namespace kestrup {
namespace {

// The picture is brought up to date every 10 lines, and queued messages run every 50.
constexpr int kUpdateEvery = 10;
constexpr int kMessagesEvery = 50;

// The palette grid: 13 columns by 20 rows of swatches.
constexpr int kGridColumns = 13;
constexpr int kGridRows = 20;
constexpr int kLastGridIndex = 253;

// The painted part of the frame: CurHeader's size cut to the 640 x 480 that ShpFrame holds, so
// nothing is read outside it and no line beyond 479 takes a pixel of the next column.
int PaintWidth(const ShpImageHeader& h) { return std::clamp(h.LastCol + 1, 0, kFrameWidth); }
int PaintHeight(const ShpImageHeader& h) { return std::clamp(h.LastLine + 1, 0, kFrameHeight); }

// Index 255 is always KeyColor, whatever CurPal holds there.
uint32_t FrameColor(const WorkingState& state, int col, int line) {
  const uint8_t index = state.FramePixel(col, line);
  return PackColor(index == kTransparent ? KeyColor : state.CurPal[index]);
}

// The columns first..last-1 of a frame line of `width` columns, placed from canvas column x0,
// that land on the canvas; pixels that fall outside it would not be drawn, so they are not
// looked at.
struct Columns {
  int first = 0;
  int last = 0;
};

Columns OnCanvas(const Canvas& canvas, int x0, int width) {
  return {static_cast<int>(std::clamp<int64_t>(-int64_t{x0}, 0, width)),
          static_cast<int>(std::clamp<int64_t>(int64_t{canvas.Width()} - x0, 0, width))};
}

// Paints the columns `cols` of one frame line at canvas line y, from canvas column x0.
void PaintLine(Canvas& canvas, const WorkingState& state, int x0, int y, int line, Columns cols) {
  for (int col = cols.first; col < cols.last; ++col)
    canvas.SetPixel(x0 + col, y, FrameColor(state, col, line));
}

// A stop is CancelFlag, set by "Stop Process" while messages run, or whatever the hook says.
bool StopAsked(const WorkingState& state, const PaintHooks& hooks) {
  return state.CancelFlag || (hooks.stopRequested && hooks.stopRequested());
}

// Lets queued window messages run, when the caller has a way to.
void RunMessages(const PaintHooks& hooks) {
  if (hooks.processMessages) hooks.processMessages();
}

// Where the collage has got to; all in canvas pixels.
struct CollageLayout {
  int x = 0;
  int y = 0;
  int rowHeight = 0;
  int rowBottom = 0;  // one below the first image of the current row; 0 for the first row
};

struct Spot {
  int x = 0;
  int y = 0;
};

// Places an image of the current header and moves the layout on. An image whose last column
// would reach column 638 or beyond opens a new row; its height also counts for the row before.
Spot PlaceImage(CollageLayout& at, const ShpImageHeader& h) {
  const int height = h.LastLine + 1;
  at.rowHeight = std::max(at.rowHeight, height);
  int nextX = at.x + h.LastCol + 2;
  if (nextX >= kFrameWidth) {
    at.y += at.rowHeight + 1;
    at.rowBottom = at.y + height;
    at.x = 0;
    nextX = h.LastCol + 2;
    at.rowHeight = height;
  }
  const Spot spot{at.x, at.y};
  at.x = nextX;
  return spot;
}

enum class ImageResult { kRead, kMissingFile, kRefused };

// Reads and decodes image k for the collage, from `source` or the file opened anew. An image
// with its own block and without `useFullPal` reads that block; otherwise only the collage's
// first image takes FullPal and later ones keep the palette the images before them left. A record
// or block that several images share is decoded once, through `cache`. The frame is cleared
// first: only the corner `dirty` that the image before wrote, unless `wholeClear` (when queued
// messages ran since, another operation may have written anywhere); `dirty` becomes this
// image's corner.
ImageResult ReadCollageImage(WorkingState& state, ByteSource* source, DecodeCache& cache, int k,
                             bool firstImage, bool useFullPal, bool wholeClear,
                             DecodedExtent& dirty) {
  if (wholeClear)
    ClearFrame(state);
  else
    state.ShpFrame.FillCorner(dirty.cols, dirty.lines, kTransparent);
  dirty = {};
  std::optional<ByteSource> opened;
  if (source == nullptr) {
    opened = ByteSource::OpenFile(state.ShpFileName);
    if (!opened) return ImageResult::kMissingFile;
  }
  ByteSource* in = source != nullptr ? source : &*opened;
  ReadImageHeader(*in, state, k);
  if (!InViewerWindow(state.CurHeader)) return ImageResult::kRefused;
  if (state.PaletteOffsets[k + 1] > 0 && !useFullPal)
    cache.ReadImagePalette(*in, state, k);
  else if (firstImage)
    state.CurPal = state.FullPal;
  dirty = cache.DecodeImage(*in, state, k);
  return ImageResult::kRead;
}

}  // namespace

void ClearView(Canvas& canvas, uint32_t packed) {
  canvas.SetBrushColor(packed);
  canvas.FillRect(0, 0, canvas.Width(), canvas.Height());
  canvas.Update();
}

bool PaintFrame(Canvas& canvas, const WorkingState& state, const PaintHooks& hooks) {
  const Columns cols = OnCanvas(canvas, 0, PaintWidth(state.CurHeader));
  const int height = PaintHeight(state.CurHeader);
  const int onCanvas = std::min(height, canvas.Height());
  canvas.Update();
  bool finished = true;
  for (int line = 0; line < height && finished; ++line) {
    if (line < onCanvas) PaintLine(canvas, state, 0, line, line, cols);
    if (line % kUpdateEvery == 0) canvas.Update();
    if (line % kMessagesEvery == 0) RunMessages(hooks);
    finished = !StopAsked(state, hooks);
  }
  // The lines after the last tenth one reach the screen too, also after a stop.
  canvas.Update();
  return finished;
}

void PaintFrameAt(Canvas& canvas, const WorkingState& state, int x0, int y0) {
  const Columns cols = OnCanvas(canvas, x0, PaintWidth(state.CurHeader));
  const int height = PaintHeight(state.CurHeader);
  // Only lines first..last-1 land on the canvas (none when no column does); the others paint
  // nothing, but the picture is still brought up to date after every tenth line.
  const int first = static_cast<int>(std::clamp<int64_t>(-int64_t{y0}, 0, height));
  const int last =
      cols.first < cols.last
          ? static_cast<int>(std::clamp<int64_t>(int64_t{canvas.Height()} - y0, 0, height))
          : first;
  for (int line = 0; line < first; line += kUpdateEvery) canvas.Update();
  for (int line = first; line < last; ++line) {
    PaintLine(canvas, state, x0, y0 + line, line, cols);
    if (line % kUpdateEvery == 0) canvas.Update();
  }
  for (int line = (last + kUpdateEvery - 1) / kUpdateEvery * kUpdateEvery; line < height;
       line += kUpdateEvery)
    canvas.Update();
  canvas.Update();
}

CollageOutcome PaintCollage(Canvas& canvas, WorkingState& state, int startNumber, bool useFullPal,
                            const PaintHooks& hooks, const ReportSink& report, ByteSource* source) {
  state.CancelFlag = false;
  ClearFrame(state);
  ClearView(canvas, kAqua);
  const int count = std::min(state.ImageCount(), kMaxImages);
  CollageOutcome outcome;
  if (!state.HoldsImage(startNumber)) {
    report(NoImageLine(startNumber));
    return outcome;
  }
  CollageLayout at;
  DecodeCache cache;
  DecodedExtent dirty;  // the frame was cleared whole just now
  int k = startNumber - 1;
  bool full = false;
  do {
    const bool firstImage = at.x == 0 && at.y == 0;
    const ImageResult read = ReadCollageImage(state, source, cache, k, firstImage, useFullPal,
                                              hooks.processMessages != nullptr, dirty);
    if (read == ImageResult::kMissingFile) {
      outcome.status = Status::Fail(ImageOpenFailedMessage(state.ShpFileName));
      return outcome;
    }
    if (read == ImageResult::kRefused) {
      report(NoImageLine(k + 1));
      return outcome;
    }
    RunMessages(hooks);
    if (StopAsked(state, hooks)) {
      outcome.stoppedAt = k + 1;
      return outcome;
    }
    const Spot spot = PlaceImage(at, state.CurHeader);
    // A later row is started only while its first image ends above line 480.
    full = at.rowBottom >= kFrameHeight;
    if (!full) {
      PaintFrameAt(canvas, state, spot.x, spot.y);
      outcome.tiles.push_back(
          {k + 1, spot.x, spot.y, PaintWidth(state.CurHeader), PaintHeight(state.CurHeader)});
    }
    ++k;
  } while (!full && k < count);
  // When the view is full, image k (1-based) no longer fitted: the last one drawn is k - 1.
  outcome.lastNumber = full ? k - 1 : count;
  outcome.finished = true;
  report("Last #" + std::to_string(outcome.lastNumber));
  return outcome;
}

void PaintPaletteGrid(Canvas& canvas, const WorkingState& state) {
  const int cellWidth = canvas.Width() / kGridColumns;
  const int cellHeight = canvas.Height() / kGridRows;
  const auto fillCell = [&](int cell, const Rgb& color) {
    const int x = cell % kGridColumns * cellWidth;
    const int y = cell / kGridColumns * cellHeight;
    canvas.SetBrushColor(PackColor(color));
    canvas.FillRect(x, y, x + cellWidth, y + cellHeight);
  };
  // Entry 0 always has the first cell, black or not; the non-black entries 1..253 follow
  // without gaps, and 254 and 255 are never shown.
  fillCell(0, state.CurPal[0]);
  int cell = 1;
  for (int i = 1; i <= kLastGridIndex; ++i) {
    const Rgb& c = state.CurPal[i];
    if (c.r + c.g + c.b == 0) continue;
    fillCell(cell++, c);
  }
  canvas.Update();
}

}  // namespace kestrup
