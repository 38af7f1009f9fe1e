// The header fix window's behaviour against a fake view: Show fills the values, the guides step,
// and Write puts the New values over the header of the image they were measured for only.
#include "app/header_fix.h"

#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"

namespace kestrup::testing {
namespace {

class HeaderFix : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    shp_ = dir_.Write("units.shp", EditRoadImages());
    Load(shp_);
  }
  std::string shp_;
  FakeHeaderFixView fix_;
  HeaderFixPresenter presenter_{*state_, fix_, main_};
};

TEST_F(HeaderFix, WriteBeforeShowIsRefusedAndLeavesTheFileAsItWas) {
  const Bytes before = ReadFileBytes(shp_);
  EXPECT_FALSE(fix_.writeEnabled);
  presenter_.Write();
  ASSERT_EQ(fix_.errors.size(), 1u);
  EXPECT_EQ(fix_.errors[0], "Click Show for image #1 before writing its header.");
  EXPECT_EQ(ReadFileBytes(shp_), before);
}

TEST_F(HeaderFix, ShowFillsTheValuesAndWriteNeedsShowAgainOnceTheNumberChanges) {
  view_.numberText = "2";
  presenter_.Activate();
  EXPECT_EQ(fix_.numberLabel, "#2");
  EXPECT_EQ(fix_.nameLabel, view_.pathLabel);
  presenter_.Show();
  ASSERT_TRUE(fix_.errors.empty()) << fix_.errors[0];
  EXPECT_TRUE(fix_.writeEnabled);
  // Image 2's header as read: a 6 x 4 frame (last line 3, last column 5), box (1, 1)..(4, 2).
  EXPECT_EQ(fix_.oldValues[0], "3");
  EXPECT_EQ(fix_.oldValues[1], "5");
  EXPECT_EQ(fix_.oldValues[4], "1");
  EXPECT_EQ(fix_.oldValues[6], "4");
  EXPECT_EQ(fix_.width, 4);
  EXPECT_EQ(fix_.height, 2);
  fix_.newValues[2] = "9";
  presenter_.Write();
  ASSERT_TRUE(fix_.errors.empty()) << fix_.errors[0];
  EXPECT_TRUE(MemoHas("Wrote " + shp_));
  // The number changes: Write is off and refuses until Show runs for the new number.
  const Bytes written = ReadFileBytes(shp_);
  view_.numberText = "3";
  presenter_.Activate();
  EXPECT_FALSE(fix_.writeEnabled);
  presenter_.Write();
  ASSERT_EQ(fix_.errors.size(), 1u);
  EXPECT_EQ(fix_.errors[0], "Click Show for image #3 before writing its header.");
  EXPECT_EQ(ReadFileBytes(shp_), written);
  presenter_.Show();
  EXPECT_TRUE(fix_.writeEnabled);
  presenter_.Write();
  EXPECT_EQ(fix_.errors.size(), 1u);
}

TEST_F(HeaderFix, AFieldThatHoldsNoWholeNumberIsNamedAndNothingIsWritten) {
  presenter_.Show();
  const Bytes before = ReadFileBytes(shp_);
  fix_.newValues[7] = "12b";
  presenter_.Write();
  ASSERT_EQ(fix_.errors.size(), 1u);
  EXPECT_EQ(fix_.errors[0], "New Bottom holds \"12b\", which is not a whole number.");
  EXPECT_EQ(ReadFileBytes(shp_), before);
  fix_.newValues[4] = "";
  presenter_.Step(GuideAxis::kColumn, true);
  EXPECT_EQ(fix_.errors.back(), "New Left holds \"\", which is not a whole number.");
}

TEST_F(HeaderFix, AGuideStepMovesBothEndsAndKeepsTheirDistance) {
  presenter_.Show();
  fix_.newValues[5] = "2";  // Top
  fix_.newValues[7] = "4";  // Bottom
  presenter_.Step(GuideAxis::kLine, true);
  EXPECT_EQ(fix_.newValues[5], "3");
  EXPECT_EQ(fix_.newValues[7], "5");
  // A step past what 32 bits hold leaves both as they were.
  fix_.newValues[5] = "2147483647";
  fix_.newValues[7] = "2147483647";
  presenter_.Step(GuideAxis::kLine, true);
  EXPECT_EQ(fix_.newValues[5], "2147483647");
  EXPECT_TRUE(fix_.errors.empty());
}

}  // namespace
}  // namespace kestrup::testing
