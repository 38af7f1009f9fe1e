// The edit road on the real windows: export an image as a bitmap, load a bitmap, convert it,
// replace or append it, and every failure the user can meet on the way.
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/file_output.h"
#include "edit_fixture.h"
#include "support/shp_images.h"

namespace kestrup::testing {
namespace {

namespace fs = std::filesystem;

// Joins four bytes, lowest first: 128, 2, 0, 0 gives 128 + 2 * 256 = 640. The top byte is made
// unsigned before its shift, so a value of 128 or more is not shifted into the sign bit of an int.
// Nothing checks the range, so callers need at least four bytes from `at` on.
int32_t LongAt(const Bytes& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                              static_cast<uint32_t>(b[at + 3]) << 24);
}

// Each test starts with units.shp loaded in a fresh folder. The usual road is export, LoadBmpBtn,
// CvtBmpBtn, then InsertBtn or AddBtn; conversion leaves New_shp.sdf and New_shp.shp in the
// folder, and the last step builds Bignew.shp from the loaded file and that record.
class EditRoad : public ProgramInFolder {
 protected:
  void SetUp() override {
    // The base comes first: it moves into the folder and creates the main window whose button
    // LoadShp clicks.
    ProgramInFolder::SetUp();
    shp_ = dir_.Write("units.shp", EditRoadImages());
    LoadShp(shp_);
  }

  // Shows image n, saves it as a bitmap, loads that bitmap and converts it.
  void ConvertImage(int n) {
    // The selection stays on n, so an InsertBtn click that follows replaces image n unless the
    // test sets another position.
    ShowImage(n);
    const std::string bmp = dir_.Path("image" + std::to_string(n) + ".bmp");
    ClickWithFile("WriteBmpBtn", bmp);
    ClickWithFile("LoadBmpBtn", bmp);
    ClickButton("CvtBmpBtn");
  }

  // Reads whatever ShpForm shows at the moment: after CvtBmpBtn that is the converted image, no
  // longer the one from the loaded file.
  std::vector<uint32_t> ShownPixels(int width, int height) {
    return Pixels("ShpForm", "ShpImage", width, height);
  }

  // Replacing and appending both write here, so units.shp itself stays as it was.
  std::string Big() const { return dir_.Path("Bignew.shp"); }

