/*
 * Tests loading an SHP file into a WorkingState, the caption made from its path, and decoding one
 * image for display. The two fixtures keep one state for the length of a test, so a second load
 * shows what a failed or refused file leaves of the first. Report lines are gathered in a Memo,
 * which the fixtures' helpers empty before each call. Files with scattered, overlapping or cut
 * headers and tables are compared with a plain read of the same bytes through ByteSource. The
 * display tests load a file first, since DecodeForShow relies on the tables and the path the load
 * left in the state.
 */
#include "core/shp_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/shp_reader.h"
#include "support/fixtures.h"
#include "support/shp_images.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::FixtureImage;
using Lines = std::vector<std::string>;

// Collects report lines.
struct Memo {
  // The sink holds a pointer to this Memo, so the Memo must stay in place for as long as the sink
  // is used. Lines add up over calls until someone clears them.
  ReportSink sink() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
  Lines lines;
};

// A head that declares `count` images and holds no table.
Bytes HeadOnly(int32_t count) {
  Bytes b = {'1', '.', '1', '0'};
  testing::PutLong(b, count);
  return b;
}

class LoadShpFileTest : public ::testing::Test {
 protected:
  // Clears the lines but not the state, so tables and counts from an earlier load in the same test
  // are still there.
  LoadOutcome Load(const std::string& path) {
    memo.lines.clear();
    return LoadShpFile(*state, path, memo.sink());
  }
  testing::TempDir dir;
  std::unique_ptr<WorkingState> state = std::make_unique<WorkingState>();
  Memo memo;
};

TEST_F(LoadShpFileTest, ReportsNameCountAndLargestFrame) {
  const std::string path =
      dir.Write("SPRITES1.SHP", testing::BuildShp(testing::SolidImages(250, 60, 50)));
  const LoadOutcome out = Load(path);
  EXPECT_TRUE(out.status.ok);
  EXPECT_FALSE(out.refused);
  // The maxima are the last line and column counted from 0: images 60 wide and 50 high give 59 and
  // 49.
  EXPECT_EQ(memo.lines, (Lines{"SPRITES1.SHP", "250 Icons", "49 Max Height", "59 Max Width"}));
  EXPECT_EQ(state->ShpFileName, path);
  // Joining an empty name adds the trailing separator that ShpDir is expected to carry.
  EXPECT_EQ(state->ShpDir, (dir.path() / "").string());
  EXPECT_EQ(state->OutShpName, (dir.path() / "Bignew.shp").string());
  EXPECT_EQ(state->ImageCount(), 250);
  EXPECT_EQ(state->ImageOffsets[1], 8 + 8 * 250);
}

TEST_F(LoadShpFileTest, AnEmptyReportSinkDropsTheLines) {
  const std::string path = dir.Write("quiet.shp", testing::BuildShp(testing::SolidImages(2, 6, 5)));
  const LoadOutcome out = LoadShpFile(*state, path, {});
  EXPECT_TRUE(out.status.ok);
  EXPECT_EQ(state->ImageCount(), 2);
  // Number 3 of 2 images has a line to report, so this takes the path that would use the sink. An
  // unknown number is still not an error in the status.
  EXPECT_TRUE(DecodeForShow(*state, 3, false, {}).status.ok) << "No image #3 goes nowhere";
}

TEST_F(LoadShpFileTest, LargestHeightAndWidthMayComeFromDifferentImages) {
  // The first image gives the height, 70 - 1, and the second the width, 90 - 1. The small third
  // one comes last, so a maximum that merely followed the latest header would fail.
  std::vector<FixtureImage> images = {testing::SolidImage(10, 70, 1), testing::SolidImage(90, 5, 2),
                                      testing::SolidImage(3, 4, 3)};
  images[2].hasPalette = true;
  images[2].palette = {{1, 2, 3, 4}};
  const Bytes file = testing::BuildShp(images);
  Load(dir.Write("mixed.shp", file));
  EXPECT_EQ(memo.lines[2], "69 Max Height");
  EXPECT_EQ(memo.lines[3], "89 Max Width");
  EXPECT_EQ(state->CurHeader.LastCol, 2) << "the last image's header stays";
  EXPECT_GT(state->PaletteOffsets[3], 0);
  // 0 in the table means that the image has no palette block.
  EXPECT_EQ(state->PaletteOffsets[1], 0);
}

