// What the main window's buttons do: each handler runs the core's operation and shows its outcome.
// windows.h comes first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "control_ids.h"
#include "core/bmp_file.h"
#include "core/conversion_target.h"
#include "core/palette_file.h"
#include "core/paths.h"
#include "core/program_text.h"
#include "core/record_check.h"
#include "core/shp_encoder.h"
#include "core/shp_load.h"
#include "core/shp_rewrite.h"
#include "forms.h"
#include "platform.h"
#include "text.h"

namespace kestrup::win32 {

namespace {

// Carries a file or an image number from the main window into the shared WorkingState and back out
// to the viewers, the memo and the disk. A handler gets its path from a dialog or a drop, passes
// it with State() to a core function, and leaves early when ReportFailure says the returned status
// is bad. On success it paints into ShpForm or BmpForm and enables buttons whose input now exists,
// which keeps conversion ahead of insert and add. Between clicks, collageTiles_ holds the tiles a
// click can pick and convertedFor_ the image a conversion was made for.
constexpr const char* kHelpFileName = "Kestrup.hlp";
constexpr const char* kShpFilter = "shp files (*.shp)| *.SHP| All files\t(*.*)|*.*";
constexpr const char* kPalFilter = "Paintshop pal (*.pal)|*.PAL|All files (*.*)|*.*";
constexpr const char* kBmpSaveFilter = "Bitmaps (*.bmp)|*.BMP|All files (*.*)|*.*";
constexpr const char* kPictureSaveFilter = "Windows Bitmaps (*.bmp)|*.BMP|All files (*.*)|*.*";
constexpr const char* kBmpOpenFilter = "Windows Bitmap (*.bmp) | *.BMP";
constexpr int kLinesPerUpdate = 10;

// Both dialogs outlive the call and are shared by several handlers, so filter, title and fileName
// have to be set or cleared before each Execute; a skipped one would show what the previous
// handler left.
FileDialog OpenDialog1;
FileDialog SaveDialog1{true, {}, {}, {}, {}, {}, true};

// A remembered directory is offered only when it holds more than a bare drive or separator.
void OfferDirectory(FileDialog& dialog, const std::string& dir) {
  // "C:" (two characters) is passed over and "C:\" (three) is taken. When dir is too short the
  // dialog keeps the directory an earlier handler gave it, for instance ExeDir from
  // LoadPalBtnClick.
  if (dir.size() > 2) dialog.initialDir = dir;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return s;
}

// Gives the lower-case text after the last dot, so callers can compare with plain "shp". A dot in
// a directory name does not count: in "C:\art.old\tank" the dot is at 6 and the last separator at
// 10, so the result is empty.
std::string Extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(path.substr(dot + 1));
}

std::string FullPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(Widen(path), ec);
  return ec ? path : Narrow(full.wstring());
}

}  // namespace

// True means that something failed and the user has been told, so callers use it as the condition
// for returning.
bool MainForm::ReportFailure(const Status& status) {
  if (status.ok) return false;
  ErrorBox(window_, status.message);
  return true;
}

void MainForm::ReportWritten(const std::string& path) { AddMemoLine("Wrote " + FullPath(path)); }

void MainForm::StartArguments(const std::vector<std::string>& arguments) {
  WorkingState& state = State();
  state.ExeDir = ProgramDir();
  // Beside the program unless an ordinary user cannot write there (an installed program).
  const std::string scratch = ScratchFolder(state.ExeDir);
  // The folder is put in front of the names already there, so this must run once only; a second
  // run would prefix them twice.
  state.NewImagePath = scratch + state.NewImagePath;
  state.TempShpPath = scratch + state.TempShpPath;
  // Of the next two arguments, one whose name ends in ".shp" is a file to load once every window
  // exists; the other one names the palette file.
  std::string palette;
  // Word 0 is the program itself, so words 1 and 2 are looked at. The first of each kind wins:
  // with "a.shp b.shp" the second is ignored and no palette is read.
  for (size_t i = 1; i < std::min<size_t>(arguments.size(), 3); ++i) {
    std::string& slot = Extension(arguments[i]) == "shp" ? startShpFile_ : palette;
    if (slot.empty()) slot = arguments[i];
  }
  // A start-up palette that is missing or does not open is not reported.
  if (palette.empty() || !ReadPaletteFile(state, palette).status) return;
  SetChecked(FullPalCB, true);
  Enable(ViewPalBtn);
}

