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
// into cells of 16 values a side; each cell, when first met, keeps only the candidates that can be
// nearest to some colour inside it (cut from the list of the larger cell of 32 values around it),
// and a colour is compared with 16 entries of its cell's list at once where the machine has AVX2.
// A long run first makes the lists of all its cells, so that the list of a pixel a few places on
// can be fetched from memory while the pixels before it are matched.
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
  // Match for `count` pixels of three bytes each (red, green, blue) from `rgb`, into `out`. The
  // longer the run, the less each pixel costs: a whole picture is best matched in one call.
  void MatchPixels(const uint8_t* rgb, size_t count, uint8_t* out);
  // True when the search runs on AVX2 instructions.
  bool UsesAvx2() const { return avx2_; }

 private:
  // The candidates that can be nearest somewhere in the cube of `size` values a side holding the
  // colour, out of `count` entries of `list` (padded to a multiple of 8), into `out`.
  int Prune(const uint32_t* list, int count, int red, int green, int blue, int size,
            uint32_t* out) const;
  // The list of the colour's cell of 32 values a side, made if need be.
  const uint32_t* CoarseList(int red, int green, int blue, int* count);
  // Cell `cell` of 16 values a side: the start of its list in `fineLists_` times 256 plus its
  // length; the list is made if need be.
  uint32_t FineEntry(uint32_t cell);
  // The list of cell `cell` (padded to a multiple of 16 with copies of its first); its length goes
  // to `count`.
  const uint32_t* FineList(uint32_t cell, int* count);
  // The answer for one packed colour (red, green and blue in bytes 0 to 2).
  uint8_t MatchOne(uint32_t packed);

  Palette palette_;
  CandidateSet candidates_;
  bool avx2_ = false;
  bool none_ = false;  // no candidate at all
  // Candidates as packed words (colour in bytes 0 to 2, index in byte 3), in index order: all of
  // them, then per cell of 32 values a side and per cell of 16 the start of its list times 256
  // plus its length (0 before it is made).
  std::vector<uint32_t> top_;
  int topCount_ = 0;
  std::vector<uint32_t> coarse_;
  std::vector<uint32_t> coarseLists_;
  std::vector<uint32_t> fine_;
  std::vector<uint32_t> fineLists_;
  uint32_t lastPacked_ = 0xFFFFFFFF;
  uint8_t lastIndex_ = 0;
};

// The search prepared for this palette and candidate set, kept for the next call with the same
// ones. Valid until the next call on this thread; a whole bitmap is matched through one, so the
// palette is compared once rather than once a pixel.
ColorMatcher& PreparedMatcher(const Palette& pal, const CandidateSet& candidates);

// The same for the full palette's usual candidates.
ColorMatcher& PreparedMatcher(const Palette& fullPal, bool noFlash);

}  // namespace kestrup
