// kestrup-bench-inputs DIR: writes the inputs of bench/compare.sh and bench/peak-memory.sh into
// DIR: "random.bmp" (640 x 480 random colours), "candidates.bmp" (the 255 matching candidates of
// the built-in palette), "big.shp" (9999 images, at least 64 MB), "icons.shp" (10000 images of
// 60 x 50 random codes), "random_codes.shp" (one 640 x 480 image of random codes) and
// "frames.shp" (1000 images of 640 x 480 random codes).
#include <cstdio>
#include <string>

#include "bench_inputs.h"

int main(int argc, char** argv) {
  using namespace kestrup;
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrup-bench-inputs DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const bool ok =
      bench::WriteFile(dir + "random.bmp", bench::RandomColourBmp(640, 480, 1)) &&
      bench::WriteFile(dir + "candidates.bmp", bench::CandidateBmp(kBuiltInFullPal)) &&
      bench::WriteBigShp(dir + "big.shp", bench::kBigShpBytes, 3) &&
      bench::WriteFile(dir + "icons.shp", bench::IconShp(kMaxImages, 60, 50, 21)) &&
      bench::WriteFile(dir + "random_codes.shp",
                       bench::OneImageShp(kFrameWidth, kFrameHeight, 11)) &&
      bench::WriteFile(dir + "frames.shp", bench::IconShp(1000, kFrameWidth, kFrameHeight, 31));
  if (!ok) {
    std::fprintf(stderr, "kestrup-bench-inputs: could not write the inputs into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
