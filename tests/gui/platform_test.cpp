// The platform layer on its own: picture canvas, up-down, file dialogs, message boxes, the
// exception box and the wait cursor.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <stdexcept>

#include "gui_test_support.h"
#include "platform/application.h"
#include "platform/error_box.h"
#include "platform/file_dialog.h"
#include "platform/image_control.h"
#include "platform/up_down.h"
#include "platform/wait_cursor.h"

namespace kestrup::testing {
namespace {

// Tests the platform widgets and helpers one by one, without the main window. Widgets are set up
// directly, driven by simulated clicks and keys, and checked through their state and a spy on
// their signals. Dialogs and boxes hold up the call that opens them, so their answers are armed
// beforehand, and the recorded captions, filters and texts are compared once the call has
// returned.
TEST(PictureControl, IsACanvasOfPackedColours) {
  TImage image(20, 10);
  EXPECT_EQ(image.Width(), 20);
  EXPECT_EQ(image.Height(), 10);
  image.SetPixel(3, 4, 0x123456);
  EXPECT_EQ(image.GetPixel(3, 4), 0x123456u);
  EXPECT_EQ(qRed(image.Picture().pixel(3, 4)), 0x56) << "red is the low byte";
  EXPECT_EQ(qBlue(image.Picture().pixel(3, 4)), 0x12);
  // Column 20 is just past the right edge of a picture 20 wide; writes there and at -1 must be
  // dropped without harm.
  image.SetPixel(20, 0, 0xFF);
  image.SetPixel(-1, 0, 0xFF);
  EXPECT_EQ(image.GetPixel(20, 0), 0u) << "outside reads as black";

  image.SetBrushColor(0x00FF00);
  // The rectangle reaches past the 20 x 10 picture, so only columns 18 and 19 of rows 8 and 9 are
  // filled; column 17 keeps the initial white.
  image.FillRect(18, 8, 25, 12);
  EXPECT_EQ(image.GetPixel(19, 9), 0x00FF00u);
  EXPECT_EQ(image.GetPixel(17, 9), 0xFFFFFFu);

  image.SetPenColor(0x0000FF);
  image.MoveTo(0, 0);
  image.LineTo(5, 0);
  EXPECT_EQ(image.GetPixel(4, 0), 0x0000FFu);
  EXPECT_EQ(image.GetPixel(5, 0), 0xFFFFFFu) << "LineTo leaves out its end point";
  image.Update();  // hidden: nothing to repaint, and no harm

  QSignalSpy clicks(&image, &TImage::Clicked);
  image.show();
  QTest::mouseClick(&image, Qt::LeftButton);
  QTest::mouseClick(&image, Qt::RightButton);
  // Two clicks were sent but one is counted: the right button gives no Clicked signal.
  EXPECT_EQ(clicks.count(), 1);
}

TEST(UpDown, StepsWithinItsBoundsAndWrapsOnlyWhenAsked) {
  const struct {
    int position;
    bool wrap;
    UpDownDirection direction;
    int expected;
    // Click is expected only when the position changes: Up at 3 without wrap stays at 3 and is
    // silent, while with wrap it goes to 1 and is reported.
    bool click;
  } cases[] = {
      {2, false, UpDownDirection::Up, 3, true},    {3, false, UpDownDirection::Up, 3, false},
      {1, false, UpDownDirection::Down, 1, false}, {3, true, UpDownDirection::Up, 1, true},
      {1, true, UpDownDirection::Down, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.position << (c.wrap ? " wrap" : ""));
    TUpDown upDown;
    upDown.resize(15, 28);
    upDown.SetMin(1);
    upDown.SetMax(3);
    upDown.SetPosition(c.position);
    upDown.SetWrap(c.wrap);
    QSignalSpy clicks(&upDown, &TUpDown::Click);
    upDown.show();
    QTest::mouseClick(upDown.Button(c.direction), Qt::LeftButton);
    EXPECT_EQ(upDown.Position(), c.expected);
    // Fatal on a wrong count, because clicks[0] below must not be read from an empty spy.
    ASSERT_EQ(clicks.count(), c.click ? 1 : 0);
    if (c.click) {
      EXPECT_EQ(clicks[0][0].value<UpDownDirection>(), c.direction);
    }
  }
}

TEST(UpDown, FollowsAValidNumberInItsBuddy) {
  QLineEdit edit;
  TUpDown upDown(nullptr, Qt::Horizontal);
  upDown.SetMin(1);
  upDown.SetMax(50);
  upDown.SetPosition(7);
  upDown.SetBuddy(&edit);
  EXPECT_EQ(edit.text(), "7");
  const struct {
    const char* typed;
    int position;
  } cases[] = {{"12", 12}, {"abc", 12}, {"51", 5}, {"0", 5}, {" 30 ", 30}};
  // Keys arrive one at a time, and each text that is a number within 1 to 50 is taken at once.
  // Typing 51 therefore sets 5 at the first key, and the full 51 is refused, which leaves 5; the 0
  // after it is below the minimum and leaves 5 as well. Blanks around a number do not matter.
  for (const auto& c : cases) {
    edit.clear();
    QTest::keyClicks(&edit, c.typed);
    EXPECT_EQ(upDown.Position(), c.position) << c.typed;
  }
  // Leaving the box with a text it did not take puts the position back.
  edit.clear();
  QTest::keyClicks(&edit, "x9");
  // The signal is emitted by hand, which stands for leaving the box without needing a real change
  // of focus.
  emit edit.editingFinished();
  EXPECT_EQ(edit.text(), "30");
  // Lowering the maximum below the position of 30 pulls both the position and the buddy's text
  // down to 20.
  upDown.SetMax(20);
  EXPECT_EQ(upDown.Position(), 20);
  EXPECT_EQ(edit.text(), "20");
  // Left and Right stay the caret's in the buddy of a horizontal up-down.
  QTest::keyClick(&edit, Qt::Key_Left);
  EXPECT_EQ(upDown.Position(), 20);
}

TEST(UpDown, UpAndDownKeysInTheBuddyOfAVerticalOneStepIt) {
  QLineEdit edit;
  TUpDown upDown;
  upDown.SetMin(1);
  upDown.SetMax(2);
  upDown.SetPosition(1);
  upDown.SetBuddy(&edit);
  QSignalSpy clicks(&upDown, &TUpDown::Click);
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.text(), "2");
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(upDown.Position(), 2) << "at the bound nothing moves";
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(upDown.Position(), 1);
  // One step up and one down are counted; the press at the bound gave no signal.
  EXPECT_EQ(clicks.count(), 2);
}

TEST(FileDialogFilter, TranslatesTextPatternPairsForQt) {
  // The pattern replaces whatever the text had in brackets, blanks and tabs around it are trimmed,
  // *.* becomes *, and semicolons become spaces. A text without a pattern gets *, and an empty
  // filter gives an empty list.
  const struct {
    const char* filter;
    QStringList expected;
  } cases[] = {
      {"shp files (*.shp)| *.SHP| All files\t(*.*)|*.*", {"shp files (*.SHP)", "All files (*)"}},
      {"Bitmaps|*.bmp;*.DIB", {"Bitmaps (*.bmp *.DIB)"}},
      {"Anything", {"Anything (*)"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TranslateFilter(c.filter), c.expected) << c.filter;
}

class SharedDialog : public ::testing::Test {
 protected:
  std::string Touch(const std::string& name) {
    const std::string p = dir_.Path(name);
    std::ofstream(p) << "x";
    return p;
  }
  QString Dir() const { return QString::fromStdString(dir_.path().string()); }
  TempDir dir_;
};

TEST_F(SharedDialog, MatchesPatternsRegardlessOfLetterCase) {
  Touch("lower.shp");
  Touch("UPPER.SHP");
  Touch("other.txt");
  TFileDialog dialog(FileDialogKind::Open, "OpenDialog1");
  dialog.Filter = "shp files (*.shp)| *.SHP";
  dialog.InitialDir = Dir();
  QStringList listed;
  // The handler is armed before Execute because it has to run while the dialog is open; its
  // reject() is what lets Execute return.
  WithNextModal([&listed](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    // The list is found by the object name it has in Qt's own file dialog; a native dialog of the
    // system would have no such child.
    auto* view = fd->findChild<QAbstractItemView*>("listView");
    const auto rows = [view] {
      QStringList names;
      const QModelIndex root = view->rootIndex();
      for (int r = 0; r < view->model()->rowCount(root); ++r) {
        names << view->model()->index(r, 0, root).data().toString();
      }
      // The order of the view is not relied on; this sort puts capitals first, hence UPPER.SHP
      // before lower.shp.
      names.sort();
      return names;
    };
    // QFileSystemModel reads folders in the background, so the rows may come in some time after
    // the dialog opens.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows().size() >= 2; }, 5000));
    QTest::qWait(50);  // let a late third entry show up if the filter lets it through
    listed = rows();
    fd->reject();
  });
  EXPECT_FALSE(dialog.Execute(nullptr));
  EXPECT_EQ(listed, (QStringList{"UPPER.SHP", "lower.shp"}));
}

TEST_F(SharedDialog, KeepsWhatACommandDoesNotSetAndReportsCancel) {
  const std::string chosen = Touch("a.pal");
  TFileDialog dialog(FileDialogKind::Open, "OpenDialog1");
  dialog.Filter = "Paintshop pal (*.pal)|*.PAL";
  dialog.InitialDir = Dir();
  dialog.Title = "Pick";
  auto first = AnswerNextFileDialog(QString::fromStdString(chosen));
  ASSERT_TRUE(dialog.Execute(nullptr));
  EXPECT_EQ(dialog.FileName, QString::fromStdString(chosen));
  EXPECT_EQ(first->objectName, "OpenDialog1");

  // Nothing is set again before this second run, so the title, filter, folder and name seen must
  // come from the dialog object itself.
  auto second = CancelNextFileDialog();
  EXPECT_FALSE(dialog.Execute(nullptr));
  EXPECT_EQ(dialog.FileName, QString::fromStdString(chosen)) << "a cancel keeps the name";
  EXPECT_EQ(second->title, "Pick");
  EXPECT_EQ(second->filters, QStringList{"Paintshop pal (*.PAL)"});
  EXPECT_EQ(QDir(second->directory), QDir(Dir()));
  EXPECT_EQ(second->proposedName, "a.pal");
}

TEST_F(SharedDialog, SaveAsksBeforeReplacingAndAddsTheDefaultExtension) {
  const std::string existing = Touch("old.bmp");
  TFileDialog dialog(FileDialogKind::Save, "SaveDialog1");
  dialog.InitialDir = Dir();
  dialog.DefaultExt = "bmp";
  dialog.OverwritePrompt = true;
  AnswerNextFileDialog(QString::fromStdString(existing));
  // Two answers are armed for one Execute: the file dialog's and that of the question about
  // replacing old.bmp.
  auto prompt = AnswerNextMessageBox(QMessageBox::Yes);
  ASSERT_TRUE(dialog.Execute(nullptr));
  EXPECT_TRUE(prompt->seen);
  EXPECT_EQ(dialog.FileName, QString::fromStdString(existing));

  // No file fresh.bmp exists, so this run needs no answer to a question, although OverwritePrompt
  // is still on.
  AnswerNextFileDialog(QString::fromStdString(dir_.Path("fresh")));
  ASSERT_TRUE(dialog.Execute(nullptr));
  EXPECT_EQ(dialog.FileName, QString::fromStdString(dir_.Path("fresh.bmp")));

  dialog.OverwritePrompt = false;
  AnswerNextFileDialog(QString::fromStdString(existing));
  // The box is armed only to notice a question that should not come; the short wait after Execute
  // gives a late one time to show.
  auto none = AnswerNextMessageBox(QMessageBox::Yes);
  ASSERT_TRUE(dialog.Execute(nullptr));
  QTest::qWait(30);
  EXPECT_FALSE(none->seen);
}

TEST(MessageBoxes, ErrorBoxHasItsCaptionOneOkAndNoIcon) {
  // The starting values differ from the expected ones, so the checks fail if the handler never
  // ran.
  QMessageBox::Icon icon = QMessageBox::Critical;
  int buttons = 0;
  QString title, text;
  WithNextModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    title = box->windowTitle();
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  ErrorBox("Could not open file /x.shp.");
  EXPECT_EQ(title, "Sorry, an error!");
  EXPECT_EQ(text, "Could not open file /x.shp.");
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(buttons, 1);
}

// An object whose event handler fails, as a handler that meets an exception does.
class Thrower : public QObject {
 public:
  // Throws on every event, whatever its type, so a plain User event is enough to set it off.
  bool event(QEvent*) override { throw std::runtime_error("'x' is not a valid integer value"); }
};

TEST(MessageBoxes, ExceptionEscapingAHandlerIsShownAndTheLoopGoesOn) {
  Thrower thrower;
  auto box = AnswerNextMessageBox();
  QEvent event(QEvent::User);
  // sendEvent passes through the application's notify(), where the exception has to be caught and
  // shown; otherwise it would come out of this call.
  EXPECT_NO_THROW(QCoreApplication::sendEvent(&thrower, &event));
  ASSERT_TRUE(box->seen);
  EXPECT_EQ(box->objectName, "ExceptionBox");
  EXPECT_EQ(box->text, "'x' is not a valid integer value");
  EXPECT_EQ(box->title, "Kestrup");
}

TEST(WaitCursor, NestsAndRestoresAlsoOnExceptions) {
  // A cursor left over from an earlier test would spoil the checks below, so the test requires
  // that there is none.
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    TWaitCursor outer;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    try {
      TWaitCursor inner;
      // Unwinding destroys the inner object before the catch block is entered, so its cursor is
      // already given back when the checks run.
      throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << "the inner one gave back the outer's";
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace kestrup::testing
