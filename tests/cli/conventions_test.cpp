// The conventions every kestrup-cli command keeps: where its lines go, its exit status, and how
// it reads its arguments. One table of invocations, each with what it must print.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/shp_format.h"
#include "core/version.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"
#include "support/shp_images.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::CliResult;
using testing::Lines;
using testing::RunCli;
using LineList = std::vector<std::string>;

// What an invocation must print: whole lines, or (with `startsOnly`) the first lines only.
struct Expected {
  // In the tables below, 2 goes with a wrong command line and 1 with a well-formed request that
  // could not be carried out.
  int exitCode;
  LineList out;
  LineList err;
  // Left out of a row, this is false, and then both streams must match line for line with nothing
  // extra.
  bool startsOnly = false;
};

// The first `count` lines of a text.
LineList FirstLines(const std::string& text, size_t count) {
  // A text with fewer lines is returned whole, so a missing line shows up as a mismatch with the
  // expected list.
  LineList lines = Lines(text);
  if (lines.size() > count) lines.resize(count);
  return lines;
}

// Runs one invocation with `workDir` as its directory, so rows can use bare file names, and holds
// the exit status and both streams against `e`. The checks are EXPECTs, so a failing row does not
// stop the rows after it; the trace line tells which command failed.
void Check(const std::vector<std::string>& args, const Expected& e, const std::string& workDir) {
  std::string shown;
  for (const std::string& a : args) shown += " " + a;
  SCOPED_TRACE("kestrup-cli" + shown);
  const CliResult r = RunCli(args, workDir);
  EXPECT_EQ(r.exitCode, e.exitCode) << r.err;
  if (e.startsOnly) {
    EXPECT_EQ(FirstLines(r.out, e.out.size()), e.out);
    EXPECT_EQ(FirstLines(r.err, e.err.size()), e.err);
    // With no lines expected, FirstLines cuts the output to nothing and the comparison above
    // passes whatever was printed. These two checks make an empty list mean an empty stream, even
    // when only the first lines are compared.
    if (e.out.empty()) {
      EXPECT_EQ(r.out, "");
    }
    if (e.err.empty()) {
      EXPECT_EQ(r.err, "");
    }
  } else {
    EXPECT_EQ(Lines(r.out), e.out);
    EXPECT_EQ(Lines(r.err), e.err);
  }
}

// SetUp runs before each test, so every test starts with the same files and may overwrite them.
// The rows within one test share the directory, and a file written by one row is there for the
// next.
class Conventions : public ::testing::Test {
 protected:
  void SetUp() override {
    eight = testing::BuildShp(testing::SolidImages(8, 3, 2));
    dir.Write("eight.shp", eight);
    // Only the four characters 1.10 and a count one above the maximum of 10000, with no image data
    // after them, so the count itself has to be what is refused.
    Bytes many = {'1', '.', '1', '0'};
    testing::PutLong(many, 10001);
    dir.Write("many.shp", many);
    dir.Write("a.bmp", testing::Bmp24({{{{10, 20, 30}, {40, 50, 60}}}}));
    // A directory whose name ends in .bmp gets past the choice of picture format, so the error the
    // rows see comes from opening it.
    std::filesystem::create_directory(dir.Path("folder.bmp"));
  }
  // Built from the whole byte range, so zero bytes in a picture are kept and the result can be
  // compared with captured stdout.
  std::string Read(const std::string& name) {
    const Bytes bytes = testing::ReadFileBytes(dir.Path(name));
    return std::string(bytes.begin(), bytes.end());
  }
  // The bytes as first written, kept to show later that a refused sp-write left the file alone.
  Bytes eight;
  testing::TempDir dir;
};

