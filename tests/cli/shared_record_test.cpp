// A tiny hostile file: 10000 table entries that all name one record of 51200 skip codes. The
// commands that walk many images must finish it in seconds; the bound here only catches a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/fixtures.h"
#include "support/shp_images.h"

namespace kestrup {
namespace {

using testing::CliResult;
using testing::Lines;
using testing::ReadFileBytes;
using testing::RunCli;

constexpr auto kHangBound = std::chrono::seconds(60);

// Runs the CLI and fails the test when it takes longer than the bound.
CliResult RunBounded(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  CliResult r = RunCli(args);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, kHangBound) << args[0] << " took "
                              << std::chrono::duration_cast<std::chrono::seconds>(took).count()
                              << " s";
  return r;
}

TEST(SharedRecord, ViewingCommandsEndInBoundedTime) {
  testing::TempDir dir;
  const std::string shp = dir.Write("shared.shp", testing::SharedRecordShp(kMaxImages, 51200));

  const CliResult info = RunBounded({"info", shp});
  EXPECT_EQ(info.exitCode, 0) << info.err;

  const CliResult show = RunBounded({"show", shp, "7", "-o", dir.Path("one.bmp")});
  EXPECT_EQ(show.exitCode, 0) << show.err;
  EXPECT_EQ(Lines(show.out), std::vector<std::string>{"cols 13056000, lines 1"});

  const CliResult collage = RunBounded({"collage", shp, "-o", dir.Path("collage.bmp")});
  EXPECT_EQ(collage.exitCode, 0) << collage.err;
  EXPECT_EQ(Lines(collage.out).back(), "Last #10000");

  const CliResult all = RunBounded({"export-all", shp, dir.Path("all")});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  const auto exported = std::distance(std::filesystem::directory_iterator(dir.Path("all")),
                                      std::filesystem::directory_iterator());
  EXPECT_EQ(exported, kMaxImages);
  // Images decoded from what the command kept are the image "show" decodes on its own.
  const testing::Bytes alone = ReadFileBytes(dir.Path("one.bmp"));
  EXPECT_EQ(ReadFileBytes(dir.Path("all/shared_00001.bmp")), alone);
  EXPECT_EQ(ReadFileBytes(dir.Path("all/shared_10000.bmp")), alone);
}

}  // namespace
}  // namespace kestrup
