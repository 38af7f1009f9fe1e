#include "color_match.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KESTRUP_X86_DISPATCH 1
#include <immintrin.h>
#else
#define KESTRUP_X86_DISPATCH 0
#endif

namespace kestrup {
namespace {

// A candidate as one word: red, green and blue in bytes 0 to 2, its palette index in byte 3. A
// colour to match is packed the same way with 0 in byte 3. Distances never look at byte 3.
uint32_t Pack(int red, int green, int blue, int index) {
  return static_cast<uint32_t>(red | green << 8 | blue << 16 | index << 24);
}
int Component(uint32_t packed, int k) { return static_cast<int>(packed >> (8 * k) & 0xFF); }
uint8_t IndexOf(uint32_t packed) { return static_cast<uint8_t>(packed >> 24); }

constexpr uint32_t kKeyPacked = 255u | 225u << 8 | 225u << 16;

// Cells of 16 values a side, 16 x 16 x 16 of them: the cell of (r, g, b) is
// (r / 16) * 256 + (g / 16) * 16 + b / 16. Within it, the cell of 8 values a side is
// (r / 8 % 2) * 4 + (g / 8 % 2) * 2 + b / 8 % 2.
constexpr size_t kCells = 16 * 16 * 16;
constexpr unsigned kSlots = 16;
// A cell is split into its 8 smaller cells when it keeps more candidates than one group holds.
constexpr size_t kMaxGroups = 1 + kCells * 8;

uint32_t CellOf(uint32_t packed) {
  return (packed & 0xF0) << 4 | (packed >> 8 & 0xF0) | (packed >> 20 & 0xF);
}
uint32_t PartOf(uint32_t packed) {
  return (packed >> 1 & 4) | (packed >> 10 & 2) | (packed >> 19 & 1);
}
// A cell's entry: its first group times 16, then 7 when it is split (0 when not), then 1. The
// group of a colour is the first plus its part masked by that; an entry of 0 (not made yet)
// gives group 0, which holds no candidate.
uint32_t GroupOf(uint32_t entry, uint32_t part) { return (entry >> 4) + (part & entry >> 1); }

// The 16 slots of group 0 and of a group of more than 16 candidates: an index of 255, which no
// candidate has, sends the colour to the slower search.
constexpr uint32_t kNoCandidate = 0xFF000000;

int Distance(int red, int green, int blue, const Rgb& c) {
  return std::abs(red - c.r) + std::abs(green - c.g) + std::abs(blue - c.b);
}

int Distance(uint32_t a, uint32_t b) {
  return std::abs(Component(a, 0) - Component(b, 0)) + std::abs(Component(a, 1) - Component(b, 1)) +
         std::abs(Component(a, 2) - Component(b, 2));
}

bool SamePalette(const Palette& a, const Palette& b) {
  static_assert(sizeof(Rgb) == 3 && sizeof(Palette) == 768, "palettes compare as plain bytes");
  // Entry 255 is never a candidate, so it does not matter.
  return std::memcmp(a.data(), b.data(), 255 * sizeof(Rgb)) == 0;
}

// A cell is a cube of component ranges [lo, hi] (packed as colours). For any colour inside it the
// nearest candidate lies no farther than the smallest largest-possible distance of any candidate;
// so a candidate whose smallest possible distance exceeds that bound can neither win nor tie, and
// the cell keeps all others, in the order given. Writes them to `out` and returns their number.
// `list` holds `count` entries, padded to a multiple of 8 with copies of its first.
int PrunePortable(const uint32_t* list, int count, uint32_t lo, uint32_t hi, uint32_t* out) {
  int nearest[256];
  int bound = 1 << 30;
  for (int i = 0; i < count; ++i) {
    int most = 0, least = 0;
    for (int k = 0; k < 3; ++k) {
      const int c = Component(list[i], k), l = Component(lo, k), h = Component(hi, k);
      most += std::max(c - l, h - c);
      least += std::max(l - c, 0) + std::max(c - h, 0);
    }
    bound = std::min(bound, most);
    nearest[i] = least;
  }
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    out[kept] = list[i];
    kept += nearest[i] <= bound;
  }
  return kept;
}

// The smallest of (distance * 16 + slot) over the 16 slots of a cell: the nearest candidate, the
// first slot winning ties.
int BestKeyPortable(const uint32_t* slots, uint32_t packed) {
  int best = 1 << 30;
  for (int s = 0; s < static_cast<int>(kSlots); ++s)
    best = std::min(best, Distance(slots[s], packed) << 4 | s);
  return best;
}

// The cells and groups as the matching loops read them.
struct Groups {
  const uint32_t* entry;  // per cell
  const uint32_t* slots;  // 16 per group
};

// The colour matched last and its answer.
struct Last {
  uint32_t packed;
  uint8_t index;
};

// Matches pixels of three bytes (red, green, blue) into `out` while their cells are made and their
// groups hold at most 16 candidates; returns the number matched, so the caller deals with the
// pixel that stopped it and goes on.
size_t RunPortable(const Groups& groups, const uint8_t* rgb, size_t count, uint8_t* out,
                   Last& last) {
  for (size_t i = 0; i < count; ++i, rgb += 3) {
    const uint32_t packed = Pack(rgb[0], rgb[1], rgb[2], 0);
    // Pictures repeat colours; the last answer is kept.
    if (packed == last.packed) {
      out[i] = last.index;
      continue;
    }
    uint8_t index = kTransparent;
    if (packed != kKeyPacked) {
      const uint32_t group = GroupOf(groups.entry[CellOf(packed)], PartOf(packed));
      const uint32_t* slots = groups.slots + static_cast<size_t>(group) * kSlots;
      index = IndexOf(slots[BestKeyPortable(slots, packed) & 15]);
      // A cell not made yet and a group of many candidates answer 255, which no candidate is.
      if (index == kTransparent) return i;
    }
    last = Last{packed, index};
    out[i] = index;
  }
  return count;
}

#if KESTRUP_X86_DISPATCH

bool MachineHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Per candidate (one per 32-bit lane) the sum of the three byte lanes 0..2 of `bytes`.
__attribute__((target("avx2"))) inline __m256i SumOfComponents(__m256i bytes) {
  const __m256i weights = _mm256_set1_epi32(0x00010101);
  return _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), _mm256_set1_epi16(1));
}

