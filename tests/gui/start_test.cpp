// Program start: the four windows, the main window's controls, the splash, the start-up palette,
// and the buttons that need no file (Help, About, Stop Process, the SP fix window).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/version.h"
#include "forms.h"
#include "gui_test_support.h"
#include "main_form.h"
#include "platform/help_viewer.h"
#include "platform/image_control.h"
#include "platform/speed_button.h"
#include "platform/up_down.h"
#include "sp_fix.h"

namespace kestrup::testing {
namespace {

// A Paintshop palette file of `colors` whose lines are r g b.
std::string WritePalette(const TempDir& dir, const std::vector<std::array<int, 3>>& colors) {
  // The name is fixed, so a second call with the same directory overwrites the first palette. The
  // numbers are written as given, without a range check, which lets a test put values such as 300
  // or -1 in the file.
  const std::string path = dir.Path("start.pal");
  // The stream is closed when the function returns, so the palette is fully on disk before a
  // caller hands the path to the program.
  std::ofstream out(path);
  out << "JASC-PAL\n0100\n" << colors.size() << "\n";
  for (const auto& c : colors) out << c[0] << " " << c[1] << " " << c[2] << "\n";
  return path;
}

// Controls hidden while the title picture is up and shown once it goes; the splash tests check
// both states through Shown.
const char* const kSplashHidden[] = {"ImageEdit", "ImageUpDown", "MessageMemo",
                                     "HeaderCB",  "FullPalCB",   "SPNoFlashCB"};
// Together with the next list this names each of the fifteen speed buttons in the main window's
// layout table, so a button added there also belongs in one of the two.
const char* const kDisabledAtStart[] = {"ShowBtn",   "CollageBtn", "WriteBmpBtn", "SaveCollageBtn",
                                        "CvtBmpBtn", "InsertBtn",  "AddBtn",      "ViewPalBtn"};
// These are checked as enabled right after a start without arguments, while the splash is still
// showing.
const char* const kAlwaysEnabled[] = {"LoadShpBtn", "LoadBmpBtn", "LoadPalBtn", "HelpBtn",
                                      "AboutBtn",   "CancelBtn",  "SPFixBtn"};

// Asks isHidden, the control's own state, and not isVisible, which also depends on its parents. A
// control that does not exist counts as not shown, so an EXPECT_FALSE on this also passes before
// the control is made.
bool Shown(const QString& name) {
  auto* w = FindControl<QWidget>("MainForm", name);
  return w && !w->isHidden();
}

TEST(ProgramStart, CreatesTheFourWindowsWithOnlyTheMainOneShown) {
  StartProgram();
  const struct {
    const char* name;
    const char* caption;
    bool shown;
  } forms[] = {{"MainForm", "Kestrup", true},
               {"ShpForm", "Shp Image", false},
               {"BmpForm", "Bmp Image", false},
               {"SPFix", "Fix SP Header (Experimental)", false}};
  for (const auto& f : forms) {
    // The three viewers are expected not to exist straight after a start, so this lookup has to
    // produce them, and a window obtained this way must still be hidden.
    QWidget* form = FindForm(f.name);
    ASSERT_NE(form, nullptr) << f.name;
    EXPECT_EQ(form->windowTitle(), f.caption);
    EXPECT_EQ(form->isVisible(), f.shown) << f.name;
  }
  EXPECT_EQ(MainForm, FindForm("MainForm"));
  // The viewers' pictures fill their client areas.
  for (const auto& [form, image] : {std::pair{"ShpForm", "ShpImage"}, {"BmpForm", "BmpImage"}}) {
    auto* picture = FindControl<QWidget>(form, image);
    ASSERT_NE(picture, nullptr) << image;
    EXPECT_EQ(picture->geometry(), QRect(0, 0, 640, 480));
    EXPECT_EQ(FindForm(form)->size(), QSize(640, 480));
  }
}

TEST(ProgramStart, MakesTheHiddenWindowsOnlyWhenFirstUsed) {
  StartProgram();
  // Existing only looks and does not make the window, which FindForm would; using FindForm here
  // would spoil what the test is about.
  EXPECT_EQ(ShpForm.Existing(), nullptr);
  EXPECT_EQ(BmpForm.Existing(), nullptr);
  EXPECT_EQ(SPFix.Existing(), nullptr);
  // The help window is looked for among the main window's children, because calling HelpViewer()
  // would hand one back.
  EXPECT_EQ(MainForm->findChild<THelpViewer*>(), nullptr);
  // Opened from its button, the header fix is the one window made.
  ASSERT_TRUE(ClickButton("SPFixBtn"));
  ASSERT_NE(SPFix.Existing(), nullptr);
  EXPECT_TRUE(SPFix.Existing()->isVisible());
  EXPECT_EQ(ShpForm.Existing(), nullptr);
  EXPECT_EQ(BmpForm.Existing(), nullptr);
  // A new start destroys it with the rest.
  StartProgram();
  EXPECT_EQ(SPFix.Existing(), nullptr);
}

TEST(ProgramStart, MainWindowControlsStandWhereDesigned) {
  StartProgram();
  const struct {
    const char* name;
    const char* kind;
    QRect place;
    // Null means the control has no text to compare, and the loop then skips the text check.
    const char* text;  // caption, text or tooltip
  } controls[] = {
      {"EditLbl", "QLabel", {8, 0, 69, 20}, "Editing: ?"},
      {"Label1", "QLabel", {32, 74, 58, 20}, "Image #"},
      {"LoadShpBtn", "kestrup::TSpeedButton", {24, 24, 41, 41}, "Load shp File (Ctrl+O)"},
      {"ShowBtn", "kestrup::TSpeedButton", {72, 24, 41, 41}, "Show Image #"},
      {"WriteBmpBtn",
       "kestrup::TSpeedButton",
       {120, 24, 41, 41},
       "Save shp image as bitmap (Ctrl+S)"},
      {"LoadBmpBtn", "kestrup::TSpeedButton", {168, 24, 41, 41}, "Load bitmap from disk (Ctrl+L)"},
      {"CvtBmpBtn", "kestrup::TSpeedButton", {216, 24, 41, 41}, "Convert bmp to shp (Ctrl+K)"},
      {"InsertBtn",
       "kestrup::TSpeedButton",
       {264, 24, 41, 41},
       "Replace Image # with new shp image (Ctrl+R)"},
      {"AddBtn",
       "kestrup::TSpeedButton",
       {312, 24, 41, 41},
       "Add image to end of shp file (Ctrl+E)"},
      {"LoadPalBtn", "kestrup::TSpeedButton", {24, 176, 41, 41}, "Load a color palette"},
      {"ViewPalBtn", "kestrup::TSpeedButton", {72, 176, 41, 41}, "Display current palette"},
      {"CollageBtn", "kestrup::TSpeedButton", {120, 176, 41, 41}, "View collage"},
      {"SaveCollageBtn", "kestrup::TSpeedButton", {168, 176, 41, 41}, "Save shp collage as bmp"},
      {"HelpBtn", "kestrup::TSpeedButton", {216, 176, 41, 41}, "Help !"},
      {"AboutBtn", "kestrup::TSpeedButton", {264, 176, 41, 41}, "About Kestrup"},
      {"CancelBtn", "kestrup::TSpeedButton", {312, 176, 41, 41}, "Stop Process"},
      {"SPFixBtn", "kestrup::TSpeedButton", {320, 96, 41, 41}, "Fix Header for Steel Panthers"},
      {"IntroImage", "kestrup::TImage", {35, 8, 325, 200}, nullptr},
      {"MessageMemo",
       "QPlainTextEdit",
       {168, 72, 145, 97},
       "Welcome to \nKestrup the\nshp file editor"},
      {"ImageUpDown", "kestrup::TUpDown", {145, 70, 15, 28}, nullptr},
      {"ImageEdit", "QLineEdit", {96, 70, 49, 28}, "1"},
      {"HeaderCB", "QCheckBox", {24, 104, 137, 17}, "Use Old Header"},
      {"SPNoFlashCB", "QCheckBox", {24, 128, 121, 17}, "SP-No Flash"},
      {"FullPalCB", "QCheckBox", {24, 152, 121, 17}, "Use Full Pal"},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    auto* w = FindControl<QWidget>("MainForm", c.name);
    ASSERT_NE(w, nullptr);
    // inherits compares class names from the meta-object, so the program's own classes need their
    // namespace in the table while Qt's do not.
    EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
    // Labels size themselves to their captions; only their corner is fixed.
    if (w->inherits("QLabel")) {
      EXPECT_EQ(w->pos(), c.place.topLeft());
    } else if (w->inherits("QCheckBox")) {
      // A check box widens to its whole caption where the face is wider, short of the memo.
      EXPECT_EQ(w->pos(), c.place.topLeft());
      EXPECT_EQ(w->height(), c.place.height());
      auto* box = qobject_cast<QCheckBox*>(w);
      QStyleOptionButton option;
      option.initFrom(box);
      // The least width that shows the whole caption in the current style and font: the indicator,
      // the gap after it and the text itself.
      const int caption = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) +
                          box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box) +
                          box->fontMetrics().horizontalAdvance(box->text());
      EXPECT_GE(w->width(), std::max(c.place.width(), caption));
      // QRect::right() is x + width - 1. HeaderCB at x 24 with its designed width of 137 ends at
      // 160; with the memo at x 168 it may widen to 144, ending at 167, before this fails.
      EXPECT_LT(w->geometry().right(), MainForm->MessageMemo->x());
    } else {
      EXPECT_EQ(w->geometry(), c.place);
    }
    if (!c.text) continue;
    // Where the text is kept depends on the kind of control; the speed buttons are compared by
    // tooltip. A kind that none of the casts matches leaves the string empty, so a table entry
    // with text for it fails instead of passing unnoticed.
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
    if (auto* box = qobject_cast<QCheckBox*>(w)) text = box->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) text = edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) text = memo->toPlainText();
    if (auto* button = qobject_cast<TSpeedButton*>(w)) text = button->toolTip();
    EXPECT_EQ(text, c.text);
  }
  auto* load = FindControl<TSpeedButton>("MainForm", "LoadShpBtn");
  EXPECT_EQ(load->LongHint(), "Load a shp file for Editing or Viewing");
  EXPECT_TRUE(FindControl<QPlainTextEdit>("MainForm", "MessageMemo")->isReadOnly());
  for (const char* box : {"HeaderCB", "SPNoFlashCB", "FullPalCB"}) {
    EXPECT_FALSE(FindControl<QCheckBox>("MainForm", box)->isChecked()) << box;
  }
  // This is the range before any file is loaded; a load narrows the upper end to the number of
  // images in the file.
  EXPECT_EQ(MainForm->ImageUpDown->Min(), 1);
  EXPECT_EQ(MainForm->ImageUpDown->Max(), 3000);
  EXPECT_EQ(MainForm->ImageUpDown->Position(), 1);
  EXPECT_FALSE(MainForm->ImageUpDown->Wrap());
  EXPECT_EQ(MainForm->ImageUpDown->Buddy(), MainForm->ImageEdit);
}