  std::string shp_;
};

TEST_F(EditRoad, AnEditedImageComesBackWithTheSamePixelsFromBignew) {
  // Image 3 is noted before anything is edited, because it lies behind image 2 and has to be found
  // again after the replacement.
  ShowImage(3);
  const std::vector<uint32_t> third = ShownPixels(5, 5);
  ShowImage(2);
  const std::vector<uint32_t> shown = ShownPixels(6, 4);
  const std::string bmp = dir_.Path("image2.bmp");
  ClickWithFile("WriteBmpBtn", bmp);
  Bytes bytes = ReadFileBytes(bmp);
  ASSERT_EQ(bytes.size(), 54u + 20 * 4);  // rows of 18 pixel bytes padded to 20

  // In a paint program the user adds a pixel of palette colour 7 at column 5 of line 3, the
  // bitmap's first row; the box then grows to the frame's edge.
  const Rgb paint = State().FullPal[7];
  bytes[54 + 5 * 3] = paint.b;
  bytes[54 + 5 * 3 + 1] = paint.g;
  bytes[54 + 5 * 3 + 2] = paint.r;
  dir_.Write("image2.bmp", bytes);

  ClickWithFile("LoadBmpBtn", bmp);
  ASSERT_TRUE(IsEnabled("CvtBmpBtn"));
  EXPECT_TRUE(FindForm("BmpForm")->isVisible());
  std::vector<uint32_t> edited = shown;
  // The same pixel in the list from Pixels, which runs from the top down: 3 * 6 + 5 = 23, the last
  // of the 24 entries.
  edited[3 * 6 + 5] = PackColor(paint);
  EXPECT_EQ(Pixels("BmpForm", "BmpImage", 6, 4), edited);

  EXPECT_FALSE(IsEnabled("InsertBtn"));
  ClickButton("CvtBmpBtn");
  ASSERT_TRUE(IsEnabled("InsertBtn"));
  EXPECT_TRUE(IsEnabled("AddBtn"));
  EXPECT_EQ(ShownPixels(6, 4), edited) << "the converted image's preview";
  const Bytes record = ReadFileBytes(dir_.Path("New_shp.sdf"));
  ASSERT_GT(record.size(), 24u);
  // The expected size is taken from the record just read, plus a fixed 16 + 4 + 1020 = 1040 bytes
  // around it.
  EXPECT_EQ(ReadFileBytes(dir_.Path("New_shp.shp")).size(), 16 + record.size() + 4 + 255 * 4);

  ClickButton("InsertBtn");  // image 2 is still selected
  ASSERT_TRUE(FileExists(Big()));
  // Loading the output makes the next pixels come from Bignew.shp and not from the preview that
  // was still on the window.
  LoadShp(Big());
  ShowImage(2);
  EXPECT_EQ(ShownPixels(6, 4), edited);
  ShowImage(3);
  EXPECT_EQ(ShownPixels(5, 5), third) << "the image behind keeps its pixels and palette block";
}

TEST_F(EditRoad, ExportDialogIsSetForBitmapsAndRemembersTheFolder) {
  ShowImage(1);
  // The answer is armed before the click, since the click does not return until the modal dialog
  // has closed.
  auto seen = CancelNextFileDialog();
  ClickButton("WriteBmpBtn");
  ASSERT_TRUE(seen->seen);
  EXPECT_EQ(seen->title, "Save Windows Bitmap");
  EXPECT_EQ(seen->filters,
            QStringList({"Bitmaps (*.BMP)", "PNG pictures (*.PNG)", "All files (*)"}));
  EXPECT_EQ(State().BmpDir, "") << "a cancelled dialog changes nothing";
  EXPECT_EQ(State().BmpHeaderTemplate.width, 0);

  fs::create_directory(dir_.path() / "pics");
  const std::string bmp = dir_.Path("pics/one");  // the default extension is added, lower case
  ClickWithFile("WriteBmpBtn", bmp);
  // Image 1 is 4 x 3 pixels: its rows of 12 bytes are already a multiple of 4 and need no padding,
  // which makes 54 + 36 = 90 bytes.
  EXPECT_EQ(ReadFileBytes(bmp + ".bmp").size(), 54u + 12 * 3);
  EXPECT_EQ(State().BmpDir, dir_.Path("pics/"));

  seen = CancelNextFileDialog();
  ClickButton("SaveCollageBtn");
  // The picture save starts in the folder the bitmap export left behind. The dialog reports it
  // without the closing slash that BmpDir keeps.
  EXPECT_EQ(seen->directory, Q(dir_.Path("pics")));
  EXPECT_EQ(seen->filters,
            QStringList({"Windows Bitmaps (*.BMP)", "PNG pictures (*.PNG)", "All files (*)"}));
}

// Cancels the next modal dialog and tells the cursor shape the application showed while it was
// up (nothing when the dialog never came).
std::shared_ptr<std::optional<Qt::CursorShape>> CancelNextDialogNotingTheCursor() {
  // The empty optional stands for a dialog that never came, which keeps that case apart from a
  // plain arrow cursor.
  auto shape = std::make_shared<std::optional<Qt::CursorShape>>();
  // The timer polls until a modal dialog comes and has no time limit, so arm this just before a
  // click that opens one.
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, shape] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      // The cursor is read while the dialog is still up, because the command may put it back once
      // the dialog closes. A null override means the ordinary arrow.
      const QCursor* cursor = QApplication::overrideCursor();
      *shape = cursor ? cursor->shape() : Qt::ArrowCursor;
      // Stopped before the dialog is rejected, so the timer cannot fire again and cancel a later
      // dialog.
      timer->stop();
      timer->deleteLater();
      dialog->reject();
    }
  });
  timer->start();
  return shape;
}

TEST_F(EditRoad, BitmapExportAndImportShowTheHourglassThePictureSaveDoesNot) {
  ShowImage(1);
  const std::vector<std::pair<const char*, Qt::CursorShape>> cases = {
      {"WriteBmpBtn", Qt::WaitCursor},
      {"LoadBmpBtn", Qt::WaitCursor},
      {"SaveCollageBtn", Qt::ArrowCursor}};
  for (const auto& [button, shape] : cases) {
    auto seen = CancelNextDialogNotingTheCursor();
    ClickButton(button);
    // An empty optional equals no shape, so this also fails when the dialog did not come.
    EXPECT_EQ(*seen, shape) << button;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << button << " puts the cursor back";
  }
}

