/*
 * Checks the replacing and appending of image records on small shp files built byte by byte,
 * comparing each result with bytes joined by hand from slices of the input. A file holds four tag
 * bytes, a count and one offset pair per image, so the table ends at 8 + 8 * count; mere filler
 * may follow, because the rewriter goes by the offsets. Files loads such a file into a state and
 * names the paths for the calls. When the output is the loaded file, the state's tables must
 * follow the new bytes; with another output or after a failure they must stay unchanged.
 */
#include "core/shp_rewrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "core/file_output.h"
#include "core/program_text.h"
#include "core/shp_load.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::FileExists;
using testing::PutLong;
using testing::ReadFileBytes;
using testing::TempDir;
using Table = std::vector<std::pair<int32_t, int32_t>>;

// A shp file of `length` bytes with the given table; every byte behind the table holds a value
// that depends on its position, so that a byte copied to a wrong place shows.
Bytes LayoutFile(const Table& table, size_t length) {
  // The table takes 8 + 8 * n bytes and filler runs from there up to `length`. Position 32 gets 32
  // * 37 + 11 = 1195, which is 171 as a byte; as 37 is odd, a value comes back only after 256
  // positions. A `length` shorter than the table cuts nothing off.
  Bytes b = {'1', '.', '1', '0'};
  PutLong(b, static_cast<int32_t>(table.size()));
  for (auto [image, palette] : table) {
    PutLong(b, image);
    PutLong(b, palette);
  }
  while (b.size() < length) b.push_back(static_cast<uint8_t>(b.size() * 37 + 11));
  return b;
}

// A record of `length` bytes unlike any LayoutFile byte run.
Bytes Record(size_t length) {
  Bytes r(length);
  // The bytes fall by 3 (200, 197, 194) where the filler of LayoutFile rises by 37. Unsigned
  // arithmetic wraps below zero, so byte 67 is 255.
  for (size_t i = 0; i < length; ++i) r[i] = static_cast<uint8_t>(200 - i * 3);
  return r;
}

// The range is half open, so Slice(b, 8, 24) gives 16 bytes. Nothing is checked here: callers must
// keep from <= to <= b.size().
Bytes Slice(const Bytes& b, size_t from, size_t to) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Gives the offset pairs alone, without tag and count, so that a test can take the first 8 bytes
// from the input or set a new count ahead of them.
Bytes TableBytes(const Table& table) {
  Bytes b;
  for (auto [image, palette] : table) {
    PutLong(b, image);
    PutLong(b, palette);
  }
  return b;
}

const ReportSink kQuiet = [](const std::string&) {};

// A loaded file, a record and the scratch and output paths in one temporary folder.
struct Files {
  TempDir dir;
  std::unique_ptr<WorkingState> state = std::make_unique<WorkingState>();
  RewritePaths paths;

  // Writes the loaded file and the record to disk, but only names the scratch and output paths, so
  // a test can tell from their existence whether a call wrote them. Passing BigNewName as
  // `loadedName` puts the loaded file where the output would go.
  Files(const Bytes& file, const Bytes& record, const std::string& loadedName = "in.shp") {
    paths.loaded = dir.Write(loadedName, file);
    paths.record = dir.Write("New_shp.sdf", record);
    paths.scratch = dir.Path("~temp.shp");
    paths.output = dir.Path(BigNewName);
    Load();
  }
  // A function of its own because ASSERT_TRUE returns from the function it stands in, which a
  // constructor does not allow. A failed load is recorded, but the test that built the Files goes
  // on.
  void Load() {
    const LoadOutcome loaded = LoadShpFile(*state, paths.loaded, kQuiet);
    ASSERT_TRUE(loaded.status.ok);
  }
  // Images count from 1 in the state, since slot 0 of ImageOffsets holds the number of images.
  // Entry 0 of the returned table is therefore image 1.
  Table StateTable() const {
    Table t;
    for (int i = 1; i <= state->ImageCount(); ++i)
      t.emplace_back(state->ImageOffsets[i], state->PaletteOffsets[i]);
    return t;
  }
};

class Rewrite : public ::testing::Test {
 protected:
  // A failing ASSERT leaves a test at once, so the faults are cleared here as well and cannot
  // reach the test that runs next.
  void TearDown() override { SetOutputFaultsForTesting({}); }
};

