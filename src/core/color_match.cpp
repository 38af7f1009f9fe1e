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

// A colour as one word: red, green and blue in bytes 0 to 2, 0 in byte 3; a candidate of a long
// list holds its palette index in byte 3.
uint32_t Pack(int red, int green, int blue, int index) {
  return static_cast<uint32_t>(red | green << 8 | blue << 16 | index << 24);
}
int Component(uint32_t packed, int k) { return static_cast<int>(packed >> (8 * k) & 0xFF); }
uint8_t IndexOf(uint32_t packed) { return static_cast<uint8_t>(packed >> 24); }

constexpr uint32_t kKeyPacked = 255u | 225u << 8 | 225u << 16;

// Cells of 16 values a side, 16 x 16 x 16 of them: the cell of (r, g, b) is
// (r / 16) * 256 + (g / 16) * 16 + b / 16.
constexpr size_t kCells = 16 * 16 * 16;
constexpr int kSlots = 8;

uint32_t CellOf(uint32_t packed) {
  return (packed & 0xF0) << 4 | (packed >> 8 & 0xF0) | (packed >> 20 & 0xF);
}

int Distance(int red, int green, int blue, const Rgb& c) {
  return std::abs(red - c.r) + std::abs(green - c.g) + std::abs(blue - c.b);
}

bool SamePalette(const Palette& a, const Palette& b) {
  static_assert(sizeof(Rgb) == 3 && sizeof(Palette) == 768, "palettes compare as plain bytes");
  // Entry 255 is never a candidate, so it does not matter.
  return std::memcmp(a.data(), b.data(), 255 * sizeof(Rgb)) == 0;
}

// Why the lists are exact. A cell is a box of colours [lo, hi] on each component. Candidate c
// beats d at colour x when it is nearer, or as near with a lower index; the scan's answer at x
// beats every other candidate there. If c beats d at every colour of the box, d is never the
// answer inside it and can go. On one component, |x - c| - |x - d| never falls as x rises when
// c <= d and never rises when c > d, so over the box the distance to c less the distance to d is
// largest at a corner, and is the sum over the components of the larger of that difference at lo
// and at hi: c beats d everywhere exactly when that sum is below 0, or 0 with c's index the lower.
// Dropping only candidates so beaten keeps the answer of every colour of the box; lists stay in
// index order, so the first of the nearest in a cell's list is the scan's answer. Both instruction
// paths take the same steps with the same beaters, so they make the same lists.

// A list of candidates while the cells are made: components and indices in separate arrays of
// 16-bit values, in index order, padded to a multiple of 8 with copies of the first entry (a copy
// ties with the first and loses to it), with room for 8 values written past that.
constexpr int kListRoom = 256 + 16;
struct List {
  alignas(16) int16_t c[3][kListRoom];
  alignas(16) int16_t index[kListRoom];
  int count = 0;
};

// One candidate taken out of a list.
struct Entry {
  int c[3];
  int index;
};

Entry EntryAt(const List& l, int i) { return Entry{{l.c[0][i], l.c[1][i], l.c[2][i]}, l.index[i]}; }

void Put(List& l, int i, const Entry& e) {
  for (int k = 0; k < 3; ++k) l.c[k][i] = static_cast<int16_t>(e.c[k]);
  l.index[i] = static_cast<int16_t>(e.index);
}

int RoundUp8(int n) { return (n + 7) & ~7; }

// 8 slots (see ColorMatcher::Slots) from entries 8 * chunk to 8 * chunk + 7 of a padded list.
void StoreSlotsPortable(const List& l, int chunk, uint8_t* rg, uint8_t* bi) {
  for (int s = 0; s < 8; ++s) {
    const int i = 8 * chunk + s;
    rg[2 * s] = static_cast<uint8_t>(l.c[0][i]);
    rg[2 * s + 1] = static_cast<uint8_t>(l.c[1][i]);
    bi[2 * s] = static_cast<uint8_t>(l.c[2][i]);
    bi[2 * s + 1] = static_cast<uint8_t>(l.index[i]);
  }
}

void Pad(List& l) {
  const Entry first = EntryAt(l, 0);
  for (int i = l.count; i < RoundUp8(l.count); ++i) Put(l, i, first);
}

// A cell: the colours from lo to hi on each component.
struct Box {
  int lo[3];
  int hi[3];
};

Box BoxAt(int red, int green, int blue, int size) {
  return Box{{red, green, blue}, {red + size - 1, green + size - 1, blue + size - 1}};
}

