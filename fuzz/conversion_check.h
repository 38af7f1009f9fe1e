// The check shared by the bitmap and conversion targets: converting BmpFrame and decoding the
// record it gives must bring back exactly the converted frame, and both written files must hold
// that record.
#pragma once

#include "core/working_state.h"

namespace kestrup::fuzz {

// Converts the imported bitmap and checks the box, the codes, the round trip through the decoder
// and the record and one-image files.
void CheckConversion(WorkingState& state, bool noFlash);

}  // namespace kestrup::fuzz
