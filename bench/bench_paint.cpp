// Showing a full 640 x 480 frame and painting the collage of a screen of 60 x 50 images onto the
// in-memory canvas.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_inputs.h"
#include "core/canvas.h"
#include "core/painters.h"
#include "core/shp_load.h"

namespace kestrup::bench {
namespace {

const ReportSink kNoReport = [](const std::string&) {};

std::unique_ptr<WorkingState> Loaded(const std::string& path) {
  auto state = std::make_unique<WorkingState>();
  if (path.empty() || !LoadShpFile(*state, path, kNoReport).status) return nullptr;
  return state;
}

// Painting alone: the frame is decoded once.
void BM_PaintFrame640x480(benchmark::State& st) {
  auto state = Loaded(RandomCodesShpPath());
  if (!state || !DecodeForShow(*state, 1, false, kNoReport).decoded) {
    st.SkipWithError("the image did not decode");
    return;
  }
  RgbCanvas canvas(kFrameWidth, kFrameHeight);
  for (auto _ : st) {
    PaintFrame(canvas, *state, {});
    benchmark::DoNotOptimize(canvas.pixels().data());
  }
}
BENCHMARK(BM_PaintFrame640x480)->Unit(benchmark::kMillisecond);

// What "Show Image #" does: read and decode the image from the file, clear the view, paint.
void BM_ShowImage640x480(benchmark::State& st) {
  auto state = Loaded(RandomCodesShpPath());
  if (!state) {
    st.SkipWithError("the file did not load");
    return;
  }
  RgbCanvas canvas(kFrameWidth, kFrameHeight);
  for (auto _ : st) {
    if (!DecodeForShow(*state, 1, false, kNoReport).decoded) st.SkipWithError("no image");
    ClearView(canvas, kAqua);
    PaintFrame(canvas, *state, {});
    benchmark::DoNotOptimize(canvas.pixels().data());
  }
}
BENCHMARK(BM_ShowImage640x480)->Unit(benchmark::kMillisecond);

// A screen of 60 x 50 images, starting in the middle of the 10000.
void BM_Collage60x50(benchmark::State& st) {
  auto state = Loaded(IconShpPath());
  if (!state) {
    st.SkipWithError("the file did not load");
    return;
  }
  RgbCanvas canvas(kFrameWidth, kFrameHeight);
  int last = 0;
  for (auto _ : st) {
    const CollageOutcome out = PaintCollage(canvas, *state, 5000, false, {}, kNoReport);
    last = out.lastNumber;
  }
  // 10 images a row and 9 rows fit a 640 x 480 screen.
  if (last - 5000 + 1 < 80) st.SkipWithError("the collage ended early");
  st.counters["images"] = last - 5000 + 1;
}
BENCHMARK(BM_Collage60x50)->Unit(benchmark::kMillisecond);

// The collage of 10000 entries that all name one record of 51200 skip codes: the whole screen
// fills with its 1 x 1 images.
void BM_CollageSharedRecord(benchmark::State& st) {
  auto state = Loaded(SharedRecordShpPath());
  if (!state) {
    st.SkipWithError("the file did not load");
    return;
  }
  RgbCanvas canvas(kFrameWidth, kFrameHeight);
  int last = 0;
  for (auto _ : st) last = PaintCollage(canvas, *state, 1, false, {}, kNoReport).lastNumber;
  if (last != kMaxImages) st.SkipWithError("the collage ended early");
}
BENCHMARK(BM_CollageSharedRecord)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrup::bench
