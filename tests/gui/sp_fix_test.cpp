// The header fix window on the real windows: its controls, Show with the enlarged view and its
// guides, the two up-downs, and Write with the numbers it refuses.
#include "sp_fix.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "core/canvas.h"
#include "edit_fixture.h"

namespace kestrup::testing {
namespace {

// An image of `lines` lines, each a run of `width` pixels of index 5.
FixtureImage RunImage(ShpImageHeader header, int width, int lines) {
  FixtureImage img;
  img.header = header;
  // A line is three codes: twice the run length, the colour index, and 0 to end the line. A width
  // of 20 gives 40, 5, 0. The doubled width must fit a byte, so 127 is the widest run possible
  // here.
  for (int l = 0; l < lines; ++l) img.codes.insert(img.codes.end(), {uint8_t(width * 2), 5, 0});
  return img;
}

// 1: a Steel Panthers icon (Left -3, Top -2) stored as 15 lines of 20 pixels, with XOffs 65535
// and YOffs -1; 2: a plain 4 x 3 image at the origin; 3 to 5: Left and Top at and beyond the
// window that Show accepts.
Bytes SpFile() {
  // The arguments are columns, lines, Left, Top, Right and Bottom. Right 30 and Bottom 40 do not
  // fit a picture of 20 x 15, so the tests can tell the stored box from the one Show proposes.
  ShpImageHeader icon = MakeHeader(20, 15, -3, -2, 30, 40);
  // One field holds both offsets, so -1 sets all the bits of each half; the window then shows the
  // X half unsigned and the Y half signed.
  icon.XYOffs = -1;
  return BuildShp({RunImage(icon, 20, 15), RunImage(MakeHeader(4, 3, 0, 0, 3, 2), 4, 3),
                   RunImage(MakeHeader(2, 1, -100, 481, 1, 481), 2, 1),
                   RunImage(MakeHeader(2, 1, 642, 0, 1, 0), 2, 1),
                   RunImage(MakeHeader(2, 1, 0, -101, 1, 0), 2, 1)});
}

// Each test starts with the five-image file loaded and the header fix window open. The image
// number stays on the main window, so the helpers work across both windows: Show sets the number
// there and presses the button here, while View reads the enlarged picture that results.
class HeaderFix : public ProgramInFolder {
 protected:
  void SetUp() override {
    ProgramInFolder::SetUp();
    shp_ = dir_.Write("sp.shp", SpFile());
    LoadShp(shp_);
    ClickButton("SPFixBtn");
  }

  static QLineEdit* Edit(const char* name) { return FindControl<QLineEdit>("SPFix", name); }
  static QString Text(const char* name) { return Edit(name)->text(); }

  static void Show(int n) {
    MainForm->ImageUpDown->SetPosition(n);
    ClickButton("MagShowBtn", "SPFix");
  }

  // The view enlarges three times: stored pixel p covers canvas 3p to 3p + 2, and a guide runs
  // through the middle at 3p + 1.
  static uint32_t View(int x, int y) { return CanvasPixel("SPFix", "MagImage", x, y); }
  // The image's colour: index 5 of the built-in palette.
  static uint32_t Block() { return PackColor(State().FullPal[5]); }

  // Clicks the real arrow button, so that the up-down's own bounds take part as well as the
  // window's handler.
  static void ClickArrow(const char* upDown, UpDownDirection direction) {
    QTest::mouseClick(FindControl<TUpDown>("SPFix", upDown)->Button(direction), Qt::LeftButton);
  }