// The eight bytes that open every PNG file. None of them is zero, so building the string from a
// literal loses nothing.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// Each row gives the arguments, then the exit status, the stdout lines and the stderr lines, with
// an optional true when only the first lines count. The checks after the loop look at what the
// rows left on disk.
TEST_F(Conventions, OneRuleForStreamsAndExitCodes) {
  // Too large for a 16-bit field but still a readable number, so it ends with 1. The other value
  // used, 4294967296, is 2 to the power 32 and fails earlier, as an argument, with 2.
  const std::string values16 = "99999";
  const std::vector<std::string> header = {"0", "0", "-24", "-16", "25", "9"};
  // Only the X size differs between the sp-write rows; the other arguments stay the same, so a
  // refusal can be put down to that value.
  const auto spWrite = [&](const std::string& xSize) {
    std::vector<std::string> a = {"sp-write", "eight.shp", "1", xSize, "5"};
    a.insert(a.end(), header.begin(), header.end());
    return a;
  };
  // The build row compares all of stderr, so a change to the options in this usage line has to be
  // made here too.
  const std::string usageBuild =
      "usage: kestrup-cli [--palette FILE.pal] build -o OUT.shp [--no-flash] [--sheet SHEET] "
      "[--cell WxH] [--columns N] [--gap N] [--margin N] [--count N] [--jobs N] [IMAGE...]";
  const struct {
    std::vector<std::string> args;
    Expected expected;
  } cases[] = {
      // Report lines on stdout when done, on stderr before the error text when not.
      {{"show", "eight.shp", "2"}, {0, {"cols 3, lines 2"}, {}}},
      {{"show", "eight.shp", "0"}, {1, {}, {"No image #0"}}},
      {{"info", "many.shp"}, {1, {}, {"many.shp", "10001 icons exceeds", "10000 maximum"}}},
      {{"info", "many.shp", "--json"},
       {1, {}, {"many.shp", "10001 icons exceeds", "10000 maximum"}}},
      // A file that cannot be opened or written: the message, then the system's reason.
      {{"show", "eight.shp", "2", "-o", "none/x.bmp"},
       {1,
        {},
        {"cols 3, lines 2", "Could not open bmp file none/x.bmp",
         "none/x.bmp: No such file or directory"}}},
      {{"show", "eight.shp", "2", "-o", "folder.bmp"},
       {1,
        {},
        {"cols 3, lines 2", "Could not open bmp file folder.bmp", "folder.bmp: Is a directory"}}},
      {{"info", "none.shp"},
       {1, {}, {"Could not open file none.shp.", "none.shp: No such file or directory"}}},
      {{"convert", "folder.bmp", "--record", "r.sdf"},
       {1, {}, {"Could not open folder.bmp.", "folder.bmp: Is a directory"}}},
      {{"collage", "eight.shp", "--start", "9", "-o", "c.bmp"}, {1, {}, {"No image #9"}}},
      // A 16-bit header field refuses what it cannot hold; a number past 32 bits is a usage
      // error.
      {spWrite(values16),
       {1,
        {},
        {"X Size 99999 does not fit its 16-bit field (-32768 to 65535); nothing was written."}}},
      {spWrite("4294967296"),
       {2, {}, {"kestrup-cli sp-write: XSIZE must be a whole number: 4294967296"}, true}},
      // build names its output with -o; without it nothing is written.
      {{"build", "a.bmp", "a.bmp"},
       {2, {}, {"kestrup-cli build: --output is required", usageBuild}}},
      // The picture format follows the extension, or --format.
      {{"show", "eight.shp", "2", "-o", "x.jpg"},
       {2,
        {},
        {"kestrup-cli show: cannot tell the picture format of x.jpg: give a name ending in .bmp "
         "or .png, or --format bmp|png"},
        true}},
      {{"show", "eight.shp", "2", "-o", "y.bmp", "--format", "gif"},
       {2, {}, {"kestrup-cli show: --format must be bmp or png: gif"}, true}},
      {{"show", "eight.shp", "2", "-o", "x.jpg", "--format", "png"}, {0, {"cols 3, lines 2"}, {}}},
      {{"show", "eight.shp", "2", "-o", "X.PNG"}, {0, {"cols 3, lines 2"}, {}}},
      {{"show", "eight.shp", "2", "-o", "s.bmp"}, {0, {"cols 3, lines 2"}, {}}},
      {{"show", "eight.shp", "0", "-o", "-"}, {1, {}, {"No image #0"}}},
      // A palette file from which no colour could be read is named; the command goes on.
      {{"--palette", "eight.shp", "show", "eight.shp", "2"},
       {0, {"cols 3, lines 2"}, {"kestrup-cli: warning: eight.shp holds no palette colours"}}},
      {{"--palette", "a.bmp", "info", "eight.shp"},
       {0,
        {"eight.shp", "8 Icons", "1 Max Height", "2 Max Width"},
        {"kestrup-cli: warning: a.bmp holds no palette colours"}}},
  };
  for (const auto& c : cases) Check(c.args, c.expected, dir.Path(""));
  // Covers both sp-write rows, the one refused for its field and the one refused as an argument.
  EXPECT_EQ(testing::ReadFileBytes(dir.Path("eight.shp")), eight) << "sp-write wrote nothing";
  // If build took its first IMAGE for the output, a.bmp would no longer begin with the bitmap
  // signature.
  EXPECT_EQ(Read("a.bmp").substr(0, 2), "BM") << "build did not write over its first image";
  // The refused --format gif must stop the command before it creates the file, although the name
  // ends in .bmp.
  EXPECT_FALSE(testing::FileExists(dir.Path("y.bmp")));
  EXPECT_FALSE(testing::FileExists(dir.Path("-")));
  // An explicit --format decides over the extension: the name ends in .jpg and the content is PNG.
  EXPECT_EQ(Read("x.jpg").substr(0, 8), kPngSignature);
  // The extension is matched without regard to case.
  EXPECT_EQ(Read("X.PNG").substr(0, 8), kPngSignature);
}

