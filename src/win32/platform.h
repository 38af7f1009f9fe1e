// The services every window uses: the error box, the wait cursor, the file dialogs, questions,
// fonts scaled to the screen, the help window, and the folders the program works in.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kestrup::win32 {

// A message box with `text`, the caption "Sorry, an error!" and an OK button only.
void ErrorBox(HWND owner, const std::string& text);
// As ErrorBox, with the system's reason on a line of its own beneath the text.
void ErrorBox(HWND owner, const std::string& text, const std::string& reason);

// The hourglass while one lives; they nest, and the last one ended gives the arrow back. Windows
// of the program show it while the pointer is over them (see WaitCursorShown).
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
// True while a WaitCursor lives: a window's WM_SETCURSOR then sets the hourglass.
bool WaitCursorShown();

// One of the system's file dialogs. What a command does not set keeps its last value.
struct FileDialog {
  bool save = false;
  // "text|patterns|text|patterns", the patterns separated by ';'.
  std::string filter;
  std::string title;
  std::string initialDir;
  std::string fileName;
  // Without the dot; added in lower case when the user types a name without one.
  std::string defaultExt;
  bool overwritePrompt = false;

  // Runs the dialog; true with `fileName` set to the full path chosen.
  bool Execute(HWND owner);
};
// The filter as the dialogs take it: text and pattern pairs, each ending with a null, two at the
// end; blanks around the patterns dropped.
std::wstring DialogFilter(const std::string& filter);

// Asks `text` in a box titled `title` with one button for each of `buttons` (Enter presses
// `defaultButton`); returns the index of the button pressed, `cancelButton` when the box is
// closed or Escape is pressed.
int Ask(HWND owner, const std::string& title, const std::string& text,
        const std::vector<std::string>& buttons, int defaultButton, int cancelButton);

// The designed pixel size at the screen's text size (96 pixels per inch is 1:1).
int Scaled(int pixels, UINT dpi);
UINT WindowDpi(HWND window);
// "MS Sans Serif" (or the system's stand-in for it) with characters `pixels` high.
HFONT WindowFont(int pixels);

// Registers the help window's class; once, at start.
void RegisterHelpClass(HINSTANCE instance);
// Shows the help document `helpFile` (a full path) at the topic whose anchor is `topic`, in a
// window of its own; an empty path or a file that does not open is said there.
void ShowHelp(HWND owner, const std::string& helpFile, const std::string& topic);
// The document's text as the help window shows it (tags dropped, blocks on lines of their own),
// and where in it the anchor `topic` stands (0 when it is not there).
std::wstring HelpText(const std::string& html, const std::string& topic, size_t* topicAt);

}  // namespace kestrup::win32