// True when the picture holds at least two different colours, i.e. something is drawn on it.
bool HasDrawing(const QImage& image) {
  // Compares each pixel with the top left one and stops at the first difference. Alpha is part of
  // the value, so a shape on a transparent ground counts as drawn. An empty image never enters the
  // loops and gives false.
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != image.pixel(0, 0)) return true;
    }
  }
  return false;
}

TEST(ProgramStart, EveryButtonCarriesItsPictureAndTheSplashItsTitleCard) {
  StartProgram();
  for (const char* name : kAlwaysEnabled) {
    auto* b = FindControl<TSpeedButton>("MainForm", name);
    const QImage picture = b->icon().pixmap(32, 32).toImage();
    // QIcon may hand back a smaller picture than asked for, so the size is checked as well as the
    // content.
    EXPECT_EQ(picture.size(), QSize(32, 32)) << name;
    EXPECT_TRUE(HasDrawing(picture)) << name;
  }
  for (const char* name : kDisabledAtStart) {
    auto* b = FindControl<TSpeedButton>("MainForm", name);
    // Both modes are fetched explicitly, since the button is disabled at this point and the
    // comparison needs the picture it will show once enabled too.
    const QImage normal = b->icon().pixmap(32, 32, QIcon::Normal).toImage();
    const QImage disabled = b->icon().pixmap(32, 32, QIcon::Disabled).toImage();
    EXPECT_TRUE(HasDrawing(normal)) << name;
    EXPECT_TRUE(HasDrawing(disabled)) << name;
    EXPECT_NE(normal, disabled) << name;
  }
  const QImage splash = MainForm->IntroImage->Picture();
  // The picture is narrower than the control that shows it: 300 pixels against the 325 of
  // IntroImage in the layout table.
  EXPECT_EQ(splash.size(), QSize(300, 200));
  EXPECT_TRUE(HasDrawing(splash));
}

