// What only the real windows show of the app level's answers: where the viewers open and what
// their titles say, the main window growing with its memo, the error box's width, and the
// question about an existing Bignew.shp.
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include "edit_fixture.h"
#include "platform/error_box.h"
#include "platform/speed_button.h"
#include "shp_form.h"

namespace kestrup::testing {
namespace {

// Loads a file of three images of different sizes before each test, so the next free image number
// is 4, which the tests below count on.
class WindowLayout : public ProgramInFolder {
 protected:
  void SetUp() override {
    ProgramInFolder::SetUp();
    shp_ = dir_.Write("three.shp",
                      BuildShp({SolidImage(6, 4, 20), SolidImage(5, 3, 12), SolidImage(4, 2, 7)}));
    LoadShp(shp_);
  }
  std::string shp_;
};

TEST_F(WindowLayout, TheViewersOpenBesideTheMainWindowWithinTheScreenAndNameWhatTheyShow) {
  ShowImage(2);
  QWidget* shpForm = FindForm("ShpForm");
  ASSERT_TRUE(shpForm->isVisible());
  EXPECT_EQ(shpForm->windowTitle(), "Shp Image - three.shp #2");
  const QRect screen = MainForm->screen()->availableGeometry();
  // Just the top left corner is checked, so a viewer that hangs over the right or bottom edge
  // still passes.
  EXPECT_TRUE(screen.contains(shpForm->frameGeometry().topLeft())) << "within the screen";
  const QRect main = MainForm->frameGeometry();
  const QRect viewer = shpForm->frameGeometry();
  // Beside, where the screen leaves room for it: not over the main window's middle.
  if (screen.width() >= main.width() + viewer.width()) {
    EXPECT_FALSE(viewer.intersects(main)) << "main " << main.x() << ", viewer " << viewer.x();
  }
  // The collage appears in the same window: the pointer fetched above stays in use, and the title
  // changes from "#2" to "from #2".
  ClickButton("CollageBtn");
  EXPECT_EQ(shpForm->windowTitle(), "Shp Image - three.shp from #2");

  const std::string bmp = dir_.Path("two.bmp");
  ClickWithFile("WriteBmpBtn", bmp);
  ClickWithFile("LoadBmpBtn", bmp);
  EXPECT_EQ(FindForm("BmpForm")->windowTitle(), "Bmp Image - two.bmp");
  EXPECT_NE(FindForm("BmpForm")->frameGeometry().topLeft(), viewer.topLeft())
      << "the two viewers do not open on top of each other";
}

TEST_F(WindowLayout, TheMainWindowGrowsAndItsMemoWithIt) {
  const QSize start = MainForm->size();
  EXPECT_EQ(start, QSize(377, 226)) << "the designed size is the start size";
  const QRect memo = MainForm->MessageMemo->geometry();
  const QPoint cancel = MainForm->CancelBtn->pos();
  MainForm->resize(start + QSize(300, 120));
  // adjusted() keeps the top left corner and moves the right and bottom edges, so the memo must
  // take up the whole added 300 by 120.
  EXPECT_EQ(MainForm->MessageMemo->geometry(), memo.adjusted(0, 0, 300, 120));
  EXPECT_EQ(MainForm->CancelBtn->pos(), cancel + QPoint(0, 120)) << "the bottom row stays below";
  // 320 is the button's x at the start size; it must move right by the whole added width, to 620.
  EXPECT_EQ(MainForm->SPFixBtn->x(), 320 + 300);
  MainForm->resize(start);
  EXPECT_EQ(MainForm->MessageMemo->geometry(), memo);
  EXPECT_EQ(MainForm->minimumSize(), start);
}

TEST_F(WindowLayout, TheErrorBoxIsWideEnoughForItsCaption) {
  int width = 0;
  // The handler must be in place before ErrorBox runs, because it closes the box. If no box comes
  // up, width stays 0 and the check below fails.
  WithNextModal([&](QWidget* w) {
    width = w->width();
    w->close();
  });
  ErrorBox("No image #4");
  EXPECT_GT(width, MainForm->fontMetrics().horizontalAdvance(kErrorBoxCaption) + 60);
}

TEST_F(WindowLayout, ASecondWriteAsksAboutBignewWithItsThreeButtons) {
  ShowImage(1);
  const std::string bmp = dir_.Path("one.bmp");
  ClickWithFile("WriteBmpBtn", bmp);
  ClickWithFile("LoadBmpBtn", bmp);
  ClickButton("CvtBmpBtn");
  // Inserting writes Bignew.shp, so the Add that follows finds the file and has to ask.
  ClickButton("InsertBtn");
  auto seen = AnswerNextQuestion("Apply to Bignew.shp");
  ClickButton("AddBtn");
  ASSERT_TRUE(seen->seen);
  EXPECT_EQ(seen->text,
            "Bignew.shp already exists. Apply this change to it, keeping its earlier changes?");
  EXPECT_EQ(seen->filters, (QStringList{"Apply to Bignew.shp", "Overwrite", "Cancel"}));
  EXPECT_EQ(MainForm->EditLbl->text().right(10), "Bignew.shp");
  EXPECT_TRUE(MemoLines().contains("Appended image #4"));
  // The insert replaced an image and left the count at 3; the appended one makes it 4.
  EXPECT_EQ(MainForm->ImageUpDown->Max(), 4);
}

}  // namespace
}  // namespace kestrup::testing
