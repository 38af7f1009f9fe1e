/*
 * Checks the scan that decodes an SP image without trusting its header box, the display that
 * proposes a corrected box from the scan, the stepping of the guide values, and the writing of a
 * corrected header. The scan walks code bytes from behind the 24-byte header to the next image or
 * the end of the file and leaves the pixels and the measured sizes in a WorkingState. SpShow turns
 * those sizes into new right and bottom values, and WriteSpHeader puts eight header values into
 * the file. Both rely on tables filled by an earlier load.
 */
#include "core/sp_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/file_output.h"
#include "core/shp_load.h"
#include "core/shp_reader.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::FixtureImage;
using testing::MakeHeader;
using testing::PutLong;
using testing::ReadFileBytes;
using testing::TempDir;

// An image without palette block.
FixtureImage Image(const ShpImageHeader& h, const Bytes& codes) {
  FixtureImage img;
  img.header = h;
  img.codes = codes;
  return img;
}

// A file of two images whose second one starts at `secondAt`: image 1's header at 24, its code
// bytes from 48 on, zero bytes up to `secondAt`, then 24 zero header bytes and `after`.
Bytes TwoImages(const Bytes& codes, int32_t secondAt, const Bytes& after = {}) {
  Bytes b = {'1', '.', '1', '0'};
  PutLong(b, 2);
  PutLong(b, 24);
  PutLong(b, 0);
  PutLong(b, secondAt);
  PutLong(b, 0);
  testing::PutHeader(b, MakeHeader(8, 8, 0, 0, 7, 7));
  b.insert(b.end(), codes.begin(), codes.end());
  // Codes may reach past `secondAt`, so the size is never brought below what is already there.
  // With 5 codes and `secondAt` 52 the codes end at 53 and the file at 76, and the code byte at 52
  // stays where the second header begins.
  b.resize(std::max<size_t>(b.size(), static_cast<size_t>(secondAt) + 24));
  b.insert(b.end(), after.begin(), after.end());
  return b;
}

// Runs the scan of image n over the bytes, with the tables read from them.
std::unique_ptr<WorkingState> Scan(const Bytes& file, int n) {
  auto s = std::make_unique<WorkingState>();
  ByteSource in = ByteSource::FromMemory(file);
  // Skips the tag. The count goes to slot 0, which ImageCount relies on in the loop, and the
  // offsets of image 1 start at slot 1.
  in.Seek(4);
  s->ImageOffsets[0] = in.ReadLong();
  for (int i = 1; i <= s->ImageCount(); ++i) {
    s->ImageOffsets[i] = in.ReadLong();
    s->PaletteOffsets[i] = in.ReadLong();
  }
  // The scan stores only the pixels it meets, so the frame has to be set to 255 first; skipped
  // pixels keep that value.
  ClearFrame(*s);
  ScanSpImage(in, *s, n);
  return s;
}

TEST(ScanSpImage, MeasuresLinesAndTheWidestLineIgnoringTheHeaderBox) {
  // Line 0: 3 skipped then 4 of index 9 (7 pixels); line 1: a literal of 2; line 2: empty.
  const Bytes codes = {1, 3, 8, 9, 0, 5, 20, 21, 0, 0};
  auto s = Scan(TwoImages(codes, 48 + static_cast<int32_t>(codes.size())), 1);
  EXPECT_EQ(s->SpScanWidth, 7);
  // Three end codes give three lines, while DecodedLines goes by the lowest line that holds a
  // pixel. The empty third line therefore counts in the first number and not in the second.
  EXPECT_EQ(s->SpScanLines, 3);
  EXPECT_EQ(s->FramePixel(2, 0), 255);
  EXPECT_EQ(s->FramePixel(3, 0), 9);
  EXPECT_EQ(s->FramePixel(6, 0), 9);
  EXPECT_EQ(s->FramePixel(0, 1), 20);
  EXPECT_EQ(s->FramePixel(1, 1), 21);
  EXPECT_EQ(s->DecodedCols, 7);
  EXPECT_EQ(s->DecodedLines, 2);
}