// With `-o -` stdout must hold nothing but the picture, or a program reading it from a pipe would
// get a damaged file.
TEST_F(Conventions, DashWritesThePictureAloneToStdout) {
  // The same picture written to a file first, as the reference for the bytes that go to stdout.
  ASSERT_EQ(RunCli({"show", "eight.shp", "2", "-o", "s.bmp"}, dir.Path("")).exitCode, 0);
  CliResult r = RunCli({"show", "eight.shp", "2", "-o", "-"}, dir.Path(""));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, Read("s.bmp")) << "the bitmap export's bytes";
  EXPECT_EQ(Lines(r.err), LineList{"cols 3, lines 2"}) << "the report lines move to stderr";

  // A dash has no extension to tell the format, so --format is what makes this PNG; show above,
  // without it, gave a bitmap.
  r = RunCli({"collage", "eight.shp", "-o", "-", "--format", "png"}, dir.Path(""));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.substr(0, 8), kPngSignature);
  EXPECT_EQ(Lines(r.err), LineList{"Last #8"});

  r = RunCli({"convert", "a.bmp", "--record", "r.sdf", "-o", "-"}, dir.Path(""));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.substr(0, 2), "BM");
  // Holds for all three commands above: the dash was not taken for a file name.
  EXPECT_FALSE(testing::FileExists(dir.Path("-")));
}

// Most refusals here must print exactly two lines, the message and the usage of the command
// concerned. Rows ending in true are those where more text, such as the full help, may follow.
TEST_F(Conventions, ArgumentsAreReadAsUsersExpect) {
  const std::string usageShow =
      "usage: kestrup-cli [--palette FILE.pal] show SHP N [--full-pal] [-o OUT.bmp] [--indexed] "
      "[--format bmp|png]";
  const struct {
    std::vector<std::string> args;
    Expected expected;
  } cases[] = {
      {{"--version"}, {0, {std::string("kestrup-cli ") + kVersion}, {}}},
      {{"--help"}, {0, {"usage: kestrup-cli [--palette FILE.pal] COMMAND [ARGS...]"}, {}, true}},
      {{"show", "--help"},
       {0,
        {usageShow, "",
         "decode image N as \"Show Image #\" does and print "
         "its report lines"},
        {},
        true}},
      {{"show", "-h"}, {0, {usageShow}, {}, true}},
      {{}, {2, {}, {"usage: kestrup-cli [--palette FILE.pal] COMMAND [ARGS...]"}, true}},
      {{"shw", "eight.shp", "1"},
       {2, {}, {"kestrup-cli: unknown command shw; did you mean show?"}, true}},
      {{"expor-all"},
       {2, {}, {"kestrup-cli: unknown command expor-all; did you mean export-all?"}, true}},
      {{"frobnicate"}, {2, {}, {"kestrup-cli: unknown command frobnicate"}, true}},
      // --opt=value, -oFILE and -- mean what they mean elsewhere.
      {{"show", "eight.shp", "2", "--output=a.bmp"}, {0, {"cols 3, lines 2"}, {}}},
      {{"show", "eight.shp", "2", "-ob.bmp"}, {0, {"cols 3, lines 2"}, {}}},
      {{"show", "--", "eight.shp", "2"}, {0, {"cols 3, lines 2"}, {}}},
      {{"show", "eight.shp", "2", "--palette=none.pal"},
       {1, {}, {"Could not open file none.pal.", "none.pal: No such file or directory"}}},
      {{"show", "eight.shp"}, {2, {}, {"kestrup-cli show: N is required", usageShow}}},
      {{"show", "eight.shp", "1", "--ful-pal"},
       {2,
        {},
        {"kestrup-cli show: The following argument was not expected: --ful-pal", usageShow}}},
      {{"show", "eight.shp", "x"},
       {2, {}, {"kestrup-cli show: N must be a whole number: x", usageShow}}},
      // An option without its values names what it takes, all of them.
      {{"show", "eight.shp", "1", "-o"},
       {2, {}, {"kestrup-cli show: --output needs OUT.bmp", usageShow}}},
      {{"--palette"}, {2, {}, {"kestrup-cli: --palette needs FILE.pal"}, true}},
      {{"convert", "a.bmp", "--like", "eight.shp"},
       {2, {}, {"kestrup-cli convert: --like needs SHP N"}, true}},
      // The command is found after an option, and a second command's name is only a word.
      {{"-x", "show", "eight.shp", "2"},
       {2, {}, {"kestrup-cli show: The following argument was not expected: -x", usageShow}}},
      {{"show", "eight.shp", "2", "info"},
       {2, {}, {"kestrup-cli show: The following argument was not expected: info", usageShow}}},
      {{"--help", "show"}, {0, {usageShow}, {}, true}},
  };
  for (const auto& c : cases) Check(c.args, c.expected, dir.Path(""));
  EXPECT_TRUE(testing::FileExists(dir.Path("a.bmp")));
  // SetUp makes no b.bmp, so its presence shows that -ob.bmp was split into the option and its
  // value.
  EXPECT_TRUE(testing::FileExists(dir.Path("b.bmp")));
}

