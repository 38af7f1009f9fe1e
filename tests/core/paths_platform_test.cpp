// File names as each platform writes them: on Windows '\' and '/' both separate folders and a
// path may start with a drive letter; elsewhere only '/' separates.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/file_output.h"
#include "core/paths.h"
#include "core/shp_load.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

TEST(PlatformPaths, FolderAndNameFollowThePlatformsSeparators) {
  struct Case {
    const char* path;
    const char* windowsDir;
    const char* windowsName;
    const char* otherDir;
    const char* otherName;
  };
  const Case cases[] = {
      {"D:\\Games\\PG\\SPRITES1.SHP", "D:\\Games\\PG\\", "SPRITES1.SHP", "",
       "D:\\Games\\PG\\SPRITES1.SHP"},
      {"D:/Games/PG/units.shp", "D:/Games/PG/", "units.shp", "D:/Games/PG/", "units.shp"},
      {"D:\\Games/PG\\mixed.shp", "D:\\Games/PG\\", "mixed.shp", "D:\\Games/", "PG\\mixed.shp"},
      {"C:units.shp", "", "C:units.shp", "", "C:units.shp"},
      {"\\\\server\\share\\a.shp", "\\\\server\\share\\", "a.shp", "", "\\\\server\\share\\a.shp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
#ifdef _WIN32
    EXPECT_EQ(DirWithSeparator(c.path), c.windowsDir);
    EXPECT_EQ(FileNamePart(c.path), c.windowsName);
#else
    EXPECT_EQ(DirWithSeparator(c.path), c.otherDir);
    EXPECT_EQ(FileNamePart(c.path), c.otherName);
#endif
  }
}

// The system's temporary folder written with the other separator where the platform has one:
// on Windows a path with a drive letter and forward slashes, elsewhere the plain path.
std::string WithOtherSeparators(std::string path) {
#ifdef _WIN32
  for (char& ch : path)
    if (ch == '\\') ch = '/';
#endif
  return path;
}

TEST(PlatformPaths, LoadingAndWritingWorkThroughEitherSeparator) {
  testing::TempDir dir;
  const std::string native = dir.Write("UNITS.SHP", testing::WorkedExampleShp());
  const std::string other = WithOtherSeparators(native);
  for (const std::string& path : {native, other}) {
    SCOPED_TRACE(path);
    auto state = std::make_unique<WorkingState>();
    ASSERT_TRUE(LoadShpFile(*state, path, [](const std::string&) {}).status);
    EXPECT_EQ(state->ShpDir, path.substr(0, path.size() - 9));
    EXPECT_EQ(state->OutShpName, state->ShpDir + "Bignew.shp");
    auto out = AtomicFile::Create(state->OutShpName);
    ASSERT_NE(out, nullptr);
    out->Write(testing::WorkedExampleShp());
    ASSERT_TRUE(out->Commit());
    EXPECT_TRUE(SameFile(state->OutShpName, (dir.path() / "Bignew.shp").string()));
  }
}

}  // namespace
}  // namespace kestrup
