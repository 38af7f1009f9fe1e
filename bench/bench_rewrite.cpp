// Replacing and appending an image in a 64 MB file of 10000 images, beside a plain copy of the
// same file for scale.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "bench_inputs.h"
#include "core/shp_load.h"
#include "core/shp_rewrite.h"

namespace kestrup::bench {
namespace {

const ReportSink kNoReport = [](const std::string&) {};

// The big file loaded, and a converted-size record of 128 x 80 random codes to put in.
struct RewriteSetup {
  std::unique_ptr<WorkingState> state = std::make_unique<WorkingState>();
  RewritePaths paths;
  bool ok = false;
};

RewriteSetup MakeSetup() {
  RewriteSetup s;
  const std::string& big = BigShpPath();
  std::mt19937 rng(17);
  const std::string record = BenchDir() + "/rewrite.sdf";
  // As kestrup-cli runs it: one pass, with no scratch copy.
  s.paths = {big, record, "", BenchDir() + "/Bignew.shp"};
  s.ok = !big.empty() && WriteFile(record, RandomImageRecord(rng, 128, 80)) &&
         LoadShpFile(*s.state, big, kNoReport).status;
  return s;
}

void SetBytes(benchmark::State& st, const std::string& path) {
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_Replace64MB(benchmark::State& st) {
  RewriteSetup s = MakeSetup();
  if (!s.ok) {
    st.SkipWithError("the inputs could not be made");
    return;
  }
  for (auto _ : st) {
    if (!ReplaceImage(*s.state, 5000, s.paths, false)) st.SkipWithError("replacing failed");
  }
  SetBytes(st, s.paths.loaded);
}
BENCHMARK(BM_Replace64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Append64MB(benchmark::State& st) {
  RewriteSetup s = MakeSetup();
  if (!s.ok) {
    st.SkipWithError("the inputs could not be made");
    return;
  }
  for (auto _ : st) {
    if (!AppendImage(*s.state, s.paths)) st.SkipWithError("appending failed");
  }
  SetBytes(st, s.paths.loaded);
}
BENCHMARK(BM_Append64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: one plain copy of the same file.
void BM_CopyFile64MB(benchmark::State& st) {
  const std::string& big = BigShpPath();
  const std::string copy = BenchDir() + "/copy.shp";
  for (auto _ : st) {
    std::error_code ec;
    std::filesystem::copy_file(big, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) st.SkipWithError("copying failed");
  }
  SetBytes(st, big);
}
BENCHMARK(BM_CopyFile64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestrup::bench
