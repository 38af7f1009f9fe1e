// What the viewers put on screen: after every painter the screen shows the picture the painters
// drew, also when the window was already open.
#include <QApplication>
#include <QImage>
#include <functional>

#include "bmp_form.h"
#include "edit_fixture.h"
#include "shp_form.h"
#include "sp_fix.h"

namespace kestrup::testing {
namespace {

class OnScreenPicture : public ProgramInFolder {
 protected:
  void SetUp() override {
    ProgramInFolder::SetUp();
    // Two images with colours of their own palette blocks, so every painter draws something
    // other than the aqua it clears to.
    shp_ = dir_.Write("pair.shp", BuildShp({SolidImage(30, 20, 5, 0, 0, {{5, 63, 0, 0}}),
                                            SolidImage(20, 30, 9, 0, 0, {{9, 0, 0, 63}})}));
    LoadShp(shp_);
  }

  // True when the screen shows exactly the picture of the control; else says where it differs.
  static ::testing::AssertionResult ScreenMatches(const QString& form, const QString& image) {
    QApplication::processEvents();
    const QImage screen = OnScreen(form, image);
    const QImage& picture = FindControl<TImage>(form, image)->Picture();
    if (screen.isNull()) return ::testing::AssertionFailure() << form.toStdString() << " not shown";
    if (screen.size() != picture.size()) {
      return ::testing::AssertionFailure() << "sizes " << screen.width() << "x" << screen.height();
    }
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        if (screen.pixel(x, y) != picture.pixel(x, y)) {
          return ::testing::AssertionFailure() << "differs first at (" << x << ", " << y << ")";
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  std::string shp_;
};

TEST_F(OnScreenPicture, ShpImageWindowShowsWhatEveryPainterDrew) {
  const struct {
    const char* what;
    std::function<void()> paint;
  } painters[] = {
      {"show", [] { ShowImage(2); }},
      {"palette", [] { ClickButton("ViewPalBtn"); }},
      {"collage", [] { ClickButton("CollageBtn"); }},
      {"show again", [] { ShowImage(1); }},
      {"conversion",
       [this] {
         ClickWithFile("WriteBmpBtn", dir_.Path("one.bmp"));
         ClickWithFile("LoadBmpBtn", dir_.Path("one.bmp"));
         ClickButton("CvtBmpBtn");
       }},
      {"palette after the conversion", [] { ClickButton("ViewPalBtn"); }},
  };
  // Each painter runs with the window already open from the one before.
  for (const auto& p : painters) {
    SCOPED_TRACE(p.what);
    p.paint();
    EXPECT_TRUE(ScreenMatches("ShpForm", "ShpImage"));
  }
}

TEST_F(OnScreenPicture, BmpImageWindowShowsEachLoadedBitmap) {
  for (int n : {1, 2}) {
    ShowImage(n);
    const std::string bmp = dir_.Path("image" + std::to_string(n) + ".bmp");
    ClickWithFile("WriteBmpBtn", bmp);
    ClickWithFile("LoadBmpBtn", bmp);
    EXPECT_TRUE(ScreenMatches("BmpForm", "BmpImage")) << "bitmap " << n;
  }
}

TEST_F(OnScreenPicture, HeaderFixWindowShowsTheMagnifiedView) {
  ClickButton("SPFixBtn");
  for (int n : {1, 2}) {
    MainForm->ImageUpDown->SetPosition(n);
    ClickButton("MagShowBtn", "SPFix");
    EXPECT_TRUE(ScreenMatches("SPFix", "MagImage")) << "image " << n;
  }
}

}  // namespace
}  // namespace kestrup::testing
