/*
 * Builds the program's windows, ties them to their presenters and routes window messages to them.
 * CreateForms makes the forms and presenters in dependency order, and the presenters share the one
 * WorkingState that State returns. Messages pass through HandleMessage, which tries shortcut keys
 * and dialog navigation first, and then reach Form::Proc, which finds the C++ object behind a
 * window and calls its OnMessage. PumpMessages runs the same path from inside a long operation and
 * signals through CancelFlag when the program is to quit.
 */
#include "forms.h"

// windows.h comes first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>

#include <algorithm>
#include <exception>

#include "control_ids.h"
#include "core/shp_format.h"
#include "platform.h"
#include "text.h"

namespace kestrup::win32 {

// Null until CreateForms assigns them one by one; messages can already arrive in between, so
// HandleMessage checks Main and SPFix before using them.
MainForm* Main = nullptr;
ViewerForm* ShpForm = nullptr;
ViewerForm* BmpForm = nullptr;
SPFixForm* SPFix = nullptr;

WorkingState& State() {
  // Several megabytes, so on the heap; made once and never moved.
  static const std::unique_ptr<WorkingState> state = std::make_unique<WorkingState>();
  return *state;
}

std::wstring WindowText(HWND window) {
  // The extra element is room for the terminator. The reported length may exceed the real one, so
  // the string is then cut to the count actually copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

void SetLabelText(HWND label, const std::wstring& text) {
  SetWindowTextW(label, text.c_str());
  HDC dc = GetDC(label);
  // The text must be measured in the label's own font, since a fresh device context has the system
  // font selected. The old font goes back before the context is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  RECT r;
  GetWindowRect(label, &r);
  SetWindowPos(label, nullptr, 0, 0, size.cx + 2, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(label, nullptr, TRUE);
}

void Form::RegisterFormClass(const wchar_t* className, HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  // Windows expects a system colour used as a class brush to be given as its index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
}

// Takes the client size and widens it by the frame that the style needs. Passing `this` as the
// creation parameter is what lets Proc connect the window to its object.
void Form::Create(const wchar_t* className, const wchar_t* caption, DWORD style, int x, int y,
                  int clientWidth, int clientHeight) {
  RECT r{0, 0, clientWidth, clientHeight};
  const DWORD exStyle = WS_EX_CONTROLPARENT;
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  window_ = CreateWindowExW(exStyle, className, caption, style, x, y, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
}

void Form::ShowAndRaise() {
  ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  UpdateWindow(window_);
}

LRESULT Form::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK Form::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the pointer given to CreateWindowExW. Storing window_ here, before
  // CreateWindowExW returns, lets OnMessage use it during creation. Messages that come even
  // earlier find no form and get default handling.
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  // The hourglass over every window of the program while a long operation runs.
  if (message == WM_SETCURSOR && WaitCursorShown()) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
  }
  if (message == WM_CTLCOLORSTATIC) {
    // Labels and check boxes on the window's face.
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // The handler runs after the defaults are set, so it can override the colours; a nonzero brush
    // it returns wins over the button face.
    const LRESULT own = form->OnMessage(message, wParam, lParam);
    return own != 0 ? own : reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  // What a handler throws is shown, and the event loop goes on, as after any failed operation.
  try {
    return form->OnMessage(message, wParam, lParam);
  } catch (const std::exception& e) {
    ShowException(window, e.what());
    return 0;
  }
}

void ShowException(HWND owner, const char* what) {
  MessageBoxW(owner, Widen(what).c_str(), kMainFormCaption, MB_OK | MB_ICONERROR);
}

ViewerForm::ViewerForm(const wchar_t* className, const wchar_t* caption, int pictureId,
                       uint32_t fill, int x, int y, int slot)
    : picture_(kFrameWidth, kFrameHeight, fill), slot_(slot) {
  // The view is given a pointer to picture_, so picture_ is built first in the initializer list
  // and this object must stay at its address while the view exists.
  Create(className, caption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, kFrameWidth,
         kFrameHeight);
  view_ = CreatePictureWindow(window_, pictureId, &picture_, true, 0, 0, kFrameWidth, kFrameHeight);
}

void ViewerForm::Present(const std::string& title) {
  SetWindowTextW(window_, Widen(title).c_str());
  HWND beside = Main->Handle();
  // Placement happens only on the first call, so a viewer the user has moved stays where it was
  // put.
  if (!placed_) {
    placed_ = true;
    RECT me;
    RECT other;
    GetWindowRect(window_, &me);
    GetWindowRect(beside, &other);
    const int w = me.right - me.left;
    const int h = me.bottom - me.top;
    MONITORINFO monitor{sizeof(monitor), {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(beside, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT work = monitor.rcWork;
    // To the right of the main window, the second viewer a little lower; to its left when the
    // right has no room; kept within the screen.
    int x = other.right;
    // With a work area from 0 to 1280, a main window from 100 to 800 and w = 650, neither side has
    // room; x stays 800 and the clamp below brings it to 630.
    if (x + w > work.right && other.left - w >= work.left) x = other.left - w;
    int y = other.top + slot_ * 40;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A window larger than the work area is aligned to its left and top edges.
    x = std::clamp(x, static_cast<int>(work.left), std::max<int>(work.left, work.right - w));
    y = std::clamp(y, static_cast<int>(work.top), std::max<int>(work.top, work.bottom - h));
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Unlike ShowAndRaise, a viewer that isn't minimized appears without taking activation from the
  // window in use.
  ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOWNOACTIVATE);
  SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  UpdateWindow(window_);
}

LRESULT ViewerForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      MoveWindow(view_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      SetFocus(view_);
      return 0;
    case WM_MOUSEWHEEL:
      return SendMessageW(view_, message, wParam, lParam);
    case WM_CLOSE:
      // A viewer is only hidden; the next picture shows it again.
      ShowWindow(window_, SW_HIDE);
      return 0;
    default:
      return Form::OnMessage(message, wParam, lParam);
  }
}

namespace {

// The presenters live as long as the program.
MainPresenter* mainPresenter = nullptr;
HeaderFixPresenter* headerFixPresenter = nullptr;

}  // namespace

void CreateForms(HINSTANCE instance, const std::vector<std::string>& arguments) {
  for (const wchar_t* name : {kMainFormClass, kShpFormClass, kBmpFormClass, kSPFixClass}) {
    struct Registrar : Form {
      static void Register(const wchar_t* n, HINSTANCE i) { RegisterFormClass(n, i); }
    };
    Registrar::Register(name, instance);
  }
  RegisterPictureClass(instance);
  RegisterHelpClass(instance);
  // Main comes before the viewers because Present positions them beside it. Its presenter needs
  // the form's reference, so FormCreate hands the presenter back afterwards; SPFix is linked in
  // the same two steps. The start file is loaded last, when all forms and presenters exist.
  Main = new MainForm();
  mainPresenter = new MainPresenter(State(), *Main);
  Main->FormCreate(*mainPresenter, arguments);
  ShpForm = new ViewerForm(kShpFormClass, kShpFormCaption, kShpImage, kAqua, -2, -1, 0);
  SetPictureClick(ShpForm->PictureWindow(),
                  [](int x, int y, bool twice) { mainPresenter->Pick(x, y, twice); });
  BmpForm = new ViewerForm(kBmpFormClass, kBmpFormCaption, kBmpImage, kSilver, 11, 25, 1);
  SPFix = new SPFixForm();
  headerFixPresenter = new HeaderFixPresenter(State(), *SPFix, *mainPresenter);
  SPFix->SetPresenter(headerFixPresenter);
  ShowWindow(Main->Handle(), SW_SHOW);
  UpdateWindow(Main->Handle());
  mainPresenter->LoadStartShpFile();
}

}  // namespace kestrup::win32

namespace kestrup::win32 {

void HandleMessage(MSG& message) {
  if (Main != nullptr && Main->TranslateKey(message)) return;
  // Tab and the arrows between the controls of the main and header fix windows.
  for (Form* form : std::initializer_list<Form*>{Main, SPFix}) {
    // IsDialogMessageW has already translated and dispatched a message it accepts, so handling it
    // again below would deliver it twice.
    if (form != nullptr && form->Handle() != nullptr && IsDialogMessageW(form->Handle(), &message))
      return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

// Handles what is waiting and returns once the queue is empty, without blocking. Handlers run
// inside this call, so a caller's state can change across it.
void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The main window was closed: the long loop stops at its next look, and the event loop,
      // which gets the message again, ends the program once the handler returns.
      State().CancelFlag = true;
      // PeekMessageW has removed WM_QUIT, so it is posted again with the same exit code. Returning
      // at once matters: another turn of the loop would fetch the new one, endlessly.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    HandleMessage(message);
  }
}

}  // namespace kestrup::win32
