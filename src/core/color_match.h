// Nearest-colour matching of RGB pixels to a set of palette entries.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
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
// into 4096 cells of 16 values a side. A cell keeps only the candidates that the answer at the
// middle of the cell of 32 values a side around it does not beat at every colour inside that one,
// when at most 8 are left; otherwise those that the answer at its own middle does not beat at
// every colour inside it (and, when more than 8 are left, only those that no other candidate beats
// everywhere). A candidate so beaten is never the answer in the cell, so the list holds every
// answer of the cell. All cells are made at once when the search is prepared, each from the list
// of the cells of 64 and 32 values a side around it. A colour is then compared
// with the 8 slots of its cell at once (where the machine has AVX2, in 16-byte vectors), with no
// branch that depends on the colour; the few cells with more than 8 go to their longer lists.
class ColorMatcher {
 public:
  // The instructions the search may use: the best the machine has, or plain C++ only. Both give
  // the same answers.
  enum class Instructions { kBest, kPortable };

  ColorMatcher(const Palette& pal, const CandidateSet& candidates,
               Instructions instructions = Instructions::kBest);
  // The full palette's usual candidates.
  ColorMatcher(const Palette& fullPal, bool noFlash);
  ColorMatcher(const ColorMatcher&) = delete;
  ColorMatcher& operator=(const ColorMatcher&) = delete;
  ~ColorMatcher();

  // True when this search was prepared for exactly these colours of these candidates.
  bool IsFor(const Palette& pal, const CandidateSet& candidates) const;
  // Exactly MatchColorByScan's result for the prepared palette and candidates.
  uint8_t Match(int red, int green, int blue);
  // Match for `count` pixels of three bytes each (red, green, blue) from `rgb`, into `out`.
  void MatchPixels(const uint8_t* rgb, size_t count, uint8_t* out);
  // True when the search runs on AVX2 instructions.
  bool UsesAvx2() const { return avx2_; }

 private:
  // The candidates of a cell, in index order, padded to 8 with copies of the first: red and green
  // of slot s in bytes 2s and 2s + 1 of `rg`, blue and the palette index in bytes 2s and 2s + 1 of
  // `bi`. A cell with more than 8, and KeyColor's cell, has index 255 (never a candidate) in every
  // slot, and its list is in `long_`, in chunks of 8 slots laid out the same way.
  struct alignas(32) Slots {
    uint8_t rg[16];
    uint8_t bi[16];
  };

  // Makes the lists of all cells from the distinct candidates `all` (packed words: red, green and
  // blue in bytes 0 to 2, the index in byte 3).
  void Build(const std::vector<uint32_t>& all);

  Palette palette_;
  CandidateSet candidates_;
  bool avx2_ = false;
  bool none_ = false;  // no candidate at all
  // Per cell of 16 values a side, its candidates.
  std::vector<Slots> cells_;
  // Per cell: the first chunk of its list in `long_` times 256 plus the number of chunks, or 0.
  std::vector<uint32_t> longAt_;
  // The lists of more than 8, in chunks of 8 slots, the last padded with copies of the first.
  std::vector<Slots> long_;
};

// The search prepared for this palette and candidate set, kept for the next call with the same
// ones. Valid until the next call on this thread; a whole bitmap is matched through one, so the
// palette is compared once rather than once a pixel.
ColorMatcher& PreparedMatcher(const Palette& pal, const CandidateSet& candidates);

// The same for the full palette's usual candidates.
ColorMatcher& PreparedMatcher(const Palette& fullPal, bool noFlash);

}  // namespace kestrup
