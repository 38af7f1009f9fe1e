// Nearest-colour matching of RGB pixels to the full palette.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "working_state.h"

namespace kestrup {

// red + green * 256 + blue * 65536.
inline int32_t PackRgb(int red, int green, int blue) { return red + green * 256 + blue * 65536; }

// The indices "SP-No Flash" keeps out of matching: 112 to 127 and 224 and above.
inline bool IsFlashIndex(int index) { return (index >= 112 && index <= 127) || index >= 224; }

// The palette index for a colour: 255 for KeyColor exactly; otherwise the entry 0..254 of
// `fullPal` with the smallest sum of absolute component differences, the lowest index winning
// ties. With `noFlash` the flash indices never win.
// Prepared searches for the palettes last used are kept, so a whole bitmap costs little.
uint8_t MatchColor(const Palette& fullPal, int red, int green, int blue, bool noFlash);

// The same result by the plain scan of all 255 candidates, in index order.
uint8_t MatchColorByScan(const Palette& fullPal, int red, int green, int blue, bool noFlash);

// MatchColor's search prepared for one palette and one setting of noFlash. The colour cube is cut
// into cells; each cell, when first met, keeps only the candidates that can be nearest to some
// colour inside it, so a colour is compared with a handful of entries instead of 255.
class ColorMatcher {
 public:
  ColorMatcher(const Palette& fullPal, bool noFlash);
  // True when this search was prepared for exactly these entries 0..254 and this noFlash.
  bool IsFor(const Palette& fullPal, bool noFlash) const;
  // Exactly MatchColorByScan's result for the prepared palette and noFlash.
  uint8_t Match(int red, int green, int blue);

 private:
  // Cells of one size, 2^shift values a side; each cell's candidate list is made when first met.
  struct Level {
    int shift = 0;
    // Per cell: the start of its list in `lists` times 256 plus its length (at most 255
    // candidates), or kUnbuilt before the list is made; one word, so a lookup touches one place.
    std::vector<uint32_t> cells;
    std::vector<uint8_t> lists;  // palette indices, ascending within each cell
    int CellOf(int red, int green, int blue) const;
  };
  // Cells of 32, then 16, then 8 values a side; each list is cut from the larger cell's list.
  static constexpr std::array<int, 3> kLevelShifts = {5, 4, 3};
  static constexpr uint32_t kUnbuilt = 0;  // a made list is never empty

  void BuildCell(const Level& from, int fromCell, Level& into, int cell, int red, int green,
                 int blue) const;
  // The cell of the colour at levels_[depth], its list made (with those above it) if need be.
  int Cell(size_t depth, int red, int green, int blue);

  Palette palette_;
  bool noFlash_;
  Level top_;
  std::array<Level, kLevelShifts.size()> levels_;
  int lastPacked_ = -1;
  uint8_t lastIndex_ = 0;
};

// The search prepared for this palette and noFlash, kept for the next call with the same ones.
// Valid until the next call on this thread; a whole bitmap is matched through one, so the
// palette is compared once rather than once a pixel.
ColorMatcher& PreparedMatcher(const Palette& fullPal, bool noFlash);

}  // namespace kestrup
