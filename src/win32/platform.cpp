/*
 * Wraps the Windows services the forms need: message boxes, a wait cursor, file and question
 * dialogs, DPI scaling, the window font and a help window. Callers pass narrow strings, which are
 * widened just before the system call. The wait depth, the saved cursor and the help window's
 * handle are file-level variables without a lock, so these functions belong on the one thread that
 * runs the windows. For help, ShowHelp reads the file, HelpText turns its HTML into plain text and
 * reports where the topic starts, and ShowHelp scrolls there; RegisterHelpClass has to come first.
 */
#include "platform.h"

// windows.h comes first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/places.h"
#include "control_ids.h"
#include "core/paths.h"
#include "text.h"

namespace kestrup::win32 {

namespace {

// The number of WaitCursor objects alive; cursorBeforeWait has a meaning only while this is above
// 0.
int waitDepth = 0;
HCURSOR cursorBeforeWait = nullptr;

// Size of the file name buffer in characters, the closing null included.
constexpr DWORD kDialogNameChars = 32768;

// Strips spaces and tabs only. Text made of nothing else returns early, since substr would throw
// on a start of npos.
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void ErrorBox(HWND owner, const std::string& text) {
  MessageBoxW(owner, Widen(text).c_str(), kErrorBoxCaption, MB_OK);
}

void ErrorBox(HWND owner, const std::string& text, const std::string& reason) {
  ErrorBox(owner, reason.empty() ? text : text + "\n\n" + reason);
}

// Only the outermost object saves the cursor. A nested one would see the wait cursor itself and,
// if it saved that, leave it on screen at the end.
WaitCursor::WaitCursor() {
  HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  if (waitDepth++ == 0) cursorBeforeWait = before;
}

// A null saved cursor becomes the arrow, because SetCursor with null removes the cursor from the
// screen.
WaitCursor::~WaitCursor() {
  if (--waitDepth == 0)
    SetCursor(cursorBeforeWait ? cursorBeforeWait : LoadCursorW(nullptr, IDC_ARROW));
}

bool WaitCursorShown() { return waitDepth > 0; }

// Turns "Pictures|*.bmp; *.shp" into the list the file dialogs read: Pictures, null, *.bmp;*.shp,
// null, and one more null that ends the list.
std::wstring DialogFilter(const std::string& filter) {
  // Every field, the empty ones too ("text|" is a text whose pattern is empty).
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t bar = filter.find('|', from);
    // At the last field bar is npos; the count is then huge and substr stops at the end of the
    // string.
    parts.push_back(filter.substr(from, bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  // A lone text without a pattern still offers every file.
  if (parts.size() % 2 == 1 && !Trim(parts.back()).empty()) parts.emplace_back();
  std::wstring out;
  // Takes the fields in pairs. A blank field left over at the end, as after "Pictures|*.bmp|", has
  // no partner and is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string text = parts[i];
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::string patterns;
    std::istringstream list(parts[i + 1]);
    std::string one;
    // Trims each pattern and drops the empty ones, so "*.bmp; ;*.shp" becomes "*.bmp;*.shp".
    while (std::getline(list, one, ';')) {
      one = Trim(one);
      if (one.empty()) continue;
      if (!patterns.empty()) patterns += ';';
      patterns += one;
    }
    // The nulls are added as single characters; inside a string literal they would end it and be
    // lost.
    out += Widen(Trim(text)) + L'\0' + Widen(patterns.empty() ? "*.*" : patterns) + L'\0';
  }
  out += L'\0';
  return out;
}

// fileName is the proposed name on entry and the chosen one on success. False means cancelled or
// failed, and fileName is then unchanged.
bool FileDialog::Execute(HWND owner) {
  std::wstring name(kDialogNameChars, L'\0');
  const std::wstring proposed = Widen(fileName);
  // Copies one character less than the buffer holds, so that a proposed name that is too long is
  // cut and still ends in a null.
  std::copy_n(proposed.begin(), std::min<size_t>(proposed.size(), kDialogNameChars - 1),
              name.begin());
  // ofn holds bare pointers into these strings, so they must live until the dialog returns.
  const std::wstring wideFilter = DialogFilter(filter);
  const std::wstring wideTitle = Widen(title);
  const std::wstring wideDir = Widen(initialDir);
  const std::wstring wideExt = Widen(defaultExt);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = wideFilter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = kDialogNameChars;
  ofn.lpstrInitialDir = wideDir.empty() ? nullptr : wideDir.c_str();
  ofn.lpstrTitle = wideTitle.empty() ? nullptr : wideTitle.c_str();
  ofn.lpstrDefExt = wideExt.empty() ? nullptr : wideExt.c_str();
  // OFN_NOCHANGEDIR asks the dialog to put back the process's current directory, on which relative
  // paths depend.
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (save) {
    if (overwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
  } else {
    ofn.Flags |= OFN_FILEMUSTEXIST;
  }
  const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!chosen) return false;
  // Goes through c_str() to stop at the first null; the string itself is always the full buffer
  // long.
  fileName = Narrow(name.c_str());
  return true;
}

// Returns the index of the pressed button in buttons, or cancelButton when the dialog is closed
// otherwise or cannot be shown.
int Ask(HWND owner, const std::string& title, const std::string& text,
        const std::vector<std::string>& buttons, int defaultButton, int cancelButton) {
  std::vector<std::wstring> captions;
  for (const std::string& b : buttons) captions.push_back(Widen(b));
  // Filled only after captions is complete: the entries point into those strings, and a growing
  // vector could move them.
  std::vector<TASKDIALOG_BUTTON> list;
  for (size_t i = 0; i < captions.size(); ++i) {
    list.push_back({kQuestionFirstButtonId + static_cast<int>(i), captions[i].c_str()});
  }
  const std::wstring wideTitle = title.empty() ? std::wstring(kQuestionCaption) : Widen(title);
  const std::wstring wideText = Widen(text);
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = wideTitle.c_str();
  config.pszContent = wideText.c_str();
  config.cButtons = static_cast<UINT>(list.size());
  config.pButtons = list.data();
  config.nDefaultButton = kQuestionFirstButtonId + defaultButton;
  int pressed = 0;
  if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) return cancelButton;
  // Undoes the offset given to the ids above: the third button gives 2. Escape and the close box
  // report IDCANCEL, which must lie outside the buttons' ids to end as cancelButton.
  const int index = pressed - kQuestionFirstButtonId;
  return index >= 0 && index < static_cast<int>(buttons.size()) ? index : cancelButton;
}

// 96 dpi is 100 percent. MulDiv rounds to the nearest: 15 pixels at 144 dpi are 22.5 and become
// 23.
int Scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

UINT WindowDpi(HWND window) {
  // GetDpiForWindow exists from Windows 10 1607 on; before, the screen's text size.
  using DpiForWindow = UINT(WINAPI*)(HWND);
  // Looked up once, at run time: a direct import would stop the program from loading on a Windows
  // without the function.
  static const auto dpiForWindow = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (dpiForWindow != nullptr && window != nullptr) return dpiForWindow(window);
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return static_cast<UINT>(dpi);
}

namespace {

int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Returning 0 ends the enumeration, as one match is enough.
  return 0;
}

bool HasFamily(const wchar_t* family) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  // The structure is zeroed and one place is left free, so the name ends in a null even when it is
  // cut. The name must not be empty, for that would match every family.
  wcsncpy(wanted.lfFaceName, family, LF_FACESIZE - 1);
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &wanted, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// The designed face as Windows draws it today (its TrueType cut), or where it is missing the
// first narrow sans face installed, so that the captions stay within their boxes.
const wchar_t* WindowFace() {
  // Searched once per process; a font installed later is not noticed until the next start.
  static const wchar_t* face = [] {
    for (const wchar_t* family :
         {L"Microsoft Sans Serif", L"Arial", L"Liberation Sans", L"DejaVu Sans Condensed"}) {
      if (HasFamily(family)) return family;
    }
    // With none of the families installed, the font mapper chooses a substitute for this name.
    return L"MS Sans Serif";
  }();
  return face;
}

}  // namespace

// Takes pixels already scaled for the DPI. The negative height asks for the character height
// without the internal leading; a positive one would mean the whole cell and give smaller letters.
// Each call creates a new font, which belongs to the caller.
HFONT WindowFont(int pixels) {
  return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, WindowFace());
}

