// Loading a shp file, showing one image and the collage, driven through the main window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <filesystem>

#include "core/canvas.h"
#include "forms.h"
#include "gui_test_support.h"
#include "main_form.h"
#include "platform/up_down.h"
#include "shp_form.h"

namespace kestrup::testing {
namespace {

// Packed with red in the lowest byte, then green, then blue: red 255, green 225, blue 225. It is
// what transparent pixels inside an image show, as opposed to the aqua around it.
constexpr uint32_t kKey = 255 + 225 * 256 + 225 * 65536;

uint32_t ShpPixel(int x, int y) { return CanvasPixel("ShpForm", "ShpImage", x, y); }
// Reads the palette at the moment of the call, so an expected colour follows whatever palette the
// program holds then.
uint32_t FullPalColor(int index) { return PackColor(State().FullPal[index]); }

// Loads `path` through the Load shp File dialog, as a user picks it.
void LoadThroughDialog(const std::string& path) {
  // The answer has to be set up first, because the click does not return until the dialog has
  // closed.
  auto dialog = AnswerNextFileDialog(QString::fromStdString(path));
  ClickButton("LoadShpBtn");
  // A failing ASSERT only leaves this helper; the calling test goes on and fails at its own
  // checks.
  ASSERT_TRUE(dialog->accepted);
}

// Queues a click on a button so that it runs inside the next message pumping of a painting loop.
void ClickDuringNextPumping(const QString& name) {
  // The click waits in the event queue until the handler started next pumps messages. The name is
  // captured by value because the lambda runs after this function has returned.
  QMetaObject::invokeMethod(
      qApp, [name] { ClickButton(name); }, Qt::QueuedConnection);
}

// `count` solid 60 x 50 images without palette blocks, image n of index n.
Bytes SixtyByFifty(int count) {
  std::vector<FixtureImage> images;
  // The index doubles as the image's number, so the colour of a pixel tells which image was drawn
  // there. The cast to a byte keeps this unique up to 255 images.
  for (int n = 1; n <= count; ++n) images.push_back(SolidImage(60, 50, static_cast<uint8_t>(n)));
  return BuildShp(images);
}

class Viewer : public ::testing::Test {
 protected:
  // Each test starts the program afresh with the splash already gone; tests that loop over cases
  // call this again themselves to get an empty memo and the starting button states.
  void SetUp() override { StartProgramPastSplash(); }
  TempDir dir_;
};

TEST_F(Viewer, LoadReportsTheFileAndEnablesViewing) {
  const std::string path = dir_.Write("SPRITES1.SHP", SixtyByFifty(3));
  auto dialog = AnswerNextFileDialog(QString::fromStdString(path));
  ClickButton("LoadShpBtn");
  ASSERT_TRUE(dialog->accepted);
  EXPECT_EQ(dialog->objectName, "OpenDialog1");
  EXPECT_EQ(dialog->filters, (QStringList{"shp files (*.SHP)", "All files (*)"}));

  // The sizes are the highest line and column counted from 0, so images of 60 x 50 give 49 and 59.
  EXPECT_EQ(MemoLines(), (QStringList{"SPRITES1.SHP", "3 Icons", "49 Max Height", "59 Max Width"}));
  const QString qpath = QString::fromStdString(path);
  // The shortened path is 12 + 3 + 19 = 34 characters, so the path must be at least that long for
  // the comparison below to make sense.
  ASSERT_GE(qpath.size(), 34);
  EXPECT_EQ(MainForm->EditLbl->text(), "Editing: " + qpath.left(12) + "..." + qpath.right(19));
  EXPECT_EQ(State().ShpFileName, path);
  EXPECT_EQ(State().OutShpName, dir_.Path("Bignew.shp"));
  for (const char* b : {"ShowBtn", "CollageBtn", "ViewPalBtn"}) EXPECT_TRUE(IsEnabled(b)) << b;
  // Saving needs something in the viewer, and loading alone does not paint anything there.
  for (const char* b : {"WriteBmpBtn", "SaveCollageBtn"}) EXPECT_FALSE(IsEnabled(b)) << b;
  EXPECT_EQ(MainForm->ImageUpDown->Max(), 3);
  EXPECT_EQ(MainForm->ImageUpDown->Position(), 1);

  // The next load starts in the folder of the last one.
  auto again = CancelNextFileDialog();
  ClickButton("LoadShpBtn");
  EXPECT_EQ(QDir(again->directory), QDir(dir_.path().string().c_str()));
}

TEST_F(Viewer, CancelledLoadChangesNothing) {
  auto dialog = CancelNextFileDialog();
  ClickButton("LoadShpBtn");
  ASSERT_TRUE(dialog->seen);
  EXPECT_EQ(MainForm->EditLbl->text(), "Editing: ?");
  // The welcome lines are still there, so the memo may be cleared only after a file has been
  // chosen.
  EXPECT_EQ(MemoLines(), (QStringList{"Welcome to ", "Kestrup the", "shp file editor"}));
  EXPECT_FALSE(IsEnabled("ShowBtn"));
}

TEST_F(Viewer, FileThatCannotBeOpenedGivesErrorBoxAndKeepsTheButtons) {
  LoadThroughDialog(dir_.Write("good.shp", SixtyByFifty(2)));
  // The file exists when its name is given to the dialog and is removed through the callback, so
  // the load itself is what finds it gone.
  const std::string gone = dir_.Write("gone.shp", SixtyByFifty(1));
  auto dialog =
      AnswerNextFileDialog(QString::fromStdString(gone), [gone] { std::filesystem::remove(gone); });
  QString detail;
  WithNextModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Sorry, an error!");
    EXPECT_EQ(box->text(), QString::fromStdString("Could not open file " + gone + "."));
    detail = box->informativeText();
    box->accept();
  });
  ClickButton("LoadShpBtn");
  EXPECT_EQ(detail, "No such file or directory") << "the system's reason, beneath";
  EXPECT_EQ(MainForm->EditLbl->text().right(8), "good.shp") << "the label names the loaded file";
  // The memo is empty although the load failed: it is cleared before the file is opened, while the
  // label, buttons and range still belong to the earlier file.
  EXPECT_EQ(MemoLines(), QStringList{});
  EXPECT_TRUE(IsEnabled("ShowBtn"));
  EXPECT_EQ(MainForm->ImageUpDown->Max(), 2);
}

