// Writes that nothing planted beside the target can redirect, that keep the target's owner,
// mode and links, that leave no scratch file behind, that wait for one another, and that refuse
// a file changed since its tables were read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "core/file_output.h"
#include "core/shp_load.h"
#include "core/shp_rewrite.h"
#include "core/sp_scan.h"
#include "support/fixtures.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kestrup {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ReadFileBytes;
using testing::TempDir;

// The old and new contents differ in length as well as in bytes, so a write that kept the old size
// would be noticed.
const Bytes kOld = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
const Bytes kNew = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// Passed to loads whose report lines do not matter to the test.
const ReportSink kQuiet;

// Directory order is unspecified, so the names go into a set that compares the same in any order.
// Symbolic links are listed under their own names, and subfolders are not entered.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class SafeWrite : public ::testing::Test {
 protected:
  // Scratch and fault settings outlive a single test object. They are reset here because TearDown
  // also runs after a failed ASSERT, so one test cannot change how the next one writes.
  void TearDown() override {
    SetScratchForTesting({});
    SetOutputFaultsForTesting({});
  }
  TempDir dir;
};

#ifndef _WIN32
// True only when creating, writing and committing all succeed. A failed write skips the commit,
// and the file object is then destroyed uncommitted.
bool WriteWhole(const std::string& path, const Bytes& bytes) {
  auto out = AtomicFile::Create(path);
  return out && out->Write(bytes) && out->Commit();
}

// True when the folder's file system makes files without a name (else every scratch file is
// named, and tests of the unnamed way have nothing to look at).
bool MakesUnnamedFiles(const fs::path& dir) {
#ifdef O_TMPFILE
  // Tries the real thing instead of guessing from the file system's type. The probe never gets a
  // name, so closing it leaves nothing behind; any failure to open counts as no support.
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
#else
  (void)dir;
  return false;
#endif
}

TEST_F(SafeWrite, LinksPlantedAtScratchNamesRedirectNothing) {
  for (const bool namedOnly : {false, true}) {
    SCOPED_TRACE(namedOnly ? "named scratch files" : "unnamed scratch files");
    TempDir d;
    const std::string victim = d.Write("victim", kOld);
    // Links at the names an earlier version used, and at the exact name the next scratch file
    // would get: the write must go elsewhere, never through a link.
    std::set<std::string> planted;
    for (int n = 0; n < 4; ++n)
      planted.insert(".~kestrup-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp");
    // With the numbers set below, the first scratch name tried is one that already exists as a
    // link, so the writer has to move on to another.
    planted.insert(ScratchFileName(42));
    for (const std::string& name : planted) fs::create_symlink(victim, d.path() / name);
    // One target exists already and the other does not, so both replacing and creating are
    // covered.
    for (const std::string target : {"old.shp", "new.shp"}) {
      SCOPED_TRACE(target);
      if (target == "old.shp") d.Write(target, kOld);
      // Set again for each target so that both writes begin with 42, the taken name.
      SetScratchForTesting({namedOnly, {42, 43, 42, 44}});
      ASSERT_TRUE(WriteWhole(d.Path(target), kNew));
      EXPECT_EQ(ReadFileBytes(d.Path(target)), kNew);
      EXPECT_EQ(ReadFileBytes(victim), kOld);
    }
    // The links must also survive as links: the writer may neither remove them nor put its own
    // file in their place.
    for (const std::string& name : planted) EXPECT_TRUE(fs::is_symlink(d.path() / name)) << name;
    std::set<std::string> expected = planted;
    expected.insert({"victim", "old.shp", "new.shp"});
    EXPECT_EQ(Names(d.path()), expected);
  }
}

TEST_F(SafeWrite, AScratchFileHasNoNameUntilTheCommitWhereTheSystemAllows) {
  if (!MakesUnnamedFiles(dir.path())) GTEST_SKIP() << "no unnamed files on this file system";
  const std::string target = dir.Write("out.shp", kOld);
  auto out = AtomicFile::Create(target);
  ASSERT_NE(out, nullptr);
  out->Write(kNew);
  // Before the commit, only the target is in the folder although the new bytes have been written.
  // A run that dies here would leave nothing to clean up.
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.shp"});
  ASSERT_TRUE(out->Commit());
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.shp"});
}

TEST_F(SafeWrite, StaleScratchFilesOfRunsThatAreGoneAreRemoved) {
  // The child ends at once, and waiting for it frees its process number, so the number belongs to
  // a process that is really gone. Without the wait it would linger as a zombie and still look
  // alive. The child uses _exit so that it does not run the test program's own exit work.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string gone = ".~kestrup-" + std::to_string(child) + "-00000000000000ab.tmp";
  const std::string running = ".~kestrup-1-00000000000000ab.tmp";  // pid 1 always runs
  // Begins and ends like a scratch name but holds no process number, so it must be taken for
  // somebody's own file and left alone.
  const std::string other = ".~kestrup-notes.tmp";
  for (const std::string& name : {gone, running, other}) dir.Write(name, kOld);
  SetScratchForTesting({true, {}});
  ASSERT_TRUE(WriteWhole(dir.Path("out.shp"), kNew));
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"out.shp", running, other}));
}

