// build --sheet: sheets drawn by ImageMagick's montage, cut back into the pictures they show.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/palette.h"
#include "picture/png_file.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrup {

using namespace picture;
namespace {

using testing::Bytes;
using testing::RunCli;

std::string DemoShp() {
  return (std::filesystem::path(__FILE__).parent_path() / "../../samples/demo.shp").string();
}

bool HaveMontage() { return std::system("command -v montage > /dev/null 2>&1") == 0; }

// Runs a shell command in `dir`; true when it succeeds.
bool Shell(const std::string& dir, const std::string& command) {
  return std::system(("cd '" + dir + "' && " + command + " > /dev/null 2>&1").c_str()) == 0;
}

nlohmann::json Info(const std::string& shp) {
  const testing::CliResult r = RunCli({"info", shp, "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return nlohmann::json::parse(r.out);
}

class BuildSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveMontage()) GTEST_SKIP() << "ImageMagick's montage is not installed";
    // The pictures: the demo's 60 x 50 images as the export writes them.
    const testing::CliResult r =
        RunCli({"export-all", DemoShp(), dir.Path("p"), "--format", "png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // The first n pictures, in order, as arguments.
  std::string Pictures(int n) const {
    std::string list;
    for (int k = 1; k <= n; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "p/demo_%04d.png ", k);
      list += name;
    }
    return list;
  }
  std::vector<std::string> PictureArgs(int n) const {
    std::vector<std::string> args;
    for (int k = 1; k <= n; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "p/demo_%04d.png", k);
      args.push_back(dir.Path(name));
    }
    return args;
  }
  testing::TempDir dir;
};

TEST_F(BuildSheetTest, MontageSheetsBuildTheFileTheirPicturesBuild) {
  struct Case {
    int pictures;         // drawn into the sheet
    std::string montage;  // how montage lays them out
    std::string sheet;    // the file it writes
    std::vector<std::string> options;
    int images;   // the images cut
    int columns;  // cells a row
  };
  const Case cases[] = {
      {24, "-tile 6x -geometry 60x50+0+0", "sheet.png", {}, 24, 6},
      // 4 pixels around each tile: a margin of 4 and a gap of 8.
      {24, "-tile 5x -geometry 60x50+4+4", "sheet.png", {"--gap", "8", "--margin", "4"}, 24, 5},
      // A grid of 12 cells holding 10 pictures: the two empty cells at the end are dropped.
      {10, "-tile 4x3 -geometry 60x50+0+0", "sheet.png", {}, 10, 4},
      // A 24-bit bitmap wider than the 640 x 480 frame.
      {36, "-tile 12x -geometry 60x50+0+0 -type TrueColor", "BMP3:sheet.bmp", {}, 36, 12},
      // Fewer columns than the sheet is wide: the first six cells of each row only.
      {12, "-tile 12x -geometry 60x50+0+0", "sheet.png", {"--columns", "6"}, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.montage + " " + c.sheet);
    const std::string sheet = dir.Path(c.sheet.substr(c.sheet.find(':') + 1));
    ASSERT_TRUE(Shell(dir.Path(""), "montage " + Pictures(c.pictures) + "-background '#FFE1E1' " +
                                        c.montage + " " + c.sheet));
    std::vector<std::string> args = {
        "build", "--sheet", sheet, "--cell", "60x50", "-o", dir.Path("sheet.shp")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    testing::CliResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testing::Lines(r.out),
              (std::vector<std::string>{std::to_string(c.images) + " images from " +
                                        std::to_string(c.columns) + " columns of 60 x 50 cells"}));
    // The images are the pictures, converted as build converts them one by one.
    args = {"build", "-o", dir.Path("pictures.shp")};
    const std::vector<std::string> pictures = PictureArgs(c.images);
    args.insert(args.end(), pictures.begin(), pictures.end());
    r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testing::ReadFileBytes(dir.Path("sheet.shp")),
              testing::ReadFileBytes(dir.Path("pictures.shp")));
  }
}

// A 60 x 50 picture in the key colour with one rectangle of colour 40 of the full palette, at
// columns 7..20 and lines 3..11; with `shown`, that colour as the built file's block shows it
// (kept in 6-bit units, so each component's low two bits 0).
Bytes RectanglePicture(bool shown = false) {
  std::vector<std::vector<std::array<uint8_t, 3>>> pixels(
      50, std::vector<std::array<uint8_t, 3>>(60, {KeyColor.r, KeyColor.g, KeyColor.b}));
  Rgb c = kBuiltInFullPal[40];
  if (shown) c = Rgb{uint8_t(c.r & 0xFC), uint8_t(c.g & 0xFC), uint8_t(c.b & 0xFC)};
  for (int line = 3; line <= 11; ++line)
    for (int col = 7; col <= 20; ++col) pixels[line][col] = {c.r, c.g, c.b};
  return testing::Bmp24(pixels);
}

