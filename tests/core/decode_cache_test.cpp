/*
 * Checks that handing a DecodeCache to DecodeForShow spares reads of the file without changing the
 * decoded result. Both tests load a generated file in which images 1 and 3 name one record, so
 * decoding either can serve the other. One test takes a cached and an uncached state through the
 * same sequence and compares them after each step; the other alters the file between decodes to
 * tell a kept record from a fresh read.
 */
#include "core/decode_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/shp_load.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::FixtureImage;

// Three images; images 1 and 3 share one record and one palette block, both costly enough to keep
// (1400 bytes of empty skips before the pixels, 500 block entries).
Bytes SharedRecordFile() {
  FixtureImage shared;
  shared.header = testing::MakeHeader(20, 3, 2, 0, 12, 2);
  for (int i = 0; i < 700; ++i) shared.codes.insert(shared.codes.end(), {kSkipCode, 0});
  // Rows start at column 2. Code 10 is a run of 10 / 2 = 5 pixels of index 7, filling columns 2 to
  // 6; 0 ends the row. The last row skips 2 columns, then puts one 9 at column 4.
  shared.codes.insert(shared.codes.end(), {10, 7, 0, 7, 1, 2, 3, 0, 1, 2, 2, 9, 0});
  shared.hasPalette = true;
  for (int i = 0; i < 500; ++i)
    shared.palette.push_back({static_cast<uint8_t>(i % 16), static_cast<uint8_t>(i % 64), 1, 2});
  FixtureImage other;
  other.header = testing::MakeHeader(4, 2, 0, 0, 3, 1);
  other.codes = {4, 5, 0, 2, 6, 0};
  Bytes file = testing::BuildShp({shared, other, shared});
  // The third entry names the first image's record and block.
  std::copy(file.begin() + kHeadSize, file.begin() + kHeadSize + kTableEntrySize,
            file.begin() + kHeadSize + 2 * kTableEntrySize);
  return file;
}

TEST(DecodeCache, SharedRecordsDecodeAsWithoutTheCache) {
  testing::TempDir dir;
  const std::string path = dir.Write("shared.shp", SharedRecordFile());
  const ReportSink quiet = [](const std::string&) {};
  auto cached = std::make_unique<WorkingState>();
  auto plain = std::make_unique<WorkingState>();
  ASSERT_TRUE(LoadShpFile(*cached, path, quiet).status);
  ASSERT_TRUE(LoadShpFile(*plain, path, quiet).status);
  ASSERT_EQ(cached->ImageOffsets[1], cached->ImageOffsets[3]);
  DecodeCache cache;
  // Image 2 overwrites the frame between the sharing images, so a cached decode must rebuild
  // everything compared below.
  for (int number : {1, 2, 3, 1, 3}) {
    for (bool fullPal : {false, true}) {
      ASSERT_TRUE(DecodeForShow(*cached, number, fullPal, quiet, &cache).decoded);
      ASSERT_TRUE(DecodeForShow(*plain, number, fullPal, quiet).decoded);
      const std::string at = "image " + std::to_string(number);
      EXPECT_TRUE(cached->ShpFrame == plain->ShpFrame) << at;
      EXPECT_EQ(cached->DecodedCols, plain->DecodedCols) << at;
      EXPECT_EQ(cached->DecodedLines, plain->DecodedLines) << at;
      EXPECT_EQ(cached->CurCol, plain->CurCol) << at;
      EXPECT_EQ(cached->CurPal, plain->CurPal) << at;
    }
  }
  // Two equally blank frames would also match, so known pixels of image 3, the last one decoded,
  // are checked too.
  EXPECT_EQ(plain->FramePixel(3, 0), 7) << "the fixture puts its pixels where the test looks";
  EXPECT_EQ(plain->FramePixel(4, 2), 9);
}

TEST(DecodeCache, AKeptRecordIsNotReadAgain) {
  testing::TempDir dir;
  Bytes file = SharedRecordFile();
  const std::string path = dir.Write("shared.shp", file);
  const ReportSink quiet = [](const std::string&) {};
  auto state = std::make_unique<WorkingState>();
  ASSERT_TRUE(LoadShpFile(*state, path, quiet).status);
  DecodeCache cache;
  ASSERT_TRUE(DecodeForShow(*state, 1, false, quiet, &cache).decoded);
  // The run of index 7 becomes index 8 on disk; image 3 names the same record.
  const size_t run = static_cast<size_t>(state->ImageOffsets[1]) + kImageHeaderSize + 1400 + 1;
  // The final 1 in the offset steps over the run's code, 10, to its index byte.
  ASSERT_EQ(file[run], 7);
  file[run] = 8;
  // The file keeps its length, so the offsets read at load still hold.
  dir.Write("shared.shp", file);
  ASSERT_TRUE(DecodeForShow(*state, 3, false, quiet, &cache).decoded);
  EXPECT_EQ(state->FramePixel(3, 0), 7);
  ASSERT_TRUE(DecodeForShow(*state, 3, false, quiet).decoded);
  EXPECT_EQ(state->FramePixel(3, 0), 8) << "without the cache the record is read anew";
}

}  // namespace
}  // namespace kestrup
