#include "platform/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>

namespace kestrup {

namespace {

// The gap between the two windows, and how far slot 1 opens from slot 0.
constexpr int kGap = 8;
constexpr int kSlotShift = 48;

// The rectangle moved as little as needed to lie within `area` (its top-left corner first, when
// it is larger).
QRect Within(QRect r, const QRect& area) {
  r.moveLeft(
      std::clamp(r.left(), area.left(), std::max(area.left(), area.right() + 1 - r.width())));
  r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() + 1 - r.height())));
  return r;
}

// The area two rectangles share, in pixels.
long long Overlap(const QRect& a, const QRect& b) {
  const QRect shared = a.intersected(b);
  return shared.isEmpty() ? 0 : static_cast<long long>(shared.width()) * shared.height();
}

}  // namespace

void PlaceBeside(QWidget* window, const QWidget* beside, int slot) {
  const QScreen* screen = beside->screen() ? beside->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect other = beside->frameGeometry();
  const QSize size = window->frameGeometry().size();
  const int shift = slot * kSlotShift;
  // Right of it, left of it, below it, above it: the first place that lies within the screen
  // whole, or else the one that covers the least of it once moved within the screen.
  const std::array<QPoint, 4> places = {
      QPoint(other.right() + 1 + kGap, other.top()),
      QPoint(other.left() - kGap - size.width(), other.top()),
      QPoint(other.left(), other.bottom() + 1 + kGap),
      QPoint(other.left(), other.top() - kGap - size.height()),
  };
  QRect best;
  long long bestOverlap = -1;
  for (const QPoint& place : places) {
    const QRect wanted(place, size);
    if (area.contains(wanted)) {
      best = wanted;
      break;
    }
    const QRect moved = Within(wanted, area);
    const long long covered = Overlap(moved, other);
    if (bestOverlap < 0 || covered < bestOverlap) {
      best = moved;
      bestOverlap = covered;
    }
  }
  // Slot 1 lies a step down and right of slot 0 (up and left, where the screen ends there), so
  // that the two viewers never open exactly on top of each other.
  if (shift > 0) {
    const QRect stepped = Within(best.translated(shift, shift), area);
    best = stepped != best ? stepped : Within(best.translated(-shift, -shift), area);
  }
  window->move(best.topLeft());
}

}  // namespace kestrup