// The commands are taken from the program's own help, so a newly listed command is checked without
// any change here.
TEST_F(Conventions, EveryCommandHasHelpWithItsOptionsAndAnExample) {
  const CliResult list = RunCli({"--help"});
  std::vector<std::string> commands;
  bool inList = false;
  // Collects the names between the "Commands:" line and the next empty line. Each entry is
  // indented by two spaces and its name ends at the next space: in "  show SHP" the space is found
  // at 6, so 4 characters are taken from position 2.
  for (const std::string& line : Lines(list.out)) {
    if (line == "Commands:")
      inList = true;
    else if (line.empty())
      inList = false;
    else if (inList)
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  // Without a lower bound, a changed heading would leave the list empty and the loop below would
  // pass without checking anything.
  ASSERT_GE(commands.size(), 11u);
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const CliResult r = RunCli({command, "--help"});
    EXPECT_EQ(r.exitCode, 0);
    const LineList lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(lines[0].rfind("usage: kestrup-cli [--palette FILE.pal] " + command, 0), 0u);
    const auto example = std::find(lines.begin(), lines.end(), "Example:");
    ASSERT_NE(example, lines.end());
    // The next check reads the line after "Example:", which must exist before example[1] may be
    // used.
    ASSERT_NE(example + 1, lines.end());
    // The space after the name keeps an example for a longer command, such as export-all, from
    // passing for one named export.
    EXPECT_EQ(example[1].rfind("  kestrup-cli " + command + " ", 0), 0u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Options:"), lines.end());
    // The lines below the usage fit a terminal.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i].size(), 100u) << lines[i];
  }
}

// Uses a file with the largest number of images allowed, where the numbers in the names need the
// most digits.
TEST_F(Conventions, ExportAllNamesSortInImageOrderAndSaysWhatItWrote) {
  testing::FixtureImage dot;
  dot.header = testing::MakeHeader(1, 1, 0, 0, 0, 0);
  dot.codes = {3, 4, 0};
  dir.Write("t.shp", testing::BuildShp(std::vector(kMaxImages, dot)));
  const CliResult r = RunCli({"export-all", "t.shp", "x"}, dir.Path(""));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.err).back(), "export-all: wrote 10000 pictures to x");
  std::vector<std::string> names;
  // A directory is listed in no particular order, hence the sort below. Without leading zeros,
  // sorting as text would put 10 before 2.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path("x")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Must hold before the loop indexes `names`, hence an ASSERT.
  ASSERT_EQ(names.size(), static_cast<size_t>(kMaxImages));
  // Five digits for every name of a 10000-image file, so that sorting keeps the image order.
  for (int n = 1; n <= kMaxImages; n += 999) {
    // Number 1 becomes 00001 and is expected at index 0; 1000 becomes 01000 at index 999. No
    // sample has more than five digits, so the subtraction below cannot wrap around.
    std::string digits = std::to_string(n);
    digits.insert(0, 5 - digits.size(), '0');
    EXPECT_EQ(names[static_cast<size_t>(n - 1)], "t_" + digits + ".bmp");
  }
  // Steps of 999 from 1 end at 9991, so the last image, the only one with a five-digit number, is
  // checked on its own.
  EXPECT_EQ(names.back(), "t_10000.bmp");
}

}  // namespace
}  // namespace kestrup