TEST_F(EditRoad, PictureSaveWritesTheWholeShpImageWindow) {
  ShowImage(1);
  const std::string bmp = dir_.Path("window.bmp");
  ClickWithFile("SaveCollageBtn", bmp);
  const Bytes bytes = ReadFileBytes(bmp);
  // A row is 640 * 3 = 1920 bytes, a multiple of 4, so there is no padding: 54 + 1920 * 480 =
  // 921654.
  ASSERT_EQ(bytes.size(), 54u + 640 * 3 * 480);
  // Width and height stand at bytes 18 and 22 of a bitmap file; the positive height means that the
  // rows run from the bottom up.
  EXPECT_EQ(LongAt(bytes, 18), 640);
  EXPECT_EQ(LongAt(bytes, 22), 480);
  // The first row is the window's bottom line, all aqua; the last row starts with the image.
  EXPECT_EQ(Bytes(bytes.begin() + 54, bytes.begin() + 57), Bytes({255, 255, 0}));
  const Rgb c = State().FullPal[20];
  const size_t top = 54 + 479 * 640 * 3;
  EXPECT_EQ(Bytes(bytes.begin() + top, bytes.begin() + top + 3), Bytes({c.b, c.g, c.r}));
  EXPECT_EQ(State().BmpDir, dir_.Path(""));
}

TEST_F(EditRoad, SavesThatCannotOpenTheirFileSaySo) {
  ShowImage(1);
  for (const char* button : {"WriteBmpBtn", "SaveCollageBtn"}) {
    const std::string bmp = dir_.Path("missing/x.bmp");
    // Two answers wait at once here, one for the file dialog and one for the error box. Each looks
    // for its own dialog type, so neither takes the other's.
    EXPECT_EQ(ErrorTextOf([&] { ClickWithFile(button, bmp); }), Q("Could not open bmp file " + bmp))
        << button;
    EXPECT_FALSE(FileExists(bmp));
  }
}

TEST_F(EditRoad, WritesThatFailAtTheCloseSaySoAndLeaveTheEarlierFile) {
  // Converted before the faults are switched on, as conversion writes files too and InsertBtn and
  // AddBtn need it to have succeeded.
  ConvertImage(1);
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  dir_.Write("Bignew.shp", earlier);
  SetOutputFaultsForTesting({-1, true});  // every file fails as it is closed
  const std::string bmp = dir_.Path("again.bmp");
  const QString exportText = ErrorTextOf([&] { ClickWithFile("WriteBmpBtn", bmp); });
  // Asked about the Bignew.shp that is there, the user has it overwritten.
  const QString replaceText = ErrorTextOf([] {
    // The question and the error are both message boxes. The armed answers tell them apart by
    // object name, so the order in which they were armed does not matter.
    AnswerNextQuestion("Overwrite");
    ClickButton("InsertBtn");
  });
  const QString appendText = ErrorTextOf([] {
    AnswerNextQuestion("Overwrite");
    ClickButton("AddBtn");
  });
  // Cleared before the checks, so that none of them can leave the test with the fault still set.
  SetOutputFaultsForTesting({-1, false});
  EXPECT_EQ(exportText, Q(WriteFailedMessage(bmp)));
  EXPECT_FALSE(FileExists(bmp));
  for (const QString& text : {replaceText, appendText}) {
    // Just the start is compared, which leaves open which of the written files the message names.
    EXPECT_TRUE(text.startsWith("Could not write file ")) << text.toStdString();
  }
  EXPECT_EQ(ReadFileBytes(Big()), earlier);
}

TEST_F(EditRoad, BitmapLoadsThatFailLeaveConversionOffAndSaySo) {
  const std::string missing = dir_.Path("gone.bmp");
  // Passed straight to DropBmpFile, so no file dialog has to accept a path that does not exist.
  EXPECT_EQ(ErrorTextOf([&] { MainForm->DropBmpFile(Q(missing)); }),
            Q("Could not open " + missing + "."));
  EXPECT_EQ(CanvasPixel("BmpForm", "BmpImage", 0, 0), kSilver) << "cleared before the open";

  const std::string junk = dir_.Write("junk.bmp", Bytes(10, 'x'));
  EXPECT_TRUE(ErrorTextOf([&] {
                ClickWithFile("LoadBmpBtn", junk);
              }).startsWith(Q("Cannot read " + junk + ": ")));
  EXPECT_FALSE(IsEnabled("CvtBmpBtn"));
  EXPECT_FALSE(FindForm("BmpForm")->isVisible());
}

