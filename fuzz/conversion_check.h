// The check shared by the bitmap and conversion targets: converting BmpFrame and decoding the
// record it gives must bring back exactly the converted frame, and the one-image file must hold
// that record.
#pragma once

#include "core/working_state.h"

namespace kestrup::fuzz {

// Converts the imported bitmap and checks the box, the codes, and the one-image file and the round
// trip of its image through the decoder.
void CheckConversion(WorkingState& state, bool noFlash);

}  // namespace kestrup::fuzz
