#include "sp_fix.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/magnified_view.h"
#include "core/sp_scan.h"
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
constexpr int kUpDownBound = 1000;
// A guide further out than this lies far outside the 264-pixel view, so it is drawn and erased
// there alike; the bound keeps 3 * c + 1 well inside int.
constexpr int kGuideLimit = 10000;

// The names the refusal messages give the New edits, in header field order.
constexpr std::array<const char*, 8> kNewFieldNames = {"New X Size", "New Y Size", "New X Offs",
                                                       "New Y Offs", "New Left",   "New Top",
                                                       "New Right",  "New Bottom"};

// The column or line a guide is drawn at for an edit's value: its absolute value, bounded.
int GuideIndex(int64_t value) {
  return static_cast<int>(std::min<int64_t>(value < 0 ? -value : value, kGuideLimit));
}

// True when the value fits a signed 32-bit header field.
bool FitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// The edit's number, or nothing after telling the user that `field` holds no whole number.
std::optional<int32_t> NumberOf(const QLineEdit* edit, const QString& field) {
  const std::optional<int32_t> value = ParseWholeNumber(edit->text());
  if (!value) {
    ErrorBox(QString("%1 holds \"%2\", which is not a whole number.").arg(field, edit->text()));
  }
  return value;
}

// A step that would take a value past what the 32-bit header fields hold leaves both as they were.
GuidePair KeptIn32Bits(GuidePair moved, GuidePair before) {
  return FitsInt32(moved.first) && FitsInt32(moved.last) ? moved : before;
}

// The magnified painter lets queued messages run; it never stops early.
PaintHooks MessageHooks() {
  return PaintHooks{[] { QCoreApplication::processEvents(); }, {}};
}

}  // namespace

