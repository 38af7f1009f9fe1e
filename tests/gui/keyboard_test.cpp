// The main window from the keyboard: Enter in the image number shows the image, Page Up and Page
// Down step the number, F1 opens the help wherever the focus is, Tab follows the layout, and
// Escape closes the help viewer.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBrowser>

#include "edit_fixture.h"
#include "platform/help_viewer.h"
#include "platform/image_control.h"
#include "platform/speed_button.h"

namespace kestrup::testing {
namespace {

// Drives the main window by simulated key presses and reads the outcome from the memo, the image
// number, the up-down and the visibility of the other windows. Set-up waits until the main window
// is active, since Qt gives keyboard focus only within the active window. Tests that need images
// load a file of three, which makes 3 the upper bound of the number; that helper activates the
// main window again before any key is sent.
class Keyboard : public ProgramInFolder {
 protected:
  void SetUp() override {
    ProgramInFolder::SetUp();
    MainForm->activateWindow();
    // GoogleTest skips the test body after a fatal failure in SetUp, so no key goes to an inactive
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
  }

  // Loads three solid images of 6 x 4, 5 x 3 and 4 x 2 pixels.
  void LoadThree() {
    LoadShp(dir_.Write(
        "three.shp", BuildShp({SolidImage(6, 4, 20), SolidImage(5, 3, 12), SolidImage(4, 2, 7)})));
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
  }

