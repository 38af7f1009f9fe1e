// The whole conversion of a 640 x 480 bitmap of random colours: reading the bitmap, the box, the
// mapping of every pixel, the encoding and both files.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_inputs.h"
#include "core/bmp_file.h"
#include "core/shp_encoder.h"

namespace kestrup::bench {
namespace {

// `fresh` changes an entry of FullPal before every conversion, so that the search is prepared
// anew each time, as in a process that converts one bitmap and ends.
void BM_ConvertRandom640x480(benchmark::State& st) {
  const bool fresh = st.range(0) != 0;
  auto state = std::make_unique<WorkingState>();
  FillRandomBmpFrame(*state, kFrameWidth, kFrameHeight, 1);
  const std::string record = BenchDir() + "/convert.sdf";
  const std::string shp = BenchDir() + "/convert.shp";
  uint8_t flip = 0;
  for (auto _ : st) {
    if (fresh) state->FullPal[254].r = ++flip;
    const Conversion c = ConvertBitmap(*state, false);
    if (!c.status || !WriteRecordFile(c.record, record) ||
        !WriteOneImageShp(c.record, c.palette, shp))
      st.SkipWithError("the conversion failed");
  }
}
BENCHMARK(BM_ConvertRandom640x480)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reading the bitmap file into BmpFrame, the first step of a conversion.
void BM_ReadBmp640x480(benchmark::State& st) {
  const std::string& path = RandomBmpPath();
  auto state = std::make_unique<WorkingState>();
  for (auto _ : st) {
    if (!ReadBmpFile(*state, path).status) st.SkipWithError("the bitmap was refused");
  }
}
BENCHMARK(BM_ReadBmp640x480)->Unit(benchmark::kMillisecond);

// The same for an 8-bit indexed bitmap, whose indices are kept beside the colours.
void BM_ReadIndexedBmp640x480(benchmark::State& st) {
  const std::string& path = RandomIndexedBmpPath();
  auto state = std::make_unique<WorkingState>();
  for (auto _ : st) {
    if (!ReadBmpFile(*state, path).status) st.SkipWithError("the bitmap was refused");
  }
}
BENCHMARK(BM_ReadIndexedBmp640x480)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrup::bench
