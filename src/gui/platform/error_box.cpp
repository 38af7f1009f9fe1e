/*
 * Builds a modal message box over the active window and blocks until it is closed.
 */
#include "platform/error_box.h"

#include <QApplication>
#include <QMessageBox>

namespace kestrup {

void ErrorBox(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kErrorBoxCaption, text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName("ErrorBox");
  box.exec();
}

}  // namespace kestrup
