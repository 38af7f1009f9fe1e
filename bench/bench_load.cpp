// Loading a file of 10000 images: the head, the offset table and every image header (or the
// table alone).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_inputs.h"
#include "core/shp_load.h"

namespace kestrup::bench {
namespace {

void BM_Load10000Images(benchmark::State& st) {
  const std::string& path = IconShpPath();
  auto state = std::make_unique<WorkingState>();
  int lines = 0;
  const ReportSink count = [&lines](const std::string&) { ++lines; };
  for (auto _ : st) {
    const LoadOutcome out = LoadShpFile(*state, path, count);
    if (!out.status || out.refused) st.SkipWithError("the file did not load");
  }
  if (state->ImageCount() != kMaxImages || state->MaxWidth != 59 || state->MaxHeight != 49)
    st.SkipWithError("the file loaded with the wrong count or largest frame");
  benchmark::DoNotOptimize(lines);
}
BENCHMARK(BM_Load10000Images)->Unit(benchmark::kMillisecond);

// The same for the 64 MB file of 9999 larger images, whose headers lie 7 KB apart.
void BM_Load9999ImagesOf64MB(benchmark::State& st) {
  const std::string& path = BigShpPath();
  auto state = std::make_unique<WorkingState>();
  const ReportSink none = [](const std::string&) {};
  for (auto _ : st) {
    const LoadOutcome out = LoadShpFile(*state, path, none);
    if (!out.status || out.refused) st.SkipWithError("the file did not load");
  }
  if (state->ImageCount() != kMaxImages - 1)
    st.SkipWithError("the file loaded with the wrong count");
}
BENCHMARK(BM_Load9999ImagesOf64MB)->Unit(benchmark::kMillisecond);

// The same file's tables alone, as replace, append and export-all load it.
void BM_LoadTables9999ImagesOf64MB(benchmark::State& st) {
  const std::string& path = BigShpPath();
  auto state = std::make_unique<WorkingState>();
  const ReportSink none = [](const std::string&) {};
  for (auto _ : st) {
    const LoadOutcome out = LoadShpTables(*state, path, none);
    if (!out.status || out.refused) st.SkipWithError("the file did not load");
  }
  if (state->ImageCount() != kMaxImages - 1)
    st.SkipWithError("the file loaded with the wrong count");
}
BENCHMARK(BM_LoadTables9999ImagesOf64MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrup::bench