// Whether `c` beats `d` at every colour of the box.
bool BeatsEverywhere(const Entry& c, const Entry& d, const Box& box) {
  int sum = 0;
  for (int k = 0; k < 3; ++k) {
    const int atLo = std::abs(box.lo[k] - c.c[k]) - std::abs(box.lo[k] - d.c[k]);
    const int atHi = std::abs(box.hi[k] - c.c[k]) - std::abs(box.hi[k] - d.c[k]);
    sum += std::max(atLo, atHi);
  }
  return sum < 0 || (sum == 0 && c.index < d.index);
}

// A quicker cut for long lists: the nearest candidate of a colour of the box lies no farther than
// the smallest largest-possible distance of any candidate, so a candidate whose smallest possible
// distance exceeds that is beaten everywhere by the one that sets the bound. Keeps the others of
// `in`, in order, in `out`.
void KeepNearEnoughPortable(const List& in, const Box& box, List& out) {
  int least[kListRoom];
  int bound = 1 << 30;
  for (int i = 0; i < in.count; ++i) {
    int most = 0;
    least[i] = 0;
    for (int k = 0; k < 3; ++k) {
      const int c = in.c[k][i];
      most += std::max(c - box.lo[k], box.hi[k] - c);
      least[i] += std::max({box.lo[k] - c, c - box.hi[k], 0});
    }
    bound = std::min(bound, most);
  }
  int kept = 0;
  for (int i = 0; i < in.count; ++i)
    if (least[i] <= bound) Put(out, kept++, EntryAt(in, i));
  out.count = kept;
  Pad(out);
}

// The entries of `in` that `c` does not beat everywhere in the box, in order, into `out` (which
// may be `in`).
void KeepUnbeatenPortable(const Entry& c, const List& in, const Box& box, List& out) {
  int kept = 0;
  for (int i = 0; i < in.count; ++i) {
    const Entry d = EntryAt(in, i);
    if (!BeatsEverywhere(c, d, box)) Put(out, kept++, d);
  }
  out.count = kept;
  Pad(out);
}

// The entries of `list` that no other entry beats everywhere in the box, in place.
void KeepUnbeatenByAnyPortable(const Box& box, List& list) {
  bool beaten[kListRoom];
  for (int i = 0; i < list.count; ++i) {
    beaten[i] = false;
    for (int j = 0; j < list.count && !beaten[i]; ++j)
      beaten[i] = j != i && BeatsEverywhere(EntryAt(list, j), EntryAt(list, i), box);
  }
  int kept = 0;
  for (int i = 0; i < list.count; ++i)
    if (!beaten[i]) Put(list, kept++, EntryAt(list, i));
  list.count = kept;
  Pad(list);
}

// The position of the entry of `l` nearest to (x[0], x[1], x[2]), the first winning ties.
int NearestPositionPortable(const List& l, const int* x) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < l.count; ++i) {
    const int d =
        std::abs(l.c[0][i] - x[0]) + std::abs(l.c[1][i] - x[1]) + std::abs(l.c[2][i] - x[2]);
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

// The vector paths use 16-byte vectors: on machines whose units are 16 bytes wide, 32-byte
// instructions cost two, and multiplies and minpos are kept to one each per pixel.

// For each 8-bit mask, the pshufb control that moves the 16-bit lanes it keeps to the front.
struct CompactTable {
  alignas(16) uint8_t bytes[256][16];
  constexpr CompactTable() : bytes() {
    for (int mask = 0; mask < 256; ++mask) {
      int k = 0;
      for (int lane = 0; lane < 8; ++lane) {
        if (!(mask >> lane & 1)) continue;
        bytes[mask][2 * k] = static_cast<uint8_t>(2 * lane);
        bytes[mask][2 * k + 1] = static_cast<uint8_t>(2 * lane + 1);
        ++k;
      }
      for (; k < 8; ++k) bytes[mask][2 * k] = bytes[mask][2 * k + 1] = 0x80;
    }
  }
};
constexpr CompactTable kCompact;

__attribute__((target("avx2"))) inline __m128i Load(const int16_t* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// Appends the lanes `keep` selects of chunk `chunk` of `in` to `out` at `kept`; returns the new
// count. Everything of the chunk is loaded before anything is stored, and a store never reaches
// past the chunk, so `out` may be `in`.
__attribute__((target("avx2"))) inline int Compact(const List& in, int chunk, unsigned keep,
                                                   List& out, int kept) {
  const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.bytes[keep]));
  const __m128i v[4] = {Load(in.c[0] + 8 * chunk), Load(in.c[1] + 8 * chunk),
                        Load(in.c[2] + 8 * chunk), Load(in.index + 8 * chunk)};
  int16_t* to[4] = {out.c[0] + kept, out.c[1] + kept, out.c[2] + kept, out.index + kept};
  for (int a = 0; a < 4; ++a)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to[a]), _mm_shuffle_epi8(v[a], control));
  return kept + __builtin_popcount(keep);
}

