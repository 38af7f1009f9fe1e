#include "color_match.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kestrup {
namespace {

int Distance(int red, int green, int blue, const Rgb& c) {
  return std::abs(red - c.r) + std::abs(green - c.g) + std::abs(blue - c.b);
}

// How far a component range [lo, hi] lies from a value at least, and at most.
int AxisMin(int value, int lo, int hi) { return std::max(lo - value, 0) + std::max(value - hi, 0); }
int AxisMax(int value, int lo, int hi) { return std::max(value - lo, hi - value); }

bool SamePalette(const Palette& a, const Palette& b) {
  static_assert(sizeof(Rgb) == 3 && sizeof(Palette) == 768, "palettes compare as plain bytes");
  // Entry 255 is never a candidate, so it does not matter.
  return std::memcmp(a.data(), b.data(), 255 * sizeof(Rgb)) == 0;
}

}  // namespace

CandidateSet FullPaletteCandidates(bool noFlash) {
  static const std::array<CandidateSet, 2> kSets = [] {
    std::array<CandidateSet, 2> sets;
    for (size_t i = 0; i < 255; ++i) {
      sets[0][i] = true;
      sets[1][i] = !IsFlashIndex(static_cast<int>(i));
    }
    return sets;
  }();
  return kSets[noFlash ? 1 : 0];
}

