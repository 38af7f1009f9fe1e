/*
 * Checks that a byte source behaves the same over a file and over memory. Single bytes, four-byte
 * values and runs are read from positions inside, across and outside the data, and the results are
 * compared along with the counts and positions. Missing bytes read as -1 or shorten the returned
 * count. The large inputs are there to reach past the file buffer, with the memory source or the
 * input array as the reference.
 */
#include "core/byte_source.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;

TEST(ByteSource, BytesPastTheEndReadAsMinusOne) {
  const Bytes bytes = {0x10, 0xFF};
  ByteSource in = ByteSource::FromMemory(bytes);
  EXPECT_EQ(in.Size(), 2);
  EXPECT_EQ(in.ReadByte(), 0x10);
  // A stored 0xFF comes back as 255, so it cannot be taken for the -1 that marks the end.
  EXPECT_EQ(in.ReadByte(), 0xFF);
  EXPECT_EQ(in.ReadByte(), -1);
  EXPECT_EQ(in.ReadByte(), -1);
  in.Seek(100);
  EXPECT_EQ(in.ReadByte(), -1);
  in.Seek(-3);
  EXPECT_EQ(in.ReadByte(), -1) << "a negative position reads nothing";
  in.Seek(1);
  EXPECT_EQ(in.ReadByte(), 0xFF);
}

