// The application object: a QApplication whose event delivery shows an exception that escapes a
// handler in the standard exception box and lets the event loop go on.
#pragma once

#include <QApplication>
#include <QString>

namespace kestrup {

class TApplication : public QApplication {
  Q_OBJECT
 public:
  TApplication(int& argc, char** argv);

  // Delivers the event; an exception thrown by the receiver is shown with ShowException.
  bool notify(QObject* receiver, QEvent* event) override;
};

// The standard exception box: the exception's message under the application's name, one OK
// button. Returns when the user closes it.
void ShowException(const QString& message);

}  // namespace kestrup
