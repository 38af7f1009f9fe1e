#include "color_match.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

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
// (r / 16) * 256 + (g / 16) * 16 + b / 16. Each holds 8 words.
constexpr size_t kCells = 16 * 16 * 16;
constexpr int kSlots = 8;

// What a cell with more than 8 candidates holds in its 8 words: index 255, which is never a
// candidate, so that matching against them tells the colour needs the cell's longer list.
constexpr uint32_t kLongWord = 0xFF000000u;

uint32_t CellOf(uint32_t packed) {
  return (packed & 0xF0) << 4 | (packed >> 8 & 0xF0) | (packed >> 20 & 0xF);
}

// Lists made while building hold at most 255 entries, padded to a multiple of 8 with copies of the
// first, and leave room for 8 words written past that.
constexpr int kListRoom = 256 + 16;

int RoundUp8(int n) { return (n + 7) & ~7; }

// Pads a list that is never empty to a multiple of 8 with copies of its first entry: a copy ties
// with the first and loses to it, as a later position does.
void Pad(uint32_t* list, int count) { std::fill(list + count, list + RoundUp8(count), list[0]); }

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

// Why the lists are exact. A cell is a box of colours [lo, hi] on each component. Candidate c
// beats d at colour x when it is nearer, or as near with a lower index; the scan's answer at x
// beats every other candidate there. If c beats d at every colour of the box, d is never the
// answer inside it and can go. The difference |x - c| - |x - d| on one component never falls as
// x rises when c <= d, and never rises when c > d, so over the box the distance of c less that of
// d is largest at the corner x* that takes hi where c <= d and lo elsewhere: c beats d
// everywhere exactly when it beats d at x*. Dropping only candidates so beaten keeps the answer
// of every colour of the box, and the list stays in index order, so the first of the nearest in
// the list is the scan's answer.

// True when `c` beats `d` at every colour of the box [lo, hi].
bool BeatsEverywhere(uint32_t c, uint32_t d, uint32_t lo, uint32_t hi) {
  int toC = 0, toD = 0;
  for (int k = 0; k < 3; ++k) {
    const int x = Component(Component(c, k) <= Component(d, k) ? hi : lo, k);
    toC += std::abs(x - Component(c, k));
    toD += std::abs(x - Component(d, k));
  }
  return toC < toD || (toC == toD && IndexOf(c) < IndexOf(d));
}

// The entries of `list` (`count` of them) that `c` does not beat everywhere in [lo, hi], in
// order, into `out` (which may be `list`); returns their number.
int KeepUnbeatenPortable(uint32_t c, const uint32_t* list, int count, uint32_t lo, uint32_t hi,
                         uint32_t* out) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t d = list[i];
    out[kept] = d;
    kept += !BeatsEverywhere(c, d, lo, hi);
  }
  return kept;
}

// A quicker first cut for the long list of all candidates: the nearest candidate of a colour of
// the box lies no farther than the smallest largest-possible distance of any candidate, so a
// candidate whose smallest possible distance exceeds that is beaten everywhere by the one that
// sets the bound. Keeps the others, in order; `list` is padded as above.
int KeepNearEnoughPortable(const uint32_t* list, int count, uint32_t lo, uint32_t hi,
                           uint32_t* out) {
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

// The position of the nearest entry of `list` to a packed colour, the first winning ties.
int NearestPositionPortable(const uint32_t* list, int count, uint32_t packed) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < count; ++i) {
    const int d = Distance(list[i], packed);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

#if KESTRUP_X86_DISPATCH

bool MachineHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Per candidate (one per 32-bit lane) the sum of the three byte lanes 0..2 of `bytes`, times
// `scale` (at most 32767).
__attribute__((target("avx2"))) inline __m256i SumOfComponents(__m256i bytes, short scale = 1) {
  const __m256i weights = _mm256_set1_epi32(0x00010101);
  return _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), _mm256_set1_epi16(scale));
}

// |a - b| of each byte.
__attribute__((target("avx2"))) inline __m256i AbsDiff(__m256i a, __m256i b) {
  return _mm256_sub_epi8(_mm256_max_epu8(a, b), _mm256_min_epu8(a, b));
}

// The smallest 32-bit lane.
__attribute__((target("avx2"))) inline uint32_t SmallestLane(__m256i v) {
  __m128i m = _mm_min_epu32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_min_epu32(m, _mm_shuffle_epi32(m, 0x4E));
  m = _mm_min_epu32(m, _mm_shuffle_epi32(m, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(m));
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

// Writes the lanes of `c` that `keep` selects to `out` in order (8 words, those past the kept
// ones unused); returns how many were kept.
__attribute__((target("avx2"))) inline int Compact(__m256i c, unsigned keep, uint32_t* out) {
  const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompact.lanes[keep]));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(c, lanes));
  return __builtin_popcount(keep);
}

