/*
 * Splits a hint at its first bar into tooltip and status tip, and lets Qt pick the picture by the
 * button's enabled state.
 */
#include "platform/speed_button.h"

#include <QIcon>

namespace kestrup {

TSpeedButton::TSpeedButton(const QString& name, const QString& hint, QWidget* parent)
    : QToolButton(parent), hint_(hint) {
  setObjectName(name);
  setToolTip(ShortHint());
  setStatusTip(LongHint());
  setAutoRaise(true);
  // Speed buttons never take the keyboard focus, so the window keeps it.
  setFocusPolicy(Qt::NoFocus);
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

}  // namespace kestrup
