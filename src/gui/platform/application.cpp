/*
 * Wraps Qt's event delivery in a try block, so an exception leaving a handler ends in a modal
 * critical box instead of unwinding through the event loop.
 */
#include "platform/application.h"

#include <QMessageBox>
#include <exception>

namespace kestrup {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName("Kestrup");
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(QString::fromStdString(e.what()));
  } catch (...) {
    ShowException("An unexpected error occurred.");
  }
  // Reached only after a caught exception: the event counts as not handled.
  return false;
}

void ShowException(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                  QMessageBox::Ok);
  box.setObjectName("ExceptionBox");
  box.exec();
}

}  // namespace kestrup