TEST_F(EditRoad, ASmallerBitmapIsDrawnOnSilver) {
  const std::array<uint8_t, 3> red{200, 10, 10};
  const std::array<uint8_t, 3> blue{10, 10, 200};
  // The larger bitmap is loaded first: if the picture were not cleared in between, its red would
  // show to the right of and below the small one.
  const std::string big = dir_.Write("big.bmp", Bmp24(std::vector(4, std::vector(6, red))));
  const std::string small = dir_.Write("small.bmp", Bmp24({{blue, red, blue}, {red, blue, red}}));
  ClickWithFile("LoadBmpBtn", big);
  ClickWithFile("LoadBmpBtn", small);
  const uint32_t r = PackColor({200, 10, 10});
  const uint32_t b = PackColor({10, 10, 200});
  EXPECT_EQ(Pixels("BmpForm", "BmpImage", 4, 3),
            std::vector<uint32_t>(
                {b, r, b, kSilver, r, b, r, kSilver, kSilver, kSilver, kSilver, kSilver}));
}

TEST_F(EditRoad, ConversionKeepsToTheImportedSizeAfterAnExportInBetween) {
  const std::array<uint8_t, 3> red{200, 10, 10};
  const std::string bmp = dir_.Write("small.bmp", Bmp24(std::vector(2, std::vector(3, red))));
  ClickWithFile("LoadBmpBtn", bmp);
  ShowImage(2);
  // This export handles a 6 x 4 image after the 3 x 2 bitmap was loaded, so sizes kept from the
  // export would give 3 and 5 in the checks below instead of 1 and 2.
  ClickWithFile("WriteBmpBtn", dir_.Path("six_by_four.bmp"));
  ClickButton("CvtBmpBtn");
  const Bytes record = ReadFileBytes(dir_.Path("New_shp.sdf"));
  ASSERT_GE(record.size(), 24u);
  EXPECT_EQ(record[0], 1) << "LastLine of a 2-line bitmap";
  EXPECT_EQ(record[2], 2) << "LastCol of a 3-column bitmap";
}

TEST_F(EditRoad, ConversionFailuresSaySoAndLeaveReplacingOff) {
  // This colour counts as transparent in conversion, so a bitmap made of nothing else has no box
  // to convert.
  const std::array<uint8_t, 3> key{255, 225, 225};
  ClickWithFile("LoadBmpBtn", dir_.Write("clear.bmp", Bmp24({{key, key}})));
  EXPECT_TRUE(ErrorTextOf([] { ClickButton("CvtBmpBtn"); }).contains("no opaque pixel"));

  ShowImage(1);
  ClickWithFile("WriteBmpBtn", dir_.Path("one.bmp"));
  ClickWithFile("LoadBmpBtn", dir_.Path("one.bmp"));
  struct Case {
    std::string blocked;  // made a folder, so no file can be written there
    std::string message;
  };
  // One file is blocked at a time. In the second case New_shp.sdf can still be written, and a
  // conversion that fails that late must leave InsertBtn and AddBtn off as well.
  const std::vector<Case> cases = {
      {dir_.Path("New_shp.sdf"), "Could not open " + dir_.Path("New_shp.sdf") + "."},
      {dir_.Path("New_shp.shp"), "Could not open file New_shp.shp."},
  };
  for (const Case& c : cases) {
    fs::create_directory(c.blocked);
    ClickButton("ViewPalBtn");
    EXPECT_EQ(ErrorTextOf([] { ClickButton("CvtBmpBtn"); }), Q(c.message));
    EXPECT_EQ(CanvasPixel("ShpForm", "ShpImage", 0, 0), PackColor(State().FullPal[20]))
        << "the converted image is shown all the same";
    fs::remove(c.blocked);
  }
  EXPECT_FALSE(IsEnabled("InsertBtn"));
  EXPECT_FALSE(IsEnabled("AddBtn"));
}

TEST_F(EditRoad, ReplacingAndAppendingSayWhichFileCouldNotBeOpened) {
  ConvertImage(1);
  ASSERT_TRUE(IsEnabled("InsertBtn"));
  const std::string record = dir_.Path("New_shp.sdf");
  const std::string scratch = dir_.Path("~temp.shp");
  const std::string aside = dir_.Path("aside");
  struct Case {
    std::string path;
    bool asFolder;  // true: a folder stands where the file is written; false: the file is gone
  };
  // The first two files are read, so they are moved away; the last two are written, so a folder
  // takes their place. Each case is undone before the next, so the message can name one culprit
  // only.
  for (const Case& c :
       {Case{record, false}, Case{shp_, false}, Case{scratch, true}, Case{Big(), true}}) {
    if (c.asFolder) {
      // An earlier round may have left a file here; removing a path that does not exist does
      // nothing.
      fs::remove(c.path);
      fs::create_directory(c.path);
    } else {
      fs::rename(c.path, aside);
    }
    for (const char* button : {"InsertBtn", "AddBtn"}) {
      EXPECT_EQ(ErrorTextOf([&] { ClickButton(button); }), Q("Could not open file " + c.path + "."))
          << button;
      // Asks for a regular file because in the last case a folder stands at this very path.
      EXPECT_FALSE(fs::is_regular_file(Big())) << button << " " << c.path;
    }
    if (c.asFolder) {
      fs::remove(c.path);
    } else {
      fs::rename(aside, c.path);
    }
  }
}

