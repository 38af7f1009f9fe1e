// Exporting a 640 x 480 image as a 24-bit bitmap file.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "bench_inputs.h"
#include "core/bmp_file.h"

namespace kestrup::bench {
namespace {

void BM_ExportBmp640x480(benchmark::State& st) {
  auto state = std::make_unique<WorkingState>();
  std::mt19937 rng(13);
  for (uint8_t& p : state->ShpFrame) p = static_cast<uint8_t>(rng());
  state->CurPal = state->FullPal;
  state->CurHeader.LastCol = kFrameWidth - 1;
  state->CurHeader.LastLine = kFrameHeight - 1;
  const std::string path = BenchDir() + "/export.bmp";
  for (auto _ : st) {
    if (!WriteShpImageBmp(*state, path)) st.SkipWithError("the export failed");
  }
}
BENCHMARK(BM_ExportBmp640x480)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrup::bench
