#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "core/canvas.h"
#include "forms.h"
#include "main_form.h"
#include "platform/image_control.h"

namespace kestrup::testing {

namespace {

constexpr int kPollMs = 10;
constexpr int kGiveUpMs = 10000;
constexpr const char* kAnswerTimerName = "PendingDialogAnswer";

// The object name of the program's question boxes, which only AnswerNextQuestion answers.
constexpr const char* kQuestionBoxName = "QuestionBox";

// Polls for the active modal widget of type T that `takes` and hands it to `answer` once; gives
// up after kGiveUpMs so that a test whose dialog never comes fails instead of hanging.
template <class T, class Answer>
void AnswerNextModal(Answer answer, std::function<bool(T*)> takes = {}) {
  auto* timer = new QTimer(qApp);
  timer->setObjectName(kAnswerTimerName);
  auto waited = std::make_shared<int>(0);
  timer->setInterval(kPollMs);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, answer, takes] {
    *waited += kPollMs;
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    if (modal != nullptr && (!takes || takes(modal))) {
      timer->stop();
      timer->deleteLater();
      answer(modal);
    } else if (*waited > kGiveUpMs) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

std::shared_ptr<DialogSeen> AnswerFileDialog(const QString& path, bool accept,
                                             std::function<void()> afterAccept) {
  auto seen = std::make_shared<DialogSeen>();
  AnswerNextModal<QFileDialog>([seen, path, accept, afterAccept](QFileDialog* dialog) {
    seen->seen = true;
    seen->objectName = dialog->objectName();
    seen->title = dialog->windowTitle();
    seen->filters = dialog->nameFilters();
    seen->directory = dialog->directory().absolutePath();
    auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (nameField) seen->proposedName = nameField->text();
    if (!accept) {
      dialog->reject();
      return;
    }
    dialog->selectFile(path);
    // The dialog leaves its name field alone while that has the focus, so type the path there
    // as a user would.
    if (nameField) nameField->setText(path);
    // Through the base class: QFileDialog makes its own accept protected.
    static_cast<QDialog*>(dialog)->accept();
    seen->accepted = dialog->result() == QDialog::Accepted;
    if (!seen->accepted) {
      qWarning() << "file dialog refused" << path << dialog->selectedFiles() << dialog->directory();
      dialog->reject();
    }
    if (afterAccept) afterAccept();
  });
  return seen;
}

}  // namespace

// An answer armed by an earlier test that never met its dialog must not take a later test's.
void DropPendingAnswers() {
  for (QTimer* t : qApp->findChildren<QTimer*>(kAnswerTimerName, Qt::FindDirectChildrenOnly)) {
    delete t;
  }
}

void StartProgram(const QStringList& args) {
  StartProgramAs(QCoreApplication::applicationFilePath(), args);
}

void StartProgramAs(const QString& programPath, const QStringList& args) {
  DropPendingAnswers();
  CreateForms(QStringList{programPath} + args);
  if (!WaitForTheFirstFrame())
    ADD_FAILURE() << "the main window's controls were not made after its first frame";
}

bool WaitForTheFirstFrame() {
  // The controls under the title picture are made once the first frame is drawn.
  QElapsedTimer waited;
  waited.start();
  while (MainForm != nullptr && !MainForm->ControlsComplete() && waited.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return MainForm != nullptr && MainForm->ControlsComplete();
}

void StartProgramPastSplash(const QStringList& args) {
  StartProgram(args);
  auto* intro = FindControl<TImage>("MainForm", "IntroImage");
  if (intro) QTest::mouseClick(intro, Qt::LeftButton);
}

QWidget* FindForm(const QString& formName) {
  // The viewers and the header fix are made when first used; looking one up is a use.
  if (MainForm != nullptr) {
    if (formName == "ShpForm") (void)ShpForm.get();
    if (formName == "BmpForm") (void)BmpForm.get();
    if (formName == "SPFix") (void)SPFix.get();
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == formName) return w;
  }
  return nullptr;
}

bool ClickButton(const QString& name, const QString& formName) {
  auto* button = FindControl<QAbstractButton>(formName, name);
  if (!button) return false;
  QTest::mouseClick(button, Qt::LeftButton);
  return true;
}

bool IsEnabled(const QString& name, const QString& formName) {
  auto* w = FindControl<QWidget>(formName, name);
  return w && w->isEnabled();
}

std::shared_ptr<DialogSeen> AnswerNextFileDialog(const QString& path,
                                                 std::function<void()> afterAccept) {
  return AnswerFileDialog(path, true, std::move(afterAccept));
}

std::shared_ptr<DialogSeen> CancelNextFileDialog() { return AnswerFileDialog({}, false, {}); }

std::shared_ptr<DialogSeen> AnswerNextMessageBox(QMessageBox::StandardButton answer) {
  auto seen = std::make_shared<DialogSeen>();
  AnswerNextModal<QMessageBox>(
      [seen, answer](QMessageBox* box) {
        seen->seen = true;
        seen->objectName = box->objectName();
        seen->title = box->windowTitle();
        seen->text = box->text();
        if (QAbstractButton* b = box->button(answer)) {
          b->click();
        } else {
          box->reject();
        }
      },
      std::function<bool(QMessageBox*)>(
          [](QMessageBox* box) { return box->objectName() != kQuestionBoxName; }));
  return seen;
}

std::shared_ptr<DialogSeen> AnswerNextQuestion(const QString& buttonText) {
  auto seen = std::make_shared<DialogSeen>();
  AnswerNextModal<QMessageBox>(
      [seen, buttonText](QMessageBox* box) {
        seen->seen = true;
        seen->objectName = box->objectName();
        seen->title = box->windowTitle();
        seen->text = box->text();
        for (QAbstractButton* b : box->buttons()) seen->filters << b->text();
        for (QAbstractButton* b : box->buttons()) {
          if (b->text() == buttonText) {
            b->click();
            return;
          }
        }
        box->reject();
      },
      std::function<bool(QMessageBox*)>(
          [](QMessageBox* box) { return box->objectName() == kQuestionBoxName; }));
  return seen;
}

void WithNextModal(std::function<void(QWidget*)> inspect) {
  AnswerNextModal<QWidget>([inspect](QWidget* w) { inspect(w); });
}

QStringList MemoLines() {
  auto* memo = FindControl<QPlainTextEdit>("MainForm", "MessageMemo");
  if (!memo || memo->document()->isEmpty()) return {};
  return memo->toPlainText().split('\n');
}

uint32_t CanvasPixel(const QString& formName, const QString& imageName, int x, int y) {
  auto* image = FindControl<TImage>(formName, imageName);
  return image ? image->GetPixel(x, y) : 0xFFFFFFFFu;
}

FixtureImage SolidImage(int width, int height, uint8_t index, int left, int top,
                        std::vector<std::array<uint8_t, 4>> palette) {
  FixtureImage img;
  img.header = MakeHeader(width, height, left, top, left + width - 1, top + height - 1);
  for (int line = 0; line < height; ++line) {
    // A run code is twice its length (at most 127 pixels) followed by the index.
    for (int rest = width; rest > 0; rest -= 127) {
      const int n = std::min(rest, 127);
      img.codes.push_back(static_cast<uint8_t>(2 * n));
      img.codes.push_back(index);
    }
    img.codes.push_back(0);
  }
  img.hasPalette = !palette.empty();
  img.palette = std::move(palette);
  return img;
}

QImage OnScreen(const QString& formName, const QString& imageName) {
  QWidget* form = FindForm(formName);
  auto* image = FindControl<QWidget>(formName, imageName);
  if (!form || !image || !form->isVisible() || !form->screen()) return {};
  // The offscreen platform grabs a window from its backing store, which holds what was last
  // flushed to the screen; a widget's own grab() would paint it afresh instead.
  const QPoint at = image->mapTo(form, QPoint(0, 0));
  const QPixmap shot =
      form->screen()->grabWindow(form->winId(), at.x(), at.y(), image->width(), image->height());
  return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

void DropFile(const QString& formName, const QString& path) {
  QWidget* form = FindForm(formName);
  if (!form) return;
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form, &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form, &drop);
}

bool WaitUntil(const std::function<bool()>& done, int ms) { return QTest::qWaitFor(done, ms); }

}  // namespace kestrup::testing