// The lanes of chunk `chunk` that hold entries of a list of `count`.
inline unsigned LanesInChunk(int count, int chunk) {
  const int left = count - 8 * chunk;
  return left >= 8 ? 0xFFu : (1u << left) - 1;
}

// One bit per 16-bit lane that is negative.
__attribute__((target("avx2"))) inline unsigned NegativeLanes(__m128i v) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(v, v))) & 0xFF;
}

// Pad, on vectors: the lanes of the last chunk past the count take the first entry.
__attribute__((target("avx2"))) inline void PadAvx2(List& l) {
  const int full = l.count & ~7, left = l.count & 7;
  if (left == 0) return;
  const __m128i past = _mm_cmpgt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7),
                                       _mm_set1_epi16(static_cast<short>(left - 1)));
  int16_t* arrays[4] = {l.c[0], l.c[1], l.c[2], l.index};
  for (int16_t* a : arrays) {
    const __m128i v = _mm_blendv_epi8(Load(a + full), _mm_set1_epi16(a[0]), past);
    _mm_store_si128(reinterpret_cast<__m128i*>(a + full), v);
  }
}

// 8 slots from entries 8 * chunk to 8 * chunk + 7 of a padded list: the 16-bit lanes hold red +
// green * 256 and blue + index * 256, which x86 stores low byte first.
__attribute__((target("avx2"))) void StoreSlotsAvx2(const List& l, int chunk, uint8_t* rg,
                                                    uint8_t* bi) {
  const int at = 8 * chunk;
  _mm_store_si128(reinterpret_cast<__m128i*>(rg),
                  _mm_or_si128(Load(l.c[0] + at), _mm_slli_epi16(Load(l.c[1] + at), 8)));
  _mm_store_si128(reinterpret_cast<__m128i*>(bi),
                  _mm_or_si128(Load(l.c[2] + at), _mm_slli_epi16(Load(l.index + at), 8)));
}

// KeepNearEnoughPortable, 8 entries at a time. With a = c - lo and b = hi - c on a component, the
// most is max(a, b) and the least is -min(a, b, 0).
__attribute__((target("avx2"))) void KeepNearEnoughAvx2(const List& in, const Box& box, List& out) {
  const int chunks = RoundUp8(in.count) / 8;
  __m128i lessLeast[kListRoom / 8];  // minus the least
  __m128i bound = _mm_set1_epi16(0x7FFF);
  for (int k = 0; k < chunks; ++k) {
    __m128i most = _mm_setzero_si128(), minusLeast = _mm_setzero_si128();
    for (int j = 0; j < 3; ++j) {
      const __m128i c = Load(in.c[j] + 8 * k);
      const __m128i a = _mm_sub_epi16(c, _mm_set1_epi16(static_cast<short>(box.lo[j])));
      const __m128i b = _mm_sub_epi16(_mm_set1_epi16(static_cast<short>(box.hi[j])), c);
      most = _mm_add_epi16(most, _mm_max_epi16(a, b));
      minusLeast =
          _mm_add_epi16(minusLeast, _mm_min_epi16(_mm_min_epi16(a, b), _mm_setzero_si128()));
    }
    // The padding repeats the first entry, so it never lowers the bound below a real one.
    bound = _mm_min_epi16(bound, most);
    lessLeast[k] = minusLeast;
  }
  bound = _mm_set1_epi16(static_cast<short>(_mm_cvtsi128_si32(_mm_minpos_epu16(bound)) & 0xFFFF));
  int kept = 0;
  for (int k = 0; k < chunks; ++k) {
    // Dropped where least > bound, that is bound - least < 0.
    const unsigned keep =
        ~NegativeLanes(_mm_add_epi16(bound, lessLeast[k])) & 0xFF & LanesInChunk(in.count, k);
    kept = Compact(in, k, keep, out, kept);
  }
  out.count = kept;
  PadAvx2(out);
}