// The lanes of the last chunk of 8 that hold entries of a list of `count`.
inline unsigned LanesInChunk(int count, int chunk) {
  const int left = count - 8 * chunk;
  return left >= 8 ? 0xFFu : (1u << left) - 1;
}

// KeepNearEnoughPortable, 8 candidates at a time: for each component the most is
// max(c - lo, hi - c) and the least (lo - c) + (c - hi), each part cut at 0, all in unsigned bytes.
__attribute__((target("avx2"))) int KeepNearEnoughAvx2(const uint32_t* list, int count, uint32_t lo,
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
  bound = _mm256_set1_epi32(static_cast<int>(SmallestLane(bound)));
  int kept = 0;
  for (int k = 0; k < chunks; ++k) {
    const __m256i far = _mm256_cmpgt_epi32(nearest[k], bound);
    const unsigned keep = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(far))) &
                          LanesInChunk(count, k);
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + 8 * k));
    kept += Compact(c, keep, out + kept);
  }
  return kept;
}

// KeepUnbeatenPortable, 8 entries at a time. The corner x* takes hi in the bytes where c <= d;
// c beats d there when c's distance times 256 plus its index is below d's.
__attribute__((target("avx2"))) int KeepUnbeatenAvx2(uint32_t c, const uint32_t* list, int count,
                                                     uint32_t lo, uint32_t hi, uint32_t* out) {
  const __m256i beater = _mm256_set1_epi32(static_cast<int>(c));
  const __m256i beaterIndex = _mm256_set1_epi32(static_cast<int>(c >> 24));
  const __m256i low = _mm256_set1_epi32(static_cast<int>(lo));
  const __m256i high = _mm256_set1_epi32(static_cast<int>(hi));
  const int chunks = (count + 7) / 8;
  int kept = 0;
  for (int k = 0; k < chunks; ++k) {
    // Loaded before anything is stored: `out` may be `list`, and what is stored never reaches
    // past this chunk.
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + 8 * k));
    const __m256i atMostD = _mm256_cmpeq_epi8(_mm256_max_epu8(beater, d), d);
    const __m256i corner = _mm256_blendv_epi8(low, high, atMostD);
    const __m256i keyC =
        _mm256_or_si256(SumOfComponents(AbsDiff(corner, beater), 256), beaterIndex);
    const __m256i keyD =
        _mm256_or_si256(SumOfComponents(AbsDiff(corner, d), 256), _mm256_srli_epi32(d, 24));
    const __m256i beaten = _mm256_cmpgt_epi32(keyD, keyC);
    const unsigned keep = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(beaten))) &
                          LanesInChunk(count, k);
    kept += Compact(d, keep, out + kept);
  }
  return kept;
}

// NearestPositionPortable, 8 entries at a time: distance * 512 + position picks the nearest,
// the first winning ties. The padding never wins, as it ties with the first entry.
__attribute__((target("avx2"))) int NearestPositionAvx2(const uint32_t* list, int count,
                                                        uint32_t packed) {
  const __m256i pixel = _mm256_set1_epi32(static_cast<int>(packed));
  __m256i position = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i best = _mm256_set1_epi32(-1);
  for (int at = 0; at < count; at += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + at));
    best =
        _mm256_min_epu32(best, _mm256_or_si256(SumOfComponents(AbsDiff(c, pixel), 512), position));
    position = _mm256_add_epi32(position, _mm256_set1_epi32(8));
  }
  return static_cast<int>(SmallestLane(best) & 511);
}