TEST_F(Viewer, RefusedFileLeavesButtonsAndImageRangeAsTheyWere) {
  LoadThroughDialog(dir_.Write("good.shp", SixtyByFifty(4)));
  // Moved off 1 so that a refused load that resets the position would be noticed.
  MainForm->ImageUpDown->SetPosition(3);
  Bytes huge = {'1', '.', '1', '0'};
  // One above the limit of 10000. The file ends right after the count, so the refusal has to come
  // from the count alone, before any image table is read.
  PutLong(huge, 10001);
  LoadThroughDialog(dir_.Write("huge.shp", huge));
  EXPECT_EQ(MemoLines(), (QStringList{"huge.shp", "10001 icons exceeds", "10000 maximum"}));
  EXPECT_TRUE(IsEnabled("ShowBtn"));
  EXPECT_EQ(MainForm->ImageUpDown->Max(), 4);
  EXPECT_EQ(MainForm->ImageUpDown->Position(), 3);
  EXPECT_EQ(State().ImageCount(), 4) << "the last good load's count, matching its tables";
  // Showing now reads only within the tables.
  ClickButton("ShowBtn");
  EXPECT_EQ(State().ImageCount(), 4);
}

TEST_F(Viewer, FileWithoutImagesLoadsButHasNothingToShow) {
  for (const int count : {0, -3}) {
    SCOPED_TRACE(count);
    // Without a fresh start the second count would run with the memo lines and buttons left by the
    // first.
    StartProgramPastSplash();
    Bytes head = {'1', '.', '1', '0'};
    PutLong(head, count);
    LoadThroughDialog(dir_.Write("empty.shp", head));
    // mid(1, 1) picks the second line only, the one after the file name.
    EXPECT_EQ(MemoLines().mid(1, 1), QStringList{QString::number(count) + " Icons"});
    EXPECT_EQ(MainForm->ImageUpDown->Position(), 1);
    ClickButton("ShowBtn");
    EXPECT_EQ(MemoLines().last(), "No image #1");
    ClickButton("CollageBtn");
    EXPECT_EQ(MemoLines().last(), "No image #1");
    EXPECT_FALSE(IsEnabled("SaveCollageBtn"));
  }
}

