// unpack, pack and remap, run as the kestrup-cli program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/fixtures.h"
#include "support/sprite_fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::TempDir;

std::string DemoPath() {
  return (std::filesystem::path(__FILE__).parent_path() / "../../samples/demo.shp").string();
}

TEST(RemapCommand, ChangesExactlyTheMappedPixelsOfTheChosenImages) {
  const TempDir dir;
  const Bytes demo = ReadFileBytes(DemoPath());
  const testing::CliResult r = RunCli({"remap", DemoPath(), "--map", "10:14,89:38,38:89",
                                       "--images", "2-30", "-o", dir.Path("out.shp")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes out = ReadFileBytes(dir.Path("out.shp"));
  EXPECT_EQ(out.size(), demo.size());
  const std::vector<testing::ShownImage> a = testing::ShowAll(demo);
  const std::vector<testing::ShownImage> b = testing::ShowAll(out);
  ASSERT_EQ(a.size(), 36u);
  ASSERT_EQ(b.size(), 36u);
  int64_t changed = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const bool chosen = k >= 1 && k <= 29;
    EXPECT_EQ(a[k].palette, b[k].palette);
    ASSERT_EQ(a[k].indices.size(), b[k].indices.size());
    for (size_t i = 0; i < a[k].indices.size(); ++i) {
      uint8_t expected = a[k].indices[i];
      if (chosen && expected == 10)
        expected = 14;
      else if (chosen && expected == 89)
        expected = 38;
      else if (chosen && expected == 38)
        expected = 89;
      changed += expected != a[k].indices[i];
      ASSERT_EQ(b[k].indices[i], expected) << "image " << k + 1 << " pixel " << i;
    }
  }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(r.out, std::to_string(changed) + " pixels remapped\n");
}

TEST(RemapCommand, RefusesAndWritesNothing) {
  const TempDir dir;
  const std::string out = dir.Path("out.shp");
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"--map", "5:255"},
       1,
       "The pair 5:255 uses index 255, the transparent index, which cannot be remapped.\n"},
      {{"--map", "5:6", "--images", "30-37"},
       1,
       "The images 30-37 are not within 1-36 of " + DemoPath() + ".\n"},
      {{"--map", "5-6"},
       2,
       "kestrup-cli remap: --map takes pairs FROM:TO separated by commas: 5-6\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"remap", DemoPath(), "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    EXPECT_FALSE(FileExists(out));
  }
}

}  // namespace
}  // namespace kestrup
