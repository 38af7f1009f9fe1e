/*
 * Runs the palette command and checks the files it writes against the palettes held in the
 * program. Text and binary palette files are compared byte for byte with what PaletteFileBytes
 * gives, or read back into a state. The swatch PNG is decoded by the program's own reader and
 * then, where it is installed, by ImageMagick as an independent witness. Each test works in a
 * temporary folder of its own, and refused commands must leave that folder empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/palette_export.h"
#include "core/palette_file.h"
#include "picture/png_file.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace kestrup {

using namespace picture;
namespace {

using testing::Bytes;

// The output of a shell command, or nothing when it fails.
std::optional<Bytes> CommandOutput(const std::string& command) {
  // Only standard output comes through the pipe. It is read to its end before pclose, which waits
  // for the command and returns its status.
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  Bytes out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.insert(out.end(), buffer, buffer + n);
  // A failing status discards the bytes already read, so a caller never takes partial output for a
  // full answer.
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

bool HaveImageMagick() { return std::system("command -v identify > /dev/null 2>&1") == 0; }

class PaletteFilesTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
};

// Each name is written twice to the same path, first from the full palette and then from image 1,
// and is compared after each run.
TEST_F(PaletteFilesTest, EachExtensionWritesItsFormatOfTheFullPaletteOrAnImagesPalette) {
  const std::string shp = dir.Write("example.shp", testing::WorkedExampleShp());
  // Showing image 1 of the worked example leaves its block: entries 5 and 9, the rest black.
  Palette block{};
  block[5] = Rgb{252, 0, 0};
  block[9] = Rgb{0, 0, 252};
  struct Case {
    std::string name;
    std::vector<std::string> format;  // --format when the name does not tell
    PaletteFileFormat expected;
  };
  // The cases cover an extension in capitals, an unknown extension that needs --format, and a
  // --format that wins over the extension: game.bmp becomes an ACT file.
  const Case cases[] = {
      {"game.pal", {}, PaletteFileFormat::kJasc},
      {"game.gpl", {}, PaletteFileFormat::kGimp},
      {"game.ACT", {}, PaletteFileFormat::kAct},
      {"game.txt", {}, PaletteFileFormat::kPaintNet},
      {"game.colours", {"--format", "gpl"}, PaletteFileFormat::kGimp},
      {"game.bmp", {"--format", "act"}, PaletteFileFormat::kAct},
  };
  for (const Case& c : cases) {
    for (const bool ofImage : {false, true}) {
      const std::string out = dir.Path(c.name);
      std::vector<std::string> args = {"palette"};
      if (ofImage) args.insert(args.end(), {shp, "1"});
      args.insert(args.end(), {"-o", out});
      args.insert(args.end(), c.format.begin(), c.format.end());
      const testing::CliResult r = testing::RunCli(args);
      ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
      const Palette& held = ofImage ? block : kBuiltInFullPal;
      // The JASC file keeps entry 255 as held; paint programs get it in KeyColor.
      const Palette expected = c.expected == PaletteFileFormat::kJasc ? held : ShownPalette(held);
      // The palette name expected inside the file is the file's name without its extension, "game"
      // in all these cases.
      const std::string name = std::filesystem::path(c.name).stem().string();
      EXPECT_EQ(testing::ReadFileBytes(out), PaletteFileBytes(expected, c.expected, name))
          << c.name << (ofImage ? " of image 1" : "");
    }
  }
}

// A file of three colours replaces entries 0 to 2 and leaves the built-in ones after them. The
// .pal output is JASC, which keeps entry 255 as held, so the whole palette can be compared.
TEST_F(PaletteFilesTest, PaletteFileWrittenAfterLoadingOneGivesItBack) {
  std::string text = "JASC-PAL\n0100\n3\n10 20 30\n40 50 60\n70 80 90\n";
  const std::string in = dir.Write("three.pal", Bytes(text.begin(), text.end()));
  const std::string out = dir.Path("all.pal");
  const testing::CliResult r = testing::RunCli({"--palette", in, "palette", "-o", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto state = std::make_unique<WorkingState>();
  // Blacking the palette first makes sure that the colours compared below come from the file and
  // not from the state's initial values.
  state->FullPal.fill(Rgb{});
  ASSERT_TRUE(ReadPaletteFile(*state, out).status.ok);
  Palette expected = kBuiltInFullPal;
  expected[0] = Rgb{10, 20, 30};
  expected[1] = Rgb{40, 50, 60};
  expected[2] = Rgb{70, 80, 90};
  EXPECT_EQ(state->FullPal, expected);
}

TEST_F(PaletteFilesTest, SwatchPngTableIsThePaletteAndItsCellsShowIt) {
  if (!picture::PngSupported()) GTEST_SKIP() << "built without PNG support";
  const std::string png = dir.Path("swatch.png");
  const testing::CliResult r = testing::RunCli({"palette", "-o", png, "--format", "swatch"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Palette shown = ShownPalette(kBuiltInFullPal);

  picture::IndexedPngPicture picture;
  bool isPalette = false;
  ASSERT_TRUE(
      picture::DecodeIndexedPng(testing::ReadFileBytes(png), 640, 480, &picture, &isPalette).ok);
  ASSERT_TRUE(isPalette);
  ASSERT_EQ(picture.width, 256);
  ASSERT_EQ(picture.height, 256);
  EXPECT_EQ(picture.table, shown);
  std::bitset<256> onlyLast;
  onlyLast.set(255);
  EXPECT_EQ(picture.clear, onlyLast);
  for (int k = 0; k < 256; ++k)
    EXPECT_EQ(picture.indices[static_cast<size_t>((k / 16) * 16 + 8) * 256 + (k % 16) * 16 + 8], k);

  // What a paint program shows: ImageMagick's colour and alpha of a pixel inside each cell.
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's identify is not installed";
  // One format string asks for all 256 cells, a line for each, so identify runs once. The point is
  // 12, 3 inside the cell, away from the one checked above: for k = 37 it is x = 92, y = 35.
  std::string format;
  for (int k = 0; k < 256; ++k) {
    const std::string at =
        "p{" + std::to_string((k % 16) * 16 + 12) + "," + std::to_string((k / 16) * 16 + 3) + "}";
    format += "%[hex:" + at + "] %[fx:" + at + ".a]\n";
  }
  // The single quotes keep the shell from splitting the format at its spaces or expanding its
  // braces.
  const std::optional<Bytes> seen =
      CommandOutput("identify -format '" + format + "' '" + png + "'");
  ASSERT_TRUE(seen);
  const std::vector<std::string> lines = testing::Lines(std::string(seen->begin(), seen->end()));
  ASSERT_EQ(lines.size(), 256u);
  char expected[32];
  for (int k = 0; k < 255; ++k) {
    // An opaque cell gives its colour with alpha FF, then alpha as a number: 252, 0, 0 reads
    // "FC0000FF 1".
    std::snprintf(expected, sizeof expected, "%02X%02X%02XFF 1", shown[k].r, shown[k].g,
                  shown[k].b);
    EXPECT_EQ(lines[k], expected) << "cell " << k;
  }
  // Only the alpha at the end of the line is compared, so the test does not depend on how the
  // colour of a clear pixel is printed.
  EXPECT_EQ(lines[255].substr(lines[255].size() - 2), " 0") << "cell 255 is transparent";
}

// Status 2 stands for arguments that do not fit: an extension that names no format, a swatch under
// a .gif name, an unknown format. Status 1 stands for a valid request whose file cannot be
// written.
TEST_F(PaletteFilesTest, RefusalsLeaveNoFile) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const std::string missingDir = dir.Path("no/such/folder/p.gpl");
  const Case cases[] = {
      {{"palette", "-o", dir.Path("p.colours")}, 2},
      {{"palette", "-o", dir.Path("p.gif"), "--format", "swatch"}, 2},
      {{"palette", "-o", dir.Path("p.gpl"), "--format", "gif"}, 2},
      {{"palette", "-o", missingDir}, 1},
  };
  for (const Case& c : cases) {
    const testing::CliResult r = testing::RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[2];
    EXPECT_FALSE(r.err.empty());
  }
  // The empty name gives the temporary folder itself. This also shows that the missing parent
  // folders were not created.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path("")));
}

// "-" has no extension to tell the format, so --format must name it. The bytes are compared in
// full, so any text added to the output would fail the test.
TEST_F(PaletteFilesTest, StandardOutputTakesAPaletteFile) {
  const testing::CliResult r = testing::RunCli({"palette", "-o", "-", "--format", "act"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<uint8_t> expected =
      PaletteFileBytes(ShownPalette(kBuiltInFullPal), PaletteFileFormat::kAct, "");
  EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), expected);
}

}  // namespace
}  // namespace kestrup
