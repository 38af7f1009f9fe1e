// The four windows of the program and the one working state every handler uses.
#pragma once

#include <QStringList>

#include "core/working_state.h"

namespace kestrup {

class TMainForm;
class TShpForm;
class TBmpForm;
class TSPFix;

extern TMainForm* MainForm;
extern TShpForm* ShpForm;
extern TBmpForm* BmpForm;
extern TSPFix* SPFix;

// Creates TMainForm (running its FormCreate with `arguments`: 0 the program's full path, then
// an optional palette file and an optional shp file), TShpForm, TBmpForm and TSPFix in this order
// and shows the main window; the other three start hidden. Forms of an earlier call are destroyed
// first and the working state starts afresh, so every call is a new program start.
void CreateForms(const QStringList& arguments);

// Destroys the four windows (the working state stays until the next CreateForms).
void DestroyForms();

// The working state of the running program.
WorkingState& State();

}  // namespace kestrup
