// export-all, build and info --json, run as the kestrup-cli program.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "picture/image_io.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::FileExists;
using testing::FixtureImage;
using testing::Lines;
using testing::MakeHeader;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::TempDir;

// Runs the command line program through RunCli and judges it by exit code, output and the files it
// leaves in a TempDir. The sprite files come from BuildShp, from pictures made here, or from the
// committed demo file. Expected results are often taken from another command: export-all is
// compared with show, build with convert --record, and a round trip with its own exports.
// DecodePngFile and ReadBmpPicture both give a Decoded with the same pixel layout, so pictures of
// either format can be compared. LongAt reads the numbers of a built file, lowest byte first.
int32_t LongAt(const Bytes& b, size_t at) {
  // The top byte is made unsigned before the shift, because a value of 0x80 or more shifted by 24
  // as an int would run into the sign bit. The bytes 20 00 00 00 (hex) give 32.
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                              static_cast<uint32_t>(b[at + 3]) << 24);
}

// Three images: the worked example with its palette block; a 5 x 4 image with Left = -1 and
// Top = -1 (shown shifted, with a "Problem??" line); one whose Left lies outside the viewer's
// window, so that it is never shown.
Bytes ThreeImages() {
  FixtureImage shifted;
  shifted.header = MakeHeader(5, 4, -1, -1, 2, 2);
  for (int line = 0; line < 4; ++line)
    shifted.codes.insert(shifted.codes.end(), {1, 1, 7, 20, 21, 22, 0});  // skip 1, literal of 3
  FixtureImage outside;
  outside.header = MakeHeader(2, 1, 700, 0, 701, 0);
  outside.codes = {4, 9, 0};
  FixtureImage example;
  example.header = MakeHeader(4, 2, 1, 0, 3, 1);
  example.codes = {0x06, 0x05, 0x00, 0x01, 0x01, 0x05, 0x07, 0x09, 0x00};
  example.hasPalette = true;
  // Each entry is a palette index followed by red, green and blue from 0 to 63. The block takes 4
  // bytes for its count and 4 for each entry, here 12, which moves image 2 to offset 77.
  example.palette = {{5, 63, 0, 0}, {9, 0, 0, 63}};
  // The order here sets the image numbers the tests rely on: example is #1, shifted #2 and outside
  // #3.
  return testing::BuildShp({example, shifted, outside});
}

// A picture of w x h pixels whose colours are all in the built-in palette, with a transparent
// corner: column c, line l takes entry (c + 2 * l) % 200 + 16.
std::vector<std::vector<std::array<uint8_t, 3>>> PalettePicture(int w, int h);

// A picture as packed 8-bit pixels: column c of line l starts at (l * width + c) * 3. A size of 0
// x 0 means the file could not be decoded.
struct Decoded {
  int width = 0;
  int height = 0;
  Bytes rgb;
};

// Decodes a PNG with libpng's simplified reader.
Decoded DecodePngFile(const std::string& path) {
  const Bytes file = ReadFileBytes(path);
  png_image image;
  // libpng requires the structure to be zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Decoded d;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return d;
  // Set after the header is read, since that call fills in the file's own format; PNG_IMAGE_SIZE
  // and the final read then both go by plain RGB.
  image.format = PNG_FORMAT_RGB;
  d.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for rows without padding, top line first. The size is filled in only
  // after this succeeds, so a broken file keeps 0 x 0.
  if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) return d;
  d.width = static_cast<int>(image.width);
  d.height = static_cast<int>(image.height);
  return d;
}

// The picture of a bitmap as the import sees it, rows top-down, red, green, blue.
Decoded ReadBmpPicture(const std::string& path) {
  WorkingState s;
  Decoded d;
  const BmpReadOutcome r = picture::ReadImageFile(s, path);
  if (!r.status) return d;
  d.width = r.width;
  d.height = r.height;
  for (int line = 0; line < r.height; ++line) {
    for (int col = 0; col < r.width; ++col) {
      const Rgb c = s.BmpFrame.At(col, line);
      d.rgb.insert(d.rgb.end(), {c.r, c.g, c.b});
    }
  }
  return d;
}

