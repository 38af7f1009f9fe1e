// The speed button: a flat button with a 32 x 32 picture, a second picture for its disabled
// state, and a hint "short|long" whose short part is the tooltip. Tab reaches it (a click does
// not take the focus from the control that has it), and Space or Enter press it.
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

 protected:
  // Enter and Return press the button, as Space does.
  void keyPressEvent(QKeyEvent* event) override;
  // A dotted frame inside the button marks the keyboard focus.
  void paintEvent(QPaintEvent* event) override;

 private:
  QString hint_;
};

}  // namespace kestrup