// For each 8-bit mask, the lanes it keeps moved to the front (the others after them, unused).
struct CompactTable {
  alignas(32) uint32_t lanes[256][8];
  constexpr CompactTable() : lanes() {
    for (int mask = 0; mask < 256; ++mask) {
      int k = 0;
      for (int lane = 0; lane < 8; ++lane)
        if (mask >> lane & 1) lanes[mask][k++] = static_cast<uint32_t>(lane);
      for (; k < 8; ++k) lanes[mask][k] = 0;
    }
  }
};
constexpr CompactTable kCompact;

// PrunePortable, 8 candidates at a time: for each component the most is max(c - lo, hi - c) and
// the least (lo - c) + (c - hi), each part cut at 0, all in unsigned bytes. `out` needs room for
// 8 entries beyond the count.
__attribute__((target("avx2"))) int PruneAvx2(const uint32_t* list, int count, uint32_t lo,
                                              uint32_t hi, uint32_t* out) {
  const __m256i low = _mm256_set1_epi32(static_cast<int>(lo));
  const __m256i high = _mm256_set1_epi32(static_cast<int>(hi));
  const int chunks = (count + 7) / 8;
  __m256i nearest[32];
  __m256i bound = _mm256_set1_epi32(1 << 30);
  for (int k = 0; k < chunks; ++k) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + 8 * k));
    const __m256i most = _mm256_max_epu8(_mm256_subs_epu8(c, low), _mm256_subs_epu8(high, c));
    const __m256i least = _mm256_or_si256(_mm256_subs_epu8(low, c), _mm256_subs_epu8(c, high));
    // The padding repeats the first entry, so it never lowers the bound below a real one.
    bound = _mm256_min_epi32(bound, SumOfComponents(most));
    nearest[k] = SumOfComponents(least);
  }
  // The smallest lane, in every lane.
  bound = _mm256_min_epi32(bound, _mm256_shuffle_epi32(bound, 0x4E));
  bound = _mm256_min_epi32(bound, _mm256_shuffle_epi32(bound, 0xB1));
  bound = _mm256_min_epi32(bound, _mm256_permute2x128_si256(bound, bound, 1));
  int kept = 0;
  for (int k = 0; k < chunks; ++k) {
    const __m256i far = _mm256_cmpgt_epi32(nearest[k], bound);
    unsigned keep = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(far))) & 0xFF;
    if (count - 8 * k < 8) keep &= (1u << (count - 8 * k)) - 1;
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + 8 * k));
    const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompact.lanes[keep]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kept),
                        _mm256_permutevar8x32_epi32(c, lanes));
    kept += __builtin_popcount(keep);
  }
  return kept;
}