TEST_F(SafeWrite, OwnerGroupAndModeOfAReplacedFileAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  for (const bool namedOnly : {false, true}) {
    SCOPED_TRACE(namedOnly ? "named scratch files" : "unnamed scratch files");
    const std::string target = dir.Write("own.shp", kOld);
    // The file goes to a user and group other than the root user running the test. A replacement
    // that simply kept its creator's ownership would fail the checks below.
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    SetScratchForTesting({namedOnly, {}});
    ASSERT_TRUE(WriteWhole(target, kNew));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    // The mask drops the file type bits, which st_mode holds along with the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileBytes(target), kNew);
  }
}

// Renaming a new file over a.shp would leave b.shp with the old contents, so a file with several
// links has to be written in place.
TEST_F(SafeWrite, EveryHardLinkSeesTheNewContents) {
  const Bytes longer(100000, 0x5A);
  for (const bool namedOnly : {false, true}) {
    // The sizes are 100000, 12 and 0 against the 8 old bytes. The empty case shows that the file
    // is also cut short, with no old tail left.
    for (const Bytes& contents : {longer, kNew, Bytes{}}) {
      SCOPED_TRACE(std::to_string(contents.size()) + (namedOnly ? " named" : " unnamed"));
      TempDir d;
      const std::string target = d.Write("a.shp", kOld);
      fs::create_hard_link(target, d.Path("b.shp"));
      struct stat before {};
      ASSERT_EQ(::stat(target.c_str(), &before), 0);
      SetScratchForTesting({namedOnly, {}});
      ASSERT_TRUE(WriteWhole(target, contents));
      struct stat after {};
      ASSERT_EQ(::stat(target.c_str(), &after), 0);
      // The same inode and a link count of 2 show that the file itself was rewritten, not
      // exchanged for a new one under one of its names.
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_nlink, 2u);
      EXPECT_EQ(ReadFileBytes(target), contents);
      EXPECT_EQ(ReadFileBytes(d.Path("b.shp")), contents);
      EXPECT_EQ(Names(d.path()), (std::set<std::string>{"a.shp", "b.shp"}));
    }
  }
}

// The waiting writer opened the old file, which is replaced before the lock is released. Once it
// gets that lock it has to notice that the name now leads to another file and lock that one
// instead; otherwise two writers could hold locks on different files.
TEST_F(SafeWrite, AWaitingWriterLocksTheFileThatReplacedTheOneItWaitedFor) {
  const std::string target = dir.Write("c.shp", kOld);
  std::unique_ptr<LockedFile> first = LockedFile::Open(target, false);
  ASSERT_NE(first, nullptr);
  // Atomic because it is read while the second thread may still be running. The stamp needs no
  // such care, as it is read only after the join.
  std::atomic<bool> locked{false};
  FileStamp seen;
  std::thread second([&] {
    std::unique_ptr<LockedFile> lock = LockedFile::Open(target, false);
    if (lock) seen = StampOf(lock->file());
    locked = true;
  });
  // Gives the second thread time to reach the lock. If it is slower than that, the check below
  // still passes, so a busy machine causes no false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(locked) << "the second writer waits while the first holds the lock";
  // This write goes through while the lock is held, so AtomicFile itself does not wait for it.
  ASSERT_TRUE(WriteWhole(target, kNew));
  const FileStamp replaced = StampOf(target);
  // The lock has to be released before the join, or both threads would wait for each other.
  first.reset();
  second.join();
  EXPECT_TRUE(locked);
  EXPECT_EQ(seen, replaced) << "the lock is taken on the file the name now gives";
}

#endif  // !_WIN32

