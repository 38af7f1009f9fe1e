/*
 * Runs the info, show, collage and palette commands through the command line program and checks
 * their exit codes, their text on both output streams and the bitmaps they write. The expected
 * bitmaps are painted in the test process by the core's own functions and compared byte for byte,
 * so the tests pin the program to the core and not to stored pictures. Input files are built in a
 * temporary directory that belongs to the fixture. Across the commands, exit code 1 stands for a
 * request that failed and 2 for arguments that were not accepted.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/bmp_file.h"
#include "core/painters.h"
#include "core/shp_load.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"
#include "support/shp_images.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::Lines;
using LineList = std::vector<std::string>;

// GoogleTest creates a new fixture object for each test, so each one starts with its own `dir` and
// file names can be reused between tests. `Shp` writes a file and returns its path, while `Out`
// just forms a path, so the file does not exist until a command writes it.
class ViewCommandsTest : public ::testing::Test {
 protected:
  std::string Shp(const std::string& name, const Bytes& bytes) { return dir.Write(name, bytes); }
  std::string Out(const std::string& name) { return dir.Path(name); }

  // What the core itself makes of a file, for comparing with the CLI's pictures.
  std::unique_ptr<WorkingState> Loaded(const std::string& path) {
    auto s = std::make_unique<WorkingState>();
    // The load messages are dropped here, because the tests check the program's own output for
    // them.
    LoadShpFile(*s, path, [](const std::string&) {});
    return s;
  }
  // Encodes a canvas in memory with the core's bitmap writer, giving bytes that can be compared
  // with a file the program wrote.
  static Bytes CanvasBytes(const Canvas& canvas) {
    MemorySink sink;
    EXPECT_TRUE(WriteCanvasBmp(canvas, sink));
    return sink.bytes;
  }

  testing::TempDir dir;
};

TEST_F(ViewCommandsTest, InfoPrintsTheLoadLines) {
  const std::string path =
      Shp("SPRITES1.SHP", testing::BuildShp(testing::SolidImages(250, 60, 50)));
  const testing::CliResult r = testing::RunCli({"info", path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The images are 60 wide and 50 high, yet the lines say 59 and 49: the maximum is the last
  // column and line counted from 0, not a size.
  EXPECT_EQ(Lines(r.out), (LineList{"SPRITES1.SHP", "250 Icons", "49 Max Height", "59 Max Width"}));
  EXPECT_TRUE(r.err.empty());
}

TEST_F(ViewCommandsTest, InfoFailuresAndRefusals) {
  const std::string missing = Out("missing.shp");
  testing::CliResult r = testing::RunCli({"info", missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.err), (LineList{"Could not open file " + missing + ".",
                                    missing + ": No such file or directory"}));
  EXPECT_TRUE(r.out.empty());

  Bytes head = {'1', '.', '1', '0'};
  // The count is one over the maximum of 10000 and the file ends right after it, so the refusal
  // has to come from the count alone.
  testing::PutLong(head, 10001);
  r = testing::RunCli({"info", Shp("many.shp", head)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(Lines(r.err), (LineList{"many.shp", "10001 icons exceeds", "10000 maximum"}));

  r = testing::RunCli({"info"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("usage: kestrup-cli"), std::string::npos);
}

// A damaged file, or a picture given as one, prints the load lines as before on stdout and the
// warning on stderr.
TEST_F(ViewCommandsTest, InfoWarnsOfADamagedFileOnStderr) {
  Bytes cut = testing::BuildShp(testing::SolidImages(36, 4, 4));
  // The cut leaves the image count readable but ends inside the table. The program therefore still
  // prints 36 icons, with both maxima at 0, and exits with 0.
  cut.resize(100);
  testing::CliResult r = testing::RunCli({"info", Shp("cut.shp", cut)});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(r.out), (LineList{"cut.shp", "36 Icons", "0 Max Height", "0 Max Width"}));
  const LineList cutWarning = {
      "Warning: the file ends at byte 100, inside the table of 36 "
      "images: it is damaged or not a shp file."};
  EXPECT_EQ(Lines(r.err), cutWarning);
  // --json keeps standard output JSON alone and warns beside it.
  r = testing::RunCli({"info", Out("cut.shp"), "--json"});
  EXPECT_EQ(r.exitCode, 0);
  // `rfind` with position 0 can match at the very start and nowhere else, so this tests for a
  // prefix.
  EXPECT_EQ(r.out.rfind("{\n", 0), 0u) << r.out;
  EXPECT_EQ(Lines(r.err), cutWarning);
  // A bitmap as ImageMagick writes it.
  const std::string bmp = Out("tank.bmp");
  // The last part needs an external program. A nonzero result skips the rest of the test, but the
  // checks above have already run by then.
  if (std::system(("convert -size 8x6 xc:red BMP3:" + bmp + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  r = testing::RunCli({"info", bmp});
  EXPECT_EQ(r.exitCode, 0);
  // The icon count is the second line, after the file name. `at` throws if the output is shorter,
  // which fails the test instead of reading past the end.
  EXPECT_EQ(Lines(r.out).at(1), "0 Icons");
  ASSERT_EQ(Lines(r.err).size(), 1u);
  EXPECT_EQ(Lines(r.err)[0].rfind("Warning: the file names no images, yet holds ", 0), 0u) << r.err;
}

TEST_F(ViewCommandsTest, ShowPrintsItsLinesAndExportsAsTheCoreDoes) {
  const std::string path = Shp("example.shp", testing::WorkedExampleShp());
  const std::string bmp = Out("image.bmp");
  testing::CliResult r = testing::RunCli({"show", path, "1", "-o", bmp});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (LineList{"cols 4, lines 2"}));

  auto s = Loaded(path);
  // The image has to be decoded into the state first, because the writer below takes its picture
  // from that state.
  DecodeForShow(*s, 1, false, [](const std::string&) {});
  MemorySink expected;
  ASSERT_TRUE(WriteShpImageBmp(*s, expected));
  EXPECT_EQ(testing::ReadFileBytes(bmp), expected.bytes);
  // Four columns of 3 bytes make rows of 12 bytes, which need no padding, and there are two lines
  // after the 54 header bytes.
  ASSERT_EQ(expected.bytes.size(), 54u + 12 * 2);

  // With the full palette index 5 comes out as the built-in entry 5.
  r = testing::RunCli({"show", path, "1", "--full-pal", "-o", bmp});
  EXPECT_EQ(r.exitCode, 0);
  const Bytes full = testing::ReadFileBytes(bmp);
  const Rgb five = kBuiltInFullPal[5];
  // Skipping the 54 header bytes and one row of 12 reaches the second stored row, which is the top
  // line since rows run from the bottom up. Three more bytes lead to its second pixel, stored as
  // blue, green, red.
  EXPECT_EQ((Bytes{full[54 + 12 + 3], full[54 + 12 + 4], full[54 + 12 + 5]}),
            (Bytes{five.b, five.g, five.r}));
}

TEST_F(ViewCommandsTest, ShowShiftedAndRefusedImages) {
  std::vector<testing::FixtureImage> images = testing::SolidImages(8, 3, 2);
  // `images[6]` is image 7 to the user. Its two lines lie one line too high, and the command still
  // shows it, with a remark.
  images[6].header.Top = -1;  // lines -1..0 land on frame lines 0..1
  images[6].header.Bottom = 0;
  images[7].header.Left = 900;
  const std::string path = Shp("eight.shp", testing::BuildShp(images));
  testing::CliResult r = testing::RunCli({"show", path, "7"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(r.out), (LineList{"#7 Problem??", "cols 3, lines 2"}));

  const std::string bmp = Out("never.bmp");
  // Image 8 exists but starts at column 900, 9 is past the end, and 0 and -1 lie before the first
  // image. The same message answers each of them, and no picture file is created.
  for (const std::string n : {"8", "9", "0", "-1"}) {
    r = testing::RunCli({"show", path, n, "-o", bmp});
    EXPECT_EQ(r.exitCode, 1) << n;
    EXPECT_EQ(Lines(r.err), (LineList{"No image #" + n})) << n;
    EXPECT_FALSE(testing::FileExists(bmp)) << n;
  }
}

TEST_F(ViewCommandsTest, NumbersMustBeWhole32BitValues) {
  const std::string path = Shp("example.shp", testing::WorkedExampleShp());
  // 4294967297 is 2^32 + 1 and would turn into image 1 if it were cut to 32 bits. 2147483648 is
  // one more than a signed 32-bit value can hold.
  for (const std::string n : {"x", "1.5", "4294967297", "2147483648", "", "1e2"}) {
    testing::CliResult r = testing::RunCli({"show", path, n});
    EXPECT_EQ(r.exitCode, 2) << n;
    EXPECT_NE(r.err.find("usage: kestrup-cli"), std::string::npos) << n;
    r = testing::RunCli({"collage", path, "--start", n, "-o", Out("c.bmp")});
    EXPECT_EQ(r.exitCode, 2) << n;
  }
  // The largest 32-bit value is accepted as a number and then fails because there is no such
  // image, hence 1 and not 2.
  EXPECT_EQ(testing::RunCli({"show", path, "2147483647"}).exitCode, 1);
}

TEST_F(ViewCommandsTest, CollageWritesThePictureAndItsClosingLine) {
  const std::string path = Shp("twelve.shp", testing::BuildShp(testing::SolidImages(12, 60, 50)));
  const std::string bmp = Out("collage.bmp");
  testing::CliResult r = testing::RunCli({"collage", path, "-o", bmp});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (LineList{"Last #12"}));

  auto s = Loaded(path);
  // The expected collage is painted on a 640 x 480 aqua canvas starting at image 1, which matches
  // the command run without `--start`.
  RgbCanvas view(640, 480, kAqua);
  PaintCollage(view, *s, 1, false, {}, [](const std::string&) {});
  EXPECT_EQ(testing::ReadFileBytes(bmp), CanvasBytes(view));

  r = testing::RunCli({"collage", path, "--start", "11", "--full-pal", "-o", bmp});
  EXPECT_EQ(Lines(r.out), (LineList{"Last #12"}));

  // A start beyond the images still writes the (aqua) picture.
  r = testing::RunCli({"collage", path, "--start", "13", "-o", bmp});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.err), (LineList{"No image #13"}));
  // The same path held the earlier collage, so equality with a blank canvas proves that the
  // failing command did replace the file.
  EXPECT_EQ(testing::ReadFileBytes(bmp), CanvasBytes(RgbCanvas(640, 480, kAqua)));

  EXPECT_EQ(testing::RunCli({"collage", path}).exitCode, 2) << "the picture file is required";
}

TEST_F(ViewCommandsTest, PaletteOfTheFullPaletteOrOfAnImage) {
  const std::string bmp = Out("palette.bmp");
  testing::CliResult r = testing::RunCli({"palette", "-o", bmp});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  auto s = std::make_unique<WorkingState>();
  // With no file given, the grid shows the full palette, so it is copied into the current palette
  // that the painter is compared with.
  s->CurPal = s->FullPal;
  RgbCanvas view(640, 480, kAqua);
  PaintPaletteGrid(view, *s);
  EXPECT_EQ(testing::ReadFileBytes(bmp), CanvasBytes(view));

  const std::string path = Shp("example.shp", testing::WorkedExampleShp());
  r = testing::RunCli({"palette", path, "1", "-o", bmp});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (LineList{"cols 4, lines 2"}));
  // The palette of the example image is black apart from entries 5 and 9. The same state is
  // reused, so the full palette has to be cleared out of it first.
  s->CurPal.fill(Rgb{});
  s->CurPal[5] = Rgb{252, 0, 0};
  s->CurPal[9] = Rgb{0, 0, 252};
  RgbCanvas imageView(640, 480, kAqua);
  PaintPaletteGrid(imageView, *s);
  EXPECT_EQ(testing::ReadFileBytes(bmp), CanvasBytes(imageView));

  // Image 2 does not exist in the file, which is a failed request. The next two are wrong
  // arguments: an option this command does not take, and a file without an image number.
  EXPECT_EQ(testing::RunCli({"palette", path, "2", "-o", bmp}).exitCode, 1);
  EXPECT_EQ(testing::RunCli({"palette", "--full-pal", "-o", bmp}).exitCode, 2);
  EXPECT_EQ(testing::RunCli({"palette", path, "-o", bmp}).exitCode, 2);
}

TEST_F(ViewCommandsTest, PaletteOptionLoadsAPaletteFileFirst) {
  // A JASC palette is text: a signature line, a version line, the number of entries and then one
  // line of red, green and blue for each entry.
  const std::string text = "JASC-PAL\n0100\n2\n10 20 30\n40 50 60\n";
  const std::string pal = dir.Write("two.pal", Bytes(text.begin(), text.end()));
  const std::string bmp = Out("palette.bmp");
  testing::CliResult r = testing::RunCli({"--palette", pal, "palette", "-o", bmp});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  auto s = std::make_unique<WorkingState>();
  // The file holds two colours, so entries 0 and 1 change and the rest must keep the values of the
  // full palette.
  s->CurPal = s->FullPal;
  s->CurPal[0] = Rgb{10, 20, 30};
  s->CurPal[1] = Rgb{40, 50, 60};
  RgbCanvas view(640, 480, kAqua);
  PaintPaletteGrid(view, *s);
  EXPECT_EQ(testing::ReadFileBytes(bmp), CanvasBytes(view));

  const std::string missing = Out("missing.pal");
  r = testing::RunCli({"--palette", missing, "palette", "-o", bmp});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.err), (LineList{"Could not open file " + missing + ".",
                                    missing + ": No such file or directory"}));
}

TEST_F(ViewCommandsTest, EveryViewCommandHasHelp) {
  for (const std::string command : {"info", "show", "collage", "palette"}) {
    const testing::CliResult r = testing::RunCli({command, "--help"});
    EXPECT_EQ(r.exitCode, 0) << command;
    // Help that was asked for goes to standard output with exit code 0. The usage text after wrong
    // arguments appears on standard error with exit code 2.
    EXPECT_EQ(r.out.rfind("usage: kestrup-cli", 0), 0u) << command;
  }
}

}  // namespace
}  // namespace kestrup