// Images 1 and 2 are written although the command fails as a whole, because one image that cannot
// be shown is enough for exit code 1.
TEST(ExportAll, WritesEveryShownImageAsShowWouldAndCountsTheRest) {
  TempDir dir;
  const std::string shp = dir.Write("UNITS.SHP", ThreeImages());
  for (const bool fullPal : {false, true}) {
    SCOPED_TRACE(fullPal ? "full palette" : "own palettes");
    const std::string out = dir.Path(fullPal ? "full" : "own");
    std::vector<std::string> args = {"export-all", shp, out};
    if (fullPal) args.push_back("--full-pal");
    const testing::CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 1);
    // A failed command keeps stdout empty: its report lines come before the error text.
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(Lines(r.err), (std::vector<std::string>{
                                "#2 Problem??", "No image #3",
                                "1 of 3 images could not be exported (see the \"No image #\" "
                                "lines).",
                                "export-all: wrote 2 pictures to " + out}));
    // show serves as the yardstick: the exported files must match its output byte for byte. Its
    // exit code is asserted so that a shown.bmp left from the turn before is not compared by
    // mistake.
    for (int n = 1; n <= 2; ++n) {
      const std::string shown = dir.Path("shown.bmp");
      std::vector<std::string> show = {"show", shp, std::to_string(n), "-o", shown};
      if (fullPal) show.push_back("--full-pal");
      ASSERT_EQ(RunCli(show).exitCode, 0);
      EXPECT_EQ(ReadFileBytes(out + "/UNITS_000" + std::to_string(n) + ".bmp"),
                ReadFileBytes(shown));
    }
    EXPECT_FALSE(FileExists(out + "/UNITS_0003.bmp"));
  }
}