TEST_F(Rewrite, ReplacesTheMiddleOfThreeImagesAsInTheWorkedExample) {
  // Image 2 runs from 132 to the next image at 182, so 50 bytes give way to 70. Image 3 moves by
  // the difference of 20 to 202, and the file grows from 300 to 320 bytes.
  const Bytes file = LayoutFile({{32, 0}, {132, 0}, {182, 0}}, 300);
  const Bytes record = Record(70);
  Files s(file, record);

  ReplacePlan plan;
  // 70 is the length of the new record and 300 that of the file; planning needs just these numbers
  // and the state, and touches no file.
  ASSERT_TRUE(PlanReplacement(*s.state, 2, 70, 300, false, &plan).ok);
  EXPECT_EQ(plan.oldLength, 50);
  EXPECT_EQ(plan.lengthDelta, 20);

  ASSERT_TRUE(ReplaceImage(*s.state, 2, s.paths, false).ok);
  const Table newTable = {{32, 0}, {132, 0}, {202, 0}};
  const Bytes expected = Cat({Slice(file, 0, 8), TableBytes(newTable), Slice(file, 32, 132), record,
                              Slice(file, 182, 300)});
  EXPECT_EQ(expected.size(), 320u);
  EXPECT_EQ(ReadFileBytes(s.paths.output), expected);
  EXPECT_EQ(ReadFileBytes(s.paths.scratch), file) << "the scratch copy is the loaded file";
  EXPECT_EQ(ReadFileBytes(s.paths.loaded), file);
  EXPECT_EQ(s.StateTable(), (Table{{32, 0}, {132, 0}, {182, 0}}))
      << "another output leaves the tables of the loaded file alone";
}

struct ReplaceCase {
  const char* name;
  Table table;
  size_t length;
  int number;
  size_t recordLength;
  // The old record ends at whichever comes first behind it: a palette block, the next greater
  // image offset or the end of the file. In the second case image 2 starts at 132 and its block at
  // 150, so 18 bytes go although image 3 starts only at 200. A new record of 40 then moves 150 to
  // 172 and 200 to 222.
  int64_t oldLength;  // what the new record takes the place of
  Table newTable;
};

// Every layout the table allows: blocks behind, ahead of and between records, shared blocks and
// records, data between the table and the first record, records longer and shorter.
const ReplaceCase kReplaceCases[] = {
    {"first image, nothing copied between table and record",
     {{32, 0}, {132, 0}, {182, 0}},
     300,
     1,
     70,
     100,
     {{32, 0}, {102, 0}, {152, 0}}},
    {"block right behind the record stays behind the new one",
     {{32, 0}, {132, 150}, {200, 0}},
     300,
     2,
     40,
     18,
     {{32, 0}, {132, 172}, {222, 0}}},
    {"last image with its block behind it",
     {{24, 0}, {100, 160}},
     200,
     2,
     30,
     60,
     {{24, 0}, {100, 130}}},
    {"last image without block ends the file",
     {{24, 0}, {100, 0}},
     200,
     2,
     30,
     100,
     {{24, 0}, {100, 0}}},
    {"appended last image sharing the block ahead of it",
     {{32, 0}, {100, 150}, {180, 150}},
     260,
     3,
     50,
     80,
     {{32, 0}, {100, 150}, {180, 150}}},
    {"block ahead of a record that is not the last keeps the images behind",
     {{40, 0}, {100, 180}, {200, 180}, {260, 0}},
     320,
     3,
     45,
     60,
     {{40, 0}, {100, 180}, {200, 180}, {245, 0}}},
    {"a block shared by two later images moves once for both",
     {{32, 0}, {80, 200}, {130, 200}},
     260,
     1,
     60,
     48,
     {{32, 0}, {92, 212}, {142, 212}}},
    {"a block between the table and the first record is kept",
     {{40, 24}, {100, 0}},
     200,
     1,
     30,
     60,
     {{40, 24}, {70, 0}}},
    {"an entry sharing the replaced record keeps pointing at it",
     {{32, 0}, {32, 0}, {150, 0}},
     240,
     2,
     50,
     118,
     {{32, 0}, {32, 0}, {82, 0}}},
};

