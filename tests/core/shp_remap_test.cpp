#include "core/shp_remap.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/sprite_fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;

IndexMap Map(const std::vector<std::pair<int, int>>& pairs) {
  IndexMap map{};
  EXPECT_TRUE(MakeIndexMap(pairs, &map));
  return map;
}

// Every shown pixel of `after` is that of `before` through `map` in the chosen images, and the
// same elsewhere.
void ExpectMapped(const Bytes& before, const Bytes& after, const IndexMap& map, int first,
                  int last) {
  const std::vector<testing::ShownImage> a = testing::ShowAll(before);
  const std::vector<testing::ShownImage> b = testing::ShowAll(after);
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) {
    const bool chosen = static_cast<int>(k) + 1 >= first && static_cast<int>(k) + 1 <= last;
    ASSERT_EQ(a[k].indices.size(), b[k].indices.size());
    EXPECT_EQ(a[k].palette, b[k].palette);
    for (size_t i = 0; i < a[k].indices.size(); ++i)
      EXPECT_EQ(b[k].indices[i], chosen ? map[a[k].indices[i]] : a[k].indices[i])
          << "image " << k + 1 << " pixel " << i;
  }
}

TEST(Remap, ChangesExactlyTheMappedPixelsAndKeepsTheFileSize) {
  const Bytes file = testing::VariedSpriteFile();
  // 0 and 1 are also the codes EndOfLine and SkipCode: only index bytes may change.
  const IndexMap map = Map({{0, 7}, {1, 9}, {4, 1}, {9, 4}, {200, 201}});
  const RemapOutcome out = RemapShpFile(file, map, 1, 8, "v.shp");
  ASSERT_TRUE(out.status) << out.status.message;
  EXPECT_EQ(out.bytes.size(), file.size());
  EXPECT_EQ(out.recordsCopied, 0);
  ExpectMapped(file, out.bytes, map, 1, 8);
  // Image 1 (shared with 7): 4 + 1 + 1 + 2 + 1 pixels; image 2: two 9s; 3: two 9s; 4: 1 once.
  EXPECT_EQ(out.pixelsChanged, 9 + 2 + 2 + 1);
  // The block and the table are byte for byte as they were.
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 8 + 64 + 16, out.bytes.begin()));
}

TEST(Remap, CopiesARecordThatImagesOutsideTheRangeStillUse) {
  const Bytes file = testing::VariedSpriteFile();
  const IndexMap map = Map({{4, 40}});
  const RemapOutcome out = RemapShpFile(file, map, 7, 8, "v.shp");
  ASSERT_TRUE(out.status) << out.status.message;
  EXPECT_EQ(out.recordsCopied, 1);
  // Image 7's copy of image 1's record goes to the end; image 1 keeps the original.
  const size_t recordSize =
      24 + testing::CodeLines({{4, 4, 4, 4}, {0, 1, 2, 3}, {255, 9, 9, 255}}).size() + 7;
  EXPECT_EQ(out.bytes.size(), file.size() + recordSize);
  ExpectMapped(file, out.bytes, map, 7, 8);
}

TEST(Remap, RefusesWhatItCannotDo) {
  IndexMap map{};
  EXPECT_EQ(MakeIndexMap({{255, 3}}, &map).message,
            "The pair 255:3 uses index 255, the transparent index, which cannot be remapped.");
  EXPECT_FALSE(MakeIndexMap({{3, 255}}, &map));
  EXPECT_EQ(MakeIndexMap({{3, 256}}, &map).message,
            "The pair 3:256 names an index outside 0..255.");
  EXPECT_EQ(MakeIndexMap({{3, 4}, {3, 5}}, &map).message, "Index 3 is given two targets.");
  EXPECT_TRUE(MakeIndexMap({{3, 4}, {3, 4}, {4, 3}}, &map));
  EXPECT_EQ(map[3], 4);
  EXPECT_EQ(map[4], 3);

  const Bytes file = testing::VariedSpriteFile();
  EXPECT_EQ(RemapShpFile(file, map, 2, 9, "v.shp").status.message,
            "The images 2-9 are not within 1-8 of v.shp.");
  // A record cut short by the end of the file cannot take a copy behind it.
  Bytes twice = {'1', '.', '1', '0'};
  for (const int32_t v : {2, 24, 0, 24, 0}) testing::PutLong(twice, v);
  testing::PutHeader(twice, testing::MakeHeader(4, 3, 0, 0, 3, 2));
  twice.insert(twice.end(), {6, 4, 0});  // one line of three, then the end of the file
  EXPECT_FALSE(RemapShpFile(twice, map, 1, 1, "c.shp").status);
  EXPECT_TRUE(RemapShpFile(twice, map, 1, 2, "c.shp").status);
}

}  // namespace
}  // namespace kestrup