TEST_F(EditRoad, UseOldHeaderKeepsTheReplacedImagesHeader) {
  // A picture of image 2's frame whose lines 1 and 2 are opaque across the whole width: as many
  // lines as image 2's old header asks for, in another box.
  const std::array<uint8_t, 3> key = {255, 225, 225}, red = {171, 0, 0};
  const std::vector<std::array<uint8_t, 3>> clear(6, key), opaque(6, red);
  ClickWithFile("LoadBmpBtn", dir_.Write("wide.bmp", Bmp24({clear, opaque, opaque, clear})));
  ClickButton("CvtBmpBtn");
  const Bytes original = ReadFileBytes(shp_);
  const Bytes record = ReadFileBytes(dir_.Path("New_shp.sdf"));
  // The table starts at byte 8 and has 8 bytes per image, so image 2's entry is at 16.
  const size_t at = static_cast<size_t>(LongAt(original, 8 + 8));  // image 2's offset
  const Bytes oldHeader(original.begin() + at, original.begin() + at + 24);
  const Bytes newHeader(record.begin(), record.begin() + 24);
  // With equal headers both rounds below would pass whatever the box does.
  ASSERT_NE(oldHeader, newHeader);
  for (bool ticked : {true, false}) {
    MainForm->HeaderCB->setChecked(ticked);
    MainForm->ImageUpDown->SetPosition(2);
    if (!ticked) AnswerNextQuestion("Overwrite");  // the first round's Bignew.shp
    ClickButton("InsertBtn");
    const Bytes out = ReadFileBytes(Big());
    // The offset is read from the output's own table, so the check does not assume that the image
    // stayed where it was.
    const size_t outAt = static_cast<size_t>(LongAt(out, 8 + 8));
    ASSERT_GE(out.size(), outAt + record.size());
    EXPECT_EQ(Bytes(out.begin() + outAt, out.begin() + outAt + 24), ticked ? oldHeader : newHeader);
    EXPECT_EQ(Bytes(out.begin() + outAt + 24, out.begin() + outAt + record.size()),
              Bytes(record.begin() + 24, record.end()))
        << "the lines come from the new record";
  }
}

TEST_F(EditRoad, AppendedImagesShowAfterReloadingAndOnTheLoadedFileItself) {
  ShowImage(1);
  const std::vector<uint32_t> first = ShownPixels(4, 3);
  // Both appends below use the one record made here; loading Bignew.shp in between does not call
  // for a new conversion.
  ConvertImage(1);
  ClickButton("AddBtn");
  LoadShp(Big());
  EXPECT_TRUE(MemoLines().contains("4 Icons"));
  ShowImage(4);
  EXPECT_EQ(ShownPixels(4, 3), first)
      << "converted for the full palette, the new entry names no block (not image 3's)";

  // Bignew.shp is loaded now: appending rewrites it and the new fifth image can be chosen at once.
  ClickButton("AddBtn");
  // Checked without loading again: three images came from units.shp and two were appended.
  EXPECT_EQ(MainForm->ImageUpDown->Max(), 5);
  MainForm->FullPalCB->setChecked(true);
  ShowImage(5);
  EXPECT_EQ(ShownPixels(4, 3), first);
  MainForm->FullPalCB->setChecked(false);
  ShowImage(3);
  EXPECT_EQ(CanvasPixel("ShpForm", "ShpImage", 0, 0), PackColor({40, 80, 120}))
      << "image 3 still finds its palette block";
  LoadShp(Big());
  EXPECT_TRUE(MemoLines().contains("5 Icons"));
}

