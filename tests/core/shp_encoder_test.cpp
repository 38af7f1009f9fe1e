/*
 * Checks EncodeLine, which turns one line of the frame's box into skip, run and literal codes.
 * Encode puts pixels into a cleared frame, encodes the box around them and returns the codes; the
 * table of cases compares these with exact bytes. Two further tests cover the edges of the box and
 * the boxes that are refused. The last one sends random lines through the encoder and back through
 * the reader, then walks the codes to check the encoder's own rules.
 */
#include "core/shp_encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/shp_reader.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
// The transparent index, which the encoder must express as a skip and not as a pixel.
constexpr int T = 255;

std::vector<int> Repeat(int value, int count) { return std::vector<int>(count, value); }

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// 300 indices with no three equal in a row: 1 1 2 2 3 3 ...
std::vector<int> NoThreeEqual(int count) {
  // The remainder keeps the values below 200, so a long line never holds the transparent index by
  // accident.
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back((i / 2) % 200);
  return v;
}

// Puts `pixels` into line `line` of ShpFrame from column `left` on and encodes that box.
Bytes Encode(const std::vector<int>& pixels, int left = 0, int line = 0) {
  auto state = std::make_unique<WorkingState>();
  ClearFrame(*state);
  for (size_t i = 0; i < pixels.size(); ++i)
    state->FramePixel(left + static_cast<int>(i), line) = static_cast<uint8_t>(pixels[i]);
  // Right is inclusive, hence the - 1: 3 pixels from column 0 on give a box from 0 to 2.
  const ShpImageHeader h =
      testing::MakeHeader(640, 480, left, line, left + static_cast<int>(pixels.size()) - 1, line);
  std::array<uint8_t, kLineBufferSize> out{};
  const int n = EncodeLine(*state, h, line, out.data());
  // EXPECT_GT does not leave the function, so the next line still has to cope with -1, which would
  // otherwise make a range that ends before it begins.
  EXPECT_GT(n, 0);
  return Bytes(out.begin(), out.begin() + (n > 0 ? n : 0));
}

struct LineCase {
  const char* name;
  std::vector<int> pixels;
  Bytes expected;
};

// An odd code 2 * count + 1 is followed by count indices. 127 is the most one byte can announce,
// as 2 * 127 + 1 is 255.
Bytes LiteralBytes(const std::vector<int>& v, size_t from, size_t count) {
  Bytes b = {static_cast<uint8_t>(2 * count + 1)};
  for (size_t i = from; i < from + count; ++i) b.push_back(static_cast<uint8_t>(v[i]));
  return b;
}

// Skips are cut into pieces of at most 255, and a piece that reaches the end of the box is dropped
// unless the line would then hold no code before its end. So 5 and 256 transparent pixels write
// one skip of 255 and drop the last pixel, 5 and 255 write no skip at all, and 5 transparent
// pixels alone keep theirs.
std::vector<LineCase> LineCases() {
  const std::vector<int> mixed = NoThreeEqual(300);
  Bytes literals = LiteralBytes(mixed, 0, 127);
  const Bytes second = LiteralBytes(mixed, 127, 127);
  const Bytes third = LiteralBytes(mixed, 254, 46);
  literals.insert(literals.end(), second.begin(), second.end());
  literals.insert(literals.end(), third.begin(), third.end());
  literals.push_back(0);
  std::vector<int> alternating;
  // The pair ends on the opaque pixel, so no trailing skip is dropped: 320 pairs of 4 bytes and
  // the end of line give 1281.
  for (int i = 0; i < 320; ++i) alternating.insert(alternating.end(), {T, 7});
  Bytes alternatingCodes;
  for (int i = 0; i < 320; ++i) alternatingCodes.insert(alternatingCodes.end(), {1, 1, 3, 7});
  alternatingCodes.push_back(0);
  return {
      {"skip before the last pixel stays", {5, T, 9}, {3, 5, 1, 1, 3, 9, 0}},
      {"run, literal, trailing skip dropped", {7, 7, 7, 7, 3, T, T}, {8, 7, 3, 3, 0}},
      {"two equal form a literal, three a run",
       {T, T, 4, 4, T, 6, 6, 6},
       {1, 2, 5, 4, 4, 1, 1, 6, 6, 0}},
      {"literal stops where three equal begin", {1, 2, 3, 3, 3}, {5, 1, 2, 6, 3, 0}},
      {"fully transparent line keeps its skip", {T, T, T, T, T}, {1, 5, 0}},
      {"single pixel", {42}, {3, 42, 0}},
      {"single transparent pixel", {T}, {1, 1, 0}},
      {"exactly three equal", {9, 9, 9}, {6, 9, 0}},
      {"run split at 127 pixels", Repeat(9, 300), {254, 9, 254, 9, 92, 9, 0}},
      {"run of 128 leaves a literal of one", Repeat(4, 128), {254, 4, 3, 4, 0}},
      {"literals split at 127 pixels", mixed, literals},
      {"long skip inside the line",
       Concat({{5}, Repeat(T, 299), {6}}),
       {3, 5, 1, 255, 1, 44, 3, 6, 0}},
      {"300 transparent pixels", Repeat(T, 300), {1, 255, 0}},
      {"600 transparent pixels", Repeat(T, 600), {1, 255, 1, 255, 0}},
      {"skip of 255 then exactly 255 more", Repeat(T, 510), {1, 255, 0}},
      {"300 transparent to the end of the box", Concat({{5}, Repeat(T, 300)}), {3, 5, 1, 255, 0}},
      {"255 transparent to the end of the box", Concat({{5}, Repeat(T, 255)}), {3, 5, 0}},
      {"256 transparent to the end of the box", Concat({{5}, Repeat(T, 256)}), {3, 5, 1, 255, 0}},
      {"widest line fills the 1281-byte buffer", alternating, alternatingCodes},
  };
}

