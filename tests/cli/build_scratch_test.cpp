// kestrup-cli build keeps its converted records in a scratch file beside the output; whatever the
// outcome, only the named files are left.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::RunCli;
using testing::TempDir;

std::set<std::string> Names(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(BuildScratch, NoScratchFileIsLeftBehind) {
  TempDir dir;
  const auto red = std::array<uint8_t, 3>{200, 10, 10};
  const auto blue = std::array<uint8_t, 3>{10, 10, 200};
  dir.Write("a.bmp", testing::Bmp24({{red, blue, red}, {blue, blue, red}}));

  const testing::CliResult built =
      RunCli({"build", "-o", dir.Path("out.shp"), dir.Path("a.bmp"), dir.Path("a.bmp")});
  ASSERT_EQ(built.exitCode, 0) << built.err;
  EXPECT_EQ(Names(dir), (std::set<std::string>{"a.bmp", "out.shp"}));

  // A missing second picture ends the command after the first record went to the scratch file.
  const testing::CliResult failed =
      RunCli({"build", "-o", dir.Path("new.shp"), dir.Path("a.bmp"), dir.Path("missing.bmp")});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"a.bmp", "out.shp"}));
}

}  // namespace
}  // namespace kestrup
