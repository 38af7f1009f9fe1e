#include "core/palette_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/fixtures.h"

namespace kestrup {
namespace {

// Writes a palette text file and reads it into a fresh state whose CurPal starts as FullPal.
struct PaletteLoad {
  explicit PaletteLoad(const std::string& text) : state(std::make_unique<WorkingState>()) {
    state->CurPal = state->FullPal;
    const std::string path = dir.Write("colors.pal", testing::Bytes(text.begin(), text.end()));
    const PaletteReadOutcome read = ReadPaletteFile(*state, path);
    opened = read.status.ok;
    colours = read.colours;
  }
  testing::TempDir dir;
  std::unique_ptr<WorkingState> state;
  bool opened = false;
  int colours = 0;
};

// "r g b" lines for entries 0..n-1, entry k = (k, 2k, 3k) in low 8 bits.
std::string ColourLines(int n) {
  std::string text;
  for (int k = 0; k < n; ++k)
    text += std::to_string(k) + " " + std::to_string(2 * k) + " " + std::to_string(3 * k) + "\n";
  return text;
}

Rgb Entry(int k) {
  return Rgb{static_cast<uint8_t>(k), static_cast<uint8_t>(2 * k), static_cast<uint8_t>(3 * k)};
}

TEST(ReadPaletteFile, ReplacesTheFirstNEntriesOfBothPalettes) {
  PaletteLoad load("JASC-PAL\n0100\n16\n" + ColourLines(16));
  ASSERT_TRUE(load.opened);
  EXPECT_EQ(load.colours, 16);
  for (int k = 0; k < 256; ++k) {
    const Rgb want = k < 16 ? Entry(k) : kBuiltInFullPal[k];
    EXPECT_EQ(load.state->FullPal[k], want) << k;
    EXPECT_EQ(load.state->CurPal[k], want) << k;
  }
}

TEST(ReadPaletteFile, CountAbove256LoadsEntries0To255) {
  PaletteLoad load("a\nb\n300\n" + ColourLines(300));
  ASSERT_TRUE(load.opened);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(load.state->FullPal[k], Entry(k)) << k;
}

TEST(ReadPaletteFile, HeadingLinesMayHoldAnything) {
  PaletteLoad usual("JASC-PAL\n0100\n2\n1 2 3\n4 5 6\n");
  PaletteLoad odd("12 13 14\n\n2\n1 2 3\n4 5 6\n");
  EXPECT_EQ(usual.state->FullPal, odd.state->FullPal);
  EXPECT_EQ(odd.state->FullPal[1], (Rgb{4, 5, 6}));
}

TEST(ReadPaletteFile, EachValueKeepsItsLow8Bits) {
  PaletteLoad load("x\ny\n2\n256 300 -1\n99999999999 -99999999999 +7\n");
  EXPECT_EQ(load.state->FullPal[0], (Rgb{0, 44, 255}));
  // Values beyond 32 bits are held at the largest and smallest 32-bit values.
  EXPECT_EQ(load.state->FullPal[1], (Rgb{255, 0, 7}));
}

TEST(ReadPaletteFile, MalformedLinesLeaveTheirEntriesAndKeepLinePlaces) {
  // Line 5 (entry 1) holds two numbers only, line 6 none; entry 2 still comes from line 6.
  PaletteLoad load("x\ny\n4\n10 20 30\n40 50\nnot a colour\n70 80 90\r\n");
  EXPECT_EQ(load.state->FullPal[0], (Rgb{10, 20, 30}));
  EXPECT_EQ(load.state->FullPal[1], kBuiltInFullPal[1]);
  EXPECT_EQ(load.state->FullPal[2], kBuiltInFullPal[2]);
  EXPECT_EQ(load.state->FullPal[3], (Rgb{70, 80, 90})) << "a Windows line end reads the same";
  EXPECT_EQ(load.colours, 2) << "only the lines that set an entry count";
}

TEST(ReadPaletteFile, LoadsNothingWithoutAUsableCount) {
  for (const char* text :
       {"x\ny\nsixteen\n1 2 3\n", "x\ny\n0\n1 2 3\n", "x\ny\n-5\n1 2 3\n", "x\ny\n", ""}) {
    PaletteLoad load(text);
    EXPECT_TRUE(load.opened) << text;
    EXPECT_EQ(load.colours, 0) << text;
    EXPECT_EQ(load.state->FullPal, kBuiltInFullPal) << text;
  }
}

TEST(ReadPaletteFile, FewerLinesThanTheCountStopsAtTheEnd) {
  PaletteLoad load("x\ny\n200\n" + ColourLines(3));
  for (int k = 0; k < 256; ++k)
    EXPECT_EQ(load.state->FullPal[k], k < 3 ? Entry(k) : kBuiltInFullPal[k]) << k;
}

TEST(ReadPaletteFile, LongLinesAreReadAsOneLine) {
  // Only the first 126 characters count; the rest of the line does not become the next line.
  const std::string longLine = "1 2 3" + std::string(200, ' ') + "9 9 9\n";
  PaletteLoad load("x\ny\n2\n" + longLine + "4 5 6\n");
  EXPECT_EQ(load.state->FullPal[0], (Rgb{1, 2, 3}));
  EXPECT_EQ(load.state->FullPal[1], (Rgb{4, 5, 6}));
}

TEST(ReadPaletteFile, StopsAsAtTheEndAtAnOverlongLineOrPastTheFileBound) {
  // A colour line past the line bound ends the file there: entries 1 and 2 stay as they were.
  const std::string overlong = "4 5 6" + std::string(kPaletteLineBytes, ' ') + "\n";
  PaletteLoad longLine("x\ny\n3\n1 2 3\n" + overlong + "7 8 9\n");
  EXPECT_TRUE(longLine.opened);
  EXPECT_EQ(longLine.colours, 1);
  EXPECT_EQ(longLine.state->FullPal[1], kBuiltInFullPal[1]);
  EXPECT_EQ(longLine.state->FullPal[2], kBuiltInFullPal[2]);

  // Lines just within their bound: the file bound falls inside entry 254's line.
  const std::string wide(kPaletteLineBytes - 1 - 6, ' ');
  std::string text = std::string(4000, 'h') + "\n" + std::string(4000, 'h') + "\n256\n";
  for (int k = 0; k < 256; ++k) text += "9 9 9" + wide + "\n";
  ASSERT_GT(text.size(), kPaletteFileBytes);
  PaletteLoad big(text);
  EXPECT_EQ(big.colours, 254);
  EXPECT_EQ(big.state->FullPal[253], (Rgb{9, 9, 9}));
  EXPECT_EQ(big.state->FullPal[254], kBuiltInFullPal[254]);
}

#ifndef _WIN32
TEST(ReadPaletteFile, EndlessInputEndsAtOnce) {
  // A "line" that never ends: the reader stops at the line bound and loads nothing.
  auto state = std::make_unique<WorkingState>();
  const PaletteReadOutcome read = ReadPaletteFile(*state, "/dev/zero");
  EXPECT_TRUE(read.status);
  EXPECT_EQ(read.colours, 0);
  EXPECT_EQ(state->FullPal, kBuiltInFullPal);
}
#endif

TEST(ReadPaletteFile, FileThatDoesNotOpenChangesNothing) {
  testing::TempDir dir;
  auto state = std::make_unique<WorkingState>();
  state->CurPal.fill(Rgb{1, 1, 1});
  const std::string missing = dir.Path("missing.pal");
  EXPECT_EQ(ReadPaletteFile(*state, missing).status.message,
            "Could not open file " + missing + ".");
  EXPECT_FALSE(ReadPaletteFile(*state, dir.path().string()).status);
  EXPECT_EQ(state->FullPal, kBuiltInFullPal);
  EXPECT_EQ(state->CurPal[0], (Rgb{1, 1, 1}));
}

}  // namespace
}  // namespace kestrup
