#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/bmp_file.h"
#include "support/bmp_variants.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::BmpFramePixel;
using testing::BmpPixels;
using testing::Bytes;

const std::vector<Rgb> kTable = {{0, 0, 0},     {200, 10, 10}, {10, 200, 10}, {10, 10, 200},
                                 {255, 255, 0}, {0, 255, 255}, {90, 80, 70}};

uint8_t IndexAt(const WorkingState& s, int col, int line) {
  return s.importedIndices[static_cast<size_t>(col) * kFrameHeight + static_cast<size_t>(line)];
}

// Every call writes to the same name, so a second call in one test replaces the first file. The
// state comes back even when reading failed, so callers check the outcome before they look at
// pixels.
std::unique_ptr<WorkingState> Read(const testing::TempDir& dir, const Bytes& file,
                                   BmpReadOutcome* out) {
  auto state = std::make_unique<WorkingState>();
  *out = ReadBmpFile(*state, dir.Write("in.bmp", file));
  return state;
}

// Runs, absolute stretches of odd and even length and single pixels, in 8 and 4 bits, give the
// picture the same file gives uncompressed: the colours and the indices as they stand.
TEST(ReadRleBmp, GivesThePictureOfTheUncompressedFile) {
  const BmpPixels picture = {
      {1, 1, 1, 1, 2, 3, 4, 5, 5}, {6, 5, 4, 3, 3, 3, 3, 3, 0}, {2, 3, 2, 2, 6, 6, 1, 4, 4}};
  testing::TempDir dir;
  for (int bits : {8, 4}) {
    SCOPED_TRACE(bits);
    testing::BmpVariant plain;
    plain.bitCount = bits;
    plain.colorTable = kTable;
    plain.colorsUsed = static_cast<uint32_t>(kTable.size());
    BmpReadOutcome want, got;
    auto expected = Read(dir, testing::BuildBmp(plain, picture), &want);
    auto rle =
        Read(dir, testing::BuildRleBmp(bits, 9, 3, kTable, testing::RleCodes(picture, bits)), &got);
    // Both reads have to succeed first, or two untouched states could compare equal.
    ASSERT_TRUE(want.status.ok) << want.status.message;
    ASSERT_TRUE(got.status.ok) << got.status.message;
    EXPECT_TRUE(rle->importedIndexed);
    for (int line = 0; line < 3; ++line) {
      for (int col = 0; col < 9; ++col) {
        EXPECT_EQ(BmpFramePixel(*rle, col, line), BmpFramePixel(*expected, col, line));
        EXPECT_EQ(IndexAt(*rle, col, line), picture[static_cast<size_t>(line)][col]);
      }
    }
  }
}

// A move skips pixels (they keep index 0), and a file that ends after its last row without the
// end-of-bitmap code is still read whole.
TEST(ReadRleBmp, MovesSkipPixelsAndTheLastRowMayEndTheFile) {
  const Bytes codes = {2, 1,        // bottom row: 1 1
                       0, 2, 1, 1,  // move to column 3 of the next row up
                       1, 2,        // 2
                       0, 0,        // end of row
                       4, 3,        // top row: 3 3 3 3
                       0, 0};
  testing::TempDir dir;
  BmpReadOutcome out;
  auto state = Read(dir, testing::BuildRleBmp(8, 4, 3, kTable, codes), &out);
  ASSERT_TRUE(out.status.ok) << out.status.message;
  // Top line first, the reverse of the codes. The move starts at column 2 of the bottom row and
  // goes 1 right and 1 up, to column 3 of the middle row; the pixels it passes over stay 0.
  const std::vector<std::vector<int>> want = {{3, 3, 3, 3}, {0, 0, 0, 2}, {1, 1, 0, 0}};
  for (int line = 0; line < 3; ++line)
    for (int col = 0; col < 4; ++col)
      EXPECT_EQ(IndexAt(*state, col, line), want[static_cast<size_t>(line)][col])
          << col << ", " << line;
  EXPECT_EQ(BmpFramePixel(*state, 3, 1), kTable[2]);
}

