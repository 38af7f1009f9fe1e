// kestrup-cli rewrites under attack: two writers at once, a kill in the middle, a folder it may
// not write into.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/shp_load.h"
#include "support/cli_runner.h"
#include "support/fixtures.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kestrup {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::CliResult;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::TempDir;

const ReportSink kQuiet;

// A set makes the comparison independent of the order in which the folder is listed.
std::set<std::string> Names(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path()))
    names.insert(e.path().filename().string());
  return names;
}

// Builds an image one line high. The last column is inclusive, hence width - 1.
testing::FixtureImage Image(int width, const Bytes& codes) {
  testing::FixtureImage img;
  img.header = testing::MakeHeader(width, 1, 0, 0, width - 1, 0);
  img.codes = codes;
  return img;
}

// A record converted from a 2 x 2 bitmap by the CLI itself.
std::string ConvertedRecord(const TempDir& dir) {
  const std::string bmp =
      dir.Write("in.bmp", testing::Bmp24({{{255, 0, 0}, {0, 0, 255}}, {{0, 255, 0}, {9, 9, 9}}}));
  const std::string record = dir.Path("rec.sdf");
  const CliResult r = RunCli({"convert", bmp, "--record", record});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The bitmap is removed so that the folder checks below expect just the record and the file
  // being rewritten.
  fs::remove(bmp);
  return record;
}

// Counts by loading the file, so one that the loader rejects fails the test as well.
int32_t CountOf(const std::string& path) {
  auto state = std::make_unique<WorkingState>();
  EXPECT_TRUE(LoadShpFile(*state, path, kQuiet).status.ok);
  return state->ImageCount();
}

#ifndef _WIN32

TEST(SafeWrites, TwoAppendsAtOnceBothLandOrOneIsRefused) {
  TempDir dir;
  const std::string record = ConvertedRecord(dir);
  const Bytes start = testing::BuildShp({Image(2, {4, 1, 0}), Image(1, {2, 9, 0})});
  const std::string shp = dir.Path("c.shp");
  // How the two processes overlap differs from run to run, so the race is repeated, each time from
  // the same two-image file.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    dir.Write("c.shp", start);
    // Each thread writes only its own element, and the results are read after both joins, so no
    // lock is needed.
    CliResult results[2];
    std::thread first([&] { results[0] = RunCli({"append", shp, record, "-o", shp}); });
    std::thread second([&] { results[1] = RunCli({"append", shp, record, "-o", shp}); });
    first.join();
    second.join();
    int landed = 0;
    for (const CliResult& r : results) {
      if (r.exitCode == 0) {
        ++landed;
      } else {
        EXPECT_EQ(r.exitCode, 1);
        // The loser of the race must be told that the file changed under it, not fail for some
        // other reason.
        EXPECT_NE(r.err.find("has changed since it was loaded; load it again"), std::string::npos)
            << r.err;
      }
    }
    EXPECT_GE(landed, 1);
    // Two successes must give 4 images and one success 3. If one append silently overwrote the
    // other, both would report 0 while the file held 3.
    EXPECT_EQ(CountOf(shp), 2 + landed) << "every append reported done is in the file";
    EXPECT_EQ(Names(dir), (std::set<std::string>{"c.shp", "rec.sdf"}));
  }
}

TEST(SafeWrites, AKilledRewriteLeavesTheOldOrTheNewFileAndNothingElse) {
  TempDir dir;
  const std::string record = ConvertedRecord(dir);
  // 24 MB behind the first image, so that a rewrite takes long enough to be killed part way.
  const Bytes old = testing::BuildShp({Image(2, {4, 1, 0}), Image(1, Bytes(24 << 20, 0))});
  const std::string shp = dir.Write("big.shp", old);
  // The reference result goes to another folder, so that it does not show up in the listing of the
  // folder under test.
  TempDir elsewhere;
  const std::string expectedPath = elsewhere.Path("new.shp");
  ASSERT_EQ(RunCli({"replace", shp, "1", record, "-o", expectedPath}).exitCode, 0);
  const Bytes replaced = ReadFileBytes(expectedPath);
  // If the old and the new file were equal, the check after each kill could not show anything.
  ASSERT_NE(replaced, old);

  int killedPartWay = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    dir.Write("big.shp", old);
    const std::string exe = KESTRUP_CLI_PATH;
    std::vector<std::string> args = {exe, "replace", shp, "1", record, "-o", shp};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the process has
    // been started; the list has to end with a null pointer.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // The delay grows from 0 to 22 milliseconds, so the kill comes at different stages of the
    // rewrite.
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 2));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // True only when the signal ended the process. A run that finished first exits normally and is
    // not counted. The wait before it also makes sure that nobody is still writing when the file
    // is read.
    if (WIFSIGNALED(status)) ++killedPartWay;
    const Bytes now = ReadFileBytes(shp);
    EXPECT_TRUE(now == old || now == replaced) << "the file is whole, old or new";
    EXPECT_EQ(Names(dir), (std::set<std::string>{"big.shp", "rec.sdf"}));
  }
  // At least one run must really have been interrupted, or the test would pass without having
  // tried anything.
  EXPECT_GT(killedPartWay, 0);
}

TEST(SafeWrites, AFolderThatCannotBeWrittenIsNamedAsTheUsersFile) {
  TempDir dir;
  const std::string record = ConvertedRecord(dir);
  const std::string shp = dir.Write("c.shp", testing::BuildShp({Image(2, {4, 1, 0})}));
  const fs::path locked = dir.path() / "rodir";
  fs::create_directory(locked);
  // The folder can be listed and entered, but no file can be created in it. The superuser is not
  // bound by these bits, so the test needs an ordinary account.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string out = (locked / "out.shp").string();
  const std::vector<std::vector<std::string>> commands = {
      {"replace", shp, "1", record, "-o", out},
      {"append", shp, record, "-o", out},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    const CliResult r = RunCli(command);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Could not open file " + out + "."), std::string::npos) << r.err;
    // The message must name the output the user asked for and not a temporary file used on the
    // way.
    EXPECT_EQ(r.err.find("~temp"), std::string::npos) << r.err;
  }
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(locked));
}

#endif  // !_WIN32

}  // namespace
}  // namespace kestrup
