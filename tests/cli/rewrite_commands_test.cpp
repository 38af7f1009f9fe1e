/*
 * Runs kestrup-cli's replace, append, sp-show and sp-write commands on small files built in memory
 * and checks exit codes, printed lines and the exact bytes written. The expected bytes are worked
 * out from the offset table of the input file, so a rewrite must move the offsets together with
 * the data. Each test gets a folder of its own; the splicing tests first let the CLI convert a
 * bitmap into a record there. Listing that folder afterwards shows that a command left no stray
 * file, whether it succeeded or refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/program_text.h"
#include "core/shp_load.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::CliResult;
using testing::Lines;
using testing::MakeHeader;
using testing::PutLong;
using testing::ReadFileBytes;
using testing::RunCli;
using LineList = std::vector<std::string>;

// Sets the header and the coded lines alone; a test that wants a palette block adds it to the
// result.
testing::FixtureImage Image(const ShpImageHeader& h, const Bytes& codes) {
  testing::FixtureImage img;
  img.header = h;
  img.codes = codes;
  return img;
}

// Copies the half-open range from up to, but not including, to. Nothing is checked, so both must
// lie within b and from must not exceed to.
Bytes Slice(const Bytes& b, size_t from, size_t to) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

// Reads four bytes, lowest first, as a signed number: 44, 1, 0, 0 gives 300 and four bytes of 255
// give -1. The top byte is made unsigned before the shift because a value of 128 or more would not
// fit a signed int.
int32_t LongAt(const Bytes& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                              static_cast<uint32_t>(b[at + 3]) << 24);
}

class RewriteCommands : public ::testing::Test {
 protected:
  // Three images; the second with a palette block right behind its record.
  Bytes ThreeImages() {
    testing::FixtureImage second = Image(MakeHeader(3, 2, 0, 0, 2, 1), {6, 5, 0, 6, 6, 0});
    second.hasPalette = true;
    second.palette = {{5, 63, 0, 0}};
    return testing::BuildShp({Image(MakeHeader(2, 1, 0, 0, 1, 0), {4, 1, 0}), second,
                              Image(MakeHeader(1, 1, 0, 0, 0, 0), {2, 9, 0})});
  }
  // A record converted from a 2 x 2 bitmap by the CLI itself.
  std::string ConvertedRecord() {
    const std::string bmp =
        dir.Write("in.bmp", testing::Bmp24({{{255, 0, 0}, {0, 0, 255}}, {{0, 255, 0}, {9, 9, 9}}}));
    const std::string record = dir.Path("New_shp.sdf");
    // Both the bitmap and the record stay in the folder, so tests that call this must name them in
    // ExpectOnly.
    const CliResult r = RunCli({"convert", bmp, "--record", record});
    // EXPECT and not ASSERT, because gtest's fatal checks return without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return record;
  }
  // Nothing but the named files is left in the folder (no scratch or temporary file).
  void ExpectOnly(std::vector<std::string> names) {
    // The order of a directory listing is unspecified, so both lists are sorted before they are
    // compared.
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names);
  }
  testing::TempDir dir;
};

TEST_F(RewriteCommands, ReplaceSplicesAConvertedRecordIntoTheFile) {
  const Bytes file = ThreeImages();
  const std::string shp = dir.Write("a.shp", file);
  const std::string record = ConvertedRecord();
  const Bytes rec = ReadFileBytes(record);
  const std::string out = dir.Path("out.shp");

  const CliResult r = RunCli({"replace", shp, "2", record, "-o", out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  const Bytes o = ReadFileBytes(out);
  // The offset table starts at byte 8 with 8 bytes an image: the record's offset, then that of its
  // palette block. Image 2 therefore has its pair at 16 and 20, and image 3 starts its pair at 24.
  const int32_t at2 = LongAt(file, 16), block = LongAt(file, 20), at3 = LongAt(file, 24);
  // The palette block lies right behind the old record, so block - at2 is that record's size. If a
  // record of 50 bytes took the place of one of 30, everything behind it would move by 20.
  const int32_t delta = static_cast<int32_t>(rec.size()) - (block - at2);
  EXPECT_EQ(Slice(o, 0, 8), Slice(file, 0, 8));
  // The replaced image keeps its own offset; only what follows it moves.
  EXPECT_EQ(LongAt(o, 16), at2);
  EXPECT_EQ(LongAt(o, 20), block + delta);
  EXPECT_EQ(LongAt(o, 24), at3 + delta);
  // From the end of the table, 8 + 3 * 8 = 32, to image 2 lies the first image, which must be
  // untouched.
  EXPECT_EQ(Slice(o, 32, at2), Slice(file, 32, at2));
  EXPECT_EQ(Slice(o, at2, at2 + rec.size()), rec);
  // The palette block and image 3 follow the new record byte for byte, only shifted.
  EXPECT_EQ(Slice(o, at2 + rec.size(), o.size()), Slice(file, block, file.size()));
  ExpectOnly({"a.shp", "in.bmp", "New_shp.sdf", "out.shp"});

  const CliResult old = RunCli({"replace", shp, "2", record, "-o", out, "--old-header"});
  EXPECT_EQ(old.exitCode, 0) << old.err;
  // With --old-header the 24-byte image header in front of the coded lines stays that of the
  // replaced image instead of coming from the record.
  EXPECT_EQ(Slice(ReadFileBytes(out), at2, at2 + 24), Slice(file, at2, at2 + 24));
}

// A picture given to replace or append is converted in memory: the file written is the one its
// converted record gives, and no other file appears beside the output, also in place.
TEST_F(RewriteCommands, PicturesAreSplicedWithNoFileBesideTheOutput) {
  const std::string shp = dir.Write("a.shp", ThreeImages());
  const std::string record = ConvertedRecord();
  const std::string picture = dir.Path("in.bmp");
  // Image 3 has no block and another frame size: the picture converts as convert --record does.
  for (const std::string command : {"replace", "append"}) {
    SCOPED_TRACE(command);
    // Both runs share the start of the command line and differ only in the input and output. Only
    // replace takes an image number, so it is added before the list is copied.
    std::vector<std::string> viaPicture = {command, shp};
    if (command == "replace") viaPicture.push_back("3");
    std::vector<std::string> viaRecord = viaPicture;
    viaPicture.insert(viaPicture.end(), {picture, "-o", dir.Path("p.shp")});
    viaRecord.insert(viaRecord.end(), {record, "-o", dir.Path("r.shp")});
    const CliResult p = RunCli(viaPicture);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    ASSERT_EQ(RunCli(viaRecord).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(dir.Path("p.shp")), ReadFileBytes(dir.Path("r.shp")));
    // The second round writes over p.shp and r.shp, so the same five names are right for both
    // commands.
    ExpectOnly({"a.shp", "in.bmp", "New_shp.sdf", "p.shp", "r.shp"});
  }
  const Bytes before = ReadFileBytes(dir.Path("p.shp"));
  // Input and output are the same path here, with p.shp still holding the result of the append
  // round.
  const CliResult inPlace = RunCli({"append", dir.Path("p.shp"), picture, "-o", dir.Path("p.shp")});
  ASSERT_EQ(inPlace.exitCode, 0) << inPlace.err;
  EXPECT_GT(ReadFileBytes(dir.Path("p.shp")).size(), before.size());
  ExpectOnly({"a.shp", "in.bmp", "New_shp.sdf", "p.shp", "r.shp"});
}

TEST_F(RewriteCommands, ReplaceAndAppendMayRewriteTheLoadedFileItself) {
  const Bytes file = ThreeImages();
  const std::string shp = dir.Write(BigNewName, file);
  const std::string record = ConvertedRecord();
  const size_t recordSize = ReadFileBytes(record).size();

  // The second round reads what the first one wrote, so a rewrite that leaves a damaged file shows
  // up here. Replacing image 3 by the same record again must not change the size.
  for (int round = 0; round < 2; ++round) {
    const CliResult r = RunCli({"replace", shp, "3", record, "-o", shp});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  const Bytes replaced = ReadFileBytes(shp);
  // Image 3 is the last one, so the file must end exactly where the new record does, with nothing
  // of an earlier version behind it.
  EXPECT_EQ(replaced.size(), static_cast<size_t>(LongAt(file, 24)) + recordSize);

  for (int round = 0; round < 2; ++round) {
    const CliResult r = RunCli({"append", shp, record, "-o", shp});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  const Bytes appended = ReadFileBytes(shp);
  EXPECT_EQ(LongAt(appended, 4), 5);
  // Entry 5 of the table is at 8 + 8 * 4 = 40. Each append adds an 8-byte entry that pushes all
  // data back, so the fifth record starts after the replaced file, the first appended record and
  // two new entries.
  EXPECT_EQ(LongAt(appended, 8 + 8 * 4),
            static_cast<int32_t>(replaced.size() + 8 + recordSize + 8));
  EXPECT_EQ(Slice(appended, appended.size() - recordSize, appended.size()), ReadFileBytes(record));
  WorkingState loaded;
  // Reading the result with the program's own loader checks that the table and records fit
  // together as a whole, beyond the offsets picked out above.
  ASSERT_TRUE(LoadShpFile(loaded, shp, [](const std::string&) {}).status.ok);
  EXPECT_EQ(loaded.ImageCount(), 5);
  ExpectOnly({BigNewName, "in.bmp", "New_shp.sdf"});
}

TEST_F(RewriteCommands, RefusalsWriteNothing) {
  const Bytes file = ThreeImages();
  const std::string shp = dir.Write("a.shp", file);
  const std::string record = ConvertedRecord();
  const std::string out = dir.Path("out.shp");
  const std::string missing = dir.Path("none.sdf");
  // Exit code 1 stands for a command that was understood but could not be done, 2 for a wrong
  // command line, which also prints the usage line.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    LineList out, err;
  } cases[] = {
      {{"replace", shp, "4", record, "-o", out}, 1, {}, {"No image #4"}},
      {{"replace", shp, "0", record, "-o", out}, 1, {}, {"No image #0"}},
      {{"replace", shp, "2", missing, "-o", out},
       1,
       {},
       {"Could not open file " + missing + ".", missing + ": No such file or directory"}},
      {{"append", shp, missing, "-o", out},
       1,
       {},
       {"Could not open file " + missing + ".", missing + ": No such file or directory"}},
      {{"replace", shp, "two", record, "-o", out},
       2,
       {},
       {"kestrup-cli replace: N must be a whole number: two",
        "usage: kestrup-cli [--palette FILE.pal] replace SHP N INPUT -o OUT [--no-flash] "
        "[--old-header]"}},
      {{"append", shp, record},
       2,
       {},
       {"kestrup-cli append: --output is required",
        "usage: kestrup-cli [--palette FILE.pal] append SHP INPUT -o OUT [--no-flash]"}},
  };
  for (const auto& c : cases) {
    // The third argument is the image number for replace and the input for append, enough to tell
    // most cases apart in a failure.
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(Lines(r.out), c.out);
    EXPECT_EQ(Lines(r.err), c.err);
    // Checked after every case: the input file keeps its bytes, and out.shp must not appear in the
    // folder.
    EXPECT_EQ(ReadFileBytes(shp), file);
    ExpectOnly({"a.shp", "in.bmp", "New_shp.sdf"});
  }
}

// An SP icon: Left -3, Top -2, XOffs 65535, YOffs -1; 15 stored lines, the first 20 pixels wide.
Bytes SpIconFile() {
  ShpImageHeader h = MakeHeader(30, 20, -3, -2, 40, 50);
  // Both offsets come from this one field. With all bits set, the X part prints unsigned as 65535
  // and the Y part signed as -1.
  h.XYOffs = -1;
  // The first line skips 18 pixels and draws 2, which gives the 20 columns that sp-show counts.
  // The loop adds 14 more lines for a height of 15.
  Bytes codes = {1, 18, 4, 5, 0};
  for (int i = 1; i < 15; ++i) codes.insert(codes.end(), {6, 5, 0});
  return testing::BuildShp({Image(h, codes), Image(MakeHeader(1, 1, 0, 0, 0, 0), {2, 5, 0})});
}

TEST_F(RewriteCommands, SpShowPrintsTheMemoLinesAndTheOldAndNewHeader) {
  const std::string shp = dir.Write("sp.shp", SpIconFile());
  const std::string mag = dir.Path("mag.bmp");
  const CliResult r = RunCli({"sp-show", shp, "1", "-o", mag});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Each pair is the stored value and the proposed one. Right becomes Left + columns - 1 = -3 + 20
  // - 1 = 16 and Bottom becomes Top + lines - 1 = -2 + 15 - 1 = 12, in place of the stored 40 and
  // 50.
  EXPECT_EQ(Lines(r.out),
            (LineList{"#1 SP Icon", "cols 20, lines 15", "X Size 19 19", "Y Size 29 29",
                      "X Offs 65535 65535", "Y Offs -1 -1", "Left -3 -3", "Top -2 -2",
                      "Right 40 16", "Bottom 50 12", "Width 20", "Height 15"}));
  // A 264 x 264 bottom-up bitmap: the column guide at x = 10, the row guide at y = 7.
  const Bytes bmp = ReadFileBytes(mag);
  // The two bitmap headers take 54 bytes. A row is 264 * 3 = 792 bytes, a multiple of 4, so no
  // padding is added.
  ASSERT_EQ(bmp.size(), 54u + 264 * 264 * 3);
  EXPECT_EQ(LongAt(bmp, 18), 264);
  EXPECT_EQ(LongAt(bmp, 22), 264);
  // Rows are stored from the bottom up and colours as blue, green, red, so the line is flipped and
  // the bytes are turned round to give red, green, blue.
  const auto pixel = [&bmp](int x, int y) {
    const size_t at = 54 + static_cast<size_t>(263 - y) * 264 * 3 + static_cast<size_t>(x) * 3;
    return Bytes{bmp[at + 2], bmp[at + 1], bmp[at]};
  };
  EXPECT_EQ(pixel(10, 200), (Bytes{0, 255, 255}));
  EXPECT_EQ(pixel(200, 7), (Bytes{0, 255, 255}));
  EXPECT_EQ(pixel(0, 0), (Bytes{255, 225, 225})) << "a skipped pixel in the key colour";

  const CliResult none = RunCli({"sp-show", shp, "12"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(none.out.empty());
  EXPECT_EQ(Lines(none.err), LineList{"No image #12"});
}

TEST_F(RewriteCommands, SpWriteWritesTheHeaderAndRefusesBadTextFirst) {
  const Bytes file = SpIconFile();
  const std::string shp = dir.Write("sp.shp", file);
  // In the order in which sp-show prints them, from X Size to Bottom. The first six equal what the
  // file already holds; only the last two are new.
  const std::vector<std::string> values = {"19", "29", "65535", "-1", "-3", "-2", "16", "12"};
  const auto args = [&](const std::string& n, std::vector<std::string> v) {
    std::vector<std::string> a = {"sp-write", shp, n};
    a.insert(a.end(), v.begin(), v.end());
    return a;
  };
  std::vector<std::string> bad = values;
  // Index 5 is the Top value. A number with trailing letters must be refused as a whole, not read
  // as -2.
  bad[5] = "-2x";
  CliResult r = RunCli(args("1", bad));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(Lines(r.err)[0], "kestrup-cli sp-write: TOP must be a whole number: -2x");
  r = RunCli(args("3", values));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.err), LineList{"No image #3"});
  // Compared after both refusals, so neither the bad text nor the missing image may have touched
  // the file.
  EXPECT_EQ(ReadFileBytes(shp), file);

  r = RunCli(args("1", values));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Bytes expected = file;
  // The header lies at 24; Right at its byte 16, Bottom at its byte 20.
  const Bytes rightBottom = {16, 0, 0, 0, 12, 0, 0, 0};
  // The count and table take 8 + 2 * 8 = 24 bytes, which puts the first header at 24 and Right at
  // 40. These 8 bytes must be the only difference in the file.
  std::copy(rightBottom.begin(), rightBottom.end(), expected.begin() + 24 + 16);
  EXPECT_EQ(ReadFileBytes(shp), expected);
  r = RunCli({"sp-show", shp, "1"});
  // The stored values now match the proposed ones, so both columns agree.
  EXPECT_EQ(Lines(r.out)[8], "Right 16 16");
  EXPECT_EQ(Lines(r.out)[9], "Bottom 12 12");
}

}  // namespace
}  // namespace kestrup
