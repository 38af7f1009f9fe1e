// MatchColor and ColorMatcher against a plain scan on millions of colours, for the built-in
// palette and for palettes made to be hard: many ties, repeated entries, entries on the edges of
// the search's cells, a palette changed in place between calls, and candidate sets smaller than
// the whole palette (the block of an image's own palette, scattered indices, one index, none).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/color_match.h"

namespace kestrup {
namespace {

// The plain scan written out once more here, so that the check does not lean on the code it
// checks: index 0 first, a later index only with a strictly smaller distance. Both settings of
// noFlash come from one pass over plain arrays, so that millions of colours stay quick in an
// unoptimised build under the sanitizers too.
class FastReference {
 public:
  explicit FastReference(const Palette& pal) {
    for (int i = 0; i < 255; ++i) {
      r_[i] = pal[i].r;
      g_[i] = pal[i].g;
      b_[i] = pal[i].b;
    }
  }
  // Results without and with noFlash.
  void Scan(int r, int g, int b, int* plain, int* noFlash) const {
    if (r == 255 && g == 225 && b == 225) {
      *plain = *noFlash = 255;
      return;
    }
    int bestAll = 0, distAll = 1 << 30, bestKept = 0, distKept = 1 << 30;
    for (int i = 0; i < 255; ++i) {
      int dr = r - r_[i], dg = g - g_[i], db = b - b_[i];
      const int d = (dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db);
      if (d < distAll) {
        distAll = d;
        bestAll = i;
      }
      const bool flash = (i >= 112 && i <= 127) || i >= 224;
      if (!flash && d < distKept) {
        distKept = d;
        bestKept = i;
      }
    }
    *plain = bestAll;
    *noFlash = bestKept;
  }

