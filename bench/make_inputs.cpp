// kestrup-bench-inputs DIR: writes the inputs of bench/compare.sh into DIR: "random.bmp" (640 x
// 480 random colours), "candidates.bmp" (the 255 matching candidates of the built-in palette) and
// "big.shp" (9999 images, at least 64 MB).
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
  const bool ok = bench::WriteFile(dir + "random.bmp", bench::RandomColourBmp(640, 480, 1)) &&
                  bench::WriteFile(dir + "candidates.bmp", bench::CandidateBmp(kBuiltInFullPal)) &&
                  bench::WriteBigShp(dir + "big.shp", bench::kBigShpBytes, 3);
  if (!ok) {
    std::fprintf(stderr, "kestrup-bench-inputs: could not write the inputs into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
