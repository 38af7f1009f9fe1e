// The up-down control: two arrow buttons stepping a position between a minimum and a maximum,
// optionally shown in a buddy edit.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace kestrup {

enum class UpDownDirection { Up, Down };

class TUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit TUpDown(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Vertical);

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  bool Wrap() const { return wrap_; }
  Qt::Orientation Orientation() const { return orientation_; }

  // The position is kept inside the new bounds.
  void SetMin(int value);
  void SetMax(int value);
  // Clamped to min..max; the buddy shows the new position.
  void SetPosition(int value);
  void SetWrap(bool wrap) { wrap_ = wrap; }

  // The buddy shows the position; a valid whole number typed into it within min..max becomes the
  // position; leaving the edit with anything else puts the position's text back. Up and Down
  // in the buddy of a vertical up-down step it as the buttons do.
  void SetBuddy(QLineEdit* edit);
  QLineEdit* Buddy() const { return buddy_; }

  // One step as from a click on an arrow: moves the position and emits Click. At a bound with no
  // wrap nothing happens and no Click is emitted.
  void Step(UpDownDirection direction);

  // The arrow buttons, for tests and styling (Up is the top or the right one).
  QToolButton* Button(UpDownDirection direction) const;

 signals:
  void Click(kestrup::UpDownDirection direction);
  void PositionChanged(int position);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Layout();
  void ShowInBuddy();
  void FollowBuddy(const QString& text);

  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  bool wrap_ = false;
  Qt::Orientation orientation_;
  QToolButton* up_;
  QToolButton* down_;
  QPointer<QLineEdit> buddy_;
  // The same object as a plain QObject, for telling its events apart while it is destroyed.
  QPointer<QObject> buddyObject_;
};

}  // namespace kestrup
