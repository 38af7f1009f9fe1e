// The sprite sheet as paint programs leave it: ImageMagick rewrites the sheet's colour table (as
// PNG8) or drops it (PNG24, PNG32), and only what was painted may change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/color_match.h"
#include "core/sprite_file.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"
#include "support/sprite_fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::TempDir;

std::string DemoPath() {
  return (std::filesystem::path(__FILE__).parent_path() / "../../samples/demo.shp").string();
}

// Runs ImageMagick's convert with the arguments; false when it is not there or fails.
bool Convert(const std::string& args) {
  return std::system(("convert " + args + " 2>/dev/null").c_str()) == 0;
}

// The candidates of image k of the demo file: the entries its block lists, or 0..254.
CandidateSet CandidatesOf(const SpriteFile& file, size_t k) {
  if (file.images[k].block < 0) return FullPaletteCandidates(false);
  CandidateSet set;
  for (const PaletteEntry& e : file.blocks[static_cast<size_t>(file.images[k].block)].entries)
    if (e[0] != 255) set.set(e[0]);
  return set;
}

TEST(SheetRewrittenByAPaintProgram, ChangesOnlyThePaintedPixels) {
  if (!Convert("-version >/dev/null")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const Bytes demo = ReadFileBytes(DemoPath());
  std::optional<ByteSource> in = ByteSource::OpenFile(DemoPath());
  ASSERT_TRUE(in);
  const SpriteFileRead read = ReadSpriteFile(*in, DemoPath());
  ASSERT_TRUE(read.status);
  const std::vector<testing::ShownImage> before = testing::ShowAll(demo);
  ASSERT_EQ(before.size(), 36u);
  // Images 30 to 36 use a palette block, the others the full palette: the sheet holds both. Cells
  // are 60 x 50, six to a row, so image 30's cell starts at (300, 200); the square covers its
  // pixels (20..29, 20..29).
  ASSERT_LT(read.file.images[0].block, 0);
  ASSERT_EQ(read.file.images[29].block, 0);
  // The square's red is none of the palette's colours, and not black, which ImageMagick's PNG24
  // also gives the transparent pixels.
  const uint8_t red =
      MatchColorByScan(before[29].palette, CandidatesOf(read.file, 29), 240, 16, 16);
  for (const std::string format : {"PNG8", "PNG24", "PNG32"}) {
    for (const bool paint : {false, true}) {
      SCOPED_TRACE(format + (paint ? " with a red square" : " unpainted"));
      const TempDir dir;
      const std::string folder = dir.Path("s");
      ASSERT_EQ(RunCli({"unpack", DemoPath(), folder, "--sheet"}).exitCode, 0);
      const std::string sheet = folder + "/sheet.png";
      // PNG24 has no alpha channel: transparent pixels show KeyColor there, as a paint program
      // without transparency keeps them.
      const std::string flatten =
          format == "PNG24" ? " -background \"rgb(255,225,225)\" -alpha remove" : "";
      const std::string square =
          paint ? " -fill \"rgb(240,16,16)\" -draw 'rectangle 320,220,329,229'" : "";
      ASSERT_TRUE(Convert(sheet + flatten + square + " " + format + ":" + sheet));
      const testing::CliResult packed = RunCli({"pack", folder, "-o", dir.Path("out.shp")});
      ASSERT_EQ(packed.exitCode, 0) << packed.err;
      const std::vector<testing::ShownImage> after =
          testing::ShowAll(ReadFileBytes(dir.Path("out.shp")));
      ASSERT_EQ(after.size(), 36u);
      for (size_t k = 0; k < 36; ++k) {
        Bytes expected = before[k].indices;
        if (paint && k == 29)
          for (int line = 20; line < 30; ++line)
            for (int col = 20; col < 30; ++col)
              expected[static_cast<size_t>(line * 60 + col)] = red;
        EXPECT_EQ(after[k].indices, expected) << "image " << k + 1;
        EXPECT_EQ(after[k].palette, before[k].palette) << "image " << k + 1;
      }
    }
  }
}

}  // namespace
}  // namespace kestrup
