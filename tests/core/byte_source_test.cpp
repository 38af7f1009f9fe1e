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
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  testing::TempDir dir;
  std::optional<ByteSource> file = ByteSource::OpenFile(dir.Write("big.bin", bytes));
  ASSERT_TRUE(file.has_value());
  ByteSource memory = ByteSource::FromMemory(bytes);
  EXPECT_EQ(file->Size(), 200000);
  for (int64_t at : {0, 65530, 65536, 3, 131070, 199998, 70000, 1}) {
    file->Seek(at);
    memory.Seek(at);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(file->ReadByte(), memory.ReadByte()) << at + i;
    EXPECT_EQ(file->Tell(), memory.Tell());
  }
}

TEST(ByteSource, MovedSourceKeepsReading) {
  testing::TempDir dir;
  std::optional<ByteSource> file = ByteSource::OpenFile(dir.Write("a.bin", {1, 2, 3}));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->ReadByte(), 1);
  ByteSource moved = std::move(*file);
  EXPECT_EQ(moved.ReadByte(), 2);
  ByteSource owned = ByteSource::FromBytes({9, 8});
  ByteSource other = std::move(owned);
  EXPECT_EQ(other.ReadByte(), 9);
}

TEST(ByteSource, MissingFileAndFolderDoNotOpen) {
  testing::TempDir dir;
  EXPECT_FALSE(ByteSource::OpenFile(dir.Path("missing.shp")).has_value());
  EXPECT_FALSE(ByteSource::OpenFile(dir.path().string()).has_value());
}

}  // namespace
}  // namespace kestrup
