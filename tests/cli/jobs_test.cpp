// export-all, build, unpack and pack on several threads: the same files, bytes, messages and exit
// status as on one, and the same first failure with nothing written past it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/fixtures.h"
#include "support/shp_images.h"
#include "support/sprite_fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::FixtureImage;
using testing::Lines;
using testing::MakeHeader;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::TempDir;

// Every entry of a folder, by name, with its bytes (none for a folder).
std::map<std::string, Bytes> FolderFiles(const std::string& dir) {
  // The map orders the names, while directory_iterator promises no order, so two folders with
  // equal contents compare equal. Subfolders are not entered, and a folder that does not exist
  // makes the iterator throw.
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] =
        entry.is_directory() ? Bytes{} : ReadFileBytes(entry.path().string());
  return files;
}

// 150 images (more than the count that brings progress lines) of many sizes and palettes, with
// images the viewer shows shifted ("Problem??") and images it refuses ("No image #").
Bytes ManyKindsOfImages() {
  std::vector<FixtureImage> images;
  for (int n = 0; n < 150; ++n) {
    // Widths run from 1 to 90 and heights from 1 to 40; image n = 149 is 24 wide and 40 high. The
    // fill index stays at or below 249, so no picture is filled with the transparent index 255.
    const int width = 1 + (n * 37) % 90;
    const int height = 1 + (n * 11) % 40;
    FixtureImage image = testing::SolidImage(width, height, static_cast<uint8_t>((n * 7) % 250));
    if (n % 3 == 0) {
      image.hasPalette = true;
      // The entry's first value is the index that fills the image, and the others stay at or below
      // 63.
      image.palette = {{static_cast<uint8_t>((n * 7) % 250), 63, static_cast<uint8_t>(n % 64), 0}};
    }
    // The box keeps its size although it starts at -1, -2: columns -1 to width - 2 are width
    // columns, and lines -2 to height - 3 are height lines.
    if (n % 17 == 5) image.header = MakeHeader(width, height, -1, -2, width - 2, height - 3);
    // This must come after the line above: n = 124 meets both conditions and ends with this
    // header.
    if (n % 23 == 9) image.header = MakeHeader(2, 1, 700, 0, 701, 0);
    images.push_back(image);
  }
  return testing::BuildShp(images);
}

// One run's result and written files are held together, because the folder is gone by the time two
// runs are compared.
struct ExportRun {
  testing::CliResult result;
  std::map<std::string, Bytes> files;
};

// Runs export-all into a fresh `out` folder and keeps what it wrote; the folder is removed after,
// so that the next run writes to the same path and prints the same messages.
ExportRun ExportInto(const std::vector<std::string>& args, const std::string& out) {
  ExportRun run;
  run.result = RunCli(args);
  // A run that failed before making its folder leaves the map empty here instead of throwing in
  // FolderFiles.
  if (std::filesystem::exists(out)) run.files = FolderFiles(out);
  std::filesystem::remove_all(out);
  return run;
}

// For each file and option set, a run with --jobs 1 sets the expected result, and runs with 2 and
// 8 must match its exit status, both output streams and the written files.
TEST(Jobs, ExportAllWritesTheSameFilesAndLinesOnAnyNumberOfThreads) {
  TempDir dir;
  const std::vector<std::string> shps = {dir.Write("varied.shp", testing::VariedSpriteFile()),
                                         dir.Write("many.shp", ManyKindsOfImages())};
  const std::vector<std::vector<std::string>> options = {
      {},
      {"--full-pal"},
      {"--format", "png"},
      {"--indexed"},
      {"--indexed", "--format", "png"},
      {"--format", "png", "--scale", "2"},
  };
  const std::string out = dir.Path("out");
  for (const std::string& shp : shps) {
    for (const std::vector<std::string>& option : options) {
      std::vector<std::string> args = {"export-all", shp, out};
      args.insert(args.end(), option.begin(), option.end());
      SCOPED_TRACE(shp + (option.empty() ? "" : " " + option.front()));
      // The thread count has to be the last argument, since the loop below replaces args.back().
      args.insert(args.end(), {"--jobs", "1"});
      const ExportRun one = ExportInto(args, out);
      // Without this check, two runs that both wrote nothing would count as equal.
      EXPECT_FALSE(one.files.empty());
      for (const char* jobs : {"2", "8"}) {
        args.back() = jobs;
        const ExportRun many = ExportInto(args, out);
        EXPECT_EQ(many.result.exitCode, one.result.exitCode) << jobs;
        EXPECT_EQ(many.result.out, one.result.out) << jobs;
        EXPECT_EQ(many.result.err, one.result.err) << jobs;
        // EXPECT_TRUE on the comparison keeps a mismatch from printing the bytes of all the files.
        EXPECT_TRUE(many.files == one.files) << jobs << " threads wrote other files";
      }
    }
  }
}