TEST(ByteSource, ReadLongIsLittleEndianAndCountsMissingBytesAsMinusOne) {
  struct Case {
    Bytes bytes;
    int32_t value;
  };
  // A missing byte adds -1 times its place value. {0x05, 0x01} gives 5 + 256 - 65536 - 16777216 =
  // -16842491, and no bytes at all give -16843009, unlike four stored 0xFF, which give -1.
  const Case cases[] = {
      {{0x78, 0x56, 0x34, 0x12}, 0x12345678}, {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {{0x00, 0x00, 0x00, 0x80}, INT32_MIN},  {{0x05, 0x01}, 5 + 256 - 65536 - 16777216},
      {{}, -1 - 256 - 65536 - 16777216},
  };
  for (const Case& c : cases) {
    ByteSource in = ByteSource::FromBytes(c.bytes);
    EXPECT_EQ(in.ReadLong(), c.value) << c.bytes.size() << " bytes";
  }
}

TEST(ByteSource, FileReadsMatchMemoryAcrossBufferRefills) {
  // Larger than the file buffer, read with seeks back and forth over its edges.
  Bytes bytes(200000);
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 65536
  // is 5, so data from the wrong buffer load shows up.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  testing::TempDir dir;
  std::optional<ByteSource> file = ByteSource::OpenFile(dir.Write("big.bin", bytes));
  ASSERT_TRUE(file.has_value());
  ByteSource memory = ByteSource::FromMemory(bytes);
  EXPECT_EQ(file->Size(), 200000);
  // Eight reads from 65530 cross offset 65536, and from 199998 the last six find nothing. The
  // position afterwards is compared between the two sources, not with a fixed value.
  for (int64_t at : {0, 65530, 65536, 3, 131070, 199998, 70000, 1, 65534, 199999, 200000, -2}) {
    file->Seek(at);
    memory.Seek(at);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(file->ReadByte(), memory.ReadByte()) << at + i;
    EXPECT_EQ(file->Tell(), memory.Tell());
    file->Seek(at);
    memory.Seek(at);
    EXPECT_EQ(file->ReadLong(), memory.ReadLong()) << at;
    EXPECT_EQ(file->Tell(), memory.Tell()) << at;
  }
}

// Runs of bytes across the file buffer's edges and past the end, from a file and from memory: the
// same bytes, the same counts, the same position after.
TEST(ByteSource, ReadAtLeavesThePositionAndStopsAtTheEnds) {
  Bytes bytes(150000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 509);
  testing::TempDir dir;
  std::optional<ByteSource> file = ByteSource::OpenFile(dir.Write("big.bin", bytes));
  ASSERT_TRUE(file.has_value());
  ByteSource memory = ByteSource::FromMemory(bytes);
  // A start before 0 gives nothing, even where the range reaches into the data: -5 with 24 bytes
  // would cover bytes 0 to 18.
  struct Case {
    int64_t at;
    size_t count;
    size_t got;
  };
  // Inside the buffer, across its edge, far from it, cut by the end, past it, before the start.
  const Case cases[] = {{10, 24, 24},    {65530, 24, 24}, {120000, 1000, 1000}, {149990, 24, 10},
                        {150000, 24, 0}, {-5, 24, 0},     {0, 200000, 150000}};
  for (ByteSource* in : {&*file, &memory}) {
    // Reading one byte first sets the position to 8, and the ReadByte after all cases must still
    // return byte 8, however far away ReadAt went.
    in->Seek(7);
    ASSERT_EQ(in->ReadByte(), bytes[7]);
    for (const Case& c : cases) {
      std::vector<uint8_t> out(c.count, 0xEE);
      ASSERT_EQ(in->ReadAt(c.at, out.data(), c.count), c.got) << c.at;
      for (size_t i = 0; i < c.got; ++i)
        ASSERT_EQ(out[i], bytes[static_cast<size_t>(c.at) + i]) << c.at << "+" << i;
      EXPECT_EQ(in->Tell(), 8) << "ReadAt does not move the position";
    }
    EXPECT_EQ(in->ReadByte(), bytes[8]);
  }
}

TEST(ByteSource, ReadCopiesRunsAndStopsAtTheEnd) {
  Bytes bytes(140000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 253);
  testing::TempDir dir;
  std::optional<ByteSource> file = ByteSource::OpenFile(dir.Write("big.bin", bytes));
  ASSERT_TRUE(file.has_value());
  ByteSource memory = ByteSource::FromMemory(bytes);
  struct Case {
    int64_t at;
    size_t count, expected;
  };
  const Case cases[] = {{0, 10, 10},
                        {65530, 20, 20},
                        {65536, 70000, 70000},
                        {100, 131072, 131072},
                        {139990, 50, 10},
                        {140000, 5, 0},
                        {-4, 8, 0},
                        {131000, 0, 0},
                        {3, 139997, 139997},
                        {70000, 100000, 70000}};
  for (ByteSource* in : {&*file, &memory}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (in == &memory ? "memory" : "file") << " at " << c.at);
      in->Seek(c.at);
      // One byte more than asked for, so that a write beyond the count is seen even when the full
      // count is read.
      Bytes got(c.count + 1, 0xAA);
      ASSERT_EQ(in->Read(got.data(), c.count), c.expected);
      for (size_t k = 0; k < c.expected; ++k)
        ASSERT_EQ(got[k], bytes[static_cast<size_t>(c.at) + k]) << k;
      EXPECT_EQ(got[c.expected], 0xAA) << "nothing written past the bytes read";
      if (c.at >= 0) {
        EXPECT_EQ(in->Tell(), c.at + static_cast<int64_t>(c.expected));
      }
    }
  }
  file->Seek(139999);
  uint8_t last = 0;
  EXPECT_EQ(file->Read(&last, 1), 1u);
  EXPECT_EQ(last, bytes.back());
  EXPECT_EQ(file->ReadByte(), -1);
}

TEST(ByteSource, MovedSourceKeepsReading) {
  testing::TempDir dir;
  std::optional<ByteSource> file = ByteSource::OpenFile(dir.Write("a.bin", {1, 2, 3}));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->ReadByte(), 1);
  // One byte is read already, so the move has to carry the position along.
  ByteSource moved = std::move(*file);
  EXPECT_EQ(moved.ReadByte(), 2);
  // FromBytes gets a temporary, so the source must hold the bytes itself to be read later.
  ByteSource owned = ByteSource::FromBytes({9, 8});
  ByteSource other = std::move(owned);
  EXPECT_EQ(other.ReadByte(), 9);
}

TEST(ByteSource, MissingFileAndFolderDoNotOpen) {
  testing::TempDir dir;
  EXPECT_FALSE(ByteSource::OpenFile(dir.Path("missing.shp")).has_value());
  // On Linux a folder can be opened for reading and only the read itself fails, so a successful
  // open alone is not enough.
  EXPECT_FALSE(ByteSource::OpenFile(dir.path().string()).has_value());
}

}  // namespace
}  // namespace kestrup