TEST_F(LoadShpFileTest, ShortNameHoldsAtMost15Characters) {
  Load(dir.Write("ABCDEFGHIJKLMNOPQ.SHP", testing::WorkedExampleShp()));
  EXPECT_EQ(memo.lines.front(), "ABCDEFGHIJKLMNO");
#ifndef _WIN32  // Windows takes narrow file names in its ANSI code page, not as UTF-8
  // Three two-byte characters and twelve letters make 15 characters in 18 bytes. The literal is
  // split because a hex escape would take the letters a to f that follow as further digits.
  Load(
      dir.Write("\xC3\xA4\xC3\xB6\xC3\xBC"
                "abcdefghijklmn.shp",
                testing::WorkedExampleShp()));
  EXPECT_EQ(memo.lines.front(),
            "\xC3\xA4\xC3\xB6\xC3\xBC"
            "abcdefghijkl")
      << "a character is never cut in two";
#endif
}

TEST_F(LoadShpFileTest, FileThatDoesNotOpenLeavesTheTables) {
  Load(dir.Write("first.shp", testing::WorkedExampleShp()));
  const std::string missing = dir.Path("gone.shp");
  const LoadOutcome out = Load(missing);
  EXPECT_FALSE(out.status.ok);
  EXPECT_EQ(out.status.message, "Could not open file " + missing + ".");
  EXPECT_TRUE(memo.lines.empty());
  // The name changes even though the open failed, so ShpFileName may name a different file from
  // the one the tables came from.
  EXPECT_EQ(state->ShpFileName, missing);
  EXPECT_EQ(state->ImageCount(), 1);
  EXPECT_EQ(state->ImageOffsets[1], 16);
}

TEST_F(LoadShpFileTest, MoreThan10000ImagesIsRefused) {
  Load(dir.Write("first.shp", testing::BuildShp(testing::SolidImages(3, 60, 50))));
  const LoadOutcome out = Load(dir.Write("huge.shp", HeadOnly(10001)));
  // A refusal is not a failure: the status stays good and the refused flag alone tells the two
  // apart.
  EXPECT_TRUE(out.status.ok);
  EXPECT_TRUE(out.refused);
  EXPECT_EQ(memo.lines, (Lines{"huge.shp", "10001 icons exceeds", "10000 maximum"}));
  EXPECT_EQ(state->ShpFileName, dir.Path("huge.shp"));
  EXPECT_EQ(state->ImageCount(), 3) << "the last good load's count stays with its tables";
  EXPECT_EQ(state->ImageOffsets[1], 8 + 8 * 3);
  EXPECT_EQ(state->MaxHeight, 49);

  // Number 4 lies within the refused file's 10001 but beyond the 3 images still in the tables. Had
  // the count changed without the tables, it would have passed the check and used an offset that
  // was never loaded.
  Memo shown;
  EXPECT_FALSE(DecodeForShow(*state, 4, false, shown.sink()).decoded);
  EXPECT_EQ(shown.lines, (Lines{"No image #4"}));
}

// The tables count from 1 and slot 0 holds the number of images, so the last image needs slot
// 10000. Even images carry a palette, which gives the last one a block and the one before it none.
TEST_F(LoadShpFileTest, Exactly10000ImagesFillBothTables) {
  std::vector<FixtureImage> images;
  for (int n = 1; n <= kMaxImages; ++n) {
    FixtureImage img = testing::SolidImage(1 + n % 7, 1 + n % 5, static_cast<uint8_t>(n));
    img.hasPalette = n % 2 == 0;
    if (img.hasPalette) img.palette = {{1, 1, 1, 1}};
    images.push_back(img);
  }
  const LoadOutcome out = Load(dir.Write("full.shp", testing::BuildShp(images)));
  EXPECT_FALSE(out.refused);
  // 1 + n % 5 reaches 5 and 1 + n % 7 reaches 7, each reported less one.
  EXPECT_EQ(memo.lines, (Lines{"full.shp", "10000 Icons", "4 Max Height", "6 Max Width"}));
  EXPECT_EQ(state->ImageOffsets[1], 8 + 8 * kMaxImages);
  EXPECT_GT(state->ImageOffsets[kMaxImages], state->ImageOffsets[kMaxImages - 1]);
  EXPECT_GT(state->PaletteOffsets[kMaxImages], state->ImageOffsets[kMaxImages]);
  EXPECT_EQ(state->PaletteOffsets[kMaxImages - 1], 0);
}

