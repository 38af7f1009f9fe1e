// The speed button: a flat button with a 32 x 32 picture, a second picture for its disabled
// state, and a hint "short|long" whose short part is the tooltip.
#pragma once

#include <QPixmap>
#include <QString>
#include <QToolButton>

namespace kestrup {

class TSpeedButton : public QToolButton {
  Q_OBJECT
 public:
  TSpeedButton(const QString& name, const QString& hint, QWidget* parent);

  // "short|long": the text before the bar is the tooltip, the text after it the long hint.
  QString Hint() const { return hint_; }
  QString ShortHint() const;
  QString LongHint() const;

  // The picture, and the one shown while the button is disabled.
  void SetGlyphs(const QPixmap& enabled, const QPixmap& disabled);

 private:
  QString hint_;
};

}  // namespace kestrup