void MainForm::LoadStartShpFile() {
  if (!startShpFile_.empty()) LoadShpPath(FullPath(startShpFile_));
}

void MainForm::ImageEditReturn() {
  SetImagePosition(ImagePosition());
  if (IsWindowEnabled(ShowBtn)) ShowBtnClick();
}

void MainForm::CollagePick(int x, int y, bool twice) {
  const auto tile = std::find_if(collageTiles_.begin(), collageTiles_.end(),
                                 [&](const CollageTile& t) { return t.Contains(x, y); });
  if (tile == collageTiles_.end()) return;
  SetImagePosition(tile->number);
  // A successful show empties collageTiles_ through ClearShpView, so tile must not be used after
  // this call.
  if (twice) ShowBtnClick();
}

// The tiles go together with the picture they describe; otherwise a click on a single image or the
// palette would still pick from the old collage.
void MainForm::ClearShpView() {
  collageTiles_.clear();
  ClearView(ShpForm->Picture(), kAqua);
}

void MainForm::ShowShpForm(const std::string& showing) {
  ShpForm->SetShowing(showing);
  ShpForm->ShowBeside(window_, 0);
}

void MainForm::ClearBmpView() {
  DibPicture& picture = BmpForm->Picture();
  picture.SetBrushColor(kSilver);
  picture.FillRect(0, 0, picture.Width(), picture.Height());
  picture.Update();
}

void MainForm::LoadShpBtnClick() {
  const WorkingState& state = State();
  OfferDirectory(OpenDialog1, state.ShpDir);
  OpenDialog1.filter = kShpFilter;
  OpenDialog1.title = "Load shp file";
  OpenDialog1.fileName.clear();
  if (!OpenDialog1.Execute(window_)) return;
  LoadShpPath(OpenDialog1.fileName);
}

void MainForm::LoadShpPath(const std::string& path) {
  SetEditCaption(EditingCaption(path));
  ClearMemo();
  const LoadOutcome outcome = LoadShpFile(State(), path, MemoSink());
  // A failed or refused load returns here, before the buttons, the range and the number change;
  // the caption and the memo have already changed by then.
  if (ReportFailure(outcome.status) || outcome.refused) return;
  for (HWND b : {ShowBtn, CollageBtn, ViewPalBtn}) Enable(b);
  SetImageRange(1, State().ImageCount());
  SetImagePosition(1);
}

void MainForm::ShowBtnClick() {
  WorkingState& state = State();
  // CancelBtnClick only raises this flag, so a Stop left over from earlier would otherwise still
  // be set when decoding and painting begin.
  state.CancelFlag = false;
  const int number = ImagePosition();
  ShowShpForm(FileNamePart(state.ShpFileName) + ", image #" + std::to_string(number));
  const ShowOutcome outcome = DecodeForShow(state, number, Checked(FullPalCB), MemoSink());
  if (ReportFailure(outcome.status) || !outcome.decoded) return;
  ClearShpView();
  PaintFrame(ShpForm->Picture(), state, Hooks());
  AddMemoLine(DecodedLine(state));
  Enable(WriteBmpBtn);
  Enable(SaveCollageBtn);
}

void MainForm::CollageBtnClick() {
  WorkingState& state = State();
  state.CancelFlag = false;
  ClearShpView();
  const int number = ImagePosition();
  ShowShpForm(FileNamePart(state.ShpFileName) + ", collage from image #" + std::to_string(number));
  const CollageOutcome outcome =
      PaintCollage(ShpForm->Picture(), state, number, Checked(FullPalCB), Hooks(), MemoSink());
  // Stored before the status is checked, so that whatever tiles a stopped or failed collage
  // returns can still be picked.
  collageTiles_ = outcome.tiles;
  if (ReportFailure(outcome.status)) return;
  if (outcome.finished) Enable(SaveCollageBtn);
}

