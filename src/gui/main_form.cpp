/*
 * Builds the main window and turns its buttons, keys, dropped files and collage clicks into calls
 * on the core, which work on the one WorkingState that State() returns. The constructor makes the
 * controls, connects them and then runs FormCreate, which sets the paths, starts the splash and
 * reads the start-up arguments. The viewer windows are created after this one, so the handlers
 * reach them through the global pointers and the constructor must not touch them. Painting lets
 * queued events run through Hooks(), so another handler can run in the middle of a paint; Stop
 * Process works that way, by setting CancelFlag. Buttons start disabled where their input is
 * missing and are enabled by the handler that supplies it.
 */
#include "main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <utility>

#include "artwork.h"
#include "bmp_form.h"
#include "core/canvas.h"
#include "core/palette_file.h"
#include "core/paths.h"
#include "core/program_text.h"
#include "core/shp_load.h"
#include "forms.h"
#include "platform/error_box.h"
#include "platform/file_dialog.h"
#include "platform/help_viewer.h"
#include "platform/image_control.h"
#include "platform/scratch_folder.h"
#include "platform/speed_button.h"
#include "platform/std_text.h"
#include "platform/up_down.h"
#include "shp_form.h"
#include "sp_fix.h"

namespace kestrup {

namespace {

// Counted in ticks of Timer1, whose interval is 1000 ms, so the splash lasts about ten seconds
// unless it is clicked away.
constexpr int kSplashLastTick = 10;
constexpr const char* kHelpFileName = "Kestrup.hlp";
constexpr const char* kShpFilter = "shp files (*.shp)| *.SHP| All files\t(*.*)|*.*";
constexpr const char* kPalFilter = "Paintshop pal (*.pal)|*.PAL|All files (*.*)|*.*";

// The client area; the designed outer size 385 x 253 less the frame and caption.
constexpr int kClientWidth = 377;
// 253 less 27 for caption and frame; the width above is 385 less 8.
constexpr int kClientHeight = 226;

// The designed face, or where it is missing the first installed narrow sans face, so that the
// captions stay within their boxes; 17 pixels high.
QFont WindowFont() {
  QFont font;
  // Set in pixels rather than points, because the controls are placed at fixed pixel positions and
  // the text must not grow with the screen's resolution.
  font.setPixelSize(17);
  // The order is the preference: the first installed family wins and the later ones are not looked
  // at.
  for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Liberation Sans"}) {
    if (QFontDatabase::hasFamily(family)) {
      font.setFamily(family);
      return font;
    }
  }
  // The usual face of Linux desktops is wider; its condensed cut fits.
  font.setFamily("DejaVu Sans");
  font.setStretch(QFont::Condensed);
  return font;
}

}  // namespace

QString AboutText() {
  return QString(
             "PG Kestrup\n"
             "the shp file editor, %1\n"
             "for the sprites of Panzer General\n"
             "and Steel Panthers")
      .arg(VersionText);
}

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
    : QWidget(parent), helpViewer_(new THelpViewer(this)) {
  setObjectName("MainForm");
  setWindowTitle("Kestrup");
  setFont(WindowFont());
  move(298, 126);
  // The controls have fixed places and no layout manager, so a resized window would only gain
  // empty space or cut them off.
  setFixedSize(kClientWidth, kClientHeight);
  // The window holds the keyboard focus itself when no control has it (F1 is for the window).
  setFocusPolicy(Qt::ClickFocus);
  setAcceptDrops(true);
  // This order matters: the control pointers have no value until CreateControls sets them,
  // ConnectHandlers connects those objects, and FormCreate moves, hides and disables them.
  CreateControls();
  ConnectHandlers();
  FormCreate(arguments);
}

// The Qt controls were created with this window as parent, so QWidget's destructor deletes them.
TMainForm::~TMainForm() = default;