TEST_F(Viewer, ShowPaintsTheImageOverAquaWithItsOwnPalette) {
  LoadThroughDialog(dir_.Write("example.shp", WorkedExampleShp()));
  ClickButton("ShowBtn");
  ASSERT_TRUE(FindForm("ShpForm")->isVisible());
  // Line 0: transparent, then three of index 5; line 1: two transparent, 7, 9.
  const uint32_t red = 252;
  const uint32_t blue = 252 * 65536;
  // Index 5 shows as red, 7 as black and 9 as blue through the image's own palette. Transparent
  // pixels take the key colour, not the aqua of the background.
  const uint32_t expected[2][4] = {{kKey, red, red, red}, {kKey, kKey, 0, blue}};
  for (int line = 0; line < 2; ++line) {
    for (int col = 0; col < 4; ++col) {
      EXPECT_EQ(ShpPixel(col, line), expected[line][col]) << col << "," << line;
    }
  }
  // The first pixel right of the 4 x 2 image, the first below it and the last of the view must all
  // be untouched background.
  EXPECT_EQ(ShpPixel(4, 0), kAqua);
  EXPECT_EQ(ShpPixel(0, 2), kAqua);
  EXPECT_EQ(ShpPixel(639, 479), kAqua);
  EXPECT_EQ(MemoLines().last(), "cols 4, lines 2");
  EXPECT_TRUE(IsEnabled("WriteBmpBtn"));
  EXPECT_TRUE(IsEnabled("SaveCollageBtn"));

  // With "Use Full Pal" the block is passed over.
  MainForm->FullPalCB->setChecked(true);
  ClickButton("ShowBtn");
  // The same pixels as before, indexes 5 and 9, now coloured from the program's full palette.
  EXPECT_EQ(ShpPixel(1, 0), FullPalColor(5));
  EXPECT_EQ(ShpPixel(3, 1), FullPalColor(9));
}