// The pictures that build reads are exported first, once as bmp and once as png. The expected file
// is what --jobs 1 makes of them.
TEST(Jobs, BuildWritesTheSameFileOnAnyNumberOfThreads) {
  TempDir dir;
  const std::string shp = dir.Write("many.shp", ManyKindsOfImages());
  for (const char* format : {"bmp", "png"}) {
    const std::string pictures = dir.Path(std::string("pictures-") + format);
    // Status 1 is expected here, as the input holds images that are refused; the pictures that
    // were written are enough for build.
    ASSERT_EQ(RunCli({"export-all", shp, pictures, "--format", format}).exitCode, 1);
    std::vector<std::string> args = {"build", "-o", dir.Path("out.shp")};
    for (const auto& [name, bytes] : FolderFiles(pictures)) args.push_back(pictures + "/" + name);
    args.insert(args.end(), {"--jobs", "1"});
    ASSERT_EQ(RunCli(args).exitCode, 0);
    // The bytes are read now because the runs below write to the same path.
    const Bytes one = ReadFileBytes(dir.Path("out.shp"));
    for (const char* jobs : {"3", "8"}) {
      args.back() = jobs;
      const testing::CliResult r = RunCli(args);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(r.err.empty()) << r.err;
      EXPECT_TRUE(ReadFileBytes(dir.Path("out.shp")) == one) << format << ", " << jobs;
    }
  }
}

constexpr int kImages = 10000;
// The number counts from 1, as in the picture names, so 4999 pictures come before the failing one.
constexpr int kFailing = 5000;

// Both halves take the messages of a one-thread run as the reference. A worker that gets ahead of
// picture 5000 must leave neither a message nor a file behind.
TEST(Jobs, AFailureHalfwayIsReportedAsOnOneThreadAndNothingIsWrittenPastIt) {
  TempDir dir;
  // Passed to RunCli as the folder to run in, so that bare names such as a.bmp are found there and
  // appear in the messages without a path.
  const std::string work = dir.path().string();

  // build: picture 5000 of 10000 is no picture at all; the output is never made.
  dir.Write("a.bmp", testing::Bmp24({{{{200, 30, 30}, {30, 200, 30}}}}));
  dir.Write("bad.bmp", {'B', 'M', 1, 2, 3});
  std::vector<std::string> build = {"build", "-o", "out.shp"};
  build.resize(build.size() + kImages, "a.bmp");
  // Three arguments precede the pictures, so picture k sits at index 3 + k - 1, and picture 5000
  // at 5002.
  build[3 + kFailing - 1] = "bad.bmp";
  build.insert(build.end(), {"--jobs", "1"});
  const testing::CliResult oneBuild = RunCli(build, work);
  EXPECT_EQ(oneBuild.exitCode, 1);
  // A result of 0 from rfind with position 0 means that the first error line starts with this
  // text.
  EXPECT_EQ(Lines(oneBuild.err).front().rfind("Cannot read bad.bmp", 0), 0u) << oneBuild.err;

  // export-all: the name of picture 5000 (five digits for 10000 images) is taken by a folder;
  // 4999 pictures are written.
  FixtureImage dot;
  dot.header = MakeHeader(1, 1, 0, 0, 0, 0);
  dot.codes = {3, 4, 0};
  const std::string shp = dir.Write("d.shp", testing::BuildShp(std::vector(kImages, dot)));
  const std::string out = dir.Path("out");
  const std::vector<std::string> exportAll = {"export-all", shp, out, "--jobs", "1"};
  std::filesystem::create_directories(out + "/d_05000.bmp");
  const testing::CliResult oneExport = RunCli(exportAll);
  EXPECT_EQ(oneExport.exitCode, 1);
  EXPECT_NE(oneExport.err.find("Could not open bmp file " + out + "/d_05000.bmp\n"),
            std::string::npos);
  EXPECT_NE(oneExport.err.find("export-all: wrote 4999 pictures to " + out), std::string::npos);

  // The count 1 is run again too, which shows that the reference itself is repeatable.
  for (const char* jobs : {"1", "4", "16"}) {
    SCOPED_TRACE(std::string("threads ") + jobs);
    build.back() = jobs;
    const testing::CliResult b = RunCli(build, work);
    EXPECT_EQ(b.exitCode, oneBuild.exitCode);
    EXPECT_EQ(b.err, oneBuild.err);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.shp")));

    // Pictures left by the run before would hide ones that this run failed to write, so the folder
    // is emptied and the obstacle put back.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out + "/d_05000.bmp");
    std::vector<std::string> args = exportAll;
    args.back() = jobs;
    const testing::CliResult e = RunCli(args);
    EXPECT_EQ(e.exitCode, oneExport.exitCode);
    EXPECT_EQ(e.err, oneExport.err);
    // Pictures 1 to 4999 and the folder in the way; nothing after it.
    const std::map<std::string, Bytes> files = FolderFiles(out);
    // 4999 pictures and the one folder make 5000 entries, which is equal to kFailing.
    EXPECT_EQ(files.size(), static_cast<size_t>(kFailing));
    EXPECT_EQ(files.count("d_04999.bmp"), 1u);
    EXPECT_EQ(files.count("d_05001.bmp"), 0u);
  }
}