// The pictures are the bitmaps rendered for both faces: Qt's own bitmap reader (which leaves the
// alpha aside) sees the same colours wherever a button's picture is opaque.
TEST(ProgramStart, PicturesAreTheBitmapsRenderedForBothFaces) {
  StartProgram();
  std::vector<const char*> buttons(std::begin(kAlwaysEnabled), std::end(kAlwaysEnabled));
  buttons.insert(buttons.end(), std::begin(kDisabledAtStart), std::end(kDisabledAtStart));
  for (const char* name : buttons) {
    const QImage asRead = QImage(QString(":/rendered/%1.bmp").arg(name));
    ASSERT_EQ(asRead.size(), QSize(32, 32)) << name;
    auto* b = FindControl<TSpeedButton>("MainForm", name);
    // Brought to a format with plain, not premultiplied, alpha, so that alpha and colour can be
    // read separately below.
    const QImage shown = b->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    int clear = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const QRgb p = shown.pixel(x, y);
        // Pixels fall into three groups: fully clear ones are counted, fully opaque ones are
        // counted and compared, and partly transparent ones are passed over, as their colour need
        // not match the bitmap exactly.
        if (qAlpha(p) == 0) ++clear;
        if (qAlpha(p) != 255) continue;
        ++opaque;
        // The mask drops the alpha byte, which the plain bitmap reader does not deliver, and
        // leaves the 24 colour bits.
        EXPECT_EQ(p & 0xFFFFFFu, asRead.pixel(x, y) & 0xFFFFFFu) << name << " " << x << "," << y;
      }
    }
    // Without these two counts a fully transparent picture would pass, because the colour check
    // would never run, and so would one with no transparent ground. Each kind needs more than 30
    // of the 1024 pixels.
    EXPECT_GT(opaque, 30) << name;
    EXPECT_GT(clear, 30) << name;
  }
  // Comparing QImages takes the format into account, so both sides are converted to the same one,
  // which also leaves alpha out of it.
  EXPECT_EQ(MainForm->IntroImage->Picture().convertToFormat(QImage::Format_RGB32),
            QImage(":/rendered/splash.bmp").convertToFormat(QImage::Format_RGB32));
  const QIcon icon = QApplication::windowIcon();
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QImage picture = icon.pixmap(size, size).toImage();
    // Asking for each size and getting exactly that size shows the icon does not fall back to a
    // smaller picture. The corner must be clear and the centre opaque at each of them.
    EXPECT_EQ(picture.size(), QSize(size, size)) << size;
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << size;
    EXPECT_EQ(qAlpha(picture.pixel(size / 2, size / 2)), 255) << size;
  }
}

