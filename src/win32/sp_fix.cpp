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

}  // namespace

// Create has to come before the first child, which takes window_ as its parent, and font_ before
// that, since AddChild sends it to the controls. Main may still be null here, and WindowDpi then
// gets a null window.
SPFixForm::SPFixForm() : mag_(kMagViewSize, kMagViewSize, 0xFFFFFF) {
  dpi_ = WindowDpi(Main != nullptr ? Main->Handle() : nullptr);
  font_ = WindowFont(S(17));
  Create(kSPFixClass, kSPFixCaption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 343, 240,
         S(kClientWidth), S(kClientHeight));
  MagImage = CreatePictureWindow(window_, kMagImage, &mag_, false, S(8), 0, S(kMagViewSize),
                                 S(kMagViewSize));
  // The order counts: entry i gets the id kSPLabel1 + i and the slot Labels[i], so "Old", at index
  // 8, is kSPLabel1 + 8. A caption moved within the list changes its id.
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
    // The index i is the field number the presenter passes to SetOldValue, and the row as well:
    // field 7, Bottom, stands at 24 + 40 * 7 = 304, beside its label at 312.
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
    // A lower bound below the upper one makes the up and right arrows count upwards, so their
    // iDelta is positive, as the WM_NOTIFY branch expects. The default range of an up-down runs
    // the other way.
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
  // A control does not own the font it is sent, so font_ has to outlive the children.
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return child;
}

HWND SPFixForm::AddLabel(int id, const wchar_t* caption, int x, int y) {
  // SS_NOPREFIX keeps an '&' in a path shown by NameLbl from being taken as the mark of an
  // underlined letter.
  HWND label = AddChild(L"STATIC", L"", SS_NOPREFIX, id, x, y, 10, kLabelHeight);
  SetLabelText(label, caption);
  return label;
}

HWND SPFixForm::AddEdit(int id, int x, int y, bool readOnly) {
  return AddChild(L"EDIT", L"0", WS_TABSTOP | ES_AUTOHSCROLL | (readOnly ? ES_READONLY : 0), id, x,
                  y, kEditWidth, kEditHeight);
}

void SPFixForm::ShowError(const std::string& message) { ErrorBox(window_, message); }

void SPFixForm::SetNameLabel(const std::string& text) { SetLabelText(NameLbl, Widen(text)); }

void SPFixForm::SetNumberLabel(const std::string& text) { SetLabelText(NumberLbl, Widen(text)); }

void SPFixForm::SetOldValue(int field, const std::string& text) {
  SetWindowTextW(OldEdits[static_cast<size_t>(field)], Widen(text).c_str());
}

void SPFixForm::SetNewValue(int field, const std::string& text) {
  SetWindowTextW(NewEdits[static_cast<size_t>(field)], Widen(text).c_str());
}

// Gives the text as typed, which need not be a number; the presenter does the checking and names
// the field in its message.
std::string SPFixForm::NewValueText(int field) const {
  return Narrow(WindowText(NewEdits[static_cast<size_t>(field)]));
}

void SPFixForm::SetSize(int width, int height) {
  SetWindowTextW(WidthEdit, std::to_wstring(width).c_str());
  SetWindowTextW(HeightEdit, std::to_wstring(height).c_str());
}

// A position set from code sends no UDN_DELTAPOS, so this does not run Step again. Positions
// outside -1000 to 1000 are held at the nearer bound.
void SPFixForm::SetGuidePositions(int column, int line) {
  SendMessageW(XUpDown, UDM_SETPOS32, 0, column);
  SendMessageW(YUpDown, UDM_SETPOS32, 0, line);
}

void SPFixForm::SetWriteEnabled(bool enabled) { EnableWindow(WriteBtn, enabled ? TRUE : FALSE); }

LRESULT SPFixForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      // The image number may have changed in the main window meanwhile, so the presenter looks
      // again whenever this window becomes active.
      if (LOWORD(wParam) != WA_INACTIVE && presenter_ != nullptr) presenter_->Activate();
      return Form::OnMessage(message, wParam, lParam);
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == kMagShowBtn) presenter_->Show();
        if (LOWORD(wParam) == kWriteBtn) presenter_->Write();
      }
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == UDN_DELTAPOS) {
        // NMUPDOWN begins with the NMHDR, and the cast holds just for this code, hence the test
        // first. Returning 0 below lets the control take the new position.
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        // Up is the right arrow of XUpDown and the up arrow of YUpDown.
        const bool up = change->iDelta > 0;
        if (header->idFrom == kXUpDown) presenter_->Step(GuideAxis::kColumn, up);
        if (header->idFrom == kYUpDown) presenter_->Step(GuideAxis::kLine, up);
      }
      return 0;
    }
    // Passed on, the message would by default destroy the window; hiding it keeps the edits, so
    // what was typed is still there when it is shown again.
    case WM_CLOSE:
      ShowWindow(window_, SW_HIDE);
      return 0;
    default:
      return Form::OnMessage(message, wParam, lParam);
  }
}

}  // namespace kestrup::win32