TEST_F(LoadShpFileTest, NegativeCountLoadsNoImage) {
  // A negative count passes the upper limit and is reported as it stands; with no image to read,
  // both maxima stay 0.
  const LoadOutcome out = Load(dir.Write("neg.shp", HeadOnly(-3)));
  EXPECT_FALSE(out.refused);
  EXPECT_EQ(memo.lines, (Lines{"neg.shp", "-3 Icons", "0 Max Height", "0 Max Width"}));
}

// A file of `count` entries over `size` seeded random bytes, whose image offsets lie close
// together, far apart, backwards, cut short by the end, past it or before the start.
Bytes ScatteredHeaders(uint32_t seed, int32_t count, size_t size) {
  // The size must cover the head and the whole table, 8 + 8 * count bytes, because the offsets are
  // written into it without a check.
  std::mt19937 rng(seed);
  Bytes b(size);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  const auto tableEnd = static_cast<int64_t>(8 + 8 * count);
  int64_t at = tableEnd;
  for (int32_t n = 0; n < count; ++n) {
    switch (rng() % 7) {
      case 0:
        at += rng() % 100;
        break;
      case 1:
        at += 4000 + rng() % 200;
        break;
      case 2:
        at += 20000 + rng() % 70000;
        break;
      case 3:
        at -= rng() % 3000;
        break;
      case 4:
        // Up to 30 bytes before the end, so a 24-byte header is cut short for most of these
        // offsets and just fits for the rest.
        at = static_cast<int64_t>(size) - 1 - rng() % 30;
        break;
      case 5:
        at = static_cast<int64_t>(size) + rng() % 10;
        break;
      default:
        at = -1 - static_cast<int64_t>(rng() % 100);
        break;
    }
    // A step back that lands in the head or table is moved behind it; negative offsets are left as
    // they are.
    if (at < tableEnd && at >= 0) at = tableEnd + rng() % 50;
    const auto offset = static_cast<int32_t>(at);
    for (int i = 0; i < 4; ++i)
      b[static_cast<size_t>(8 + 8 * n + i)] = static_cast<uint8_t>(offset >> (8 * i));
    // The bad offset is already written. Going back to the table's end lets the next relative step
    // start inside the file again.
    if (at < 0 || at > static_cast<int64_t>(size)) at = tableEnd;
  }
  // Two bytes of the count are filled, so it must stay below 65536. Bytes 0 to 3 remain random,
  // and the tests expect such a file to load all the same.
  b[4] = static_cast<uint8_t>(count);
  b[5] = static_cast<uint8_t>(count >> 8);
  b[6] = b[7] = 0;
  return b;
}

// Headers 10 bytes apart, overlapping each other, over seeded random bytes.
Bytes OverlappingHeaders(int32_t count) {
  // The last header starts at 18 * count - 2 and is 24 bytes long, so the 100 spare bytes keep
  // every header whole. The image offsets written here are replaced below, while the palette
  // offsets stay random.
  Bytes b = ScatteredHeaders(99, count, static_cast<size_t>(18 * count + 100));
  for (int32_t n = 0; n < count; ++n) {
    // Steps of 10 are shorter than a 24-byte header, so each header shares bytes with the next
    // two.
    const int32_t offset = 8 + 8 * count + 10 * n;
    for (int i = 0; i < 4; ++i)
      b[static_cast<size_t>(8 + 8 * n + i)] = static_cast<uint8_t>(offset >> (8 * i));
  }
  return b;
}