// The sum over the components of max(|lo - c| - |lo - d|, |hi - c| - |hi - d|) for 8 entries d,
// with |lo - d| and |hi - d| given per component, plus -1 where d's index is above c's: negative
// exactly where c beats d everywhere in the box.
__attribute__((target("avx2"))) inline __m128i BeatenSum(const __m128i* toLo, const __m128i* toHi,
                                                         const __m128i* cToLo, const __m128i* cToHi,
                                                         __m128i index, __m128i cIndex) {
  __m128i sum = _mm_cmpgt_epi16(index, cIndex);
  for (int j = 0; j < 3; ++j)
    sum = _mm_add_epi16(
        sum, _mm_max_epi16(_mm_sub_epi16(cToLo[j], toLo[j]), _mm_sub_epi16(cToHi[j], toHi[j])));
  return sum;
}

// |lo - d| and |hi - d| per component for chunk `chunk` of `l`.
__attribute__((target("avx2"))) inline void DistancesToBox(const List& l, int chunk, const Box& box,
                                                           __m128i* toLo, __m128i* toHi) {
  for (int j = 0; j < 3; ++j) {
    const __m128i c = Load(l.c[j] + 8 * chunk);
    toLo[j] = _mm_abs_epi16(_mm_sub_epi16(c, _mm_set1_epi16(static_cast<short>(box.lo[j]))));
    toHi[j] = _mm_abs_epi16(_mm_sub_epi16(c, _mm_set1_epi16(static_cast<short>(box.hi[j]))));
  }
}

// KeepUnbeatenPortable, 8 entries at a time.
__attribute__((target("avx2"))) void KeepUnbeatenAvx2(const Entry& c, const List& in,
                                                      const Box& box, List& out) {
  __m128i cToLo[3], cToHi[3];
  for (int j = 0; j < 3; ++j) {
    cToLo[j] = _mm_set1_epi16(static_cast<short>(std::abs(box.lo[j] - c.c[j])));
    cToHi[j] = _mm_set1_epi16(static_cast<short>(std::abs(box.hi[j] - c.c[j])));
  }
  const __m128i cIndex = _mm_set1_epi16(static_cast<short>(c.index));
  const int chunks = RoundUp8(in.count) / 8;
  int kept = 0;
  for (int k = 0; k < chunks; ++k) {
    __m128i toLo[3], toHi[3];
    DistancesToBox(in, k, box, toLo, toHi);
    const __m128i sum = BeatenSum(toLo, toHi, cToLo, cToHi, Load(in.index + 8 * k), cIndex);
    kept = Compact(in, k, ~NegativeLanes(sum) & 0xFF & LanesInChunk(in.count, k), out, kept);
  }
  out.count = kept;
  PadAvx2(out);
}

// KeepUnbeatenByAnyPortable, 8 entries at a time. An entry already beaten is not tried as a
// beater: whatever it beats, the one that beat it beats too.
__attribute__((target("avx2"))) void KeepUnbeatenByAnyAvx2(const Box& box, List& list) {
  const int chunks = RoundUp8(list.count) / 8;
  __m128i toLo[kListRoom / 8][3], toHi[kListRoom / 8][3];
  unsigned beaten[kListRoom / 8];
  for (int k = 0; k < chunks; ++k) {
    DistancesToBox(list, k, box, toLo[k], toHi[k]);
    beaten[k] = 0;
  }
  for (int i = 0; i < list.count; ++i) {
    if (beaten[i / 8] >> (i % 8) & 1) continue;
    // The beater's distances, taken from its lane of the ones above and spread to every lane.
    const __m128i lane = _mm_set1_epi16(static_cast<short>(2 * (i % 8) | (2 * (i % 8) + 1) << 8));
    __m128i cToLo[3], cToHi[3];
    for (int j = 0; j < 3; ++j) {
      cToLo[j] = _mm_shuffle_epi8(toLo[i / 8][j], lane);
      cToHi[j] = _mm_shuffle_epi8(toHi[i / 8][j], lane);
    }
    const __m128i cIndex = _mm_shuffle_epi8(Load(list.index + 8 * (i / 8)), lane);
    for (int k = 0; k < chunks; ++k)
      beaten[k] |= NegativeLanes(
          BeatenSum(toLo[k], toHi[k], cToLo, cToHi, Load(list.index + 8 * k), cIndex));
  }
  int kept = 0;
  for (int k = 0; k < chunks; ++k)
    kept = Compact(list, k, ~beaten[k] & 0xFF & LanesInChunk(list.count, k), list, kept);
  list.count = kept;
  PadAvx2(list);
}