 private:
  int r_[255], g_[255], b_[255];
};

int ReferenceScan(const Palette& pal, int r, int g, int b, bool noFlash) {
  int result[2];
  FastReference(pal).Scan(r, g, b, &result[0], &result[1]);
  return result[noFlash];
}

struct Colour {
  int r, g, b;
};

// Every palette colour and every colour within one step of it on each component, the key colour
// and its neighbours, the cube's corners, and a seeded sample of random colours.
std::vector<Colour> ColoursToCheck(const Palette& pal, int randomCount, uint32_t seed) {
  std::vector<Colour> out;
  auto addAround = [&out](int r, int g, int b) {
    for (int dr = -1; dr <= 1; ++dr)
      for (int dg = -1; dg <= 1; ++dg)
        for (int db = -1; db <= 1; ++db) {
          const Colour c{r + dr, g + dg, b + db};
          if (c.r >= 0 && c.r <= 255 && c.g >= 0 && c.g <= 255 && c.b >= 0 && c.b <= 255)
            out.push_back(c);
        }
  };
  for (const Rgb& c : pal) addAround(c.r, c.g, c.b);
  addAround(255, 225, 225);
  for (int corner = 0; corner < 8; ++corner)
    addAround(corner & 1 ? 255 : 0, corner & 2 ? 255 : 0, corner & 4 ? 255 : 0);
  std::mt19937 rng(seed);
  for (int i = 0; i < randomCount; ++i) {
    const auto v = static_cast<uint32_t>(rng());  // mt19937 yields 32 bits
    out.push_back(Colour{static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                         static_cast<int>((v >> 16) & 0xFF)});
  }
  return out;
}

// Checks both settings of noFlash; stops at the first few differences so a fault reads clearly.
void ExpectSameAsScan(const Palette& pal, const std::vector<Colour>& colours) {
  const FastReference reference(pal);
  int failures = 0;
  for (const Colour& c : colours) {
    int expected[2];
    reference.Scan(c.r, c.g, c.b, &expected[0], &expected[1]);
    for (const bool noFlash : {false, true}) {
      const int got = MatchColor(pal, c.r, c.g, c.b, noFlash);
      if (got != expected[noFlash]) {
        ADD_FAILURE() << "colour (" << c.r << ", " << c.g << ", " << c.b << ") noFlash " << noFlash
                      << ": MatchColor " << got << ", plain scan " << expected[noFlash];
        if (++failures == 5) return;
      }
    }
  }
}

TEST(MatchColorExhaustive, KnownAnswersOfTheBuiltInPalette) {
  struct Case {
    int r, g, b;
    bool noFlash;
    int expected;
  };
  const Case cases[] = {
      {255, 225, 225, false, 255}, {255, 226, 225, false, 30}, {0, 0, 0, false, 0},
      {255, 255, 255, false, 15},  {0, 171, 0, false, 2},      {255, 119, 123, false, 12},
      {199, 43, 43, false, 254},   {199, 43, 43, true, 135},   {95, 223, 255, false, 125},
      {95, 223, 255, true, 11},    {255, 35, 35, false, 242},  {255, 35, 35, true, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.r << ", " << c.g << ", " << c.b << " noFlash " << c.noFlash);
    EXPECT_EQ(ReferenceScan(kBuiltInFullPal, c.r, c.g, c.b, c.noFlash), c.expected);
    EXPECT_EQ(MatchColor(kBuiltInFullPal, c.r, c.g, c.b, c.noFlash), c.expected);
    EXPECT_EQ(MatchColorByScan(kBuiltInFullPal, c.r, c.g, c.b, c.noFlash), c.expected);
  }
}

// Two million random colours in four seeded parts, so that the parts run side by side.
class BuiltInPaletteSample : public testing::TestWithParam<uint32_t> {};

TEST_P(BuiltInPaletteSample, SameAsScan) {
  ExpectSameAsScan(kBuiltInFullPal, ColoursToCheck(kBuiltInFullPal, 500'000, GetParam()));
}
INSTANTIATE_TEST_SUITE_P(MatchColorExhaustive, BuiltInPaletteSample, testing::Values(1, 2, 3, 4));

// Palettes whose answers hang on ties and on the edges of the search's cells.
Palette HardPalette(int kind) {
  std::mt19937 rng(5 + kind);
  Palette pal{};
  switch (kind) {
    case 0:
      for (Rgb& c : pal) c = Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
      break;
    case 1:
      // Components on a coarse grid: most colours lie at equal distance from several entries,
      // and every entry appears twice, so the lower index must win again and again.
      for (int i = 0; i < 256; ++i) {
        const int j = i % 128;
        pal[i] = Rgb{uint8_t((j & 3) * 85), uint8_t(((j >> 2) & 3) * 85), uint8_t((j >> 4) * 36)};
      }
      break;
    case 2: {
      // Components next to multiples of 8, 16 and 32, where the cells of the search meet.
      const int edge[] = {0, 7, 8, 15, 16, 31, 32, 63, 64, 127, 128, 223, 224, 255};
      for (Rgb& c : pal)
        c = Rgb{uint8_t(edge[rng() % 14]), uint8_t(edge[rng() % 14]), uint8_t(edge[rng() % 14])};
      break;
    }
    case 3:
      // Few distinct colours far apart, the flash indices holding the only near ones.
      pal.fill(Rgb{128, 128, 128});
      for (int i = 112; i <= 127; ++i) pal[i] = Rgb{uint8_t(i * 2), 10, 240};
      for (int i = 224; i < 256; ++i) pal[i] = Rgb{10, uint8_t(i), 20};
      pal[3] = Rgb{0, 0, 0};
      pal[200] = Rgb{255, 255, 255};
      break;
    default:
      // One colour everywhere: index 0 always wins.
      pal.fill(Rgb{40, 80, 120});
  }
  return pal;
}

class HardPalettes : public testing::TestWithParam<int> {};

TEST_P(HardPalettes, SameAsScan) {
  const Palette pal = HardPalette(GetParam());
  ExpectSameAsScan(pal, ColoursToCheck(pal, 300'000, 100 + uint32_t(GetParam())));
}
INSTANTIATE_TEST_SUITE_P(MatchColorExhaustive, HardPalettes, testing::Range(0, 5));

// The scan over a candidate set written out once more, on plain arrays: the first candidate
// wins, a later one only with a strictly smaller distance; 0 when there is none.
class SubsetReference {
 public:
  SubsetReference(const Palette& pal, const std::vector<int>& indices) {
    for (int i : indices) {
      if (i == 255) continue;
      index_.push_back(i);
      r_.push_back(pal[size_t(i)].r);
      g_.push_back(pal[size_t(i)].g);
      b_.push_back(pal[size_t(i)].b);
    }
    // The scan looks at the candidates in index order.
    std::vector<size_t> order(index_.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return index_[a] < index_[b]; });
    auto permute = [&order](std::vector<int>& v) {
      std::vector<int> out;
      for (size_t k : order) out.push_back(v[k]);
      v = out;
    };
    permute(index_);
    permute(r_);
    permute(g_);
    permute(b_);
  }
  int Scan(int r, int g, int b) const {
    if (r == 255 && g == 225 && b == 225) return 255;
    int best = 0, dist = 1 << 30;
    for (size_t k = 0; k < index_.size(); ++k) {
      const int dr = r - r_[k], dg = g - g_[k], db = b - b_[k];
      const int d = (dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db);
      if (d < dist) {
        dist = d;
        best = index_[k];
      }
    }
    return best;
  }

 private:
  std::vector<int> index_, r_, g_, b_;
};

CandidateSet SetOf(const std::vector<int>& indices) {
  CandidateSet set;
  for (int i : indices) set[size_t(i)] = true;
  return set;
}

std::vector<int> Range(int first, int count) {
  std::vector<int> v;
  for (int i = first; i < first + count; ++i) v.push_back(i);
  return v;
}

// A palette whose entries 40..59 hold a block's colours as shown: 6-bit values times 4, some of
// them equal to each other and to entries outside the block.
Palette WithBlock() {
  Palette pal = kBuiltInFullPal;
  std::mt19937 rng(77);
  for (int i = 40; i < 60; ++i)
    pal[size_t(i)] = Rgb{uint8_t(rng() % 64 * 4), uint8_t(rng() % 64 * 4), uint8_t(rng() % 64 * 4)};
  pal[45] = pal[41];
  pal[50] = pal[2];
  return pal;
}

struct SubsetCase {
  const char* name;
  Palette pal;
  std::vector<int> indices;
};

std::vector<SubsetCase> SubsetCases() {
  std::vector<int> scattered;
  for (int i = 3; i < 256; i += 17) scattered.push_back(i);
  std::vector<int> blockAndKey = Range(40, 20);
  blockAndKey.push_back(255);
  return {
      {"block of 20", WithBlock(), Range(40, 20)},
      {"block of 20 with 255 listed", WithBlock(), blockAndKey},
      {"scattered", kBuiltInFullPal, scattered},
      {"edges of cells", HardPalette(2), Range(100, 60)},
      {"ties on a grid", HardPalette(1), Range(0, 200)},
      {"one index", kBuiltInFullPal, {131}},
      {"two equal colours", HardPalette(4), {9, 4}},
      {"none", kBuiltInFullPal, {}},
      {"only 255", kBuiltInFullPal, {255}},
  };
}

// A fresh matcher and the prepared one (asked in turn with the full palette's candidates, so it
// must tell the sets apart) both give the scan's answer, as does MatchColorByScan itself.
TEST(MatchColorExhaustive, CandidateSubsetsSameAsScan) {
  for (const SubsetCase& c : SubsetCases()) {
    SCOPED_TRACE(c.name);
    const SubsetReference reference(c.pal, c.indices);
    const FastReference full(c.pal);
    const CandidateSet set = SetOf(c.indices);
    ColorMatcher fresh(c.pal, set);
    ColorMatcher portable(c.pal, set, ColorMatcher::Instructions::kPortable);
    int failures = 0;
    int n = 0;
    for (const Colour& col : ColoursToCheck(c.pal, 60'000, 31)) {
      const int expected = reference.Scan(col.r, col.g, col.b);
      const int got[] = {fresh.Match(col.r, col.g, col.b), portable.Match(col.r, col.g, col.b),
                         PreparedMatcher(c.pal, set).Match(col.r, col.g, col.b),
                         MatchColorByScan(c.pal, set, col.r, col.g, col.b)};
      if (++n % 16 == 0) {
        int plain = 0, noFlash = 0;
        full.Scan(col.r, col.g, col.b, &plain, &noFlash);
        EXPECT_EQ(MatchColor(c.pal, col.r, col.g, col.b, false), plain);
      }
      for (const int g : got) {
        if (g == expected) continue;
        ADD_FAILURE() << "colour (" << col.r << ", " << col.g << ", " << col.b << "): got " << g
                      << ", plain scan " << expected;
        if (++failures == 5) return;
      }
    }
  }
}

// Whole runs of pixels through MatchPixels, with AVX2 (where the machine has it) and without, give
// the scan's answers. Each run sits in a buffer of exactly its size, so a read past its end shows
// under AddressSanitizer; runs of every length up to 40 cover the pixels after the last whole 8.
TEST(MatchColorExhaustive, MatchPixelsSameAsScanWithEitherInstructions) {
  struct Case {
    const char* name;
    Palette pal;
    CandidateSet set;
  };
  const Case cases[] = {
      {"built-in", kBuiltInFullPal, FullPaletteCandidates(false)},
      {"built-in, no flash", kBuiltInFullPal, FullPaletteCandidates(true)},
      {"ties on a grid", HardPalette(1), FullPaletteCandidates(false)},
      {"edges of cells", HardPalette(2), FullPaletteCandidates(true)},
      {"block of 20", WithBlock(), SetOf(Range(40, 20))},
  };
  for (const Case& c : cases) {
    for (const auto instructions :
         {ColorMatcher::Instructions::kBest, ColorMatcher::Instructions::kPortable}) {
      SCOPED_TRACE(testing::Message()
                   << c.name
                   << (instructions == ColorMatcher::Instructions::kBest ? ", best instructions"
                                                                         : ", portable"));
      std::vector<int> indices;
      for (size_t i = 0; i < 256; ++i)
        if (c.set[i]) indices.push_back(int(i));
      const SubsetReference reference(c.pal, indices);
      ColorMatcher matcher(c.pal, c.set, instructions);
      const std::vector<Colour> colours = ColoursToCheck(c.pal, 100'000, 57);
      int failures = 0;
      size_t next = 0;
      for (size_t length = 1; next < colours.size(); length = length % 40 + 1) {
        const size_t n = std::min(length, colours.size() - next);
        std::vector<uint8_t> rgb(3 * n), out(n);
        for (size_t k = 0; k < n; ++k) {
          rgb[3 * k] = uint8_t(colours[next + k].r);
          rgb[3 * k + 1] = uint8_t(colours[next + k].g);
          rgb[3 * k + 2] = uint8_t(colours[next + k].b);
        }
        matcher.MatchPixels(rgb.data(), n, out.data());
        for (size_t k = 0; k < n && failures < 5; ++k) {
          const Colour& col = colours[next + k];
          const int expected = reference.Scan(col.r, col.g, col.b);
          if (out[k] == expected) continue;
          ADD_FAILURE() << "colour (" << col.r << ", " << col.g << ", " << col.b << "): got "
                        << int(out[k]) << ", plain scan " << expected;
          ++failures;
        }
        next += n;
      }
    }
  }
}

// Long runs go another way: the lists of all their cells are made first and fetched ahead. Whole
// pictures of random colours, a picture of one colour, KeyColor among them, and runs just over and
// under the length where the way changes, each in a buffer of exactly its size.
TEST(MatchColorExhaustive, LongRunsSameAsScanWithEitherInstructions) {
  struct Case {
    const char* name;
    Palette pal;
    CandidateSet set;
  };
  const Case cases[] = {
      {"built-in", kBuiltInFullPal, FullPaletteCandidates(false)},
      {"ties on a grid, no flash", HardPalette(1), FullPaletteCandidates(true)},
      {"edges of cells", HardPalette(2), FullPaletteCandidates(false)},
      {"block of 20", WithBlock(), SetOf(Range(40, 20))},
      {"one index", kBuiltInFullPal, SetOf({131})},
  };
  std::mt19937 rng(4242);
  for (const Case& c : cases) {
    std::vector<int> indices;
    for (size_t i = 0; i < 256; ++i)
      if (c.set[i]) indices.push_back(int(i));
    const SubsetReference reference(c.pal, indices);
    for (const size_t length : {size_t{1023}, size_t{1024}, size_t{1035}, size_t{307200}}) {
      for (const bool flat : {false, true}) {
        std::vector<uint8_t> rgb(3 * length), out(length);
        for (size_t k = 0; k < length; ++k) {
          const auto v = static_cast<uint32_t>(rng());  // mt19937 yields 32 bits
          // A flat picture repeats one colour in long stretches, with KeyColor between them.
          const uint32_t colour =
              flat ? (k / 500 % 3 == 2 ? 0xE1E1FFu : 0x406080u + uint32_t(k / 1500))
                   : (k % 97 == 0 ? 0xE1E1FFu : v);
          rgb[3 * k] = uint8_t(colour);
          rgb[3 * k + 1] = uint8_t(colour >> 8);
          rgb[3 * k + 2] = uint8_t(colour >> 16);
        }
        for (const auto instructions :
             {ColorMatcher::Instructions::kBest, ColorMatcher::Instructions::kPortable}) {
          SCOPED_TRACE(testing::Message()
                       << c.name << ", " << length << " pixels" << (flat ? ", flat" : "")
                       << ", instructions " << (instructions == ColorMatcher::Instructions::kBest));
          ColorMatcher matcher(c.pal, c.set, instructions);
          matcher.MatchPixels(rgb.data(), length, out.data());
          int failures = 0;
          for (size_t k = 0; k < length && failures < 5; ++k) {
            const int expected = reference.Scan(rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]);
            if (out[k] == expected) continue;
            ADD_FAILURE() << "pixel " << k << " (" << int(rgb[3 * k]) << ", " << int(rgb[3 * k + 1])
                          << ", " << int(rgb[3 * k + 2]) << "): got " << int(out[k])
                          << ", plain scan " << expected;
            ++failures;
          }
        }
      }
    }
  }
}

// Twelve candidates inside one cell of 16 values a side: each is the answer at its own colour, so
// the cell has more answers than its 8 slots hold. Every colour of that cell and around it, as one
// run, with either instructions.
TEST(MatchColorExhaustive, CrowdedCellSameAsScanWithEitherInstructions) {
  Palette pal = kBuiltInFullPal;
  std::vector<int> indices = {0, 15, 40};
  for (int i = 0; i < 12; ++i) {
    pal[size_t(100 + i)] =
        Rgb{uint8_t(16 + i * 5 % 16), uint8_t(16 + i * 7 % 16), uint8_t(16 + i * 11 % 16)};
    indices.push_back(100 + i);
  }
  const SubsetReference reference(pal, indices);
  std::vector<uint8_t> rgb;
  for (int r = 8; r < 40; ++r)
    for (int g = 8; g < 40; ++g)
      for (int b = 8; b < 40; ++b) rgb.insert(rgb.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  const size_t count = rgb.size() / 3;
  for (const auto instructions :
       {ColorMatcher::Instructions::kBest, ColorMatcher::Instructions::kPortable}) {
    SCOPED_TRACE(instructions == ColorMatcher::Instructions::kBest ? "best" : "portable");
    ColorMatcher matcher(pal, SetOf(indices), instructions);
    std::vector<uint8_t> out(count);
    matcher.MatchPixels(rgb.data(), count, out.data());
    int failures = 0;
    for (size_t k = 0; k < count && failures < 5; ++k) {
      const int expected = reference.Scan(rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]);
      if (out[k] == expected) continue;
      ADD_FAILURE() << "(" << int(rgb[3 * k]) << ", " << int(rgb[3 * k + 1]) << ", "
                    << int(rgb[3 * k + 2]) << "): got " << int(out[k]) << ", plain scan "
                    << expected;
      ++failures;
    }
  }
}

TEST(MatchColorExhaustive, FullPaletteCandidates) {
  EXPECT_EQ(FullPaletteCandidates(false), SetOf(Range(0, 255)));
  CandidateSet kept = SetOf(Range(0, 255));
  for (int i = 112; i <= 127; ++i) kept[size_t(i)] = false;
  for (int i = 224; i <= 254; ++i) kept[size_t(i)] = false;
  EXPECT_EQ(FullPaletteCandidates(true), kept);
}

// A palette file replaces FullPal in place; the next match must see the new entries.
TEST(MatchColorExhaustive, FollowsAPaletteChangedInPlace) {
  Palette pal = kBuiltInFullPal;
  EXPECT_EQ(MatchColor(pal, 0, 0, 0, false), 0);
  pal[0] = Rgb{255, 255, 255};
  EXPECT_EQ(MatchColor(pal, 0, 0, 0, false), ReferenceScan(pal, 0, 0, 0, false));
  pal[200] = Rgb{0, 0, 0};
  EXPECT_EQ(MatchColor(pal, 0, 0, 0, false), 200);
  EXPECT_EQ(MatchColor(pal, 0, 0, 0, true), ReferenceScan(pal, 0, 0, 0, true));
  // Entry 255 is never a candidate, so changing it alone changes nothing.
  pal[255] = Rgb{1, 1, 1};
  EXPECT_EQ(MatchColor(pal, 1, 1, 1, false), ReferenceScan(pal, 1, 1, 1, false));
  ExpectSameAsScan(pal, ColoursToCheck(pal, 50'000, 9));
}

// Components outside 0..255 never come from a bitmap, but still get the scan's answer.
TEST(MatchColorExhaustive, ComponentsOutOfRange) {
  for (const Colour c : {Colour{-1, 0, 0}, Colour{256, 255, 255}, Colour{1000, -1000, 3},
                         Colour{255, 225, 226}, Colour{255, 224, 225}})
    for (const bool noFlash : {false, true})
      EXPECT_EQ(MatchColor(kBuiltInFullPal, c.r, c.g, c.b, noFlash),
                ReferenceScan(kBuiltInFullPal, c.r, c.g, c.b, noFlash))
          << c.r << ", " << c.g << ", " << c.b;
}

}  // namespace
}  // namespace kestrup