TEST(EncodeLine, CodesEachCaseAsTheFormatPrescribes) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.pixels), c.expected);
  }
}

TEST(EncodeLine, StartsAtLeftAndStopsAtRight) {
  auto state = std::make_unique<WorkingState>();
  ClearFrame(*state);
  // Reading one column too far on either side would find three equal pixels and give a run, 6 8,
  // instead of the literal 5 8 8.
  for (int c = 0; c < 10; ++c) state->FramePixel(c, 3) = 8;  // opaque outside the box too
  const ShpImageHeader h = testing::MakeHeader(10, 5, 4, 3, 5, 3);
  std::array<uint8_t, kLineBufferSize> out{};
  const int n = EncodeLine(*state, h, 3, out.data());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + n), (Bytes{5, 8, 8, 0}));
}

TEST(EncodeLine, RefusesABoxOutsideTheFrame) {
  auto state = std::make_unique<WorkingState>();
  std::array<uint8_t, kLineBufferSize> out{};
  // A mark that shows whether a refused call wrote to the buffer.
  out.fill(0xAB);
  const ShpImageHeader boxes[] = {testing::MakeHeader(1, 1, -1, 0, 5, 0),
                                  testing::MakeHeader(1, 1, 0, 0, 640, 0),
                                  testing::MakeHeader(1, 1, 5, 0, 4, 0)};
  for (const ShpImageHeader& h : boxes) EXPECT_EQ(EncodeLine(*state, h, 0, out.data()), -1);
  // Here the box is good and the line number alone is out of range, one past the last line and one
  // before the first.
  EXPECT_EQ(EncodeLine(*state, testing::MakeHeader(1, 1, 0, 0, 0, 0), 480, out.data()), -1);
  EXPECT_EQ(EncodeLine(*state, testing::MakeHeader(1, 1, 0, 0, 0, 0), -1, out.data()), -1);
  EXPECT_EQ(out[0], 0xAB);
}

// Random lines of runs, literals and transparent stretches of every length decode back to
// themselves, and obey the encoder's rules: no lone EndOfLine, no index 255 in a run or literal.
TEST(EncodeLine, SeededRandomLinesDecodeToThemselves) {
  // The standard fixes the numbers this engine gives for a seed, so a failing trial comes back
  // with the same line.
  std::mt19937 rng(20261222);
  for (int trial = 0; trial < 300; ++trial) {
    const int width = 1 + static_cast<int>(rng() % 640);
    std::vector<int> line;
    while (static_cast<int>(line.size()) < width) {
      const int kind = static_cast<int>(rng() % 4);
      // Transparent stretches reach 400 so that some need more than one skip code.
      const int len = 1 + static_cast<int>(rng() % (kind == 0 ? 400 : 6));
      // The remainder by 255 stops at 254, which leaves the transparent index to kind 0. Kind 1
      // draws from three values, so neighbouring pieces often join into longer runs.
      const int value = kind == 0 ? T : static_cast<int>(rng() % (kind == 1 ? 3 : 255));
      for (int i = 0; i < len; ++i)
        line.push_back(kind == 3 ? static_cast<int>(rng() % 255) : value);
    }
    // The last piece may overshoot the width.
    line.resize(static_cast<size_t>(width));
    // Keeps the right edge within column 639; a line of 640 pixels can start at 0 only.
    const int left = static_cast<int>(rng() % (641 - width));
    const Bytes codes = Encode(line, left, 0);
    ASSERT_LE(codes.size(), static_cast<size_t>(kLineBufferSize));
    ASSERT_NE(codes, Bytes{0});

    testing::FixtureImage img;
    img.header = testing::MakeHeader(640, 1, left, 0, left + width - 1, 0);
    img.codes = codes;
    const Bytes file = testing::BuildShp({img});
    ByteSource in = ByteSource::FromMemory(file);
    auto state = std::make_unique<WorkingState>();
    state->ImageOffsets[0] = 1;
    state->ImageOffsets[1] = 16;
    // A dropped trailing skip leaves no code behind, so those columns match only if the frame was
    // transparent before decoding.
    ClearFrame(*state);
    ReadImageHeader(in, *state, 0);
    DecodeImage(in, *state, 0);
    for (int c = 0; c < width; ++c)
      ASSERT_EQ(state->FramePixel(left + c, 0), line[static_cast<size_t>(c)])
          << "trial " << trial << ", column " << c;

    // Steps from code to code, because an index may itself be 0 and look like the end of the line.
    // For 5 1 2 6 3 0 the position goes from 0 to 3 to 5. The skip code is odd too, so it has to
    // be tested before the parity.
    for (size_t i = 0; codes[i] != kEndOfLine;) {
      const int code = codes[i];
      if (code == kSkipCode) {
        i += 2;
      } else if (code % 2 == 0) {
        ASSERT_NE(codes[i + 1], T);
        i += 2;
      } else {
        for (int k = 1; k <= code / 2; ++k) ASSERT_NE(codes[i + k], T);
        i += 1 + code / 2;
      }
    }
  }
}

}  // namespace
}  // namespace kestrup
