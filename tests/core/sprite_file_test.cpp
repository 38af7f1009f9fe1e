/*
 * Checks that shp bytes become a SpriteFile model and that the model turns back into shp bytes.
 * Three of the tests read the same eight-image fixture through the local helper; the short and
 * damaged inputs are built in place. Indices in the model count from 0, while the messages count
 * images from 1. The assembly test closes the loop by writing the model to a MemorySink and
 * reading the result again.
 */
#include "core/sprite_file.h"

#include <gtest/gtest.h>

#include "core/file_output.h"
#include "support/fixtures.h"
#include "support/sprite_fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;

// EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value, so after
// a failed read the test goes on with the model that came back.
SpriteFile Read(const Bytes& bytes) {
  ByteSource in = ByteSource::FromMemory(bytes);
  SpriteFileRead read = ReadSpriteFile(in, "x.shp");
  EXPECT_TRUE(read.status) << read.status.message;
  return read.file;
}

TEST(SpriteFile, ReadsRecordsAsFarAsTheirLinesAndEveryBlockOnce) {
  const SpriteFile file = Read(testing::VariedSpriteFile());
  ASSERT_EQ(file.images.size(), 8u);
  EXPECT_EQ(file.magic, (std::array<uint8_t, 4>{'1', '.', '1', '0'}));
  // Image 1's record: header, three coded lines and the hand-made fourth.
  const Bytes codes1 = testing::CodeLines({{4, 4, 4, 4}, {0, 1, 2, 3}, {255, 9, 9, 255}});
  EXPECT_EQ(file.images[0].record.size(), 24 + codes1.size() + 7);
  EXPECT_TRUE(file.images[0].complete);
  // Image 7 names image 1's record; 2 and 3 one block, listed once with its three entries.
  EXPECT_EQ(file.images[6].sameRecordAs, 0);
  // The sharing image holds no bytes itself; RecordOf follows sameRecordAs to the one stored copy.
  EXPECT_TRUE(file.images[6].record.empty());
  EXPECT_EQ(file.RecordOf(6), file.images[0].record);
  ASSERT_EQ(file.blocks.size(), 1u);
  EXPECT_EQ(file.blocks[0].images, (std::vector<int>{1, 2}));
  // Both entries for index 9 stay, in file order, because the later one decides the color shown.
  EXPECT_EQ(file.blocks[0].entries,
            (PaletteBlockEntries{{5, 63, 0, 0}, {9, 1, 2, 3}, {9, 0, 0, 63}}));
  EXPECT_EQ(file.images[0].block, -1);
  EXPECT_EQ(file.images[3].header.Left, -2);
  EXPECT_EQ(file.images[4].header.XOffs(), 7);
  EXPECT_EQ(file.images[4].header.YOffs(), -3);
  // Every record starts with its own header bytes.
  for (size_t k = 0; k < file.images.size(); ++k) {
    const std::vector<uint8_t>& r = file.RecordOf(k);
    const auto head = HeaderBytes(file.images[k].header);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), r.begin())) << "image " << k + 1;
  }
}

// The header promises three lines but the bytes run out in the second. The read still succeeds:
// complete is false and the record keeps its 24 header bytes and the 5 code bytes.
TEST(SpriteFile, ARecordCutShortByTheEndOfTheFileEndsThere) {
  testing::FixtureImage image;
  image.header = testing::MakeHeader(4, 3, 0, 0, 3, 2);
  image.codes = {6, 5, 0, 3, 7};  // line 0, then line 1 stops in the middle
  const SpriteFile file = Read(testing::BuildShp({image}));
  EXPECT_FALSE(file.images[0].complete);
  EXPECT_EQ(file.images[0].record.size(), 24u + 5u);
}

TEST(SpriteFile, RefusesFilesItCannotModel) {
  Bytes tooMany = {'1', '.', '1', '0'};
  testing::PutLong(tooMany, 10001);
  Bytes none = {'1', '.', '1', '0', 0, 0, 0, 0};
  // Two images need a table of 16 bytes, 8 for each, but only 4 follow the count.
  Bytes shortTable = {'1', '.', '1', '0', 2, 0, 0, 0, 16, 0, 0, 0};
  Bytes outside = testing::WorkedExampleShp();
  // Byte 8 is the low byte of image 1's offset, behind 4 magic bytes and a 4-byte count.
  outside[8] = 200;  // image 1 at byte 200 of a 61-byte file
  const struct {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {{'1', '.', '1'}, "File x.shp is too short to be a shp file."},
      {none, "x.shp holds no images."},
      {tooMany, "x.shp declares 10001 images; a shp file holds at most 10000."},
      {shortTable, "The offset table of x.shp runs past the end of the file."},
      {outside, "The record of image 1 of x.shp starts outside the file (at byte 200)."},
  };
  for (const auto& c : cases) {
    ByteSource in = ByteSource::FromMemory(c.bytes);
    const SpriteFileRead read = ReadSpriteFile(in, "x.shp");
    EXPECT_FALSE(read.status);
    EXPECT_EQ(read.status.message, c.message);
  }
}

TEST(SpriteFile, AssemblesRecordsBehindTheTableAndSharesWhatTheModelShares) {
  SpriteFile file = Read(testing::VariedSpriteFile());
  // Changed from the fixture's magic, so a writer that put out a constant would fail here.
  file.magic = {'A', 'B', 'C', 'D'};
  MemorySink sink;
  ASSERT_TRUE(AssembleSpriteFile(file, sink));
  const SpriteFile again = Read(sink.bytes);
  EXPECT_EQ(again.magic, file.magic);
  ASSERT_EQ(again.images.size(), file.images.size());
  for (size_t k = 0; k < file.images.size(); ++k) {
    EXPECT_EQ(again.RecordOf(k), file.RecordOf(k)) << "image " << k + 1;
    EXPECT_EQ(again.images[k].sameRecordAs, file.images[k].sameRecordAs);
    EXPECT_EQ(again.images[k].block, file.images[k].block);
  }
  EXPECT_EQ(again.blocks[0].entries, file.blocks[0].entries);
  EXPECT_EQ(again.blocks[0].images, file.blocks[0].images);
  // The first record starts right behind the table; the block ends the file.
  EXPECT_EQ(again.images[0].offset, 8 + 8 * 8);
  // The block is 16 bytes long: 4 in front, then three entries of 4 bytes.
  EXPECT_EQ(again.blocks[0].offset + 4 + 4 * 3, static_cast<int64_t>(sink.bytes.size()));

  // The model has one block, at index 0, so index 4 leads nowhere.
  file.images[2].block = 4;
  EXPECT_EQ(AssembleSpriteFile(file, sink).message,
            "Image 3 points to a palette block that does not exist.");
}

TEST(SpriteFile, ShownPaletteIsBlackWhereTheBlockListsNothing) {
  const SpriteFile file = Read(testing::VariedSpriteFile());
  // Block components run to 63 and are shown times four, so the 63 of entry 5 becomes 252.
  const Palette shown = ShownPalette(file.blocks, 0, kBuiltInFullPal);
  EXPECT_EQ(shown[5], (Rgb{252, 0, 0}));
  EXPECT_EQ(shown[9], (Rgb{0, 0, 252}));  // the later entry for 9 wins
  EXPECT_EQ(shown[7], (Rgb{0, 0, 0}));
  EXPECT_EQ(shown[255], KeyColor);
  // Block -1 stands for an image without a block, whose colors come from the palette passed in.
  EXPECT_EQ(ShownPalette(file.blocks, -1, kBuiltInFullPal)[7], kBuiltInFullPal[7]);
}

}  // namespace
}  // namespace kestrup
