// The main window: its controls in their designed places, tooltips, tab order, the title picture
// and its timer, the speed buttons' drawing, keys, drops and the growing memo.
// windows.h comes first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "control_ids.h"
#include "forms.h"
#include "platform.h"
#include "text.h"

namespace kestrup::win32 {

namespace {

// The designed client area (outer 385 x 253 less the frame and caption).
constexpr int kClientWidth = 377;
constexpr int kClientHeight = 226;
// With the timer at 1000 ms this closes the title picture after about ten seconds.
constexpr int kSplashLastTick = 10;
// Layout moves down the buttons whose top equals this number exactly, so it must agree with the
// tops that ButtonFor gives the bottom row.
constexpr int kBottomRowTop = 176;

// The actions that hold the hourglass while they run, dialogs and all.
bool ShowsWaitCursor(Action action) {
  return action == Action::kExportImage || action == Action::kLoadPicture ||
         action == Action::kConvert || action == Action::kReplace || action == Action::kAppend;
}

bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The memo is read only: Tab leaves it, and coming to it selects nothing.
LRESULT CALLBACK MemoProc(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR) {
  if (message == WM_GETDLGCODE) {
    // The edit control's own answer is kept but for three flags. Without DLGC_WANTTAB and
    // DLGC_WANTALLKEYS the dialog keyboard handling gets Tab; without DLGC_HASSETSEL it does not
    // select the text on focus. DLGC_WANTARROWS leaves the arrow keys to the memo.
    const LRESULT code = DefSubclassProc(memo, message, wParam, lParam);
    return (code & ~(DLGC_HASSETSEL | DLGC_WANTALLKEYS | DLGC_WANTTAB)) | DLGC_WANTARROWS;
  }
  return DefSubclassProc(memo, message, wParam, lParam);
}

bool IsWithin(HWND parent, HWND window) {
  return window == parent || (window != nullptr && IsChild(parent, window));
}

}  // namespace

MainForm::MainForm() {
  font_ = WindowFont(17);
  memoFont_ = WindowFont(13);
  Create(kMainFormClass, kMainFormCaption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 298, 126,
         kClientWidth, kClientHeight);
  DragAcceptFiles(window_, TRUE);
  CreateControls();
}

// A control's place in the tab order follows from when it is made, so the order of the calls
// matters. WS_CLIPSIBLINGS keeps the buttons under the title picture from painting over it. For a
// child window the menu argument is the control's identifier.
HWND MainForm::AddChild(const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int id,
                        int x, int y, int w, int h) {
  HWND child = CreateWindowExW(
      exStyle, cls, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, x, y, w, h, window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return child;
}

void MainForm::CreateControls() {
  EditLbl = AddChild(L"STATIC", L"", SS_NOPREFIX, 0, kEditLbl, 8, 0, 69, 20);
  SetLabelText(EditLbl, L"Editing: ?");
  Label1 = AddChild(L"STATIC", L"", SS_NOPREFIX, 0, kLabel1, 32, 74, 58, 20);
  SetLabelText(Label1, L"Image #");

  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  // Tab follows the layout, top to bottom and left to right: the creation order.
  // Each button's control, in tab order: it follows the layout, top to bottom and left to
  // right, and so the creation order.
  struct Spec {
    HWND MainForm::*member;
    Action action;
    int id;
  };
  // The positions in this table count: entries 0 to 6 are made before ImageEdit, 7 (SPFixBtn)
  // after the memo, and 8 to 14 after the check boxes. An entry put in among them shifts the tab
  // order unless the index numbers below follow.
  static constexpr Spec kButtons[] = {
      {&MainForm::LoadShpBtn, Action::kLoadShp, kLoadShpBtn},
      {&MainForm::ShowBtn, Action::kShow, kShowBtn},
      {&MainForm::WriteBmpBtn, Action::kExportImage, kWriteBmpBtn},
      {&MainForm::LoadBmpBtn, Action::kLoadPicture, kLoadBmpBtn},
      {&MainForm::CvtBmpBtn, Action::kConvert, kCvtBmpBtn},
      {&MainForm::InsertBtn, Action::kReplace, kInsertBtn},
      {&MainForm::AddBtn, Action::kAppend, kAddBtn},
      {&MainForm::SPFixBtn, Action::kHeaderFix, kSPFixBtn},
      {&MainForm::LoadPalBtn, Action::kLoadPalette, kLoadPalBtn},
      {&MainForm::ViewPalBtn, Action::kShowPalette, kViewPalBtn},
      {&MainForm::CollageBtn, Action::kCollage, kCollageBtn},
      {&MainForm::SaveCollageBtn, Action::kSaveView, kSaveCollageBtn},
      {&MainForm::HelpBtn, Action::kHelp, kHelpBtn},
      {&MainForm::AboutBtn, Action::kAbout, kAboutBtn},
      {&MainForm::CancelBtn, Action::kStop, kCancelBtn},
  };
  for (const Spec& b : kButtons) {
    const MainButton& button = ButtonFor(b.action);
    // The address of the HWND field is stored, not the handle, which is still null here;
    // makeButton fills it in later and the lookups read through it. The form must therefore stay
    // at one address.
    buttons_.push_back({&(this->*b.member),
                        b.action,
                        Widen(button.name),
                        button.hint,
                        b.id,
                        button.left,
                        button.top,
                        {},
                        {}});
  }
  // The top row first, then the image number, the memo and the check boxes, then the rest.
  auto makeButton = [&](Button& b) {
    b.glyph = LoadGlyph(b.name);
    b.disabled = DisabledGlyph(b.glyph);
    *b.member = AddChild(L"BUTTON", b.name.c_str(), BS_OWNERDRAW | WS_TABSTOP, 0, b.id, b.left,
                         b.top, kButtonSize, kButtonSize);
    std::string tip(b.hint);
    // Keeps the hint up to the first '|', or all of it if there is none. A hint "A|B" with the
    // shortcut letter L becomes "A (Ctrl+L)"; a letter of 0 means no shortcut and adds nothing.
    tip = tip.substr(0, tip.find('|'));
    if (const char letter = ShortcutLetter(b.action)) tip += std::string(" (Ctrl+") + letter + ")";
    if (b.action == Action::kHelp) tip += " (F1)";
    const std::wstring wideTip = Widen(tip);
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    // TTF_IDISHWND says that uId is the button's handle; TTF_SUBCLASS lets the tooltip see the
    // mouse messages itself. lpszText points into wideTip, which has to live through both sends.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = window_;
    info.uId = reinterpret_cast<UINT_PTR>(*b.member);
    info.lpszText = const_cast<wchar_t*>(wideTip.c_str());
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    // A disabled button gets no mouse messages, its window does: the same hint over its place
    // there, so that a disabled button still tells what it is for.
    info.uFlags = TTF_SUBCLASS;
    // The button's number, not its handle, names this second tool, and Layout uses the same number
    // to move it.
    info.uId = static_cast<UINT_PTR>(b.id);
    info.rect = {b.left, b.top, b.left + kButtonSize, b.top + kButtonSize};
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  };
  for (size_t i = 0; i < 7; ++i) makeButton(buttons_[i]);

  ImageEdit = AddChild(L"EDIT", L"1", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kImageEdit, 96,
                       70, 49, 28);
  // The arrows only say which way to step: the presenter writes the number into the edit, which
  // keeps whatever was typed until then.
  ImageUpDown = AddChild(UPDOWN_CLASSW, L"", UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, kImageUpDown, 145,
                         70, 15, 28);
  SendMessageW(ImageUpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(ImageEdit), 0);
  SendMessageW(ImageUpDown, UDM_SETRANGE32, 1, 3000);
  SendMessageW(ImageUpDown, UDM_SETPOS32, 0, 1);
  // The buddy's place is its own: setting the buddy must not move the arrows.
  SetWindowPos(ImageUpDown, nullptr, 145, 70, 15, 28, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(ImageEdit, nullptr, 96, 70, 49, 28, SWP_NOZORDER | SWP_NOACTIVATE);

  MessageMemo = AddChild(
      L"EDIT", L"",
      WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
      WS_EX_CLIENTEDGE, kMessageMemo, 168, 72, 145, 97);
  SendMessageW(MessageMemo, WM_SETFONT, reinterpret_cast<WPARAM>(memoFont_), FALSE);
  SetWindowSubclass(MessageMemo, MemoProc, 1, 0);
  for (const char* line : {"Welcome to ", "Kestrup the", "shp file editor"}) AddMemoLine(line);
  makeButton(buttons_[7]);

  HeaderCB = AddChild(L"BUTTON", L"Use Old Header", BS_AUTOCHECKBOX | WS_TABSTOP, 0, kHeaderCB, 24,
                      104, 137, 17);
  SPNoFlashCB = AddChild(L"BUTTON", L"SP-No Flash", BS_AUTOCHECKBOX | WS_TABSTOP, 0, kSPNoFlashCB,
                         24, 128, 121, 17);
  FullPalCB = AddChild(L"BUTTON", L"Use Full Pal", BS_AUTOCHECKBOX | WS_TABSTOP, 0, kFullPalCB, 24,
                       152, 121, 17);
  for (size_t i = 8; i < buttons_.size(); ++i) makeButton(buttons_[i]);

  // The title picture: 325 x 200 of the window's face with the 300 x 200 card at its top left.
  splash_ = std::make_unique<DibPicture>(325, 200, 0);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  splash_->SetBrushColor(static_cast<uint32_t>(face));
  splash_->FillRect(0, 0, 325, 200);
  int w = 0;
  int h = 0;
  const std::vector<uint32_t> card = LoadSplash(&w, &h);
  for (int y = 0; y < h && y < 200; ++y) {
    for (int x = 0; x < w && x < 325; ++x) {
      splash_->SetPixel(x, y, DibPicture::FromBgr(card[static_cast<size_t>(y * w + x)]));
    }
  }
  // Its stored place; FormCreate moves it over the window before the window first shows.
  IntroImage = CreatePictureWindow(window_, kIntroImage, splash_.get(), false, 88, 0, 25, 25);
  SetWindowLongPtrW(IntroImage, GWL_STYLE,
                    GetWindowLongPtrW(IntroImage, GWL_STYLE) | WS_CLIPSIBLINGS);
  SetPictureClick(IntroImage, [this](int, int, bool) { IntroImageClick(); });
}

// The buttons are not in this list, so they stay visible around the title picture. SW_SHOWNA
// brings the controls back without activating them.
void MainForm::SetSplashControlsVisible(bool visible) {
  for (HWND w : {ImageEdit, ImageUpDown, MessageMemo, HeaderCB, FullPalCB, SPNoFlashCB}) {
    ShowWindow(w, visible ? SW_SHOWNA : SW_HIDE);
  }
}

bool MainForm::SplashShown() const { return IsWindowVisible(IntroImage) != FALSE; }

// presenter_ is set first because Run, TranslateKey and OnMessage use it unchecked. It is only
// borrowed, so the presenter has to outlive its use here. Start comes last, when the title picture
// is in place and its timer set.
void MainForm::FormCreate(MainPresenter& presenter, const std::vector<std::string>& arguments) {
  presenter_ = &presenter;
  SetWindowPos(IntroImage, HWND_TOP, 35, 8, 325, 200, SWP_NOACTIVATE);
  SetSplashControlsVisible(false);
  SplashTicks = 0;
  SetTimer(window_, kTimer1, 1000, nullptr);
  presenter_->Start(arguments);
}

// Ends the title picture for a click, a key or the timer. The timer is left running; Timer1Timer
// stops it at its last tick and skips this call if the picture is already gone.
void MainForm::IntroImageClick() {
  ShowWindow(IntroImage, SW_HIDE);
  SetWindowPos(IntroImage, nullptr, 0, 0, 0, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetSplashControlsVisible(true);
}

void MainForm::Timer1Timer() {
  ++SplashTicks;
  if (SplashTicks < kSplashLastTick) return;
  KillTimer(window_, kTimer1);
  if (SplashShown()) IntroImageClick();
}

void MainForm::DrawButton(const DRAWITEMSTRUCT& item) {
  const auto b = std::find_if(buttons_.begin(), buttons_.end(),
                              [&](const Button& x) { return *x.member == item.hwndItem; });
  if (b == buttons_.end()) return;
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  const bool pushed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  const int shift = pushed ? 1 : 0;
  // Centres the glyph, one pixel further right and down when pushed: with a button 8 pixels wider
  // than the glyph, x is 4, or 5 when pushed.
  const int x = (r.right - r.left - kGlyphSize) / 2 + shift;
  const int y = (r.bottom - r.top - kGlyphSize) / 2 + shift;
  DrawGlyph(dc, x, y, disabled ? b->disabled : b->glyph, GetSysColor(COLOR_BTNFACE));
  if ((item.itemState & ODS_FOCUS) != 0) {
    RECT focus = r;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(dc, &focus);
  }
}

void MainForm::Layout(int clientWidth, int clientHeight) {
  // The memo grows with the window; what lies right of it and below it moves along.
  const int dw = std::max(0, clientWidth - kClientWidth);
  // A client area of 477 x 326 gives dw and dh of 100: the memo becomes 245 x 197, SPFixBtn goes
  // to x 420 and the bottom row to 276. A minimised window reports 0 x 0, and the lower limit of 0
  // then gives the designed places.
  const int dh = std::max(0, clientHeight - kClientHeight);
  // Ten is only a starting size. DeferWindowPos may return a new handle, so each call's result has
  // to replace moves before the next.
  HDWP moves = BeginDeferWindowPos(10);
  moves = DeferWindowPos(moves, MessageMemo, nullptr, 168, 72, 145 + dw, 97 + dh,
                         SWP_NOZORDER | SWP_NOACTIVATE);
  moves = DeferWindowPos(moves, SPFixBtn, nullptr, 320 + dw, 96, kButtonSize, kButtonSize,
                         SWP_NOZORDER | SWP_NOACTIVATE);
  for (const Button& b : buttons_) {
    if (b.top != kBottomRowTop) continue;
    moves = DeferWindowPos(moves, *b.member, nullptr, b.left, b.top + dh, kButtonSize, kButtonSize,
                           SWP_NOZORDER | SWP_NOACTIVATE);
  }
  EndDeferWindowPos(moves);
  // The disabled buttons' hints follow their buttons.
  for (const Button& b : buttons_) {
    RECT place;
    // Read after EndDeferWindowPos, when the buttons are in their new places. The rectangle is in
    // screen coordinates; MapWindowPoints takes it as two points and turns it into client
    // coordinates, as the tooltip needs.
    GetWindowRect(*b.member, &place);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = window_;
    info.uId = static_cast<UINT_PTR>(b.id);
    info.rect = place;
    SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
  }
}

// True tells the caller that the key is used up. The order of the tests matters: the title picture
// takes Escape, Enter and Space first, so that they do not reach a button beneath it, while other
// keys work as usual. Only WM_KEYDOWN in this window or its controls counts, so keys pressed in
// the other windows are left alone.
bool MainForm::TranslateKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || !IsWithin(window_, message.hwnd)) return false;
  const WPARAM key = message.wParam;
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (SplashShown() && (key == VK_ESCAPE || key == VK_RETURN || key == VK_SPACE)) {
    IntroImageClick();
    return true;
  }
  if (key == VK_F1) {
    Run(Action::kHelp);
    return true;
  }
  if (ctrl) {
    // The letters are the app level's; a letter's key code is its capital.
    for (const Button& b : buttons_) {
      if (ShortcutLetter(b.action) == 0 || static_cast<WPARAM>(ShortcutLetter(b.action)) != key)
        continue;
      // The letter of a disabled button is still used up, only without running anything. A Ctrl
      // key that matches no letter goes on to the tests below.
      if (IsWindowEnabled(*b.member)) Run(b.action);
      return true;
    }
  }
  if (key == VK_PRIOR || key == VK_NEXT) {
    // As the arrows do.
    presenter_->StepImage(key == VK_PRIOR);
    return true;
  }
  if (key == VK_RETURN) {
    if (message.hwnd == ImageEdit) {
      presenter_->NumberEntered();
      return true;
    }
    const auto b = std::find_if(buttons_.begin(), buttons_.end(),
                                [&](const Button& x) { return *x.member == message.hwnd; });
    if (b != buttons_.end()) {
      if (IsWindowEnabled(*b->member)) Run(b->action);
      return true;
    }
  }
  return false;
}

HWND MainForm::ButtonOf(Action action) const {
  for (const Button& b : buttons_) {
    if (b.action == action) return *b.member;
  }
  return nullptr;
}

HWND MainForm::BoxOf(Option option) const {
  switch (option) {
    case Option::kOldHeader:
      return HeaderCB;
    case Option::kNoFlash:
      return SPNoFlashCB;
    case Option::kFullPalette:
      return FullPalCB;
  }
  return nullptr;
}

// Does not check whether the button is enabled: the shortcut, Enter and WM_COMMAND paths do so
// before calling, and F1 runs the help without asking.
void MainForm::Run(Action action) {
  // The optional lets the cursor be made under a condition and still last until Run returns; a
  // plain object inside the if would end at once.
  std::optional<WaitCursor> wait;
  if (ShowsWaitCursor(action)) wait.emplace();
  MainPresenter& p = *presenter_;
  switch (action) {
    case Action::kLoadShp:
      p.LoadShp();
      break;
    case Action::kShow:
      p.Show();
      break;
    case Action::kExportImage:
      p.ExportImage();
      break;
    case Action::kLoadPicture:
      p.LoadPicture();
      break;
    case Action::kConvert:
      p.Convert();
      break;
    case Action::kReplace:
      p.Replace();
      break;
    case Action::kAppend:
      p.Append();
      break;
    case Action::kLoadPalette:
      p.LoadPalette();
      break;
    case Action::kShowPalette:
      p.ShowPalette();
      break;
    case Action::kCollage:
      p.Collage();
      break;
    case Action::kSaveView:
      p.SaveView();
      break;
    case Action::kHelp:
      p.Help();
      break;
    case Action::kAbout:
      p.About();
      break;
    case Action::kStop:
      p.Stop();
      break;
    case Action::kHeaderFix:
      p.HeaderFix();
      break;
  }
}

LRESULT MainForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const auto control = reinterpret_cast<HWND>(lParam);
      // An edit's notifications also come as WM_COMMAND, and a menu's come with a null lParam, so
      // only clicks from enabled controls are let through.
      if (HIWORD(wParam) != BN_CLICKED || control == nullptr || !IsWindowEnabled(control)) return 0;
      for (const Option option : {Option::kOldHeader, Option::kNoFlash, Option::kFullPalette}) {
        // An automatic check box has already changed when its click arrives, so Checked gives the
        // new state.
        if (control == BoxOf(option)) presenter_->SetOption(option, Checked(control));
      }
      const auto b = std::find_if(buttons_.begin(), buttons_.end(),
                                  [&](const Button& x) { return *x.member == control; });
      if (b != buttons_.end()) Run(b->action);
      return 0;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == UDN_DELTAPOS && header->idFrom == kImageUpDown) {
        // The presenter steps the number within its range; the up-down itself changes nothing.
        presenter_->StepImage(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta > 0);
        return TRUE;
      }
      return 0;
    }
    case WM_DRAWITEM:
      DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == EditLbl) {
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 128));
      }
      // A read-only edit asks for its colours with this message, not with WM_CTLCOLOREDIT.
      if (reinterpret_cast<HWND>(lParam) == MessageMemo) {
        // The read-only memo keeps a white page.
        SetBkMode(reinterpret_cast<HDC>(wParam), OPAQUE);
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      return 0;
    case WM_TIMER:
      if (wParam == kTimer1) Timer1Timer();
      return 0;
    case WM_SIZE:
      Layout(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_GETMINMAXINFO: {
      // Never smaller than designed.
      RECT r{0, 0, kClientWidth, kClientHeight};
      // ptMinTrackSize is an outer size, so the frame and caption are added to the client size.
      // The rectangle grows on both sides: with an 8 pixel frame, 0 to 377 becomes -8 to 385, a
      // width of 393.
      AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize = {r.right - r.left, r.bottom - r.top};
      return 0;
    }
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      std::wstring path;
      // The index 0xFFFFFFFF asks for the number of files; only the first one is used.
      if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        // The first call gives the length without the terminating null, hence the 1 added; the
        // second returns the characters copied, and resizing to that drops the null. A path of 12
        // characters goes to 13 and back to 12.
        path.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
        path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
      }
      DragFinish(drop);
      if (!path.empty()) presenter_->Drop(Narrow(path));
      return 0;
    }
    case WM_CLOSE:
      // DestroyWindow sends WM_DESTROY, whose quit message makes GetMessageW return 0 and so ends
      // the loop in wWinMain.
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      // Closing the main window ends the program, whichever other windows are open.
      PostQuitMessage(0);
      return 0;
    default:
      return Form::OnMessage(message, wParam, lParam);
  }
}

}  // namespace kestrup::win32