// The 16 slots of a fine cell from its `count` (1 to 16) candidates: the unused slots repeat the
// first. `kept` holds 16 readable entries.
__attribute__((target("avx2"))) void FillSlotsAvx2(const uint32_t* kept, int count,
                                                   uint32_t* slots) {
  const __m256i first = _mm256_set1_epi32(static_cast<int>(kept[0]));
  const __m256i n = _mm256_set1_epi32(count);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int half = 0; half < 2; ++half) {
    const __m256i used = _mm256_cmpgt_epi32(n, _mm256_add_epi32(lane, _mm256_set1_epi32(8 * half)));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept + 8 * half));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(slots + 8 * half),
                        _mm256_blendv_epi8(first, v, used));
  }
}

// BestKeyPortable on AVX2. The absolute differences of the bytes are max - min; hadd sums each
// candidate's (red + green) and blue into lanes ordered 0-3, 8-11 | 4-7, 12-15.
__attribute__((target("avx2"))) inline int BestKeyAvx2(const uint32_t* slots, uint32_t packed) {
  const __m256i pixel = _mm256_set1_epi32(static_cast<int>(packed));
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots + 8));
  const __m256i weights = _mm256_set1_epi32(0x00010101);
  const __m256i da = _mm256_sub_epi8(_mm256_max_epu8(a, pixel), _mm256_min_epu8(a, pixel));
  const __m256i db = _mm256_sub_epi8(_mm256_max_epu8(b, pixel), _mm256_min_epu8(b, pixel));
  const __m256i d =
      _mm256_hadd_epi16(_mm256_maddubs_epi16(da, weights), _mm256_maddubs_epi16(db, weights));
  const __m256i slotOfLane =
      _mm256_setr_epi16(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
  const __m256i keys = _mm256_or_si256(_mm256_slli_epi16(d, 4), slotOfLane);
  const __m128i halves =
      _mm_min_epu16(_mm256_castsi256_si128(keys), _mm256_extracti128_si256(keys, 1));
  return _mm_cvtsi128_si32(_mm_minpos_epu16(halves)) & 0xFFFF;
}

