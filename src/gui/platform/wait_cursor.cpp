#include "platform/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace kestrup {

// The override cursors form a stack, so pushing on making and popping on ending gives each scope
// back the cursor it found.
TWaitCursor::TWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

TWaitCursor::~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace kestrup