// NearestPositionPortable, 8 entries at a time: minpos gives the first of the smallest of each 8.
__attribute__((target("avx2"))) int NearestPositionAvx2(const List& l, const int* x) {
  __m128i point[3];
  for (int j = 0; j < 3; ++j) point[j] = _mm_set1_epi16(static_cast<short>(x[j]));
  int best = 1 << 30;
  for (int at = 0; at < l.count; at += 8) {
    __m128i d = _mm_setzero_si128();
    for (int j = 0; j < 3; ++j)
      d = _mm_add_epi16(d, _mm_abs_epi16(_mm_sub_epi16(Load(l.c[j] + at), point[j])));
    const int m = _mm_cvtsi128_si32(_mm_minpos_epu16(d));
    // Distance times 512 plus position: the first of the nearest has the smallest.
    best = std::min(best, (m & 0xFFFF) << 9 | (at + (m >> 16)));
  }
  return best & 511;
}

#else

bool MachineHasAvx2() { return false; }

#endif

// The distinct colours of the candidates, each under its lowest index: an entry that repeats the
// colour of an earlier candidate always ties with it and loses, so it needs no look.
std::vector<uint32_t> DistinctCandidates(const Palette& pal, const CandidateSet& candidates) {
  std::vector<uint32_t> out;
  out.reserve(255);
  // The colours seen, plus 2^24 so that none is 0, in a table of twice as many places as there
  // are entries; 0 marks a free place.
  constexpr uint32_t kPlaces = 512;
  uint32_t seen[kPlaces] = {};
  for (size_t i = 0; i < 255; ++i) {
    if (!candidates[i]) continue;
    const Rgb& c = pal[i];
    const uint32_t colour = Pack(c.r, c.g, c.b, 0);
    const uint32_t key = colour | 1u << 24;
    uint32_t at = (colour * 2654435761u) >> 23;  // the top 9 bits of a multiplicative hash
    while (seen[at] != 0 && seen[at] != key) at = (at + 1) % kPlaces;
    if (seen[at] == key) continue;
    seen[at] = key;
    out.push_back(colour | static_cast<uint32_t>(i) << 24);
  }
  return out;
}

// A cell's candidates as matching reads them (see ColorMatcher::Slots): red and green of slot s in
// bytes 2s and 2s + 1 of `rg`, blue and the index in bytes 2s and 2s + 1 of `bi`.
struct Cells {
  const uint8_t* slots;    // 32 bytes per cell
  const uint32_t* longAt;  // per cell, first chunk * 256 + number of chunks in `lists`
  const uint8_t* lists;    // chunks of 8 slots, 32 bytes each, laid out as a cell's
};

// The distance from a packed colour to the nearest of `chunks` chunks of 8 slots times 256, plus
// the position of that slot among them, the first winning ties.
int NearestSlotPortable(const uint8_t* slots, int chunks, uint32_t packed) {
  const int red = Component(packed, 0), green = Component(packed, 1), blue = Component(packed, 2);
  int best = 1 << 30;
  for (int at = 0; at < kSlots * chunks; ++at) {
    const uint8_t* cell = slots + 32 * (at / kSlots);
    const int s = at % kSlots;
    const int d = std::abs(cell[2 * s] - red) + std::abs(cell[2 * s + 1] - green) +
                  std::abs(cell[16 + 2 * s] - blue);
    best = std::min(best, d << 8 | at);
  }
  return best;
}

// The palette index in slot `at` of chunks of 8 slots.
uint8_t IndexInSlot(const uint8_t* slots, int at) {
  return slots[32 * (at / kSlots) + 17 + 2 * (at % kSlots)];
}

// The index for one packed colour, in plain C++.
uint8_t MatchOnePortable(const Cells& t, uint32_t packed) {
  if (packed == kKeyPacked) return kTransparent;
  const uint32_t cell = CellOf(packed);
  const uint8_t index =
      IndexInSlot(t.slots + 32 * size_t{cell},
                  NearestSlotPortable(t.slots + 32 * size_t{cell}, 1, packed) & 0xFF);
  if (index != kTransparent) return index;
  const uint8_t* list = t.lists + 32 * size_t{t.longAt[cell] >> 8};
  return IndexInSlot(
      list, NearestSlotPortable(list, static_cast<int>(t.longAt[cell] & 0xFF), packed) & 0xFF);
}

#if KESTRUP_X86_DISPATCH

