// Both kinds of safe output change the target whole or not at all; they differ only in whether
// Commit waits for the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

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

    auto ok = AtomicFile::Create(path, durability);
    ASSERT_NE(ok, nullptr);
    ok->Write(next);
    EXPECT_TRUE(ok->Commit());
    EXPECT_EQ(ReadFileBytes(path), next);
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

}  // namespace
}  // namespace kestrup
