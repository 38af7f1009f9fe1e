// The Shp Image and Bmp Image windows at 1x to 8x, and the collage as a picker: only the view
// scales; the canvas, its pixels and what is saved from it stay 640 x 480.
#include <QContextMenuEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "bmp_form.h"
#include "edit_fixture.h"
#include "platform/zoom_view.h"
#include "shp_form.h"

namespace kestrup::testing {
namespace {

// All tests share three images of equal size, which fixes the collage: image 1 in columns 0..59,
// image 2 from 61 and image 3 from 122, with one blank column between neighbours.
class Zoom : public ProgramInFolder {
 protected:
  void SetUp() override {
    ProgramInFolder::SetUp();
    // Images 1..3: solid blocks of 60 x 50 in three colours of the built-in palette.
    LoadShp(dir_.Write("units.shp", BuildShp({SolidImage(60, 50, 20), SolidImage(60, 50, 12),
                                              SolidImage(60, 50, 7)})));
  }

  // Brings a viewer to the front as the active window, for its shortcuts.
  static void Activate(QWidget* form) {
    // Shortcuts go to the active window, so keys sent before it is active could be lost.
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }

  static QImage WindowOnScreen(QWidget* form) {
    // Pending resizes and repaints are carried out first; otherwise the grab could show the
    // previous zoom level.
    QApplication::processEvents();
    return form->screen()
        ->grabWindow(form->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(Zoom, KeysStepThroughOneToEightTimesAndOnlyTheViewScales) {
  ShowImage(1);
  Activate(ShpForm);
  TImage* image = ShpForm->ShpImage;
  const QImage canvas = image->Picture();
  // Each level builds on the row before, so the order matters. Ctrl and = steps up just like Ctrl
  // and +, a step past 8 stays at 8 and a step below 1 stays at 1.
  const struct {
    QKeyCombination key;
    int zoom;
  } steps[] = {
      {Qt::CTRL | Qt::Key_Plus, 2}, {Qt::CTRL | Qt::Key_Equal, 3}, {Qt::CTRL | Qt::Key_Plus, 4},
      {Qt::CTRL | Qt::Key_Plus, 5}, {Qt::CTRL | Qt::Key_Plus, 6},  {Qt::CTRL | Qt::Key_Plus, 7},
      {Qt::CTRL | Qt::Key_Plus, 8}, {Qt::CTRL | Qt::Key_Plus, 8},  {Qt::CTRL | Qt::Key_Minus, 7},
      {Qt::CTRL | Qt::Key_0, 1},    {Qt::CTRL | Qt::Key_Minus, 1},
  };
  for (const auto& s : steps) {
    QTest::keyClick(image, s.key.key(), s.key.keyboardModifiers());
    EXPECT_EQ(image->Zoom(), s.zoom);
    EXPECT_EQ(image->size(), QSize(640, 480) * s.zoom);
    EXPECT_EQ(QSize(image->Width(), image->Height()), QSize(640, 480)) << "the canvas";
    EXPECT_EQ(image->pos(), QPoint(0, 0)) << "the corner where images are drawn stays in view";
  }
  EXPECT_EQ(image->Picture(), canvas);
  EXPECT_EQ(ShpForm->size(), QSize(640, 480)) << "the window keeps its size";
}

TEST_F(Zoom, ZoomedPictureIsCrispWithScrollBarsAndSavesAt640x480) {
  ShowImage(2);
  const std::string atOne = dir_.Path("one.bmp");
  ClickWithFile("SaveCollageBtn", atOne);
  ShpForm->ShpImageView->SetZoom(4);
  // Every screen pixel is the picture pixel it covers: squares of 4 x 4, no blending.
  const QImage screen = WindowOnScreen(ShpForm);
  const QImage& picture = ShpForm->ShpImage->Picture();
  // A scrolled picture sits at a negative position in its view, so the negated position is the
  // scroll offset. Unscrolled, screen columns 4..7 all map to picture column 1.
  const QPoint scrolled = -ShpForm->ShpImage->pos();
  ASSERT_FALSE(screen.isNull());
  // A stride of 3 against squares of 4 reaches all four offsets in a square (0, 3, 2, 1). Stopping
  // at 600 and 400 keeps the scroll bars of the 640 x 480 window out of the comparison.
  for (int y = 0; y < 400; y += 3) {
    for (int x = 0; x < 600; x += 3) {
      ASSERT_EQ(screen.pixel(x, y), picture.pixel((x + scrolled.x()) / 4, (y + scrolled.y()) / 4))
          << x << ", " << y;
    }
  }
  EXPECT_TRUE(ShpForm->ShpImageView->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(ShpForm->ShpImageView->verticalScrollBar()->isVisible());
  const std::string atFour = dir_.Path("four.bmp");
  ClickWithFile("SaveCollageBtn", atFour);
  EXPECT_EQ(ReadFileBytes(atFour), ReadFileBytes(atOne));
  // 54 bytes of headers plus 24-bit pixels; a row of 640 * 3 = 1920 bytes is a multiple of 4 and
  // needs no padding.
  EXPECT_EQ(ReadFileBytes(atFour).size(), 54u + 640 * 480 * 3);
}

TEST_F(Zoom, CtrlWheelZoomsKeepingThePixelUnderTheMouse) {
  ShowImage(1);
  TZoomView* view = ShpForm->ShpImageView;
  const QPoint mouse(100, 80);
  // A delta of 120 is one notch of a usual wheel. The event goes to the viewport, where a scroll
  // area receives its wheel input.
  auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
    QWheelEvent e(mouse, view->viewport()->mapToGlobal(mouse), QPoint(), QPoint(0, delta),
                  Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &e);
  };
  wheel(120, Qt::ControlModifier);
  wheel(120, Qt::ControlModifier);
  // Two notches up from 1x. To hold the pixel, the picture has to move to about (-200, -160): (100
  // + 200) / 3 = 100 and (80 + 160) / 3 = 80.
  EXPECT_EQ(view->Zoom(), 3);
  // The picture pixel (100, 80) is still under the mouse.
  EXPECT_EQ((mouse - ShpForm->ShpImage->pos()) / 3, mouse);
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(view->Zoom(), 2);
  wheel(-120, Qt::NoModifier);
  EXPECT_EQ(view->Zoom(), 2) << "the wheel alone scrolls";
}

TEST_F(Zoom, RightClickMenuOffersEveryLevelInBothViewers) {
  ShowImage(1);
  ClickWithFile("WriteBmpBtn", dir_.Path("one.bmp"));
  ClickWithFile("LoadBmpBtn", dir_.Path("one.bmp"));
  for (TImage* image : {ShpForm->ShpImage, BmpForm->BmpImage}) {
    SCOPED_TRACE(image->objectName().toStdString());
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), image->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(image, &e);
    // The menu has to open without blocking, since it is looked up as soon as sendEvent returns.
    // Closing it below lets the next round find its own menu.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList items;
    QAction* four = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      items << a->text();
      if (a->text() == "4x") four = a;
    }
    EXPECT_EQ(items, (QStringList{"Zoom in", "Zoom out", "Actual size", "1x", "2x", "3x", "4x",
                                  "5x", "6x", "7x", "8x"}));
    ASSERT_NE(four, nullptr);
    four->trigger();
    menu->close();
    EXPECT_EQ(image->Zoom(), 4);
    EXPECT_EQ(image->size(), QSize(2560, 1920));
  }
}

TEST_F(Zoom, CollageClickPicksTheImageAndDoubleClickShowsIt) {
  MainForm->ImageUpDown->SetPosition(1);
  ClickButton("CollageBtn");
  TImage* image = ShpForm->ShpImage;
  const QImage collage = image->Picture();
  // Image 3 lies at columns 122..181; column 60 is the blank between images 1 and 2.
  const struct {
    int zoom;
    QPoint pixel;
    int picked;
  } clicks[] = {{1, {130, 10}, 3}, {1, {60, 10}, 3}, {1, {300, 10}, 3},
                {1, {61, 49}, 2},  {2, {5, 5}, 1},   {4, {125, 20}, 3}};
  // The rows depend on their order: a click on the blank or right of the last image expects the
  // earlier pick to remain. Points are scaled to widget coordinates, so (125, 20) at 4x is clicked
  // at (502, 80), and 502 / 4 gives 125 again.
  for (const auto& c : clicks) {
    image->SetZoom(c.zoom);
    QTest::mouseClick(image, Qt::LeftButton, {}, c.pixel * c.zoom + QPoint(c.zoom / 2, 0));
    EXPECT_EQ(MainForm->ImageUpDown->Position(), c.picked) << c.pixel.x() << ", " << c.pixel.y();
  }
  EXPECT_EQ(image->Picture(), collage) << "picking draws nothing";

  image->SetZoom(1);
  // Column 70 lies in image 2 (61..120). Showing that image replaces the collage, which the last
  // click relies on.
  QTest::mouseDClick(image, Qt::LeftButton, {}, QPoint(70, 10));
  EXPECT_EQ(MainForm->ImageUpDown->Position(), 2);
  EXPECT_EQ(MemoLines().last(), "cols 60, lines 50") << "image 2 shown";
  // The image shown is no collage: a click there picks nothing.
  QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(130, 10));
  EXPECT_EQ(MainForm->ImageUpDown->Position(), 2);
}

}  // namespace
}  // namespace kestrup::testing
