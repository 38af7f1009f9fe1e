#include "app/main_presenter.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/places.h"
#include "core/bmp_file.h"
#include "core/byte_source.h"
#include "core/conversion_target.h"
#include "core/palette_file.h"
#include "core/paths.h"
#include "core/program_text.h"
#include "core/reasons.h"
#include "core/record_check.h"
#include "core/shp_encoder.h"
#include "core/shp_load.h"
#include "core/shp_rewrite.h"
#include "core/whole_number.h"
#include "picture/image_io.h"

namespace kestrup {

namespace fs = std::filesystem;

namespace {

// The up-down's range before any file is loaded.
constexpr int kNoFileMaxNumber = 3000;
// A remembered folder is offered only when it holds more than a bare drive or separator.
constexpr size_t kShortestOfferedDir = 3;
// The picture is brought up to date on screen after every tenth line it draws.
constexpr int kLinesPerUpdate = 10;

constexpr const char* kShpTitle = "Shp Image";
constexpr const char* kBmpTitle = "Bmp Image";

std::string Offered(const std::string& dir) {
  return dir.size() >= kShortestOfferedDir ? dir : std::string();
}

// The full path of a file, as the "Wrote" lines name it.
std::string FullPath(const std::string& path) {
  std::error_code error;
  fs::path full = fs::absolute(FsPath(path), error);
  if (error) return path;
  return Utf8Path(full.lexically_normal().make_preferred());
}

// Draws BmpFrame's width x height pixels onto the picture, line by line from the top, so that it
// builds up visibly.
void DrawPicture(Canvas& picture, const WorkingState& state, int width, int height) {
  for (int line = 0; line < height; ++line) {
    for (int col = 0; col < width; ++col)
      picture.SetPixel(col, line, PackColor(state.BmpFrame.At(col, line)));
    if (line % kLinesPerUpdate == 0) picture.Update();
  }
  picture.Update();
}

}  // namespace

MainPresenter::MainPresenter(WorkingState& state, MainView& view) : state_(state), view_(view) {}

void MainPresenter::Start(const std::vector<std::string>& arguments) {
  const StartArguments start = ReadStartArguments(arguments);
  state_.ExeDir = start.programDir;
  // Beside the program unless an ordinary user cannot write there (an installed program).
  const std::string scratch = ScratchFolder(start.programDir, view_.UserDataFolder());
  state_.NewImagePath = scratch + FileNamePart(state_.NewImagePath);
  state_.TempShpPath = scratch + FileNamePart(state_.TempShpPath);
  paletteDir_ = start.programDir;
  startShpFile_ = start.shpFile;
  enabled_ = EnabledActions::AtStart();
  for (size_t i = 0; i < kActionCount; ++i) {
    const auto action = static_cast<Action>(i);
    view_.SetActionEnabled(action, enabled_[action]);
  }
  rangeMax_ = kNoFileMaxNumber;
  view_.SetImageRange(1, rangeMax_);
  SetNumber(1);
  // A start-up palette that is missing or does not open is not reported.
  if (start.paletteFile.empty() || !ReadPaletteFile(state_, start.paletteFile).status) return;
  SetOption(Option::kFullPalette, true);
  view_.SetOptionChecked(Option::kFullPalette, true);
  Note(AppEvent::kPaletteLoaded);
}

void MainPresenter::LoadStartShpFile() {
  if (!startShpFile_.empty()) LoadShpPath(startShpFile_);
}

void MainPresenter::Note(AppEvent event) {
  const EnabledActions before = enabled_;
  enabled_ = enabled_.After(event);
  for (size_t i = 0; i < kActionCount; ++i) {
    const auto action = static_cast<Action>(i);
    if (enabled_[action] != before[action]) view_.SetActionEnabled(action, enabled_[action]);
  }
}

bool MainPresenter::Fails(const Status& status, const std::string& detail) {
  if (status.ok) return false;
  view_.ShowError(status.message, detail);
  return true;
}

void MainPresenter::SetOption(Option option, bool checked) {
  options_[static_cast<size_t>(option)] = checked;
}

bool MainPresenter::OptionChecked(Option option) const {
  return options_[static_cast<size_t>(option)];
}

PaintHooks MainPresenter::Hooks() const {
  return PaintHooks{[this] { view_.ProcessMessages(); }, [this] { return state_.CancelFlag; }};
}

ReportSink MainPresenter::MemoSink() const {
  return [this](const std::string& line) { view_.AddMemoLine(line); };
}

void MainPresenter::ReportWritten(const std::string& path) {
  view_.AddMemoLine("Wrote " + FullPath(path));
}

Status MainPresenter::ImageNumber(int* number) {
  const std::optional<int32_t> value = ParseWholeNumber(view_.ImageNumberText(), true);
  if (!value) {
    // What is no number at all gives way to the number last shown in the edit.
    SetNumber(lastNumber_);
    *number = lastNumber_;
    return Status::Ok();
  }
  // A number the file does not hold is refused as typed; the edit keeps it.
  if (*value < 1 || *value > rangeMax_) return Status::Fail(NoImageLine(*value));
  lastNumber_ = *value;
  *number = *value;
  return Status::Ok();
}

Status MainPresenter::TypedImageNumber(int* number) {
  const std::string text = view_.ImageNumberText();
  if (!ParseWholeNumber(text, true))
    return Status::Fail(NotWholeNumberMessage("The image number", text));
  return ImageNumber(number);
}

void MainPresenter::SetNumber(int number) {
  lastNumber_ = number;
  view_.SetImageNumber(number);
}

void MainPresenter::ShowShpViewer(const std::string& what) {
  view_.ShpViewer().Present(what.empty() ? kShpTitle : std::string(kShpTitle) + " - " + what);
}

void MainPresenter::ClearShpPicture() {
  // Whatever is drawn next is no collage to pick from (the collage sets its tiles after).
  collageTiles_.clear();
  ClearView(view_.ShpViewer().Picture(), kAqua);
}

std::string MainPresenter::ImageTitle(int number) const {
  return FileNamePart(state_.ShpFileName) + " #" + std::to_string(number);
}

void MainPresenter::LoadShp() {
  FileRequest request;
  request.kind = FileRequest::Kind::kOpen;
  request.title = "Load shp file";
  request.filter = kShpOpenFilter;
  request.startDir = Offered(state_.ShpDir);
  // The dialog proposes the loaded shp file, never a file of another kind.
  request.name = FileNamePart(state_.LoadedPath);
  const std::optional<std::string> path = view_.AskPath(request);
  if (path) LoadShpPath(*path);
}

bool MainPresenter::LoadShpKeepingOnFailure(const std::string& path) {
  // A file that does not open leaves the loaded one, its label and its tables as they were.
  const WorkingState& s = state_;
  const std::string keptName = s.ShpFileName, keptDir = s.ShpDir, keptOut = s.OutShpName;
  const std::string keptLoaded = s.LoadedPath;
  const FileStamp keptStamp = s.LoadedStamp;
  view_.ClearMemo();
  const LoadOutcome outcome = LoadShpFile(state_, path, MemoSink());
  if (!outcome.status) {
    state_.ShpFileName = keptName;
    state_.ShpDir = keptDir;
    state_.OutShpName = keptOut;
    state_.LoadedPath = keptLoaded;
    state_.LoadedStamp = keptStamp;
    view_.ShowError(outcome.status.message, ReadReason(path));
    return false;
  }
  pathLabel_ = EditingCaption(path);
  view_.SetPathLabel(pathLabel_);
  if (outcome.refused) return false;
  if (std::optional<ByteSource> in = ByteSource::OpenFile(path)) {
    const std::string warning = DamageWarning(state_, in->Size());
    if (!warning.empty()) view_.AddMemoLine(warning);
  }
  Note(AppEvent::kShpLoaded);
  rangeMax_ = std::max(state_.ImageCount(), 1);
  view_.SetImageRange(1, rangeMax_);
  SetNumber(1);
  return true;
}

void MainPresenter::LoadShpPath(const std::string& path) { LoadShpKeepingOnFailure(path); }

void MainPresenter::Show() {
  int number = 0;
  if (Fails(ImageNumber(&number))) return;
  state_.CancelFlag = false;
  ShowShpViewer(ImageTitle(number));
  const ShowOutcome outcome =
      DecodeForShow(state_, number, OptionChecked(Option::kFullPalette), MemoSink());
  if (Fails(outcome.status) || !outcome.decoded) return;
  ClearShpPicture();
  PaintFrame(view_.ShpViewer().Picture(), state_, Hooks());
  // Also after a stopped paint: the counts are those of the decoded image.
  view_.AddMemoLine(DecodedLine(state_));
  Note(AppEvent::kImageShown);
}

void MainPresenter::Collage() {
  int number = 0;
  if (Fails(ImageNumber(&number))) return;
  state_.CancelFlag = false;
  ClearShpPicture();
  ShowShpViewer(FileNamePart(state_.ShpFileName) + " from #" + std::to_string(number));
  const CollageOutcome outcome =
      PaintCollage(view_.ShpViewer().Picture(), state_, number, OptionChecked(Option::kFullPalette),
                   Hooks(), MemoSink());
  collageTiles_ = outcome.tiles;
  if (Fails(outcome.status)) return;
  if (outcome.stoppedAt > 0)
    view_.AddMemoLine("Stopped at image #" + std::to_string(outcome.stoppedAt));
  if (outcome.finished) Note(AppEvent::kCollageFinished);
}

void MainPresenter::ShowPalette() {
  ClearShpPicture();
  ShowShpViewer("palette");
  PaintPaletteGrid(view_.ShpViewer().Picture(), state_);
  Note(AppEvent::kPaletteShown);
}

void MainPresenter::LoadPalette() {
  FileRequest request;
  request.kind = FileRequest::Kind::kOpen;
  request.title = "Load color palette";
  request.filter = kPaletteOpenFilter;
  request.startDir = paletteDir_;
  const std::optional<std::string> path = view_.AskPath(request);
  if (path) LoadPalettePath(*path);
}

void MainPresenter::LoadPalettePath(const std::string& path) {
  paletteDir_ = DirWithSeparator(path);
  const PaletteReadOutcome outcome = ReadPaletteFile(state_, path);
  if (Fails(outcome.status, ReadReason(path))) return;
  view_.AddMemoLine("Palette " + FileNamePart(path) + ", " + std::to_string(outcome.colours) +
                    " colours");
  Note(AppEvent::kPaletteLoaded);
}

std::optional<std::string> MainPresenter::AskPictureSavePath(const char* title,
                                                             const char* filter) {
  FileRequest request;
  request.kind = FileRequest::Kind::kSave;
  request.title = title;
  request.filter = filter;
  request.startDir = Offered(state_.BmpDir);
  request.defaultExt = "bmp";
  request.overwritePrompt = true;
  std::optional<std::string> path = view_.AskPath(request);
  if (path) state_.BmpDir = DirWithSeparator(*path);
  return path;
}

void MainPresenter::ExportImage() {
  const std::optional<std::string> path =
      AskPictureSavePath("Save Windows Bitmap", kImageSaveFilter);
  if (path && !Fails(picture::WriteShpImageFile(state_, *path))) ReportWritten(*path);
}

void MainPresenter::SaveView() {
  const std::optional<std::string> path =
      AskPictureSavePath("Save collage as bitmap", kViewSaveFilter);
  if (path && !Fails(picture::WriteCanvasFile(view_.ShpViewer().Picture(), *path)))
    ReportWritten(*path);
}

void MainPresenter::LoadPicture() {
  FileRequest request;
  request.kind = FileRequest::Kind::kOpen;
  request.title = "Load bitmap";
  request.filter = kPictureOpenFilter;
  request.startDir = Offered(state_.BmpDir);
  request.name = pictureName_;
  const std::optional<std::string> path = view_.AskPath(request);
  if (path) LoadPicturePath(*path);
}

void MainPresenter::LoadPicturePath(const std::string& path) {
  Canvas& picture = view_.BmpViewer().Picture();
  ClearView(picture, kSilver);
  state_.BmpDir = DirWithSeparator(path);
  const BmpReadOutcome outcome = picture::ReadImageFile(state_, path);
  if (Fails(outcome.status, ReadReason(path))) return;
  pictureName_ = FileNamePart(path);
  view_.BmpViewer().Present(std::string(kBmpTitle) + " - " + pictureName_);
  DrawPicture(picture, state_, outcome.width, outcome.height);
  view_.AddMemoLine("Picture " + pictureName_ + ", " + std::to_string(outcome.width) + " x " +
                    std::to_string(outcome.height));
  Note(AppEvent::kPictureLoaded);
}

void MainPresenter::Convert() {
  state_.CancelFlag = false;
  // With a file loaded the picture is converted for the image whose number the edit holds: its
  // palette (unless "Use Full Pal" is ticked), and its indices where the picture shows its
  // colours unpainted. With none, for the full palette.
  const bool noFlash = OptionChecked(Option::kNoFlash);
  std::optional<int> number;
  if (!state_.LoadedPath.empty()) {
    int n = 0;
    if (Fails(ImageNumber(&n))) return;
    number = n;
  }
  ConversionTarget target;
  if (Fails(TargetFor(state_, number, OptionChecked(Option::kFullPalette), noFlash, &target)))
    return;
  // The conversion keeps its own copy of the header, the record and the palette, so a handler
  // that runs while the preview paints cannot change what is written.
  const Conversion conversion = ConvertBitmap(state_, target);
  if (Fails(conversion.status)) return;
  convertedFor_ =
      ConvertedFor{state_.ShpFileName, number.value_or(0), !conversion.palette.fullPalette};
  const std::string recordPath = state_.NewImagePath;
  ShowShpViewer(pictureName_ + " converted");
  ClearShpPicture();
  PaintFrame(view_.ShpViewer().Picture(), state_, Hooks());
  if (Fails(WriteRecordFile(conversion.record, recordPath), WriteReason(recordPath))) return;
  ReportWritten(recordPath);
  if (Fails(WriteOneImageShp(conversion.record, conversion.palette, NewShpName),
            WriteReason(NewShpName)))
    return;
  ReportWritten(NewShpName);
  Note(AppEvent::kConverted);
}

bool MainPresenter::ReadyToRewrite() {
  const std::string output = state_.OutShpName;
  std::error_code error;
  // Only a file of its own is asked about; whatever else stands there is the write's to refuse.
  if (!fs::is_regular_file(FsPath(output), error) || SameFile(output, state_.ShpFileName))
    return true;
  Question question;
  question.title = "Kestrup";
  question.text = std::string(BigNewName) +
                  " already exists. Apply this change to it, keeping its earlier changes?";
  question.buttons = {std::string("Apply to ") + BigNewName, "Overwrite", "Cancel"};
  question.defaultButton = 0;
  question.cancelButton = 2;
  const int answer = view_.Ask(question);
  if (answer == 1) return true;
  if (answer != 0) return false;
  // Bignew.shp becomes the loaded file; a record converted for an image of the file it was made
  // from names the same image there.
  const bool forLoaded = convertedFor_ && convertedFor_->file == state_.ShpFileName;
  const int number = lastNumber_;
  if (!LoadShpKeepingOnFailure(output)) return false;
  if (forLoaded) convertedFor_->file = state_.ShpFileName;
  // The image number stays the one the change is for.
  if (number <= rangeMax_) SetNumber(number);
  view_.AddMemoLine("Editing " + FileNamePart(output) + " with its earlier changes");
  return true;
}

void MainPresenter::Replace() {
  int number = 0;
  if (Fails(ImageNumber(&number))) return;
  if (!ReadyToRewrite()) return;
  const bool oldHeader = OptionChecked(Option::kOldHeader);
  if (Fails(CheckRecordForSplice(state_, state_.NewImagePath, number, oldHeader))) return;
  const RewritePaths paths = PathsFromState(state_);
  if (Fails(ReplaceImage(state_, number, paths, oldHeader))) return;
  ReportWritten(paths.output);
  view_.AddMemoLine("Replaced image #" + std::to_string(number));
}

void MainPresenter::Append() {
  if (!ReadyToRewrite()) return;
  if (Fails(CheckRecordForSplice(state_, state_.NewImagePath, 0, false))) return;
  const std::optional<int32_t> palette = AppendedPaletteOffset(state_, convertedFor_);
  const RewritePaths paths = PathsFromState(state_);
  if (Fails(AppendImage(state_, paths, palette))) return;
  ReportWritten(paths.output);
  // Bignew.shp holds one image more than the file it was made from; after appending to the
  // loaded file itself its tables were read again.
  const int appended =
      SameFile(paths.output, state_.ShpFileName) ? state_.ImageCount() : state_.ImageCount() + 1;
  view_.AddMemoLine("Appended image #" + std::to_string(appended));
  // The new last image can be chosen, shown and replaced.
  if (state_.ImageCount() > rangeMax_) {
    rangeMax_ = state_.ImageCount();
    view_.SetImageRange(1, rangeMax_);
  }
}

void MainPresenter::Stop() { state_.CancelFlag = true; }

void MainPresenter::Help() { view_.ShowHelp(FindHelpFile(kHelpFileName, state_.ExeDir), "intro"); }

std::string AboutText() {
  return std::string("PG Kestrup\nthe shp file editor, ") + VersionText +
         "\nfor the sprites of Panzer General\nand Steel Panthers";
}

void MainPresenter::About() { view_.ShowAbout("About PG Kestrup", AboutText()); }

void MainPresenter::HeaderFix() { view_.OpenHeaderFix(); }

bool MainPresenter::Drop(const std::string& path) {
  switch (DropKindOf(path)) {
    case DropKind::kShp:
      LoadShpPath(path);
      return true;
    case DropKind::kPicture:
      LoadPicturePath(path);
      return true;
    case DropKind::kPalette:
      LoadPalettePath(path);
      return true;
    case DropKind::kNone:
      break;
  }
  return false;
}

void MainPresenter::Pick(int x, int y, bool twice) {
  const auto tile = std::find_if(collageTiles_.begin(), collageTiles_.end(),
                                 [&](const CollageTile& t) { return t.Contains(x, y); });
  if (tile == collageTiles_.end()) return;
  SetNumber(tile->number);
  if (twice) Show();
}

void MainPresenter::StepImage(bool up) {
  const std::optional<int32_t> typed = ParseWholeNumber(view_.ImageNumberText(), true);
  const int64_t from = typed ? *typed : lastNumber_;
  SetNumber(static_cast<int>(std::clamp<int64_t>(from + (up ? 1 : -1), 1, rangeMax_)));
}

void MainPresenter::NumberEntered() {
  if (enabled_[Action::kShow]) Show();
}

}  // namespace kestrup