void MainForm::LoadPalBtnClick() {
  OpenDialog1.initialDir = State().ExeDir;
  OpenDialog1.filter = kPalFilter;
  OpenDialog1.title = "Load color palette";
  OpenDialog1.fileName.clear();
  if (!OpenDialog1.Execute(window_)) return;
  DropPalFile(OpenDialog1.fileName);
}

void MainForm::DropPalFile(const std::string& path) {
  if (ReportFailure(ReadPaletteFile(State(), path).status)) return;
  Enable(ViewPalBtn);
}

void MainForm::ShowPaletteBtnClick() {
  ClearShpView();
  ShowShpForm("palette");
  PaintPaletteGrid(ShpForm->Picture(), State());
  Enable(SaveCollageBtn);
}

void MainForm::HelpBtnClick() { ShowHelp(window_, kHelpFileName, "intro"); }

void MainForm::AboutBtnClick() {
  const std::string text = std::string("PG Kestrup\nthe shp file editor, ") + VersionText +
                           "\nfor the sprites of Panzer General\nand Steel Panthers";
  MessageBoxW(window_, Widen(text).c_str(), kAboutCaption, MB_OK);
}

void MainForm::CancelBtnClick() { State().CancelFlag = true; }

void MainForm::SPFixBtnClick() {
  SPFix->ShowAndRaise();
  SetForegroundWindow(SPFix->Handle());
}

void MainForm::WriteBmpBtnClick() {
  WaitCursor wait;
  WorkingState& state = State();
  OfferDirectory(SaveDialog1, state.BmpDir);
  SaveDialog1.fileName.clear();
  SaveDialog1.filter = kBmpSaveFilter;
  SaveDialog1.defaultExt = "bmp";
  SaveDialog1.title = "Save Windows Bitmap";
  if (!SaveDialog1.Execute(window_)) return;
  const std::string path = SaveDialog1.fileName;
  state.BmpDir = DirWithSeparator(path);
  if (!ReportFailure(WriteShpImageBmp(state, path))) ReportWritten(path);
}

void MainForm::SaveImageBtnClick() {
  WorkingState& state = State();
  OfferDirectory(SaveDialog1, state.BmpDir);
  SaveDialog1.fileName.clear();
  SaveDialog1.filter = kPictureSaveFilter;
  SaveDialog1.defaultExt = "bmp";
  SaveDialog1.title = "Save collage as bitmap";
  if (!SaveDialog1.Execute(window_)) return;
  const std::string path = SaveDialog1.fileName;
  state.BmpDir = DirWithSeparator(path);
  if (!ReportFailure(WriteCanvasBmp(ShpForm->Picture(), path))) ReportWritten(path);
}

void MainForm::LoadBmpBtnClick() {
  WaitCursor wait;
  OfferDirectory(OpenDialog1, State().BmpDir);
  OpenDialog1.filter = kBmpOpenFilter;
  OpenDialog1.title = "Load bitmap";
  OpenDialog1.fileName.clear();
  if (!OpenDialog1.Execute(window_)) return;
  DropBmpFile(OpenDialog1.fileName);
}

void MainForm::DropBmpFile(const std::string& path) {
  WaitCursor wait;
  WorkingState& state = State();
  ClearBmpView();
  state.BmpDir = DirWithSeparator(path);
  const BmpReadOutcome outcome = ReadBmpFile(state, path);
  if (ReportFailure(outcome.status)) return;
  BmpForm->SetShowing(FileNamePart(path));
  BmpForm->ShowBeside(window_, 1);
  DibPicture& picture = BmpForm->Picture();
  for (int line = 0; line < outcome.height; ++line) {
    for (int col = 0; col < outcome.width; ++col) {
      picture.SetPixel(col, line, PackColor(state.BmpFrame.At(col, line)));
    }
    if (line % kLinesPerUpdate == 0) picture.Update();
  }
  picture.Update();
  Enable(CvtBmpBtn);
}