// Decimal digits with an optional sign and surrounding spaces, within 32 bits.
std::optional<int32_t> ParseWholeNumber(const QString& text) {
  bool ok = false;
  const QString trimmed = text.trimmed();
  // toLongLong alone would also take "0x10"; a whole number here is decimal digits only.
  const bool decimal =
      !trimmed.isEmpty() &&
      std::all_of(trimmed.begin() + ((trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0),
                  trimmed.end(), [](QChar c) { return c >= '0' && c <= '9'; });
  if (!decimal) return std::nullopt;
  const qlonglong value = trimmed.toLongLong(&ok, 10);
  if (!ok || !FitsInt32(value)) return std::nullopt;
  return static_cast<int32_t>(value);
}

// Builds the hidden window with every control in its designed place.
TSPFix::TSPFix(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("SPFix");
  setWindowTitle("Fix SP Header (Experimental)");
  QFont font("MS Sans Serif");
  font.setPixelSize(17);
  setFont(font);
  move(343, 240);
  resize(kClientWidth, kClientHeight);
  CreateControls();
  SetTabOrder();
  connect(MagShowBtn, &QPushButton::clicked, this, &TSPFix::MagShowBtnClick);
  connect(WriteBtn, &QPushButton::clicked, this, &TSPFix::WriteBtnClick);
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
  edit->setReadOnly(readOnly);
  return edit;
}

// Creates the picture, labels, edits, up-downs and buttons.
void TSPFix::CreateControls() {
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
  for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

// The New edits in header field order.
std::array<QLineEdit*, 8> TSPFix::NewEdits() const {
  return {NewXSizeEdit, NewYSizeEdit, NewXOffsEdit, NewYOffsEdit,
          NewLeftEdit,  NewTopEdit,   NewRightEdit, NewBottomEdit};
}

// The Old edits in header field order.
std::array<QLineEdit*, 8> TSPFix::OldEdits() const {
  return {OldXSizeEdit, OldYSizeEdit, OldXOffsEdit, OldYOffsEdit,
          OldLeftEdit,  OldTopEdit,   OldRightEdit, OldBottomEdit};
}

void TSPFix::FormActivate() {
  NameLbl->setText(MainForm->EditLbl->text());
  NameLbl->adjustSize();
  NumberLbl->setText("#" + MainForm->ImageEdit->text());
  NumberLbl->adjustSize();
}

void TSPFix::MagShowBtnClick() {
  WorkingState& state = State();
  // The up-down's position is taken as a 16-bit image number.
  const int number = static_cast<int16_t>(MainForm->ImageUpDown->Position());
  const SpShowOutcome outcome =
      SpShow(state, number, MainForm->FullPalCB->isChecked(), MainForm->MemoSink());
  if (!outcome.status) {
    ErrorBox(FromStd(outcome.status.message));
    return;
  }
  if (!outcome.shown) return;
  const std::array<QLineEdit*, 8> oldEdits = OldEdits();
  const std::array<QLineEdit*, 8> newEdits = NewEdits();
  for (size_t i = 0; i < oldEdits.size(); ++i) {
    oldEdits[i]->setText(QString::number(outcome.oldValues[i]));
    newEdits[i]->setText(QString::number(outcome.newValues[i]));
  }
  YUpDown->SetPosition(static_cast<int16_t>(state.CurHeader.Top));
  XUpDown->SetPosition(static_cast<int16_t>(state.CurHeader.Left));
  HeightEdit->setText(QString::number(outcome.height));
  WidthEdit->setText(QString::number(outcome.width));
  PaintSpView(*MagImage, state, outcome.newValues[4], outcome.newValues[5], MessageHooks());
  MagImage->Update();
}

void TSPFix::XUpDownClick(UpDownDirection button) {
  const std::optional<int32_t> left = NumberOf(NewLeftEdit, kNewFieldNames[4]);
  if (!left) return;
  const std::optional<int32_t> right = NumberOf(NewRightEdit, kNewFieldNames[6]);
  if (!right) return;
  EraseColGuide(*MagImage, GuideIndex(*left));
  const GuidePair moved = KeptIn32Bits(
      StepColumnGuide({*left, *right}, button == UpDownDirection::Up), {*left, *right});
  NewLeftEdit->setText(QString::number(moved.first));
  NewRightEdit->setText(QString::number(moved.last));
  DrawColGuide(*MagImage, GuideIndex(moved.first));
  MagImage->Update();
}

void TSPFix::YUpDownClick(UpDownDirection button) {
  const std::optional<int32_t> top = NumberOf(NewTopEdit, kNewFieldNames[5]);
  if (!top) return;
  const std::optional<int32_t> bottom = NumberOf(NewBottomEdit, kNewFieldNames[7]);
  if (!bottom) return;
  EraseRowGuide(*MagImage, GuideIndex(*top));
  const GuidePair moved =
      KeptIn32Bits(StepRowGuide({*top, *bottom}, button == UpDownDirection::Up), {*top, *bottom});
  NewTopEdit->setText(QString::number(moved.first));
  NewBottomEdit->setText(QString::number(moved.last));
  DrawRowGuide(*MagImage, GuideIndex(moved.first));
  MagImage->Update();
}

void TSPFix::WriteBtnClick() {
  const std::optional<int32_t> number = NumberOf(MainForm->ImageEdit, "The image number");
  if (!number) return;
  SpHeaderValues values{};
  const std::array<QLineEdit*, 8> newEdits = NewEdits();
  for (size_t i = 0; i < newEdits.size(); ++i) {
    const std::optional<int32_t> value = NumberOf(newEdits[i], kNewFieldNames[i]);
    if (!value) return;
    values[i] = *value;
  }
  // The core refuses a number that names no image of the loaded file, in its own words.
  const Status status = WriteSpHeader(State(), *number, values);
  if (!status) {
    ErrorBox(FromStd(status.message));
    return;
  }
  MainForm->ReportWritten(State().ShpFileName);
}

// Runs FormActivate whenever the window becomes the active one.
void TSPFix::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
  QWidget::changeEvent(event);
}

}  // namespace kestrup