TEST_F(SafeWrite, AnUnnamedScratchStreamLeavesNothingInTheFolder) {
  for (const bool namedOnly : {false, true}) {
    SCOPED_TRACE(namedOnly ? "named scratch files" : "unnamed scratch files");
    SetScratchForTesting({namedOnly, {}});
    std::FILE* f = CreateScratchStream(dir.Path("out.shp"));
    ASSERT_NE(f, nullptr);
#ifndef _WIN32  // Windows keeps the name until the file is closed
    // Even with named scratch files the name is gone as soon as the stream is returned, so only
    // the open stream keeps the data.
    EXPECT_TRUE(Names(dir.path()).empty());
#endif
    ASSERT_EQ(std::fwrite(kNew.data(), 1, kNew.size(), f), kNew.size());
    // C streams need a repositioning call between writing and reading; this one also goes back to
    // the first byte.
    std::rewind(f);
    Bytes back(kNew.size());
    EXPECT_EQ(std::fread(back.data(), 1, back.size(), f), back.size());
    EXPECT_EQ(back, kNew);
    std::fclose(f);
    EXPECT_TRUE(Names(dir.path()).empty());
  }
  // The scratch file belongs in the target's own folder, so a folder that does not exist gives
  // null and no file elsewhere.
  EXPECT_EQ(CreateScratchStream(dir.Path("missing/out.shp")), nullptr);
}

TEST_F(SafeWrite, APatchRefusesAFileThatNoLongerMatchesItsStamp) {
  const std::string target = dir.Write("p.shp", kOld);
  const FileStamp loaded = StampOf(target);
  const Bytes patch = {'N', 'E', 'W'};
  FileStamp after;
  ASSERT_EQ(PatchFile(target, 0, patch, &loaded, &after), PatchResult::kDone);
  EXPECT_EQ(after, StampOf(target));
  // The size is still 8 bytes, so the stamp has to notice more than a change of length. The
  // refused patch would have written at offset 3, where the old bytes are still found.
  EXPECT_EQ(PatchFile(target, 3, patch, &loaded, nullptr), PatchResult::kChanged)
      << "the first patch changed the file";
  EXPECT_EQ(ReadFileBytes(target), (Bytes{'N', 'E', 'W', ' ', 'f', 'i', 'l', 'e'}));
}

// A file of three 4 x 2 images behind one another, no palette blocks.
Bytes ThreeImages() {
  std::vector<testing::FixtureImage> images;
  for (int i = 0; i < 3; ++i) {
    testing::FixtureImage image;
    image.header = testing::MakeHeader(4, 2, 0, 0, 3, 1);
    // Each image gets its own value, 10, 11 or 12, so an image that ends up in the wrong place
    // changes the bytes compared.
    const uint8_t v = static_cast<uint8_t>(10 + i);
    image.codes = {8, v, 0, 8, v, 0};
    images.push_back(image);
  }
  return testing::BuildShp(images);
}

// A converted-size record: a 24-byte header and one line of four pixels.
Bytes Record() {
  Bytes r;
  // One line high where the images above have two. A replaced image therefore takes fewer bytes,
  // and what follows it in the file has to move.
  testing::PutHeader(r, testing::MakeHeader(4, 1, 0, 0, 3, 0));
  r.insert(r.end(), {8, 33, 0});
  return r;
}

