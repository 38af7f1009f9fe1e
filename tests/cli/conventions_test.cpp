// The conventions every kestrup-cli command keeps: where its lines go, its exit status, and how
// it reads its arguments. One table of invocations, each with what it must print.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/fixtures.h"
#include "support/shp_images.h"

namespace kestrup {
namespace {

using testing::CliResult;
using testing::Lines;
using testing::RunCli;
using LineList = std::vector<std::string>;

// What an invocation must print: whole lines, or (with `startsOnly`) the first lines only.
struct Expected {
  int exitCode;
  LineList out;
  LineList err;
  bool startsOnly = false;
};

// The first `count` lines of a text.
LineList FirstLines(const std::string& text, size_t count) {
  LineList lines = Lines(text);
  if (lines.size() > count) lines.resize(count);
  return lines;
}

void Check(const std::vector<std::string>& args, const Expected& e, const std::string& workDir) {
  std::string shown;
  for (const std::string& a : args) shown += " " + a;
  SCOPED_TRACE("kestrup-cli" + shown);
  const CliResult r = RunCli(args, workDir);
  EXPECT_EQ(r.exitCode, e.exitCode) << r.err;
  if (e.startsOnly) {
    EXPECT_EQ(FirstLines(r.out, e.out.size()), e.out);
    EXPECT_EQ(FirstLines(r.err, e.err.size()), e.err);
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

class Conventions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("eight.shp", testing::BuildShp(testing::SolidImages(8, 3, 2)));
  }
  testing::TempDir dir;
};

TEST_F(Conventions, ArgumentsAreReadAsUsersExpect) {
  const std::string usageShow =
      "usage: kestrup-cli [--palette FILE.pal] show SHP N [--full-pal] [-o OUT.bmp] [--indexed]";
  const struct {
    std::vector<std::string> args;
    Expected expected;
  } cases[] = {
      {{"--version"}, {0, {"kestrup-cli 0.48f"}, {}}},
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
       {1, {}, {"Could not open file none.pal."}}},
      {{"show", "eight.shp"}, {2, {}, {"kestrup-cli show: N is required", usageShow}}},
      {{"show", "eight.shp", "1", "--ful-pal"},
       {2,
        {},
        {"kestrup-cli show: The following argument was not expected: --ful-pal", usageShow}}},
      {{"show", "eight.shp", "x"},
       {2, {}, {"kestrup-cli show: N must be a whole number: x", usageShow}}},
  };
  for (const auto& c : cases) Check(c.args, c.expected, dir.Path(""));
  EXPECT_TRUE(testing::FileExists(dir.Path("a.bmp")));
  EXPECT_TRUE(testing::FileExists(dir.Path("b.bmp")));
}

TEST_F(Conventions, EveryCommandHasHelpWithItsOptionsAndAnExample) {
  const CliResult list = RunCli({"--help"});
  std::vector<std::string> commands;
  bool inList = false;
  for (const std::string& line : Lines(list.out)) {
    if (line == "Commands:")
      inList = true;
    else if (line.empty())
      inList = false;
    else if (inList)
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  ASSERT_GE(commands.size(), 11u);
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const CliResult r = RunCli({command, "--help"});
    EXPECT_EQ(r.exitCode, 0);
    const LineList lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("usage: kestrup-cli [--palette FILE.pal] " + command, 0), 0u);
    const auto example = std::find(lines.begin(), lines.end(), "Example:");
    ASSERT_NE(example, lines.end());
    ASSERT_NE(example + 1, lines.end());
    EXPECT_EQ(example[1].rfind("  kestrup-cli " + command + " ", 0), 0u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Options:"), lines.end());
    // The lines below the usage fit a terminal.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i].size(), 100u) << lines[i];
  }
}

}  // namespace
}  // namespace kestrup
