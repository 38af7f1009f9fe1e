// A face for the presenters' tests: the pictures are RgbCanvases, the memo and the error boxes
// are recorded, and the dialogs and questions take scripted answers.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/header_fix.h"
#include "app/main_presenter.h"
#include "app/main_view.h"
#include "core/canvas.h"
#include "core/shp_format.h"

namespace kestrup::testing {

class FakeViewer : public ViewerView {
 public:
  Canvas& Picture() override { return picture; }
  void Present(const std::string& shownTitle) override {
    title = shownTitle;
    // A test compares this count before and after an action to show that nothing was painted.
    ++presented;
  }

  RgbCanvas picture{kFrameWidth, kFrameHeight, 0xFFFFFF};
  std::string title;
  int presented = 0;
};

struct ErrorShown {
  std::string message;
  std::string detail;
};

// The presenter's calls land in public fields that a test reads, and the test writes some of them,
// such as numberText, to play the user.
class FakeMainView : public MainView {
 public:
  void ShowError(const std::string& message, const std::string& detail) override {
    errors.push_back({message, detail});
  }
  void AddMemoLine(const std::string& line) override { memo.push_back(line); }
  void ClearMemo() override { memo.clear(); }
  void SetPathLabel(const std::string& text) override { pathLabel = text; }
  // An action that was not set has no entry; reading it with operator[] adds one that is false, so
  // a test that must tell the two apart asks count() first.
  void SetActionEnabled(Action action, bool on) override { enabled[action] = on; }
  void SetOptionChecked(Option option, bool checked) override { checkedOptions[option] = checked; }
  void SetImageRange(int min, int max) override {
    rangeMin = min;
    rangeMax = max;
  }
  // Kept as text because the edit can hold what is no number, such as "2x".
  void SetImageNumber(int number) override { numberText = std::to_string(number); }
  std::string ImageNumberText() const override { return numberText; }
  ViewerView& ShpViewer() override { return shp; }
  ViewerView& BmpViewer() override { return bmp; }
  // The next scripted path, or a cancelled dialog when none is left.
  std::optional<std::string> AskPath(const FileRequest& request) override {
    // Recorded before the queue is looked at, so a cancelled dialog leaves its request too.
    requests.push_back(request);
    if (paths.empty()) return std::nullopt;
    // Copied before pop_front, which destroys the element front() refers to. An entry of nullopt
    // scripts a cancelled dialog between two answered ones.
    std::optional<std::string> path = paths.front();
    paths.pop_front();
    return path;
  }
  // The next scripted answer, or the cancel button when none is left.
  int Ask(const Question& question) override {
    questions.push_back(question);
    // The answers are button indexes, not captions: with "Apply to Bignew.shp", "Overwrite" and
    // "Cancel", a 1 presses Overwrite.
    if (answers.empty()) return question.cancelButton;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ProcessMessages() override {
    // Counted before the callback runs, so onMessages sees 1 on the first run and can act on a
    // chosen one, such as calling Stop on the second.
    ++messageRuns;
    if (onMessages) onMessages();
  }
  void ShowHelp(const std::string& file, const std::string& topic) override {
    helpShown = file + "#" + topic;
  }
  void ShowAbout(const std::string&, const std::string& text) override { aboutText = text; }
  void OpenHeaderFix() override { ++headerFixOpened; }
  std::string UserDataFolder() const override { return userFolder; }

  // The memo as one text, a line a row, for messages.
  std::string MemoText() const {
    std::string text;
    for (const std::string& line : memo) text += line + "\n";
    return text;
  }

  std::vector<std::string> memo;
  std::vector<ErrorShown> errors;
  std::string pathLabel;
  std::map<Action, bool> enabled;
  std::map<Option, bool> checkedOptions;
  int rangeMin = 0;
  int rangeMax = 0;
  std::string numberText = "1";
  FakeViewer shp;
  FakeViewer bmp;
  std::deque<std::optional<std::string>> paths;
  std::vector<FileRequest> requests;
  std::deque<int> answers;
  std::vector<Question> questions;
  int messageRuns = 0;
  std::function<void()> onMessages;
  std::string helpShown;
  std::string aboutText;
  int headerFixOpened = 0;
  std::string userFolder;
};

// Stands for the fix window: a test types into newValues, and the presenter gets that text back
// through NewValueText unchecked.
class FakeHeaderFixView : public HeaderFixView {
 public:
  void ShowError(const std::string& message) override { errors.push_back(message); }
  void SetNameLabel(const std::string& text) override { nameLabel = text; }
  void SetNumberLabel(const std::string& text) override { numberLabel = text; }
  void SetOldValue(int field, const std::string& text) override { oldValues[field] = text; }
  void SetNewValue(int field, const std::string& text) override { newValues[field] = text; }
  std::string NewValueText(int field) const override { return newValues[field]; }
  void SetSize(int w, int h) override {
    width = w;
    height = h;
  }
  void SetGuidePositions(int column, int line) override {
    guideColumn = column;
    guideLine = line;
  }
  void SetWriteEnabled(bool on) override { writeEnabled = on; }
  Canvas& MagPicture() override { return picture; }

  std::vector<std::string> errors;
  std::string nameLabel;
  std::string numberLabel;
  // The index is the field number, 0 to 7, in the order of the real window's rows: 4 is Left, 5
  // Top and 7 Bottom.
  std::string oldValues[8] = {"0", "0", "0", "0", "0", "0", "0", "0"};
  std::string newValues[8] = {"0", "0", "0", "0", "0", "0", "0", "0"};
  int width = 0;
  int height = 0;
  int guideColumn = 0;
  int guideLine = 0;
  // Starts true, so a false seen by a test proves that the presenter turned it off.
  bool writeEnabled = true;
  RgbCanvas picture{264, 264, 0xFFFFFF};
};

}  // namespace kestrup::testing