void TMainForm::CreateControls() {
  CreateLabels();
  CreateSpeedButtons();
  CreateMemo();
  CreateImageNumber();
  CreateCheckBoxes();
  // Tab follows the layout: top to bottom, left to right.
  setTabOrder(ImageEdit, ImageUpDown);
  // Each call puts its second widget behind its first, so the calls form a chain and must stay in
  // this order; a new control needs its own link.
  setTabOrder(ImageUpDown, MessageMemo);
  setTabOrder(MessageMemo, HeaderCB);
  setTabOrder(HeaderCB, SPNoFlashCB);
  setTabOrder(SPNoFlashCB, FullPalCB);

  // Its stored place; FormCreate moves it over the window before the window first shows.
  IntroImage = new TImage(300, 200, this);
  IntroImage->setObjectName("IntroImage");
  IntroImage->SetPicture(SplashPicture());
  IntroImage->setGeometry(88, 0, 25, 25);

  OpenDialog1 = new TFileDialog(FileDialogKind::Open, "OpenDialog1", this);
  SaveDialog1 = new TFileDialog(FileDialogKind::Save, "SaveDialog1", this);
  SaveDialog1->OverwritePrompt = true;

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Only the interval is set here; FormCreate starts the timer.
  Timer1->setInterval(1000);
}

