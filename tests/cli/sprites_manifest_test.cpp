/*
 * Checks the text form of a sprite folder without running the CLI or touching the disk. A fixture
 * file is read from memory and turned into a SpriteFolder, ManifestText writes that as JSON, and
 * ParseManifest reads it back or explains why it cannot. The tests cover the round trip, the
 * base64 coding used for raw bytes, and the exact message for each kind of damaged manifest. Code
 * indexes count from 0 while the manifest and its messages count from 1, so images[4] is "image
 * 5".
 */
#include "sprites_manifest.h"

#include <gtest/gtest.h>

#include "core/byte_source.h"
#include "support/sprite_fixtures.h"

namespace kestrup::cli {
namespace {

SpriteFolder VariedFolder() {
  const testing::Bytes bytes = testing::VariedSpriteFile();
  ByteSource in = ByteSource::FromMemory(bytes);
  return FolderOfFile(ReadSpriteFile(in, "v.shp").file);
}

TEST(SpritesManifest, ReadsBackWhatItWrites) {
  SpriteFolder folder = VariedFolder();
  // The sheet, the cell position and the magic are set by hand so that the round trip has
  // distinctive values to carry through both directions.
  folder.sheet = FolderSheet{"sheet.png", 20, 10, 3, 0};
  folder.images[0].cellCol = 40;
  folder.images[0].cellLine = 10;
  // 0 and 255 could not stand in JSON as plain characters, so these bytes show that the magic
  // survives as binary data.
  folder.magic = {0, 255, 'x', 1};
  const std::string text = ManifestText(folder);
  const ManifestRead read = ParseManifest(text, "d/sprites.json");
  ASSERT_TRUE(read.status) << read.status.message;
  // Writing the parsed folder again compares every field the text holds in one step. It cannot
  // notice a value that the writer leaves out, which is why some fields are also compared directly
  // below.
  EXPECT_EQ(ManifestText(read.folder), text);
  EXPECT_EQ(read.folder.magic, folder.magic);
  EXPECT_EQ(read.folder.images[7].record, folder.images[7].record);
  EXPECT_EQ(read.folder.images[4].header.YOffs(), -3);
  EXPECT_EQ(read.folder.blocks[0].entries, folder.blocks[0].entries);
  // The file's block lies ahead of its records: the layout keeps that order.
  ASSERT_FALSE(folder.order.empty());
  EXPECT_EQ(folder.order.front(), (FilePart{true, 0}));
  EXPECT_EQ(read.folder.order, folder.order);
  // One line for each of the 8 images and the block, the layout, and 9 lines around them.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8 + 1 + 1 + 9);
}

TEST(SpritesManifest, Base64RoundTripsAndRefusesOtherText) {
  // Lengths 0 to 6 cover the empty input and, at least twice, each remainder of a division by
  // three, on which the padding depends.
  for (size_t n = 0; n < 7; ++n) {
    std::vector<uint8_t> bytes;
    // The values run 250, 253, then 256, which the cast wraps to 0, then 3, 6 and 9, so high and
    // low bytes both occur.
    for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(250 + i * 3));
    std::vector<uint8_t> back;
    ASSERT_TRUE(Base64Decode(Base64Encode(bytes), &back));
    EXPECT_EQ(back, bytes) << n;
  }
  // The 16 bits of "Ma" split into 19, 22 and, filled up with two zero bits, 4: the letters T, W
  // and E, with one "=" to complete the group of four.
  EXPECT_EQ(Base64Encode({'M', 'a'}), "TWE=");
  std::vector<uint8_t> back;
  // In turn: a length that is no multiple of four, padding before a letter, too much padding, a
  // character outside the alphabet, and padding in a group that is not the last.
  for (const char* bad : {"TWE", "TW=E", "T===", "TW!=", "TWE=TWE="})
    EXPECT_FALSE(Base64Decode(bad, &back)) << bad;
}

TEST(SpritesManifest, NamesWhatIsWrong) {
  const std::string good = ManifestText(VariedFolder());
  // Edits a copy of the valid manifest at the first match, so each case has a single fault. If the
  // text is not found, the check fails and the manifest comes back unchanged.
  const auto with = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // The messages are compared in full, so they depend on the JSON library's wording too. In the
  // first case the input is 13 characters long, hence the error at column 14; in the last, 1e400
  // is beyond the range of a double.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"{\"format\": 1,",
       "m.json does not parse: [json.exception.parse_error.101] parse error at "
       "line 1, column 14: syntax error while parsing object key - unexpected "
       "end of input; expected string literal."},
      {"[]", "m.json is no JSON object."},
      {with("\"format\": 1", "\"format\": 2"),
       "m.json has format 2; this kestrup-cli reads format 1."},
      {with("\"palette\":1", "\"palette\":2"),
       "m.json: image 2 names palette 2, which does not exist."},
      {with("\"Left\":-2", "\"Left\":\"-2\""),
       "m.json: image 4 header \"Left\" must be a whole number from -2147483648 to 2147483647."},
      {with("\"YOffs\":-3", "\"YOffs\":-40000"),
       "m.json: image 5 header \"YOffs\" must be a whole number from -32768 to 32767."},
      {with("\"number\":2,", "\"number\":3,"),
       "m.json: image 2 has number 3; the list must be numbered 1, 2, 3, ... in its order."},
      {with("\"record\":\"", "\"record\":\"!"), "m.json: image 6 \"record\" is not base64."},
      {with("\"images\":[2,3]", "\"images\":[2]"),
       "m.json: palette 1 lists other images than those that name it."},
      {with("\"LastLine\":3,", ""), "m.json: image 1 header has no \"LastLine\"."},
      {with("\"layout\": [\"palette 1\"", "\"layout\": [\"palette 2\""),
       "m.json: the layout names palette 2, which does not exist."},
      {with("\"layout\": [\"palette 1\",\"image 1\"", "\"layout\": [\"palette 1\",\"image 7\""),
       "m.json: the layout names the record of image 7, which does not exist."},
      {with("\"layout\": [\"palette 1\",\"image 1\"", "\"layout\": [\"palette 1\",\"image 2\""),
       "m.json: the layout names the record of image 2 twice."},
      {with("\"layout\": [\"palette 1\"", "\"layout\": [\"palette one\""),
       "m.json \"layout\" must list texts \"image N\" and \"palette N\"."},
      {with("\"LastLine\":3,", "\"LastLine\":1e400,"),
       "m.json does not parse: [json.exception.out_of_range.406] number overflow parsing "
       "'1e400'."},
  };
  for (const auto& c : cases) {
    // "m.json" is only the name to be used in messages; the text is passed in directly and no such
    // file is opened.
    const ManifestRead read = ParseManifest(c.text, "m.json");
    EXPECT_FALSE(read.status);
    EXPECT_EQ(read.status.message, c.message);
  }
}

}  // namespace
}  // namespace kestrup::cli
