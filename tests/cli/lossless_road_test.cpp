// The edit road from the command line: exported pictures come back with every index they had.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/shp_load.h"
#include "picture/png_file.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::CliResult;
using testing::Lines;
using testing::ReadFileBytes;
using testing::RunCli;

std::string DemoPath() {
  return (std::filesystem::path(__FILE__).parent_path() / "../../samples/demo.shp").string();
}

int32_t LongAt(const Bytes& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                              static_cast<uint32_t>(b[at + 3]) << 24);
}

std::unique_ptr<WorkingState> Loaded(const std::string& path) {
  auto s = std::make_unique<WorkingState>();
  EXPECT_TRUE(LoadShpFile(*s, path, {}).status.ok);
  return s;
}

// Image `number` as "Show Image #" decodes it: its frame of indices.
std::vector<uint8_t> Decoded(WorkingState& s, int number) {
  const ShowOutcome shown = DecodeForShow(s, number, false, {});
  EXPECT_TRUE(shown.decoded);
  return std::vector<uint8_t>(s.ShpFrame.begin(), s.ShpFrame.end());
}

// Every image of the demo file that the conversion can give back (Left and Top not negative),
// exported by export-all, through the 24-bit bitmap, the palette PNG and the 8-bit bitmap, and
// given to replace as it is: the new file's image decodes to the indices the old one had, and the
// image keeps its palette block.
TEST(CliLosslessRoad, EveryDemoImageComesBackWithTheSameIndices) {
  testing::TempDir dir;
  const std::string demo = DemoPath();
  auto original = Loaded(demo);
  struct Route {
    std::vector<std::string> options;
    std::string extension;
  };
  const std::vector<Route> routes = {
      {{}, ".bmp"}, {{"--indexed", "--format", "png"}, ".png"}, {{"--indexed"}, ".bmp"}};
  for (size_t r = 0; r < routes.size(); ++r) {
    const std::string folder = dir.Path("route" + std::to_string(r));
    std::vector<std::string> args = {"export-all", demo, folder};
    args.insert(args.end(), routes[r].options.begin(), routes[r].options.end());
    ASSERT_EQ(RunCli(args).exitCode, 0);
    int checked = 0;
    for (int n = 1; n <= original->ImageCount(); ++n) {
      const std::vector<uint8_t> before = Decoded(*original, n);
      if (original->CurHeader.Left < 0 || original->CurHeader.Top < 0) continue;
      SCOPED_TRACE(routes[r].extension + " route " + std::to_string(r) + ", image " +
                   std::to_string(n));
      char name[32];
      std::snprintf(name, sizeof name, "demo_%04d", n);
      const std::string out = dir.Path("out.shp");
      const CliResult replaced = RunCli({"replace", demo, std::to_string(n),
                                         folder + "/" + name + routes[r].extension, "-o", out});
      ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
      auto back = Loaded(out);
      EXPECT_EQ(Decoded(*back, n), before);
      EXPECT_EQ(back->PaletteOffsets[n] > 0, original->PaletteOffsets[n] > 0);
      ++checked;
    }
    EXPECT_EQ(checked, 30);
  }
}

// The indexed export of image 30, a palette PNG: 256 colours as shown (its winter block, KeyColor
// at 255), only index 255 transparent, and the image's indices.
TEST(CliLosslessRoad, TheIndexedPngHoldsTheShownPaletteAndTheIndices) {
  if (!picture::PngSupported()) GTEST_SKIP() << "built without libpng";
  testing::TempDir dir;
  const std::string png = dir.Path("tank.png");
  ASSERT_EQ(RunCli({"show", DemoPath(), "30", "--indexed", "-o", png}).exitCode, 0);
  auto shown = Loaded(DemoPath());
  Decoded(*shown, 30);
  picture::IndexedPngPicture picture;
  bool isPalette = false;
  const picture::PngDecodeResult r =
      picture::DecodeIndexedPng(ReadFileBytes(png), 640, 480, &picture, &isPalette);
  ASSERT_TRUE(r.ok) << r.problem;
  ASSERT_TRUE(isPalette);
  for (size_t i = 0; i < 255; ++i) EXPECT_EQ(picture.table[i], shown->CurPal[i]) << i;
  EXPECT_EQ(picture.table[255], KeyColor);
  EXPECT_EQ(picture.clear.count(), 1u);
  EXPECT_TRUE(picture.clear[255]);
  for (int line = 0; line < 50; ++line)
    for (int col = 0; col < 60; ++col)
      ASSERT_EQ(picture.indices[static_cast<size_t>(line) * 60 + col],
                shown->FramePixel(col, line));
}

