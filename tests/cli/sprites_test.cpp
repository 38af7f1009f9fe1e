// unpack, pack and remap, run as the kestrup-cli program.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/color_match.h"
#include "picture/png_file.h"
#include "sprites_manifest.h"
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

// The sample is located from this source file's own path as the compiler recorded it, so the
// source tree must still be in place when the test program runs.
std::string DemoPath() {
  return (std::filesystem::path(__FILE__).parent_path() / "../../samples/demo.shp").string();
}

// Every image of `b` has the header, the shown indices and the palette of the same image of `a`.
void ExpectSameImages(const Bytes& a, const Bytes& b) {
  const std::vector<testing::ShownImage> x = testing::ShowAll(a);
  const std::vector<testing::ShownImage> y = testing::ShowAll(b);
  // The sizes must match before the loop, which indexes `y` by the length of `x`. A failed ASSERT
  // returns from this helper alone, and the calling test carries on.
  ASSERT_EQ(x.size(), y.size());
  // Two empty lists would pass the loop without comparing anything, so at least one image is
  // required.
  ASSERT_FALSE(x.empty());
  for (size_t k = 0; k < x.size(); ++k) {
    const ShpImageHeader &h = x[k].header, &g = y[k].header;
    // The seven header fields are compared as one vector, so a failure prints them together
    // instead of stopping at the first difference. Images are numbered from 1 in the messages,
    // hence `k + 1`.
    EXPECT_EQ(
        std::vector<int32_t>({h.LastLine, h.LastCol, h.XYOffs, h.Left, h.Top, h.Right, h.Bottom}),
        std::vector<int32_t>({g.LastLine, g.LastCol, g.XYOffs, g.Left, g.Top, g.Right, g.Bottom}))
        << "image " << k + 1;
    EXPECT_EQ(x[k].shown, y[k].shown) << "image " << k + 1;
    EXPECT_EQ(x[k].indices, y[k].indices) << "image " << k + 1;
    EXPECT_EQ(x[k].palette, y[k].palette) << "image " << k + 1;
  }
}

// Unpacks `shp` into DIR/folder (with the extra arguments) and packs it into DIR/packed.shp.
Bytes UnpackAndPack(const TempDir& dir, const std::string& shp,
                    const std::vector<std::string>& extra = {},
                    const std::function<void(const std::string&)>& edit = {}) {
  // The extra arguments go to unpack alone. Pack gets just the folder and the output name, so
  // whatever it needs to know about the layout has to come from the folder.
  std::vector<std::string> args = {"unpack", shp, dir.Path("folder")};
  args.insert(args.end(), extra.begin(), extra.end());
  const testing::CliResult unpacked = RunCli(args);
  // EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
  // that returns `Bytes`. After a failed unpack the helper therefore still goes on to pack.
  EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err;
  // The edit has to run between the two commands, when the folder exists and has not been read
  // back yet. The default empty function tests as false and is skipped.
  if (edit) edit(dir.Path("folder"));
  const testing::CliResult packed =
      RunCli({"pack", dir.Path("folder"), "-o", dir.Path("packed.shp")});
  EXPECT_EQ(packed.exitCode, 0) << packed.err;
  return ReadFileBytes(dir.Path("packed.shp"));
}

// Decodes a PNG that must be a palette picture. `isPalette` starts out false, so a decoder that
// leaves it alone fails the second check.
picture::IndexedPngPicture ReadIndexed(const std::string& path) {
  picture::IndexedPngPicture picture;
  bool isPalette = false;
  EXPECT_TRUE(
      picture::DecodeIndexedPng(ReadFileBytes(path), 100000, 100000, &picture, &isPalette).ok);
  EXPECT_TRUE(isPalette);
  return picture;
}

// Replaces a picture in an unpacked folder. The encoded bytes are first written through a scratch
// directory, because `TempDir::Write` takes a name inside its own directory, and are then copied
// to `path`.
void WriteIndexed(const std::string& path, const picture::IndexedPngPicture& picture) {
  Bytes bytes;
  const Status encoded = picture::EncodeIndexedPng(picture, &bytes, path);
  ASSERT_TRUE(encoded) << encoded.message;
  const TempDir unused;
  // `copy_file` without options reports an error when the target exists, so the old picture has to
  // go first.
  std::filesystem::remove(path);
  std::filesystem::copy_file(unused.Write("p.png", bytes), path);
}