// The expected file is the input with three changes: the new table, the new record at the old
// place, and the tail joined on right behind it. With a shared record, as in the last case, both
// entries stay at 32 and the old length is 150 - 32 = 118, because an equal offset does not end a
// record.
TEST_F(Rewrite, ReplacingKeepsEveryOtherRecordAndBlockAndMovesTheirOffsets) {
  for (const ReplaceCase& c : kReplaceCases) {
    SCOPED_TRACE(c.name);
    const Bytes file = LayoutFile(c.table, c.length);
    const Bytes record = Record(c.recordLength);
    Files s(file, record);
    ASSERT_TRUE(ReplaceImage(*s.state, c.number, s.paths, false).ok);

    // The vector counts from 0 and image numbers from 1, hence the - 1. The new record starts
    // where the old one did, so this position serves both files.
    const size_t at = static_cast<size_t>(c.table[c.number - 1].first);
    const size_t tableEnd = 8 + 8 * c.table.size();
    const size_t rest = std::min(c.length, at + static_cast<size_t>(c.oldLength));
    const Bytes expected = Cat({Slice(file, 0, 8), TableBytes(c.newTable),
                                Slice(file, tableEnd, at), record, Slice(file, rest, c.length)});
    const Bytes out = ReadFileBytes(s.paths.output);
    EXPECT_EQ(out, expected);
    // Whatever an entry other than the replaced one points at holds the same bytes as before.
    for (size_t i = 0; i < c.table.size(); ++i) {
      for (auto [oldAt, newAt] : {std::pair{c.table[i].first, c.newTable[i].first},
                                  std::pair{c.table[i].second, c.newTable[i].second}}) {
        // Offset 0 means that the image has no block. An entry with the offset of the replaced
        // record now points at the new bytes, so comparing it with the old ones would fail.
        if (oldAt <= 0 || oldAt == c.table[c.number - 1].first) continue;
        // Keeps the 4-byte slice below inside the output; reading beyond it would be undefined.
        ASSERT_LT(static_cast<size_t>(newAt) + 4, out.size());
        EXPECT_EQ(Slice(out, newAt, newAt + 4), Slice(file, oldAt, oldAt + 4)) << "entry " << i;
      }
    }
  }
}

TEST_F(Rewrite, UseOldHeaderKeepsTheOld24HeaderBytesAndTheRecordLength) {
  const Bytes file = LayoutFile({{32, 0}, {132, 0}, {182, 0}}, 300);
  const Bytes record = Record(70);
  Files s(file, record);
  ASSERT_TRUE(ReplaceImage(*s.state, 2, s.paths, true).ok);
  const Bytes out = ReadFileBytes(s.paths.output);
  ASSERT_EQ(out.size(), 320u);
  // The first 24 bytes at 132 come from the old file and the rest from byte 24 of the record on.
  // The header is swapped, not added, so the record still takes 70 bytes and the tail starts at
  // 202.
  EXPECT_EQ(Slice(out, 132, 156), Slice(file, 132, 156));
  EXPECT_EQ(Slice(out, 156, 202), Slice(record, 24, 70));
  EXPECT_EQ(Slice(out, 202, 320), Slice(file, 182, 300));
}

TEST_F(Rewrite, ReplacingInTheLoadedFileTwiceWorksOnTheRefreshedTable) {
  const Table table = {{32, 0}, {132, 150}, {182, 0}};
  const Bytes file = LayoutFile(table, 300);
  // The loaded file itself is the target here. Image 2 gives up 18 bytes (132 to its block at 150)
  // for 70, so what lies behind moves by 52: the block to 202, image 3 to 234.
  Files s(file, Record(70), BigNewName);
  s.paths.output = s.paths.loaded;

  ASSERT_TRUE(ReplaceImage(*s.state, 2, s.paths, false).ok);
  const Bytes first = ReadFileBytes(s.paths.loaded);
  EXPECT_EQ(s.StateTable(), (Table{{32, 0}, {132, 202}, {234, 0}}));

  // The second replacement must give what a fresh load of the first result gives.
  ASSERT_TRUE(ReplaceImage(*s.state, 3, s.paths, false).ok);
  // Loads the bytes of the first result anew, so its state owes nothing to the earlier call. If
  // the first replacement left stale offsets in memory, the second would cut at 182 instead of 234
  // and the two outputs would differ.
  Files fresh(first, Record(70));
  ASSERT_TRUE(ReplaceImage(*fresh.state, 3, fresh.paths, false).ok);
  EXPECT_EQ(ReadFileBytes(s.paths.loaded), ReadFileBytes(fresh.paths.output));
  WorkingState reloaded;
  ASSERT_TRUE(LoadShpFile(reloaded, s.paths.loaded, kQuiet).status.ok);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(s.state->ImageOffsets[i], reloaded.ImageOffsets[i]);
    EXPECT_EQ(s.state->PaletteOffsets[i], reloaded.PaletteOffsets[i]);
  }
}

