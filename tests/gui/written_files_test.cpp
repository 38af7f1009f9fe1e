// What the user is told about files: every successful write names the file written in the memo,
// and every file dialog says in its title what it is for.
#include <QFileDialog>

#include "edit_fixture.h"
#include "platform/file_dialog.h"

namespace kestrup::testing {
namespace {

class WrittenFiles : public ProgramInFolder {
 protected:
  void SetUp() override {
    ProgramInFolder::SetUp();
    shp_ = dir_.Write("units.shp", BuildShp({SolidImage(6, 4, 20), SolidImage(5, 3, 12)}));
    LoadShp(shp_);
  }

  // The memo lines added by `action`.
  static QStringList LinesOf(const std::function<void()>& action) {
    const qsizetype before = MemoLines().size();
    action();
    return MemoLines().mid(before);
  }

  static QString Wrote(const std::string& path) { return "Wrote " + Q(path); }

  std::string shp_;
};

TEST_F(WrittenFiles, EveryWriteOfTheEditRoadNamesItsFileAfterTheUsualLines) {
  const std::string bmp = dir_.Path("one.bmp");
  EXPECT_EQ(LinesOf([] { ShowImage(1); }), QStringList{"cols 6, lines 4"}) << "nothing written";
  EXPECT_EQ(LinesOf([&] { ClickWithFile("WriteBmpBtn", bmp); }), QStringList{Wrote(bmp)});
  const std::string collage = dir_.Path("collage.bmp");
  EXPECT_EQ(LinesOf([&] {
              ClickButton("CollageBtn");
              ClickWithFile("SaveCollageBtn", collage);
            }),
            (QStringList{"Last #2", Wrote(collage)}));
  ClickWithFile("LoadBmpBtn", bmp);
  // The one-image file goes to the current folder, named with its full path all the same.
  EXPECT_EQ(LinesOf([] { ClickButton("CvtBmpBtn"); }),
            (QStringList{Wrote(dir_.Path("New_shp.sdf")), Wrote(dir_.Path("New_shp.shp"))}));
  const QString big = Wrote(dir_.Path("Bignew.shp"));
  EXPECT_EQ(LinesOf([] { ClickButton("InsertBtn"); }), (QStringList{big, "Replaced image #1"}));
  EXPECT_EQ(LinesOf([] {
              AnswerNextQuestion("Overwrite");
              ClickButton("AddBtn");
            }),
            (QStringList{big, "Appended image #3"}));
  for (const std::string& f : {bmp, collage, dir_.Path("Bignew.shp")}) EXPECT_TRUE(FileExists(f));
}

TEST_F(WrittenFiles, HeaderFixWriteNamesTheLoadedFile) {
  ClickButton("SPFixBtn");
  ClickButton("MagShowBtn", "SPFix");
  EXPECT_EQ(LinesOf([] { ClickButton("WriteBtn", "SPFix"); }), QStringList{Wrote(shp_)});
}

TEST_F(WrittenFiles, FailedOrCancelledWritesNameNothing) {
  ShowImage(1);
  const QStringList before = MemoLines();
  const std::string nowhere = dir_.Path("no-such-folder/one.bmp");
  for (const char* button : {"WriteBmpBtn", "SaveCollageBtn"}) {
    EXPECT_NE(ErrorTextOf([&] { ClickWithFile(button, nowhere); }), "") << button;
    CancelNextFileDialog();
    ClickButton(button);
  }
  EXPECT_EQ(MemoLines(), before);
}

TEST_F(WrittenFiles, EachFileDialogSaysWhatItIsFor) {
  ShowImage(1);
  const struct {
    const char* button;
    const char* title;
  } dialogs[] = {
      {"LoadShpBtn", "Load shp file"},
      {"WriteBmpBtn", "Save Windows Bitmap"},
      {"SaveCollageBtn", "Save collage as bitmap"},
      {"LoadBmpBtn", "Load bitmap"},
      {"LoadPalBtn", "Load color palette"},
      {"LoadShpBtn", "Load shp file"},
  };
  // Twice round the shared dialogs: no command shows the title an earlier one left.
  for (int round = 0; round < 2; ++round) {
    for (const auto& d : dialogs) {
      auto seen = CancelNextFileDialog();
      ClickButton(d.button);
      ASSERT_TRUE(seen->seen) << d.button;
      EXPECT_EQ(seen->title, d.title) << d.button;
    }
  }
}

TEST_F(WrittenFiles, UsersGetThePlatformsDialogUnlessTheTestsAskForQts) {
  TFileDialog::UseQtDialogs(false);
  bool native = false;
  bool seen = false;
  // The offscreen platform has no dialogs of its own, so Qt's comes up in its place.
  WithNextModal([&](QWidget* w) {
    if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
      seen = true;
      native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
    }
    static_cast<QDialog*>(w)->reject();
  });
  ClickButton("LoadShpBtn");
  TFileDialog::UseQtDialogs(true);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(native);
}

}  // namespace
}  // namespace kestrup::testing