TEST(UnpackPack, RoundTripsKeepEveryHeaderIndexAndPalette) {
  const TempDir shps;
  const std::string varied = shps.Write("varied.shp", testing::VariedSpriteFile());
  for (const std::string& shp : {DemoPath(), varied}) {
    for (const bool sheet : {false, true}) {
      SCOPED_TRACE(shp + (sheet ? " as a sheet" : " as pictures"));
      // Each of the four combinations gets its own directory, since the helper uses the fixed
      // names `folder` and `packed.shp`.
      const TempDir dir;
      const Bytes packed = UnpackAndPack(
          dir, shp, sheet ? std::vector<std::string>{"--sheet"} : std::vector<std::string>{});
      // The images are compared as they are shown, not as file bytes, so a different encoding of
      // the same pixels passes here.
      ExpectSameImages(ReadFileBytes(shp), packed);
    }
  }
  // The demo file was made by Kestrup's own encoder, so it comes back byte for byte.
  const TempDir dir;
  EXPECT_EQ(UnpackAndPack(dir, DemoPath()), ReadFileBytes(DemoPath()));
}

TEST(UnpackPack, TheFolderHoldsAPictureAnImageAndTheManifest) {
  const TempDir dir;
  const testing::CliResult r = RunCli({"unpack", DemoPath(), dir.Path("d")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "36 images, 36 pictures, 1 palette block, 0 records kept\n");
  EXPECT_TRUE(FileExists(dir.Path("d/sprites.json")));
  EXPECT_TRUE(FileExists(dir.Path("d/0036.png")));
  // Image 30 is drawn in its own block: the picture's table is that block as shown.
  const picture::IndexedPngPicture picture = ReadIndexed(dir.Path("d/0030.png"));
  const std::vector<testing::ShownImage> shown = testing::ShowAll(ReadFileBytes(DemoPath()));
  EXPECT_EQ(picture.indices, shown[29].indices);
  // Entry 255 is left out of the loop because the picture's table holds the key colour there,
  // which is checked next.
  for (size_t i = 0; i < 255; ++i) EXPECT_EQ(picture.table[i], shown[29].palette[i]) << i;
  EXPECT_EQ(picture.table[255], KeyColor);
  EXPECT_TRUE(picture.clear[255]);
  // Together with the check of entry 255, a count of 1 proves that no other entry is marked clear.
  EXPECT_EQ(picture.clear.count(), 1u);
}

TEST(UnpackPack, AnEditedIndexChangesExactlyThatPixel) {
  const Bytes demo = ReadFileBytes(DemoPath());
  std::vector<testing::ShownImage> expected = testing::ShowAll(demo);
  // Image 30 (its own block) in its picture; image 5 in the sheet at its cell.
  const TempDir a;
  const Bytes fromPicture = UnpackAndPack(a, DemoPath(), {}, [](const std::string& folder) {
    picture::IndexedPngPicture p = ReadIndexed(folder + "/0030.png");
    p.indices[20 * 60 + 30] = p.indices[20 * 60 + 30] == 3 ? 4 : 3;
    WriteIndexed(folder + "/0030.png", p);
  });
  const TempDir b;
  const Bytes fromSheet = UnpackAndPack(b, DemoPath(), {"--sheet"}, [](const std::string& folder) {
    picture::IndexedPngPicture p = ReadIndexed(folder + "/sheet.png");
    // Image 5 is the fifth cell of the first row of 60 x 50 cells, six to a row.
    p.indices[static_cast<size_t>(25 * p.width + 4 * 60 + 30)] = 200;
    WriteIndexed(folder + "/sheet.png", p);
  });
  std::vector<testing::ShownImage> viaPicture = expected, viaSheet = expected;
  // The same switch is applied to the images read straight from the demo file, so the expectation
  // does not depend on unpack or pack.
  uint8_t& edited = viaPicture[29].indices[20 * 60 + 30];
  edited = edited == 3 ? 4 : 3;
  viaSheet[4].indices[25 * 60 + 30] = 200;
  const std::vector<testing::ShownImage> gotPicture = testing::ShowAll(fromPicture);
  const std::vector<testing::ShownImage> gotSheet = testing::ShowAll(fromSheet);
  ASSERT_EQ(gotPicture.size(), 36u);
  ASSERT_EQ(gotSheet.size(), 36u);
  // Going through all 36 images also catches an edit that spills into a neighbour, which a look at
  // the edited image alone would miss.
  for (size_t k = 0; k < 36; ++k) {
    EXPECT_EQ(gotPicture[k].indices, viaPicture[k].indices) << "image " << k + 1;
    EXPECT_EQ(gotSheet[k].indices, viaSheet[k].indices) << "image " << k + 1;
    EXPECT_EQ(gotPicture[k].palette, expected[k].palette) << "image " << k + 1;
  }
}

TEST(UnpackPack, ATrueColourPictureIsMatchedAgainstItsImagesPalette) {
  const Bytes demo = ReadFileBytes(DemoPath());
  const std::vector<testing::ShownImage> before = testing::ShowAll(demo);
  const size_t painted = 20 * 60 + 30;
  const TempDir dir;
  const Bytes packed = UnpackAndPack(dir, DemoPath(), {}, [](const std::string& folder) {
    // Image 30 saved by a true-colour paint program: its colours, KeyColor where transparent,
    // and one pixel painted a colour its block does not hold.
    const picture::IndexedPngPicture p = ReadIndexed(folder + "/0030.png");
    picture::RgbPicture rgb;
    rgb.width = p.width;
    rgb.height = p.height;
    for (size_t i = 0; i < p.indices.size(); ++i) {
      // Each index is replaced by its table colour. Entry 255 of the table is the key colour, so
      // transparent pixels need no case of their own.
      const Rgb c = i == painted ? Rgb{250, 250, 250} : p.table[p.indices[i]];
      rgb.rgb.insert(rgb.rgb.end(), {c.r, c.g, c.b});
    }
    Bytes bytes;
    const Status encoded = picture::EncodePng(rgb, &bytes, "rgb.png");
    ASSERT_TRUE(encoded) << encoded.message;
    // The palette picture is removed so that the true-colour one can be copied in under the same
    // name, the one pack will look for.
    std::filesystem::remove(folder + "/0030.png");
    const TempDir scratch;
    std::filesystem::copy_file(scratch.Write("p.png", bytes), folder + "/0030.png");
  });
  const std::vector<testing::ShownImage> after = testing::ShowAll(packed);
  ASSERT_EQ(after.size(), 36u);
  const testing::ShownImage &was = before[29], &now = after[29];
  EXPECT_EQ(now.palette, was.palette);
  // Every pixel shows the colour it showed (equal colours may trade indices), the painted one the
  // nearest colour the block lists.
  CandidateSet listed;
  // Builds the set of entries the match may choose from: 0 and 1 in any case, and from 2 on those
  // that are not black. A black entry 40, for example, is not a candidate. Index 255 stays out
  // because it is the transparent index.
  for (int i = 0; i < 255; ++i)
    listed.set(static_cast<size_t>(i), was.palette[i] != Rgb{} || i < 2);
  for (size_t i = 0; i < was.indices.size(); ++i) {
    if (i == painted) continue;
    EXPECT_EQ(now.palette[now.indices[i]], was.palette[was.indices[i]]) << "pixel " << i;
  }
  // The expected entry comes from the core's plain scan over the candidates, not from a number
  // written into the test.
  const uint8_t nearest = MatchColorByScan(was.palette, listed, 250, 250, 250);
  // The colours are compared here too, so another index that holds the same colour as `nearest` is
  // accepted.
  EXPECT_EQ(now.palette[now.indices[painted]], was.palette[nearest]);
}

// Each case unpacks a good folder, spoils one thing in it and packs it. The refusal must start
// with the expected message, leave the existing output file as it was and leave no extra file
// beside it.
TEST(UnpackPack, RefusalsNameTheFileAndWriteNothing) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> spoil;
    std::string message;  // after "DIR/"
  } cases[] = {
      {"a missing picture", [](const std::string& d) { std::filesystem::remove(d + "/0007.png"); },
       "The picture DIR/0007.png is missing or cannot be read."},
      {"a manifest that does not parse",
       [](const std::string& d) { std::filesystem::resize_file(d + "/sprites.json", 40); },
       "DIR/sprites.json does not parse: [json.exception.parse_error.101] parse error at line 3"},
      {"a block that does not exist",
       [](const std::string& d) {
         Bytes text = ReadFileBytes(d + "/sprites.json");
         std::string s(text.begin(), text.end());
         // The searched text is 11 characters long and its replacement has the same length, so
         // just the number changes and the manifest still parses. The expected message shows that
         // the first match belongs to image 30.
         s.replace(s.find("\"palette\":1"), 11, "\"palette\":2");
         std::filesystem::remove(d + "/sprites.json");
         const TempDir scratch;
         std::filesystem::copy_file(scratch.Write("m", Bytes(s.begin(), s.end())),
                                    d + "/sprites.json");
       },
       "DIR/sprites.json: image 30 names palette 2, which does not exist."},
      {"a picture larger than 640 x 480",
       [](const std::string& d) {
         picture::IndexedPngPicture big;
         // The width is one over the limit of 640 while the height is far below 480, so the width
         // alone must cause the refusal.
         big.width = 641;
         big.height = 2;
         big.indices.assign(641 * 2, 5);
         WriteIndexed(d + "/0002.png", big);
       },
       "DIR/0002.png: its size of 641 x 2 pixels is larger than 640 x 480."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    const std::string folder = dir.Path("DIR");
    ASSERT_EQ(RunCli({"unpack", DemoPath(), folder}).exitCode, 0);
    c.spoil(folder);
    const std::string out = dir.Path("out.shp");
    // The output file exists beforehand with known bytes, so a pack that truncates or replaces it
    // before refusing is noticed.
    const Bytes old = {1, 2, 3};
    dir.Write("out.shp", old);
    const testing::CliResult r = RunCli({"pack", folder, "-o", out});
    EXPECT_EQ(r.exitCode, 1);
    std::string expected = c.message;
    // Puts the real folder path in place of the first `DIR`, which is enough because each message
    // names the folder once.
    expected.replace(expected.find("DIR"), 3, folder);
    // Just the start of the error output is compared, which leaves room for further detail such as
    // the rest of the JSON parser's message.
    EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
    EXPECT_EQ(ReadFileBytes(out), old);
    // The directory may hold two entries, the folder and `out.shp`. A temporary file left behind
    // would make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
  }
}