TEST(ExportAll, PngAndScaleGiveTheEnlargedPictureOfTheBitmap) {
  TempDir dir;
  const std::string shp = dir.Write("a.shp", testing::WorkedExampleShp());
  ASSERT_EQ(RunCli({"export-all", shp, dir.Path("bmp")}).exitCode, 0);
  const testing::CliResult r =
      RunCli({"export-all", shp, dir.Path("png"), "--format", "png", "--scale", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Decoded small = ReadBmpPicture(dir.Path("bmp/a_0001.bmp"));
  const Decoded big = DecodePngFile(dir.Path("png/a_0001.png"));
  ASSERT_EQ(small.width, 4);
  ASSERT_EQ(big.width, 12);
  ASSERT_EQ(big.height, 6);
  for (int line = 0; line < 6; ++line)
    for (int col = 0; col < 12; ++col)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(big.rgb[(line * 12 + col) * 3 + c],
                  small.rgb[((line / 3) * 4 + col / 3) * 3 + c]);
}

TEST(ExportAll, ReportsProgressOnStderrForMoreThanAHundredImages) {
  TempDir dir;
  FixtureImage dot;
  dot.header = MakeHeader(1, 1, 0, 0, 0, 0);
  dot.codes = {3, 4, 0};
  const std::string hundred = dir.Write("h.shp", testing::BuildShp(std::vector(100, dot)));
  const std::string more = dir.Write("m.shp", testing::BuildShp(std::vector(101, dot)));

  testing::CliResult r = RunCli({"export-all", hundred, dir.Path("h")});
  EXPECT_EQ(r.exitCode, 0);
  // Exactly 100 images give no progress line, only the closing count; 101 give one line after the
  // hundredth image and another after the last.
  EXPECT_EQ(Lines(r.err),
            (std::vector<std::string>{"export-all: wrote 100 pictures to " + dir.Path("h")}));
  r = RunCli({"export-all", more, dir.Path("m")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(r.err), (std::vector<std::string>{
                              "export-all: 100 of 101 images", "export-all: 101 of 101 images",
                              "export-all: wrote 101 pictures to " + dir.Path("m")}));
  EXPECT_TRUE(FileExists(dir.Path("m/m_0101.bmp")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("m")),
                          std::filesystem::directory_iterator()),
            101);
}

TEST(ExportAll, StopsAtTheFirstPictureItCannotWriteAndWritesNoneAfterIt) {
  // 150 images; the name of image 120 is taken by a folder, well past the first images.
  TempDir dir;
  FixtureImage dot;
  dot.header = MakeHeader(1, 1, 0, 0, 0, 0);
  dot.codes = {3, 4, 0};
  const std::string shp = dir.Write("d.shp", testing::BuildShp(std::vector(150, dot)));
  const std::string out = dir.Path("out");
  // A folder cannot be opened as a file for writing, whatever the user's rights, so image 120 is
  // sure to fail.
  std::filesystem::create_directories(out + "/d_0120.bmp");
  const testing::CliResult r = RunCli({"export-all", shp, out});
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> err = Lines(r.err);
  ASSERT_GE(err.size(), 3u) << r.err;
  EXPECT_EQ(err.front(), "export-all: 100 of 150 images");
  EXPECT_EQ(err[1], "Could not open bmp file " + out + "/d_0120.bmp");
  EXPECT_EQ(err.back(), "export-all: wrote 119 pictures to " + out);
  for (int n = 1; n <= 150; ++n) {
    std::string digits = std::to_string(n);
    // Pads to four digits as the exported names do: 7 becomes 0007 and 120 becomes 0120.
    digits.insert(0, 4 - digits.size(), '0');
    const std::string name = out + "/d_" + digits + ".bmp";
    // Image 120 also comes out false here, since its name belongs to the folder and not to a
    // regular file.
    EXPECT_EQ(std::filesystem::is_regular_file(name), n < 120) << name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                          std::filesystem::directory_iterator()),
            120);
}

TEST(ExportAll, RefusesBadOptionsAndFilesItCannotUse) {
  TempDir dir;
  const std::string shp = dir.Write("a.shp", testing::WorkedExampleShp());
  const std::vector<std::vector<std::string>> usage = {
      {"export-all", shp},
      {"export-all", shp, dir.Path("o"), "--format", "gif"},
      {"export-all", shp, dir.Path("o"), "--scale", "0"},
      {"export-all", shp, dir.Path("o"), "--scale", "9"},
      {"export-all", shp, dir.Path("o"), "--scale", "2x"},
  };
  // These are mistakes in the command line and give 2, where a file that cannot be used gives 1.
  // They must be caught before the output folder is made, which the next check confirms.
  for (const auto& args : usage) EXPECT_EQ(RunCli(args).exitCode, 2) << args.back();
  EXPECT_FALSE(FileExists(dir.Path("o")));

  const testing::CliResult missing = RunCli({"export-all", dir.Path("none.shp"), dir.Path("o")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "Could not open file " + dir.Path("none.shp") + ".\n" +
                             dir.Path("none.shp") + ": No such file or directory\n");
  const std::string file = dir.Write("plain", {1});
  EXPECT_EQ(RunCli({"export-all", shp, file}).err,
            "Could not create the folder " + file + ".\n" + file + ": Not a directory\n");
}

std::vector<std::vector<std::array<uint8_t, 3>>> PalettePicture(int w, int h) {
  std::vector<std::vector<std::array<uint8_t, 3>>> p(h, std::vector<std::array<uint8_t, 3>>(w));
  for (int line = 0; line < h; ++line) {
    for (int col = 0; col < w; ++col) {
      const Rgb c = kBuiltInFullPal[(col + 2 * line) % 200 + 16];
      // Three pixels, (0,0), (1,0) and (0,1), get the colour that the import treats as
      // transparent.
      p[line][col] = (col + line < 2) ? std::array<uint8_t, 3>{255, 225, 225}
                                      : std::array<uint8_t, 3>{c.r, c.g, c.b};
    }
  }
  return p;
}

TEST(Build, RecordsFollowTheTableAndShareOnePaletteBlockAtTheEnd) {
  TempDir dir;
  const std::string a = dir.Write("a.bmp", testing::Bmp24(PalettePicture(7, 5)));
  const std::string b = dir.Write("b.bmp", testing::Bmp24(PalettePicture(30, 3)));
  const std::string out = dir.Path("out.shp");
  for (const bool noFlash : {false, true}) {
    SCOPED_TRACE(noFlash ? "no flash" : "flash");
    std::vector<std::string> args = {"build", "-o", out, a, b, a};
    if (noFlash) args.push_back("--no-flash");
    const testing::CliResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<Bytes> records;
    for (const std::string& image : {a, b}) {
      // convert --record supplies the expected bytes of each record. Both pictures use the same
      // r.sdf, so it is read before the next turn overwrites it.
      std::vector<std::string> convert = {"convert", image, "--record", dir.Path("r.sdf")};
      if (noFlash) convert.push_back("--no-flash");
      ASSERT_EQ(RunCli(convert).exitCode, 0);
      records.push_back(ReadFileBytes(dir.Path("r.sdf")));
    }
    const Bytes file = ReadFileBytes(out);
    EXPECT_EQ(LongAt(file, 4), 3);
    const std::vector<Bytes> order = {records[0], records[1], records[0]};
    // The records start after 8 bytes of header and one 8-byte table row per image, so at 32 for
    // three. Each row holds the image offset and then, 4 bytes on, the palette offset.
    size_t at = 8 + 8 * 3;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(LongAt(file, 8 + 8 * i), static_cast<int32_t>(at));
      EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + order[i].size()), order[i]);
      at += order[i].size();
    }
    // at has now passed the last record, and every image's palette offset must point to this one
    // place.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LongAt(file, 12 + 8 * i), static_cast<int32_t>(at));
    // One block of every index matching can choose, so that no pixel shows black.
    EXPECT_EQ(LongAt(file, at), 255);
    // The count and 255 entries of 4 bytes make 1024 bytes, and the file must end there. Asserted
    // so that the loop below cannot read past the end.
    ASSERT_EQ(file.size(), at + 4 + 255 * 4);
    for (int i = 0; i < 255; ++i) {
      const Rgb c = kBuiltInFullPal[i];
      // Colour parts are stored as quarters, so 0 to 255 becomes 0 to 63.
      EXPECT_EQ(Bytes(file.begin() + at + 4 + 4 * i, file.begin() + at + 8 + 4 * i),
                (Bytes{uint8_t(i), uint8_t(c.r / 4), uint8_t(c.g / 4), uint8_t(c.b / 4)}));
    }
  }
}

