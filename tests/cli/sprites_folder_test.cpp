// Sprite folders as archives, repositories and interrupted runs leave them: links and other
// things at the names unpack writes or pack reads, a folder of someone else's files, a kill
// half way, two runs at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_runner.h"
#include "support/fixtures.h"
#include "support/sprite_fixtures.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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

// Climbs from this source file's path, as __FILE__ gives it, to the sample. If the compiler was
// given a relative path, the result depends on the directory the test runs in.
std::string DemoPath() {
  return (fs::path(__FILE__).parent_path() / "../../samples/demo.shp").string();
}

// Collects the bare names of the direct entries, links and folders included, without descending. A
// set makes the comparison independent of the order in which the system lists them. The iterator
// throws when the folder does not exist.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The shp file a folder packs into; empty when pack refuses.
Bytes Packed(const TempDir& dir, const std::string& folder) {
  // The output has a fixed name and stays in `dir` after the call, which is why later listings of
  // that directory expect "check.shp" among the names.
  const std::string out = dir.Path("check.shp");
  // An output left by an earlier call must go first, so that the bytes read below can only come
  // from this run.
  fs::remove(out);
  const CliResult r = RunCli({"pack", folder, "-o", out});
  // ASSERT_EQ needs a void function, so a refusal is recorded here and the empty result then fails
  // the caller's comparison as well.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0 ? ReadFileBytes(out) : Bytes{};
}

#ifndef _WIN32

TEST(SpriteFolderLinks, UnpackAndExportAllReplaceALinkAtANameTheyWrite) {
  const TempDir dir;
  const std::string victim = dir.Write("victim.txt", {'k', 'e', 'e', 'p'});
  const std::string folder = dir.Path("d");
  fs::create_directory(folder);
  // A relative target is resolved from the directory that holds the link, so from inside "d" it
  // leads to victim.txt one level up. Writing through the link would change that file.
  fs::create_symlink("../victim.txt", folder + "/sprites.json");
  fs::create_symlink("../victim.txt", folder + "/0001.png");
  const CliResult unpacked = RunCli({"unpack", DemoPath(), folder});
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
  EXPECT_EQ(ReadFileBytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
  // symlink_status looks at the entry itself. fs::status would follow a surviving link to
  // victim.txt, report a regular file and let the check pass.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "/sprites.json")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "/0001.png")));
  EXPECT_EQ(Packed(dir, folder), ReadFileBytes(DemoPath()));

  const std::string exported = dir.Path("e");
  fs::create_directory(exported);
  fs::create_symlink("../victim.txt", exported + "/demo_0001.bmp");
  const CliResult all = RunCli({"export-all", DemoPath(), exported});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(ReadFileBytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(exported + "/demo_0001.bmp")));
}

TEST(SpriteFolderLinks, AFolderWithEntriesUnpackDoesNotWriteIsRefusedAndLeftAsItWas) {
  const TempDir dir;
  const std::string victim = dir.Write("victim.txt", {'k'});
  // Each kind of foreign entry, a file, a link and a directory, gets a folder of its own, such as
  // "d-link", so one case cannot disturb the next.
  for (const std::string foreign : {"notes.txt", "link", "sub"}) {
    SCOPED_TRACE(foreign);
    const std::string folder = dir.Path("d-" + foreign);
    // The folder starts as a proper result of unpack, so the one entry added below is the only
    // thing that can cause the refusal.
    ASSERT_EQ(RunCli({"unpack", DemoPath(), folder}).exitCode, 0);
    if (foreign == "sub")
      fs::create_directory(folder + "/sub");
    else if (foreign == "link")
      fs::create_symlink("../victim.txt", folder + "/link");
    else
      dir.Write("d-" + foreign + "/notes.txt", {'n'});
    const std::set<std::string> before = Names(folder);
    // The temporary TempDir lives until this whole initialiser has been evaluated, so v.shp still
    // has its directory while the CLI runs.
    const CliResult r =
        RunCli({"unpack", testing::TempDir().Write("v.shp", testing::VariedSpriteFile()), folder});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The folder " + folder + " holds \"" + foreign +
                         "\", which unpack does not write"),
              std::string::npos)
        << r.err;
    // The refusal is Kestrup's own: no system reason ("Is a directory") follows it.
    EXPECT_EQ(r.err.find(folder + ": "), std::string::npos) << r.err;
    // Compares names only: a picture added or removed by the refused run shows here, a changed
    // picture content would not.
    EXPECT_EQ(Names(folder), before);
    EXPECT_EQ(ReadFileBytes(victim), Bytes{'k'});
  }
}