void TMainForm::CreateLabels() {
  EditLbl = new QLabel("Editing: ?", this);
  EditLbl->setObjectName("EditLbl");
  EditLbl->setGeometry(8, 0, 69, 20);
  EditLbl->setStyleSheet("color: navy;");
  Label1 = new QLabel("Image #", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(32, 74, 58, 20);
  // Labels size themselves to their captions, so no face is ever cut off.
  for (QLabel* label : {EditLbl, Label1}) label->adjustSize();
}

void TMainForm::CreateSpeedButtons() {
  // `member` is the address of the window's own pointer, which the loop below fills. A new button
  // needs a row here and one in the table of ConnectHandlers.
  struct ButtonSpec {
    TSpeedButton** member;
    const char* name;
    const char* hint;
    int left;
    int top;
  };
  const ButtonSpec buttons[] = {
      {&LoadShpBtn, "LoadShpBtn", "Load shp File|Load a shp file for Editing or Viewing", 24, 24},
      {&ShowBtn, "ShowBtn", "Show Image #", 72, 24},
      {&WriteBmpBtn, "WriteBmpBtn", "Save shp image as bitmap", 120, 24},
      {&LoadBmpBtn, "LoadBmpBtn", "Load bitmap from disk", 168, 24},
      {&CvtBmpBtn, "CvtBmpBtn", "Convert bmp to shp", 216, 24},
      {&InsertBtn, "InsertBtn", "Replace Image # with new shp image", 264, 24},
      {&AddBtn, "AddBtn", "Add image to end of shp file", 312, 24},
      {&LoadPalBtn, "LoadPalBtn", "Load a color palette", 24, 176},
      {&ViewPalBtn, "ViewPalBtn", "Display current palette", 72, 176},
      {&CollageBtn, "CollageBtn", "View collage", 120, 176},
      {&SaveCollageBtn, "SaveCollageBtn", "Save shp collage as bmp", 168, 176},
      {&HelpBtn, "HelpBtn", "Help !", 216, 176},
      {&AboutBtn, "AboutBtn", "About Kestrup", 264, 176},
      {&CancelBtn, "CancelBtn", "Stop Process", 312, 176},
      {&SPFixBtn, "SPFixBtn", "Fix Header for Steel Panthers", 320, 96},
  };
  for (const ButtonSpec& b : buttons) {
    auto* button = new TSpeedButton(b.name, b.hint, this);
    button->setGeometry(b.left, b.top, 41, 41);
    // The picture is looked up by the control's name, so a renamed button asks for a different
    // glyph.
    const QPixmap glyph = ButtonGlyph(b.name);
    button->SetGlyphs(glyph, DisabledGlyph(glyph));
    *b.member = button;
  }
}

void TMainForm::CreateMemo() {
  MessageMemo = new QPlainTextEdit(this);
  MessageMemo->setObjectName("MessageMemo");
  MessageMemo->setGeometry(168, 72, 145, 97);
  MessageMemo->setReadOnly(true);
  MessageMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MessageMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A copy of the window's font, which the constructor must therefore set before the controls are
  // made; only the size differs, 13 pixels instead of 17.
  QFont memoFont = font();
  memoFont.setPixelSize(13);
  MessageMemo->setFont(memoFont);
  for (const char* line : {"Welcome to ", "Kestrup the", "shp file editor"}) AddMemoLine(line);
}

void TMainForm::CreateImageNumber() {
  ImageEdit = new QLineEdit("1", this);
  ImageEdit->setObjectName("ImageEdit");
  ImageEdit->setGeometry(96, 70, 49, 28);
  ImageUpDown = new TUpDown(this, Qt::Vertical);
  ImageUpDown->setObjectName("ImageUpDown");
  // Starts at x = 145, where ImageEdit ends (96 + 49), so the arrows touch the field.
  ImageUpDown->setGeometry(145, 70, 15, 28);
  ImageUpDown->SetMin(1);
  // A provisional limit: LoadShpPath replaces it with the image count of the loaded file.
  ImageUpDown->SetMax(3000);
  ImageUpDown->SetPosition(1);
  ImageUpDown->SetWrap(false);
  ImageUpDown->SetBuddy(ImageEdit);
}

// No handler is connected to the boxes; the operations read their state at the moment they run.
void TMainForm::CreateCheckBoxes() {
  HeaderCB = new QCheckBox("Use Old Header", this);
  HeaderCB->setObjectName("HeaderCB");
  HeaderCB->setGeometry(24, 104, 137, 17);
  SPNoFlashCB = new QCheckBox("SP-No Flash", this);
  SPNoFlashCB->setObjectName("SPNoFlashCB");
  SPNoFlashCB->setGeometry(24, 128, 121, 17);
  FullPalCB = new QCheckBox("Use Full Pal", this);
  FullPalCB->setObjectName("FullPalCB");
  FullPalCB->setGeometry(24, 152, 121, 17);
}

void TMainForm::ConnectHandlers() {
  const std::pair<TSpeedButton*, void (TMainForm::*)()> clicks[] = {
      {LoadShpBtn, &TMainForm::LoadShpBtnClick},
      {ShowBtn, &TMainForm::ShowBtnClick},
      {WriteBmpBtn, &TMainForm::WriteBmpBtnClick},
      {LoadBmpBtn, &TMainForm::LoadBmpBtnClick},
      {CvtBmpBtn, &TMainForm::CvtBmpBtnClick},
      {InsertBtn, &TMainForm::InsertBtnClick},
      {AddBtn, &TMainForm::AddBtnClick},
      {LoadPalBtn, &TMainForm::LoadPalBtnClick},
      {ViewPalBtn, &TMainForm::ShowPaletteBtnClick},
      {CollageBtn, &TMainForm::CollageBtnClick},
      {SaveCollageBtn, &TMainForm::SaveImageBtnClick},
      {HelpBtn, &TMainForm::HelpBtnClick},
      {AboutBtn, &TMainForm::AboutBtnClick},
      {CancelBtn, &TMainForm::CancelBtnClick},
      {SPFixBtn, &TMainForm::SPFixBtnClick},
  };
  for (const auto& [button, handler] : clicks)
    connect(button, &TSpeedButton::clicked, this, handler);
  connect(IntroImage, &TImage::Clicked, this, &TMainForm::IntroImageClick);
  connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
  connect(ImageEdit, &QLineEdit::returnPressed, this, &TMainForm::ImageEditReturn);
  ConnectKeys();
}

void TMainForm::ConnectKeys() {
  // Wherever the focus is in the window: F1 for help, Page Up and Page Down step the number as
  // the arrows do.
  const std::pair<QKeySequence, std::function<void()>> keys[] = {
      {QKeySequence(Qt::Key_F1), [this] { FormKeyDown(Qt::Key_F1); }},
      {QKeySequence(Qt::Key_PageUp), [this] { ImageUpDown->Step(UpDownDirection::Up); }},
      {QKeySequence(Qt::Key_PageDown), [this] { ImageUpDown->Step(UpDownDirection::Down); }},
  };
  for (const auto& [key, run] : keys) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, run);
  }
}

void TMainForm::ImageEditReturn() {
  // What was typed and is no image number gives way to the number the image is shown for.
  ImageUpDown->SetPosition(ImageUpDown->Position());
  // Calling the handler directly bypasses the button, so its enabled state is checked here; before
  // a file is loaded Enter only restores the number.
  if (ShowBtn->isEnabled()) ShowBtnClick();
}