TEST_F(Rewrite, NextImageOffsetFindsTheFirstLaterGreaterOffsetWithinTheCount) {
  // Slot 0 holds the count of 4. The search follows table order and takes the first greater
  // offset, not the nearest: from 40 it stops at 100, although 60 comes later. From 60 it finds
  // 90.
  WorkingState s;
  s.ImageOffsets[0] = 4;
  const int32_t offsets[] = {40, 100, 60, 90, 500};  // entry 5 lies beyond the count
  for (int i = 0; i < 5; ++i) s.ImageOffsets[i + 1] = offsets[i];
  EXPECT_EQ(NextImageOffset(s, 1), 100);
  EXPECT_EQ(NextImageOffset(s, 3), 90);
  EXPECT_EQ(NextImageOffset(s, 2), std::nullopt) << "no later entry up to the count is greater";
  EXPECT_EQ(NextImageOffset(s, 4), std::nullopt);
  // Without a later greater offset the record ends at the given file length, here 777.
  EXPECT_EQ(OldRecordEnd(s, 2, 777), 777);
  EXPECT_EQ(OldRecordEnd(s, 3, 777), 90);
}

struct Refusal {
  const char* name;
  Table table;
  size_t length;
  int number;
  size_t recordLength;
  bool useOldHeader;
  const char* message;
};

TEST_F(Rewrite, ReplacingRefusesWhatHasNoSoundResultAndWritesNothing) {
  // The offset cases fail by their numbers: a table of two images ends at 24, so 4 lies inside it;
  // 300 is past the 200 bytes of the file; and a kept header at 190 would need bytes up to 214.
  // The record of 23 bytes misses the header length by one.
  const Refusal cases[] = {
      {"number 0", {{24, 0}, {100, 0}}, 200, 0, 40, false, "No image #0"},
      {"number past the count", {{24, 0}, {100, 0}}, 200, 3, 40, false, "No image #3"},
      {"table not ascending",
       {{100, 0}, {24, 0}},
       200,
       2,
       40,
       false,
       "The image offsets do not ascend up to image #2: image #1 lies behind it. Nothing was "
       "written."},
      {"record beyond the end",
       {{24, 0}, {300, 0}},
       200,
       2,
       40,
       false,
       "Image #2 lies at offset 300, outside the images of the file; nothing was written."},
      {"record inside the table",
       {{4, 0}, {100, 0}},
       200,
       1,
       40,
       false,
       "Image #1 lies at offset 4, outside the images of the file; nothing was written."},
      {"old header cut short",
       {{24, 0}, {190, 0}},
       200,
       2,
       40,
       true,
       "Image #2 lies at offset 190, outside the images of the file; nothing was written."},
      {"record shorter than a header",
       {{24, 0}, {100, 0}},
       200,
       2,
       23,
       false,
       "The new image record is shorter than its 24-byte header; nothing was written."},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = LayoutFile(c.table, c.length);
    Files s(file, Record(c.recordLength), BigNewName);
    const Table before = s.StateTable();
    // Each case runs with a separate output and with the loaded file as output, because a refusal
    // must come before anything is changed in either. Not even a scratch copy may exist
    // afterwards.
    for (const std::string& output : {s.dir.Path("other.shp"), s.paths.loaded}) {
      s.paths.output = output;
      const Status st = ReplaceImage(*s.state, c.number, s.paths, c.useOldHeader);
      EXPECT_FALSE(st.ok);
      EXPECT_EQ(st.message, c.message);
      EXPECT_FALSE(FileExists(s.dir.Path("other.shp")));
      EXPECT_FALSE(FileExists(s.paths.scratch));
      EXPECT_EQ(ReadFileBytes(s.paths.loaded), file);
      EXPECT_EQ(s.StateTable(), before);
    }
  }
}

