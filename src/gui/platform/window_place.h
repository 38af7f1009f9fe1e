// Where a window opens beside another one, within the screen.
#pragma once

class QWidget;

namespace kestrup {

// Moves `window` beside `beside`: to its right when the screen has room there, else to its left,
// else as far right as the screen allows; `slot` 1 opens it a little lower than slot 0, so that
// two windows placed beside one do not hide each other's title. Always within the screen's
// available area.
void PlaceBeside(QWidget* window, const QWidget* beside, int slot);

}  // namespace kestrup
