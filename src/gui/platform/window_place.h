// Where a window opens beside another one, within the screen.
#pragma once

class QWidget;

namespace kestrup {

// Moves `window` beside `beside`: to its right, left, below or above it, the first of these that
// the screen's available area holds whole; where none does, the one that covers the least of
// `beside` once moved within the screen. `slot` 1 opens a step down and right of slot 0, so
// that two windows placed beside one do not hide each other's title.
void PlaceBeside(QWidget* window, const QWidget* beside, int slot);

}  // namespace kestrup