TEST_F(LoadShpFileTest, HeadersReadWhereverTheyLieAsTheReaderReadsThem) {
  std::vector<Bytes> files;
  for (uint32_t seed = 1; seed <= 24; ++seed) files.push_back(ScatteredHeaders(seed, 300, 400000));
  // So many headers so close that one straddles the end of a read piece; one of these counts
  // makes it the last, whose header stays.
  for (int32_t count = 6550; count <= 6556; ++count) files.push_back(OverlappingHeaders(count));
  for (const Bytes& file : files) {
    const int count = file[4] | file[5] << 8;
    SCOPED_TRACE(count);
    ASSERT_TRUE(Load(dir.Write("scattered.shp", file)).status.ok);
    // What reading every header from the bytes in memory gives.
    ByteSource in = ByteSource::FromMemory(file);
    // Starting at 0 matters: random headers can hold negative sizes, and the loader is expected
    // never to report less than 0.
    int32_t maxHeight = 0, maxWidth = 0;
    ShpImageHeader last;
    for (int n = 1; n <= count; ++n) {
      // The offsets come from the loader's own table, so this checks how headers are read and not
      // how the table is. The last pass leaves the header that CurHeader must equal.
      last = ReadHeaderAt(in, state->ImageOffsets[n]);
      maxHeight = std::max(maxHeight, last.LastLine);
      maxWidth = std::max(maxWidth, last.LastCol);
    }
    EXPECT_EQ(state->MaxHeight, maxHeight);
    EXPECT_EQ(state->MaxWidth, maxWidth);
    EXPECT_EQ(std::tie(state->CurHeader.LastLine, state->CurHeader.LastCol, state->CurHeader.XYOffs,
                       state->CurHeader.Left, state->CurHeader.Top, state->CurHeader.Right,
                       state->CurHeader.Bottom),
              std::tie(last.LastLine, last.LastCol, last.XYOffs, last.Left, last.Top, last.Right,
                       last.Bottom));
  }
}

TEST_F(LoadShpFileTest, ATableCutShortReadsAsTheReaderReadsIt) {
  constexpr int32_t kCount = 1500;
  // Cut inside the first entry, inside either offset of an entry, at the edge of a read piece of
  // entries and past it, and far before the table's end.
  for (const size_t cut : {8, 9, 12, 15, 16, 8 + 8 * 511 + 5, 8 + 8 * 512, 8 + 8 * 512 + 6,
                           8 + 8 * 1200 + 2, 8 + 8 * kCount - 1}) {
    SCOPED_TRACE(cut);
    Bytes file = ScatteredHeaders(7, kCount, 8 + 8 * kCount);
    file.resize(cut);
    // A table that ends early still counts as a good load.
    ASSERT_TRUE(Load(dir.Write("cut.shp", file)).status.ok);
    ByteSource in = ByteSource::FromMemory(file);
    in.Seek(8);
    for (int n = 1; n <= kCount; ++n) {
      // Each ReadLong moves the source on by four bytes, so the two checks must keep the order of
      // the file: image offset, then palette offset.
      ASSERT_EQ(state->ImageOffsets[n], in.ReadLong()) << n;
      ASSERT_EQ(state->PaletteOffsets[n], in.ReadLong()) << n;
    }
  }
}

