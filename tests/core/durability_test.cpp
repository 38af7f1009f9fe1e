// Both kinds of safe output change the target whole or not at all; they differ only in whether
// Commit waits for the disk. Copying from another file gives the same bytes whether the system
// copies them or they pass through the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>

#include "core/file_output.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::ReadFileBytes;
using testing::TempDir;

TEST(Durability, EitherKindReplacesWholeOrNotAtAll) {
  for (const Durability durability : {Durability::kSynced, Durability::kCached}) {
    SCOPED_TRACE(durability == Durability::kSynced ? "synced" : "cached");
    TempDir dir;
    const std::string path = dir.Write("out.bin", Bytes{1, 2, 3});
    const Bytes next = {9, 8, 7, 6, 5};

    auto failing = AtomicFile::Create(path, durability);
    ASSERT_NE(failing, nullptr);
    SetOutputFaultsForTesting({2, false});
    failing->Write(next);
    EXPECT_FALSE(failing->Commit());
    SetOutputFaultsForTesting({-1, false});
    EXPECT_EQ(ReadFileBytes(path), (Bytes{1, 2, 3}));

#ifndef _WIN32
    // A reader that opened the old file before the commit goes on reading the old bytes. (Windows
    // cannot replace a file that is open, so there the reader comes after.)
    std::FILE* reader = std::fopen(path.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
#endif
    auto ok = AtomicFile::Create(path, durability);
    ASSERT_NE(ok, nullptr);
    ok->Write(next);
    EXPECT_TRUE(ok->Commit());
    EXPECT_EQ(ReadFileBytes(path), next);
#ifndef _WIN32
    uint8_t old[4] = {};
    EXPECT_EQ(std::fread(old, 1, 4, reader), 3u);
    std::fclose(reader);
    EXPECT_EQ(Bytes(old, old + 3), (Bytes{1, 2, 3}));
#endif
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

TEST(Durability, CopyFromAppendsTheRangeAndStopsAtTheEnd) {
  TempDir dir;
  Bytes source(5000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 256);
  const std::string sourcePath = dir.Write("in.bin", source);
  // Without faults the system may copy the first range (it starts at the same place within a
  // page in both files); with a fault far away every byte passes through Write.
  for (const int64_t faultAt : {int64_t{-1}, int64_t{1} << 40}) {
    SCOPED_TRACE(faultAt < 0 ? "system copy" : "by hand");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(sourcePath.c_str(), "rb"),
                                                       std::fclose);
    ASSERT_TRUE(in);
    const std::string path = dir.Path("out.bin");
    auto out = AtomicFile::Create(path, Durability::kCached);
    ASSERT_NE(out, nullptr);
    SetOutputFaultsForTesting({faultAt, false});
    EXPECT_EQ(out->CopyFrom(in.get(), 0, 3000), 3000);
    out->PutByte(0xBB);
    // Only 200 bytes lie behind byte 4800: the copy stops there.
    EXPECT_EQ(out->CopyFrom(in.get(), 4800, 1000), 200);
    EXPECT_FALSE(out->failed());
    EXPECT_TRUE(out->Commit());
    SetOutputFaultsForTesting({-1, false});
    Bytes expected(source.begin(), source.begin() + 3000);
    expected.push_back(0xBB);
    expected.insert(expected.end(), source.begin() + 4800, source.end());
    EXPECT_EQ(ReadFileBytes(path), expected);
  }
}

TEST(Durability, CopyFromReportsAFailedWrite) {
  TempDir dir;
  const std::string sourcePath = dir.Write("in.bin", Bytes(1000, 7));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(sourcePath.c_str(), "rb"),
                                                     std::fclose);
  ASSERT_TRUE(in);
  const std::string path = dir.Write("out.bin", Bytes{1});
  auto out = AtomicFile::Create(path, Durability::kCached);
  ASSERT_NE(out, nullptr);
  SetOutputFaultsForTesting({500, false});
  EXPECT_LT(out->CopyFrom(in.get(), 0, 1000), 1000);
  EXPECT_TRUE(out->failed());
  EXPECT_FALSE(out->Commit());
  SetOutputFaultsForTesting({-1, false});
  EXPECT_EQ(ReadFileBytes(path), Bytes{1});
}

}  // namespace
}  // namespace kestrup