void MainForm::CvtBmpBtnClick() {
  WaitCursor wait;
  WorkingState& state = State();
  state.CancelFlag = false;
  const bool noFlash = Checked(SPNoFlashCB);
  const int number = ImagePosition();
  // With no loaded file, or a number the file does not hold, this full palette target stands;
  // otherwise TargetForImage is given target to fill in for that image. The order of the &&
  // matters: ReportFailure may be reached only when both tests before it pass.
  ConversionTarget target = FullPaletteTarget(state.FullPal, noFlash);
  if (!state.ShpFileName.empty() && state.HoldsImage(number) &&
      ReportFailure(TargetForImage(state, number, Checked(FullPalCB), noFlash, &target)))
    return;
  const Conversion conversion = ConvertBitmap(state, target);
  if (ReportFailure(conversion.status)) return;
  // Kept for AddBtnClick, which may run after another shp file is loaded or the number has changed
  // and still needs to know what this conversion was made for.
  convertedFor_ = {state.ShpFileName, number, !conversion.palette.fullPalette};
  const std::string recordPath = state.NewImagePath;
  ShowShpForm("converted bitmap");
  ClearShpView();
  PaintFrame(ShpForm->Picture(), state, Hooks());
  if (ReportFailure(WriteRecordFile(conversion.record, recordPath))) return;
  ReportWritten(recordPath);
  if (ReportFailure(WriteOneImageShp(conversion.record, conversion.palette, NewShpName))) return;
  ReportWritten(NewShpName);
  // Reached only when both files are written, since InsertBtnClick and AddBtnClick take the record
  // from NewImagePath.
  Enable(InsertBtn);
  Enable(AddBtn);
}

void MainForm::InsertBtnClick() {
  WaitCursor wait;
  WorkingState& state = State();
  const int number = ImagePosition();
  const bool oldHeader = Checked(HeaderCB);
  if (ReportFailure(CheckRecordForSplice(state, state.NewImagePath, number, oldHeader))) return;
  const RewritePaths paths = PathsFromState(state);
  if (!ReportFailure(ReplaceImage(state, number, paths, oldHeader))) ReportWritten(paths.output);
}

void MainForm::AddBtnClick() {
  WaitCursor wait;
  WorkingState& state = State();
  if (ReportFailure(CheckRecordForSplice(state, state.NewImagePath, 0, false))) return;
  // There are three cases. A conversion to the full palette passes 0; one made with an image's own
  // palette passes that image's offset if the same file is still loaded and holds it; otherwise
  // palette stays empty and AppendImage gets no offset.
  std::optional<int32_t> palette;
  const int n = convertedFor_.number;
  if (!convertedFor_.ownBlock)
    palette = 0;
  else if (convertedFor_.file == state.ShpFileName && state.HoldsImage(n))
    palette = state.PaletteOffsets[static_cast<size_t>(n)];
  const RewritePaths paths = PathsFromState(state);
  if (ReportFailure(AppendImage(state, paths, palette))) return;
  ReportWritten(paths.output);
  int32_t low = 0;
  int32_t high = 0;
  SendMessageW(ImageUpDown, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
               reinterpret_cast<LPARAM>(&high));
  // The range is only ever widened here: with a high of 40 and 41 images it becomes 1 to 41, while
  // a range that already reaches the count is not touched.
  if (state.ImageCount() > high) SetImageRange(1, state.ImageCount());
}

void MainForm::Drop(const std::string& path) {
  const std::string ext = Extension(path);
  if (ext == "shp") {
    LoadShpPath(path);
  } else if (ext == "bmp") {
    DropBmpFile(path);
  } else if (ext == "pal") {
    DropPalFile(path);
  }
}

}  // namespace kestrup::win32