TEST_F(EditRoad, ReplacingInTheLoadedFileItselfGoesOnWithItsNewTable) {
  ShowImage(2);
  const std::vector<uint32_t> second = ShownPixels(6, 4);
  ShowImage(3);
  const std::vector<uint32_t> third = ShownPixels(5, 5);
  // Converted for the full palette, in which image 1 is shown: a record 6 bytes longer than its.
  MainForm->FullPalCB->setChecked(true);
  ConvertImage(3);
  // The preview of the converted record, which images 1 and 2 must match after their replacement.
  const std::vector<uint32_t> converted = ShownPixels(5, 5);
  MainForm->FullPalCB->setChecked(false);
  // A link under another name that leads to Bignew.shp makes the output the loaded file too.
  fs::copy_file(shp_, Big());
  const std::string alias = dir_.Path("alias.shp");
  fs::create_symlink(Big(), alias);
  LoadShp(alias);
  // Set explicitly, since ConvertImage had selected image 3.
  MainForm->ImageUpDown->SetPosition(1);
  ClickButton("InsertBtn");
  ShowImage(3);
  EXPECT_EQ(ShownPixels(5, 5), third) << "image 3 and its palette block moved";
  ShowImage(2);
  EXPECT_EQ(ShownPixels(6, 4), second);
  ShowImage(1);
  EXPECT_EQ(ShownPixels(5, 5), converted);

  // Offsets left from before the first replacement would now point to the wrong places, so this
  // round shows that the table in memory was renewed.
  MainForm->ImageUpDown->SetPosition(2);
  ClickButton("InsertBtn");  // a second replacement, on the refreshed table
  // Loaded under its real name, so the pixels are checked against the file on disk and not against
  // what the program remembered.
  LoadShp(Big());
  ShowImage(2);
  EXPECT_EQ(ShownPixels(5, 5), converted);
  ShowImage(3);
  EXPECT_EQ(ShownPixels(5, 5), third);
}

using Drops = ProgramInFolder;

TEST_F(Drops, BitmapsAndPalettesLoadAsIfChosen) {
  const std::array<uint8_t, 3> red{200, 10, 10};
  const std::string bmp = dir_.Write("dropped.bmp", Bmp24({{red}}));
  const std::string text = "JASC-PAL\n0100\n2\n10 20 30\n40 50 60\n";
  const std::string pal = dir_.Write("dropped.pal", Bytes(text.begin(), text.end()));
  // No shape file is loaded in this fixture, so the button being enabled later is the work of the
  // dropped palette.
  ASSERT_FALSE(IsEnabled("ViewPalBtn"));
  for (const std::string& path : {bmp, pal}) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(path))});
    // A drop goes to the window that accepted the drag when it entered.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(MainForm, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(MainForm, &drop);
    EXPECT_TRUE(drop.isAccepted()) << path;
  }
  EXPECT_TRUE(IsEnabled("CvtBmpBtn"));
  EXPECT_EQ(CanvasPixel("BmpForm", "BmpImage", 0, 0), PackColor({200, 10, 10}));
  EXPECT_EQ(State().BmpDir, dir_.Path(""));
  // Entries count from 0, so index 1 is the second colour line of the file.
  EXPECT_EQ(State().FullPal[1], (Rgb{40, 50, 60}));
  EXPECT_TRUE(IsEnabled("ViewPalBtn"));

  const std::string gone = dir_.Path("gone.pal");
  EXPECT_EQ(ErrorTextOf([&] { MainForm->DropPalFile(Q(gone)); }),
            Q("Could not open file " + gone + "."));
}

TEST_F(EditRoad, ReplacingAndAppendingRefuseAFileChangedSinceItWasLoaded) {
  ConvertImage(1);
  Bytes changed = ReadFileBytes(shp_);
  // One extra byte at the end is enough to count as a change, though all the images are still
  // intact.
  changed.push_back(0);
  dir_.Write("units.shp", changed);
  const QString message =
      Q("File " + shp_ + " has changed since it was loaded; load it again. Nothing was written.");
  for (const char* button : {"InsertBtn", "AddBtn"}) {
    EXPECT_EQ(ErrorTextOf([&] { ClickButton(button); }), message) << button;
    EXPECT_FALSE(FileExists(Big())) << button;
  }
  EXPECT_EQ(ReadFileBytes(shp_), changed);
  // Loaded again, the file can be rewritten.
  LoadShp(shp_);
  // The record converted before the refusal is still usable; loading the file again is all that
  // was needed.
  ClickButton("AddBtn");
  EXPECT_TRUE(FileExists(Big()));
}

}  // namespace
}  // namespace kestrup::testing