TEST_F(BuildSheetTest, EachCellIsAFrameOfTheCellAndABoxOfItsOpaquePixels) {
  dir.Write("r.bmp", RectanglePicture());
  // Three cells in a row, the last of them empty.
  ASSERT_TRUE(Shell(dir.Path(""),
                    "montage r.bmp r.bmp -tile 3x1 -geometry 60x50+0+0 -background '#FFE1E1' "
                    "-type TrueColor BMP3:sheet.bmp"));
  const std::string out = dir.Path("icons.shp");
  for (const bool counted : {false, true}) {
    std::vector<std::string> args = {"build", "--sheet", dir.Path("sheet.bmp"), "--cell", "60x50",
                                     "-o",    out};
    if (counted) args.insert(args.end(), {"--count", "3"});
    const testing::CliResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json info = Info(out);
    ASSERT_EQ(info["count"], counted ? 3 : 2);
    for (const nlohmann::json& image : info["images"]) {
      SCOPED_TRACE(image.dump());
      EXPECT_EQ(image["lastCol"], 59);
      EXPECT_EQ(image["lastLine"], 49);
      const bool empty = image["number"] == 3;
      EXPECT_EQ(image["left"], empty ? 0 : 7);
      EXPECT_EQ(image["top"], empty ? 0 : 3);
      EXPECT_EQ(image["right"], empty ? 0 : 20);
      EXPECT_EQ(image["bottom"], empty ? 0 : 11);
    }
  }
  // The empty image shows nothing: its export is the key colour alone.
  const testing::CliResult shown = RunCli({"show", out, "3", "-o", dir.Path("3.bmp")});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  std::vector<std::vector<std::array<uint8_t, 3>>> blank(
      50, std::vector<std::array<uint8_t, 3>>(60, {KeyColor.r, KeyColor.g, KeyColor.b}));
  EXPECT_EQ(testing::ReadFileBytes(dir.Path("3.bmp")), testing::Bmp24(blank));
  // And the first image is the picture.
  ASSERT_EQ(RunCli({"show", out, "1", "-o", dir.Path("1.bmp")}).exitCode, 0);
  EXPECT_EQ(testing::ReadFileBytes(dir.Path("1.bmp")), RectanglePicture(true));
}

