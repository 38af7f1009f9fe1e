// What the main window shows when its presenter tells it: memo lines, the path label, enabled
// buttons, the image number, the dialogs, questions, help and About.
// windows.h comes first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>
#include <shlobj.h>

#include "control_ids.h"
#include "forms.h"
#include "platform.h"
#include "text.h"

namespace kestrup::win32 {

void MainForm::ShowError(const std::string& message, const std::string& detail) {
  ErrorBox(window_, message, detail);
}

void MainForm::AddMemoLine(const std::string& line) {
  const std::wstring wide = Widen(line);
  const int length = GetWindowTextLengthW(MessageMemo);
  SendMessageW(MessageMemo, EM_SETSEL, static_cast<WPARAM>(length), length);
  const std::wstring text = (length > 0 ? L"\r\n" : L"") + wide;
  SendMessageW(MessageMemo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  // The caret at the start of the new line: the memo shows it, scrolled to its left edge.
  const LRESULT last = SendMessageW(MessageMemo, EM_GETLINECOUNT, 0, 0) - 1;
  const LRESULT start = SendMessageW(MessageMemo, EM_LINEINDEX, static_cast<WPARAM>(last), 0);
  SendMessageW(MessageMemo, EM_SETSEL, static_cast<WPARAM>(start), start);
  SendMessageW(MessageMemo, EM_SCROLLCARET, 0, 0);
}

void MainForm::ClearMemo() { SetWindowTextW(MessageMemo, L""); }

void MainForm::SetPathLabel(const std::string& text) { SetLabelText(EditLbl, Widen(text)); }

void MainForm::SetActionEnabled(Action action, bool enabled) {
  HWND button = ButtonOf(action);
  if (button == nullptr || (IsWindowEnabled(button) != FALSE) == enabled) return;
  EnableWindow(button, enabled ? TRUE : FALSE);
  InvalidateRect(button, nullptr, FALSE);
}

void MainForm::SetOptionChecked(Option option, bool checked) {
  SendMessageW(BoxOf(option), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainForm::SetImageRange(int min, int max) {
  SendMessageW(ImageUpDown, UDM_SETRANGE32, static_cast<WPARAM>(min), max);
}

void MainForm::SetImageNumber(int number) {
  // The edit shows the number as typed: the up-down would bound it to its range.
  SetWindowTextW(ImageEdit, std::to_wstring(number).c_str());
}

std::string MainForm::ImageNumberText() const { return Narrow(WindowText(ImageEdit)); }

ViewerView& MainForm::ShpViewer() { return *ShpForm; }

ViewerView& MainForm::BmpViewer() { return *BmpForm; }

std::optional<std::string> MainForm::AskPath(const FileRequest& request) {
  FileDialog dialog;
  dialog.save = request.kind == FileRequest::Kind::kSave;
  dialog.filter = request.filter;
  dialog.title = request.title;
  dialog.initialDir = request.startDir;
  dialog.fileName = request.name;
  dialog.defaultExt = request.defaultExt;
  dialog.overwritePrompt = request.overwritePrompt;
  if (!dialog.Execute(window_)) return std::nullopt;
  return dialog.fileName;
}

int MainForm::Ask(const Question& question) {
  return win32::Ask(window_, question.title, question.text, question.buttons,
                    question.defaultButton, question.cancelButton);
}

void MainForm::ProcessMessages() { PumpMessages(); }

void MainForm::ShowHelp(const std::string& helpFile, const std::string& topic) {
  win32::ShowHelp(window_, helpFile, topic);
}

void MainForm::ShowAbout(const std::string& title, const std::string& text) {
  MessageBoxW(window_, Widen(text).c_str(), Widen(title).c_str(), MB_OK);
}

void MainForm::OpenHeaderFix() {
  SPFix->ShowAndRaise();
  SetForegroundWindow(SPFix->Handle());
}

std::string MainForm::UserDataFolder() const {
  PWSTR local = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
    folder = Narrow(std::wstring(local) + L"\\Kestrup");
  }
  CoTaskMemFree(local);
  return folder;
}

}  // namespace kestrup::win32
