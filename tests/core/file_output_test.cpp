/*
 * Checks that an atomic output changes its target only through a commit that succeeds, and that a
 * patch in place either completes or leaves the old bytes. The tests put known bytes in a
 * temporary folder, drive AtomicFile or PatchFile over them, then compare the contents and often
 * the folder listing, which would betray a leftover temporary file. Failures come from real file
 * system conditions or from SetOutputFaultsForTesting, whose setting outlasts the call and has to
 * be cleared before code that expects normal output.
 */
#include "core/file_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/fixtures.h"

namespace kestrup {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ReadFileBytes;
using testing::TempDir;

// The lengths differ, 8 bytes against 12, so a target that is partly overwritten equals neither.
// The fault positions and patch offsets below are chosen against these lengths.
const Bytes kOld = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
const Bytes kNew = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Every name in the folder, so that a test sees a temporary file left behind.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class FileOutput : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves a test early, so an injected fault cannot leak into the next
  // test.
  void TearDown() override { SetOutputFaultsForTesting({}); }
  TempDir dir;
};

TEST_F(FileOutput, CommitReplacesTheTargetAndLeavesNoTemporaryFile) {
  const std::string target = dir.Write("out.shp", kOld);
  auto out = AtomicFile::Create(target);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->Write(kNew));
  // Until the commit the old file is all a reader sees.
  EXPECT_EQ(ReadFileBytes(target), kOld);
  EXPECT_TRUE(out->Commit());
  EXPECT_EQ(ReadFileBytes(target), kNew);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.shp"});
  EXPECT_FALSE(out->Write(kNew)) << "a committed file takes no more bytes";
  EXPECT_FALSE(out->Commit());
}

TEST_F(FileOutput, WordsAndLongsAreLittleEndian) {
  MemorySink sink;
  // -2 is 0xFFFFFFFE, stored as FE FF FF FF. The word keeps only the low 16 bits of 0x12345, so
  // 0x2345 is stored as 45 23.
  sink.PutLong(-2);
  sink.PutWord(0x12345);
  sink.PutByte(7);
  EXPECT_EQ(sink.bytes, (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x45, 0x23, 7}));
}

TEST_F(FileOutput, AnOutputNeverCommittedLeavesTheOldFile) {
  const std::string target = dir.Write("out.shp", kOld);
  {
    // The inner scope matters: the output is destroyed at its end without a commit, before the
    // folder is checked.
    auto out = AtomicFile::Create(target);
    ASSERT_NE(out, nullptr);
    out->Write(kNew);
  }
  {
    auto out = AtomicFile::Create(target);
    ASSERT_NE(out, nullptr);
    out->Write(kNew);
    // The explicit way out: after it a commit must fail, not bring the new bytes back.
    out->Abandon();
    EXPECT_FALSE(out->Commit());
  }
  EXPECT_EQ(ReadFileBytes(target), kOld);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.shp"});
}

TEST_F(FileOutput, AFailedWriteAnywhereKeepsTheOldFile) {
  // Faults before the first byte, in the middle and at the last byte, and one at the commit.
  const struct {
    // Bytes accepted before a write fails; -1 leaves the writes alone. With 11, the twelfth and
    // last byte of kNew is the one that fails.
    int64_t failAfter;
    bool failCommit;
  } cases[] = {{0, false}, {5, false}, {11, false}, {-1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAfter);
    const std::string target = dir.Write("out.shp", kOld);
    SetOutputFaultsForTesting({c.failAfter, c.failCommit});
    auto out = AtomicFile::Create(target);
    ASSERT_NE(out, nullptr);
    bool allWritten = true;
    // PutByte stands on the left of && so that it is still called after a failure. The other way
    // round, the first failed byte would end the calls.
    for (uint8_t b : kNew) allWritten = out->PutByte(b) && allWritten;
    // Only the case that faults the commit gets all 12 bytes through. In the others the earlier
    // failed write alone must make Commit fail.
    EXPECT_EQ(allWritten, c.failCommit);
    EXPECT_FALSE(out->Commit());
    EXPECT_EQ(ReadFileBytes(target), kOld);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.shp"});
    SetOutputFaultsForTesting({});
  }
}

TEST_F(FileOutput, ReadOnlyTargetsAndFoldersAreRefusedAndLeftAlone) {
  const std::string target = dir.Write("locked.shp", kOld);
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
  // On POSIX a rename over a file needs write permission on the folder, not on the file, so the
  // target's own mode has to be respected separately.
  EXPECT_EQ(AtomicFile::Create(target), nullptr);
  EXPECT_EQ(ReadFileBytes(target), kOld);

#ifndef _WIN32  // Windows folders have no write permission of their own
  const fs::path locked = dir.path() / "locked";
  fs::create_directory(locked);
  // Read and execute let the folder be listed and entered, but no entry can be made in it. A
  // superuser bypasses such modes, so this expectation needs an ordinary account.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(AtomicFile::Create((locked / "new.shp").string()), nullptr);
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_TRUE(Names(locked).empty());
#endif
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FileOutput, TargetsThatCannotBeAFileAreRefused) {
  fs::create_directory(dir.path() / "folder");
  // A folder, a path below a missing folder and an empty path are all refused at Create, before
  // there is an output to write to.
  EXPECT_EQ(AtomicFile::Create(dir.Path("folder")), nullptr);
  EXPECT_EQ(AtomicFile::Create(dir.Path("missing/out.shp")), nullptr);
  EXPECT_EQ(AtomicFile::Create(""), nullptr);
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
}