void TMainForm::CollageClick(QPoint pixel) {
  for (const CollageTile& tile : collageTiles_) {
    if (tile.Contains(pixel.x(), pixel.y())) {
      ImageUpDown->SetPosition(tile.number);
      return;
    }
  }
}

// Sets the number itself instead of relying on a single click having come first.
void TMainForm::CollageDoubleClick(QPoint pixel) {
  const auto tile =
      std::find_if(collageTiles_.begin(), collageTiles_.end(),
                   [&](const CollageTile& t) { return t.Contains(pixel.x(), pixel.y()); });
  if (tile == collageTiles_.end()) return;
  // The number must be read before ShowBtnClick, which empties collageTiles_ through ClearShpView
  // and so leaves `tile` invalid.
  ImageUpDown->SetPosition(tile->number);
  ShowBtnClick();
}

void TMainForm::FormCreate(const QStringList& arguments) {
  WorkingState& state = State();
  const QString program = arguments.isEmpty() ? QString() : arguments[0];
  const std::string exeDir = DirWithSeparator(ToStd(QDir::toNativeSeparators(program)));
  state.ExeDir = exeDir;
  helpViewer_->SetHelpFile(kHelpFileName, FromStd(exeDir));
  // Beside the program unless an ordinary user cannot write there (an installed program).
  const std::string scratchDir = ToStd(ScratchFolder(FromStd(exeDir)));
  // The folder is put in front of the path already in the state, with no separator added, so this
  // may run only once for each fresh WorkingState; CreateForms resets the state before it builds
  // the window.
  state.NewImagePath = scratchDir + state.NewImagePath;
  state.TempShpPath = scratchDir + state.TempShpPath;

  IntroImage->setGeometry(35, 8, 325, 200);
  // Keeps the picture above the labels and buttons, which SetSplashControlsVisible does not hide.
  IntroImage->raise();
  SetSplashControlsVisible(false);
  SplashTicks = 0;
  Timer1->start();
  // Loading a shp file enables Show, Collage and View Palette, showing an image enables the two
  // save buttons, loading a bitmap enables Convert, and a written conversion enables Insert and
  // Add.
  for (TSpeedButton* b : {ShowBtn, CollageBtn, WriteBmpBtn, SaveCollageBtn, CvtBmpBtn, InsertBtn,
                          AddBtn, ViewPalBtn}) {
    b->setEnabled(false);
  }

  // Of the next two arguments, one whose name ends in ".shp" is a file to load once every window
  // exists; the other one names the palette file.
  QString palette;
  // Looks at indices 1 and 2 at most. With the arguments program, "a.pal", "B.SHP" the first goes
  // to `palette` and the second to startShpFile_; an empty list skips the loop.
  for (qsizetype i = 1; i < std::min<qsizetype>(arguments.size(), 3); ++i) {
    QString& slot = arguments[i].endsWith(".shp", Qt::CaseInsensitive) ? startShpFile_ : palette;
    // Of two arguments of the same kind the first is kept and the second ignored.
    if (slot.isEmpty()) slot = arguments[i];
  }
  // A start-up palette that is missing or does not open is not reported.
  if (palette.isEmpty() || !ReadPaletteFile(state, ToStd(palette)).status) return;
  FullPalCB->setChecked(true);
  ViewPalBtn->setEnabled(true);
}

void TMainForm::LoadStartShpFile() {
  if (startShpFile_.isEmpty()) return;
  // As the dialog would give it: the full path, so that the label, Bignew.shp and the "Wrote"
  // lines name the folder whatever the current one is.
  LoadShpPath(QDir::toNativeSeparators(QFileInfo(startShpFile_).absoluteFilePath()));
}

void TMainForm::SetSplashControlsVisible(bool visible) {
  // The element type is spelled out because the pointers are of different classes and none could
  // be deduced from them.
  for (QWidget* w : std::initializer_list<QWidget*>{ImageEdit, ImageUpDown, MessageMemo, HeaderCB,
                                                    FullPalCB, SPNoFlashCB}) {
    w->setVisible(visible);
  }
}

