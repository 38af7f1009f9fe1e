#include "platform/speed_button.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace kestrup {

TSpeedButton::TSpeedButton(const QString& name, const QString& hint, QWidget* parent)
    : QToolButton(parent), hint_(hint) {
  setObjectName(name);
  setToolTip(ShortHint());
  setStatusTip(LongHint());
  setAutoRaise(true);
  // Tab reaches the button; a click leaves the focus where it is (in the image number's edit,
  // say, whose text the click then reads as typed).
  setFocusPolicy(Qt::TabFocus);
  setIconSize(QSize(32, 32));
}

QString TSpeedButton::ShortHint() const { return hint_.section('|', 0, 0); }

QString TSpeedButton::LongHint() const {
  // "Open|Open a file|now" gives "Open a file|now"; without a bar the whole text serves as both
  // hints.
  return hint_.contains('|') ? hint_.section('|', 1) : hint_;
}

void TSpeedButton::SetGlyphs(const QPixmap& enabled, const QPixmap& disabled) {
  QIcon icon;
  icon.addPixmap(enabled, QIcon::Normal);
  icon.addPixmap(disabled, QIcon::Disabled);
  setIcon(icon);
}

void TSpeedButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    animateClick();
    event->accept();
    return;
  }
  QToolButton::keyPressEvent(event);
}

void TSpeedButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  QPen pen(palette().color(QPalette::WindowText));
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.drawRect(rect().adjusted(3, 3, -4, -4));
}

}  // namespace kestrup
