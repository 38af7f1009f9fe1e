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
#include <QMetaObject>
#include <QMimeData>
#include <QPaintEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "app/places.h"
#include "artwork.h"
#include "bmp_form.h"
#include "core/canvas.h"
#include "forms.h"
#include "platform/error_box.h"
#include "platform/file_dialog.h"
#include "platform/help_viewer.h"
#include "platform/image_control.h"
#include "platform/scratch_folder.h"
#include "platform/speed_button.h"
#include "platform/std_text.h"
#include "platform/up_down.h"
#include "platform/wait_cursor.h"
#include "shp_form.h"
#include "sp_fix.h"

namespace kestrup {

namespace {

constexpr int kSplashLastTick = 10;

// The client area; the designed outer size 385 x 253 less the frame and caption.
constexpr int kClientWidth = 377;
// 253 less 27 for caption and frame; the width above is 385 less 8.
constexpr int kClientHeight = 226;

// The designed face, or where it is missing the first installed narrow sans face, so that the
// captions stay within their boxes; 17 pixels high.
QFont WindowFont() {
  QFont font;
  font.setPixelSize(17);
  // The installed faces are listed once: each lookup by name would list and sort them all again.
  const QStringList installed = QFontDatabase::families();
  for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Liberation Sans"}) {
    if (installed.contains(QLatin1String(family), Qt::CaseInsensitive)) {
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

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
    : QWidget(parent), presenter_(std::make_unique<MainPresenter>(State(), *this)) {
  setObjectName("MainForm");
  setWindowTitle("Kestrup");
  setFont(WindowFont());
  move(298, 126);
  // The designed size is the start size; the window may grow, and its memo with it.
  resize(kClientWidth, kClientHeight);
  setMinimumSize(kClientWidth, kClientHeight);
  // The window holds the keyboard focus itself when no control has it (F1 is for the window).
  setFocusPolicy(Qt::ClickFocus);
  setAcceptDrops(true);
  CreateControls();
  ConnectHandlers();
  FormCreate(arguments);
}

// The Qt controls were created with this window as parent, so QWidget's destructor deletes them.
TMainForm::~TMainForm() = default;

void TMainForm::CreateControls() {
  CreateLabels();
  CreateSpeedButtons();

  // Its stored place; FormCreate moves it over the window before the window first shows.
  IntroImage = new TImage(SplashPicture(), this);
  IntroImage->setObjectName("IntroImage");
  IntroImage->setGeometry(88, 0, 25, 25);

  OpenDialog1 = new TFileDialog(FileDialogKind::Open, "OpenDialog1", this);
  SaveDialog1 = new TFileDialog(FileDialogKind::Save, "SaveDialog1", this);
  SaveDialog1->OverwritePrompt = true;

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
}

void TMainForm::CompleteControls() {
  if (controlsComplete_) return;
  CreateMemo();
  CreateImageNumber();
  CreateCheckBoxes();
  controlsComplete_ = true;
  // Tab follows the layout: top to bottom, left to right; the up-down's arrows are the edit's Up
  // and Down keys.
  ImageUpDown->setFocusPolicy(Qt::NoFocus);
  QWidget* const order[] = {LoadShpBtn, ShowBtn,        WriteBmpBtn, LoadBmpBtn,  CvtBmpBtn,
                            InsertBtn,  AddBtn,         ImageEdit,   MessageMemo, SPFixBtn,
                            HeaderCB,   SPNoFlashCB,    FullPalCB,   LoadPalBtn,  ViewPalBtn,
                            CollageBtn, SaveCollageBtn, HelpBtn,     AboutBtn,    CancelBtn};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  ImageEdit->installEventFilter(this);
  MessageMemo->installEventFilter(this);
  connect(ImageEdit, &QLineEdit::returnPressed, this, &TMainForm::ImageEditReturn);
  const std::pair<QCheckBox*, Option> options[] = {{HeaderCB, Option::kOldHeader},
                                                   {SPNoFlashCB, Option::kNoFlash},
                                                   {FullPalCB, Option::kFullPalette}};
  for (const auto& [box, option] : options) {
    connect(box, &QCheckBox::toggled, this,
            [this, option = option](bool checked) { presenter_->SetOption(option, checked); });
  }
  // Under the title picture, and hidden while it shows.
  const bool splash = !IntroImage->isHidden();
  for (QWidget* w : SplashControls()) {
    w->stackUnder(IntroImage);
    w->setVisible(!splash);
  }
  // What the presenter told them meanwhile, in its order.
  std::vector<std::function<void()>> told;
  told.swap(toldBeforeMade_);
  for (const std::function<void()>& step : told) step();
}

void TMainForm::WhenMade(std::function<void()> step) {
  if (ControlsComplete())
    step();
  else
    toldBeforeMade_.push_back(std::move(step));
}

std::array<QWidget*, 6> TMainForm::SplashControls() const {
  return {ImageEdit, ImageUpDown, MessageMemo, HeaderCB, FullPalCB, SPNoFlashCB};
}

void TMainForm::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // The first frame is being drawn: the controls under the title picture are made right after
  // it is on the screen.
  if (!ControlsComplete() && !completionQueued_) {
    completionQueued_ = true;
    QMetaObject::invokeMethod(this, &TMainForm::CompleteControls, Qt::QueuedConnection);
  }
}

void TMainForm::CreateLabels() {
  EditLbl = new QLabel("Editing: ?", this);
  EditLbl->setObjectName("EditLbl");
  EditLbl->setGeometry(8, 0, 69, 20);
  // Navy text through the palette: a style sheet would bring in the style-sheet engine, a
  // good part of the start, for one colour.
  QPalette navy = EditLbl->palette();
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
    navy.setColor(role, QColor(0, 0, 128));
  EditLbl->setPalette(navy);
  Label1 = new QLabel("Image #", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(32, 74, 58, 20);
  // Labels size themselves to their captions, so no face is ever cut off.
  for (QLabel* label : {EditLbl, Label1}) label->adjustSize();
}

void TMainForm::CreateSpeedButtons() {
  for (const MainButton& b : kMainButtons) {
    auto* button = new TSpeedButton(b.name, b.hint, this);
    button->setGeometry(b.left, b.top, kButtonSize, kButtonSize);
    const QPixmap glyph = ButtonGlyph(b.name);
    button->SetGlyphs(glyph, DisabledGlyph(glyph));
    this->*ButtonMember(b.action) = button;
  }
}

void TMainForm::CreateMemo() {
  MessageMemo = new QPlainTextEdit(this);
  MessageMemo->setObjectName("MessageMemo");
  PlaceMemo();
  MessageMemo->setReadOnly(true);
  // Read only, it still shows its caret while it has the focus, and the keys move through it.
  MessageMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  MessageMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MessageMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont memoFont = font();
  memoFont.setPixelSize(13);
  MessageMemo->setFont(memoFont);
  for (const char* line : {"Welcome to ", "Kestrup the", "shp file editor"})
    MessageMemo->appendPlainText(QString(line));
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
  // A box keeps its corner and height, and widens to its caption where the face here is wider
  // than the designed one, but never over the memo beside it.
  for (QCheckBox* box : {HeaderCB, SPNoFlashCB, FullPalCB}) {
    const int room = std::max(box->width(), MessageMemo->x() - box->x() - 2);
    box->resize(std::clamp(box->sizeHint().width(), box->width(), room), box->height());
  }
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
  ConnectKeys();
}

void TMainForm::ConnectKeys() {
  // Wherever the focus is in the window: F1 for help, Page Up and Page Down step the number as
  // the arrows do.
  const std::pair<QKeySequence, std::function<void()>> keys[] = {
      {QKeySequence(Qt::Key_F1), [this] { FormKeyDown(Qt::Key_F1); }},
      {QKeySequence(Qt::Key_PageUp), [this] { StepNumber(UpDownDirection::Up); }},
      {QKeySequence(Qt::Key_PageDown), [this] { StepNumber(UpDownDirection::Down); }},
  };
  for (const auto& [key, run] : keys) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, run);
  }
  // The common actions' shortcuts, shown in their buttons' tooltips; a disabled button ignores
  // its shortcut as it ignores a click.
  for (size_t i = 0; i < kActionCount; ++i) {
    const auto action = static_cast<Action>(i);
    const char letter = ShortcutLetter(action);
    if (letter == 0) continue;
    TSpeedButton* button = ButtonOf(action);
    const QKeySequence sequence(QString("Ctrl+") + QChar(letter));
    button->setToolTip(button->ShortHint() + " (" + sequence.toString(QKeySequence::NativeText) +
                       ")");
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, button, &TSpeedButton::click);
  }
}

void TMainForm::FormCreate(const QStringList& arguments) {
  std::vector<std::string> args;
  for (const QString& a : arguments) args.push_back(ToStd(a));
  if (!args.empty()) args[0] = ToStd(QDir::toNativeSeparators(arguments[0]));
  presenter_->Start(args);
  helpDir_ = FromStd(State().ExeDir);

  IntroImage->setGeometry(35, 8, 325, 200);
  IntroImage->raise();
  SplashTicks = 0;
  Timer1->start();
}

void TMainForm::LoadStartShpFile() { presenter_->LoadStartShpFile(); }

void TMainForm::SetSplashControlsVisible(bool visible) {
  if (!ControlsComplete()) return;
  for (QWidget* w : SplashControls()) w->setVisible(visible);
}

void TMainForm::StepNumber(UpDownDirection direction) {
  CompleteControls();
  ImageUpDown->Step(direction);
}

void TMainForm::IntroImageClick() {
  IntroImage->hide();
  IntroImage->resize(0, IntroImage->height());
  CompleteControls();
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
  // Escape, Enter or Space close the title picture, as a click does.
  const int key = event->key();
  if (!IntroImage->isHidden() && (key == Qt::Key_Escape || key == Qt::Key_Return ||
                                  key == Qt::Key_Enter || key == Qt::Key_Space)) {
    IntroImageClick();
    event->accept();
    return;
  }
  // Keys of the controls are not previewed: F1 counts only while the window itself is focused.
  QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr || focused == this) {
    FormKeyDown(key);
    event->accept();
    return;
  }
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

// Every handler is one call into the presenter; the buttons that work a while show the wait
// cursor meanwhile.
void TMainForm::ImageEditReturn() { presenter_->NumberEntered(); }
void TMainForm::CollageClick(QPoint pixel) { presenter_->Pick(pixel.x(), pixel.y(), false); }
void TMainForm::CollageDoubleClick(QPoint pixel) { presenter_->Pick(pixel.x(), pixel.y(), true); }
void TMainForm::HelpBtnClick() { presenter_->Help(); }
void TMainForm::AboutBtnClick() { presenter_->About(); }
void TMainForm::CancelBtnClick() { presenter_->Stop(); }
void TMainForm::SPFixBtnClick() { presenter_->HeaderFix(); }
void TMainForm::LoadShpBtnClick() { presenter_->LoadShp(); }
void TMainForm::LoadShpPath(const QString& path) { presenter_->LoadShpPath(ToStd(path)); }
void TMainForm::ShowBtnClick() { presenter_->Show(); }
void TMainForm::CollageBtnClick() { presenter_->Collage(); }
void TMainForm::LoadPalBtnClick() { presenter_->LoadPalette(); }
void TMainForm::ShowPaletteBtnClick() { presenter_->ShowPalette(); }
void TMainForm::DropPalFile(const QString& path) { presenter_->LoadPalettePath(ToStd(path)); }

void TMainForm::WriteBmpBtnClick() {
  TWaitCursor wait;
  presenter_->ExportImage();
}

void TMainForm::SaveImageBtnClick() { presenter_->SaveView(); }

void TMainForm::LoadBmpBtnClick() {
  TWaitCursor wait;
  presenter_->LoadPicture();
}

void TMainForm::DropBmpFile(const QString& path) {
  TWaitCursor wait;
  presenter_->LoadPicturePath(ToStd(path));
}

void TMainForm::CvtBmpBtnClick() {
  TWaitCursor wait;
  presenter_->Convert();
}

void TMainForm::InsertBtnClick() {
  TWaitCursor wait;
  presenter_->Replace();
}

void TMainForm::AddBtnClick() {
  TWaitCursor wait;
  presenter_->Append();
}

void TMainForm::AddMemoLine(const QString& line) {
  WhenMade([this, line] { MessageMemo->appendPlainText(line); });
}
void TMainForm::AddMemoLine(const std::string& line) { AddMemoLine(FromStd(line)); }
void TMainForm::ClearMemo() {
  WhenMade([this] { MessageMemo->clear(); });
}
void TMainForm::ReportWritten(const std::string& path) { presenter_->ReportWritten(path); }
ReportSink TMainForm::MemoSink() { return presenter_->MemoSink(); }

void TMainForm::ShowError(const std::string& message, const std::string& detail) {
  ErrorBox(FromStd(message), FromStd(detail));
}

void TMainForm::SetPathLabel(const std::string& text) {
  EditLbl->setText(FromStd(text));
  EditLbl->adjustSize();
}

TMainForm::ButtonMemberPtr TMainForm::ButtonMember(Action action) {
  switch (action) {
    case Action::kLoadShp:
      return &TMainForm::LoadShpBtn;
    case Action::kShow:
      return &TMainForm::ShowBtn;
    case Action::kExportImage:
      return &TMainForm::WriteBmpBtn;
    case Action::kLoadPicture:
      return &TMainForm::LoadBmpBtn;
    case Action::kConvert:
      return &TMainForm::CvtBmpBtn;
    case Action::kReplace:
      return &TMainForm::InsertBtn;
    case Action::kAppend:
      return &TMainForm::AddBtn;
    case Action::kLoadPalette:
      return &TMainForm::LoadPalBtn;
    case Action::kShowPalette:
      return &TMainForm::ViewPalBtn;
    case Action::kCollage:
      return &TMainForm::CollageBtn;
    case Action::kSaveView:
      return &TMainForm::SaveCollageBtn;
    case Action::kHelp:
      return &TMainForm::HelpBtn;
    case Action::kAbout:
      return &TMainForm::AboutBtn;
    case Action::kStop:
      return &TMainForm::CancelBtn;
    case Action::kHeaderFix:
      return &TMainForm::SPFixBtn;
  }
  return nullptr;
}

TSpeedButton* TMainForm::ButtonOf(Action action) const { return this->*ButtonMember(action); }

void TMainForm::SetActionEnabled(Action action, bool enabled) {
  ButtonOf(action)->setEnabled(enabled);
}

void TMainForm::SetOptionChecked(Option option, bool checked) {
  WhenMade([this, option, checked] {
    QCheckBox* box = option == Option::kOldHeader ? HeaderCB
                     : option == Option::kNoFlash ? SPNoFlashCB
                                                  : FullPalCB;
    box->setChecked(checked);
  });
}

void TMainForm::SetImageRange(int min, int max) {
  WhenMade([this, min, max] {
    ImageUpDown->SetMax(max);
    ImageUpDown->SetMin(min);
  });
}

void TMainForm::SetImageNumber(int number) {
  WhenMade([this, number] { ImageUpDown->SetPosition(number); });
}

std::string TMainForm::ImageNumberText() const {
  // Read only after what the presenter told the edit has reached it.
  const_cast<TMainForm*>(this)->CompleteControls();
  return ToStd(ImageEdit->text());
}

ViewerView& TMainForm::ShpViewer() { return *ShpForm; }
ViewerView& TMainForm::BmpViewer() { return *BmpForm; }

std::optional<std::string> TMainForm::AskPath(const FileRequest& request) {
  TFileDialog* dialog = request.kind == FileRequest::Kind::kOpen ? OpenDialog1 : SaveDialog1;
  // A folder the presenter does not name stays the one of the dialog's last run.
  if (!request.startDir.empty()) dialog->InitialDir = FromStd(request.startDir);
  dialog->Filter = FromStd(request.filter);
  dialog->Title = FromStd(request.title);
  dialog->FileName = FromStd(request.name);
  dialog->DefaultExt = FromStd(request.defaultExt);
  dialog->OverwritePrompt = request.overwritePrompt;
  if (!dialog->Execute(this)) return std::nullopt;
  return ToStd(dialog->FileName);
}

int TMainForm::Ask(const Question& question) {
  QMessageBox box(QMessageBox::Question, FromStd(question.title), FromStd(question.text),
                  QMessageBox::NoButton, this);
  box.setObjectName("QuestionBox");
  std::vector<QPushButton*> buttons;
  for (const std::string& caption : question.buttons)
    buttons.push_back(box.addButton(FromStd(caption), QMessageBox::ActionRole));
  const auto at = [&](int i) { return buttons.at(static_cast<size_t>(i)); };
  box.setDefaultButton(at(question.defaultButton));
  box.setEscapeButton(at(question.cancelButton));
  box.exec();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return question.cancelButton;
}

void TMainForm::ProcessMessages() { QCoreApplication::processEvents(); }

void TMainForm::ShowHelp(const std::string& /*helpFile*/, const std::string& topic) {
  // The viewer finds its document by the same rule (FindHelpFile), for the file set on it.
  HelpViewer()->HelpJump(FromStd(topic));
}

THelpViewer* TMainForm::HelpViewer() {
  if (helpViewer_ == nullptr) {
    helpViewer_ = new THelpViewer(this);
    helpViewer_->SetHelpFile(kHelpFileName, helpDir_);
  }
  return helpViewer_;
}

void TMainForm::ShowAbout(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, FromStd(title), FromStd(text), QMessageBox::Ok, this);
  box.setObjectName("AboutBox");
  box.exec();
}