// The image number, the memo and the check boxes lie under the title picture at the start: the
// window's first frame is drawn without them, and they are made right after it, holding what
// the start told them, in its order.
TEST(ProgramStart, TheControlsUnderTheTitleCardAreMadeOnceTheFirstFrameIsDrawn) {
  TempDir dir;
  const std::string pal = WritePalette(dir, {{10, 20, 30}});
  // Each image is 6 wide and 4 high. The memo lines further down give 5 and 3, the highest column
  // and line counted from 0.
  const std::string shp =
      dir.Write("Units.SHP", BuildShp({SolidImage(6, 4, 20), SolidImage(6, 4, 21)}));
  DropPendingAnswers();
  // CreateForms is called directly, not through StartProgram, because the test needs the state
  // before the first frame. Its list begins with the program's own path, as a command line does;
  // the lists given to StartProgram leave that out.
  CreateForms({QCoreApplication::applicationFilePath(), QString::fromStdString(pal),
               QString::fromStdString(shp)});
  EXPECT_FALSE(MainForm->ControlsComplete());
  EXPECT_EQ(FindControl<QWidget>("MainForm", "MessageMemo"), nullptr);

  // Watches the main window's events before the window handles them. Only the first Paint records
  // whether the controls were complete, since paints++ is evaluated for Paint events alone.
  // Returning false lets each event go on to the window.
  struct FirstFrame : QObject {
    int paints = 0;
    // Starts as true so that the test fails if no paint arrives at all.
    bool completeAtFirst = true;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && paints++ == 0)
        completeAtFirst = MainForm->ControlsComplete();
      return false;
    }
  } frame;
  MainForm->installEventFilter(&frame);
  // The result is kept and asserted only after the filter is removed, because a failing ASSERT
  // would leave the test at once. Removing it first also stops the counting of later paints.
  const bool made = WaitForTheFirstFrame();
  MainForm->removeEventFilter(&frame);
  ASSERT_TRUE(made);
  EXPECT_GE(frame.paints, 1);
  EXPECT_FALSE(frame.completeAtFirst);

  // The load cleared the welcome lines and wrote its own; the range is the file's.
  EXPECT_EQ(MemoLines(), (QStringList{"Units.SHP", "2 Icons", "3 Max Height", "5 Max Width"}));
  EXPECT_EQ(MainForm->ImageUpDown->Max(), 2);
  EXPECT_EQ(MainForm->ImageEdit->text(), "1");
  // The palette was read before this check box existed, so the tick had to be remembered and
  // applied when the box was made.
  EXPECT_TRUE(MainForm->FullPalCB->isChecked());
  // Made does not mean shown: the controls now exist but stay hidden until the click ends the
  // splash.
  for (const char* name : kSplashHidden) EXPECT_FALSE(Shown(name)) << name;
  QTest::mouseClick(MainForm->IntroImage, Qt::LeftButton);
  for (const char* name : kSplashHidden) EXPECT_TRUE(Shown(name)) << name;
}