// minpos of the distances to a cell's 8 slots: the smallest in bits 0 to 15, its lane (the first
// of the smallest) in bits 16 to 18, and 0 above them. `rg` holds the pixel's red and green in
// every 16-bit lane, `blue` its blue in the low byte of every 16-bit lane: the red and green
// differences are summed by one maddubs, and blue's is added.
__attribute__((target("avx2"))) inline int NearestSlotAvx2(const uint8_t* cell, __m128i rg,
                                                           __m128i blue) {
  const __m128i cellRg = _mm_load_si128(reinterpret_cast<const __m128i*>(cell));
  const __m128i cellBi = _mm_load_si128(reinterpret_cast<const __m128i*>(cell + 16));
  const __m128i dRg = _mm_sub_epi8(_mm_max_epu8(cellRg, rg), _mm_min_epu8(cellRg, rg));
  const __m128i dB = _mm_sub_epi8(_mm_max_epu8(cellBi, blue), _mm_min_epu8(cellBi, blue));
  const __m128i distance = _mm_add_epi16(_mm_maddubs_epi16(dRg, _mm_set1_epi8(1)),
                                         _mm_and_si128(dB, _mm_set1_epi16(0xFF)));
  return _mm_cvtsi128_si32(_mm_minpos_epu16(distance));
}

// The index of the nearest of a cell's 8 slots, the first winning ties.
__attribute__((target("avx2"))) inline uint8_t NearestInCellAvx2(const uint8_t* cell, __m128i rg,
                                                                 __m128i blue) {
  return cell[17 + 2 * (NearestSlotAvx2(cell, rg, blue) >> 16)];
}

// The index for a colour whose cell holds more than 8 candidates, 8 at a time: the distance times
// 256 plus the slot's position is smallest for the first of the nearest.
__attribute__((target("avx2"))) uint8_t MatchInLongListAvx2(const Cells& t, uint32_t packed) {
  const uint32_t at = t.longAt[CellOf(packed)];
  const uint8_t* list = t.lists + 32 * size_t{at >> 8};
  const int chunks = static_cast<int>(at & 0xFF);
  const __m128i rg = _mm_set1_epi16(static_cast<short>(packed & 0xFFFF));
  const __m128i blue = _mm_set1_epi16(static_cast<short>(packed >> 16 & 0xFF));
  int best = 1 << 30;
  for (int k = 0; k < chunks; ++k) {
    const int m = NearestSlotAvx2(list + 32 * k, rg, blue);
    best = std::min(best, (m & 0xFFFF) << 8 | (kSlots * k + (m >> 16)));
  }
  return IndexInSlot(list, best & 0xFF);
}

// One bit per pixel of the 8 of three bytes from `p` that is KeyColor: bytes 0 to 15 hold the
// first 4 pixels, bytes 8 to 23 the last 4, each spread to a 32-bit lane with 0 in byte 3.
__attribute__((target("avx2"))) inline unsigned KeyLanesAvx2(const uint8_t* p) {
  const __m128i key = _mm_set1_epi32(static_cast<int>(kKeyPacked));
  const __m128i first =
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                       _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
  const __m128i last =
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)),
                       _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1));
  const unsigned firstKeys =
      static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(first, key))));
  const unsigned lastKeys =
      static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(last, key))));
  return firstKeys | lastKeys << 4;
}

// The offset of a pixel's cell among the cells (its cell times 32), from the pixel's 4 bytes from
// red on. One multiply gathers the top 4 bits of each component: of the nine products of the three
// nibbles and the three powers, no two land on the same nibble, and those of blue, green and red
// land side by side in bits 24 to 35.
inline size_t CellOffset(uint32_t word) {
  constexpr uint64_t kGather = uint64_t{1} << 28 | uint64_t{1} << 16 | uint64_t{1} << 4;
  return static_cast<size_t>((uint64_t{word & 0xF0F0F0} * kGather) >> 19 & uint64_t{0xFFF} << 5);
}