// RunPortable with BestKeyAvx2, 8 pixels at a time: their packed colours and groups first, with
// vector instructions, then one search a pixel.
__attribute__((target("avx2"))) size_t RunAvx2(const Groups& groups, const uint8_t* rgb,
                                               size_t count, uint8_t* out, Last& last) {
  const uint32_t* const entries = groups.entry;
  const uint32_t* const groupSlots = groups.slots;
  uint32_t lastPacked = last.packed;
  uint8_t lastIndex = last.index;
  // Bytes 0-11 of a load hold 4 pixels; each goes to a 32-bit lane with 0 in byte 3.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  size_t i = 0;
  alignas(32) uint32_t packed[8];
  alignas(32) uint32_t cells[8];
  alignas(32) uint32_t parts[8];
  // Each load reads 16 bytes from the first of 4 pixels, 4 beyond the 12 it uses, so it stays
  // within the pixels given while 2 more pixels follow the 8.
  for (; i + 10 <= count; i += 8) {
    const uint8_t* p = rgb + 3 * i;
    const __m256i v = _mm256_shuffle_epi8(
        _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1),
        spread);
    // CellOf and PartOf, 8 at a time.
    const __m256i cell = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xF0)), 4),
                        _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xF0))),
        _mm256_and_si256(_mm256_srli_epi32(v, 20), _mm256_set1_epi32(0xF)));
    const __m256i part = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(v, 1), _mm256_set1_epi32(4)),
                        _mm256_and_si256(_mm256_srli_epi32(v, 10), _mm256_set1_epi32(2))),
        _mm256_and_si256(_mm256_srli_epi32(v, 19), _mm256_set1_epi32(1)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(packed), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(cells), cell);
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), part);
    for (int k = 0; k < 8; ++k) {
      const uint32_t colour = packed[k];
      if (colour == lastPacked) {
        out[i + static_cast<size_t>(k)] = lastIndex;
        continue;
      }
      uint8_t index = kTransparent;
      if (colour != kKeyPacked) {
        const uint32_t* slots =
            groupSlots + static_cast<size_t>(GroupOf(entries[cells[k]], parts[k])) * kSlots;
        index = IndexOf(slots[BestKeyAvx2(slots, colour) & 15]);
        if (index == kTransparent) {
          last = Last{lastPacked, lastIndex};
          return i + static_cast<size_t>(k);
        }
      }
      lastPacked = colour;
      lastIndex = index;
      out[i + static_cast<size_t>(k)] = index;
    }
  }
  for (; i < count; ++i) {
    const uint8_t* p = rgb + 3 * i;
    const uint32_t colour = Pack(p[0], p[1], p[2], 0);
    if (colour == lastPacked) {
      out[i] = lastIndex;
      continue;
    }
    uint8_t index = kTransparent;
    if (colour != kKeyPacked) {
      const uint32_t* slots =
          groupSlots +
          static_cast<size_t>(GroupOf(entries[CellOf(colour)], PartOf(colour))) * kSlots;
      index = IndexOf(slots[BestKeyAvx2(slots, colour) & 15]);
      if (index == kTransparent) break;
    }
    lastPacked = colour;
    lastIndex = index;
    out[i] = index;
  }
  last = Last{lastPacked, lastIndex};
  return i;
}

#else

bool MachineHasAvx2() { return false; }

#endif

// The distinct colours of the candidates, each under its lowest index: an entry that repeats the
// colour of an earlier candidate always ties with it and loses, so it needs no look.
std::vector<uint32_t> DistinctCandidates(const Palette& pal, const CandidateSet& candidates) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < 255; ++i) {
    if (!candidates[i]) continue;
    const Rgb& c = pal[i];
    const uint32_t colour = Pack(c.r, c.g, c.b, 0);
    const bool repeat = std::any_of(out.begin(), out.end(),
                                    [colour](uint32_t e) { return (e & 0xFFFFFF) == colour; });
    if (!repeat) out.push_back(colour | static_cast<uint32_t>(i) << 24);
  }
  return out;
}