TEST(ProgramStart, WhatNeedsTheCoveredControlsBeforeTheFirstFrameMakesThemAtOnce) {
  DropPendingAnswers();
  CreateForms({QCoreApplication::applicationFilePath()});
  ASSERT_FALSE(MainForm->ControlsComplete());
  // Reading the image number is what forces the controls into being here; no frame has been drawn
  // between the two ControlsComplete checks.
  EXPECT_EQ(MainForm->ImageNumberText(), "1");
  ASSERT_TRUE(MainForm->ControlsComplete());
  EXPECT_EQ(MemoLines(), (QStringList{"Welcome to ", "Kestrup the", "shp file editor"}));
}

TEST(ProgramStart, WithoutArgumentsNoPaletteIsReadAndTheSplashIsInFront) {
  StartProgram();
  EXPECT_TRUE(Shown("IntroImage"));
  for (const char* name : kSplashHidden) EXPECT_FALSE(Shown(name)) << name;
  for (const char* name : kDisabledAtStart) EXPECT_FALSE(IsEnabled(name)) << name;
  for (const char* name : kAlwaysEnabled) EXPECT_TRUE(IsEnabled(name)) << name;
  EXPECT_FALSE(MainForm->FullPalCB->isChecked());
  EXPECT_EQ(State().FullPal, kBuiltInFullPal);
  EXPECT_TRUE(MainForm->Timer1->isActive());
  // One tick a second, and the splash ends at the tenth, so it lasts about ten seconds if nobody
  // clicks.
  EXPECT_EQ(MainForm->Timer1->interval(), 1000);
  EXPECT_EQ(MainForm->SplashTicks, 0);
  // The enabled buttons work during the splash: Stop Process is one of them.
  ClickButton("CancelBtn");
  EXPECT_TRUE(State().CancelFlag);
}