  // An empty memo gives a null string, because last() must not be called on an empty list.
  static QString LastMemoLine() { return MemoLines().isEmpty() ? QString() : MemoLines().last(); }
};

TEST_F(Keyboard, EnterInTheImageNumberShowsThatImage) {
  LoadThree();
  QLineEdit* edit = MainForm->ImageEdit;
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "2");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(LastMemoLine(), "cols 5, lines 3");
  EXPECT_TRUE(FindForm("ShpForm")->isVisible());
  // A number the file does not hold is refused as typed; the edit keeps it.
  edit->selectAll();
  QTest::keyClicks(edit, "40");
  auto box = AnswerNextMessageBox();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(box->text, "No image #40");
  EXPECT_EQ(edit->text(), "40");
  // Something that is no image number goes back to the number shown.
  edit->selectAll();
  QTest::keyClicks(edit, "x9");
  QTest::keyClick(edit, Qt::Key_Enter);
  EXPECT_EQ(edit->text(), "2");
  EXPECT_EQ(LastMemoLine(), "cols 5, lines 3");
}

TEST_F(Keyboard, EnterBeforeAFileIsLoadedDoesNothing) {
  MainForm->ImageEdit->setFocus();
  QTest::keyClick(MainForm->ImageEdit, Qt::Key_Return);
  EXPECT_FALSE(FindForm("ShpForm")->isVisible());
  EXPECT_EQ(MemoLines(), (QStringList{"Welcome to ", "Kestrup the", "shp file editor"}));
}

TEST_F(Keyboard, PageUpAndPageDownStepTheNumberWithinTheFile) {
  LoadThree();
  for (QWidget* focus : std::initializer_list<QWidget*>{MainForm->ImageEdit, MainForm->MessageMemo,
                                                        MainForm->FullPalCB, MainForm}) {
    SCOPED_TRACE(focus->objectName().toStdString());
    // Each round starts from 1: the presses lead to 2 and 3, stay at 3, then go back to 2 and 1
    // and stay at 1.
    MainForm->ImageUpDown->SetPosition(1);
    focus->setFocus();
    const struct {
      Qt::Key key;
      int position;
    } steps[] = {{Qt::Key_PageUp, 2},   {Qt::Key_PageUp, 3},   {Qt::Key_PageUp, 3},
                 {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 1}};
    for (const auto& s : steps) {
      QTest::keyClick(focus, s.key);
      EXPECT_EQ(MainForm->ImageUpDown->Position(), s.position);
      EXPECT_EQ(MainForm->ImageEdit->text(), QString::number(s.position));
    }
  }
}

TEST_F(Keyboard, F1OpensTheHelpWhereverTheFocusIsAndEscapeClosesIt) {
  THelpViewer* help = MainForm->HelpViewer();
  for (QWidget* focus :
       std::initializer_list<QWidget*>{MainForm, MainForm->ImageEdit, MainForm->MessageMemo,
                                       MainForm->HeaderCB, MainForm->ImageUpDown}) {
    SCOPED_TRACE(focus->objectName().toStdString());
    // After the first round the help window was the active one, so the main window must be brought
    // back before a control can take focus.
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_F2);
    EXPECT_FALSE(help->isVisible()) << "other keys are not help";
    QTest::keyClick(focus, Qt::Key_F1);
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(help->Browser()->source().fragment(), "intro");
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    QTest::keyClick(help->Browser(), Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
  }
}

TEST_F(Keyboard, TabFollowsTheLayoutTopToBottomLeftToRightThroughEveryEnabledButton) {
  LoadThree();
  const QStringList expected = {"LoadShpBtn",  "ShowBtn",    "LoadBmpBtn", "ImageEdit",
                                "MessageMemo", "SPFixBtn",   "HeaderCB",   "SPNoFlashCB",
                                "FullPalCB",   "LoadPalBtn", "ViewPalBtn", "CollageBtn",
                                "HelpBtn",     "AboutBtn",   "CancelBtn"};
  MainForm->LoadShpBtn->setFocus(Qt::TabFocusReason);
  QStringList order{QApplication::focusWidget()->objectName()};
  for (int i = 1; i < expected.size() + 1; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(order, expected + QStringList{"LoadShpBtn"}) << "and round again";
}

// The focused button shows a mark that the unfocused one does not, and Enter or Space press it.
TEST_F(Keyboard, AFocusedButtonShowsItAndEnterOrSpacePressesIt) {
  LoadThree();
  TSpeedButton* show = MainForm->ShowBtn;
  MainForm->ImageEdit->setFocus();
  const QImage unfocused = show->grab().toImage();
  show->setFocus(Qt::TabFocusReason);
  EXPECT_NE(show->grab().toImage(), unfocused) << "a visible focus mark";
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    MainForm->MessageMemo->clear();
    QTest::keyClick(show, key);
    EXPECT_TRUE(WaitUntil([] { return LastMemoLine() == "cols 6, lines 4"; }, 2000)) << key;
  }
}

TEST_F(Keyboard, CtrlLettersRunTheCommonActionsAndTheTooltipsNameThem) {
  auto seen = CancelNextFileDialog();
  MainForm->ImageEdit->setFocus();
  QTest::keyClick(MainForm->ImageEdit, Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(seen->seen);
  EXPECT_EQ(seen->title, "Load shp file");
  seen = CancelNextFileDialog();
  MainForm->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
  QTest::keyClick(MainForm->ImageEdit, Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(seen->seen);
  EXPECT_EQ(seen->title, "Load bitmap");
  // A disabled action's shortcut does nothing.
  QTest::keyClick(MainForm->ImageEdit, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(MemoLines(), (QStringList{"Welcome to ", "Kestrup the", "shp file editor"}));
  EXPECT_TRUE(MainForm->InsertBtn->toolTip().endsWith("(Ctrl+R)"));
}

// The whole edit road from the keyboard, the focus staying in the image number's edit, whose own
// Ctrl+E and Ctrl+K line keys give way to the window's shortcuts.
TEST_F(Keyboard, TheEditRoadRunsFromTheKeyboardWhileTheEditHasTheFocus) {
  LoadThree();
  QLineEdit* edit = MainForm->ImageEdit;
  // Each key goes to the edit of the active main window, as after the user comes back to it.
  const auto press = [edit](Qt::Key key) {
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    edit->setFocus();
    QTest::keyClick(edit, key, key == Qt::Key_Return ? Qt::NoModifier : Qt::ControlModifier);
  };
  press(Qt::Key_Return);
  const std::string bmp = dir_.Path("one.bmp");
  AnswerNextFileDialog(Q(bmp));
  press(Qt::Key_S);
  ASSERT_TRUE(FileExists(bmp));
  AnswerNextFileDialog(Q(bmp));
  press(Qt::Key_L);
  press(Qt::Key_K);
  EXPECT_EQ(LastMemoLine(), Q("Wrote " + dir_.Path("New_shp.shp")));
  press(Qt::Key_R);
  EXPECT_EQ(LastMemoLine(), "Replaced image #1");
  AnswerNextQuestion("Overwrite");
  press(Qt::Key_E);
  EXPECT_EQ(LastMemoLine(), "Appended image #4");
  EXPECT_EQ(edit->text(), "1");
}

TEST(SplashKeys, EscapeEnterOrSpaceCloseTheTitlePicture) {
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
    StartProgram();
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    ASSERT_TRUE(MainForm->IntroImage->isVisible());
    QTest::keyClick(MainForm, key);
    EXPECT_FALSE(MainForm->IntroImage->isVisible()) << key;
    EXPECT_TRUE(MainForm->MessageMemo->isVisible()) << key;
  }
}

}  // namespace
}  // namespace kestrup::testing