// Matches pixels of three bytes (red, green, blue) into `out`, 8 at a time, each against its
// cell's 8 slots. KeyColor's cell is always made a long one, so KeyColor and the colours of cells
// with longer lists all come out as 255 there and are mended after each group of 8.
__attribute__((target("avx2"))) void MatchRunAvx2(const Cells& t, const uint8_t* rgb, size_t count,
                                                  uint8_t* out) {
  const __m128i toRg = _mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1);
  const __m128i toBlue = _mm_setr_epi8(2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3);
  const uint8_t* const slots = t.slots;
  // Each pixel is read as 4 bytes, one past its own, so a group of 8 is read this way only while
  // another pixel follows it.
  const size_t groups = count >= 9 ? (count - 1) / 8 : 0;
  for (size_t g = 0; g < groups; ++g) {
    const uint8_t* p = rgb + 24 * g;
    // The 8 answers are gathered in one word and stored at once, so that the next group's loads
    // never wait on single-byte stores.
    uint64_t answers = 0;
    for (int k = 0; k < 8; ++k) {
      // The pixel's 4 bytes from red on, spread to red and green and to blue in every 16-bit
      // lane.
      uint32_t word;
      std::memcpy(&word, p + 3 * k, 4);
      const __m128i pixel = _mm_cvtsi32_si128(static_cast<int>(word));
      const uint8_t* cell = slots + CellOffset(word);
      // Bits 16 to 18 hold the lane, and bit 15 is 0: a distance is below 1024.
      const uint32_t twiceLane =
          static_cast<uint32_t>(NearestSlotAvx2(cell, _mm_shuffle_epi8(pixel, toRg),
                                                _mm_shuffle_epi8(pixel, toBlue))) >>
          15;
      answers |= uint64_t{cell[17 + twiceLane]} << (8 * k);
    }
    // Whether any answer is 255: a byte of ~answers is 0.
    const uint64_t inverse = ~answers;
    const bool marked = ((inverse - 0x0101010101010101u) & ~inverse & 0x8080808080808080u) != 0;
    uint8_t* o = out + 8 * g;
    std::memcpy(o, &answers, 8);
    if (!marked) continue;
    // KeyColor's 255 is already right: only the pixels of longer lists are looked at again.
    const unsigned lanes =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
            _mm_cvtsi64_si128(static_cast<long long>(answers)), _mm_set1_epi8(-1)))) &
        0xFF;
    for (unsigned pending = lanes & ~KeyLanesAvx2(p); pending != 0; pending &= pending - 1) {
      const uint8_t* q = p + 3 * __builtin_ctz(pending);
      o[__builtin_ctz(pending)] = MatchInLongListAvx2(t, Pack(q[0], q[1], q[2], 0));
    }
  }
  for (size_t i = 8 * groups; i < count; ++i) {
    const uint8_t* p = rgb + 3 * i;
    const uint32_t colour = Pack(p[0], p[1], p[2], 0);
    const uint8_t index = NearestInCellAvx2(slots + 32 * size_t{CellOf(colour)},
                                            _mm_set1_epi16(static_cast<short>(p[0] | p[1] << 8)),
                                            _mm_set1_epi16(static_cast<short>(p[2])));
    out[i] = colour == kKeyPacked    ? kTransparent
             : index == kTransparent ? MatchInLongListAvx2(t, colour)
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
  auto keepNearEnough = [&](const List& in, const Box& box, List& out) {
#if KESTRUP_X86_DISPATCH
    if (avx2_) return KeepNearEnoughAvx2(in, box, out);
#endif
    KeepNearEnoughPortable(in, box, out);
  };
  // Keeps what the answer at the middle of the box does not beat everywhere.
  auto keepUnbeatenByMiddle = [&](const List& in, const Box& box, List& out) {
    const int middle[3] = {(box.lo[0] + box.hi[0] + 1) / 2, (box.lo[1] + box.hi[1] + 1) / 2,
                           (box.lo[2] + box.hi[2] + 1) / 2};
#if KESTRUP_X86_DISPATCH
    if (avx2_) return KeepUnbeatenAvx2(EntryAt(in, NearestPositionAvx2(in, middle)), in, box, out);
#endif
    KeepUnbeatenPortable(EntryAt(in, NearestPositionPortable(in, middle)), in, box, out);
  };
  auto keepUnbeatenByAny = [&](const Box& box, List& list) {
#if KESTRUP_X86_DISPATCH
    if (avx2_) return KeepUnbeatenByAnyAvx2(box, list);
#endif
    KeepUnbeatenByAnyPortable(box, list);
  };

  // A cell's list goes to its slots, or to `long_` when it holds more than 8. KeyColor's cell
  // takes the longer way whatever its length, so that matching a run looks for KeyColor only
  // among the pixels that take it.
  auto store = [&](uint32_t cell, const List& list) {
    Slots& slots = cells_[cell];
    if (list.count <= kSlots && cell != CellOf(kKeyPacked)) {
      // The list is padded to 8 with copies of its first.
#if KESTRUP_X86_DISPATCH
      if (avx2_) return StoreSlotsAvx2(list, 0, slots.rg, slots.bi);
#endif
      return StoreSlotsPortable(list, 0, slots.rg, slots.bi);
    }
    std::fill(std::begin(slots.rg), std::end(slots.rg), 0);
    std::fill(std::begin(slots.bi), std::end(slots.bi), kTransparent);
    // In chunks of 8 slots, the last padded with copies of the first entry.
    const int chunks = RoundUp8(list.count) / kSlots;
    longAt_[cell] = static_cast<uint32_t>(long_.size() << 8 | static_cast<size_t>(chunks));
    for (int k = 0; k < chunks; ++k) {
      Slots& chunk = long_.emplace_back();
#if KESTRUP_X86_DISPATCH
      if (avx2_) {
        StoreSlotsAvx2(list, k, chunk.rg, chunk.bi);
        continue;
      }
#endif
      StoreSlotsPortable(list, k, chunk.rg, chunk.bi);
    }
  };

  cells_.resize(kCells);
  longAt_.assign(kCells, 0);
  auto lists = std::make_unique<List[]>(4);
  List &top = lists[0], &large = lists[1], &coarse = lists[2], &fine = lists[3];
  top.count = static_cast<int>(all.size());
  for (int i = 0; i < top.count; ++i)
    Put(top, i,
        Entry{{Component(all[i], 0), Component(all[i], 1), Component(all[i], 2)}, IndexOf(all[i])});
  Pad(top);
  // Cells of 64 values a side, then 32, then 16: each starts from the list of the one around it,
  // and every cut drops only candidates beaten everywhere in the cell by another, so no answer is
  // lost. A cell of 32 keeps what the answer at its middle does not beat everywhere; when that fits
  // in 8 slots, each cell of 16 inside it takes the list as it is (a pixel is compared with 8 slots
  // whether the list fills them or not). Otherwise a cell of 16 keeps what the answer at its own
  // middle does not beat everywhere, and when that is more than 8, only what no candidate beats
  // everywhere.
  for (int r = 0; r < 256; r += 64)
    for (int g = 0; g < 256; g += 64)
      for (int b = 0; b < 256; b += 64) {
        keepNearEnough(top, BoxAt(r, g, b, 64), large);
        for (int child = 0; child < 8; ++child) {
          const int r1 = r + (child >> 2 & 1) * 32, g1 = g + (child >> 1 & 1) * 32,
                    b1 = b + (child & 1) * 32;
          const Box box = BoxAt(r1, g1, b1, 32);
          keepNearEnough(large, box, coarse);
          keepUnbeatenByMiddle(coarse, box, coarse);
          for (int grandchild = 0; grandchild < 8; ++grandchild) {
            const int r2 = r1 + (grandchild >> 2 & 1) * 16, g2 = g1 + (grandchild >> 1 & 1) * 16,
                      b2 = b1 + (grandchild & 1) * 16;
            const uint32_t cell = CellOf(Pack(r2, g2, b2, 0));
            if (coarse.count <= kSlots) {
              store(cell, coarse);
              continue;
            }
            const Box fineBox = BoxAt(r2, g2, b2, 16);
            keepUnbeatenByMiddle(coarse, fineBox, fine);
            if (fine.count > kSlots) keepUnbeatenByAny(fineBox, fine);
            store(cell, fine);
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
  const Cells cells{reinterpret_cast<const uint8_t*>(cells_.data()), longAt_.data(),
                    reinterpret_cast<const uint8_t*>(long_.data())};
#if KESTRUP_X86_DISPATCH
  if (avx2_) {
    MatchRunAvx2(cells, rgb, count, out);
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
      lastIndex = MatchOnePortable(cells, packed);
    }
    out[i] = lastIndex;
  }
}

ColorMatcher& PreparedMatcher(const Palette& pal, const CandidateSet& candidates) {
  // A few prepared searches, made again when the palette has changed (a palette file can replace
  // FullPal at any time); a conversion uses one, and a window may switch between a few.
  constexpr size_t kKept = 4;
#ifdef _WIN32
  // The thread library linked into the Windows programs crashes when a worker thread that ends
  // runs thread_local destructors, so there each thread's searches are never freed: they go with
  // the process.
  thread_local auto& matchers = *new std::array<std::unique_ptr<ColorMatcher>, kKept>();
#else
  thread_local std::array<std::unique_ptr<ColorMatcher>, kKept> matchers;
#endif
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
