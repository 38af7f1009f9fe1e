// Nearest-colour matching of RGB pixels to a set of palette entries.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "working_state.h"

namespace kestrup {

// red + green * 256 + blue * 65536.
inline int32_t PackRgb(int red, int green, int blue) { return red + green * 256 + blue * 65536; }

// The indices "SP-No Flash" keeps out of matching: 112 to 127 and 224 and above.
inline bool IsFlashIndex(int index) { return (index >= 112 && index <= 127) || index >= 224; }

// The palette indices a colour may be matched to: bit i set means entry i may be chosen. Index
// 255 is reserved for KeyColor and is never chosen, whether or not its bit is set.
using CandidateSet = std::bitset<256>;

// The usual candidates of the full palette: 0..254, less the flash indices with `noFlash`.
CandidateSet FullPaletteCandidates(bool noFlash);

// The palette index for a colour: 255 for KeyColor exactly; otherwise the candidate of `pal`
// with the smallest sum of absolute component differences, the lowest index winning ties; 0
// when there is no candidate at all.
uint8_t MatchColorByScan(const Palette& pal, const CandidateSet& candidates, int red, int green,
                         int blue);

// MatchColorByScan over the full palette's usual candidates.
uint8_t MatchColorByScan(const Palette& fullPal, int red, int green, int blue, bool noFlash);

// MatchColorByScan's result over the full palette's usual candidates, through a prepared search
// kept for the palettes last used, so a whole bitmap costs little.
uint8_t MatchColor(const Palette& fullPal, int red, int green, int blue, bool noFlash);

// MatchColorByScan's search prepared for one palette and one candidate set. The colour cube is cut
// into cells; each cell, when first met, keeps only the candidates that can be nearest to some
// colour inside it, so a colour is compared with a handful of entries instead of all of them.
class ColorMatcher {
 public:
  ColorMatcher(const Palette& pal, const CandidateSet& candidates);
  // The full palette's usual candidates.
  ColorMatcher(const Palette& fullPal, bool noFlash);
  // True when this search was prepared for exactly these colours of these candidates.
  bool IsFor(const Palette& pal, const CandidateSet& candidates) const;
  // Exactly MatchColorByScan's result for the prepared palette and candidates.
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
  CandidateSet candidates_;
  Level top_;
  std::array<Level, kLevelShifts.size()> levels_;
  int lastPacked_ = -1;
  uint8_t lastIndex_ = 0;
};

// The search prepared for this palette and candidate set, kept for the next call with the same
// ones. Valid until the next call on this thread; a whole bitmap is matched through one, so the
// palette is compared once rather than once a pixel.
ColorMatcher& PreparedMatcher(const Palette& pal, const CandidateSet& candidates);

// The same for the full palette's usual candidates.
ColorMatcher& PreparedMatcher(const Palette& fullPal, bool noFlash);

}  // namespace kestrup