TEST(SpriteFolderReads, PackReadsOnlyTheFolderRegularFilesAndAtMost64MiB) {
  const struct {
    const char* what;
    // Damages a freshly unpacked folder, whose path it receives. Each case changes a single entry,
    // so the expected message can have only one cause.
    std::function<void(const std::string&)> spoil;
    std::string message;  // DIR stands for the folder
  } cases[] = {
      {"a manifest that is a link to /dev/zero",
       [](const std::string& d) {
         fs::remove(d + "/sprites.json");
         fs::create_symlink("/dev/zero", d + "/sprites.json");
       },
       "DIR/sprites.json is a link, not a file of the folder."},
      {"a picture that is a link to /dev/zero",
       [](const std::string& d) {
         fs::remove(d + "/0003.png");
         fs::create_symlink("/dev/zero", d + "/0003.png");
       },
       "The picture DIR/0003.png is a link, not a file of the folder."},
      {"a picture that is a FIFO",
       [](const std::string& d) {
         fs::remove(d + "/0003.png");
         // On failure ASSERT_EQ returns from this lambda only. The loop below would still go on to
         // run pack, which would then report a missing picture.
         ASSERT_EQ(::mkfifo((d + "/0003.png").c_str(), 0600), 0);
       },
       "The picture DIR/0003.png is not a regular file."},
      {"a manifest of more than 64 MiB",
       [](const std::string& d) { fs::resize_file(d + "/sprites.json", (64 << 20) + 1); },
       "DIR/sprites.json is larger than 64 MiB."},
      {"a picture that is a folder",
       [](const std::string& d) {
         fs::remove(d + "/0003.png");
         fs::create_directory(d + "/0003.png");
       },
       "The picture DIR/0003.png is not a regular file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    // The folder really is called DIR, but the messages need its full path, which is put in
    // further down.
    const std::string folder = dir.Path("DIR");
    ASSERT_EQ(RunCli({"unpack", DemoPath(), folder}).exitCode, 0);
    c.spoil(folder);
    const CliResult r = RunCli({"pack", folder, "-o", dir.Path("out.shp")});
    EXPECT_EQ(r.exitCode, 1);
    std::string expected = c.message;
    // Replaces the first "DIR" of the message with the path. The path itself ends in DIR, which
    // does no harm because the replacement is made once and not repeated on its own result.
    expected.replace(expected.find("DIR"), 3, folder);
    // Compares the whole error output, so a second line or an added system reason fails the case
    // too.
    EXPECT_EQ(r.err, expected + "\n");
    EXPECT_FALSE(fs::exists(dir.Path("out.shp")));
  }
  // A FIFO or a device given as the shp file is neither waited on nor read without end.
  const TempDir dir;
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. A
  // command that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  for (const std::string& shp : {dir.Path("fifo"), std::string("/dev/zero")}) {
    // Both a command that writes a folder and one that writes a file are tried, since each takes
    // the shp file as its input.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"unpack", shp, dir.Path("d")},
          std::vector<std::string>{"remap", shp, "--map", "1:2", "-o", dir.Path("r.shp")}}) {
      const CliResult r = RunCli(args);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, "Could not open file " + shp + ".\n" + shp + ": Not a regular file\n");
    }
  }
  // A file given for the folder.
  const std::string file = dir.Write("f", {1});
  const CliResult r = RunCli({"pack", file, "-o", dir.Path("out.shp")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Could not open the folder " + file + ".\n" + file + ": Not a directory\n");
}

// Two different files, the folder of the first, and what each packs into.
struct TwoVersions {
  // Declared first, so it is destroyed last, and it is ready before the constructor body asks it
  // for paths.
  TempDir dir;
  std::string oldShp, newShp, folder;
  Bytes oldPacked, newPacked;

  TwoVersions() {
    oldShp = DemoPath();
    newShp = dir.Path("new.shp");
    // Exchanging 3 and 4 in the map gives a second valid file made from the same sample. The
    // inequality check at the end of the constructor proves that the two versions can be told
    // apart.
    EXPECT_EQ(RunCli({"remap", DemoPath(), "--map", "3:4,4:3", "-o", newShp}).exitCode, 0);
    folder = dir.Path("folder");
    oldPacked = ReadFileBytes(oldShp);
    // The helper folder lives in a separate TempDir because the tests list v.dir and accept
    // exactly check.shp, folder and new.shp there.
    const TempDir other;
    EXPECT_EQ(RunCli({"unpack", newShp, other.Path("n")}).exitCode, 0);
    // The new version is known by what its folder packs into, not by the bytes of new.shp, so the
    // tests do not depend on the two being equal. For the old version the sample's own bytes are
    // used.
    newPacked = Packed(dir, other.Path("n"));
    EXPECT_NE(oldPacked, newPacked);
  }
};

// Starts unpack over an existing folder again and again and kills it after a growing delay, so
// that the kills fall at different stages of the run. After each one the folder must still pack
// into one of the two known results.
TEST(SpriteFolderSwap, AKilledUnpackLeavesTheOldFolderOrTheNewOne) {
  TwoVersions v;
  int killedPartWay = 0;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(v.folder);
    ASSERT_EQ(RunCli({"unpack", v.oldShp, v.folder}).exitCode, 0);
    const std::string exe = KESTRUP_CLI_PATH;
    // argv holds pointers into these strings, so the vector must not change or go away before
    // posix_spawn has returned. The null pointer added below marks the end of the list, as the
    // call requires.
    std::vector<std::string> args = {exe, "unpack", v.newShp, v.folder};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Spawned directly rather than through RunCli, because the test needs the process id to send
    // the signal.
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // The delay grows from 0 in round 0 to 15 * 1500 = 22500 microseconds in round 15.
    std::this_thread::sleep_for(std::chrono::microseconds(round * 1500));
    ::kill(pid, SIGKILL);
    // waitpid both reaps the child and makes sure it has ended before the folder is read. Until
    // then its process id cannot be reused, so the kill cannot hit another process even when
    // unpack has already finished.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run that finished before the signal has a normal exit status and is not counted.
    if (WIFSIGNALED(status)) ++killedPartWay;
    const Bytes now = Packed(v.dir, v.folder);
    EXPECT_TRUE(now == v.oldPacked || now == v.newPacked) << "the folder is whole, old or new";
  }
  // If every run had finished before its kill, the rounds above would have shown nothing about
  // interruption.
  EXPECT_GT(killedPartWay, 0);
  // A scratch folder a killed run left is removed by the next run.
  ASSERT_EQ(RunCli({"unpack", v.oldShp, v.folder}).exitCode, 0);
  // The exact set also catches scratch entries beside the folder, not just inside it.
  EXPECT_EQ(Names(v.dir.path().string()),
            (std::set<std::string>{"check.shp", "folder", "new.shp"}));
}