TEST(CliLosslessRoad, ConvertLikeAnImageMatchesToItsPaletteAndWritesItsBlock) {
  testing::TempDir dir;
  const std::string demo = DemoPath();
  // A 2 x 1 picture: a winter colour of image 30's block and a colour only the full palette has.
  auto s = Loaded(demo);
  Decoded(*s, 30);
  const Rgb winter = s->CurPal[40];
  const std::string bmp =
      dir.Write("in.bmp", testing::Bmp24({{{winter.r, winter.g, winter.b}, {0, 0, 171}}}));
  const std::string shp = dir.Path("one.shp");
  const CliResult r =
      RunCli({"convert", bmp, "--like", demo, "30", "--shp", shp, "-o", dir.Path("p.bmp")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto one = Loaded(shp);
  Decoded(*one, 1);
  // The winter colour is found in the block; the dark blue goes to the block's nearest entry.
  EXPECT_EQ(one->CurPal[one->FramePixel(0, 0)], winter);
  EXPECT_NE(one->FramePixel(1, 0), 1);
  const Bytes file = ReadFileBytes(shp);
  const Bytes demoBytes = ReadFileBytes(demo);
  // The one-image file's block lists what image 30's block lists.
  EXPECT_EQ(LongAt(file, LongAt(file, 12)), LongAt(demoBytes, LongAt(demoBytes, 8 + 8 * 29 + 4)));
  // The preview is drawn in that palette.
  const Bytes preview = ReadFileBytes(dir.Path("p.bmp"));
  EXPECT_EQ(Bytes(preview.begin() + 54, preview.begin() + 57),
            (Bytes{winter.b, winter.g, winter.r}));
}

// Appended, a picture is converted for the palette the new image is shown with, the last image's
// block: an indexed picture keeps its indices, a 24-bit one shows the same colours.
TEST(CliLosslessRoad, AppendConvertsAPictureForTheLastImagesPalette) {
  testing::TempDir dir;
  const std::string demo = DemoPath();
  auto original = Loaded(demo);
  const std::vector<uint8_t> snow = Decoded(*original, 36);
  const Palette winter = original->CurPal;
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "24-bit");
    const std::string picture = dir.Path(indexed ? "snow8.bmp" : "snow.bmp");
    std::vector<std::string> show = {"show", demo, "36", "-o", picture};
    if (indexed) show.push_back("--indexed");
    ASSERT_EQ(RunCli(show).exitCode, 0);
    const std::string out = dir.Path("out.shp");
    const CliResult r = RunCli({"append", demo, picture, "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto back = Loaded(out);
    ASSERT_EQ(back->ImageCount(), 37);
    EXPECT_EQ(back->PaletteOffsets[37], back->PaletteOffsets[36]);
    const std::vector<uint8_t> appended = Decoded(*back, 37);
    if (indexed) {
      EXPECT_EQ(appended, snow);
    }
    for (size_t i = 0; i < snow.size(); ++i) {
      ASSERT_EQ(appended[i] == kTransparent, snow[i] == kTransparent);
      if (snow[i] != kTransparent) {
        ASSERT_EQ(back->CurPal[appended[i]], winter[snow[i]]);
      }
    }
  }
}

// A picture or a whole shp file where a record belongs, and an old header of another line count:
// refused with a message that names the file, and nothing is written.
TEST(CliLosslessRoad, RefusedRecordsAndOldHeadersWriteNothing) {
  testing::TempDir dir;
  const std::string demo = DemoPath();
  const std::string out = dir.Path("out.shp");
  const std::string record = dir.Path("n.sdf");
  // Image 2's picture converts to a record of as many lines as its box has opaque lines.
  ASSERT_EQ(RunCli({"show", demo, "2", "-o", dir.Path("gun.bmp")}).exitCode, 0);
  ASSERT_EQ(RunCli({"convert", dir.Path("gun.bmp"), "--record", record}).exitCode, 0);
  const CliResult fits = RunCli({"replace", demo, "2", record, "--old-header", "-o", out});
  ASSERT_EQ(fits.exitCode, 0) << fits.err;
  std::filesystem::remove(out);

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"append", demo, demo, "-o", out},
       demo + " is not an image record: its code at byte 16932 is cut short by the end of the "
              "file."},
      {{"replace", demo, "5", record, "--old-header", "-o", out},
       "The old header of image #5 asks for 45 lines (Bottom - Top + 1), but the image record " +
           record +
           " holds 38; nothing was written. Replace without the old header, or use a "
           "record of 45 lines."},
      {{"replace", demo, "5", dir.Path("gun.bmp"), "--old-header", "-o", out},
       "The old header of image #5 asks for 45 lines (Bottom - Top + 1), but the picture " +
           dir.Path("gun.bmp") +
           " holds 38; nothing was written. Replace without the old "
           "header, or use a record of 45 lines."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Lines(r.err), std::vector<std::string>{c.message});
    EXPECT_FALSE(testing::FileExists(out));
  }
}

}  // namespace
}  // namespace kestrup