// Writes bytes over a file in place, as another program would.
void Overwrite(const std::string& path, const Bytes& bytes) {
  // Opening for writing empties the existing file but keeps its identity, unlike the rename in
  // ReplaceByCopy.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The changes another program may make to the loaded file behind Kestrup's back.
void Grow(const std::string& path) {
  // One extra byte at the end changes the size while the images before it stay readable.
  Bytes b = ReadFileBytes(path);
  b.push_back(0);
  Overwrite(path, b);
}
void TouchOnly(const std::string& path) {
  const Bytes b = ReadFileBytes(path);
  Overwrite(path, b);
  // The time is moved by five seconds explicitly, so the test does not depend on how finely the
  // file system records times.
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
}
void ReplaceByCopy(const std::string& path) {
  const std::string copy = path + ".copy";
  Overwrite(copy, ReadFileBytes(path));
  // The copy gets the same bytes, size and time, so only the identity of the file tells it from
  // the one loaded. The rename then leaves no extra name behind.
  fs::last_write_time(copy, fs::last_write_time(path));
  fs::rename(copy, path);
}

TEST_F(SafeWrite, WritesFromTablesReadEarlierRefuseAFileChangedSinceLoading) {
  const struct {
    const char* name;
    void (*change)(const std::string&);
  } changes[] = {{"grown", Grow}, {"same size, new time", TouchOnly}, {"replaced", ReplaceByCopy}};
  const struct {
    const char* name;
    bool inPlace;
    // The lambdas in the table capture nothing, so they convert to plain function pointers that
    // share one signature. The header write ignores the paths.
    Status (*write)(WorkingState&, const RewritePaths&);
  } writes[] = {
      {"replace", false,
       [](WorkingState& s, const RewritePaths& p) { return ReplaceImage(s, 2, p, false); }},
      {"replace in place", true,
       [](WorkingState& s, const RewritePaths& p) { return ReplaceImage(s, 2, p, false); }},
      {"append", false, [](WorkingState& s, const RewritePaths& p) { return AppendImage(s, p); }},
      {"append in place", true,
       [](WorkingState& s, const RewritePaths& p) { return AppendImage(s, p); }},
      {"header", true,
       [](WorkingState& s, const RewritePaths&) {
         return WriteSpHeader(s, 2, {4, 2, 0, 0, 0, 0, 3, 1});
       }},
  };
  for (const auto& change : changes) {
    for (const auto& write : writes) {
      SCOPED_TRACE(std::string(change.name) + ", " + write.name);
      TempDir d;
      const std::string loaded = d.Write("in.shp", ThreeImages());
      // The empty third path asks for a rewrite without a scratch copy. An in-place write is one
      // whose output path equals the loaded file.
      const RewritePaths paths{loaded, d.Write("New_shp.sdf", Record()), "",
                               write.inPlace ? loaded : d.Path("Bignew.shp")};
      auto state = std::make_unique<WorkingState>();
      ASSERT_TRUE(LoadShpFile(*state, loaded, kQuiet).status.ok);
      change.change(loaded);
      // Read after the change, since growing alters the bytes: the refused write must leave the
      // other program's version, not the loaded one.
      const Bytes changed = ReadFileBytes(loaded);
      const Status st = write.write(*state, paths);
      EXPECT_FALSE(st.ok);
      EXPECT_EQ(st.message, "File " + loaded +
                                " has changed since it was loaded; load it again. Nothing was "
                                "written.");
      EXPECT_EQ(ReadFileBytes(loaded), changed);
      EXPECT_EQ(Names(d.path()), (std::set<std::string>{"in.shp", "New_shp.sdf"}));
      // Loaded again, the same write goes through, and so does a second one after it.
      ASSERT_TRUE(LoadShpFile(*state, loaded, kQuiet).status.ok);
      EXPECT_TRUE(write.write(*state, paths).ok);
      // The first write may itself change the loaded file, so the state has to take over the new
      // stamp. Without that, the second write would be refused as if another program had been at
      // work.
      EXPECT_TRUE(write.write(*state, paths).ok);
    }
  }
}

TEST_F(SafeWrite, OnePassRewritesGiveTheBytesOfTheScratchCopyWay) {
  const struct {
    const char* name;
    Status (*write)(WorkingState&, const RewritePaths&);
  } writes[] = {
      {"replace",
       [](WorkingState& s, const RewritePaths& p) { return ReplaceImage(s, 2, p, true); }},
      {"append", [](WorkingState& s, const RewritePaths& p) { return AppendImage(s, p); }},
  };
  for (const auto& write : writes) {
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(write.name) + (inPlace ? " in place" : ""));
      // Indexed by withScratch: element 1 gets the bytes of the scratch copy way and element 0
      // those of the single pass.
      Bytes results[2];
      for (const bool withScratch : {true, false}) {
        TempDir d;
        const std::string loaded = d.Write("in.shp", ThreeImages());
        const RewritePaths paths{loaded, d.Write("New_shp.sdf", Record()),
                                 withScratch ? d.Path("~temp.shp") : "",
                                 inPlace ? loaded : d.Path("Bignew.shp")};
        auto state = std::make_unique<WorkingState>();
        ASSERT_TRUE(LoadShpFile(*state, loaded, kQuiet).status.ok);
        ASSERT_TRUE(write.write(*state, paths).ok);
        results[withScratch] = ReadFileBytes(paths.output);
        std::set<std::string> expected = {"in.shp", "New_shp.sdf"};
        if (!inPlace) expected.insert("Bignew.shp");
        // The scratch copy given by name stays in the folder after a successful write, so it
        // belongs to the expected names.
        if (withScratch) expected.insert("~temp.shp");
        EXPECT_EQ(Names(d.path()), expected);
        if (withScratch) continue;
        // A write that fails part way leaves the loaded file and its tables as they were.
        const Bytes before = ReadFileBytes(loaded);
        // The bytes and the count are both taken after the first, successful write. In place, the
        // failed write is therefore measured against the rewritten file, not against the three
        // original images.
        const int32_t count = state->ImageCount();
        SetOutputFaultsForTesting({40, false});
        EXPECT_FALSE(write.write(*state, paths).ok);
        // Cleared at once, because the fault would otherwise also hit the writes of the next pass.
        SetOutputFaultsForTesting({});
        EXPECT_EQ(ReadFileBytes(loaded), before);
        EXPECT_EQ(state->ImageCount(), count);
        EXPECT_EQ(Names(d.path()), expected);
      }
      EXPECT_EQ(results[0], results[1]);
      // Two empty results would be equal as well, so this asks for a plausible size. The 40 bytes
      // of slack leave room for the shorter record put in by a replacement.
      EXPECT_GT(results[0].size(), ThreeImages().size() - 40);
    }
  }
}

}  // namespace
}  // namespace kestrup