TEST(SpriteFolderSwap, TwoUnpacksAndAPackAtOnceSeeOneWholeFolder) {
  TwoVersions v;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(v.folder);
    // Half the rounds start from an existing folder, half from none.
    if (round % 2 == 0) {
      // This ASSERT may return early only because no thread is running yet. Leaving the scope with
      // a joinable std::thread would end the whole test program.
      ASSERT_EQ(RunCli({"unpack", v.oldShp, v.folder}).exitCode, 0);
    }
    // Each thread writes its own element, and this thread reads them only after both joins, so no
    // lock is needed.
    CliResult results[2];
    Bytes during;
    std::thread first([&] { results[0] = RunCli({"unpack", v.oldShp, v.folder}); });
    std::thread second([&] { results[1] = RunCli({"unpack", v.newShp, v.folder}); });
    // Packs while both unpacks may be running. Odd rounds skip it, because there the folder may
    // not exist yet and pack would rightly refuse.
    if (round % 2 == 0) during = Packed(v.dir, v.folder);
    first.join();
    second.join();
    EXPECT_EQ(results[0].exitCode, 0) << results[0].err;
    EXPECT_EQ(results[1].exitCode, 0) << results[1].err;
    if (round % 2 == 0) {
      EXPECT_TRUE(during == v.oldPacked || during == v.newPacked);
    }
    // Either unpack may finish last, so both versions are valid outcomes; a mixture of the two is
    // not.
    const Bytes after = Packed(v.dir, v.folder);
    EXPECT_TRUE(after == v.oldPacked || after == v.newPacked);
    EXPECT_EQ(Names(v.dir.path().string()),
              (std::set<std::string>{"check.shp", "folder", "new.shp"}));
  }
}