// The index of the nearest of a cell's 8 words to `pixel` (a packed colour in every lane), the
// first winning ties: the distances go to 16-bit lanes in slot order, and minpos gives the first
// lane of the smallest.
__attribute__((target("avx2"))) inline uint8_t NearestInSlotsAvx2(const uint32_t* slots,
                                                                  __m256i pixel) {
  const __m256i list = _mm256_load_si256(reinterpret_cast<const __m256i*>(slots));
  const __m256i distance = SumOfComponents(AbsDiff(list, pixel));
  const __m128i narrow =
      _mm_packus_epi32(_mm256_castsi256_si128(distance), _mm256_extracti128_si256(distance, 1));
  return IndexOf(slots[_mm_extract_epi16(_mm_minpos_epu16(narrow), 1)]);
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

// What matching needs of the prepared cells.
struct CellTables {
  const uint32_t* slots;   // 8 words per cell
  const uint32_t* longAt;  // per cell, start * 256 + length in `lists`
  const uint32_t* lists;
  bool avx2;
};

// The index for a colour whose cell holds more than 8 candidates.
uint8_t MatchInLongList(const CellTables& t, uint32_t packed) {
  const uint32_t at = t.longAt[CellOf(packed)];
  const uint32_t* list = t.lists + (at >> 8);
  const int count = static_cast<int>(at & 0xFF);
#if KESTRUP_X86_DISPATCH
  if (t.avx2) return IndexOf(list[NearestPositionAvx2(list, count, packed)]);
#endif
  return IndexOf(list[NearestPositionPortable(list, count, packed)]);
}

// The index for one packed colour, in plain C++.
uint8_t MatchOnePortable(const CellTables& t, uint32_t packed) {
  if (packed == kKeyPacked) return kTransparent;
  const uint32_t* slots = t.slots + kSlots * CellOf(packed);
  const uint8_t index = IndexOf(slots[NearestPositionPortable(slots, kSlots, packed)]);
  return index == kTransparent ? MatchInLongList(t, packed) : index;
}

#if KESTRUP_X86_DISPATCH

// Matches pixels of three bytes (red, green, blue) into `out`, 8 at a time: their packed colours
// and cells with vector instructions, then each against its cell's 8 words. KeyColor and the
// cells with longer lists both come out as 255 there and are mended after each group of 8.
__attribute__((target("avx2"))) void MatchRunAvx2(const CellTables& t, const uint8_t* rgb,
                                                  size_t count, uint8_t* out) {
  // Bytes 0-11 of a load hold 4 pixels; each goes to a 32-bit lane with 0 in byte 3.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i key = _mm256_set1_epi32(static_cast<int>(kKeyPacked));
  alignas(32) uint32_t packed[8];
  alignas(32) uint32_t words[8];
  const uint32_t* const slots = t.slots;
  // Each load reads 16 bytes from the first of 4 pixels, 4 beyond the 12 it uses, so a group of 8
  // is read this way only while 2 more pixels follow it.
  const size_t groups = count >= 10 ? (count - 2) / 8 : 0;
  for (size_t g = 0; g < groups; ++g) {
    const uint8_t* p = rgb + 24 * g;
    const __m256i v = _mm256_shuffle_epi8(
        _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1),
        spread);
    // The cell times 8: its first word.
    const __m256i first = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xF0)), 7),
                        _mm256_and_si256(_mm256_srli_epi32(v, 5), _mm256_set1_epi32(0xF << 7))),
        _mm256_and_si256(_mm256_srli_epi32(v, 17), _mm256_set1_epi32(0xF << 3)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(packed), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(words), first);
    // The 8 answers are gathered in one word and stored at once, so that the next group's loads
    // never wait on single-byte stores.
    uint64_t answers = 0;
    for (int k = 0; k < 8; ++k)
      answers |= uint64_t{NearestInSlotsAvx2(slots + words[k],
                                             _mm256_set1_epi32(static_cast<int>(packed[k])))}
                 << (8 * k);
    const unsigned keys =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, key))));
    // Whether any answer is 255: a byte of ~answers is 0.
    const uint64_t inverse = ~answers;
    const bool marked = ((inverse - 0x0101010101010101u) & ~inverse & 0x8080808080808080u) != 0;
    uint8_t* o = out + 8 * g;
    std::memcpy(o, &answers, 8);
    if (keys == 0 && !marked) continue;
    for (int k = 0; k < 8; ++k) {
      if (keys >> k & 1)
        o[k] = kTransparent;
      else if (o[k] == kTransparent)
        o[k] = MatchInLongList(t, packed[k]);
    }
  }
  for (size_t i = 8 * groups; i < count; ++i) {
    const uint8_t* p = rgb + 3 * i;
    const uint32_t colour = Pack(p[0], p[1], p[2], 0);
    const uint8_t index = NearestInSlotsAvx2(slots + kSlots * CellOf(colour),
                                             _mm256_set1_epi32(static_cast<int>(colour)));
    out[i] = colour == kKeyPacked    ? kTransparent
             : index == kTransparent ? MatchInLongList(t, colour)
                                     : index;
  }
}

#endif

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
      avx2_(instructions == Instructions::kBest && MachineHasAvx2()) {
  candidates_[kTransparent] = false;
  const std::vector<uint32_t> all = DistinctCandidates(pal, candidates_);
  none_ = all.empty();
  if (!none_) Build(all);
}

ColorMatcher::ColorMatcher(const Palette& fullPal, bool noFlash)
    : ColorMatcher(fullPal, FullPaletteCandidates(noFlash)) {}

ColorMatcher::~ColorMatcher() = default;