uint8_t MatchColorByScan(const Palette& pal, const CandidateSet& candidates, int red, int green,
                         int blue) {
  if (red == KeyColor.r && green == KeyColor.g && blue == KeyColor.b) return kTransparent;
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < 255; ++i) {
    if (!candidates[static_cast<size_t>(i)]) continue;
    const int d = Distance(red, green, blue, pal[static_cast<size_t>(i)]);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

uint8_t MatchColorByScan(const Palette& fullPal, int red, int green, int blue, bool noFlash) {
  return MatchColorByScan(fullPal, FullPaletteCandidates(noFlash), red, green, blue);
}

ColorMatcher::ColorMatcher(const Palette& pal, const CandidateSet& candidates)
    : palette_(pal), candidates_(candidates) {
  candidates_[kTransparent] = false;
  // An entry that repeats the colour of an earlier candidate always ties with it and loses: it
  // needs no look.
  std::vector<uint8_t> all;
  for (int i = 0; i < 255; ++i) {
    if (!candidates_[static_cast<size_t>(i)]) continue;
    const Rgb& c = pal[static_cast<size_t>(i)];
    const bool repeat = std::any_of(all.begin(), all.end(), [&](uint8_t k) { return pal[k] == c; });
    if (!repeat) all.push_back(static_cast<uint8_t>(i));
  }
  // The whole cube is the one cell above the first level, holding every candidate.
  top_.shift = 8;
  top_.cells.assign(1, static_cast<uint32_t>(all.size()));
  top_.lists = std::move(all);
  for (size_t i = 0; i < kLevelShifts.size(); ++i) {
    Level& level = levels_[i];
    const int axis = 256 >> kLevelShifts[i];
    level.shift = kLevelShifts[i];
    level.cells.assign(static_cast<size_t>(axis) * axis * axis, kUnbuilt);
    // Lists hold a few entries a cell on average; room for that spares most regrowing.
    level.lists.reserve(level.cells.size() * 8);
  }
}

ColorMatcher::ColorMatcher(const Palette& fullPal, bool noFlash)
    : ColorMatcher(fullPal, FullPaletteCandidates(noFlash)) {}

bool ColorMatcher::IsFor(const Palette& pal, const CandidateSet& candidates) const {
  CandidateSet wanted = candidates;
  wanted[kTransparent] = false;
  return wanted == candidates_ && SamePalette(pal, palette_);
}

int ColorMatcher::Level::CellOf(int red, int green, int blue) const {
  const int axis = 256 >> shift;
  return ((red >> shift) * axis + (green >> shift)) * axis + (blue >> shift);
}

// A cell is a cube of component ranges [lo, lo + size - 1]. For any colour inside it, the
// nearest candidate lies no farther than `bound`, the smallest largest-possible distance of any
// candidate; so a candidate whose smallest possible distance exceeds `bound` can neither win nor
// tie, and the cell keeps all others, in index order. A cell inside a larger one only needs to
// look at the larger cell's list: what cannot be nearest anywhere in it cannot be in a part of it.
void ColorMatcher::BuildCell(const Level& from, int fromCell, Level& into, int cell, int red,
                             int green, int blue) const {
  const int size = 1 << into.shift;
  const int r0 = red & ~(size - 1), g0 = green & ~(size - 1), b0 = blue & ~(size - 1);
  const int r1 = r0 + size - 1, g1 = g0 + size - 1, b1 = b0 + size - 1;
  const uint8_t* first = from.lists.data() + (from.cells[fromCell] >> 8);
  const int count = static_cast<int>(from.cells[fromCell] & 0xFF);
  int bound = 1 << 30;
  for (int i = 0; i < count; ++i) {
    const Rgb& c = palette_[first[i]];
    bound = std::min(bound, AxisMax(c.r, r0, r1) + AxisMax(c.g, g0, g1) + AxisMax(c.b, b0, b1));
  }
  uint8_t kept[256];
  int keptCount = 0;
  for (int i = 0; i < count; ++i) {
    const Rgb& c = palette_[first[i]];
    kept[keptCount] = first[i];
    keptCount += AxisMin(c.r, r0, r1) + AxisMin(c.g, g0, g1) + AxisMin(c.b, b0, b1) <= bound;
  }
  const size_t begin = into.lists.size();
  into.lists.insert(into.lists.end(), kept, kept + keptCount);
  into.cells[cell] = static_cast<uint32_t>(begin << 8 | keptCount);
}

int ColorMatcher::Cell(size_t depth, int red, int green, int blue) {
  Level& level = levels_[depth];
  const int cell = level.CellOf(red, green, blue);
  if (level.cells[cell] != kUnbuilt) return cell;
  if (depth == 0) {
    BuildCell(top_, 0, level, cell, red, green, blue);
  } else {
    const int parent = Cell(depth - 1, red, green, blue);
    BuildCell(levels_[depth - 1], parent, level, cell, red, green, blue);
  }
  return cell;
}

uint8_t ColorMatcher::Match(int red, int green, int blue) {
  if (red == KeyColor.r && green == KeyColor.g && blue == KeyColor.b) return kTransparent;
  if ((red | green | blue) & ~0xFF)
    return MatchColorByScan(palette_, candidates_, red, green, blue);
  if (top_.lists.empty()) return 0;
  // Pictures repeat colours; the last answer is kept.
  const int packed = PackRgb(red, green, blue);
  if (packed == lastPacked_) return lastIndex_;
  const Level& fine = levels_.back();
  int cell = fine.CellOf(red, green, blue);
  if (fine.cells[cell] == kUnbuilt) cell = Cell(levels_.size() - 1, red, green, blue);
  // Distance and index in one key: the smallest key is the nearest entry with the lowest index,
  // found without a branch that depends on the data.
  const uint8_t* k = fine.lists.data() + (fine.cells[cell] >> 8);
  const uint8_t* end = k + (fine.cells[cell] & 0xFF);
  int best = 1 << 30;
  for (; k < end; ++k) best = std::min(best, Distance(red, green, blue, palette_[*k]) << 8 | *k);
  lastPacked_ = packed;
  lastIndex_ = static_cast<uint8_t>(best & 0xFF);
  return lastIndex_;
}

ColorMatcher& PreparedMatcher(const Palette& pal, const CandidateSet& candidates) {
  // A few prepared searches, made again when the palette has changed (a palette file can replace
  // FullPal at any time); a conversion uses one, and a window may switch between a few.
  constexpr size_t kKept = 4;
  thread_local std::array<std::unique_ptr<ColorMatcher>, kKept> matchers;
  thread_local size_t last = 0;
  // The one used last is asked first: a bitmap asks for the same search once a pixel.
  for (size_t k = 0; k < kKept; ++k) {
    const size_t at = (last + k) % kKept;
    if (matchers[at] && matchers[at]->IsFor(pal, candidates)) {
      last = at;
      return *matchers[at];
    }
  }
  last = (last + 1) % kKept;
  matchers[last] = std::make_unique<ColorMatcher>(pal, candidates);
  return *matchers[last];
}

ColorMatcher& PreparedMatcher(const Palette& fullPal, bool noFlash) {
  return PreparedMatcher(fullPal, FullPaletteCandidates(noFlash));
}

uint8_t MatchColor(const Palette& fullPal, int red, int green, int blue, bool noFlash) {
  return PreparedMatcher(fullPal, noFlash).Match(red, green, blue);
}

}  // namespace kestrup