// Writers that code every row out to its padded width: the pixels of a run or stretch past the
// row's last column are dropped, the rest of the row is read, and the next row starts where its
// end-of-row code puts it.
TEST(ReadRleBmp, PixelsPastTheRowsLastColumnAreDropped) {
  struct Case {
    const char* name;
    int bits;
    Bytes codes;
    std::vector<std::vector<int>> want;  // top line first
  };
  const std::vector<Case> cases = {
      {"RLE8",
       8,
       {3, 1, 2, 2, 1,  6, 0, 0,        // bottom row: 1 1 1 2, one 2 and the 6 dropped
        0, 6, 4, 5, 6,  4, 5, 6, 0, 0,  // a stretch of 6: 4 5 6 4 kept
        0, 2, 1, 0, 20, 3, 1, 4, 0, 0,  // move to column 1, a run of 20 of 3, then a 4 dropped
        0, 1},
       {{0, 3, 3, 3}, {4, 5, 6, 4}, {1, 1, 1, 2}}},
      {"RLE4",
       4,
       {7, 0x12, 0,    0,                       // bottom row: 1 2 1 2, three more dropped
        0, 5,    0x34, 0x56, 0x20, 0,    0, 0,  // a stretch of 5 (3 bytes, padded): 3 4 5 6 kept
        2, 0x55, 0,    3,    0x61, 0x20, 0, 0,  // 5 5, a stretch of 3: 6 1 kept
        0, 1},
       {{5, 5, 6, 1}, {3, 4, 5, 6}, {1, 2, 1, 2}}},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpReadOutcome out;
    auto state = Read(dir, testing::BuildRleBmp(c.bits, 4, 3, kTable, c.codes), &out);
    ASSERT_TRUE(out.status.ok) << out.status.message;
    for (int line = 0; line < 3; ++line) {
      for (int col = 0; col < 4; ++col) {
        const int want = c.want[static_cast<size_t>(line)][static_cast<size_t>(col)];
        EXPECT_EQ(IndexAt(*state, col, line), want) << col << ", " << line;
        EXPECT_EQ(BmpFramePixel(*state, col, line), kTable[static_cast<size_t>(want)]);
      }
    }
  }
}

TEST(ReadRleBmp, RefusesCodesThatLeaveThePictureOrEndEarly) {
  struct Case {
    const char* name;
    int bits;
    Bytes codes;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"move past the right edge after a run cut at the edge",
       8,
       {6, 1, 0, 2, 1, 0, 0, 1},
       "a move in its compressed pixels leaves the picture at row 0, column 5"},
      {"move past the right edge",
       8,
       {0, 2, 5, 0, 0, 1},
       "a move in its compressed pixels leaves the picture at row 0, column 5"},
      {"move past the top",
       8,
       {0, 2, 0, 4, 0, 1},
       "a move in its compressed pixels leaves the picture at row 4, column 0"},
      {"pixels above the top row",
       8,
       {0, 0, 0, 0, 0, 0, 1, 1, 0, 1},
       "a run of 1 pixels in its compressed pixels leaves the picture at row 3, column 0"},
      {"ends inside a row",
       8,
       {4, 1, 0, 0, 2, 2},
       "the file ended early, inside its compressed pixel rows"},
      {"ends inside an absolute stretch",
       8,
       {0, 4, 1, 2},
       "the file ended early, inside its compressed pixel rows"},
      {"index beyond the table",
       8,
       {1, 9, 0, 1},
       "pixel (0, 2) uses colour 9, beyond its colour table of 7 entries"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        dir.Write("bad.bmp", testing::BuildRleBmp(c.bits, 4, 3, kTable, c.codes));
    auto state = std::make_unique<WorkingState>();
    state->BmpFrame.fill(7);
    const BmpReadOutcome out = ReadBmpFile(*state, path);
    EXPECT_EQ(out.status.message, "Cannot read " + path + ": " + c.reason + ".");
    EXPECT_EQ(BmpFramePixel(*state, 0, 0), (Rgb{7, 7, 7}));
    EXPECT_EQ(state->importedBmpWidth, 0);
  }
  // Compressed rows are always stored bottom-up.
  Bytes topDown = testing::BuildRleBmp(8, 4, 3, kTable, {0, 1});
  testing::PatchLong(topDown, 22, static_cast<uint32_t>(-3));
  const std::string path = dir.Write("top-down.bmp", topDown);
  auto state = std::make_unique<WorkingState>();
  EXPECT_EQ(ReadBmpFile(*state, path).status.message,
            "Cannot read " + path +
                ": RLE-compressed bitmaps cannot be stored top-down (negative height).");
}

}  // namespace
}  // namespace kestrup