namespace {

// Null until the first ShowHelp and again after WM_DESTROY, which makes the next ShowHelp build a
// new window.
HWND helpWindow = nullptr;

LRESULT CALLBACK HelpProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      MoveWindow(GetDlgItem(window, kHelpText), 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      // Hands the focus to the text, so that the keys scroll it and Escape reaches HelpTextProc.
      SetFocus(GetDlgItem(window, kHelpText));
      return 0;
    case WM_CLOSE:
      // Hides the window where the default handler would destroy it, so the next ShowHelp can use
      // it again.
      ShowWindow(window, SW_HIDE);
      return 0;
    case WM_DESTROY:
      helpWindow = nullptr;
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Escape in the help text closes its window.
LRESULT CALLBACK HelpTextProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR) {
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    ShowWindow(GetParent(edit), SW_HIDE);
    return 0;
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

// Takes the name without its "&" and ";". An unknown name comes back as it was written, so no text
// is lost.
std::wstring Entity(const std::string& name) {
  if (name == "amp") return L"&";
  if (name == "lt") return L"<";
  if (name == "gt") return L">";
  if (name == "quot") return L"\"";
  if (name == "nbsp") return L" ";
  if (name.size() > 1 && name[0] == '#') {
    const unsigned long code = std::strtoul(name.c_str() + 1, nullptr, 10);
    // Only decimal codes that fit one wchar_t below the surrogates are converted: "#233" gives one
    // letter, while "#x41" parses as 0 and stays as written.
    if (code > 0 && code < 0xD800) return std::wstring(1, static_cast<wchar_t>(code));
  }
  return Widen("&" + name + ";");
}

}  // namespace

// Reads the HTML in one pass: block tags become line breaks, other tags vanish and runs of blanks
// shrink to one space. topicAt may be null; otherwise it gets an offset into the returned text, or
// 0 if the topic is not found.
std::wstring HelpText(const std::string& html, const std::string& topic, size_t* topicAt) {
  std::wstring out;
  if (topicAt != nullptr) *topicAt = 0;
  bool inTitle = false;
  // True after a blank or a line break, when a further blank is to be dropped. Starting as true
  // drops the blanks before the first word.
  bool lastBlank = true;
  // Ends the text so far with `count` line breaks (one: a new line, two: a blank line between),
  // adding only what is missing.
  auto newline = [&](int count) {
    while (!out.empty() && out.back() == L' ') out.pop_back();
    // Counts the breaks already at the end: after "</h1>" has added one, a following "<p>" adds
    // just one more to reach two.
    int have = 0;
    for (size_t end = out.size(); end >= 2 && out.compare(end - 2, 2, L"\r\n") == 0; end -= 2)
      ++have;
    for (; have < count; ++have) out += L"\r\n";
    lastBlank = true;
  };
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      const size_t end = html.find('>', i);
      // A "<" that is never closed ends the text here.
      if (end == std::string::npos) break;
      std::string tag = html.substr(i + 1, end - i - 1);
      std::string lower = tag;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      });
      const std::string nameOnly = lower.substr(0, lower.find_first_of(" \t\r\n"));
      if (nameOnly == "title") inTitle = true;
      if (nameOnly == "/title") inTitle = false;
      if (nameOnly == "h1" || nameOnly == "h2" || nameOnly == "h3" || nameOnly == "p" ||
          nameOnly == "dl" || nameOnly == "ul" || nameOnly == "ol") {
        newline(2);
      } else if (nameOnly == "li") {
        newline(1);
        // lastBlank is still true from newline, so blanks in the source after the tag do not widen
        // the indent.
        out += L"  \x2022 ";
      } else if (nameOnly == "dt" || nameOnly == "br" || nameOnly == "/h1" || nameOnly == "/h2" ||
                 nameOnly == "/h3") {
        newline(1);
      } else if (nameOnly == "dd") {
        newline(1);
        out += L"      ";
      }
      // The tag was lowered but topic was not, so topic must be given in lower case, and the
      // attribute must be in double quotes. If several anchors match, the last one counts.
      if (topicAt != nullptr && nameOnly == "a" &&
          (lower.find("name=\"" + topic + "\"") != std::string::npos ||
           lower.find("id=\"" + topic + "\"") != std::string::npos)) {
        *topicAt = out.size();
      }
      i = end + 1;
      continue;
    }
    // Drops the title's text. Tags are handled before this test, so "</title>" still ends the
    // skipping.
    if (inTitle) {
      ++i;
      continue;
    }
    if (c == '&') {
      const size_t end = html.find(';', i);
      // Looks for a semicolon at most nine characters on; an "&" without one is copied as plain
      // text.
      if (end != std::string::npos && end - i < 10) {
        out += Entity(html.substr(i + 1, end - i - 1));
        lastBlank = false;
        i = end + 1;
        continue;
      }
    }
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      if (!lastBlank) out += L' ';
      lastBlank = true;
      ++i;
      continue;
    }
    // One UTF-8 character.
    size_t len = 1;
    // The lead byte tells the length, so 0xC3 takes two bytes. They are widened together because
    // part of a sequence cannot be converted by itself.
    const auto lead = static_cast<unsigned char>(c);
    if (lead >= 0xF0)
      len = 4;
    else if (lead >= 0xE0)
      len = 3;
    else if (lead >= 0xC0)
      len = 2;
    out += Widen(html.substr(i, len));
    lastBlank = false;
    i += len;
  }
  // A block tag at the very start adds breaks to empty text. The topic offset moves back with each
  // character removed: 4 after two breaks becomes 0.
  while (!out.empty() && (out.front() == L'\r' || out.front() == L'\n')) {
    out.erase(0, 1);
    if (topicAt != nullptr && *topicAt > 0) --*topicAt;
  }
  return out;
}

void RegisterHelpClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = HelpProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = kHelpClass;
  RegisterClassExW(&wc);
}

void ShowHelp(HWND owner, const std::string& helpFile, const std::string& topic) {
  std::wstring text;
  size_t topicAt = 0;
  std::ifstream in(FsPath(helpFile), std::ios::binary);
  // A missing file is reported in the help window itself, with topicAt still 0.
  if (!helpFile.empty() && in) {
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text = HelpText(html, topic, &topicAt);
  } else {
    text = Widen(std::string("Cannot find the help file \"") + kHelpFileName + "\".");
  }

  if (helpWindow == nullptr) {
    const UINT dpi = WindowDpi(owner);
    // Created without an owner, so the help window does not have to stay in front of the main one.
    // Its size and font follow the DPI at this first call.
    helpWindow = CreateWindowExW(0, kHelpClass, kHelpCaption, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, Scaled(560, dpi), Scaled(480, dpi), nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND edit = CreateWindowExW(
        0, L"EDIT", L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0, 10,
        10, helpWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHelpText)),
        GetModuleHandleW(nullptr), nullptr);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(WindowFont(Scaled(15, dpi))), TRUE);
    SetWindowSubclass(edit, HelpTextProc, 1, 0);
    RECT client;
    GetClientRect(helpWindow, &client);
    // The WM_SIZE sent during creation came before the edit existed, so the first layout is done
    // here.
    MoveWindow(edit, 0, 0, client.right, client.bottom, FALSE);
  }
  HWND edit = GetDlgItem(helpWindow, kHelpText);
  SetWindowTextW(edit, text.c_str());
  ShowWindow(helpWindow, SW_SHOW);
  SetForegroundWindow(helpWindow);
  // The topic's line at the top.
  const LRESULT line = SendMessageW(edit, EM_LINEFROMCHAR, topicAt, 0);
  SendMessageW(edit, EM_SETSEL, topicAt, topicAt);
  SendMessageW(edit, EM_LINESCROLL, 0, line - SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
  SetFocus(edit);
}

}  // namespace kestrup::win32
