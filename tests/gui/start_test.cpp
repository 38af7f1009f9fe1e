// Program start: the windows, the splash and the buttons that start disabled.
#include <gtest/gtest.h>

#include "gui_test_support.h"

namespace kestrup::testing {
namespace {

TEST(ProgramStart, CreatesTheFourWindowsWithOnlyTheMainOneShown) {
  StartProgram();
  ASSERT_NE(FindForm("MainForm"), nullptr);
  EXPECT_TRUE(FindForm("MainForm")->isVisible());
  for (const char* name : {"ShpForm", "BmpForm", "SPFix"}) {
    ASSERT_NE(FindForm(name), nullptr) << name;
    EXPECT_FALSE(FindForm(name)->isVisible()) << name;
  }
}

}  // namespace
}  // namespace kestrup::testing