TEST_F(LoadShpFileTest, LoadingTheTablesAloneSkipsTheLargestFrame) {
  const Bytes file = testing::BuildShp(testing::SolidImages(40, 60, 50));
  const std::string path = dir.Write("tables.shp", file);
  Memo memo2;
  const LoadOutcome out = LoadShpTables(*state, path, memo2.sink());
  EXPECT_TRUE(out.status.ok);
  EXPECT_EQ(memo2.lines, (Lines{"tables.shp", "40 Icons"}));
  EXPECT_EQ(state->MaxHeight, 0);
  EXPECT_EQ(state->MaxWidth, 0);
  auto full = std::make_unique<WorkingState>();
  LoadShpFile(*full, path, {});
  // Starts at 0 to compare the image count as well.
  for (int n = 0; n <= 40; ++n) {
    EXPECT_EQ(state->ImageOffsets[n], full->ImageOffsets[n]);
    EXPECT_EQ(state->PaletteOffsets[n], full->PaletteOffsets[n]);
  }
  EXPECT_EQ(state->LoadedPath, path) << "a rewrite through these tables is allowed";
  EXPECT_TRUE(state->LoadedStamp == full->LoadedStamp);
  // The same refusals as a whole load.
  const LoadOutcome refused = LoadShpTables(*state, dir.Write("many.shp", HeadOnly(10001)), {});
  EXPECT_TRUE(refused.refused);
  // Three bytes do not even hold the head, which is an error, unlike a table cut short behind it.
  EXPECT_FALSE(LoadShpTables(*state, dir.Write("short.shp", Bytes{1, 2, 3}), {}).status.ok);
  // Neither the refused nor the failed load has touched the tables.
  EXPECT_EQ(state->ImageCount(), 40);
}

// From 34 characters on, the caption keeps the first 12 and the last 19 with three dots between
// them. For 34 characters this drops c, d and e and is as long as the path itself.
TEST(EditingCaption, ShortPathsWholeLongOnesCut) {
  const std::string p33(33, 'a');
  EXPECT_EQ(EditingCaption(p33), "Editing: " + p33);
  const std::string p34 = "0123456789ABcdefghijklmnopqrstuvwx";
  ASSERT_EQ(p34.size(), 34u);
  EXPECT_EQ(EditingCaption(p34), "Editing: 0123456789AB...fghijklmnopqrstuvwx");
  EXPECT_EQ(EditingCaption(R"(D:\Games\Tactical\Data\Graphics\SPRITES1.SHP)"),
            R"(Editing: D:\Games\Tac...aphics\SPRITES1.SHP)");
  EXPECT_EQ(EditingCaption(""), "Editing: ");
}

TEST(EditingCaption, CountsCharactersNotBytes) {
  // 30 characters, 60 bytes: shown whole. Cut ones keep whole characters.
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(EditingCaption(wide), "Editing: " + wide);
  std::string longer = wide + wide;
  std::string head, tail;
  // 12 and 19 characters are 24 and 38 bytes here, so a cut counted in bytes would give a
  // different text.
  for (int i = 0; i < 12; ++i) head += "\xC3\xA9";
  for (int i = 0; i < 19; ++i) tail += "\xC3\xA9";
  EXPECT_EQ(EditingCaption(longer), "Editing: " + head + "..." + tail);
}

class DecodeForShowTest : public ::testing::Test {
 protected:
  // Must return void for ASSERT_TRUE to compile. A failure ends this helper and not the test that
  // called it.
  void LoadFile(const Bytes& file) {
    path = dir.Write("view.shp", file);
    Memo ignored;
    ASSERT_TRUE(LoadShpFile(*state, path, ignored.sink()).status.ok);
  }
  ShowOutcome Show(int number, bool fullPal = false) {
    memo.lines.clear();
    return DecodeForShow(*state, number, fullPal, memo.sink());
  }
  testing::TempDir dir;
  std::string path;
  std::unique_ptr<WorkingState> state = std::make_unique<WorkingState>();
  Memo memo;
};

TEST_F(DecodeForShowTest, WorkedExampleWithItsOwnPaletteOrTheFullOne) {
  LoadFile(testing::WorkedExampleShp());
  // Values no fresh decode would leave, so the checks below show that both are set anew.
  state->DecodedCols = 99;
  state->CancelFlag = true;
  const ShowOutcome out = Show(1);
  EXPECT_TRUE(out.status.ok);
  EXPECT_TRUE(out.decoded);
  EXPECT_TRUE(memo.lines.empty());
  EXPECT_EQ(DecodedLine(*state), "cols 4, lines 2");
  EXPECT_FALSE(state->CancelFlag);
  EXPECT_EQ(state->FramePixel(3, 1), 9);
  EXPECT_EQ(state->CurPal[5], (Rgb{252, 0, 0}));
  EXPECT_EQ(state->CurPal[7], (Rgb{0, 0, 0}));

  // The image has a palette of its own, yet the flag puts the full one in its place.
  Show(1, true);
  EXPECT_EQ(state->CurPal, state->FullPal);
}