TEST(RemapCommand, ChangesExactlyTheMappedPixelsOfTheChosenImages) {
  const TempDir dir;
  const Bytes demo = ReadFileBytes(DemoPath());
  // The pairs 89:38 and 38:89 swap two indices, so the map must be applied to the original value
  // of each pixel. Applied one after the other, an 89 would become 38 and then 89 again.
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
    // Images 2 to 30 have the zero-based positions 1 to 29.
    const bool chosen = k >= 1 && k <= 29;
    EXPECT_EQ(a[k].palette, b[k].palette);
    ASSERT_EQ(a[k].indices.size(), b[k].indices.size());
    for (size_t i = 0; i < a[k].indices.size(); ++i) {
      // The chain below takes at most one branch for a pixel, so a value that has just been mapped
      // is not mapped a second time.
      uint8_t expected = a[k].indices[i];
      if (chosen && expected == 10)
        expected = 14;
      else if (chosen && expected == 89)
        expected = 38;
      else if (chosen && expected == 38)
        expected = 89;
      // The comparison adds 1 for a pixel that the map alters and 0 otherwise, which gives the
      // number the command has to print.
      changed += expected != a[k].indices[i];
      ASSERT_EQ(b[k].indices[i], expected) << "image " << k + 1 << " pixel " << i;
    }
  }
  // Without this check the test would pass on a sample that has none of the mapped indices in the
  // chosen images.
  EXPECT_GT(changed, 0);
  EXPECT_EQ(r.out, std::to_string(changed) + " pixels remapped\n");
}

TEST(RemapCommand, RefusesAndWritesNothing) {
  const TempDir dir;
  const std::string out = dir.Path("out.shp");
  // Exit code 1 goes with well-formed arguments that ask for something refused, such as image 37
  // of 36. Exit code 2 goes with an argument that cannot be read, such as a pair written with a
  // dash.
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
    // The cases share one output path, so a file written by an earlier case would also fail the
    // later ones.
    EXPECT_FALSE(FileExists(out));
  }
}

}  // namespace
}  // namespace kestrup
