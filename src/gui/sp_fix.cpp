#include "sp_fix.h"

#include <QEvent>

namespace kestrup {

TSPFix::TSPFix(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("SPFix");
  setWindowTitle("Fix SP Header (Experimental)");
  move(343, 240);
  resize(523, 378);
}

void TSPFix::FormActivate() {}

void TSPFix::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
  QWidget::changeEvent(event);
}

}  // namespace kestrup
