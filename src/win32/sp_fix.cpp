// The header fix window: the image's header as read and as proposed, the picture three times
// enlarged with two guides, and the header written back in place.
// windows.h comes first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>

#include "control_ids.h"
#include "core/magnified_view.h"
#include "core/sp_scan.h"
#include "forms.h"
#include "platform.h"
#include "text.h"

namespace kestrup::win32 {

namespace {

constexpr int kClientWidth = 523;
constexpr int kClientHeight = 378;
constexpr int kEditWidth = 49;
constexpr int kEditHeight = 28;
constexpr int kLabelHeight = 20;
constexpr int kUpDownBound = 1000;
constexpr int kGuideLimit = 10000;

constexpr std::array<const char*, 8> kNewFieldNames = {"New X Size", "New Y Size", "New X Offs",
                                                       "New Y Offs", "New Left",   "New Top",
                                                       "New Right",  "New Bottom"};

int GuideIndex(int64_t value) {
  return static_cast<int>(std::min<int64_t>(value < 0 ? -value : value, kGuideLimit));
}

bool FitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Decimal digits with an optional sign and blanks around them, within 32 bits.
std::optional<int32_t> ParseWholeNumber(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return std::nullopt;
  const std::wstring t = text.substr(first, text.find_last_not_of(L" \t") - first + 1);
  size_t i = (t[0] == L'-' || t[0] == L'+') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < L'0' || t[i] > L'9') return std::nullopt;
    value = value * 10 + (t[i] - L'0');
    if (value > (int64_t{1} << 32)) return std::nullopt;
  }
  if (t[0] == L'-') value = -value;
  if (!FitsInt32(value)) return std::nullopt;
  return static_cast<int32_t>(value);
}

GuidePair KeptIn32Bits(GuidePair moved, GuidePair before) {
  return FitsInt32(moved.first) && FitsInt32(moved.last) ? moved : before;
}

void SetNumber(HWND edit, int64_t value) { SetWindowTextW(edit, std::to_wstring(value).c_str()); }

}  // namespace

SPFixForm::SPFixForm() : mag_(kMagViewSize, kMagViewSize, 0xFFFFFF) {
  dpi_ = WindowDpi(Main != nullptr ? Main->Handle() : nullptr);
  font_ = WindowFont(S(17));
  Create(kSPFixClass, kSPFixCaption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 343, 240,
         S(kClientWidth), S(kClientHeight));
  MagImage = CreatePictureWindow(window_, kMagImage, &mag_, false, S(8), 0, S(kMagViewSize),
                                 S(kMagViewSize));
  const struct {
    const wchar_t* caption;
    int x;
    int y;
  } labels[] = {{L"X Size", 336, 32},  {L"Y Size", 336, 72},  {L"X Offs", 336, 112},
                {L"Y Offs", 336, 152}, {L"Left", 352, 192},   {L"Top", 352, 232},
                {L"Right", 344, 272},  {L"Bottom", 328, 312}, {L"Old", 400, 0},
                {L"New", 464, 0},      {L"Width", 16, 312},   {L"Height", 120, 312}};
  for (size_t i = 0; i < std::size(labels); ++i) {
    Labels[i] =
        AddLabel(kSPLabel1 + static_cast<int>(i), labels[i].caption, labels[i].x, labels[i].y);
  }
  NumberLbl = AddLabel(kNumberLbl, L"1", 96, 344);
  NameLbl = AddLabel(kNameLbl, L"???", 136, 344);
  // The tab order: the Old edits, the New edits, then XUpDown, Show, Width, Height, YUpDown and
  // Write.
  for (size_t i = 0; i < OldEdits.size(); ++i) {
    OldEdits[i] =
        AddEdit(kOldXSizeEdit + static_cast<int>(i), 392, 24 + 40 * static_cast<int>(i), true);
  }
  for (size_t i = 0; i < NewEdits.size(); ++i) {
    NewEdits[i] =
        AddEdit(kNewXSizeEdit + static_cast<int>(i), 456, 24 + 40 * static_cast<int>(i), false);
  }
  XUpDown = AddChild(UPDOWN_CLASSW, L"", UDS_HORZ | WS_TABSTOP, kXUpDown, 104, 272, 161, 25);
  MagShowBtn =
      AddChild(L"BUTTON", L"Show", BS_PUSHBUTTON | WS_TABSTOP, kMagShowBtn, 8, 272, 75, 25);
  WidthEdit = AddEdit(kWidthEdit, 64, 304, true);
  HeightEdit = AddEdit(kHeightEdit, 176, 304, true);
  YUpDown = AddChild(UPDOWN_CLASSW, L"", WS_TABSTOP, kYUpDown, 280, 72, 25, 153);
  WriteBtn = AddChild(L"BUTTON", L"Write", BS_PUSHBUTTON | WS_TABSTOP, kWriteBtn, 8, 344, 75, 25);
  for (HWND upDown : {XUpDown, YUpDown}) {
    SendMessageW(upDown, UDM_SETRANGE32, static_cast<WPARAM>(-kUpDownBound), kUpDownBound);
    SendMessageW(upDown, UDM_SETPOS32, 0, 0);
  }
}

HWND SPFixForm::AddChild(const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y,
                         int w, int h) {
  const DWORD exStyle = wcscmp(cls, L"EDIT") == 0 ? WS_EX_CLIENTEDGE : 0;
  HWND child = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, S(x), S(y), S(w),
                               S(h), window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return child;
}