bool ColorMatcher::IsFor(const Palette& pal, const CandidateSet& candidates) const {
  CandidateSet wanted = candidates;
  wanted[kTransparent] = false;
  return wanted == candidates_ && SamePalette(pal, palette_);
}

void ColorMatcher::Build(const std::vector<uint32_t>& all) {
  const bool avx2 = avx2_;
  auto keepNearEnough = [avx2](const uint32_t* list, int count, uint32_t lo, uint32_t hi,
                               uint32_t* out) {
#if KESTRUP_X86_DISPATCH
    if (avx2) return KeepNearEnoughAvx2(list, count, lo, hi, out);
#endif
    return KeepNearEnoughPortable(list, count, lo, hi, out);
  };
  auto keepUnbeaten = [avx2](uint32_t c, const uint32_t* list, int count, uint32_t lo, uint32_t hi,
                             uint32_t* out) {
#if KESTRUP_X86_DISPATCH
    if (avx2) return KeepUnbeatenAvx2(c, list, count, lo, hi, out);
#endif
    return KeepUnbeatenPortable(c, list, count, lo, hi, out);
  };
  auto nearest = [avx2](const uint32_t* list, int count, uint32_t packed) {
#if KESTRUP_X86_DISPATCH
    if (avx2) return list[NearestPositionAvx2(list, count, packed)];
#endif
    return list[NearestPositionPortable(list, count, packed)];
  };

  cells_.resize(kCells);
  longAt_.assign(kCells, 0);
  uint32_t top[kListRoom], coarse[kListRoom], fine[kListRoom];
  const int topCount = static_cast<int>(all.size());
  std::copy(all.begin(), all.end(), top);
  Pad(top, topCount);
  // Each cell of 32 values a side first keeps what may be nearest somewhere inside it; its 8
  // cells of 16 then start from that list. Every cut drops only candidates beaten everywhere in
  // the cell by another, so no answer is lost; a cell's list usually holds its answers alone.
  for (int r = 0; r < 256; r += 32) {
    for (int g = 0; g < 256; g += 32) {
      for (int b = 0; b < 256; b += 32) {
        const uint32_t lo = Pack(r, g, b, 0), hi = Pack(r + 31, g + 31, b + 31, 0);
        int n = keepNearEnough(top, topCount, lo, hi, coarse);
        Pad(coarse, n);
        n = keepUnbeaten(nearest(coarse, n, Pack(r + 16, g + 16, b + 16, 0)), coarse, n, lo, hi,
                         coarse);
        Pad(coarse, n);
        for (int child = 0; child < 8; ++child) {
          const int r1 = r + (child >> 2 & 1) * 16, g1 = g + (child >> 1 & 1) * 16,
                    b1 = b + (child & 1) * 16;
          const uint32_t flo = Pack(r1, g1, b1, 0), fhi = Pack(r1 + 15, g1 + 15, b1 + 15, 0);
          // First against the answer at the cell's middle, which beats the most; then every
          // entry left takes its turn against the others.
          int m = keepUnbeaten(nearest(coarse, n, Pack(r1 + 8, g1 + 8, b1 + 8, 0)), coarse, n, flo,
                               fhi, fine);
          Pad(fine, m);
          for (int i = 0; i < m; ++i) {
            const uint32_t beater = fine[i];
            m = keepUnbeaten(beater, fine, m, flo, fhi, fine);
            Pad(fine, m);
            // It stays itself; entries before it that went move it down.
            while (fine[i] != beater) --i;
          }
          const uint32_t cell = CellOf(flo);
          if (m <= kSlots) {
            std::copy_n(fine, kSlots, cells_[cell].word);
          } else {
            std::fill_n(cells_[cell].word, kSlots, kLongWord);
            longAt_[cell] = static_cast<uint32_t>(long_.size() << 8 | static_cast<size_t>(m));
            long_.insert(long_.end(), fine, fine + RoundUp8(m));
          }
        }
      }
    }
  }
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
  const CellTables tables{reinterpret_cast<const uint32_t*>(cells_.data()), longAt_.data(),
                          long_.data(), avx2_};
#if KESTRUP_X86_DISPATCH
  if (avx2_) {
    MatchRunAvx2(tables, rgb, count, out);
    return;
  }
#endif
  // Pictures repeat colours; the last answer is kept.
  uint32_t lastPacked = 0xFFFFFFFF;
  uint8_t lastIndex = 0;
  for (size_t i = 0; i < count; ++i, rgb += 3) {
    const uint32_t packed = Pack(rgb[0], rgb[1], rgb[2], 0);
    if (packed != lastPacked) {
      lastPacked = packed;
      lastIndex = MatchOnePortable(tables, packed);
    }
    out[i] = lastIndex;
  }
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