TEST_F(Viewer, ShowChecksTheViewerWindowOfTheImage) {
  // The image is 1 x 1, so cols and lines are left + 1 and top + 1 for the first case: 641 and 481
  // give 642 and 482. That is still accepted although it lies outside the 640 x 480 view; a left
  // of 642 or a top of -101 is refused.
  const struct {
    int left;
    int top;
    QStringList lines;  // what the show adds to the memo
  } cases[] = {
      {641, 481, {"cols 642, lines 482"}},
      {642, 0, {"No image #1"}},
      {0, -101, {"No image #1"}},
      {-1, 0, {"#1 Problem??", "cols 1, lines 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << "," << c.top);
    StartProgramPastSplash();
    LoadThroughDialog(dir_.Write("one.shp", BuildShp({SolidImage(1, 1, 3, c.left, c.top)})));
    // Counted before the click, so that mid(before) below holds only what the show added.
    const int before = static_cast<int>(MemoLines().size());
    ClickButton("ShowBtn");
    EXPECT_EQ(MemoLines().mid(before), c.lines);
    const bool shown = c.lines.last().startsWith("cols ");
    EXPECT_EQ(IsEnabled("WriteBmpBtn"), shown);
    // The viewer opens even when the image is refused; only the save button depends on whether
    // something was shown.
    EXPECT_TRUE(FindForm("ShpForm")->isVisible());
  }
  // Left = -1: the pixel of file column -1 is drawn one column further right, at column 0.
  EXPECT_EQ(ShpPixel(0, 0), FullPalColor(3));
  EXPECT_EQ(ShpPixel(1, 0), kAqua);
}

TEST_F(Viewer, ShowOfAFileGoneSinceLoadingGivesErrorBox) {
  const std::string path = dir_.Write("vanish.shp", SixtyByFifty(1));
  LoadThroughDialog(path);
  // The show reads the image from disk again and does not rely on data kept from the load, which
  // is why removing the file here matters.
  std::filesystem::remove(path);
  auto box = AnswerNextMessageBox();
  ClickButton("ShowBtn");
  ASSERT_TRUE(box->seen);
  EXPECT_EQ(box->title, "Sorry, an error!");
  // Unlike the message for a failed load, this one has no full stop after the path.
  EXPECT_EQ(box->text, QString::fromStdString("Could not open file " + path));
  EXPECT_FALSE(IsEnabled("WriteBmpBtn"));
}

TEST_F(Viewer, StopDuringShowLeavesThePictureHalfDrawnAndStillReports) {
  LoadThroughDialog(dir_.Write("tall.shp", BuildShp({SolidImage(10, 120, 4)})));
  // Queued before the show, so the stop arrives at the first point where painting lets messages
  // through.
  ClickDuringNextPumping("CancelBtn");
  ClickButton("ShowBtn");
  // Messages first run after line 0, where the stop is found.
  EXPECT_EQ(ShpPixel(9, 0), FullPalColor(4));
  EXPECT_EQ(ShpPixel(0, 1), kAqua);
  EXPECT_EQ(ShpPixel(0, 119), kAqua);
  EXPECT_EQ(MemoLines().last(), "cols 10, lines 120");
  EXPECT_TRUE(IsEnabled("WriteBmpBtn"));
  // The flag stays set after the stopped show has ended; it is the next show that clears it.
  EXPECT_TRUE(State().CancelFlag);

  // The next show clears the flag and paints the whole image.
  ClickButton("ShowBtn");
  EXPECT_EQ(ShpPixel(0, 119), FullPalColor(4));
  EXPECT_FALSE(State().CancelFlag);
}

TEST_F(Viewer, HandlerClickedWhileAShowPaintsRunsNestedSafely) {
  LoadThroughDialog(dir_.Write("two.shp", BuildShp({SolidImage(10, 120, 4), SolidImage(5, 5, 6)})));
  // Runs inside the outer show's message pumping: it moves to image 2 and starts a second show
  // before the first has finished.
  QMetaObject::invokeMethod(
      qApp,
      [] {
        MainForm->ImageUpDown->SetPosition(2);
        ClickButton("ShowBtn");
      },
      Qt::QueuedConnection);
  ClickButton("ShowBtn");
  const QStringList lines = MemoLines();
  // The nested show of image 2 reports first; the outer one goes on and reports image 2's
  // counts too, since the decoded frame is the state's.
  EXPECT_EQ(lines.filter("cols ").size(), 2);
  EXPECT_EQ(ShpPixel(0, 0), FullPalColor(6));
}

TEST_F(Viewer, SmallerFileLoadedWhileACollageRunsEndsItSafely) {
  LoadThroughDialog(dir_.Write("many.shp", SixtyByFifty(100)));
  const std::string small = dir_.Write("small.shp", SixtyByFifty(1));
  // The drop is handled in the middle of the collage and replaces tables for 100 images with
  // tables for one, so the running loop has to check against the current count and not one taken
  // at its start.
  QMetaObject::invokeMethod(
      qApp, [small] { DropFile("MainForm", QString::fromStdString(small)); }, Qt::QueuedConnection);
  ClickButton("CollageBtn");
  // The collage went on over the new file's tables and ended; the nested load's lines stand.
  EXPECT_TRUE(MemoLines().contains("small.shp"));
  EXPECT_EQ(State().ImageCount(), 1);
  EXPECT_EQ(MainForm->ImageUpDown->Max(), 1);
}

TEST_F(Viewer, DroppedShpFileLoadsAsIfChosen) {
  const std::string path = dir_.Write("dropped.shp", SixtyByFifty(2));
  // A drop must end in the same memo lines, buttons and file name as choosing the file in the
  // dialog.
  DropFile("MainForm", QString::fromStdString(path));
  EXPECT_EQ(MemoLines(), (QStringList{"dropped.shp", "2 Icons", "49 Max Height", "59 Max Width"}));
  EXPECT_TRUE(IsEnabled("ShowBtn"));
  EXPECT_EQ(State().ShpFileName, path);
}

TEST_F(Viewer, CollageLaysOutRowsAndNamesTheLastImage) {
  LoadThroughDialog(dir_.Write("twelve.shp", SixtyByFifty(12)));
  ClickButton("CollageBtn");
  EXPECT_EQ(MemoLines().last(), "Last #12");
  EXPECT_TRUE(IsEnabled("SaveCollageBtn"));
  EXPECT_FALSE(IsEnabled("WriteBmpBtn"));
  // Ten images in row 1 at X = 0, 61, ..., 549; image 11 opens row 2 at (0, 51).
  EXPECT_EQ(ShpPixel(0, 0), FullPalColor(1));
  EXPECT_EQ(ShpPixel(60, 0), kAqua) << "one blank column";
  EXPECT_EQ(ShpPixel(549, 49), FullPalColor(10));
  // An eleventh image here would cover columns 610 to 669, past the last column 639, so it moves
  // to the next row.
  EXPECT_EQ(ShpPixel(610, 0), kAqua);
  EXPECT_EQ(ShpPixel(0, 50), kAqua) << "one blank line";
  EXPECT_EQ(ShpPixel(0, 51), FullPalColor(11));
  EXPECT_EQ(ShpPixel(61, 51), FullPalColor(12));
  EXPECT_EQ(ShpPixel(122, 51), kAqua);
}

TEST_F(Viewer, CollageEndsWhenTheViewIsFull) {
  LoadThroughDialog(dir_.Write("many.shp", SixtyByFifty(100)));
  // The collage starts from the image number selected, not from image 1.
  MainForm->ImageUpDown->SetPosition(3);
  ClickButton("CollageBtn");
  // Nine rows of ten from image 3; the row at Y = 459 would end at 509.
  EXPECT_EQ(MemoLines().last(), "Last #92");
  // The ninth row starts at Y = 8 * 51 = 408, and its first image is 3 + 80 = 83. Nine rows of ten
  // from image 3 end at 92.
  EXPECT_EQ(ShpPixel(0, 408), FullPalColor(83));
  EXPECT_EQ(ShpPixel(0, 460), kAqua);
}

TEST_F(Viewer, StopDuringCollageDrawsNothingMoreAndGivesNoClosingLine) {
  LoadThroughDialog(dir_.Write("twelve.shp", SixtyByFifty(12)));
  ClickDuringNextPumping("CancelBtn");
  ClickButton("CollageBtn");
  // Messages run after the first image is decoded; that image is not drawn.
  EXPECT_EQ(ShpPixel(0, 0), kAqua);
  // A stopped collage gives no closing line, whereas a stopped show still reports its cols and
  // lines.
  EXPECT_FALSE(MemoLines().last().startsWith("Last #"));
  EXPECT_FALSE(IsEnabled("SaveCollageBtn"));
  EXPECT_TRUE(State().CancelFlag);
}

TEST_F(Viewer, CollageOfAFileGoneSinceLoadingGivesErrorBox) {
  const std::string path = dir_.Write("vanish.shp", SixtyByFifty(2));
  LoadThroughDialog(path);
  std::filesystem::remove(path);
  auto box = AnswerNextMessageBox();
  ClickButton("CollageBtn");
  ASSERT_TRUE(box->seen);
  EXPECT_EQ(box->text, QString::fromStdString("Could not open file " + path));
  // No picture was laid out, so there is no collage to save.
  EXPECT_FALSE(IsEnabled("SaveCollageBtn"));
}

TEST_F(Viewer, CollageStopsAtAnImageOutsideTheWindow) {
  LoadThroughDialog(dir_.Write(
      "bad.shp",
      BuildShp({SolidImage(5, 5, 1), SolidImage(5, 5, 2, 700, 0), SolidImage(5, 5, 3)})));
  ClickButton("CollageBtn");
  // The second image lies at left 700, outside the accepted window. The collage ends there instead
  // of skipping to the third; the first image stays on the canvas, but saving is not offered.
  EXPECT_EQ(MemoLines().last(), "No image #2");
  EXPECT_EQ(ShpPixel(0, 0), FullPalColor(1));
  EXPECT_FALSE(IsEnabled("SaveCollageBtn"));
}

}  // namespace
}  // namespace kestrup::testing
