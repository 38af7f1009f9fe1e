#include "platform/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kestrup {

namespace {

// The gap between the two windows, and how much lower slot 1 opens.
constexpr int kGap = 8;
constexpr int kSlotDrop = 48;

}  // namespace

void PlaceBeside(QWidget* window, const QWidget* beside, int slot) {
  const QScreen* screen = beside->screen() ? beside->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect other = beside->frameGeometry();
  const QSize size = window->frameGeometry().size();
  int x = other.right() + 1 + kGap;
  if (x + size.width() > area.right() + 1) {
    const int left = other.left() - kGap - size.width();
    x = left >= area.left() ? left : area.right() + 1 - size.width();
  }
  int y = other.top() + slot * kSlotDrop;
  x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
  y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
  window->move(x, y);
}

}  // namespace kestrup