  std::string shp_;
};

// The two lists run in parallel, and their order is that of the header's fields, of the rows on
// the window and of the tab order. Tests index both with the same i, so an entry moved in one list
// must move in the other and in the value lists.
constexpr const char* kOld[] = {"OldXSizeEdit", "OldYSizeEdit", "OldXOffsEdit", "OldYOffsEdit",
                                "OldLeftEdit",  "OldTopEdit",   "OldRightEdit", "OldBottomEdit"};
constexpr const char* kNew[] = {"NewXSizeEdit", "NewYSizeEdit", "NewXOffsEdit", "NewYOffsEdit",
                                "NewLeftEdit",  "NewTopEdit",   "NewRightEdit", "NewBottomEdit"};

TEST_F(HeaderFix, ControlsSitWhereDesigned) {
  QWidget* form = FindForm("SPFix");
  ASSERT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "Fix SP Header (Experimental)");
  struct Control {
    const char* name;
    int left, top, width, height;
    const char* text;  // caption or edit text; nullptr for none
    bool readOnly;
  };
  // The text is compared only for labels, push buttons and line edits, and readOnly only for line
  // edits; for other controls just the geometry counts.
  const std::vector<Control> controls = {
      {"MagImage", 8, 0, 264, 264, nullptr, false},
      {"Label1", 336, 32, 48, 20, "X Size", false},
      {"Label2", 336, 72, 47, 20, "Y Size", false},
      {"Label3", 336, 112, 47, 20, "X Offs", false},
      {"Label4", 336, 152, 46, 20, "Y Offs", false},
      {"Label5", 352, 192, 29, 20, "Left", false},
      {"Label6", 352, 232, 28, 20, "Top", false},
      {"Label7", 344, 272, 39, 20, "Right", false},
      {"Label8", 328, 312, 54, 20, "Bottom", false},
      {"Label9", 400, 0, 26, 20, "Old", false},
      {"Label10", 464, 0, 33, 20, "New", false},
      {"Label11", 16, 312, 43, 20, "Width", false},
      {"Label12", 120, 312, 49, 20, "Height", false},
      {"XUpDown", 104, 272, 161, 25, nullptr, false},
      {"MagShowBtn", 8, 272, 75, 25, "Show", false},
      {"WidthEdit", 64, 304, 49, 28, "0", true},
      {"HeightEdit", 176, 304, 49, 28, "0", true},
      {"YUpDown", 280, 72, 25, 153, nullptr, false},
      {"WriteBtn", 8, 344, 75, 25, "Write", false},
  };
  for (const Control& c : controls) {
    QWidget* w = FindControl("SPFix", c.name);
    // Stops the test here, since the lines below dereference the control.
    ASSERT_NE(w, nullptr) << c.name;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      // A label keeps its place and grows to its caption, whatever the font.
      EXPECT_EQ(label->pos(), QPoint(c.left, c.top)) << c.name;
      EXPECT_GE(label->width(), label->sizeHint().width()) << c.name;
      EXPECT_EQ(label->text(), c.text) << c.name;
    } else {
      EXPECT_EQ(w->geometry(), QRect(c.left, c.top, c.width, c.height)) << c.name;
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(button->text(), c.text) << c.name;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      EXPECT_EQ(edit->text(), c.text) << c.name;
      EXPECT_EQ(edit->isReadOnly(), c.readOnly) << c.name;
    }
  }
  for (int i = 0; i < 8; ++i) {
    // Rows are 40 pixels apart: the first edit has its top at 24 and the eighth at 304.
    EXPECT_EQ(Edit(kOld[i])->geometry(), QRect(392, 24 + 40 * i, 49, 28)) << kOld[i];
    EXPECT_TRUE(Edit(kOld[i])->isReadOnly()) << kOld[i];
    EXPECT_EQ(Edit(kNew[i])->geometry(), QRect(456, 24 + 40 * i, 49, 28)) << kNew[i];
    EXPECT_FALSE(Edit(kNew[i])->isReadOnly()) << kNew[i];
  }
  for (const char* name : {"XUpDown", "YUpDown"}) {
    auto* upDown = FindControl<TUpDown>("SPFix", name);
    EXPECT_EQ(upDown->Min(), -1000) << name;
    EXPECT_EQ(upDown->Max(), 1000) << name;
    EXPECT_FALSE(upDown->Wrap()) << name;
    // Without a buddy the up-down does not write its position into an edit; the window's click
    // handler changes the New edits instead.
    EXPECT_EQ(upDown->Buddy(), nullptr) << name;
  }
  EXPECT_EQ(FindControl<TUpDown>("SPFix", "XUpDown")->Orientation(), Qt::Horizontal);
}