// Runs on a click or at the last tick. The timer is not stopped here, so after a click it goes on
// until Timer1Timer ends it.
void TMainForm::IntroImageClick() {
  IntroImage->hide();
  IntroImage->resize(0, IntroImage->height());
  SetSplashControlsVisible(true);
}

void TMainForm::Timer1Timer() {
  ++SplashTicks;
  if (SplashTicks < kSplashLastTick) return;
  Timer1->stop();
  // isHidden() tells whether the picture itself was hidden, as after a click; isVisible() would
  // also be false whenever the window is not shown.
  if (!IntroImage->isHidden()) IntroImageClick();
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
  // Keys of the controls are not previewed: F1 counts only while the window itself is focused.
  QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr || focused == this) {
    FormKeyDown(event->key());
    event->accept();
    return;
  }
  // Qt passes a key that a focused control ignored on to its parent, so such keys arrive here too
  // and get the default treatment.
  QWidget::keyPressEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  event->accept();
  // Qt by itself leaves the event loop only when the last window closes, so an open viewer would
  // keep the program running.
  QCoreApplication::quit();
}

void TMainForm::FormKeyDown(int key) {
  if (key == Qt::Key_F1) HelpBtnClick();
}

void TMainForm::HelpBtnClick() { helpViewer_->HelpJump("intro"); }

void TMainForm::AboutBtnClick() {
  QMessageBox box(QMessageBox::NoIcon, "About PG Kestrup", AboutText(), QMessageBox::Ok, this);
  box.setObjectName("AboutBox");
  box.exec();
}

// Only raises the flag; a running painter sees it through Hooks(). It stays set until Show,
// Collage or Convert clears it.
void TMainForm::CancelBtnClick() { State().CancelFlag = true; }

void TMainForm::SPFixBtnClick() {
  // The same window is shown each time, so one that is already open but covered has to be raised
  // and activated as well.
  SPFix->show();
  SPFix->raise();
  SPFix->activateWindow();
}

void TMainForm::AddMemoLine(const QString& line) { MessageMemo->appendPlainText(line); }

void TMainForm::ReportWritten(const std::string& path) {
  // A relative path is resolved against the current folder, so the memo names the place where the
  // file really is.
  const QString full = QFileInfo(FromStd(path)).absoluteFilePath();
  AddMemoLine("Wrote " + QDir::toNativeSeparators(full));
}

ReportSink TMainForm::MemoSink() {
  // The sink captures this window and must not be used after it is destroyed.
  return [this](const std::string& line) { AddMemoLine(FromStd(line)); };
}

PaintHooks TMainForm::Hooks() const {
  // The flag is read afresh at each call, so a click handled by processEvents() shows up in the
  // next check.
  return PaintHooks{[] { QCoreApplication::processEvents(); }, [] { return State().CancelFlag; }};
}

bool TMainForm::ReportFailure(const Status& status) {
  if (status.ok) return false;
  ErrorBox(FromStd(status.message));
  return true;
}

void TMainForm::ShowShpForm() {
  ShpForm->show();
  ShpForm->raise();
}

void TMainForm::ClearShpView() {
  // Whatever is drawn next is no collage to pick from (the collage sets its tiles after).
  collageTiles_.clear();
  ClearView(*ShpForm->ShpImage, kAqua);
}

// The qualified name is needed: the member hides the free function, and a plain PaintFrame would
// find only the member.
bool TMainForm::PaintFrame() { return kestrup::PaintFrame(*ShpForm->ShpImage, State(), Hooks()); }

void TMainForm::LoadShpBtnClick() {
  const WorkingState& state = State();
  // A folder of one or two characters, such as "/" or "C:", is not offered. InitialDir then keeps
  // its last value, which may come from a bitmap or palette load, as those share this dialog.
  if (state.ShpDir.size() > 2) OpenDialog1->InitialDir = FromStd(state.ShpDir);
  OpenDialog1->Filter = kShpFilter;
  OpenDialog1->Title = "Load shp file";
  if (!OpenDialog1->Execute(this)) return;
  LoadShpPath(OpenDialog1->FileName);
}

