// Decoding one 640 x 480 image of random codes from memory into ShpFrame.
#include <benchmark/benchmark.h>

#include "bench_inputs.h"
#include "core/byte_source.h"
#include "core/shp_reader.h"

namespace kestrup::bench {
namespace {

void BM_DecodeRandom640x480(benchmark::State& st) {
  const Bytes file = OneImageShp(kFrameWidth, kFrameHeight, 11);
  auto state = std::make_unique<WorkingState>();
  state->ImageOffsets[0] = 1;
  // The record starts right behind the head and a single table entry, the place LayOut gives the
  // first image.
  state->ImageOffsets[1] = kHeadSize + kTableEntrySize;
  for (auto _ : st) {
    // Opening the source and clearing the frame are repeated inside the loop and so count towards
    // the time.
    ByteSource in = ByteSource::FromMemory(file);
    ClearFrame(*state);
    ReadImageHeader(in, *state, 0);
    DecodeImage(in, *state, 0);
    benchmark::DoNotOptimize(state->ShpFrame.data());
  }
  if (state->DecodedCols != kFrameWidth || state->DecodedLines != kFrameHeight)
    st.SkipWithError("the image did not decode to 640 x 480");
  // Throughput counts the encoded file's bytes, head and table included, and not the pixels.
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_DecodeRandom640x480)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrup::bench