TEST_F(Rewrite, AFileThatCannotBeOpenedOrWrittenIsReportedAndTheEarlierOutputStays) {
  const Bytes file = LayoutFile({{24, 0}, {100, 0}}, 200);
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  Files s(file, Record(40));
  const struct {
    const char* name;
    RewritePaths paths;
    // The byte limit counts across the files of one call. With 200 + 30, the 200-byte scratch copy
    // gets through and the output, 100 + 40 bytes long, breaks off after 30.
    OutputFaults faults;
    std::string message;
  } cases[] = {
      {"no record",
       {s.paths.loaded, s.dir.Path("none.sdf"), s.paths.scratch, s.paths.output},
       {},
       "Could not open file " + s.dir.Path("none.sdf") + "."},
      {"no loaded file",
       {s.dir.Path("gone.shp"), s.paths.record, s.paths.scratch, s.paths.output},
       {},
       "Could not open file " + s.dir.Path("gone.shp") + "."},
      {"scratch folder missing",
       {s.paths.loaded, s.paths.record, s.dir.Path("no/~temp.shp"), s.paths.output},
       {},
       "Could not open file " + s.dir.Path("no/~temp.shp") + "."},
      {"output folder missing",
       {s.paths.loaded, s.paths.record, s.paths.scratch, s.dir.Path("no/Bignew.shp")},
       {},
       "Could not open file " + s.dir.Path("no/Bignew.shp") + "."},
      {"scratch copy fails", s.paths, {-1, true}, WriteFailedMessage(s.paths.scratch)},
      {"output fails part way", s.paths, {200 + 30, false}, WriteFailedMessage(s.paths.output)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the copy that an earlier case may have left, so that the file count below belongs to
    // this case alone. Removing a file that does not exist is no error.
    std::filesystem::remove(s.paths.scratch);
    s.dir.Write(BigNewName, earlier);
    SetOutputFaultsForTesting(c.faults);
    const Status st = ReplaceImage(*s.state, 2, c.paths, false);
    SetOutputFaultsForTesting({});
    EXPECT_FALSE(st.ok);
    EXPECT_EQ(st.message, c.message);
    EXPECT_EQ(ReadFileBytes(s.paths.output), earlier);
    EXPECT_EQ(ReadFileBytes(s.paths.loaded), file);
    // Three files are expected: the loaded one, the record and the earlier output. The scratch
    // copy may stay and is then counted as a fourth.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir.path()), {}),
              3 + (FileExists(s.paths.scratch) ? 1 : 0))
        << "no temporary file is left behind";
  }
}

TEST_F(Rewrite, AFailedRewriteOfTheLoadedFileLeavesItAndItsTablesAsTheyWere) {
  const Bytes file = LayoutFile({{24, 0}, {100, 150}}, 200);
  Files s(file, Record(40), BigNewName);
  s.paths.output = s.paths.loaded;
  const Table before = s.StateTable();
  SetOutputFaultsForTesting({200 + 10, false});
  EXPECT_FALSE(ReplaceImage(*s.state, 1, s.paths, false).ok);
  // Set anew so that appending starts with the full limit and does not depend on what the
  // replacement before it used up.
  SetOutputFaultsForTesting({200 + 10, false});
  EXPECT_FALSE(AppendImage(*s.state, s.paths).ok);
  EXPECT_EQ(ReadFileBytes(s.paths.loaded), file);
  EXPECT_EQ(s.StateTable(), before);
  EXPECT_EQ(s.state->ImageCount(), 2);
}

TEST_F(Rewrite, AppendsToTwoImagesAsInTheWorkedExample) {
  // A third entry makes the table 8 bytes longer, so each offset that is not 0 grows by 8: 124
  // becomes 132 and the block 200 becomes 208. The new record goes to the end, at 260 + 8 = 268,
  // and shares the block of the last image. The size is 260 + 8 + 90 = 358.
  const Bytes file = LayoutFile({{24, 0}, {124, 200}}, 260);
  const Bytes record = Record(90);
  Files s(file, record);
  ASSERT_TRUE(AppendImage(*s.state, s.paths).ok);
  Bytes head = {'1', '.', '1', '0'};
  PutLong(head, 3);
  const Bytes expected =
      Cat({head, TableBytes({{32, 0}, {132, 208}, {268, 208}}), Slice(file, 24, 260), record});
  EXPECT_EQ(expected.size(), 358u);
  EXPECT_EQ(ReadFileBytes(s.paths.output), expected);
  EXPECT_EQ(s.state->ImageCount(), 2) << "another output leaves the tables alone";
}

TEST_F(Rewrite, AppendingToAFileWithoutImagesGivesTheNewImageNoBlock) {
  // The file is its 8 leading bytes alone. One entry brings the table end to 16, where the record
  // starts, and with no earlier image to share a block with, the block offset is 0. The unusual
  // tag must come through unchanged.
  Bytes file = {'X', 'Y', 'Z', 'W'};
  PutLong(file, 0);
  const Bytes record = Record(30);
  Files s(file, record);
  ASSERT_TRUE(AppendImage(*s.state, s.paths).ok);
  Bytes expected = {'X', 'Y', 'Z', 'W'};
  PutLong(expected, 1);
  PutLong(expected, 16);
  PutLong(expected, 0);
  EXPECT_EQ(ReadFileBytes(s.paths.output), Cat({expected, record}));
}