TEST_F(HeaderFix, TabGoesThroughOldThenNewEditsThenTheRest) {
  QStringList expected;
  for (const char* name : kOld) expected << name;
  for (const char* name : kNew) expected << name;
  expected << "XUpDown"
           << "MagShowBtn"
           << "WidthEdit"
           << "HeightEdit"
           << "YUpDown"
           << "WriteBtn";
  QStringList seen;
  QWidget* w = Edit("OldXSizeEdit");
  // The focus chain is a ring that also holds other widgets. Those are passed over, and the step
  // limit ends the walk if an expected name never turns up.
  for (int step = 0; step < 200 && seen.size() < expected.size(); ++step) {
    if (expected.contains(w->objectName()) && !seen.contains(w->objectName()))
      seen << w->objectName();
    w = w->nextInFocusChain();
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(HeaderFix, ActivationRepeatsTheMainWindowsFileAndNumber) {
  MainForm->ImageUpDown->SetPosition(2);
  // The window must lose the activation and get it back, because the labels are refreshed when it
  // becomes active. Each change is waited for before the next.
  MainForm->activateWindow();
  ASSERT_TRUE(WaitUntil([] { return MainForm->isActiveWindow(); }));
  SPFix->activateWindow();
  ASSERT_TRUE(WaitUntil([] { return SPFix->isActiveWindow(); }));
  EXPECT_EQ(FindControl<QLabel>("SPFix", "NameLbl")->text(), MainForm->EditLbl->text());
  EXPECT_TRUE(MainForm->EditLbl->text().startsWith("Editing: "));
  EXPECT_EQ(FindControl<QLabel>("SPFix", "NumberLbl")->text(), "#2");
}

TEST_F(HeaderFix, ShowOnAnSpIconProposesTheBoxFromTheStoredOrigin) {
  Show(1);
  EXPECT_TRUE(MemoLines().contains("#1 SP Icon"));
  EXPECT_EQ(MemoLines().last(), "cols 20, lines 15");
  const QStringList oldValues = {"14", "19", "65535", "-1", "-3", "-2", "30", "40"};
  // Only Right and Bottom differ from the old values: 20 columns from Left -3 end at -3 + 20 - 1 =
  // 16, and 15 lines from Top -2 end at -2 + 15 - 1 = 12. X Size holds the lines less one and Y
  // Size the columns less one, hence 14 and 19.
  const QStringList newValues = {"14", "19", "65535", "-1", "-3", "-2", "16", "12"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Text(kOld[i]), oldValues[i]) << kOld[i];
    EXPECT_EQ(Text(kNew[i]), newValues[i]) << kNew[i];
  }
  EXPECT_EQ(Text("WidthEdit"), "20");
  EXPECT_EQ(Text("HeightEdit"), "15");
  EXPECT_EQ(FindControl<TUpDown>("SPFix", "XUpDown")->Position(), -3);
  EXPECT_EQ(FindControl<TUpDown>("SPFix", "YUpDown")->Position(), -2);

  // The column guide runs through stored column 3 (canvas x 10), the row guide through stored
  // line 2 (canvas y 7), each the whole view long and one pixel wide.
  for (int along : {0, 30, 263}) {
    EXPECT_EQ(View(10, along), kAqua) << along;
    EXPECT_EQ(View(along, 7), kAqua) << along;
  }
  // Stored column 3 covers x 9 to 11, so the pixels on both sides of the guide keep the image's
  // colour.
  EXPECT_EQ(View(9, 20), Block());
  EXPECT_EQ(View(11, 20), Block());
  EXPECT_EQ(View(20, 6), Block());
  EXPECT_EQ(View(20, 8), Block());
  EXPECT_EQ(View(59, 44), Block()) << "the last stored pixel's block";
}

TEST_F(HeaderFix, ShowAtTheOriginAndAtTheWindowsBounds) {
  Show(2);
  EXPECT_FALSE(MemoLines().join('\n').contains("SP Icon"));
  EXPECT_EQ(Text("NewRightEdit"), "3");
  EXPECT_EQ(Text("NewBottomEdit"), "2");
  // With Left and Top at 0 both guides run at canvas 1, and they go on beyond the picture, which
  // covers only 12 x 9 canvas pixels.
  EXPECT_EQ(View(1, 100), kAqua);
  EXPECT_EQ(View(100, 1), kAqua);

  Show(3);  // Left -100 and Top 481 are inside the window
  EXPECT_EQ(MemoLines().last(), "cols 2, lines 1");
  EXPECT_EQ(Text("OldLeftEdit"), "-100");
  // Image 4 has Left 642 and image 5 has Top -101, each outside what Show accepts, while their
  // other values are harmless.
  for (int n : {4, 5}) {
    Show(n);
    EXPECT_EQ(MemoLines().last(), QString("No image #%1").arg(n));
    EXPECT_EQ(Text("OldLeftEdit"), "-100") << "the edits keep the last image shown";
    EXPECT_EQ(Text("OldTopEdit"), "481");
  }
}

TEST_F(HeaderFix, UpDownsMoveTheGuidesAndStopAtTheirBounds) {
  struct Case {
    const char* upDown;
    UpDownDirection arrow;
    int first, last;  // New Left and Right, or Top and Bottom, before the click
    int wantFirst, wantLast;
  };
  // A click moves both edits of a pair by one, so the size of the box stays: -3 and 16 become -4
  // and 15. The horizontal Up lowers the numbers and the vertical Up raises them. The left arrow
  // is also stopped by a Left above 0, as 5 and 10 show, whereas the vertical Up goes on from 0 to
  // 1.
  const std::vector<Case> cases = {
      {"XUpDown", UpDownDirection::Up, -3, 16, -4, 15},    // right arrow: guide one column right
      {"XUpDown", UpDownDirection::Down, -3, 16, -2, 17},  // left arrow: one column left
      {"XUpDown", UpDownDirection::Up, -3, 0, -3, 0},      // Right at 0 stops the right arrow
      {"XUpDown", UpDownDirection::Down, 0, 16, 0, 16},    // Left at 0 stops the left arrow
      {"XUpDown", UpDownDirection::Up, 5, 10, 4, 9},
      {"XUpDown", UpDownDirection::Down, 5, 10, 5, 10},
      {"YUpDown", UpDownDirection::Up, -2, 12, -1, 13},  // up arrow: guide one line up
      {"YUpDown", UpDownDirection::Down, -2, 12, -3, 11},
      {"YUpDown", UpDownDirection::Up, 0, 5, 1, 6},
  };
  for (const Case& c : cases) {
    const bool column = std::string(c.upDown) == "XUpDown";
    Show(1);  // guides back at column 3 and line 2
    const char* firstEdit = column ? "NewLeftEdit" : "NewTopEdit";
    const char* lastEdit = column ? "NewRightEdit" : "NewBottomEdit";
    // The handler works from the text of the edits and not from the up-down's position: Show has
    // set that to -3, yet a Left of 5 becomes 4.
    Edit(firstEdit)->setText(QString::number(c.first));
    Edit(lastEdit)->setText(QString::number(c.last));
    ClickArrow(c.upDown, c.arrow);
    const std::string what = std::string(c.upDown) + " from " + std::to_string(c.first);
    EXPECT_EQ(Text(firstEdit), QString::number(c.wantFirst)) << what;
    EXPECT_EQ(Text(lastEdit), QString::number(c.wantLast)) << what;
    const int guide = 3 * std::abs(c.wantFirst) + 1;
    // Canvas 20 lies inside the picture and off the other guide, which runs at x 10 or y 7, so
    // only the guide under test can colour this pixel.
    EXPECT_EQ(column ? View(guide, 20) : View(20, guide), kAqua) << what;
    // The guide left where it stood before the click is erased (stored column or line |first|).
    const int erased = 3 * std::abs(c.first) + 1;
    // A click that was stopped leaves the guide in place, and then nothing has been erased.
    if (erased != guide) {
      EXPECT_EQ(column ? View(erased, 20) : View(20, erased), Block()) << what;
    }
  }

  // An up-down at its own bound gives no click.
  Show(1);
  FindControl<TUpDown>("SPFix", "YUpDown")->SetPosition(1000);
  ClickArrow("YUpDown", UpDownDirection::Up);
  EXPECT_EQ(Text("NewTopEdit"), "-2");
}

TEST_F(HeaderFix, UpDownsRefuseTextThatIsNoWholeNumberBeforeTouchingAnything) {
  Show(1);
  Edit("NewLeftEdit")->setText("abc");
  QString text = ErrorTextOf([] { ClickArrow("XUpDown", UpDownDirection::Up); });
  EXPECT_TRUE(text.contains("New Left") && text.contains("abc")) << text.toStdString();
  // Right holds a valid number and still does not move: both edits are read before either is
  // changed.
  EXPECT_EQ(Text("NewRightEdit"), "16");
  EXPECT_EQ(View(10, 20), kAqua) << "the guide was not erased";

  Edit("NewBottomEdit")->setText("1.5");
  text = ErrorTextOf([] { ClickArrow("YUpDown", UpDownDirection::Down); });
  // New Left still holds "abc" here, but the vertical up-down complains about its own pair.
  EXPECT_TRUE(text.contains("New Bottom") && text.contains("1.5")) << text.toStdString();
  EXPECT_EQ(Text("NewTopEdit"), "-2");
  EXPECT_EQ(View(20, 7), kAqua);
}

TEST_F(HeaderFix, WriteReplacesOnlyTheHeaderOfTheImageNumberedOnTheMainWindow) {
  Show(1);
  const Bytes before = ReadFileBytes(shp_);
  // Image 1's values are never written over image 2: Write needs Show for the new number first.
  MainForm->ImageEdit->setText("2");
  // The main window now says 2 while the header fix window still holds image 1.
  EXPECT_EQ(ErrorTextOf([] { ClickButton("WriteBtn", "SPFix"); }),
            "Click Show for image #2 before writing its header.");
  EXPECT_EQ(ReadFileBytes(shp_), before);
  ClickButton("MagShowBtn", "SPFix");
  // 4464 is 0x1170, stored low byte first as 0x70, 0x11; the Bottom of -12 becomes F4 FF FF FF.
  // The offsets swap the signed and unsigned spelling of the stored bits to show that both are
  // taken.
  const QStringList values = {"4464", "19", "-1", "65535", "0", "0", "16", "-12"};
  for (int i = 0; i < 8; ++i) Edit(kNew[i])->setText(values[i]);
  ClickButton("WriteBtn", "SPFix");

  const Bytes after = ReadFileBytes(shp_);
  ASSERT_EQ(after.size(), before.size());
  // This is 8 bytes of file head, five directory entries of 8 bytes, image 1's header of 24 bytes
  // and its 15 lines of 3 codes: 8 + 40 + 24 + 45 = 117.
  const size_t at = 8 + 5 * 8 + 24 + 15 * 3;  // image 2 follows image 1's header and lines
  // Byte 16 is the low byte of image 2's offset in its directory entry; 117 fits in that one byte.
  ASSERT_EQ(before[16], at);
  // -1 and 65535 are both all ones.
  const Bytes header = {0x70, 0x11, 19, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,
                        0,    0,    0,  0, 16,   0,    0,    0,    0xF4, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Bytes(after.begin() + at, after.begin() + at + 24), header);
  Bytes expected = before;
  std::copy(header.begin(), header.end(), expected.begin() + at);
  EXPECT_EQ(after, expected) << "nothing but the 24 header bytes changes";
  EXPECT_EQ(Text("OldXSizeEdit"), QString::number(before[at] | before[at + 1] << 8))
      << "the Old edits keep the header as Show read it";
}

TEST_F(HeaderFix, WriteRefusesNumbersItCannotUseAndWritesNothing) {
  Show(1);
  const Bytes before = ReadFileBytes(shp_);
  // The file has images 1 to 5, so 0, 6 and -1 are out of range; the others are no number, no text
  // at all, and a number too large for 32 bits.
  for (const char* number : {"0", "6", "-1", "x1", "", "99999999999"}) {
    MainForm->ImageEdit->setText(number);
    EXPECT_FALSE(ErrorTextOf([] { ClickButton("WriteBtn", "SPFix"); }).isEmpty()) << number;
  }
  MainForm->ImageEdit->setText("6");
  EXPECT_EQ(ErrorTextOf([] { ClickButton("WriteBtn", "SPFix"); }), "No image #6");
  MainForm->ImageEdit->setText("x1");
  EXPECT_TRUE(ErrorTextOf([] { ClickButton("WriteBtn", "SPFix"); }).contains("\"x1\""));

  MainForm->ImageEdit->setText("1");
  Edit("NewTopEdit")->setText("2 3");
  EXPECT_TRUE(ErrorTextOf([] { ClickButton("WriteBtn", "SPFix"); }).contains("New Top"));
  // A 16-bit field refuses what it cannot hold, with the core's words, rather than cut it.
  Edit("NewTopEdit")->setText("2");
  // New Top is valid again by now, so the X Size is the only value left to refuse.
  Edit("NewXSizeEdit")->setText("99999");
  EXPECT_EQ(ErrorTextOf([] { ClickButton("WriteBtn", "SPFix"); }),
            "X Size 99999 does not fit its 16-bit field (-32768 to 65535); nothing was written.");
  // Compared once at the end, this covers all the refusals above.
  EXPECT_EQ(ReadFileBytes(shp_), before);
}

TEST_F(HeaderFix, ShowAndWriteSayWhenTheFileIsGone) {
  Show(1);
  // The program keeps the file loaded, but Show and Write both open it again by its path.
  std::filesystem::remove(shp_);
  const QString message = Q("Could not open file " + shp_);
  EXPECT_EQ(ErrorTextOf([] { ClickButton("MagShowBtn", "SPFix"); }), message);
  MainForm->ImageEdit->setText("1");
  EXPECT_EQ(ErrorTextOf([] { ClickButton("WriteBtn", "SPFix"); }), message);
  EXPECT_FALSE(FileExists(shp_)) << "Write creates no file";
}

TEST_F(HeaderFix, WriteRefusesAFileChangedSinceItWasLoaded) {
  Show(1);
  Bytes changed = ReadFileBytes(shp_);
  // One byte more at the end leaves every header and image as it was, and Write must notice the
  // change all the same.
  changed.push_back(0);
  dir_.Write("sp.shp", changed);
  MainForm->ImageEdit->setText("1");
  EXPECT_EQ(ErrorTextOf([] { ClickButton("WriteBtn", "SPFix"); }),
            Q("File " + shp_ +
              " has changed since it was loaded; load it again. Nothing was "
              "written."));
  // The changed file must stay as it is, with neither the new header nor the old contents put
  // back.
  EXPECT_EQ(ReadFileBytes(shp_), changed);
}

}  // namespace
}  // namespace kestrup::testing
