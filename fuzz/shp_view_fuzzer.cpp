// Loading a shp file and showing its images: the load, single images with the frame painter,
// the collage from two starting images, the palette grid, and the painters on headers far larger
// than the frame. The input is the shp file itself. Painting goes to a small canvas (the painters
// look only at what lands on it, so every image still costs its lines, not its pixels), and all
// but one show read from a copy of the file in memory.
#include <algorithm>
#include <memory>
#include <vector>

#include "core/byte_source.h"
#include "core/canvas.h"
#include "core/painters.h"
#include "core/shp_load.h"
#include "core/shp_reader.h"
#include "fuzz_support.h"

namespace kestrup::fuzz {
namespace {

constexpr int kImagesDecoded = 200;

// A stop that comes after a given number of polls, so that stopped paints are covered too; with
// `messages` the hooks let queued messages run as the window's do (the collage then clears the
// whole frame before each image, since anything may have written it meanwhile).
PaintHooks StopAfter(int polls, int* seen, bool messages = true) {
  PaintHooks hooks;
  if (messages) hooks.processMessages = [] {};
  hooks.stopRequested = [polls, seen] { return polls >= 0 && ++*seen > polls; };
  return hooks;
}

// Showing: an image outside the window or the table is refused; a shown one is painted. With
// `in` null the file itself is opened, as the viewer does.
void ShowImage(WorkingState& state, ByteSource* in, RgbCanvas& canvas, int number, bool fullPal,
               int stopAfter) {
  Lines report;
  const ShowOutcome shown = in == nullptr
                                ? DecodeForShow(state, number, fullPal, report.Sink())
                                : DecodeForShow(state, *in, number, fullPal, report.Sink());
  KESTRUP_FUZZ_CHECK(shown.status.ok);
  const bool inTable = number >= 1 && number <= std::min(state.ImageCount(), kMaxImages);
  if (!inTable) KESTRUP_FUZZ_CHECK(!shown.decoded);
  if (!shown.decoded) {
    KESTRUP_FUZZ_CHECK(!report.lines.empty() &&
                       report.lines.back() == "No image #" + std::to_string(number));
    return;
  }
  KESTRUP_FUZZ_CHECK(state.DecodedCols >= 0 && state.DecodedLines >= 0);
  int seen = 0;
  PaintFrame(canvas, state, StopAfter(stopAfter, &seen));
  DecodedLine(state);
}

void Collage(WorkingState& state, ByteSource& in, RgbCanvas& canvas, int start, bool fullPal,
             int stopAfter, bool messages) {
  Lines report;
  int seen = 0;
  const CollageOutcome c = PaintCollage(canvas, state, start, fullPal,
                                        StopAfter(stopAfter, &seen, messages), report.Sink(), &in);
  KESTRUP_FUZZ_CHECK(c.status.ok);
  if (c.finished) {
    KESTRUP_FUZZ_CHECK(c.lastNumber >= start - 1 && c.lastNumber <= state.ImageCount());
    KESTRUP_FUZZ_CHECK(report.lines.back() == "Last #" + std::to_string(c.lastNumber));
  }
}

// The painters read only the 640 x 480 frame, whatever size the header claims.
void PaintHugeHeader(WorkingState& state, RgbCanvas& canvas, Input& in) {
  state.CurHeader.LastLine = in.Word();
  state.CurHeader.LastCol = in.Word();
  PaintFrame(canvas, state, PaintHooks{});
  const int x0 = static_cast<int16_t>(in.Word());
  const int y0 = static_cast<int16_t>(in.Word());
  PaintFrameAt(canvas, state, x0, y0);
}

}  // namespace
}  // namespace kestrup::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrup;
  using namespace kestrup::fuzz;
  const std::string path = ScratchPath("view.shp");
  WriteWholeFile(path, data, size);
  WorkingState* state = &FreshState();
  Lines report;
  const LoadOutcome load = LoadShpFile(*state, path, report.Sink());
  // Only a file too short for its head is refused outright.
  KESTRUP_FUZZ_CHECK(load.status.ok == (size >= kHeadSize));
  if (!load.status.ok) return 0;
  KESTRUP_FUZZ_CHECK(state->ImageCount() <= kMaxImages);
  KESTRUP_FUZZ_CHECK(state->MaxHeight <= 65535 && state->MaxWidth <= 65535);
  if (load.refused) return 0;

  // The choices come from the file's own last bytes, so that every input picks its own way.
  Input tail(data + (size > 16 ? size - 16 : 0), size > 16 ? 16 : size);
  const int count = state->ImageCount();
  const bool fullPal = tail.Byte() & 1;
  const int stopAfter = tail.Byte() % 8 - 1;
  const uint8_t ways = tail.Byte();
  // One small view for every input.
  static RgbCanvas* canvas = new RgbCanvas(32, 24, kAqua);
  ByteSource in = ByteSource::FromMemory({data, size});
  const int picks[] = {1, count, 1 + tail.Word() % (count > 0 ? count : 1), count + 1, 0};
  for (int number : picks)
    ShowImage(*state, number == 1 ? nullptr : &in, *canvas, number, fullPal, stopAfter);
  // Every image is decoded as showing decodes it, less the clearing of the whole frame before
  // each one: what the frame holds is not checked here, and clearing would cost most of the time.
  // A record that several entries name (at the same offset, so with the same header) reads and
  // decodes the same for each, and so does a palette block: each is read for the first.
  static std::vector<int32_t>& decoded = *new std::vector<int32_t>;
  static std::vector<int32_t>& palettes = *new std::vector<int32_t>;
  decoded.clear();
  palettes.clear();
  const auto holds = [](const std::vector<int32_t>& offsets, int32_t at) {
    return std::find(offsets.begin(), offsets.end(), at) != offsets.end();
  };
  for (int k = 0; k < std::min(count, kImagesDecoded); ++k) {
    const int32_t at = state->ImageOffsets[k + 1];
    const int32_t palette = state->PaletteOffsets[k + 1];
    const bool newRecord = !holds(decoded, at);
    const bool newPalette = palette > 0 && !fullPal && !holds(palettes, palette);
    if (!newRecord && !newPalette) continue;
    if (newRecord) decoded.push_back(at);
    ReadImageHeader(in, *state, k);
    if (!InViewerWindow(state->CurHeader)) continue;
    if (newPalette) {
      palettes.push_back(palette);
      ReadImagePalette(in, *state, k);
    }
    if (!newRecord) continue;
    const DecodedExtent reached =
        DecodeLines(in, state->ImageOffsets[k + 1], state->CurHeader, state->ShpFrame);
    KESTRUP_FUZZ_CHECK(reached.cols >= 0 && reached.lines >= 0);
  }
  Collage(*state, in, *canvas, ways & 1 ? 1 : picks[2], fullPal, ways & 2 ? stopAfter : -1,
          ways & 16);
  if (ways & 4) PaintPaletteGrid(*canvas, *state);
  if (ways & 8) PaintHugeHeader(*state, *canvas, tail);
  return 0;
}
