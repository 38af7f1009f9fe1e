/*
 * Pins down the bytes WriteShpFile produces and how it behaves when it cannot write. Small
 * hand-made records go into a memory sink or a temporary file, and the result is compared with
 * offsets worked out from the record sizes. The layout test then feeds the same bytes to the
 * reader, so writer and reader must agree. The last test starts from an existing file, which has
 * to survive refused and failed writes until a good one replaces it.
 */
#include "core/shp_build.h"

#include <gtest/gtest.h>

#include "core/byte_source.h"
#include "core/file_output.h"
#include "core/shp_load.h"
#include "core/shp_reader.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;

// Low byte first. The top byte is made unsigned before the shift, since 0x80 or more shifted by 24
// does not fit a signed int.
int32_t LongAt(const Bytes& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                              static_cast<uint32_t>(b[at + 3]) << 24);
}

// A record of a 1 x 1 image of `index`, as the encoder writes it.
std::vector<uint8_t> OnePixelRecord(uint8_t index) {
  Bytes r;
  testing::PutHeader(r, testing::MakeHeader(1, 1, 0, 0, 0, 0));
  // 3 is 2 * 1 + 1, a literal of one pixel, and 0 ends the line; behind the 24-byte header this
  // makes 27 bytes.
  r.insert(r.end(), {3, index, 0});
  return r;
}

TEST(ShpBuild, LaysOutRecordsBehindTheTableAndBlocksAtTheEnd) {
  const std::vector<NewShpImage> images = {
      {OnePixelRecord(5), 0}, {OnePixelRecord(6), -1}, {OnePixelRecord(7), 0}};
  const std::vector<PaletteBlockEntries> blocks = {{{5, 63, 0, 0}, {7, 0, 0, 63}}};
  MemorySink sink;
  ASSERT_TRUE(WriteShpFile(images, blocks, sink));
  const Bytes& b = sink.bytes;

  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{'1', '.', '1', '0'}));
  EXPECT_EQ(LongAt(b, 4), 3);
  // Head 8 and table 24 bytes put the records at 32, 59 and 86 and the shared block at 113.
  const int32_t first = 8 + 8 * 3, record = 27, block = first + 3 * record;
  EXPECT_EQ(LongAt(b, 8), first);
  EXPECT_EQ(LongAt(b, 12), block);
  EXPECT_EQ(LongAt(b, 16), first + record);
  EXPECT_EQ(LongAt(b, 20), 0);
  EXPECT_EQ(LongAt(b, 24), first + 2 * record);
  EXPECT_EQ(LongAt(b, 28), block);
  EXPECT_EQ(b[first + 2 * record + 25], 7);
  EXPECT_EQ(LongAt(b, block), 2);
  EXPECT_EQ(Bytes(b.begin() + block + 4, b.end()), (Bytes{5, 63, 0, 0, 7, 0, 0, 63}));

  // The reader sees each image with its own pixel and the shared block.
  WorkingState s;
  ByteSource in = ByteSource::FromBytes(b);
  s.ImageOffsets[0] = 3;
  // The head is as long as one table entry, so entry n, counted from 1, lies at 8 * n. The read
  // functions below count from 0, so their 2 is image 3.
  for (int n = 1; n <= 3; ++n) {
    s.ImageOffsets[n] = LongAt(b, 8 * n);
    s.PaletteOffsets[n] = LongAt(b, 8 * n + 4);
  }
  ClearFrame(s);
  ReadImageHeader(in, s, 2);
  ReadImagePalette(in, s, 2);
  DecodeImage(in, s, 2);
  EXPECT_EQ(s.FramePixel(0, 0), 7);
  EXPECT_EQ(s.CurPal[7], (Rgb{0, 0, 252}));
}

TEST(ShpBuild, FullPaletteBlockHolds240EntriesInSixBitUnits) {
  const PaletteBlockEntries block = FullPaletteBlock(kBuiltInFullPal);
  ASSERT_EQ(block.size(), 240u);
  EXPECT_EQ(block[0], (PaletteEntry{0, 0, 0, 0}));
  // 0xAB is 171 and 0x57 is 87; a quarter of each, rounded down, is 42 and 21.
  EXPECT_EQ(block[6], (PaletteEntry{6, 42, 21, 0}));  // AB5700
  EXPECT_EQ(block[15], (PaletteEntry{15, 63, 63, 63}));
  EXPECT_EQ(block[239], (PaletteEntry{239, 43, 39, 32}));  // AF9F83
}

TEST(ShpBuild, RefusesWhatNoFileCanHoldAndKeepsTheOldFile) {
  testing::TempDir dir;
  const std::string path = dir.Write("out.shp", {1, 2, 3});
  const std::vector<PaletteBlockEntries> oneBlock = {FullPaletteBlock(kBuiltInFullPal)};
  const std::vector<NewShpImage> tooMany(kMaxImages + 1, NewShpImage{OnePixelRecord(1), -1});
  const struct {
    const char* name;
    std::vector<NewShpImage> images;
  } cases[] = {
      {"none", {}},
      {"too many", tooMany},
      {"missing block", {{OnePixelRecord(1), 1}}},
      {"negative block", {{OnePixelRecord(1), -2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(WriteShpFile(c.images, oneBlock, path));
    EXPECT_EQ(testing::ReadFileBytes(path), (Bytes{1, 2, 3}));
  }
  const std::vector<NewShpImage> good = {{OnePixelRecord(1), 0}};
  // The fault stays set until it is cleared, which has to happen before the good write below.
  SetOutputFaultsForTesting({20, false});
  EXPECT_EQ(WriteShpFile(good, oneBlock, path).message, WriteFailedMessage(path));
  SetOutputFaultsForTesting({});
  EXPECT_EQ(testing::ReadFileBytes(path), (Bytes{1, 2, 3}));
  const std::string nowhere = dir.Path("missing/out.shp");
  EXPECT_EQ(WriteShpFile(good, oneBlock, nowhere).message, "Could not open file " + nowhere + ".");

  ASSERT_TRUE(WriteShpFile(good, oneBlock, path));
  EXPECT_EQ(testing::ReadFileBytes(path).size(), 16u + 27 + 4 + 960);
}

}  // namespace
}  // namespace kestrup