TEST_F(FileOutput, AFolderRemovedWhileWritingFailsTheCommit) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows cannot remove a folder that holds an open file";
#endif
  const fs::path sub = dir.path() / "sub";
  fs::create_directory(sub);
  auto out = AtomicFile::Create((sub / "out.shp").string());
  ASSERT_NE(out, nullptr);
  out->Write(kNew);
  fs::remove_all(sub);
  // On POSIX an open file outlives the removal of its name, so the loss may first show here.
  // Commit must report it and must not make the folder again.
  EXPECT_FALSE(out->Commit());
  EXPECT_FALSE(fs::exists(sub));
}

TEST_F(FileOutput, ALinkKeepsPointingAtTheReplacedFile) {
#ifdef _WIN32
  GTEST_SKIP() << "making links needs extra rights on Windows";
#endif
  const std::string real = dir.Write("real.shp", kOld);
  const std::string link = dir.Path("link.shp");
  fs::create_symlink(real, link);
  auto out = AtomicFile::Create(link);
  ASSERT_NE(out, nullptr);
  // The output reports the path it was given, the link, although the bytes end up in the file
  // behind it.
  EXPECT_EQ(out->path(), link);
  out->Write(kNew);
  ASSERT_TRUE(out->Commit());
  // A plain rename onto the link's path would have replaced the link itself with a regular file.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(real), kNew);
}

TEST_F(FileOutput, AReplacedFileKeepsItsPermissions) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files carry only a read-only flag";
#endif
  const std::string target = dir.Write("private.shp", kOld);
  const auto mode = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(target, mode);
  auto out = AtomicFile::Create(target);
  ASSERT_NE(out, nullptr);
  out->Write(kNew);
  ASSERT_TRUE(out->Commit());
  // A newly created file gets default permissions, so without carrying the mode over a private
  // file could become readable by others.
  EXPECT_EQ(fs::status(target).permissions(), mode);
}

TEST_F(FileOutput, ATargetWithTheLongestNameCanBeWritten) {
  // 250 + 4 = 254 characters, just under the usual limit of 255 bytes for a name. A temporary name
  // made by adding a longer suffix to the target's would not fit.
  const std::string target = dir.Path(std::string(250, 'n') + ".shp");
  auto out = AtomicFile::Create(target);
  ASSERT_NE(out, nullptr);
  out->Write(kNew);
  ASSERT_TRUE(out->Commit());
  EXPECT_EQ(ReadFileBytes(target), kNew);
}

TEST_F(FileOutput, PatchChangesOnlyItsBytesAcrossTheCopyBuffer) {
  Bytes big(200000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
  const std::string target = dir.Write("big.shp", big);
  const Bytes patch = {0xAA, 0xBB, 0xCC, 0xDD};
  // The bytes straddle a 64 KiB boundary.
  const int64_t at = 65534;
  ASSERT_EQ(PatchFile(target, at, patch), PatchResult::kDone);
  // The expected contents are the original with only bytes 65534 to 65537 changed, so damage on
  // either side of the patch shows too.
  std::copy(patch.begin(), patch.end(), big.begin() + at);
  EXPECT_EQ(ReadFileBytes(target), big);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"big.shp"});
}

TEST_F(FileOutput, PatchRefusesAndLeavesTheFileAlone) {
  const std::string target = dir.Write("p.shp", kOld);
  const Bytes patch = {1, 2, 3};
  // 6 + 3 = 9 is past the 8 bytes of kOld: a patch never lengthens the file.
  EXPECT_EQ(PatchFile(target, 6, patch), PatchResult::kOutsideFile);
  EXPECT_EQ(PatchFile(target, -1, patch), PatchResult::kOutsideFile);
  EXPECT_EQ(PatchFile(dir.Path("missing.shp"), 0, patch), PatchResult::kCannotOpen);
  // A write that fails part way puts the old bytes back.
  SetOutputFaultsForTesting({1, false});
  // One of the three bytes is accepted before the fault, so there is something to undo.
  EXPECT_EQ(PatchFile(target, 0, patch), PatchResult::kWriteFailed);
  SetOutputFaultsForTesting({-1, true});
  EXPECT_EQ(PatchFile(target, 0, patch), PatchResult::kWriteFailed);
  SetOutputFaultsForTesting({});
  fs::permissions(target, fs::perms::owner_read);
  EXPECT_EQ(PatchFile(target, 0, patch), PatchResult::kCannotOpen);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  // One comparison at the end covers every refusal and failure above, since each had to leave kOld
  // as it was.
  EXPECT_EQ(ReadFileBytes(target), kOld);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"p.shp"});
}

}  // namespace
}  // namespace kestrup
