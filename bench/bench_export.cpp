// Exporting a 640 x 480 image as a 24-bit bitmap file, and the work export-all does for each of
// 10000 images of 60 x 50 random codes short of the files themselves: decoding and the bitmap's
// bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "bench_inputs.h"
#include "core/bmp_file.h"
#include "core/file_output.h"
#include "core/shp_load.h"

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

void BM_ExportAllInMemory10000Icons(benchmark::State& st) {
  const ReportSink noReport = [](const std::string&) {};
  auto state = std::make_unique<WorkingState>();
  if (IconShpPath().empty() || !LoadShpTables(*state, IconShpPath(), noReport).status) {
    st.SkipWithError("the file did not load");
    return;
  }
  MemorySink picture;
  for (auto _ : st) {
    ShowSession session;
    for (int number = 1; number <= state->ImageCount(); ++number) {
      if (!DecodeForShow(*state, number, false, noReport, session).decoded) {
        st.SkipWithError("an image did not decode");
        return;
      }
      picture.bytes.clear();
      if (!WriteShpImageBmp(*state, picture)) st.SkipWithError("the export failed");
      benchmark::DoNotOptimize(picture.bytes.data());
    }
  }
}
BENCHMARK(BM_ExportAllInMemory10000Icons)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrup::bench