TEST_F(DecodeForShowTest, ImagesWithoutABlockUseTheFullPalette) {
  std::vector<FixtureImage> images = {testing::SolidImage(2, 2, 4), testing::SolidImage(2, 2, 4)};
  Bytes file = testing::BuildShp(images);
  LoadFile(file);
  // Changed after loading, since the value is read from the table at the time of the show.
  state->PaletteOffsets[2] = -8;  // a negative offset means no block as well
  state->CurPal.fill(Rgb{1, 2, 3});
  Show(1);
  EXPECT_EQ(state->CurPal, state->FullPal);
  // The first show already left the full palette in place, so without this the second check would
  // pass even if nothing were set.
  state->CurPal.fill(Rgb{1, 2, 3});
  Show(2);
  EXPECT_EQ(state->CurPal, state->FullPal);
}

// Left is accepted from -100 to 641 and Top from -100 to 481. A negative value within these limits
// is decoded but reported as a problem, while one step beyond them gives no image.
TEST_F(DecodeForShowTest, ViewerWindowBoundsAreInclusive) {
  struct Case {
    int left, top;
    bool decoded;
    Lines lines;
  };
  const Case cases[] = {
      {-100, 0, true, {"#7 Problem??"}},
      {-101, 0, false, {"No image #7"}},
      {641, 0, true, {}},
      {642, 0, false, {"No image #7"}},
      {0, -100, true, {"#7 Problem??"}},
      {0, -101, false, {"No image #7"}},
      {0, 481, true, {}},
      {0, 482, false, {"No image #7"}},
      {-1, -1, true, {"#7 Problem??"}},
  };
  for (const Case& c : cases) {
    std::vector<FixtureImage> images = testing::SolidImages(7, 2, 2);
    // Position 6 is image 7. Right and Bottom keep their values, so Left and Top alone decide the
    // outcome.
    images[6].header.Left = c.left;
    images[6].header.Top = c.top;
    LoadFile(testing::BuildShp(images));
    // Set after the load and before the show, so that a refused image has something to clear.
    state->FramePixel(0, 0) = 3;
    const ShowOutcome out = Show(7);
    EXPECT_EQ(out.decoded, c.decoded) << c.left << "," << c.top;
    EXPECT_EQ(memo.lines, c.lines) << c.left << "," << c.top;
    // The header is read before the image is refused, so CurHeader holds it in either case.
    EXPECT_EQ(state->CurHeader.Left, c.left);
    if (!c.decoded) {
      EXPECT_EQ(state->FramePixel(0, 0), kTransparent) << "the frame is cleared";
    }
  }
}

TEST_F(DecodeForShowTest, NumberOutsideTheImagesIsNoImage) {
  LoadFile(testing::WorkedExampleShp());
  // The file has one image. 0 needs refusing as much as 2 does, because slot 0 of the table holds
  // the count and not an offset.
  for (int n : {0, 2, -1}) {
    EXPECT_FALSE(Show(n).decoded);
    EXPECT_EQ(memo.lines, (Lines{"No image #" + std::to_string(n)}));
  }
}

TEST_F(DecodeForShowTest, FileGoneSinceLoadingIsReported) {
  LoadFile(testing::WorkedExampleShp());
  // The load succeeded, so the failure can only come from the show opening the file again by its
  // path.
  std::filesystem::remove(path);
  const ShowOutcome out = Show(1);
  EXPECT_FALSE(out.status.ok);
  // Unlike the load's message, this one has no full stop at the end. It travels in the status and
  // not through the report sink.
  EXPECT_EQ(out.status.message, "Could not open file " + path);
  EXPECT_TRUE(memo.lines.empty());
}

}  // namespace
}  // namespace kestrup
