// Matching 307200 random colours (a whole 640 x 480 bitmap) to the built-in full palette.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "core/color_match.h"
#include "core/shp_format.h"

namespace kestrup::bench {
namespace {

std::vector<Rgb> RandomColours(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Rgb> colours(kFramePixels);
  for (Rgb& c : colours) {
    const auto v = static_cast<uint32_t>(rng());  // mt19937 yields 32 bits
    c = Rgb{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
  }
  return colours;
}

// The plain scan of every candidate, kept here as the yardstick.
uint8_t LinearScan(const Palette& pal, const Rgb& c, bool noFlash) {
  if (c == KeyColor) return kTransparent;
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 255; ++i) {
    const int d = noFlash && IsFlashIndex(i) ? 100000
                                             : std::abs(c.r - pal[i].r) + std::abs(c.g - pal[i].g) +
                                                   std::abs(c.b - pal[i].b);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

void BM_MatchColor307200Random(benchmark::State& st) {
  const bool noFlash = st.range(0) != 0;
  const std::vector<Rgb> colours = RandomColours(7);
  const Palette pal = kBuiltInFullPal;
  for (auto _ : st) {
    unsigned sum = 0;
    for (const Rgb& c : colours) sum += MatchColor(pal, c.r, c.g, c.b, noFlash);
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(st.iterations() * kFramePixels);
}
BENCHMARK(BM_MatchColor307200Random)
    ->ArgName("noFlash")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// A matcher made for this one picture and then thrown away, as in a process that converts one
// bitmap and ends: making it is part of the cost. `block` takes the 20 candidates of an image's
// own palette block (indices 40 to 59) in place of the full palette's.
void BM_ColorMatcherFresh307200Random(benchmark::State& st) {
  const bool noFlash = st.range(0) != 0;
  const bool block = st.range(1) != 0;
  const std::vector<Rgb> colours = RandomColours(7);
  std::vector<uint8_t> rgb;
  for (const Rgb& c : colours) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  std::vector<uint8_t> out(colours.size());
  CandidateSet candidates = FullPaletteCandidates(noFlash);
  if (block) {
    candidates.reset();
    for (size_t i = 40; i < 60; ++i) candidates[i] = true;
  }
  for (auto _ : st) {
    ColorMatcher matcher(kBuiltInFullPal, candidates);
    matcher.MatchPixels(rgb.data(), colours.size(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(st.iterations() * kFramePixels);
}
BENCHMARK(BM_ColorMatcherFresh307200Random)
    ->ArgNames({"noFlash", "block"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_LinearScan307200Random(benchmark::State& st) {
  const bool noFlash = st.range(0) != 0;
  const std::vector<Rgb> colours = RandomColours(7);
  const Palette pal = kBuiltInFullPal;
  for (auto _ : st) {
    unsigned sum = 0;
    for (const Rgb& c : colours) sum += LinearScan(pal, c, noFlash);
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(st.iterations() * kFramePixels);
}
BENCHMARK(BM_LinearScan307200Random)
    ->ArgName("noFlash")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrup::bench