void TMainForm::OpenHeaderFix() {
  SPFix->show();
  SPFix->raise();
  SPFix->activateWindow();
}

std::string TMainForm::UserDataFolder() const {
  return ToStd(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::ControlModifier) {
      for (size_t i = 0; i < kActionCount; ++i) {
        const char letter = ShortcutLetter(static_cast<Action>(i));
        if (letter != 0 && key->key() == Qt::Key_A + (letter - 'A')) {
          // Not taken by the edit: the shortcut runs.
          event->ignore();
          return true;
        }
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int grownWidth = std::max(0, width() - kClientWidth);
  const int grownHeight = std::max(0, height() - kClientHeight);
  if (ControlsComplete()) PlaceMemo();
  SPFixBtn->move(320 + grownWidth, 96);
  const int bottomRow = 176 + grownHeight;
  for (TSpeedButton* b :
       {LoadPalBtn, ViewPalBtn, CollageBtn, SaveCollageBtn, HelpBtn, AboutBtn, CancelBtn})
    b->move(b->x(), bottomRow);
}

void TMainForm::PlaceMemo() {
  const int grownWidth = std::max(0, width() - kClientWidth);
  const int grownHeight = std::max(0, height() - kClientHeight);
  MessageMemo->setGeometry(168, 72, 145 + grownWidth, 97 + grownHeight);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers a drop only if the drag was accepted here; the kind of file is checked later, in
  // dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  TWaitCursor wait;
  if (presenter_->Drop(ToStd(QDir::toNativeSeparators(urls.first().toLocalFile()))))
    event->acceptProposedAction();
}

}  // namespace kestrup
