// The inputs of the benchmarks, built in code from fixed seeds: shp files at the format's limits,
// images of random codes and bitmaps of random colours.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/working_state.h"

namespace kestrup::bench {

using Bytes = std::vector<uint8_t>;

// The codes of one line that cover exactly `width` pixels with a random mix of skips, runs and
// literals of random indices 0..254, ending with EndOfLine.
void AppendRandomLine(std::mt19937& rng, int width, Bytes& out);

// One image record (24-byte header and coded lines) of width x height random codes whose box is
// the whole frame.
Bytes RandomImageRecord(std::mt19937& rng, int width, int height);

// A shp file of `count` images of width x height random codes; every other image carries a
// palette block of 16 entries right behind its record.
Bytes IconShp(int count, int width, int height, uint32_t seed);

// A one-image shp file holding one record of width x height random codes.
Bytes OneImageShp(int width, int height, uint32_t seed);

// Writes a shp file of at least `minBytes` bytes made of 9999 images, one short of the limit
// (records taken in turn from a pool of random ones, every other one with a palette block),
// streamed so that it is never held in memory whole. Returns false when it cannot be written.
bool WriteBigShp(const std::string& path, int64_t minBytes, uint32_t seed);

// 10000 table entries that all name one record of a 1 x 1 frame whose one line is 51200 skip
// codes of 255 pixels (no EndOfLine): a hostile file a viewer must not spend minutes on.
Bytes SharedRecordShp();

// A 24-bit bottom-up bitmap of width x height random colours.
Bytes RandomColourBmp(int width, int height, uint32_t seed);

// An 8-bit bottom-up bitmap of width x height random indices into a table of 256 random colours.
Bytes RandomIndexedBmp(int width, int height, uint32_t seed);

// A 24-bit bitmap of one line holding the matching candidates: entries 0..254 of `palette`.
Bytes CandidateBmp(const Palette& palette);

// Fills BmpFrame with random colours over width x height and records that size as imported.
void FillRandomBmpFrame(WorkingState& state, int width, int height, uint32_t seed);

// Writes bytes to a file; false when it fails.
bool WriteFile(const std::string& path, const Bytes& bytes);

// A fresh folder for the inputs and outputs of one benchmark run.
std::string MakeScratchDir();

// The folder this benchmark process keeps its files in; made on first use, removed at exit.
const std::string& BenchDir();

// The generated input files, each written into BenchDir() on first use; "" when writing failed.
const std::string& IconShpPath();           // 10000 images of 60 x 50 random codes
const std::string& RandomCodesShpPath();    // one 640 x 480 image of random codes
const std::string& BigShpPath();            // 9999 images, at least 64 MB
const std::string& SharedRecordShpPath();   // SharedRecordShp()
const std::string& RandomBmpPath();         // 640 x 480 random colours
const std::string& RandomIndexedBmpPath();  // 640 x 480 random indices, 8 bits a pixel

inline constexpr int64_t kBigShpBytes = 64ll * 1024 * 1024;

}  // namespace kestrup::bench
