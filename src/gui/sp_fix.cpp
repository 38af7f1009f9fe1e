/*
 * Lays out the header fix window and connects it to a HeaderFixPresenter. Button clicks, arrow
 * clicks and window activation are passed to the presenter, which reads and fills the controls
 * through the HeaderFixView overrides at the end. The Old and New values are addressed there by a
 * field number from 0 to 7, whose meaning is set by the order of OldEdits and NewEdits. The
 * constructor's order matters: controls first, then the tab order and the presenter, then the
 * signals.
 */
#include "sp_fix.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "core/magnified_view.h"
#include "forms.h"
#include "main_form.h"
#include "platform/error_box.h"
#include "platform/image_control.h"
#include "platform/std_text.h"

namespace kestrup {

namespace {

// The client area; the designed outer size 531 x 405 less the frame and caption.
constexpr int kClientWidth = 523;
constexpr int kClientHeight = 378;
constexpr int kEditWidth = 49;
constexpr int kEditHeight = 28;
constexpr int kLabelHeight = 20;
// Both guide up-downs run from -1000 to 1000. TUpDown clamps, so a guide position of 1200 would be
// held as 1000.
constexpr int kUpDownBound = 1000;

}  // namespace

// Builds the hidden window with every control in its designed place.
TSPFix::TSPFix(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("SPFix");
  setWindowTitle("Fix SP Header (Experimental)");
  QFont font("MS Sans Serif");
  font.setPixelSize(17);
  setFont(font);
  move(343, 240);
  resize(kClientWidth, kClientHeight);
  // SetTabOrder and the connects below use the control pointers, which have no value until this
  // call has set them.
  CreateControls();
  SetTabOrder();
  // MainForm is dereferenced here, so the main window must exist before this one is built. The
  // slots use presenter_ without a null check, so it is made before any signal is connected.
  presenter_ = std::make_unique<HeaderFixPresenter>(State(), *this, MainForm->Presenter());
  connect(MagShowBtn, &QPushButton::clicked, this, &TSPFix::MagShowBtnClick);
  connect(WriteBtn, &QPushButton::clicked, this, &TSPFix::WriteBtnClick);
  // Click comes only from a step by the user's arrows or a call to Step, not from SetPosition.
  // SetGuidePositions can therefore move the up-downs without the presenter being told to step
  // again.
  connect(XUpDown, &TUpDown::Click, this, &TSPFix::XUpDownClick);
  connect(YUpDown, &TUpDown::Click, this, &TSPFix::YUpDownClick);
}

// A label with its caption at (left, top).
QLabel* TSPFix::AddLabel(const char* name, const char* caption, int left, int top, int width) {
  auto* label = new QLabel(caption, this);
  label->setObjectName(name);
  label->setGeometry(left, top, width, kLabelHeight);
  // Labels size themselves to their captions, so a wider substitute font never clips them.
  label->adjustSize();
  return label;
}

// An edit of the designed size holding "0".
QLineEdit* TSPFix::AddEdit(const char* name, int left, int top, bool readOnly) {
  auto* edit = new QLineEdit("0", this);
  edit->setObjectName(name);
  edit->setGeometry(left, top, kEditWidth, kEditHeight);
  // Read-only stops typing only: the setters still fill such an edit through setText, and it keeps
  // its place in the tab order.
  edit->setReadOnly(readOnly);
  return edit;
}

// Creates the picture, labels, edits, up-downs and buttons.
void TSPFix::CreateControls() {
  // No layout manages this window, so the controls keep these pixel positions when it is resized.
  MagImage = new TImage(kMagViewSize, kMagViewSize, this);
  MagImage->setObjectName("MagImage");
  MagImage->setGeometry(8, 0, kMagViewSize, kMagViewSize);

  Label1 = AddLabel("Label1", "X Size", 336, 32, 48);
  Label2 = AddLabel("Label2", "Y Size", 336, 72, 47);
  Label3 = AddLabel("Label3", "X Offs", 336, 112, 47);
  Label4 = AddLabel("Label4", "Y Offs", 336, 152, 46);
  Label5 = AddLabel("Label5", "Left", 352, 192, 29);
  Label6 = AddLabel("Label6", "Top", 352, 232, 28);
  Label7 = AddLabel("Label7", "Right", 344, 272, 39);
  Label8 = AddLabel("Label8", "Bottom", 328, 312, 54);
  Label9 = AddLabel("Label9", "Old", 400, 0, 26);
  Label10 = AddLabel("Label10", "New", 464, 0, 33);
  Label11 = AddLabel("Label11", "Width", 16, 312, 43);
  Label12 = AddLabel("Label12", "Height", 120, 312, 49);
  // Starting texts, replaced through SetNumberLabel and SetNameLabel. NameLbl begins 40 pixels to
  // the right of NumberLbl, which is the room a number has before the two overlap.
  NumberLbl = AddLabel("NumberLbl", "1", 96, 344, 17);
  NameLbl = AddLabel("NameLbl", "???", 136, 344, 27);

  OldXSizeEdit = AddEdit("OldXSizeEdit", 392, 24, true);
  OldYSizeEdit = AddEdit("OldYSizeEdit", 392, 64, true);
  OldXOffsEdit = AddEdit("OldXOffsEdit", 392, 104, true);
  OldYOffsEdit = AddEdit("OldYOffsEdit", 392, 144, true);
  OldLeftEdit = AddEdit("OldLeftEdit", 392, 184, true);
  OldTopEdit = AddEdit("OldTopEdit", 392, 224, true);
  OldRightEdit = AddEdit("OldRightEdit", 392, 264, true);
  OldBottomEdit = AddEdit("OldBottomEdit", 392, 304, true);
  NewXSizeEdit = AddEdit("NewXSizeEdit", 456, 24, false);
  NewYSizeEdit = AddEdit("NewYSizeEdit", 456, 64, false);
  NewXOffsEdit = AddEdit("NewXOffsEdit", 456, 104, false);
  NewYOffsEdit = AddEdit("NewYOffsEdit", 456, 144, false);
  NewLeftEdit = AddEdit("NewLeftEdit", 456, 184, false);
  NewTopEdit = AddEdit("NewTopEdit", 456, 224, false);
  NewRightEdit = AddEdit("NewRightEdit", 456, 264, false);
  NewBottomEdit = AddEdit("NewBottomEdit", 456, 304, false);

  // Neither up-down is given a buddy, so its position is not shown as text anywhere.
  XUpDown = new TUpDown(this, Qt::Horizontal);
  XUpDown->setObjectName("XUpDown");
  XUpDown->setGeometry(104, 272, 161, 25);
  MagShowBtn = new QPushButton("Show", this);
  MagShowBtn->setObjectName("MagShowBtn");
  MagShowBtn->setGeometry(8, 272, 75, 25);
  WidthEdit = AddEdit("WidthEdit", 64, 304, true);
  HeightEdit = AddEdit("HeightEdit", 176, 304, true);
  YUpDown = new TUpDown(this, Qt::Vertical);
  YUpDown->setObjectName("YUpDown");
  YUpDown->setGeometry(280, 72, 25, 153);
  for (TUpDown* upDown : {XUpDown, YUpDown}) {
    upDown->SetMin(-kUpDownBound);
    upDown->SetMax(kUpDownBound);
    upDown->SetPosition(0);
    // At a bound a further click does nothing and emits no Click, so the presenter sees no step
    // there.
    upDown->SetWrap(false);
  }
  WriteBtn = new QPushButton("Write", this);
  WriteBtn->setObjectName("WriteBtn");
  WriteBtn->setGeometry(8, 344, 75, 25);
}

// Old edits, New edits, then XUpDown, Show, Width, Height, YUpDown and Write.
void TSPFix::SetTabOrder() {
  std::vector<QWidget*> order;
  for (QLineEdit* edit : OldEdits()) order.push_back(edit);
  for (QLineEdit* edit : NewEdits()) order.push_back(edit);
  for (QWidget* w : std::initializer_list<QWidget*>{XUpDown, MagShowBtn, WidthEdit, HeightEdit,
                                                    YUpDown, WriteBtn}) {
    order.push_back(w);
  }
  // Each call links one neighbouring pair, and the pairs must run from front to back to form a
  // single chain: 8 + 8 + 6 controls make 21 links.
  for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// The New edits in header field order.
std::array<QLineEdit*, 8> TSPFix::NewEdits() const {
  // The position in this list is the field number used by SetNewValue and NewValueText. OldEdits
  // must keep the same order, so that 4, for example, means Left in both columns.
  return {NewXSizeEdit, NewYSizeEdit, NewXOffsEdit, NewYOffsEdit,
          NewLeftEdit,  NewTopEdit,   NewRightEdit, NewBottomEdit};
}

// The Old edits in header field order.
std::array<QLineEdit*, 8> TSPFix::OldEdits() const {
  return {OldXSizeEdit, OldYSizeEdit, OldXOffsEdit, OldYOffsEdit,
          OldLeftEdit,  OldTopEdit,   OldRightEdit, OldBottomEdit};
}

// The controls are children of this window and are deleted by the QWidget base, after presenter_
// has already been destroyed.
TSPFix::~TSPFix() = default;

void TSPFix::FormActivate() { presenter_->Activate(); }
void TSPFix::MagShowBtnClick() { presenter_->Show(); }

void TSPFix::XUpDownClick(UpDownDirection button) {
  // Only the direction is passed on, not the position XUpDown has already moved to.
  presenter_->Step(GuideAxis::kColumn, button == UpDownDirection::Up);
}

void TSPFix::YUpDownClick(UpDownDirection button) {
  presenter_->Step(GuideAxis::kLine, button == UpDownDirection::Up);
}

void TSPFix::WriteBtnClick() { presenter_->Write(); }

void TSPFix::ShowError(const std::string& message) { ErrorBox(FromStd(message)); }

void TSPFix::SetNameLabel(const std::string& text) {
  NameLbl->setText(FromStd(text));
  // With no layout to do it, the label must be resized here, or a longer text would be cut off at
  // the old width.
  NameLbl->adjustSize();
}

void TSPFix::SetNumberLabel(const std::string& text) {
  NumberLbl->setText(FromStd(text));
  NumberLbl->adjustSize();
}

void TSPFix::SetOldValue(int field, const std::string& text) {
  // `field` must be from 0 to 7, as the array index is not checked.
  OldEdits()[static_cast<size_t>(field)]->setText(FromStd(text));
}

void TSPFix::SetNewValue(int field, const std::string& text) {
  NewEdits()[static_cast<size_t>(field)]->setText(FromStd(text));
}

std::string TSPFix::NewValueText(int field) const {
  // The text is returned as typed, possibly empty or not a number, so the caller has to parse it.
  return ToStd(NewEdits()[static_cast<size_t>(field)]->text());
}

void TSPFix::SetSize(int width, int height) {
  WidthEdit->setText(QString::number(width));
  HeightEdit->setText(QString::number(height));
}

void TSPFix::SetGuidePositions(int column, int line) {
  YUpDown->SetPosition(line);
  XUpDown->SetPosition(column);
}

void TSPFix::SetWriteEnabled(bool enabled) { WriteBtn->setEnabled(enabled); }

// The canvas belongs to the window, so the reference is good only while the window lives.
Canvas& TSPFix::MagPicture() { return *MagImage; }

// Runs FormActivate whenever the window becomes the active one.
void TSPFix::changeEvent(QEvent* event) {
  // ActivationChange is sent on losing activation as well as on gaining it; isActiveWindow lets
  // only the gain through.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
  QWidget::changeEvent(event);
}

}  // namespace kestrup