// Exports every image with the full palette, builds a new file of the exports and shows each
// image of it with the full palette: the pictures must be the same.
void ExpectRoundTrip(const std::string& shp, const std::string& format, const TempDir& dir) {
  // The format is part of the names, so a test can call this twice with one folder.
  const std::string exported = dir.Path("export-" + format);
  const testing::CliResult ex =
      RunCli({"export-all", shp, exported, "--full-pal", "--format", format});
  ASSERT_EQ(ex.exitCode, 0) << ex.err;
  std::vector<std::string> pictures;
  for (const auto& entry : std::filesystem::directory_iterator(exported))
    pictures.push_back(entry.path().string());
  // A directory is listed in no fixed order. The names end in padded numbers, so sorting puts the
  // picture of image n at index n - 1.
  std::sort(pictures.begin(), pictures.end());
  ASSERT_FALSE(pictures.empty());
  // Element 2 is the output path, which the show calls below read again.
  std::vector<std::string> build = {"build", "-o", dir.Path("rebuilt-" + format + ".shp")};
  build.insert(build.end(), pictures.begin(), pictures.end());
  const testing::CliResult built = RunCli(build);
  ASSERT_EQ(built.exitCode, 0) << built.err;
  for (size_t n = 1; n <= pictures.size(); ++n) {
    const std::string shown = dir.Path("shown.bmp");
    // The rebuilt image is shown as a bitmap for both formats, so the comparison is of decoded
    // pixels and not of file bytes.
    ASSERT_EQ(RunCli({"show", build[2], std::to_string(n), "--full-pal", "-o", shown}).exitCode, 0);
    const Decoded original =
        format == "png" ? DecodePngFile(pictures[n - 1]) : ReadBmpPicture(pictures[n - 1]);
    const Decoded again = ReadBmpPicture(shown);
    EXPECT_EQ(again.width, original.width) << n;
    EXPECT_EQ(again.height, original.height) << n;
    EXPECT_EQ(again.rgb, original.rgb) << "image " << n;
  }
}