TEST_F(BuildSheetTest, IndexedSheetAgreeingWithThePaletteKeepsItsIndices) {
  if (!picture::PngSupported()) GTEST_SKIP() << "built without PNG support";
  // A palette in which entries 10 and 20 are the same colour: matching a colour gives 10.
  std::string pal = "JASC-PAL\n0100\n21\n";
  for (int k = 0; k < 21; ++k)
    pal += k == 10 || k == 20 ? "100 52 24\n" : std::to_string(k) + " 0 0\n";
  const std::string palPath = dir.Write("dup.pal", Bytes(pal.begin(), pal.end()));
  Palette table = kBuiltInFullPal;
  for (int k = 0; k < 21; ++k) table[k] = Rgb{static_cast<uint8_t>(k), 0, 0};
  table[10] = table[20] = Rgb{100, 52, 24};
  table[255] = KeyColor;
  // Two 4 x 2 cells: the first painted with index 20, the second with 10, a transparent corner.
  picture::IndexedPngPicture indexed;
  indexed.width = 8;
  indexed.height = 2;
  indexed.table = table;
  indexed.clear.set(255);
  indexed.indices = {20, 20, 20, 20, 10, 10, 10, 10, 20, 20, 20, 255, 10, 10, 10, 10};
  picture::RgbPicture colours;
  colours.width = 8;
  colours.height = 2;
  for (const uint8_t i : indexed.indices) {
    const Rgb c = i == 255 ? KeyColor : table[i];
    colours.rgb.insert(colours.rgb.end(), {c.r, c.g, c.b});
  }
  for (const bool asIndexed : {true, false}) {
    SCOPED_TRACE(asIndexed ? "palette PNG" : "RGB PNG");
    Bytes png;
    ASSERT_TRUE(asIndexed ? picture::EncodeIndexedPng(indexed, &png, "sheet.png")
                          : picture::EncodePng(colours, &png, "sheet.png"));
    const std::string sheet = dir.Write("sheet.png", png);
    const std::string out = dir.Path("idx.shp");
    testing::CliResult r =
        RunCli({"--palette", palPath, "build", "--sheet", sheet, "--cell", "4x2", "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const int number : {1, 2}) {
      const std::string shown = dir.Path("shown.png");
      r = RunCli({"show", out, std::to_string(number), "--indexed", "-o", shown});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      picture::IndexedPngPicture back;
      bool isPalette = false;
      ASSERT_TRUE(
          picture::DecodeIndexedPng(testing::ReadFileBytes(shown), 640, 480, &back, &isPalette).ok);
      const std::vector<uint8_t> expected =
          number == 1 ? std::vector<uint8_t>{uint8_t(asIndexed ? 20 : 10), 0, 0, 0, 0, 0, 0, 255}
                      : std::vector<uint8_t>{10, 10, 10, 10, 10, 10, 10, 10};
      std::vector<uint8_t> got = back.indices;
      if (number == 1) {
        // Only the first pixel and the transparent corner tell; the rest repeat the first.
        got = {back.indices[0], 0, 0, 0, 0, 0, 0, back.indices[7]};
        EXPECT_EQ(std::vector<uint8_t>(back.indices.begin(), back.indices.begin() + 7),
                  std::vector<uint8_t>(7, back.indices[0]));
      }
      EXPECT_EQ(got, expected) << "image " << number;
    }
  }
}

TEST_F(BuildSheetTest, RefusalsWriteNothing) {
  dir.Write("r.bmp", RectanglePicture());
  ASSERT_TRUE(Shell(dir.Path(""),
                    "montage r.bmp r.bmp -tile 2x1 -geometry 60x50+0+0 -background '#FFE1E1' "
                    "-type TrueColor BMP3:sheet.bmp"));
  std::vector<std::vector<std::array<uint8_t, 3>>> blank(
      50, std::vector<std::array<uint8_t, 3>>(60, {KeyColor.r, KeyColor.g, KeyColor.b}));
  const std::string empty = dir.Write("empty.bmp", testing::Bmp24(blank));
  const std::string sheet = dir.Path("sheet.bmp");
  const std::string out = dir.Path("out.shp");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string says;  // part of the message
  };
  const Case cases[] = {
      {{"--sheet", sheet}, 2, "--sheet needs --cell WxH"},
      {{"--sheet", sheet, "--cell", "60"}, 2, "--cell must be WIDTHxHEIGHT"},
      {{"--sheet", sheet, "--cell", "60x50", dir.Path("r.bmp")}, 2, "not both"},
      {{"--cell", "60x50", dir.Path("r.bmp")}, 2, "need --sheet"},
      {{}, 2, "IMAGE is required, or --sheet"},
      // The cell and the numbers are checked as unpack --sheet checks them, as wrong arguments.
      {{"--sheet", sheet, "--cell", "641x50"},
       2,
       "--cell must be WIDTHxHEIGHT, from 1x1 to 640x480"},
      {{"--sheet", sheet, "--cell", "60x50", "--columns", "3"}, 1, "room for 2 columns"},
      {{"--sheet", sheet, "--cell", "60x50", "--count", "3"}, 1, "fewer than the count 3"},
      {{"--sheet", sheet, "--cell", "60x51"}, 1, "holds no whole cell"},
      {{"--sheet", sheet, "--cell", "60x50", "--gap", "-1"},
       2,
       "--gap must be a whole number from 0"},
      {{"--sheet", sheet, "--cell", "60x50", "--count", "-1"}, 2, "--count must be a whole number"},
      {{"--sheet", sheet, "--cell", "60x50", "--columns", "10001"}, 2, "--columns must be"},
      {{"--sheet", empty, "--cell", "60x50"}, 1, "no opaque pixel"},
      {{"--sheet", dir.Path("missing.bmp"), "--cell", "60x50"}, 1, "Could not open"},
      {{"--sheet", dir.Path(""), "--cell", "60x50"}, 1, "Could not open"},
      {{"--sheet", dir.Path("r.bmp"), "--cell", "60x50", "-o", dir.Path("r.bmp")},
       1,
       "is the sheet itself"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"build"};
    if (std::find(c.args.begin(), c.args.end(), "-o") == c.args.end())
      args.insert(args.end(), {"-o", out});
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(testing::FileExists(out)) << r.err;
  }
  EXPECT_EQ(testing::ReadFileBytes(dir.Path("r.bmp")), RectanglePicture());
}

#ifndef _WIN32
// A FIFO as the sheet is refused at once, its reason too, not waited on for a writer.
TEST_F(BuildSheetTest, AFifoAsTheSheetIsRefusedWithoutWaiting) {
  const std::string fifo = dir.Path("sheet.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<testing::CliResult> run = std::async(std::launch::async, [&] {
    return RunCli({"build", "-o", dir.Path("out.shp"), "--sheet", fifo, "--cell", "60x50"});
  });
  if (run.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Lets the waiting reader go, so that the failure is reported and not a hang.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    FAIL() << "build --sheet waited on a FIFO";
  }
  const testing::CliResult r = run.get();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Not a regular file"), std::string::npos) << r.err;
  EXPECT_FALSE(testing::FileExists(dir.Path("out.shp")));
}
#endif

}  // namespace
}  // namespace kestrup
