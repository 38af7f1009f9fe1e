#include "platform/error_box.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace kestrup {

void ErrorBox(const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::NoIcon, kErrorBoxCaption, text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName("ErrorBox");
  if (!detail.isEmpty()) box.setInformativeText(detail);
  // A short message would leave the box narrower than its caption, which the window frame then
  // cuts: the box's content is made at least as wide as the caption and its frame buttons.
  const int captionWidth = box.fontMetrics().horizontalAdvance(kErrorBoxCaption) + 120;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
}

}  // namespace kestrup
