// The edit road on the real windows keeps what the user did not paint: a picture is converted for
// the image in ImageEdit, in its palette, and comes back with every index it had.
#include <QCheckBox>
#include <filesystem>
#include <memory>

#include "core/shp_load.h"
#include "edit_fixture.h"

namespace kestrup::testing {
namespace {

namespace fs = std::filesystem;

int32_t LongAt(const Bytes& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                              static_cast<uint32_t>(b[at + 3]) << 24);
}

// Image `number` of `path` as "Show Image #" decodes it, in a state of its own.
std::vector<uint8_t> DecodedImage(const std::string& path, int number,
                                  Palette* shownWith = nullptr) {
  auto s = std::make_unique<WorkingState>();
  EXPECT_TRUE(LoadShpFile(*s, path, {}).status.ok);
  EXPECT_TRUE(DecodeForShow(*s, number, false, {}).decoded);
  if (shownWith != nullptr) *shownWith = s->CurPal;
  return std::vector<uint8_t>(s->ShpFrame.begin(), s->ShpFrame.end());
}

class LosslessRoad : public ProgramInFolder {
 protected:
  void SetUp() override {
    ProgramInFolder::SetUp();
    const fs::path demo = fs::path(__FILE__).parent_path() / "../../samples/demo.shp";
    shp_ = dir_.Path("demo.shp");
    fs::copy_file(demo, shp_);
    LoadShp(shp_);
  }

  // Shows image n, saves it as a bitmap, loads the bitmap back and converts it, untouched.
  void RoundTrip(int n) {
    ShowImage(n);
    // A fresh name each time: the save dialog would ask before overwriting.
    const std::string bmp = dir_.Path("image" + std::to_string(++saved_) + ".bmp");
    ClickWithFile("WriteBmpBtn", bmp);
    ClickWithFile("LoadBmpBtn", bmp);
    ClickButton("CvtBmpBtn");
  }

  std::string Big() const { return dir_.Path("Bignew.shp"); }

  std::string shp_;
  int saved_ = 0;
};

// Image 30 carries its own winter block: the preview shows it in that palette, and the replaced
// image decodes to exactly the indices it had.
TEST_F(LosslessRoad, AnImageWithItsOwnBlockComesBackUnchanged) {
  ShowImage(30);
  const std::vector<uint32_t> shown = Pixels("ShpForm", "ShpImage", 60, 50);
  const std::vector<uint8_t> before = DecodedImage(shp_, 30);
  RoundTrip(30);
  EXPECT_EQ(Pixels("ShpForm", "ShpImage", 60, 50), shown) << "the preview";
  ClickButton("InsertBtn");
  ASSERT_TRUE(FileExists(Big()));
  EXPECT_EQ(DecodedImage(Big(), 30), before);
  // The one-image file lists the block's indices in the block's colours.
  Palette winter, one;
  DecodedImage(shp_, 30, &winter);
  const std::vector<uint8_t> oneFrame = DecodedImage(dir_.Path("New_shp.shp"), 1, &one);
  for (uint8_t i : oneFrame)
    if (i != kTransparent) {
      ASSERT_EQ(one[i], winter[i]) << int{i};
    }
}

// Every image whose Left and Top are not negative, replaced by its own untouched export.
TEST_F(LosslessRoad, EveryDemoImageComesBackWithTheSameIndices) {
  int checked = 0;
  for (int n = 1; n <= 36; ++n) {
    ShowImage(n);
    if (State().CurHeader.Left < 0 || State().CurHeader.Top < 0) continue;
    SCOPED_TRACE(n);
    const std::vector<uint8_t> before = DecodedImage(shp_, n);
    RoundTrip(n);
    // Each image replaced on its own: the Bignew.shp of the one before is overwritten.
    if (FileExists(Big())) AnswerNextQuestion("Overwrite");
    ClickButton("InsertBtn");
    EXPECT_EQ(DecodedImage(Big(), n), before);
    ++checked;
  }
  EXPECT_EQ(checked, 30);
}

// Appending names the palette the record was converted for: image 30's block, or none when
// "Use Full Pal" made the full palette the candidates.
TEST_F(LosslessRoad, AppendingNamesThePaletteTheRecordWasConvertedFor) {
  const Bytes demo = ReadFileBytes(shp_);
  const int32_t block30 = LongAt(demo, 8 + 8 * 29 + 4);
  RoundTrip(30);
  ShowImage(5);  // showing another image in between changes nothing
  ClickButton("AddBtn");
  Bytes big = ReadFileBytes(Big());
  ASSERT_EQ(LongAt(big, 4), 37);
  EXPECT_EQ(LongAt(big, 8 + 8 * 36 + 4), block30 + 8);
  EXPECT_EQ(DecodedImage(Big(), 37), DecodedImage(shp_, 30));

  MainForm->FullPalCB->setChecked(true);
  RoundTrip(30);
  AnswerNextQuestion("Overwrite");
  ClickButton("AddBtn");
  big = ReadFileBytes(Big());
  EXPECT_EQ(LongAt(big, 8 + 8 * 36 + 4), 0);
  MainForm->FullPalCB->setChecked(false);
}

// A record that is no image record, and an old header of another line count: refused in the error
// box, and no Bignew.shp is written.
TEST_F(LosslessRoad, RefusedRecordsAndOldHeadersWriteNothing) {
  RoundTrip(2);
  MainForm->HeaderCB->setChecked(true);
  ShowImage(5);  // image 5's header asks for another number of lines than image 2's record holds
  QString text = ErrorTextOf([] { ClickButton("InsertBtn"); });
  EXPECT_TRUE(text.startsWith("The old header of image #5 asks for")) << text.toStdString();
  EXPECT_FALSE(FileExists(Big()));
  MainForm->HeaderCB->setChecked(false);

  dir_.Write("New_shp.sdf", ReadFileBytes(shp_));
  text = ErrorTextOf([] { ClickButton("AddBtn"); });
  EXPECT_EQ(text.toStdString(),
            State().NewImagePath +
                " is not an image record: its code at byte 16932 is cut short by "
                "the end of the file.");
  EXPECT_FALSE(FileExists(Big()));
}

}  // namespace
}  // namespace kestrup::testing