// Each pack run reads the folder that the one-thread unpack made, so a difference in a packed file
// comes from pack and not from unpack.
TEST(Jobs, UnpackAndPackWriteTheSameFolderAndFileOnAnyNumberOfThreads) {
  TempDir dir;
  const std::vector<std::string> shps = {dir.Write("varied.shp", testing::VariedSpriteFile()),
                                         dir.Write("many.shp", ManyKindsOfImages())};
  for (const std::string& shp : shps) {
    for (const bool sheet : {false, true}) {
      SCOPED_TRACE(shp + (sheet ? " as a sheet" : ""));
      // The loop below replaces argument 2, the folder, and argument 4, the thread count. The
      // optional --sheet goes at the end so that these positions hold.
      std::vector<std::string> unpack = {"unpack", shp, dir.Path("one"), "--jobs", "1"};
      if (sheet) unpack.push_back("--sheet");
      const testing::CliResult one = RunCli(unpack);
      ASSERT_EQ(one.exitCode, 0) << one.err;
      const std::map<std::string, Bytes> oneFiles = FolderFiles(dir.Path("one"));
      ASSERT_EQ(
          RunCli({"pack", dir.Path("one"), "-o", dir.Path("one.shp"), "--jobs", "1"}).exitCode, 0);
      for (const char* jobs : {"2", "8"}) {
        unpack[2] = dir.Path(std::string("many-") + jobs);
        unpack[4] = jobs;
        const testing::CliResult many = RunCli(unpack);
        EXPECT_EQ(many.exitCode, 0) << jobs;
        // The folders have different names, so this also requires that the standard output does
        // not depend on the folder's name.
        EXPECT_EQ(many.out, one.out) << jobs;
        EXPECT_TRUE(FolderFiles(unpack[2]) == oneFiles) << jobs << " threads unpacked otherwise";
        const std::string packed = dir.Path(std::string("many-") + jobs + ".shp");
        const testing::CliResult p =
            RunCli({"pack", dir.Path("one"), "-o", packed, "--jobs", jobs});
        EXPECT_EQ(p.exitCode, 0) << p.err;
        EXPECT_TRUE(ReadFileBytes(packed) == ReadFileBytes(dir.Path("one.shp")))
            << jobs << " threads packed otherwise";
        std::filesystem::remove_all(unpack[2]);
      }
      // The next round unpacks into the same name, perhaps in the other layout, and leftover files
      // would end up in its listing and in its pack.
      std::filesystem::remove_all(dir.Path("one"));
    }
  }
}

// The reference is again the one-thread run: the same status and error text are expected on 16
// threads, and the output path must stay unused after both.
TEST(Jobs, PackStopsAtADamagedPictureHalfwayAsOnOneThread) {
  // 10000 images; picture 5000 is damaged after the unpack, and the output is never made.
  TempDir dir;
  FixtureImage dot;
  dot.header = MakeHeader(1, 1, 0, 0, 0, 0);
  dot.codes = {3, 4, 0};
  const std::string shp = dir.Write("d.shp", testing::BuildShp(std::vector(kImages, dot)));
  const std::string folder = dir.Path("folder");
  ASSERT_EQ(RunCli({"unpack", shp, folder}).exitCode, 0);
  // This replaces a picture that unpack wrote; names have five digits for 10000 images. The first
  // four bytes match the PNG signature and the rest do not, so the file breaks off inside its
  // signature.
  dir.Write("folder/05000.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  const std::string out = dir.Path("out.shp");
  const testing::CliResult one = RunCli({"pack", folder, "-o", out, "--jobs", "1"});
  EXPECT_EQ(one.exitCode, 1);
  EXPECT_NE(one.err.find("05000.png"), std::string::npos) << one.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  for (const char* jobs : {"16"}) {
    const testing::CliResult r = RunCli({"pack", folder, "-o", out, "--jobs", jobs});
    EXPECT_EQ(r.exitCode, one.exitCode) << jobs;
    EXPECT_EQ(r.err, one.err) << jobs;
    EXPECT_FALSE(std::filesystem::exists(out)) << jobs;
  }
}

// 0 and 257 lie just outside the two ends of the range, -1 is negative and "two" is no number.
// Status 2 marks a wrong argument, unlike the 1 that a failing picture gives.
TEST(Jobs, RefusesACountOutsideTheRange) {
  TempDir dir;
  const std::string shp = dir.Write("a.shp", testing::WorkedExampleShp());
  for (const char* jobs : {"0", "-1", "257", "two"}) {
    const testing::CliResult r = RunCli({"export-all", shp, dir.Path("o"), "--jobs", jobs});
    EXPECT_EQ(r.exitCode, 2) << jobs;
    EXPECT_NE(r.err.find("--jobs must be a whole number from 1 to 256: " + std::string(jobs)),
              std::string::npos)
        << r.err;
    // A shp file stands where a picture belongs, yet the expected status is the one for the bad
    // count.
    EXPECT_EQ(RunCli({"build", "-o", dir.Path("o.shp"), shp, "--jobs", jobs}).exitCode, 2);
  }
  // The count must be refused before export-all makes its output folder.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("o")));
}

}  // namespace
}  // namespace kestrup