TEST(ProgramStart, PaletteArgumentFillsBothPalettesAndTicksFullPal) {
  TempDir dir;
  const std::string pal = WritePalette(dir, {{10, 20, 30}, {40, 50, 60}, {300, 256, -1}});
  StartProgram({QString::fromStdString(pal)});
  // Out-of-range values keep only their low byte: 300 becomes 300 - 256 = 44, 256 becomes 0 and -1
  // becomes 255.
  const Rgb expected[] = {{10, 20, 30}, {40, 50, 60}, {44, 0, 255}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(State().FullPal[i], expected[i]) << i;
    EXPECT_EQ(State().CurPal[i], expected[i]) << i;
  }
  // The file has three colours, so the entry at index 3 is the first that must keep its built-in
  // value.
  EXPECT_EQ(State().FullPal[3], kBuiltInFullPal[3]);
  EXPECT_TRUE(MainForm->FullPalCB->isChecked());
  EXPECT_FALSE(Shown("FullPalCB")) << "still behind the splash";
  // One of the buttons disabled at a plain start; a palette given as argument enables it without
  // any shp file loaded.
  EXPECT_TRUE(IsEnabled("ViewPalBtn"));
}

TEST(ProgramStart, MissingPaletteArgumentIsNotReported) {
  // The outcome must match a start without arguments: no modal box, no tick, and the built-in
  // palette untouched.
  StartProgram({"/nonexistent/start.pal"});
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(MainForm->FullPalCB->isChecked());
  EXPECT_FALSE(IsEnabled("ViewPalBtn"));
  EXPECT_EQ(State().FullPal, kBuiltInFullPal);
}

TEST(ProgramStart, ScratchFilesLiveBesideTheProgram) {
  StartProgram();
  // The directory ends with the platform's separator, which is why the file names below are
  // appended to it directly.
  const std::string exeDir =
      QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString() +
      static_cast<char>(QDir::separator().toLatin1());
  EXPECT_EQ(State().ExeDir, exeDir);
  EXPECT_EQ(State().NewImagePath, exeDir + "New_shp.sdf");
  EXPECT_EQ(State().TempShpPath, exeDir + "~temp.shp");
  EXPECT_EQ(MainForm->HelpViewer()->HelpFile(), "Kestrup.hlp");
}

TEST(Splash, ClickEndsItAndTheTimerStopsAtItsTenthTick) {
  StartProgram();
  // Shortens the ten ticks from ten seconds to about 50 milliseconds; changing the interval of a
  // running QTimer takes effect at once.
  MainForm->Timer1->setInterval(5);
  QTest::mouseClick(MainForm->IntroImage, Qt::LeftButton);
  EXPECT_FALSE(Shown("IntroImage"));
  EXPECT_EQ(MainForm->IntroImage->width(), 0);
  for (const char* name : kSplashHidden) EXPECT_TRUE(Shown(name)) << name;
  EXPECT_TRUE(MainForm->Timer1->isActive()) << "the timer runs on to its 10th tick";
  ASSERT_TRUE(WaitUntil([] { return !MainForm->Timer1->isActive(); }));
  // The click leaves the tick count alone, so it still runs up to 10. The loop after this checks
  // that the last tick does not hide the controls again.
  EXPECT_EQ(MainForm->SplashTicks, 10);
  for (const char* name : kSplashHidden) EXPECT_TRUE(Shown(name)) << name;
}