#endif

// Replaces the first `from` in DIR/sprites.json by `to`.
void EditManifest(const std::string& dir, const std::string& from, const std::string& to) {
  const Bytes bytes = ReadFileBytes(dir + "/sprites.json");
  std::string text(bytes.begin(), bytes.end());
  // Guards against an edit that silently does nothing when the manifest's wording changes. It
  // returns from this helper only, so the calling test goes on with the manifest unedited.
  ASSERT_NE(text.find(from), std::string::npos) << from;
  text.replace(text.find(from), from.size(), to);
  // fs::copy_file without options fails when the target exists, so the old manifest has to be
  // removed first.
  fs::remove(dir + "/sprites.json");
  const TempDir scratch;
  fs::copy_file(scratch.Write("m", Bytes(text.begin(), text.end())), dir + "/sprites.json");
}

TEST(SpriteFolderMessages, NameTheFaultInPrintableWords) {
  const TempDir dir;
  const std::string sheet = dir.Path("s");
  ASSERT_EQ(RunCli({"unpack", DemoPath(), sheet, "--sheet"}).exitCode, 0);
  // A cell line near the largest 32-bit value: the sheet's height is worked out in 64 bits.
  EditManifest(sheet, "\"cell\":[0,50]", "\"cell\":[0,2147483600]");
  CliResult r = RunCli({"pack", sheet, "-o", dir.Path("o.shp")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, sheet +
                       "/sprites.json: the sheet's cells reach over 360 x 2147483650 pixels, "
                       "more than 67108864.\n");
  // A byte that is not UTF-8 is written as an escape.
  EditManifest(sheet, "\"format\": 1,", "\"format\": 1,\xFE");
  // The earlier cell edit is still in the manifest, but the text no longer parses, so the parse
  // error is what gets reported.
  r = RunCli({"pack", sheet, "-o", dir.Path("o.shp")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("last read: '1,\\xFE'"), std::string::npos) << r.err;
  // A folder that cannot be made gives the system's reason.
  const std::string file = dir.Write("file", {1});
  // A regular file stands where the parent directory should be, so the system refuses to create
  // "d" below it.
  r = RunCli({"unpack", DemoPath(), file + "/d"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "Could not create the folder " + file + "/d.\n" + file + "/d: Not a directory\n");
  EXPECT_FALSE(fs::exists(dir.Path("o.shp")));
}

#ifndef _WIN32
TEST(SpriteFolderMessages, PackOntoADanglingLinkWritesWhereItPoints) {
  const TempDir dir;
  ASSERT_EQ(RunCli({"unpack", DemoPath(), dir.Path("d")}).exitCode, 0);
  // The target is relative to the link's own directory, so the output belongs in made.shp beside
  // it, which does not exist yet.
  fs::create_symlink("made.shp", dir.Path("link.shp"));
  ASSERT_EQ(RunCli({"pack", dir.Path("d"), "-o", dir.Path("link.shp")}).exitCode, 0);
  // Here the link must survive, unlike links inside a folder that unpack fills, which are replaced
  // by regular files.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.Path("link.shp"))));
  EXPECT_EQ(ReadFileBytes(dir.Path("made.shp")), ReadFileBytes(DemoPath()));
}
#endif

TEST(SpriteFolderOrder, AnAppendedFileComesBackByteForByte) {
  // append puts the new record behind the palette block: the parts lie out of table order.
  const TempDir dir;
  ASSERT_EQ(RunCli({"export-all", DemoPath(), dir.Path("e")}).exitCode, 0);
  // Takes a picture of the sample itself and turns it into a single record, which append can then
  // add to the same file.
  ASSERT_EQ(
      RunCli({"convert", dir.Path("e/demo_0005.bmp"), "--record", dir.Path("r.sdf")}).exitCode, 0);
  const std::string appended = dir.Path("a.shp");
  ASSERT_EQ(RunCli({"append", DemoPath(), dir.Path("r.sdf"), "-o", appended}).exitCode, 0);
  // Both folder forms must carry the order of the parts, since the bytes can only match if pack
  // puts them back in the same places.
  for (const bool sheet : {false, true}) {
    SCOPED_TRACE(sheet ? "as a sheet" : "as pictures");
    const std::string folder = dir.Path(sheet ? "s" : "p");
    std::vector<std::string> args = {"unpack", appended, folder};
    if (sheet) args.push_back("--sheet");
    ASSERT_EQ(RunCli(args).exitCode, 0);
    EXPECT_EQ(Packed(dir, folder), ReadFileBytes(appended));
  }
}

TEST(SpriteFolderSwap, UnpackReplacesAnUnpackedFolderWholeAndFillsAnEmptyOne) {
  const TempDir dir;
  const std::string folder = dir.Path("d");
  ASSERT_EQ(RunCli({"unpack", DemoPath(), folder}).exitCode, 0);
  const std::string varied = dir.Write("v.shp", testing::VariedSpriteFile());
  // Changes both the source file and the folder form, so that any picture kept from the first run
  // would show up as an extra name.
  ASSERT_EQ(RunCli({"unpack", varied, folder, "--sheet"}).exitCode, 0);
  // No picture of the demo file's is left beside the sheet.
  EXPECT_EQ(Names(folder), (std::set<std::string>{"sheet.png", "sprites.json"}));
  const std::string empty = dir.Path("e");
  fs::create_directory(empty);
  ASSERT_EQ(RunCli({"unpack", varied, empty}).exitCode, 0);
  EXPECT_EQ(Names(empty).size(), 8u);  // 7 pictures (image 6 has none) and the manifest
}

TEST(SpriteFolderSwap, AFolderNamedWithATrailingSlashIsTheFolderItself) {
  const TempDir dir;
  const std::string folder = dir.Path("d") + "/";
  for (int round = 0; round < 2; ++round) {  // into an absent folder, then over the unpacked one
    const CliResult r = RunCli({"unpack", DemoPath(), folder});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The sample's 36 pictures and the manifest make 37 entries.
    EXPECT_EQ(Names(folder).size(), 37u);  // no scratch folder left inside
  }
  EXPECT_EQ(Names(dir.Path(".")).count("d"), 1u);
  EXPECT_EQ(Packed(dir, folder), ReadFileBytes(DemoPath()));
}

}  // namespace
}  // namespace kestrup