TEST(ScanSpImage, StopsAtTheCodeByteThatLiesAtTheNextImage) {
  // 48: run of 3, 50: EndOfLine, 51: run of 2 whose index byte lies at 52.
  const Bytes codes = {6, 9, 0, 4, 7};
  // Only the position of the code byte is held against the next image. The run code at 51 lies
  // before 52 and is carried out, although its index byte lies at 52. With the next image at 51
  // the same code is no longer reached.
  auto acted = Scan(TwoImages(codes, 52), 1);
  EXPECT_EQ(acted->FramePixel(1, 1), 7) << "its operand is read past the next image's offset";
  EXPECT_EQ(acted->SpScanLines, 1);
  EXPECT_EQ(acted->SpScanWidth, 3);
  EXPECT_EQ(acted->DecodedLines, 2) << "a line without its EndOfLine is stored but not counted";

  auto stopped = Scan(TwoImages(codes, 51), 1);
  EXPECT_EQ(stopped->FramePixel(0, 1), 255);
  EXPECT_EQ(stopped->SpScanLines, 1);
  EXPECT_EQ(stopped->DecodedLines, 1);
}

TEST(ScanSpImage, AnImageStoredAfterTheNextOneStoresNothing) {
  // Image 2 at 24 (header and a run), image 1 behind it at 60.
  Bytes file = {'1', '.', '1', '0'};
  // The next offset in the table, 24, is smaller than where the codes of image 1 start, 60 + 24 =
  // 84. The scan is therefore over before its first code, though valid codes lie there.
  PutLong(file, 2);
  for (int32_t v : {60, 0, 24, 0}) PutLong(file, v);
  testing::PutHeader(file, MakeHeader(1, 1, 0, 0, 0, 0));
  file.insert(file.end(), {2, 5, 0});
  file.resize(60);
  testing::PutHeader(file, MakeHeader(3, 1, 0, 0, 2, 0));
  file.insert(file.end(), {6, 9, 0});
  auto s = Scan(file, 1);
  EXPECT_EQ(s->SpScanWidth, 0);
  EXPECT_EQ(s->SpScanLines, 0);
  EXPECT_EQ(s->DecodedCols, 0);
  EXPECT_EQ(s->FramePixel(0, 0), 255);
}

