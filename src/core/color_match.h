// Nearest-colour matching of RGB pixels to the full palette.
#pragma once

#include <cstdint>

#include "working_state.h"

namespace kestrup {

// red + green * 256 + blue * 65536.
inline int32_t PackRgb(int red, int green, int blue) { return red + green * 256 + blue * 65536; }

// The indices "SP-No Flash" keeps out of matching: 112 to 127 and 224 and above.
inline bool IsFlashIndex(int index) { return (index >= 112 && index <= 127) || index >= 224; }

// The palette index for a colour: 255 for KeyColor exactly; otherwise the entry 0..254 of
// `fullPal` with the smallest sum of absolute component differences, the lowest index winning
// ties. With `noFlash` the flash indices never win.
uint8_t MatchColor(const Palette& fullPal, int red, int green, int blue, bool noFlash);

}  // namespace kestrup