TEST(Splash, TenthTickEndsItWithoutAClick) {
  StartProgram();
  MainForm->Timer1->setInterval(5);
  // -1 means the picture has not been seen hidden yet, so the slot below records only the first
  // tick at which it is gone.
  int ticksWhenGone = -1;
  // Qt calls the slots of a signal in the order they were connected. This one is connected after
  // the start, so it sees the picture and the count after earlier slots have handled the same
  // tick.
  QObject::connect(MainForm->Timer1, &QTimer::timeout, MainForm, [&] {
    if (ticksWhenGone < 0 && MainForm->IntroImage->isHidden())
      ticksWhenGone = MainForm->SplashTicks;
  });
  ASSERT_TRUE(WaitUntil([] { return !MainForm->Timer1->isActive(); }));
  EXPECT_EQ(ticksWhenGone, 10);
  EXPECT_FALSE(Shown("IntroImage"));
  for (const char* name : kSplashHidden) EXPECT_TRUE(Shown(name)) << name;
}

TEST(HelpButton, OpensTheHelpDocumentAtIntro) {
  StartProgramPastSplash();
  ClickButton("HelpBtn");
  THelpViewer* help = MainForm->HelpViewer();
  ASSERT_TRUE(help->isVisible());
  EXPECT_EQ(help->Browser()->source().fragment(), "intro");
  EXPECT_TRUE(help->Browser()->toPlainText().contains("Kestrup"));
  // These are the opening words of the viewer's own message for a missing file, so this tells a
  // real page from that message.
  EXPECT_FALSE(help->Browser()->toPlainText().contains("Cannot find"));
}

TEST(HelpButton, MissingHelpFileIsReportedByTheViewerNotAnErrorBox) {
  StartProgramPastSplash();
  THelpViewer* help = MainForm->HelpViewer();
  help->SetHelpFile("Missing.hlp", QCoreApplication::applicationDirPath());
  // Set up before the click so that an error box, if one came, would be answered and noted instead
  // of blocking the test. Here it must stay unseen.
  auto box = AnswerNextMessageBox();
  ClickButton("HelpBtn");
  ASSERT_TRUE(help->isVisible());
  EXPECT_EQ(help->Browser()->toPlainText(), "Cannot find the help file \"Missing.hlp\".");
  // Gives a box opened late, through the event loop, time to appear before the check that none
  // did.
  QTest::qWait(50);
  EXPECT_FALSE(box->seen);
}

TEST(AboutButton, NamesTheProgramAndItsVersion) {
  StartProgramPastSplash();
  auto box = AnswerNextMessageBox();
  ClickButton("AboutBtn");
  ASSERT_TRUE(box->seen);
  EXPECT_EQ(box->title, "About PG Kestrup");
  const QStringList lines = box->text.split('\n');
  // Asserted, not merely expected, because the lines below index into the list.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].contains("Kestrup"));
  EXPECT_TRUE(lines[1].endsWith(kVersionText));
}

TEST(MainWindow, ClosingItEndsTheProgramWhileViewersAreOpen) {
  StartProgramPastSplash();
  // With two more windows open, Qt's habit of quitting when the last window closes is not enough
  // by itself; closing the main window has to end the program.
  FindForm("ShpForm")->show();
  FindForm("SPFix")->show();
  // Only the fallback timer sets this to false, so it stays true when the event loop ends for
  // another reason within the three seconds.
  bool endedByClose = true;
  // Queued so that the close happens inside exec() below; a quit requested before the loop runs
  // would have no effect on it.
  QTimer::singleShot(0, MainForm, [] { MainForm->close(); });
  // A fallback so that a window left open cannot keep the test running; it ends with the test,
  // so that it cannot fire into a later one.
  QTimer fallback;
  fallback.setSingleShot(true);
  QObject::connect(&fallback, &QTimer::timeout, qApp, [&endedByClose] {
    endedByClose = false;
    QCoreApplication::quit();
  });
  fallback.start(3000);
  QCoreApplication::exec();
  EXPECT_TRUE(endedByClose);
}

TEST(SPFixButton, ShowsTheHeaderFixWindowInFront) {
  StartProgramPastSplash();
  ClickButton("SPFixBtn");
  // FindForm alone gives a hidden window, so being visible can only come from the click.
  EXPECT_TRUE(FindForm("SPFix")->isVisible());
}

}  // namespace
}  // namespace kestrup::testing
