// The palette buttons: loading a Paintshop palette and the swatch grid in the Shp Image window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/canvas.h"
#include "forms.h"
#include "gui_test_support.h"
#include "main_form.h"
#include "platform/file_dialog.h"
#include "platform/speed_button.h"

namespace kestrup::testing {
namespace {

// Checks the palette buttons by writing small palette files, starting the program, pressing the
// buttons and reading the result back from the program's state, the message memo and the pixels of
// the Shp Image window. Loading fills FullPal and CurPal, and the swatch grid is then drawn from
// CurPal, so the display tests blacken or replace CurPal before they press the button. Answers to
// dialogs and message boxes are prepared before the click that opens them.
uint32_t ShpPixel(int x, int y) { return CanvasPixel("ShpForm", "ShpImage", x, y); }

// A palette file of `n` entries: entry i is `colors[i]` when given, black otherwise.
std::string WritePalette(const TempDir& dir, const std::string& name, int n,
                         const std::map<int, Rgb>& colors) {
  const std::string path = dir.Path(name);
  std::ofstream out(path);
  out << "JASC-PAL\n0100\n" << n << "\n";
  for (int i = 0; i < n; ++i) {
    const auto it = colors.find(i);
    const Rgb c = it == colors.end() ? Rgb{} : it->second;
    // The casts make the components print as decimal numbers; a byte-sized component would be
    // streamed as a character.
    out << int(c.r) << " " << int(c.g) << " " << int(c.b) << "\n";
  }
  // The stream is closed on leaving the function, so the caller gets the path of a complete file.
  return path;
}

TEST(LoadPalette, ReadsTheChosenFileFromTheProgramFolderAndEnablesTheDisplay) {
  TempDir dir;
  StartProgramPastSplash();
  const std::string pal = WritePalette(dir, "sixteen.pal", 16, {{3, Rgb{1, 2, 3}}});
  MainForm->OpenDialog1->FileName = "left-over.shp";
  auto dialog = AnswerNextFileDialog(QString::fromStdString(pal));
  ClickButton("LoadPalBtn");
  ASSERT_TRUE(dialog->accepted);
  EXPECT_EQ(dialog->proposedName, "") << "the file name is cleared";
  EXPECT_EQ(QDir(dialog->directory), QDir(QString::fromStdString(State().ExeDir)));
  EXPECT_EQ(dialog->filters, (QStringList{"Paintshop pal (*.PAL)", "All files (*)"}));
  EXPECT_EQ(State().FullPal[3], (Rgb{1, 2, 3}));
  EXPECT_EQ(State().CurPal[3], (Rgb{1, 2, 3}));
  // The file holds entries 0 to 15, so 16 is the first one that must keep its built-in colour.
  EXPECT_EQ(State().FullPal[16], kBuiltInFullPal[16]);
  EXPECT_TRUE(IsEnabled("ViewPalBtn"));
  EXPECT_FALSE(MainForm->FullPalCB->isChecked()) << "the check box is left alone";
  EXPECT_EQ(MemoLines(), (QStringList{"Welcome to ", "Kestrup the", "shp file editor",
                                      "Palette sixteen.pal, 16 colours"}));
}

TEST(LoadPalette, FileThatCannotBeOpenedGivesErrorBoxAndChangesNothing) {
  TempDir dir;
  StartProgramPastSplash();
  const std::string pal = WritePalette(dir, "gone.pal", 4, {{0, Rgb{9, 9, 9}}});
  // The file exists when it is chosen and is removed by the callback, so the failure comes from
  // opening it.
  auto dialog =
      AnswerNextFileDialog(QString::fromStdString(pal), [pal] { std::filesystem::remove(pal); });
  auto box = AnswerNextMessageBox();
  ClickButton("LoadPalBtn");
  ASSERT_TRUE(box->seen);
  EXPECT_EQ(box->title, "Sorry, an error!");
  EXPECT_EQ(box->text, QString::fromStdString("Could not open file " + pal + "."));
  EXPECT_EQ(State().FullPal, kBuiltInFullPal);
  EXPECT_FALSE(IsEnabled("ViewPalBtn"));
}

TEST(PaletteDisplay, PacksTheNonBlackEntriesBehindEntryZero) {
  TempDir dir;
  // Only entries 0, 5 and 9 are not black; CurPal holds nothing else.
  const Rgb c0{1, 2, 3}, c5{200, 0, 0}, c9{0, 0, 200};
  StartProgramPastSplash(
      {QString::fromStdString(WritePalette(dir, "three.pal", 10, {{0, c0}, {5, c5}, {9, c9}}))});
  // A file of ten entries leaves the built-in colours from 10 on, which would fill further cells.
  for (int i = 10; i < 256; ++i) State().CurPal[i] = Rgb{};
  ClickButton("ViewPalBtn");
  ASSERT_TRUE(FindForm("ShpForm")->isVisible());
  // Cells are 640 div 13 = 49 by 480 div 20 = 24 pixels.
  EXPECT_EQ(ShpPixel(0, 0), PackColor(c0));
  EXPECT_EQ(ShpPixel(48, 23), PackColor(c0));
  EXPECT_EQ(ShpPixel(49, 0), PackColor(c5));
  // Cell 2 spans x 98 to 146, so 147 starts the first empty cell.
  EXPECT_EQ(ShpPixel(98, 23), PackColor(c9));
  EXPECT_EQ(ShpPixel(147, 0), kAqua);
  EXPECT_EQ(ShpPixel(0, 24), kAqua);
  EXPECT_TRUE(IsEnabled("SaveCollageBtn"));
}

TEST(PaletteDisplay, BuiltInPaletteFillsTheGridRowByRow) {
  StartProgramPastSplash();
  State().CurPal = State().FullPal;
  // No palette file was loaded, so the button has to be enabled by hand.
  MainForm->ViewPalBtn->setEnabled(true);
  ClickButton("ViewPalBtn");
  // Entries 1..253 of the built-in palette are all coloured: cell k holds entry k.
  EXPECT_EQ(ShpPixel(0, 0), PackColor(kBuiltInFullPal[0]));
  EXPECT_EQ(ShpPixel(0, 24), PackColor(kBuiltInFullPal[13]));
  EXPECT_EQ(ShpPixel(49, 24), PackColor(kBuiltInFullPal[14]));
  // Entry 253 falls in column 6 of row 19, at pixel (294, 456).
  EXPECT_EQ(ShpPixel(253 % 13 * 49, 253 / 13 * 24), PackColor(kBuiltInFullPal[253]));
  EXPECT_EQ(ShpPixel(254 % 13 * 49, 254 / 13 * 24), kAqua) << "254 and 255 are never shown";
}

}  // namespace
}  // namespace kestrup::testing