HWND SPFixForm::AddLabel(int id, const wchar_t* caption, int x, int y) {
  HWND label = AddChild(L"STATIC", L"", SS_NOPREFIX, id, x, y, 10, kLabelHeight);
  SetLabelText(label, caption);
  return label;
}

HWND SPFixForm::AddEdit(int id, int x, int y, bool readOnly) {
  return AddChild(L"EDIT", L"0", WS_TABSTOP | ES_AUTOHSCROLL | (readOnly ? ES_READONLY : 0), id, x,
                  y, kEditWidth, kEditHeight);
}

void SPFixForm::FormActivate() {
  SetLabelText(NameLbl, WindowText(Main->EditLbl));
  SetLabelText(NumberLbl, L"#" + Main->ImageText());
}

void SPFixForm::MagShowBtnClick() {
  WorkingState& state = State();
  // The up-down's position is taken as a 16-bit image number.
  const int number = static_cast<int16_t>(Main->ImagePosition());
  const SpShowOutcome outcome =
      SpShow(state, number, Main->Checked(Main->FullPalCB), Main->MemoSink());
  if (!outcome.status) {
    ErrorBox(window_, outcome.status.message);
    return;
  }
  if (!outcome.shown) return;
  for (size_t i = 0; i < OldEdits.size(); ++i) {
    SetNumber(OldEdits[i], outcome.oldValues[i]);
    SetNumber(NewEdits[i], outcome.newValues[i]);
  }
  SendMessageW(YUpDown, UDM_SETPOS32, 0, static_cast<int16_t>(state.CurHeader.Top));
  SendMessageW(XUpDown, UDM_SETPOS32, 0, static_cast<int16_t>(state.CurHeader.Left));
  SetNumber(HeightEdit, outcome.height);
  SetNumber(WidthEdit, outcome.width);
  PaintSpView(mag_, state, outcome.newValues[4], outcome.newValues[5],
              PaintHooks{[] { PumpMessages(); }, {}});
  mag_.Update();
}

namespace {

// The edit's number, or nothing after telling the user that `field` holds no whole number.
std::optional<int32_t> NumberOf(HWND owner, HWND edit, const std::string& field) {
  const std::wstring text = WindowText(edit);
  const std::optional<int32_t> value = ParseWholeNumber(text);
  if (!value) {
    ErrorBox(owner, field + " holds \"" + Narrow(text) + "\", which is not a whole number.");
  }
  return value;
}

}  // namespace

void SPFixForm::XUpDownClick(bool up) {
  const std::optional<int32_t> left = NumberOf(window_, NewEdits[4], kNewFieldNames[4]);
  if (!left) return;
  const std::optional<int32_t> right = NumberOf(window_, NewEdits[6], kNewFieldNames[6]);
  if (!right) return;
  EraseColGuide(mag_, GuideIndex(*left));
  const GuidePair moved = KeptIn32Bits(StepColumnGuide({*left, *right}, up), {*left, *right});
  SetNumber(NewEdits[4], moved.first);
  SetNumber(NewEdits[6], moved.last);
  DrawColGuide(mag_, GuideIndex(moved.first));
  mag_.Update();
}

void SPFixForm::YUpDownClick(bool up) {
  const std::optional<int32_t> top = NumberOf(window_, NewEdits[5], kNewFieldNames[5]);
  if (!top) return;
  const std::optional<int32_t> bottom = NumberOf(window_, NewEdits[7], kNewFieldNames[7]);
  if (!bottom) return;
  EraseRowGuide(mag_, GuideIndex(*top));
  const GuidePair moved = KeptIn32Bits(StepRowGuide({*top, *bottom}, up), {*top, *bottom});
  SetNumber(NewEdits[5], moved.first);
  SetNumber(NewEdits[7], moved.last);
  DrawRowGuide(mag_, GuideIndex(moved.first));
  mag_.Update();
}

void SPFixForm::WriteBtnClick() {
  const std::optional<int32_t> number = NumberOf(window_, Main->ImageEdit, "The image number");
  if (!number) return;
  SpHeaderValues values{};
  for (size_t i = 0; i < NewEdits.size(); ++i) {
    const std::optional<int32_t> value = NumberOf(window_, NewEdits[i], kNewFieldNames[i]);
    if (!value) return;
    values[i] = *value;
  }
  const Status status = WriteSpHeader(State(), *number, values);
  if (!status) {
    ErrorBox(window_, status.message);
    return;
  }
  Main->ReportWritten(State().ShpFileName);
}

LRESULT SPFixForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) FormActivate();
      return Form::OnMessage(message, wParam, lParam);
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == kMagShowBtn) MagShowBtnClick();
        if (LOWORD(wParam) == kWriteBtn) WriteBtnClick();
      }
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == UDN_DELTAPOS) {
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        // Up is the right arrow of XUpDown and the up arrow of YUpDown.
        const bool up = change->iDelta > 0;
        if (header->idFrom == kXUpDown) XUpDownClick(up);
        if (header->idFrom == kYUpDown) YUpDownClick(up);
      }
      return 0;
    }
    case WM_CLOSE:
      ShowWindow(window_, SW_HIDE);
      return 0;
    default:
      return Form::OnMessage(message, wParam, lParam);
  }
}

}  // namespace kestrup::win32