TEST_F(Rewrite, AppendingTwiceAddsOneImageUnlessTheOutputIsTheLoadedFile) {
  const Bytes file = LayoutFile({{24, 0}, {124, 200}}, 260);
  const Bytes record = Record(90);
  Files s(file, record);
  ASSERT_TRUE(AppendImage(*s.state, s.paths).ok);
  const Bytes once = ReadFileBytes(s.paths.output);
  // The input is still the file with two images, so the same output is written again rather than
  // extended.
  ASSERT_TRUE(AppendImage(*s.state, s.paths).ok);
  EXPECT_EQ(ReadFileBytes(s.paths.output), once);

  // The state still holds two images while this file has three. The count of 4 below can only come
  // from the file, so appending reads the table there.
  s.paths.loaded = s.paths.output;
  ASSERT_TRUE(AppendImage(*s.state, s.paths).ok);
  const Bytes twice = ReadFileBytes(s.paths.output);
  ASSERT_EQ(twice.size(), once.size() + 8 + 90);
  EXPECT_EQ(twice[4], 4);
  // Offsets that moved by 8 the first time move by 8 again, such as 24 to 32 to 40. The newest
  // record starts at 358 + 8 = 366.
  EXPECT_EQ(Slice(twice, 8, 40), TableBytes({{40, 0}, {140, 216}, {276, 216}, {366, 216}}));
  EXPECT_EQ(Slice(twice, 40, 40 + once.size() - 32), Slice(once, 32, once.size()));
  EXPECT_EQ(Slice(twice, twice.size() - 90, twice.size()), record);
  // The tables follow the file they were read from.
  WorkingState reloaded;
  ASSERT_TRUE(LoadShpFile(reloaded, s.paths.output, kQuiet).status.ok);
  EXPECT_EQ(s.state->ImageCount(), 4);
  EXPECT_EQ(s.state->MaxHeight, reloaded.MaxHeight);
  EXPECT_EQ(s.state->MaxWidth, reloaded.MaxWidth);
  // Starts at slot 0, so the count is compared along with the offsets.
  for (int i = 0; i <= 4; ++i) {
    EXPECT_EQ(s.state->ImageOffsets[i], reloaded.ImageOffsets[i]);
    EXPECT_EQ(s.state->PaletteOffsets[i], reloaded.PaletteOffsets[i]);
  }
}

TEST_F(Rewrite, AppendingRefusesAFileItCannotExtendSoundly) {
  Bytes negative = {'1', '.', '1', '0'};
  PutLong(negative, -1);
  // Declares three images, whose table would end at byte 32, but the file stops after 12 bytes.
  Bytes cutShort = {'1', '.', '1', '0'};
  PutLong(cutShort, 3);
  PutLong(cutShort, 32);
  // A complete table with the greatest allowed count. Its entries all point at the end of the
  // table, where the file ends too, so the count is what stands in the way.
  Bytes full = {'1', '.', '1', '0'};
  PutLong(full, kMaxImages);
  for (int i = 0; i < kMaxImages; ++i) {
    PutLong(full, 8 + 8 * kMaxImages);
    PutLong(full, 0);
  }
  const struct {
    const char* name;
    Bytes file;
    size_t recordLength;
    std::string message;
  } cases[] = {
      {"too short", {'1', '.', '1'}, 40, "is too short to be a shp file; nothing was written."},
      {"negative count", negative, 40,
       "declares a negative number of images; nothing was written."},
      {"table cut short", cutShort, 40, "is cut short; nothing was written."},
      {"already full", full, 40,
       "already holds 10000 images, the most Kestrup can load; nothing was written."},
      {"record too short", negative, 10,
       "The new image record is shorter than its 24-byte header; nothing was written."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const RewritePaths paths{dir.Write("in.shp", c.file),
                             dir.Write("r.sdf", Record(c.recordLength)), dir.Path("~temp.shp"),
                             dir.Path("out.shp")};
    // Nothing is loaded into this state, as appending takes the count and the table from the file.
    WorkingState state;
    const Status st = AppendImage(state, paths);
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.message.find(c.message), std::string::npos) << st.message;
    EXPECT_FALSE(FileExists(paths.output));
    EXPECT_FALSE(FileExists(paths.scratch));
  }
}

}  // namespace
}  // namespace kestrup
