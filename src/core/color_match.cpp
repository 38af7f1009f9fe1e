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
// (r / 16) * 256 + (g / 16) * 16 + b / 16.
constexpr size_t kCells = 16 * 16 * 16;
constexpr unsigned kSlots = 16;

uint32_t CellOf(uint32_t packed) {
  return (packed & 0xF0) << 4 | (packed >> 8 & 0xF0) | (packed >> 20 & 0xF);
}
uint32_t CellOf(const uint8_t* rgb) {
  return static_cast<uint32_t>((rgb[0] & 0xF0) << 4 | (rgb[1] & 0xF0) | rgb[2] >> 4);
}
// The corner of a cell: its smallest red, green and blue, packed.
uint32_t CornerOf(uint32_t cell) {
  return Pack(static_cast<int>(cell >> 8) * 16, static_cast<int>(cell >> 4 & 15) * 16,
              static_cast<int>(cell & 15) * 16, 0);
}

// Runs of at least this many pixels are first walked to make the lists of their cells, then
// matched with the lists fetched ahead.
constexpr size_t kMinRun = 1024;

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

// The smallest of (distance * 16 + slot) over 16 candidates: the nearest, the first winning ties.
int BestKeyPortable(const uint32_t* slots, uint32_t packed) {
  int best = 1 << 30;
  for (int s = 0; s < static_cast<int>(kSlots); ++s)
    best = std::min(best, Distance(slots[s], packed) << 4 | s);
  return best;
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

// The nearest of a cell's `m` candidates `list` to a packed colour, 16 at a time;
// distance * 256 + position picks the nearest, the first winning ties.
__attribute__((target("avx2"))) inline uint8_t NearestInListAvx2(const uint32_t* list, int m,
                                                                 uint32_t packed) {
  int best = BestKeyAvx2(list, packed);
  if (m <= static_cast<int>(kSlots)) return IndexOf(list[best & 15]);
  best = (best >> 4) << 8 | (best & 15);
  for (int at = static_cast<int>(kSlots); at < m; at += static_cast<int>(kSlots)) {
    const int key = BestKeyAvx2(list + at, packed);
    best = std::min(best, (key >> 4) << 8 | (at + (key & 15)));
  }
  return IndexOf(list[best & 0xFF]);
}

// Matches pixels of three bytes (red, green, blue) into `out` through the lists of every cell
// (`entries` per cell, as fine_ holds them, into `pool`), 8 pixels at a time: their packed colours
// and cells with vector instructions, the lists of the pixels two groups on fetched ahead, so
// that looking them up seldom waits on memory.
__attribute__((target("avx2"))) void RunListsAvx2(const uint32_t* entries, const uint32_t* pool,
                                                  const uint8_t* rgb, size_t count, uint8_t* out) {
  // Bytes 0-11 of a load hold 4 pixels; each goes to a 32-bit lane with 0 in byte 3.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  constexpr size_t kAhead = 3;
  alignas(32) uint32_t packed[kAhead][8];
  alignas(32) uint32_t cells[kAhead][8];
  // Each load reads 16 bytes from the first of 4 pixels, 4 beyond the 12 it uses, so a group of 8
  // is read this way only while 2 more pixels follow it.
  const size_t groups = count >= 10 ? (count - 2) / 8 : 0;
  auto load = [&](size_t g) __attribute__((target("avx2"))) {
    const uint8_t* p = rgb + 24 * g;
    const __m256i v = _mm256_shuffle_epi8(
        _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1),
        spread);
    const __m256i cell = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xF0)), 4),
                        _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xF0))),
        _mm256_and_si256(_mm256_srli_epi32(v, 20), _mm256_set1_epi32(0xF)));
    uint32_t* c = cells[g % kAhead];
    _mm256_store_si256(reinterpret_cast<__m256i*>(packed[g % kAhead]), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(c), cell);
    for (int k = 0; k < 8; ++k)
      _mm_prefetch(reinterpret_cast<const char*>(pool + (entries[c[k]] >> 8)), _MM_HINT_T0);
  };
  for (size_t g = 0; g < std::min(groups, kAhead - 1); ++g) load(g);
  uint32_t lastPacked = 0xFFFFFFFF;
  uint8_t lastIndex = 0;
  for (size_t g = 0; g < groups; ++g) {
    if (g + kAhead - 1 < groups) load(g + kAhead - 1);
    const uint32_t* at = packed[g % kAhead];
    const uint32_t* c = cells[g % kAhead];
    for (int k = 0; k < 8; ++k) {
      // Pictures repeat colours; the last answer is kept.
      if (at[k] != lastPacked) {
        const uint32_t entry = entries[c[k]];
        lastPacked = at[k];
        lastIndex = at[k] == kKeyPacked ? kTransparent
                                        : NearestInListAvx2(pool + (entry >> 8),
                                                            static_cast<int>(entry & 0xFF), at[k]);
      }
      out[8 * g + static_cast<size_t>(k)] = lastIndex;
    }
  }
  for (size_t i = 8 * groups; i < count; ++i) {
    const uint8_t* p = rgb + 3 * i;
    const uint32_t colour = Pack(p[0], p[1], p[2], 0);
    const uint32_t entry = entries[CellOf(colour)];
    const uint8_t index =
        NearestInListAvx2(pool + (entry >> 8), static_cast<int>(entry & 0xFF), colour);
    out[i] = colour == kKeyPacked ? kTransparent : index;
  }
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
  const size_t at = to.size();
  const int padded = (count + multiple - 1) / multiple * multiple;
  to.resize(at + static_cast<size_t>(padded));
  uint32_t* out = to.data() + at;
  std::copy_n(entries, count, out);
  std::fill(out + count, out + padded, entries[0]);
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
      avx2_(instructions == Instructions::kBest && MachineHasAvx2()) {
  candidates_[kTransparent] = false;
  const std::vector<uint32_t> all = DistinctCandidates(pal, candidates_);
  none_ = all.empty();
  if (none_) return;
  AppendPadded(top_, all.data(), static_cast<int>(all.size()), 8);
  topCount_ = static_cast<int>(all.size());
  coarse_.assign(8 * 8 * 8, 0);
  fine_.assign(kCells, 0);
  // About 40 entries a coarse cell and 16 a fine one; room for that spares most regrowing.
  coarseLists_.reserve(coarse_.size() * 48);
  fineLists_.reserve(kCells * 24);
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

uint32_t ColorMatcher::FineEntry(uint32_t cell) {
  if (fine_[cell] != 0) return fine_[cell];
  const uint32_t corner = CornerOf(cell);
  const int red = Component(corner, 0), green = Component(corner, 1), blue = Component(corner, 2);
  int parentCount = 0;
  const uint32_t* parent = CoarseList(red, green, blue, &parentCount);
  uint32_t kept[256 + 8];
  const int n = Prune(parent, parentCount, red, green, blue, 16, kept);
  // A list is never empty, so a made entry is never 0.
  const size_t start = fineLists_.size();
  fine_[cell] = static_cast<uint32_t>(start << 8 | static_cast<size_t>(n));
  AppendPadded(fineLists_, kept, n, static_cast<int>(kSlots));
  return fine_[cell];
}

const uint32_t* ColorMatcher::FineList(uint32_t cell, int* count) {
  const uint32_t entry = FineEntry(cell);
  *count = static_cast<int>(entry & 0xFF);
  return fineLists_.data() + (entry >> 8);
}

uint8_t ColorMatcher::MatchOne(uint32_t packed) {
  if (packed == kKeyPacked) return kTransparent;
  int count = 0;
  const uint32_t* list = FineList(CellOf(packed), &count);
  // The list 16 at a time; distance * 256 + position picks the nearest, the first winning ties.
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
#if KESTRUP_X86_DISPATCH
  if (avx2_ && count >= kMinRun) {
    for (size_t i = 0; i < count; ++i) {
      const uint32_t cell = CellOf(rgb + 3 * i);
      if (fine_[cell] == 0) FineEntry(cell);
    }
    RunListsAvx2(fine_.data(), fineLists_.data(), rgb, count, out);
    return;
  }
#endif
  // Pictures repeat colours; the last answer is kept.
  for (size_t i = 0; i < count; ++i, rgb += 3) {
    const uint32_t packed = Pack(rgb[0], rgb[1], rgb[2], 0);
    if (packed != lastPacked_) {
      lastPacked_ = packed;
      lastIndex_ = MatchOne(packed);
    }
    out[i] = lastIndex_;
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
