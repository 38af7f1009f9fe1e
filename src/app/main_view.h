// What the main window and its two viewers show, as a face draws it: the presenters tell a view
// what to show and ask it for paths and answers; a view decides nothing. Paths and texts are
// UTF-8; pictures are the core's canvases.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/actions.h"
#include "core/canvas.h"

namespace kestrup {

// A request for a file path: an open or save dialog.
struct FileRequest {
  enum class Kind { kOpen, kSave };
  Kind kind = Kind::kOpen;
  std::string title;
  // "text|pattern|text|pattern", several patterns of one entry separated by ';' (letter case of
  // the patterns does not matter; "*.*" matches every file).
  std::string filter;
  // The folder the dialog starts in; empty for the face's own choice.
  std::string startDir;
  // The name proposed; empty for none.
  std::string name;
  // Added, with its dot, to a typed name that has no extension ("bmp"); empty for none.
  std::string defaultExt;
  // Save only: ask before an existing file is replaced.
  bool overwritePrompt = false;
};

// A question with buttons.
struct Question {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;  // left to right
  int defaultButton = 0;             // the one Enter presses
  int cancelButton = 0;              // the answer when the box is closed or Escape is pressed
};

// The three check boxes of the main window.
enum class Option { kOldHeader, kNoFlash, kFullPalette };

// One of the two viewers: the Shp Image and the Bmp Image windows.
class ViewerView {
 public:
  virtual ~ViewerView() = default;
  // The 640 x 480 picture the viewer shows.
  virtual Canvas& Picture() = 0;
  // Shows the viewer, raised above the other windows, with this title.
  virtual void Present(const std::string& title) = 0;
};

// The main window.
class MainView {
 public:
  virtual ~MainView() = default;

  // An error box with `message`; a non-empty `detail` stands beneath it (the system's reason).
  virtual void ShowError(const std::string& message, const std::string& detail) = 0;
  virtual void AddMemoLine(const std::string& line) = 0;
  virtual void ClearMemo() = 0;
  // The "Editing: ..." label.
  virtual void SetPathLabel(const std::string& text) = 0;
  virtual void SetActionEnabled(Action action, bool enabled) = 0;
  virtual void SetOptionChecked(Option option, bool checked) = 0;
  // The image number's range and the number shown in its edit.
  virtual void SetImageRange(int min, int max) = 0;
  virtual void SetImageNumber(int number) = 0;
  // What the image number's edit holds, as typed.
  virtual std::string ImageNumberText() const = 0;

  virtual ViewerView& ShpViewer() = 0;
  virtual ViewerView& BmpViewer() = 0;

  // Asks for a path; nothing when the user cancels.
  virtual std::optional<std::string> AskPath(const FileRequest& request) = 0;
  // Asks the question; the index of the button chosen.
  virtual int Ask(const Question& question) = 0;

  // The painters' hook: lets queued window messages run (a click on Stop Process among them).
  virtual void ProcessMessages() = 0;

  // The help document `helpFile` (a full path; empty when it was not found: the viewer then says
  // it cannot find kHelpFileName) at the topic whose anchor is `topic`.
  virtual void ShowHelp(const std::string& helpFile, const std::string& topic) = 0;
  // The About box and the header fix window.
  virtual void ShowAbout(const std::string& title, const std::string& text) = 0;
  virtual void OpenHeaderFix() = 0;

  // A folder of the user's own where the program may keep files, or empty when there is none.
  virtual std::string UserDataFolder() const = 0;
};

}  // namespace kestrup