// Appends `count` entries and pads them to a multiple of `multiple` with copies of the first.
void AppendPadded(std::vector<uint32_t>& to, const uint32_t* entries, int count, int multiple) {
  to.insert(to.end(), entries, entries + count);
  for (int i = count; i % multiple != 0; ++i) to.push_back(entries[0]);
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

ColorMatcher::ColorMatcher(const Palette& pal, const CandidateSet& candidates,
                           Instructions instructions)
    : palette_(pal),
      candidates_(candidates),
      avx2_(instructions == Instructions::kBest && MachineHasAvx2()),
      entries_(kCells, 0),
      // A group is written whole before a cell refers to it, so most of this stays untouched.
      groupCount_(new uint8_t[kMaxGroups]),
      groupSlots_(new uint32_t[kMaxGroups * kSlots]) {
  candidates_[kTransparent] = false;
  groupCount_[0] = 0;
  std::fill_n(&groupSlots_[0], kSlots, kNoCandidate);
  const std::vector<uint32_t> all = DistinctCandidates(pal, candidates_);
  none_ = all.empty();
  if (none_) return;
  AppendPadded(top_, all.data(), static_cast<int>(all.size()), 8);
  topCount_ = static_cast<int>(all.size());
  coarse_.assign(8 * 8 * 8, 0);
  // About 40 entries a cell; room for that spares most regrowing.
  coarseLists_.reserve(coarse_.size() * 48);
}

ColorMatcher::ColorMatcher(const Palette& fullPal, bool noFlash)
    : ColorMatcher(fullPal, FullPaletteCandidates(noFlash)) {}

ColorMatcher::~ColorMatcher() = default;

bool ColorMatcher::IsFor(const Palette& pal, const CandidateSet& candidates) const {
  CandidateSet wanted = candidates;
  wanted[kTransparent] = false;
  return wanted == candidates_ && SamePalette(pal, palette_);
}

int ColorMatcher::Prune(const uint32_t* list, int count, int red, int green, int blue, int size,
                        uint32_t* out) const {
  const int r0 = red & -size, g0 = green & -size, b0 = blue & -size;
  const uint32_t lo = Pack(r0, g0, b0, 0);
  const uint32_t hi = Pack(r0 + size - 1, g0 + size - 1, b0 + size - 1, 0);
#if KESTRUP_X86_DISPATCH
  if (avx2_) return PruneAvx2(list, count, lo, hi, out);
#endif
  return PrunePortable(list, count, lo, hi, out);
}

const uint32_t* ColorMatcher::CoarseList(int red, int green, int blue, int* count) {
  const size_t cell = static_cast<size_t>((red >> 5) * 64 + (green >> 5) * 8 + (blue >> 5));
  if (coarse_[cell] == 0) {
    uint32_t kept[256 + 8];
    const int n = Prune(top_.data(), topCount_, red, green, blue, 32, kept);
    coarse_[cell] = static_cast<uint32_t>(coarseLists_.size() << 8 | static_cast<size_t>(n));
    AppendPadded(coarseLists_, kept, n, 8);
  }
  *count = static_cast<int>(coarse_[cell] & 0xFF);
  return coarseLists_.data() + (coarse_[cell] >> 8);
}

uint32_t ColorMatcher::AddGroup(const uint32_t* kept, int count) {
  const uint32_t group = static_cast<uint32_t>(++groups_);
  uint32_t* slots = &groupSlots_[group * kSlots];
  if (count <= static_cast<int>(kSlots)) {
#if KESTRUP_X86_DISPATCH
    if (avx2_) {
      FillSlotsAvx2(kept, count, slots);
    } else {
      for (int s = 0; s < static_cast<int>(kSlots); ++s) slots[s] = kept[s < count ? s : 0];
    }
#else
    for (int s = 0; s < static_cast<int>(kSlots); ++s) slots[s] = kept[s < count ? s : 0];
#endif
  } else {
    std::fill_n(slots, kSlots, kNoCandidate);
    overflowAt_.resize(group + 1);
    overflowAt_[group] = static_cast<uint32_t>(overflow_.size());
    AppendPadded(overflow_, kept, count, static_cast<int>(kSlots));
  }
  groupCount_[group] = static_cast<uint8_t>(count);
  return group;
}

void ColorMatcher::BuildCell(int red, int green, int blue) {
  int parentCount = 0;
  const uint32_t* parent = CoarseList(red, green, blue, &parentCount);
  // Room for the 8 entries a pruning may write beyond its count, and for the 16 slots read.
  uint32_t kept[256 + 16];
  const int n = Prune(parent, parentCount, red, green, blue, 16, kept);
  uint32_t& entry = entries_[CellOf(Pack(red, green, blue, 0))];
  if (n <= static_cast<int>(kSlots)) {
    entry = AddGroup(kept, n) << 4 | 1;
    return;
  }
  // Too many for one group: a group for each of the 8 smaller cells, in the order of PartOf.
  for (int i = n; i % 8 != 0; ++i) kept[i] = kept[0];
  const int r0 = red & -16, g0 = green & -16, b0 = blue & -16;
  uint32_t first = 0;
  for (int part = 0; part < 8; ++part) {
    uint32_t small[256 + 16];
    const int m = Prune(kept, n, r0 + (part & 4 ? 8 : 0), g0 + (part & 2 ? 8 : 0),
                        b0 + (part & 1 ? 8 : 0), 8, small);
    const uint32_t group = AddGroup(small, m);
    if (part == 0) first = group;
  }
  entry = first << 4 | 7 << 1 | 1;
}

uint8_t ColorMatcher::MatchSlow(uint32_t packed) {
  uint32_t group = GroupOf(entries_[CellOf(packed)], PartOf(packed));
  if (group == 0) {
    BuildCell(Component(packed, 0), Component(packed, 1), Component(packed, 2));
    group = GroupOf(entries_[CellOf(packed)], PartOf(packed));
  }
  // The group's slots, or for a group of many candidates its list, 16 at a time through the same
  // search; distance * 256 + position picks the nearest, the first winning ties.
  const int count = groupCount_[group];
  const uint32_t* list = count <= static_cast<int>(kSlots) ? &groupSlots_[group * kSlots]
                                                           : &overflow_[overflowAt_[group]];
  int best = 1 << 30;
  for (int at = 0; at < count; at += static_cast<int>(kSlots)) {
#if KESTRUP_X86_DISPATCH
    const int key = avx2_ ? BestKeyAvx2(list + at, packed) : BestKeyPortable(list + at, packed);
#else
    const int key = BestKeyPortable(list + at, packed);
#endif
    best = std::min(best, (key >> 4) << 8 | (at + (key & 15)));
  }
  return IndexOf(list[best & 0xFF]);
}

uint8_t ColorMatcher::Match(int red, int green, int blue) {
  if ((red | green | blue) & ~0xFF)
    return MatchColorByScan(palette_, candidates_, red, green, blue);
  const uint8_t rgb[3] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                          static_cast<uint8_t>(blue)};
  uint8_t out = 0;
  MatchPixels(rgb, 1, &out);
  return out;
}

void ColorMatcher::MatchPixels(const uint8_t* rgb, size_t count, uint8_t* out) {
  if (none_) {
    for (size_t i = 0; i < count; ++i, rgb += 3)
      out[i] = Pack(rgb[0], rgb[1], rgb[2], 0) == kKeyPacked ? kTransparent : 0;
    return;
  }
  const Groups groups{entries_.data(), groupSlots_.get()};
  Last last{lastPacked_, lastIndex_};
  size_t done = 0;
  while (done < count) {
#if KESTRUP_X86_DISPATCH
    done += avx2_ ? RunAvx2(groups, rgb + 3 * done, count - done, out + done, last)
                  : RunPortable(groups, rgb + 3 * done, count - done, out + done, last);
#else
    done += RunPortable(groups, rgb + 3 * done, count - done, out + done, last);
#endif
    if (done == count) break;
    const uint8_t* p = rgb + 3 * done;
    last.packed = Pack(p[0], p[1], p[2], 0);
    last.index = MatchSlow(last.packed);
    out[done++] = last.index;
  }
  lastPacked_ = last.packed;
  lastIndex_ = last.index;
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