void TMainForm::LoadShpPath(const QString& path) {
  const std::string file = ToStd(path);
  EditLbl->setText(FromStd(EditingCaption(file)));
  EditLbl->adjustSize();
  // Emptied before the load, because LoadShpFile sends its report lines to the memo through the
  // sink.
  MessageMemo->clear();
  const LoadOutcome outcome = LoadShpFile(State(), file, MemoSink());
  // A failure shows the error box, a refusal shows nothing here; both leave the buttons and the
  // number range as they were.
  if (ReportFailure(outcome.status) || outcome.refused) return;
  for (TSpeedButton* b : {ShowBtn, CollageBtn, ViewPalBtn}) b->setEnabled(true);
  // The range is set before the position, so that the 1 is applied to the new file's range: 12
  // images give 1 to 12.
  ImageUpDown->SetMax(State().ImageCount());
  ImageUpDown->SetMin(1);
  ImageUpDown->SetPosition(1);
}

void TMainForm::ShowBtnClick() {
  WorkingState& state = State();
  // A flag left from an earlier Stop Process would otherwise stop this paint too.
  state.CancelFlag = false;
  ShowShpForm();
  const ShowOutcome outcome =
      DecodeForShow(state, ImageUpDown->Position(), FullPalCB->isChecked(), MemoSink());
  // Returning before ClearShpView keeps the previous picture, and the collage tiles belonging to
  // it, when nothing was decoded.
  if (ReportFailure(outcome.status) || !outcome.decoded) return;
  ClearShpView();
  PaintFrame();
  // Also after a stopped paint: the counts are those of the decoded image.
  AddMemoLine(FromStd(DecodedLine(state)));
  WriteBmpBtn->setEnabled(true);
  SaveCollageBtn->setEnabled(true);
}

void TMainForm::CollageBtnClick() {
  WorkingState& state = State();
  state.CancelFlag = false;
  // Empties the tiles as well, so that a click handled during the paint does not pick from the
  // previous collage.
  ClearShpView();
  ShowShpForm();
  const CollageOutcome outcome = PaintCollage(*ShpForm->ShpImage, state, ImageUpDown->Position(),
                                              FullPalCB->isChecked(), Hooks(), MemoSink());
  // Has to follow ClearShpView, which would empty it. It is taken before the outcome is checked,
  // so the tiles reported by a stopped or failed paint can be picked too.
  collageTiles_ = outcome.tiles;
  if (ReportFailure(outcome.status)) return;
  if (outcome.finished) SaveCollageBtn->setEnabled(true);
}

void TMainForm::LoadPalBtnClick() {
  OpenDialog1->InitialDir = FromStd(State().ExeDir);
  OpenDialog1->Filter = kPalFilter;
  OpenDialog1->Title = "Load color palette";
  // The dialog is shared, so the name of the last shp or bitmap file would otherwise still stand
  // in it.
  OpenDialog1->FileName.clear();
  if (!OpenDialog1->Execute(this)) return;
  const std::string path = ToStd(OpenDialog1->FileName);
  if (ReportFailure(ReadPaletteFile(State(), path).status)) return;
  // FullPalCB is left as the user set it, whereas a start-up palette ticks it.
  ViewPalBtn->setEnabled(true);
}

void TMainForm::ShowPaletteBtnClick() {
  // Also drops the collage tiles, so clicks on the palette grid pick no image.
  ClearShpView();
  ShowShpForm();
  PaintPaletteGrid(*ShpForm->ShpImage, State());
  // SaveImageBtnClick saves whatever the picture holds, so the grid can be saved like a collage.
  SaveCollageBtn->setEnabled(true);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers a drop only if the drag was accepted here; the kind of file is checked later, in
  // dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first of several dropped files is used, and it must be a local one.
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  const QString path = QDir::toNativeSeparators(urls.first().toLocalFile());
  // Takes the part after the last dot in lower case, so "Tank.SHP" gives "shp".
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "shp") {
    LoadShpPath(path);
  } else if (suffix == "bmp") {
    DropBmpFile(path);
  } else if (suffix == "pal") {
    DropPalFile(path);
  } else {
    // Leaves the drop unaccepted, as no handler took the file.
    return;
  }
  event->acceptProposedAction();
}

}  // namespace kestrup
