// Helpers that let a test act as a user on the real windows: find forms and controls by their
// names, click buttons, answer the next modal dialog, read the memo and the pictures.
#pragma once

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace kestrup::testing {

// Starts the program afresh through CreateForms, as `kestrup ARGS...` would.
void StartProgram(const QStringList& args = {});
// The same for a program file at `programPath` (it need not exist), e.g. an installed one.
void StartProgramAs(const QString& programPath, const QStringList& args = {});
// Processes events until the main window's first frame is drawn and the controls under the title
// picture are made after it (false when they are not within ten seconds).
bool WaitForTheFirstFrame();
// Starts the program and ends the splash with a click on the picture.
void StartProgramPastSplash(const QStringList& args = {});

// The top-level window with this objectName, or nullptr.
QWidget* FindForm(const QString& formName);

// The control named `name` inside the form, or nullptr (also when it is not a T).
template <class T = QWidget>
T* FindControl(const QString& formName, const QString& name) {
  QWidget* form = FindForm(formName);
  return form ? form->findChild<T*>(name) : nullptr;
}

// Clicks a button of the main window with the mouse, as a user would (a disabled button does
// nothing). Returns false when there is no such button.
bool ClickButton(const QString& name, const QString& formName = "MainForm");
bool IsEnabled(const QString& name, const QString& formName = "MainForm");

// What a helper saw of the modal dialog it answered.
struct DialogSeen {
  bool seen = false;
  QString objectName;
  QString title;
  QString text;           // message boxes: the text
  QStringList filters;    // file dialogs: the name filters
  QString directory;      // file dialogs: the starting directory
  QString proposedName;   // file dialogs: what the name field held when the dialog came up
  bool accepted = false;  // file dialogs: the answer was taken (the file was acceptable)
};

// Arms an answer for the next modal file dialog: it gets `path` chosen and accepted. Call before
// the click that opens the dialog.
// `afterAccept` runs once the dialog has accepted and before the command goes on, e.g. to take
// the file away as if it vanished in between.
std::shared_ptr<DialogSeen> AnswerNextFileDialog(const QString& path,
                                                 std::function<void()> afterAccept = {});
// Arms a cancel for the next modal file dialog.
std::shared_ptr<DialogSeen> CancelNextFileDialog();
// Arms an answer for the next modal message box: the button `answer` is clicked.
std::shared_ptr<DialogSeen> AnswerNextMessageBox(
    QMessageBox::StandardButton answer = QMessageBox::Ok);

// Arms an answer for the next question box: its button captioned `buttonText` is clicked (the
// box's button captions are kept in `filters`).
std::shared_ptr<DialogSeen> AnswerNextQuestion(const QString& buttonText);
// Forgets every armed answer that has not met its dialog (run after each test).
void DropPendingAnswers();

// Hands the next modal widget (dialog or message box) to `inspect`, which must close it.
void WithNextModal(std::function<void(QWidget*)> inspect);

// The lines of the main window's MessageMemo.
QStringList MemoLines();

// A pixel of a picture control as red + green * 256 + blue * 65536.
uint32_t CanvasPixel(const QString& formName, const QString& imageName, int x, int y);

// An image whose whole width x height box is one palette index, placed at (left, top), coded as
// runs of at most 127 pixels per line; `palette` entries (index, r, g, b in 6-bit units) give it
// a block of its own.
FixtureImage SolidImage(int width, int height, uint8_t index, int left = 0, int top = 0,
                        std::vector<std::array<uint8_t, 4>> palette = {});

// What the screen shows of a picture control: its part of the window's pixels as last put on
// screen (not repainted for the asking), or a null image when the window is not on screen.
QImage OnScreen(const QString& formName, const QString& imageName);

// Drops a local file on a window, as from a file manager.
void DropFile(const QString& formName, const QString& path);

// Lets queued events run until `done` holds or `ms` milliseconds pass; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000);

}  // namespace kestrup::testing
