// The edit road of the main window: bitmap export and import, conversion, replace and append.
#include <QCheckBox>
#include <optional>
#include <string>

#include "bmp_form.h"
#include "core/bmp_file.h"
#include "core/canvas.h"
#include "core/conversion_target.h"
#include "core/palette_file.h"
#include "core/paths.h"
#include "core/program_text.h"
#include "core/record_check.h"
#include "core/shp_encoder.h"
#include "core/shp_rewrite.h"
#include "forms.h"
#include "main_form.h"
#include "platform/error_box.h"
#include "platform/file_dialog.h"
#include "platform/image_control.h"
#include "platform/speed_button.h"
#include "platform/std_text.h"
#include "platform/up_down.h"
#include "platform/wait_cursor.h"
#include "shp_form.h"

namespace kestrup {

namespace {

constexpr const char* kBmpSaveFilter = "Bitmaps (*.bmp)|*.BMP|All files (*.*)|*.*";
constexpr const char* kPictureSaveFilter = "Windows Bitmaps (*.bmp)|*.BMP|All files (*.*)|*.*";
constexpr const char* kBmpOpenFilter = "Windows Bitmap (*.bmp) | *.BMP";
// The picture is brought up to date on screen after every tenth line it draws.
constexpr int kLinesPerUpdate = 10;

// A remembered directory is offered only when it holds more than a bare drive or separator.
void OfferDirectory(TFileDialog* dialog, const std::string& dir) {
  if (dir.size() > 2) dialog->InitialDir = FromStd(dir);
}

// Draws BmpFrame's width x height pixels onto the picture, line by line from the top, so that it
// builds up visibly.
void DrawBitmap(TImage& picture, const WorkingState& state, int width, int height) {
  for (int line = 0; line < height; ++line) {
    for (int col = 0; col < width; ++col) {
      picture.SetPixel(col, line, PackColor(state.BmpFrame.At(col, line)));
    }
    if (line % kLinesPerUpdate == 0) picture.Update();
  }
  picture.Update();
}

}  // namespace

// Fills the whole Bmp Image picture with silver and shows it at once.
void TMainForm::ClearBmpView() {
  TImage& picture = *BmpForm->BmpImage;
  picture.SetBrushColor(kSilver);
  picture.FillRect(0, 0, picture.Width(), picture.Height());
  picture.Update();
}

// Saves the current image as a 24-bit bitmap in the file the user picks.
void TMainForm::WriteBmpBtnClick() {
  TWaitCursor wait;
  WorkingState& state = State();
  OfferDirectory(SaveDialog1, state.BmpDir);
  SaveDialog1->Filter = kBmpSaveFilter;
  SaveDialog1->DefaultExt = "BMP";
  SaveDialog1->Title = "Save Windows Bitmap";
  if (!SaveDialog1->Execute(this)) return;
  const std::string path = ToStd(SaveDialog1->FileName);
  state.BmpDir = DirWithSeparator(path);
  if (!ReportFailure(WriteShpImageBmp(state, path))) ReportWritten(path);
}

// Saves the whole Shp Image picture (an image, a collage or the palette) as a bitmap.
void TMainForm::SaveImageBtnClick() {
  WorkingState& state = State();
  OfferDirectory(SaveDialog1, state.BmpDir);
  SaveDialog1->FileName.clear();
  SaveDialog1->Filter = kPictureSaveFilter;
  SaveDialog1->DefaultExt = "BMP";
  SaveDialog1->Title = "Save collage as bitmap";
  if (!SaveDialog1->Execute(this)) return;
  const std::string path = ToStd(SaveDialog1->FileName);
  state.BmpDir = DirWithSeparator(path);
  if (!ReportFailure(WriteCanvasBmp(*ShpForm->ShpImage, path))) ReportWritten(path);
}

// Lets the user pick a bitmap and loads it as a drop would.
void TMainForm::LoadBmpBtnClick() {
  TWaitCursor wait;
  OfferDirectory(OpenDialog1, State().BmpDir);
  OpenDialog1->Filter = kBmpOpenFilter;
  OpenDialog1->Title = "Load bitmap";
  if (!OpenDialog1->Execute(this)) return;
  DropBmpFile(OpenDialog1->FileName);
}

// Reads the bitmap into BmpFrame and draws it in the Bmp Image window; a refused file is shown
// in the error box and changes nothing but the cleared picture and BmpDir.
void TMainForm::DropBmpFile(const QString& path) {
  TWaitCursor wait;
  WorkingState& state = State();
  ClearBmpView();
  const std::string chosen = ToStd(path);
  state.BmpDir = DirWithSeparator(chosen);
  const BmpReadOutcome outcome = ReadBmpFile(state, chosen);
  if (ReportFailure(outcome.status)) return;
  BmpForm->show();
  BmpForm->raise();
  DrawBitmap(*BmpForm->BmpImage, state, outcome.width, outcome.height);
  CvtBmpBtn->setEnabled(true);
}

// Reads the palette file into FullPal and CurPal.
void TMainForm::DropPalFile(const QString& path) {
  const std::string chosen = ToStd(path);
  if (ReportFailure(ReadPaletteFile(State(), chosen).status)) return;
  ViewPalBtn->setEnabled(true);
}

// Converts the loaded bitmap, shows the result and writes the record and the one-image file;
// replacing and appending become possible once both are written.
void TMainForm::CvtBmpBtnClick() {
  TWaitCursor wait;
  WorkingState& state = State();
  state.CancelFlag = false;
  // With a file loaded the picture is converted for the image whose number stands in ImageEdit:
  // its palette (unless "Use Full Pal" is ticked), and its indices where the picture shows its
  // colours unpainted. With none, for the full palette.
  const bool noFlash = SPNoFlashCB->isChecked();
  const int number = ImageUpDown->Position();
  ConversionTarget target = FullPaletteTarget(state.FullPal, noFlash);
  if (!state.ShpFileName.empty() && state.HoldsImage(number) &&
      ReportFailure(TargetForImage(state, number, FullPalCB->isChecked(), noFlash, &target)))
    return;
  // The conversion keeps its own copy of the header, the record and the palette, so a handler
  // that runs while the preview paints cannot change what is written.
  const Conversion conversion = ConvertBitmap(state, target);
  if (ReportFailure(conversion.status)) return;
  convertedFor_ = {state.ShpFileName, number, !conversion.palette.fullPalette};
  const std::string recordPath = state.NewImagePath;
  ShowShpForm();
  ClearShpView();
  PaintFrame();
  if (ReportFailure(WriteRecordFile(conversion.record, recordPath))) return;
  ReportWritten(recordPath);
  if (ReportFailure(WriteOneImageShp(conversion.record, conversion.palette, NewShpName))) return;
  ReportWritten(NewShpName);
  InsertBtn->setEnabled(true);
  AddBtn->setEnabled(true);
}

// Writes Bignew.shp beside the loaded file with the selected image replaced by the converted one.
void TMainForm::InsertBtnClick() {
  TWaitCursor wait;
  WorkingState& state = State();
  const int number = ImageUpDown->Position();
  const bool oldHeader = HeaderCB->isChecked();
  if (ReportFailure(CheckRecordForSplice(state, state.NewImagePath, number, oldHeader))) return;
  const RewritePaths paths = PathsFromState(state);
  if (!ReportFailure(ReplaceImage(state, number, paths, oldHeader))) ReportWritten(paths.output);
}

// Writes Bignew.shp beside the loaded file with the converted image appended.
void TMainForm::AddBtnClick() {
  TWaitCursor wait;
  WorkingState& state = State();
  if (ReportFailure(CheckRecordForSplice(state, state.NewImagePath, 0, false))) return;
  // The new entry names the palette the record was converted for: that image's block, or none
  // for the full palette. A record made for a block of another file keeps the old rule (the
  // block of the image that was last).
  std::optional<int32_t> palette;
  const int n = convertedFor_.number;
  if (!convertedFor_.ownBlock)
    palette = 0;
  else if (convertedFor_.file == state.ShpFileName && state.HoldsImage(n))
    palette = state.PaletteOffsets[static_cast<size_t>(n)];
  const RewritePaths paths = PathsFromState(state);
  if (ReportFailure(AppendImage(state, paths, palette))) return;
  ReportWritten(paths.output);
  // After appending to the loaded file itself its tables were read again: the new last image can
  // be chosen, shown and replaced.
  if (state.ImageCount() > ImageUpDown->Max()) ImageUpDown->SetMax(state.ImageCount());
}

}  // namespace kestrup
