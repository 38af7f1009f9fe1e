/*
 * Keeps an integer position within min_..max_ and moves it by arrow clicks, Up and Down keys in a
 * buddy edit, typed text or direct calls. Clicks and keys meet in Step, which goes through
 * SetPosition and then emits Click, so a Click handler already reads the new position. Typed text
 * goes through FollowBuddy instead, which takes the number but never rewrites what is being typed.
 */
#include "platform/up_down.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace kestrup {

TUpDown::TUpDown(QWidget* parent, Qt::Orientation orientation)
    : QWidget(parent),
      orientation_(orientation),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
  const bool vertical = orientation == Qt::Vertical;
  up_->setArrowType(vertical ? Qt::UpArrow : Qt::RightArrow);
  down_->setArrowType(vertical ? Qt::DownArrow : Qt::LeftArrow);
  for (QToolButton* b : {up_, down_}) {
    // Holding an arrow down repeats its clicked signal, so the position keeps stepping.
    b->setAutoRepeat(true);
    // A click must not pull the focus out of the buddy, which would end the editing there.
    b->setFocusPolicy(Qt::NoFocus);
  }
  up_->setObjectName("Up");
  down_->setObjectName("Down");
  connect(up_, &QToolButton::clicked, this, [this] { Step(UpDownDirection::Up); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(UpDownDirection::Down); });
  setFocusPolicy(Qt::TabFocus);
  Layout();
}

void TUpDown::SetMin(int value) {
  min_ = value;
  // The bound set last wins: with 0..100, SetMin(150) gives 150..150 and position 150. std::clamp
  // needs min_ <= max_.
  if (max_ < min_) max_ = min_;
  SetPosition(position_);
}

void TUpDown::SetMax(int value) {
  max_ = value;
  if (min_ > max_) min_ = max_;
  SetPosition(position_);
}

void TUpDown::SetPosition(int value) {
  const int clamped = std::clamp(value, min_, max_);
  const bool changed = clamped != position_;
  position_ = clamped;
  // Runs even when the position is unchanged: with 50 held and a refused 500 typed,
  // SetPosition(50) must still bring "50" back.
  ShowInBuddy();
  if (changed) emit PositionChanged(position_);
}

void TUpDown::SetBuddy(QLineEdit* edit) {
  if (buddy_) {
    disconnect(buddy_, nullptr, this, nullptr);
    buddy_->removeEventFilter(this);
  }
  buddy_ = edit;
  buddyObject_ = edit;
  if (!buddy_) return;
  buddy_->installEventFilter(this);
  // textEdited reports only the user's edits, so the setText in ShowInBuddy does not come back
  // here.
  connect(buddy_, &QLineEdit::textEdited, this, &TUpDown::FollowBuddy);
  // Leaving the box with text that is no number puts the position back; a whole number is kept
  // as typed, also one outside the range, for the command that reads it to refuse.
  connect(buddy_, &QLineEdit::editingFinished, this, [this] {
    bool number = false;
    buddy_->text().trimmed().toInt(&number);
    if (!number) ShowInBuddy();
  });
  ShowInBuddy();
}

void TUpDown::Step(UpDownDirection direction) {
  int next = position_ + (direction == UpDownDirection::Up ? 1 : -1);
  if (next > max_ || next < min_) {
    if (!wrap_) return;
    // With 0..100, Up at 100 goes to 0 and Down at 0 goes to 100.
    next = next > max_ ? min_ : max_;
  }
  SetPosition(next);
  emit Click(direction);
}

QToolButton* TUpDown::Button(UpDownDirection direction) const {
  return direction == UpDownDirection::Up ? up_ : down_;
}

void TUpDown::Layout() {
  const int w = width();
  const int h = height();
  if (orientation_ == Qt::Vertical) {
    up_->setGeometry(0, 0, w, h / 2);
    // The second button takes the odd pixel: a height of 25 splits into 12 and 13.
    down_->setGeometry(0, h / 2, w, h - h / 2);
  } else {
    down_->setGeometry(0, 0, w / 2, h);
    up_->setGeometry(w / 2, 0, w - w / 2, h);
  }
}

void TUpDown::ShowInBuddy() {
  if (buddy_ && buddy_->text() != QString::number(position_)) {
    buddy_->setText(QString::number(position_));
  }
}

void TUpDown::FollowBuddy(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok || value < min_ || value > max_ || value == position_) return;
  position_ = value;
  emit PositionChanged(position_);
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  // Only a vertical one takes keys: Left and Right stay the caret's in the buddy. The type is
  // tested first: a buddy being destroyed still sends events, and is no QLineEdit by then.
  if (event->type() == QEvent::KeyPress && orientation_ == Qt::Vertical &&
      watched == static_cast<QObject*>(buddyObject_)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up) {
      Step(UpDownDirection::Up);
      return true;
    }
    if (key == Qt::Key_Down) {
      Step(UpDownDirection::Down);
      // The key is consumed even when Step stopped at a bound.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool TUpDown::event(QEvent* event) {
  if (event->type() == QEvent::Resize) Layout();
  return QWidget::event(event);
}

}  // namespace kestrup