TEST(ScanSpImage, TheLastImageRunsToTheEndOfTheFile) {
  const struct {
    const char* name;
    Bytes codes;
    // Width counts a line that lacks its end code, lines does not: the single code 6 at the end of
    // the file gives width 3 and 0 lines. In the last case 5 skipped and 2 drawn pixels make 7,
    // and the unfinished literal of 3 changes neither width nor line count.
    int width, lines, decodedCols;
  } cases[] = {
      {"bytes behind the data are codes too", {2, 5, 0, 4, 6, 0}, 2, 2, 2},
      {"end of file after a run stores its pixels", {6}, 3, 0, 3},
      {"a skip of 0 adds nothing", {1, 0, 0}, 0, 1, 0},
      {"a literal cut short stores 255s", {1, 5, 4, 9, 0, 7}, 7, 1, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FixtureImage img = Image(MakeHeader(4, 4, 0, 0, 3, 3), c.codes);
    const Bytes file = testing::BuildShp({img});
    auto s = Scan(file, 1);
    EXPECT_EQ(s->SpScanWidth, c.width);
    EXPECT_EQ(s->SpScanLines, c.lines);
    EXPECT_EQ(s->DecodedCols, c.decodedCols);
  }
}

TEST(ScanSpImage, DropsStoresOutsideTheFrameButCountsThem) {
  Bytes codes;
  for (int i = 0; i < 6; ++i) codes.insert(codes.end(), {254, 3});  // 762 pixels of index 3
  codes.insert(codes.end(), 500, 0);
  codes.insert(codes.end(), {4, 8});  // 2 pixels on line 500
  const FixtureImage img = Image(MakeHeader(4, 4, 0, 0, 3, 3), codes);
  auto s = Scan(testing::BuildShp({img}), 1);
  EXPECT_EQ(s->SpScanWidth, 762);
  EXPECT_EQ(s->SpScanLines, 500);
  EXPECT_EQ(s->DecodedCols, 762);
  EXPECT_EQ(s->DecodedLines, 501);
  EXPECT_EQ(s->FramePixel(639, 0), 3);
  EXPECT_EQ(s->FramePixel(0, 479), 255);
  EXPECT_EQ(s->FramePixel(1, 0), 3);
  EXPECT_EQ(s->FramePixel(1, 20), 255) << "line 500 must not wrap into the next column";
}

const ReportSink kQuiet = [](const std::string&) {};

// A loaded file of two images: image 1 with the given header and codes, image 2 a small one
// with a palette block that image 1's entry names too.
struct ShowFile {
  TempDir dir;
  std::unique_ptr<WorkingState> state = std::make_unique<WorkingState>();
  std::vector<std::string> lines;
  std::string path;

  ShowFile(const ShpImageHeader& h, const Bytes& codes) {
    FixtureImage second = Image(MakeHeader(1, 1, 0, 0, 0, 0), {2, 5, 0});
    second.hasPalette = true;
    second.palette = {{5, 10, 20, 30}};
    Bytes file = testing::BuildShp({Image(h, codes), second});
    // The table entry of image 2 starts at 16 and its block offset at 20; that of image 1 has its
    // block offset at 12. Copying the four bytes makes both images name the same block before the
    // file is written.
    std::copy(file.begin() + 20, file.begin() + 24, file.begin() + 12);
    path = dir.Write("sp.shp", file);
    // EXPECT and not ASSERT, since a constructor cannot hold the return that ASSERT brings with
    // it.
    EXPECT_TRUE(LoadShpFile(*state, path, kQuiet).status.ok);
  }
  SpShowOutcome Show(int n, bool fullPal = false) {
    // Emptied before each call, so `lines` holds the report of the latest call alone.
    lines.clear();
    return SpShow(*state, n, fullPal, [this](const std::string& l) { lines.push_back(l); });
  }
};

// 15 lines: the first 20 pixels wide (18 skipped, 2 of index 5), the others 3 of index 5.
Bytes SpIconCodes() {
  Bytes codes = {1, 18, 4, 5, 0};
  for (int i = 1; i < 15; ++i) codes.insert(codes.end(), {6, 5, 0});
  return codes;
}

TEST(SpShow, ProposesTheBoxFromTheStoredPictureOfAnSpIcon) {
  ShpImageHeader h = MakeHeader(30, 20, -3, -2, 40, 50);
  h.XYOffs = -1;  // XOffs 65535, YOffs -1
  ShowFile f(h, SpIconCodes());
  const SpShowOutcome o = f.Show(1);
  ASSERT_TRUE(o.status.ok);
  ASSERT_TRUE(o.shown);
  EXPECT_EQ(f.lines, (std::vector<std::string>{"#1 SP Icon", "cols 20, lines 15"}));
  EXPECT_EQ(o.oldValues, (SpHeaderValues{19, 29, 65535, -1, -3, -2, 40, 50}));
  // Only right and bottom change. They follow from the kept left and top and the scanned size: -3
  // + 20 - 1 = 16 and -2 + 15 - 1 = 12.
  EXPECT_EQ(o.newValues, (SpHeaderValues{19, 29, 65535, -1, -3, -2, 16, 12}));
  EXPECT_EQ(o.width, 20);
  EXPECT_EQ(o.height, 15);
  EXPECT_EQ(f.state->FramePixel(18, 0), 5) << "stored from column 0, header box ignored";
  // The block stores 10, 20, 30 for index 5, and the palette in use holds four times these values.
  EXPECT_EQ(f.state->CurPal[5], (Rgb{40, 80, 120})) << "the image's own block";

  f.Show(1, true);
  EXPECT_EQ(f.state->CurPal, f.state->FullPal);
}

// Showing from the file's bytes through a session, a large image and then smaller ones, gives what
// Show from the file gives: the same outcome, report lines, palette and the whole frame.
TEST(SpShow, FromBytesThroughASessionShowsAsFromTheFile) {
  ShowFile f(MakeHeader(30, 20, -3, -2, 40, 50), SpIconCodes());
  const Bytes bytes = ReadFileBytes(f.path);
  ByteSource in = ByteSource::FromMemory(bytes);
  auto viaSession = std::make_unique<WorkingState>();
  ASSERT_TRUE(LoadShpFile(*viaSession, f.path, kQuiet).status.ok);
  // A session that assumed an empty frame at its first use would leave some of these 7s, and the
  // comparison of whole frames would find them.
  viaSession->ShpFrame.fill(7);  // whatever an earlier use left
  ShowSession session;
  // Going from the picture of 20 by 15 to that of a single pixel shows whether old pixels are
  // cleared. The numbers 3 and 0 do not exist in the file; a refusal in between must leave both
  // states alike and the session usable.
  for (int n : {1, 2, 3, 2, 1, 0, 2}) {
    SCOPED_TRACE(n);
    for (bool fullPal : {false, true}) {
      const SpShowOutcome fromFile = f.Show(n, fullPal);
      std::vector<std::string> lines;
      const SpShowOutcome fromBytes = SpShow(
          *viaSession, in, n, fullPal, [&lines](const std::string& l) { lines.push_back(l); },
          session);
      EXPECT_EQ(fromBytes.shown, fromFile.shown);
      EXPECT_EQ(fromBytes.oldValues, fromFile.oldValues);
      EXPECT_EQ(fromBytes.newValues, fromFile.newValues);
      EXPECT_EQ(std::tie(fromBytes.width, fromBytes.height),
                std::tie(fromFile.width, fromFile.height));
      EXPECT_EQ(lines, f.lines);
      EXPECT_EQ(viaSession->CurPal, f.state->CurPal);
      EXPECT_TRUE(viaSession->ShpFrame == f.state->ShpFrame);
    }
  }
}

TEST(SpShow, AcceptsOnlyImagesInsideTheViewersWindow) {
  // A left of -100 and a top of 481 are still accepted, while a left of 642 or a top of -101 is
  // answered like a missing image. With left and top both 0 the image is shown, but the line
  // naming it an SP icon is not reported.
  const struct {
    int left, top;
    bool shown;
    std::vector<std::string> lines;
  } cases[] = {
      {-100, 481, true, {"#1 SP Icon", "cols 20, lines 15"}},
      {0, 0, true, {"cols 20, lines 15"}},
      {642, 0, false, {"No image #1"}},
      {0, -101, false, {"No image #1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + ", " + std::to_string(c.top));
    ShowFile f(MakeHeader(30, 20, c.left, c.top, 40, 50), SpIconCodes());
    const SpShowOutcome o = f.Show(1);
    EXPECT_EQ(o.shown, c.shown);
    EXPECT_EQ(f.lines, c.lines);
    if (c.left == 0 && c.top == 0) {
      // With left and top 0 the box ends at 0 + 20 - 1 = 19 and 0 + 15 - 1 = 14.
      EXPECT_EQ(o.newValues[6], 19);
      EXPECT_EQ(o.newValues[7], 14);
    }
  }
}

TEST(SpShow, RefusesANumberOutsideTheFileAndReportsAMissingFile) {
  ShowFile f(MakeHeader(30, 20, 0, 0, 40, 50), SpIconCodes());
  for (int n : {0, 3, -1}) {
    const SpShowOutcome o = f.Show(n);
    // A number outside the file is no error: the status stays ok, `shown` is false and the sink
    // gets the message. A file that cannot be opened does set the status.
    EXPECT_TRUE(o.status.ok);
    EXPECT_FALSE(o.shown);
    EXPECT_EQ(f.lines, std::vector<std::string>{"No image #" + std::to_string(n)});
  }
  std::filesystem::remove(f.path);
  const SpShowOutcome o = f.Show(1);
  EXPECT_FALSE(o.status.ok);
  EXPECT_EQ(o.status.message, "Could not open file " + f.path);
}

TEST(GuideSteps, MoveBothValuesTogetherWithinTheirBounds) {
  // A step adds or takes 1 from both values, so their distance stays: -3 and 16 become -4 and 15.
  // Raising lowers the column values but increases the row values. A blocked step moves neither
  // value, as with columns -5 and 0 raised, or 0 and 7 lowered; none of the row cases is blocked.
  const struct {
    bool column, raised;
    GuidePair before, after;
  } cases[] = {
      {true, true, {-3, 16}, {-4, 15}}, {true, false, {-3, 16}, {-2, 17}},
      {true, true, {-5, 0}, {-5, 0}},   {true, false, {0, 7}, {0, 7}},
      {true, true, {5, 10}, {4, 9}},    {true, false, {5, 10}, {5, 10}},
      {false, true, {0, 12}, {1, 13}},  {false, false, {-2, 12}, {-3, 11}},
      {false, false, {0, 0}, {-1, -1}},
  };
  for (const auto& c : cases) {
    const GuidePair got =
        c.column ? StepColumnGuide(c.before, c.raised) : StepRowGuide(c.before, c.raised);
    EXPECT_EQ(got.first, c.after.first) << c.column << c.raised << c.before.first;
    EXPECT_EQ(got.last, c.after.last) << c.column << c.raised << c.before.first;
  }
}

class WriteSpHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const FixtureImage a = Image(MakeHeader(4, 2, 0, 0, 3, 1), {6, 5, 0, 6, 5, 0});
    const FixtureImage b = Image(MakeHeader(3, 1, 0, 0, 2, 0), {6, 7, 0});
    file = testing::BuildShp({a, b});
    path = dir.Write("sp.shp", file);
    ASSERT_TRUE(LoadShpFile(*state, path, kQuiet).status.ok);
  }
  TempDir dir;
  Bytes file;
  std::string path;
  std::unique_ptr<WorkingState> state = std::make_unique<WorkingState>();
};

TEST_F(WriteSpHeaderTest, WritesOnlyThe24HeaderBytesOfTheChosenImage) {
  const int32_t at = state->ImageOffsets[2];
  // The first four values take 16 bits each and the last four 32 bits, low byte first: 4464 is
  // 0x1170 and is stored as 70 11, and -3 becomes FD FF FF FF. That makes 4 * 2 + 4 * 4 = 24
  // bytes.
  ASSERT_TRUE(WriteSpHeader(*state, 2, {4464, 2, 65535, -1, -3, -2, 16, 12}).ok);
  Bytes expected = file;
  const Bytes header = {0x70, 0x11, 2,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF,
                        0xFE, 0xFF, 0xFF, 0xFF, 16,   0,    0,    0,    12,   0,    0,    0};
  std::copy(header.begin(), header.end(), expected.begin() + at);
  EXPECT_EQ(ReadFileBytes(path), expected);

  ASSERT_TRUE(WriteSpHeader(*state, 2, {4464, 2, -1, 65535, -3, -2, 16, 12}).ok);
  EXPECT_EQ(ReadFileBytes(path), expected) << "-1 and 65535 give the same two bytes";
}

TEST_F(WriteSpHeaderTest, RefusesAValueItsFieldCannotHoldAndWritesNothing) {
  // The values are held wider than their fields, so that 2147483648 arrives at the check as it is
  // instead of wrapping to a negative number. A 16-bit field takes both signed and unsigned
  // readings, hence the range from -32768 to 65535.
  const struct {
    SpHeaderValues values;
    std::string message;  // empty: the values fit
  } cases[] = {
      {{65535, 0, -32768, 65535, INT32_MIN, INT32_MAX, 0, 0}, ""},
      {{99999, 2, 0, 0, 0, 0, 0, 0},
       "X Size 99999 does not fit its 16-bit field (-32768 to 65535); nothing was written."},
      {{0, 0, 0, -32769, 0, 0, 0, 0},
       "Y Offs -32769 does not fit its 16-bit field (-32768 to 65535); nothing was written."},
      {{0, 0, 0, 0, 0, 0, 0, int64_t{INT32_MAX} + 1},
       "Bottom 2147483648 does not fit its 32-bit field (-2147483648 to 2147483647); nothing was "
       "written."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckSpHeaderValues(c.values).message, c.message);
    // Values that fit are only checked and not written, so the file can be compared with its first
    // content in the later cases.
    if (c.message.empty()) continue;
    EXPECT_EQ(WriteSpHeader(*state, 1, c.values).message, c.message);
    EXPECT_EQ(ReadFileBytes(path), file);
  }
}

TEST_F(WriteSpHeaderTest, RefusesAWrongPlaceAndLeavesTheFileUnchanged) {
  const SpHeaderValues v{1, 2, 3, 4, 5, 6, 7, 8};
  for (int n : {0, 3, -1}) {
    const Status st = WriteSpHeader(*state, n, v);
    EXPECT_FALSE(st.ok);
    EXPECT_EQ(st.message, "No image #" + std::to_string(n));
  }
  // Each offset misses in its own way: 8 lies inside the table, which ends at 24, size - 23 leaves
  // one byte too few for a header, and -5 lies before the file.
  for (int32_t offset : {8, static_cast<int32_t>(file.size()) - 23, -5}) {
    state->ImageOffsets[2] = offset;
    const Status st = WriteSpHeader(*state, 2, v);
    EXPECT_FALSE(st.ok) << offset;
    EXPECT_EQ(st.message,
              "Image #2 has no complete header in file " + path + "; nothing was written.");
  }
  EXPECT_EQ(ReadFileBytes(path), file);
  // The target is the file named in the state, so changing this name is enough to send the write
  // elsewhere. Image 1 is used because its offset is still the loaded one.
  state->ShpFileName = dir.Path("none.shp");
  EXPECT_EQ(WriteSpHeader(*state, 1, v).message, "Could not open file " + dir.Path("none.shp"));
  EXPECT_FALSE(testing::FileExists(dir.Path("none.shp"))) << "writing never creates the file";
}

TEST_F(WriteSpHeaderTest, AWriteThatFailsIsReportedAndLeavesTheFile) {
  // The write fails half way through the 24 header bytes.
  SetOutputFaultsForTesting({12, false});
  const Status st = WriteSpHeader(*state, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  SetOutputFaultsForTesting({});
  EXPECT_FALSE(st.ok);
  EXPECT_EQ(st.message, "Could not write the header of image #1 to file " + path + ".");
  // The whole file is compared, so a header with its first 12 bytes new and the others old would
  // be noticed.
  EXPECT_EQ(ReadFileBytes(path), file);
}

}  // namespace
}  // namespace kestrup