TEST(Build, ExportAllThenBuildKeepsTheFullPaletteColours) {
  TempDir dir;
  // Images with palette blocks and negative Left and Top: the full-palette pictures survive.
  FixtureImage wide;
  wide.header = MakeHeader(40, 3, 2, 0, 37, 2);
  for (int line = 0; line < 3; ++line) {
    wide.codes.insert(wide.codes.end(), {20, uint8_t(30 + line), 1, 10, 3, 200});
    wide.codes.insert(wide.codes.end(), {11, 1, 2, 3, 4, 5, 0});
  }
  wide.hasPalette = true;
  // The block gives entry 30 a colour of its own, and the first line of the image uses that entry.
  wide.palette = {{30, 1, 2, 3}};
  FixtureImage shifted;
  shifted.header = MakeHeader(6, 6, -2, -3, 3, 2);
  for (int line = 0; line < 6; ++line) shifted.codes.insert(shifted.codes.end(), {8, 100, 0});
  const std::string shp = dir.Write("mix.shp", testing::BuildShp({wide, shifted, wide}));
  ExpectRoundTrip(shp, "bmp", dir);
  ExpectRoundTrip(shp, "png", dir);
}

TEST(Build, ReadsPngAndBitmapsAlike) {
  TempDir dir;
  const std::string bmp = dir.Write("a.bmp", testing::Bmp24(PalettePicture(9, 4)));
  ASSERT_EQ(RunCli({"build", "-o", dir.Path("from-bmp.shp"), bmp}).exitCode, 0);
  ASSERT_EQ(RunCli({"export-all", dir.Path("from-bmp.shp"), dir.Path("x"), "--format", "png",
                    "--full-pal"})
                .exitCode,
            0);
  const testing::CliResult r =
      RunCli({"build", "-o", dir.Path("from-png.shp"), dir.Path("x/from-bmp_0001.png")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The finished file must carry no trace of the picture format it came from.
  EXPECT_EQ(ReadFileBytes(dir.Path("from-png.shp")), ReadFileBytes(dir.Path("from-bmp.shp")));
}

TEST(Build, FailsWholeAndLeavesAnEarlierFileAlone) {
  TempDir dir;
  const std::string good = dir.Write("good.bmp", testing::Bmp24(PalettePicture(4, 4)));
  // One pixel, and that in the transparent colour, leaves nothing to draw, so build must refuse
  // the picture.
  const std::string clear = dir.Write("clear.bmp", testing::Bmp24({{{{255, 225, 225}}}}));
  // Two marker bytes stand for an earlier output; every refused build must leave them as they are.
  const std::string out = dir.Write("out.shp", {9, 9});
  const std::string missing = dir.Path("missing.png");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errStart;
  };
  const std::vector<Case> cases = {
      {{"build", "-o", out, good, missing}, 1, "Could not open " + missing + "."},
      {{"build", "-o", out, good, clear}, 1, clear + ": "},
      {{"build", "-o", out, good, out}, 1, "The output " + out + " is also one of the images"},
      {{"build", out, good}, 2, "kestrup-cli build: --output is required"},
      {{"build", "-o", out}, 2, "kestrup-cli build: IMAGE is required"},
      {{"build", "-o", out, good, "--flash"}, 2, "kestrup-cli build: The following argument"},
  };
  for (const Case& c : cases) {
    const testing::CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.errStart;
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    EXPECT_EQ(ReadFileBytes(out), (Bytes{9, 9}));
  }
  // Too many images are refused before any is read: these do not even exist. Short names keep
  // the command line within the system's limit.
  std::vector<std::string> tooMany = {"build", "-o", "out.shp"};
  tooMany.resize(tooMany.size() + kMaxImages + 1, "m");
  // Run inside the temporary folder, so that the relative out.shp is the marked file checked at
  // the end.
  const testing::CliResult r = RunCli(tooMany, dir.path().string());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(Lines(r.err).front(),
            "kestrup-cli build: A shp file holds at most 10000 images; 10001 were given.");
  EXPECT_EQ(ReadFileBytes(out), (Bytes{9, 9}));
}

TEST(InfoJson, ListsEveryImageWithItsOffsetsAndHeader) {
  TempDir dir;
  const std::string shp = dir.Write("three.shp", ThreeImages());
  const testing::CliResult r = RunCli({"info", shp, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The offsets follow from the sizes: the table ends at 8 + 3 * 8 = 32, image 1 takes 24 bytes of
  // header and 9 of codes up to 65, its palette 12 up to 77, and image 2 takes 24 + 28 up to 129.
  // A paletteOffset of 0 means the image has no block. maxHeight and maxWidth are the largest
  // lastLine and lastCol, one less than the sizes in pixels.
  const std::string expected =
      "{\n"
      "  \"file\": \"" +
      shp +
      "\",\n"
      "  \"count\": 3,\n"
      "  \"maxHeight\": 3,\n"
      "  \"maxWidth\": 4,\n"
      "  \"images\": [\n"
      "    {\"number\": 1, \"imageOffset\": 32, \"paletteOffset\": 65, \"lastLine\": 1, "
      "\"lastCol\": 3, \"xOffs\": 0, \"yOffs\": 0, \"left\": 1, \"top\": 0, \"right\": 3, "
      "\"bottom\": 1},\n"
      "    {\"number\": 2, \"imageOffset\": 77, \"paletteOffset\": 0, \"lastLine\": 3, "
      "\"lastCol\": 4, \"xOffs\": 0, \"yOffs\": 0, \"left\": -1, \"top\": -1, \"right\": 2, "
      "\"bottom\": 2},\n"
      "    {\"number\": 3, \"imageOffset\": 129, \"paletteOffset\": 0, \"lastLine\": 0, "
      "\"lastCol\": 1, \"xOffs\": 0, \"yOffs\": 0, \"left\": 700, \"top\": 0, \"right\": 701, "
      "\"bottom\": 0}\n"
      "  ]\n"
      "}\n";
  EXPECT_EQ(r.out, expected);
}

TEST(InfoJson, OffsetWordsAndPathsAreWrittenAsJsonReadsThem) {
  TempDir dir;
  FixtureImage img;
  img.header = MakeHeader(1, 1, 0, 0, 0, 0);
  // The low word is read as unsigned and the high word as signed: 0xFFFF gives 65535, while 0xFFFE
  // gives -2.
  img.header.XYOffs = static_cast<int32_t>(0xFFFEFFFFu);  // XOffs 65535, YOffs -2
  img.codes = {3, 1, 0};
  const std::string shp = dir.Write("a \"quoted\" name.shp", testing::BuildShp({img}));
  const testing::CliResult r = RunCli({"info", shp, "--json"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("\"xOffs\": 65535, \"yOffs\": -2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("a \\\"quoted\\\" name.shp\""), std::string::npos) << r.out;
}

TEST(InfoJson, ANameThatIsNotUtf8StillGivesValidJson) {
  TempDir dir;
  FixtureImage img;
  img.header = MakeHeader(1, 1, 0, 0, 0, 0);
  img.codes = {3, 1, 0};
  // A Latin-1 name, a stray continuation byte, a cut sequence, and UTF-8 that stays as it is.
  const std::string name = "caf\xe9-\x80-\xe2\x82-\xc3\xa9.shp";
  const std::string shp = dir.Write(name, testing::BuildShp({img}));
  const testing::CliResult r = RunCli({"info", shp, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json parsed;
  ASSERT_NO_THROW(parsed = nlohmann::json::parse(r.out)) << r.out;
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  // Each byte that fits no sequence is replaced on its own: the cut pair E2 82 gives two marks,
  // while the valid C3 A9 stays.
  EXPECT_EQ(parsed["file"], dir.Path("caf" + bad + "-" + bad + "-" + bad + bad + "-\xc3\xa9.shp"));
  EXPECT_EQ(parsed["count"], 1);
}

TEST(InfoJson, RefusedOrMissingFilesPrintNoJson) {
  TempDir dir;
  Bytes huge = {'1', '.', '1', '0'};
  // One more than the 10000 images a file may hold; no table follows, because the count alone must
  // get the file refused.
  testing::PutLong(huge, 10001);
  const std::string refused = dir.Write("huge.shp", huge);
  testing::CliResult r = RunCli({"info", refused, "--json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("10001 icons exceeds"), std::string::npos);
  r = RunCli({"info", dir.Path("none.shp"), "--json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Could not open file " + dir.Path("none.shp") + ".\n" + dir.Path("none.shp") +
                       ": No such file or directory\n");
  // A count of zero makes a valid file and not an error, and gives an empty list.
  const std::string empty = dir.Write("empty.shp", {'1', '.', '1', '0', 0, 0, 0, 0});
  r = RunCli({"info", empty, "--json"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("\"count\": 0,"), std::string::npos);
  EXPECT_NE(r.out.find("\"images\": []"), std::string::npos);
}

// The demo sprite file committed in samples/, beside the sources of these tests.
std::string DemoShp() {
  // The path starts from where this source file was compiled, so the test needs the source tree
  // and not only the built program.
  return (std::filesystem::path(__FILE__).parent_path() / "../../samples/demo.shp").string();
}

TEST(DemoFile, IsWhatItsDrawerDraws) {
  TempDir dir;
  const std::string drawer = KESTRUP_MAKE_DEMO_PATH;
  const std::string fresh = dir.Path("demo.shp");
  const std::string freshPal = dir.Path("dusk.pal");
  // The third argument of RunCli picks another program to run, here the one that draws the demo.
  ASSERT_EQ(RunCli({fresh, freshPal}, {}, drawer).exitCode, 0);
  const Bytes committed = ReadFileBytes(DemoShp());
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(ReadFileBytes(fresh), committed) << "run samples/make-demo and commit the result";
  const std::string committedPal =
      (std::filesystem::path(DemoShp()).parent_path() / "dusk.pal").string();
  EXPECT_EQ(ReadFileBytes(freshPal), ReadFileBytes(committedPal));
}

TEST(DemoFile, EveryCommandWorksOnIt) {
  TempDir dir;
  const std::string demo = DemoShp();
  // The tank picture and its record are made first, because later commands in the table take them
  // as input.
  ASSERT_EQ(RunCli({"show", demo, "1", "-o", dir.Path("tank.png")}).exitCode, 0);
  ASSERT_EQ(RunCli({"convert", dir.Path("tank.png"), "--record", dir.Path("tank.sdf")}).exitCode,
            0);
  // The order matters: build needs snow.png, which the show of image 36 writes.
  const std::vector<std::vector<std::string>> commands = {
      {"info", demo},
      {"info", demo, "--json"},
      {"show", demo, "13", "-o", dir.Path("sp.bmp")},
      {"show", demo, "36", "--full-pal", "-o", dir.Path("snow.png")},
      {"collage", demo, "-o", dir.Path("collage.png")},
      {"palette", demo, "30", "-o", dir.Path("winter.bmp")},
      {"export-all", demo, dir.Path("all"), "--format", "png", "--scale", "2"},
      {"build", "-o", dir.Path("built.shp"), dir.Path("tank.png"), dir.Path("snow.png")},
      {"replace", demo, "2", dir.Path("tank.sdf"), "-o", dir.Path("replaced.shp")},
      {"append", demo, dir.Path("tank.sdf"), "-o", dir.Path("appended.shp")},
      {"sp-show", demo, "13"},
      {"--palette", (std::filesystem::path(demo).parent_path() / "dusk.pal").string(), "collage",
       demo, "--full-pal", "-o", dir.Path("dusk.bmp")},
  };
  for (const auto& args : commands) {
    const testing::CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << args[0] << " " << args[1] << ": " << r.err;
  }
  const testing::CliResult info = RunCli({"info", demo});
  EXPECT_EQ(Lines(info.out),
            (std::vector<std::string>{"demo.shp", "36 Icons", "49 Max Height", "59 Max Width"}));
  // A report line of a command that succeeds goes to stdout, unlike in the failing export-all
  // above.
  EXPECT_NE(RunCli({"show", demo, "13"}).out.find("#13 Problem??"), std::string::npos);
  EXPECT_TRUE(FileExists(dir.Path("all/demo_0036.png")));
}

// With 36 images the numbers in the exported names reach two digits, so the sort by padded name in
// ExpectRoundTrip is put to real use here.
TEST(DemoFile, SurvivesExportAllAndBuildInBothFormats) {
  TempDir dir;
  ExpectRoundTrip(DemoShp(), "bmp", dir);
  ExpectRoundTrip(DemoShp(), "png", dir);
}

}  // namespace
}  // namespace kestrup
