#include "core/shp_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::FixtureImage;

// Loads the table of a file by hand, as loading does.
std::unique_ptr<WorkingState> StateFor(ByteSource& in) {
  auto s = std::make_unique<WorkingState>();
  in.Seek(4);
  s->ImageOffsets[0] = in.ReadLong();
  for (int n = 1; n <= s->ImageCount(); ++n) {
    s->ImageOffsets[n] = in.ReadLong();
    s->PaletteOffsets[n] = in.ReadLong();
  }
  return s;
}

// A file, its source and the state with its table, decoded image by image.
struct Decoder {
  explicit Decoder(Bytes bytes)
      : file(std::move(bytes)), in(ByteSource::FromMemory(file)), state(StateFor(in)) {
    ClearFrame(*state);
  }
  // Header then lines of image k, as the viewers call them.
  void Decode(int k) {
    ReadImageHeader(in, *state, k);
    DecodeImage(in, *state, k);
  }
  Bytes file;
  ByteSource in;
  std::unique_ptr<WorkingState> state;
};

FixtureImage Image(const ShpImageHeader& header, Bytes codes) {
  FixtureImage img;
  img.header = header;
  img.codes = std::move(codes);
  return img;
}

Bytes OneImage(const ShpImageHeader& header, Bytes codes) {
  return testing::BuildShp({Image(header, std::move(codes))});
}

// Counts the non-transparent pixels of the whole frame.
int OpaquePixels(const WorkingState& s) {
  int n = 0;
  for (uint8_t v : s.ShpFrame) n += v != kTransparent;
  return n;
}

TEST(DecodeImage, WorkedExampleGivesItsFrame) {
  Bytes file = testing::WorkedExampleShp();
  ASSERT_EQ(file.size(), 61u);
  ByteSource in = ByteSource::FromMemory(file);
  auto s = StateFor(in);
  ClearFrame(*s);
  ReadImageHeader(in, *s, 0);
  ReadImagePalette(in, *s, 0);
  DecodeImage(in, *s, 0);
  const int line0[] = {255, 5, 5, 5};
  const int line1[] = {255, 255, 7, 9};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(s->FramePixel(c, 0), line0[c]) << "column " << c;
    EXPECT_EQ(s->FramePixel(c, 1), line1[c]) << "column " << c;
  }
  EXPECT_EQ(s->DecodedCols, 4);
  EXPECT_EQ(s->DecodedLines, 2);
  EXPECT_EQ(s->CurPal[5], (Rgb{252, 0, 0}));
  EXPECT_EQ(s->CurPal[9], (Rgb{0, 0, 252}));
  EXPECT_EQ(s->CurPal[7], (Rgb{0, 0, 0}));
  EXPECT_EQ(OpaquePixels(*s), 5);
}

TEST(DecodeLines, FillsAFrameOfItsOwnAndLeavesTheStateAlone) {
  Decoder d(testing::WorkedExampleShp());
  ReadImageHeader(d.in, *d.state, 0);
  const auto before = std::make_unique<WorkingState>(*d.state);
  IndexFrame frame;
  frame.fill(kTransparent);
  const DecodedExtent got = DecodeLines(d.in, d.state->ImageOffsets[1], d.state->CurHeader, frame);
  EXPECT_EQ(got.cols, 4);
  EXPECT_EQ(got.lines, 2);
  EXPECT_EQ(frame.At(1, 0), 5);
  EXPECT_EQ(frame.At(3, 1), 9);
  EXPECT_EQ(frame.At(0, 1), kTransparent);
  EXPECT_TRUE(d.state->ShpFrame == before->ShpFrame);
  EXPECT_EQ(d.state->DecodedCols, 0);
  EXPECT_EQ(d.state->CurCol, before->CurCol);

  const DecodedExtent none = DecodeLines(d.in, -1, d.state->CurHeader, frame);
  EXPECT_EQ(none.cols, 0) << "a negative offset reads as the end of the file";
  EXPECT_EQ(none.lines, 0);
}

TEST(DecodeLines, LongLinesPastTheFrameOnlyMoveTheCounters) {
  // 60000 skips of 255 pixels and then a run of two: the run lies 15 million columns out.
  Bytes codes;
  for (int i = 0; i < 60000; ++i) codes.insert(codes.end(), {1, 255});
  codes.insert(codes.end(), {4, 6, 0});
  Decoder d(OneImage(testing::MakeHeader(1, 1, 0, 0, 0, 0), codes));
  d.Decode(0);
  EXPECT_EQ(d.state->DecodedCols, 60000 * 255 + 2);
  EXPECT_EQ(d.state->DecodedLines, 1);
  EXPECT_EQ(OpaquePixels(*d.state), 0);
  EXPECT_EQ(d.state->CurCol, 0) << "the EndOfLine took the column back to the start";
}

// The format's rule pixel by pixel, as plainly as it can be put: each code read a byte at a time,
// each pixel stored with PutPixel. The decoder must give the same frame, counts and position.
DecodedExtent DecodeByPixels(ByteSource& in, int64_t offset, const ShpImageHeader& h,
                             WorkingState& s) {
  in.Seek(offset < 0 ? -1 : offset + kImageHeaderSize);
  const int64_t firstLine = h.Top < 0 ? 0 : h.Top;
  const int64_t lastLine = h.Top < 0 ? int64_t{h.Bottom} - h.Top : h.Bottom;
  const int32_t startCol = h.Left < 0 ? 0 : h.Left;
  s.CurCol = startCol;
  s.DecodedCols = s.DecodedLines = 0;
  int64_t line = firstLine;
  const auto put = [&](int value) { PutPixel(s, static_cast<int32_t>(line), value); };
  for (;;) {
    const int c = in.ReadByte();
    if (c < 0) break;
    if (c == kSkipCode) {
      for (int i = 0, n = in.ReadByte(); i < n; ++i) put(kTransparent);
    } else if (c == kEndOfLine) {
      ++line;
      s.CurCol = startCol;
    } else if (c % 2 == 0) {
      const int v = in.ReadByte();
      for (int i = 0; i < c / 2; ++i) put(v < 0 ? kTransparent : v);
    } else {
      for (int i = 0; i < c / 2; ++i) {
        const int v = in.ReadByte();
        put(v < 0 ? kTransparent : v);
      }
    }
    if (line > lastLine || line >= kFrameHeight) break;
  }
  return {s.DecodedCols, s.DecodedLines, s.CurCol};
}

// Random lines of every code (long skips, literals up to 127, runs, empty runs), each line about
// `width` pixels wide.
Bytes RandomCodes(std::mt19937& rng, int lines, int width) {
  Bytes codes;
  const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution(lo, hi)(rng); };
  for (int line = 0; line < lines; ++line) {
    for (int left = width; left > 0;) {
      const int kind = pick(0, 3);
      if (kind == 0) {
        const int n = pick(0, 255);
        codes.insert(codes.end(), {kSkipCode, static_cast<uint8_t>(n)});
        left -= n;
      } else if (kind == 1) {
        const int n = pick(0, 127);
        codes.insert(codes.end(),
                     {static_cast<uint8_t>(2 * n), static_cast<uint8_t>(pick(0, 255))});
        left -= n;
      } else {
        const int n = pick(1, 127);
        codes.push_back(static_cast<uint8_t>(2 * n + 1));
        for (int i = 0; i < n; ++i) codes.push_back(static_cast<uint8_t>(pick(0, 255)));
        left -= n;
      }
    }
    codes.push_back(kEndOfLine);
  }
  return codes;
}

// Decodes the record at `offset` both ways onto the same frame of junk and compares everything.
void ExpectSameAsByPixels(ByteSource& in, const ShpImageHeader& h, int64_t offset,
                          const std::string& what) {
  // Made once: a working state is large.
  static const auto junk = [] {
    auto frame = std::make_unique<IndexFrame>();
    std::mt19937 rng(1);
    for (uint8_t& p : *frame) p = static_cast<uint8_t>(rng());
    return frame;
  }();
  static const auto byPixels = std::make_unique<WorkingState>();
  static const auto decoded = std::make_unique<WorkingState>();
  byPixels->ShpFrame = *junk;
  decoded->ShpFrame = *junk;
  const DecodedExtent want = DecodeByPixels(in, offset, h, *byPixels);
  const int64_t wantEnd = in.Tell();
  const DecodedExtent got = DecodeLines(in, offset, h, decoded->ShpFrame);
  EXPECT_EQ(got.cols, want.cols) << what;
  EXPECT_EQ(got.lines, want.lines) << what;
  EXPECT_EQ(got.endCol, want.endCol) << what;
  EXPECT_EQ(in.Tell(), wantEnd) << what;
  EXPECT_TRUE(decoded->ShpFrame == byPixels->ShpFrame) << what;
}

TEST(DecodeLines, GivesWhatTheRuleGivesPixelByPixel) {
  std::mt19937 rng(7);
  const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution(lo, hi)(rng); };
  for (int round = 0; round < 300; ++round) {
    // Boxes inside and across the frame's edges, far outside it, and moved by negative fields.
    const int left =
        std::array{0, pick(0, 700), -pick(1, 50), 0x7FFFFFFF - pick(0, 300)}[round % 4];
    const int top = std::array{0, pick(0, 490), -pick(1, 30)}[round % 3];
    const int lines = pick(1, round % 10 == 0 ? 120 : 12);
    const int bottom = top + pick(-2, lines + 2);
    const ShpImageHeader h = testing::MakeHeader(64, 64, left, top, left, bottom);
    Bytes file = OneImage(h, RandomCodes(rng, lines, pick(1, 700)));
    // Files cut anywhere in the codes: in a code, in a literal's values, before a run's index.
    if (round % 2 == 1) file.resize(file.size() - static_cast<size_t>(pick(1, 200)) % file.size());
    ByteSource in = ByteSource::FromMemory(file);
    const int64_t offset = kHeadSize + kTableEntrySize;
    ExpectSameAsByPixels(in, h, offset, "round " + std::to_string(round));
    if (round < 4) ExpectSameAsByPixels(in, h, -1, "no record");
  }
}

TEST(DecodeLines, ReadsLongRecordsFromAFileAsFromMemory) {
  // A full frame of random codes, far larger than the file's read buffer.
  std::mt19937 rng(3);
  const ShpImageHeader h = testing::MakeHeader(640, 480, 0, 0, 639, 479);
  const Bytes file = OneImage(h, RandomCodes(rng, 480, 640));
  ASSERT_GT(file.size(), size_t{1} << 17);
  testing::TempDir dir;
  std::optional<ByteSource> in = ByteSource::OpenFile(dir.Write("big.shp", file));
  ASSERT_TRUE(in.has_value());
  ExpectSameAsByPixels(*in, h, kHeadSize + kTableEntrySize, "from a file");
}

TEST(ReadImageHeader, ReadsEveryFieldAndIgnoresTheMagic) {
  ShpImageHeader h = testing::MakeHeader(60, 50, -3, 7, 40, 45);
  h.XYOffs = static_cast<int32_t>(0xFFFE0102u);  // XOffs 258, YOffs -2
  Bytes file = OneImage(h, {0});
  file[0] = 'X';
  file[3] = 0xFF;
  Decoder d(file);
  ReadImageHeader(d.in, *d.state, 0);
  const ShpImageHeader& got = d.state->CurHeader;
  EXPECT_EQ(got.LastLine, 49);
  EXPECT_EQ(got.LastCol, 59);
  EXPECT_EQ(got.XOffs(), 258);
  EXPECT_EQ(got.YOffs(), -2);
  EXPECT_EQ(got.Left, -3);
  EXPECT_EQ(got.Top, 7);
  EXPECT_EQ(got.Right, 40);
  EXPECT_EQ(got.Bottom, 45);
}

// A header cut short at any length: each missing byte counts as -1 times its weight, as a read
// byte by byte gives it (LastLine and LastCol from two bytes, the others from four).
TEST(ReadHeaderAt, MissingBytesCountAsMinusOneAtEveryCut) {
  Bytes header;
  for (int i = 0; i < kImageHeaderSize; ++i) header.push_back(static_cast<uint8_t>(0x81 + i * 9));
  for (size_t cut = 0; cut <= header.size(); ++cut) {
    const Bytes bytes(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(cut));
    ByteSource in = ByteSource::FromMemory(bytes);
    const ShpImageHeader got = ReadHeaderAt(in, 0);
    in.Seek(0);
    const auto word = [&in] { return in.ReadByte() + in.ReadByte() * 256; };
    EXPECT_EQ(got.LastLine, word()) << cut;
    EXPECT_EQ(got.LastCol, word()) << cut;
    for (const int32_t field : {got.XYOffs, got.Left, got.Top, got.Right, got.Bottom})
      EXPECT_EQ(field, in.ReadLong()) << cut;
  }
}

TEST(DecodeImage, NegativeTopMovesTheImageDown) {
  // Top -2, Bottom 3: six lines of codes, each one pixel of index = its line + 10.
  Bytes codes;
  for (int i = 0; i < 6; ++i) codes.insert(codes.end(), {2, static_cast<uint8_t>(10 + i), 0});
  codes.insert(codes.end(), {2, 99, 0});  // a seventh line that is not part of the image
  Decoder d(OneImage(testing::MakeHeader(1, 6, 0, -2, 0, 3), codes));
  d.Decode(0);
  for (int line = 0; line < 6; ++line) EXPECT_EQ(d.state->FramePixel(0, line), 10 + line);
  EXPECT_EQ(d.state->FramePixel(0, 6), kTransparent);
  EXPECT_EQ(d.state->DecodedLines, 6);
  EXPECT_EQ(d.state->CurHeader.Top, -2) << "the header itself is not changed";
}

TEST(DecodeImage, NegativeLeftMovesTheImageRight) {
  // Left -3: a pixel the file places at column 5 (8 pixels into the line) lands on column 8.
  Decoder d(OneImage(testing::MakeHeader(10, 1, -3, 0, 6, 0), {1, 8, 2, 7, 0}));
  d.Decode(0);
  EXPECT_EQ(d.state->FramePixel(8, 0), 7);
  EXPECT_EQ(OpaquePixels(*d.state), 1);
  EXPECT_EQ(d.state->DecodedCols, 9);
}

TEST(DecodeImage, ReadsExactlyTheLinesTopToBottom) {
  // Top 3, Bottom 5: three lines; the bytes after the third EndOfLine are not read.
  Decoder d(OneImage(testing::MakeHeader(2, 6, 0, 3, 1, 5), {2, 1, 0, 2, 2, 0, 2, 3, 0, 4, 9, 0}));
  d.Decode(0);
  EXPECT_EQ(d.state->FramePixel(0, 3), 1);
  EXPECT_EQ(d.state->FramePixel(0, 4), 2);
  EXPECT_EQ(d.state->FramePixel(0, 5), 3);
  EXPECT_EQ(d.state->FramePixel(0, 6), kTransparent);
  EXPECT_EQ(d.state->DecodedLines, 6);
  EXPECT_EQ(d.state->DecodedCols, 1);
}

TEST(DecodeImage, FirstCodeRunsEvenWhenBottomIsAboveTop) {
  Decoder d(OneImage(testing::MakeHeader(3, 10, 0, 5, 2, 2), {6, 4, 2, 8, 0}));
  d.Decode(0);
  EXPECT_EQ(d.state->FramePixel(2, 5), 4);
  EXPECT_EQ(d.state->FramePixel(3, 5), kTransparent) << "decoding stops after the first code";
}

TEST(DecodeImage, SkipCountsAndIndicesAsTheFileGivesThem) {
  // SkipCode 0 writes nothing; index 255 inside a run and a literal is stored as it stands.
  Decoder d(OneImage(testing::MakeHeader(8, 1, 0, 0, 7, 0), {1, 0, 4, 255, 5, 3, 255, 0}));
  d.Decode(0);
  EXPECT_EQ(d.state->FramePixel(0, 0), 255);
  EXPECT_EQ(d.state->FramePixel(2, 0), 3);
  EXPECT_EQ(d.state->FramePixel(3, 0), 255);
  EXPECT_EQ(d.state->DecodedCols, 4);

  Decoder skipOnly(OneImage(testing::MakeHeader(8, 1, 2, 0, 7, 0), {1, 0, 0}));
  skipOnly.Decode(0);
  EXPECT_EQ(skipOnly.state->DecodedCols, 0);
  EXPECT_EQ(skipOnly.state->DecodedLines, 0);
}

TEST(DecodeImage, TransparentSkipsCountForTheDecodedExtent) {
  Decoder d(OneImage(testing::MakeHeader(300, 2, 0, 0, 299, 1), {1, 255, 1, 20, 0, 0}));
  d.Decode(0);
  EXPECT_EQ(d.state->DecodedCols, 275);
  EXPECT_EQ(d.state->DecodedLines, 1);
  EXPECT_EQ(OpaquePixels(*d.state), 0);
}

TEST(DecodeImage, TwoImagesWithoutResetReportTheLargerExtent) {
  Decoder d(testing::BuildShp({Image(testing::MakeHeader(5, 1, 0, 0, 4, 0), {10, 1, 0}),
                               Image(testing::MakeHeader(2, 3, 0, 2, 1, 2), {4, 2, 0})}));
  d.Decode(0);
  d.Decode(1);
  EXPECT_EQ(d.state->DecodedCols, 5);
  EXPECT_EQ(d.state->DecodedLines, 3);
}

TEST(DecodeImage, TruncatedFileLeavesTheRestTransparent) {
  Bytes file = OneImage(testing::MakeHeader(4, 200, 0, 0, 3, 199), {8, 6, 0, 7, 1, 2});
  file.pop_back();  // the literal's second index byte is missing
  Decoder d(file);
  d.Decode(0);
  EXPECT_EQ(d.state->FramePixel(0, 0), 6);
  EXPECT_EQ(d.state->FramePixel(0, 1), 1);
  EXPECT_EQ(d.state->FramePixel(1, 1), kTransparent) << "a missing index byte stores 255";
  EXPECT_EQ(OpaquePixels(*d.state), 5);
  EXPECT_EQ(d.state->DecodedLines, 2);
}

TEST(DecodeImage, BottomNearTheLargest32BitValueEndsAtOnce) {
  Decoder d(OneImage(testing::MakeHeader(1, 1, 0, 0, 0, 0x7FFFFFFF), {2, 4, 0}));
  d.Decode(0);
  EXPECT_EQ(d.state->FramePixel(0, 0), 4);
  Decoder farTop(
      OneImage(testing::MakeHeader(1, 1, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0x7FFFFFFF), {6, 4, 0}));
  farTop.Decode(0);
  EXPECT_EQ(OpaquePixels(*farTop.state), 0);
  EXPECT_EQ(farTop.state->DecodedCols, 0x7FFFFFFF);
  EXPECT_EQ(farTop.state->DecodedLines, 0x7FFFFFFF);
}

TEST(DecodeImage, PixelsOutsideTheFrameAreDropped) {
  // A line from column 630 with 20 pixels: columns 630..639 land, the rest is dropped.
  Decoder wide(OneImage(testing::MakeHeader(650, 1, 630, 0, 649, 0), {40, 3, 0}));
  wide.Decode(0);
  EXPECT_EQ(OpaquePixels(*wide.state), 10);
  EXPECT_EQ(wide.state->FramePixel(639, 0), 3);
  EXPECT_EQ(wide.state->DecodedCols, 650);

  // A literal of 5 from column 637: its first three values land in order, two are dropped.
  Decoder literal(OneImage(testing::MakeHeader(642, 1, 637, 0, 641, 0), {11, 1, 2, 3, 4, 5, 0}));
  literal.Decode(0);
  EXPECT_EQ(OpaquePixels(*literal.state), 3);
  EXPECT_EQ(literal.state->FramePixel(637, 0), 1);
  EXPECT_EQ(literal.state->FramePixel(639, 0), 3);
  EXPECT_EQ(literal.state->DecodedCols, 642);
  EXPECT_EQ(literal.state->CurCol, 637) << "the EndOfLine took the column back";

  // Lines 478..481: lines beyond 479 never land in the next column's top.
  Bytes codes;
  for (int i = 0; i < 4; ++i) codes.insert(codes.end(), {2, 7, 0});
  Decoder tall(OneImage(testing::MakeHeader(1, 482, 0, 478, 0, 481), codes));
  tall.Decode(0);
  EXPECT_EQ(OpaquePixels(*tall.state), 2);
  EXPECT_EQ(tall.state->FramePixel(0, 479), 7);
  EXPECT_EQ(tall.state->FramePixel(1, 0), kTransparent);
}

TEST(DecodeImage, StopsOnceTheLinePassesTheFrame) {
  // Bottom 1000: 480 empty lines, then a pixel on line 480 that is never decoded.
  Bytes codes(480, 0);
  codes.insert(codes.end(), {2, 9, 0});
  Decoder d(OneImage(testing::MakeHeader(1, 1001, 0, 0, 0, 1000), codes));
  d.Decode(0);
  EXPECT_EQ(d.state->DecodedLines, 0);
  EXPECT_EQ(d.in.Tell(), kHeadSize + kTableEntrySize + kImageHeaderSize + 480);
}

TEST(DecodeImage, IndexOutsideTheTablesReadsNothing) {
  Decoder d(testing::WorkedExampleShp());
  for (int k : {-5, kMaxImages, kMaxImages + 7}) {
    ReadImageHeader(d.in, *d.state, k);
    EXPECT_LT(d.state->CurHeader.Left, -100) << k;
    DecodeImage(d.in, *d.state, k);
  }
  EXPECT_EQ(OpaquePixels(*d.state), 0);
}

// Palette blocks: (count field, entries) and what CurPal holds afterwards.
struct PaletteCase {
  const char* name;
  int32_t count;
  Bytes entries;
  std::vector<std::pair<int, Rgb>> expected;  // all other entries are black
};

// A block of `count` entries of which the first `present` are in the file (and half of one more):
// entry i sets index i % 256 to grey i % 60. Expected: the last present entry of each index wins.
PaletteCase LongBlock(const char* name, int32_t count, int present) {
  PaletteCase c{name, count, {}, {}};
  std::map<int, Rgb> last;
  for (int i = 0; i < present; ++i) {
    const auto grey = static_cast<uint8_t>(i % 60);
    c.entries.insert(c.entries.end(), {static_cast<uint8_t>(i % 256), grey, grey, grey});
    const auto shown = static_cast<uint8_t>(grey * 4);
    last[i % 256] = Rgb{shown, shown, shown};
  }
  c.entries.insert(c.entries.end(), {9, 9});
  c.expected.assign(last.begin(), last.end());
  return c;
}

class ReadImagePaletteTest : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(ReadImagePaletteTest, FillsCurPalFromBlack) {
  const PaletteCase& c = GetParam();
  Bytes file = testing::BuildShp({Image(testing::MakeHeader(1, 1, 0, 0, 0, 0), {0})});
  const auto paletteAt = static_cast<int32_t>(file.size());
  testing::PutLong(file, c.count);
  file.insert(file.end(), c.entries.begin(), c.entries.end());
  Decoder d(file);
  d.state->PaletteOffsets[1] = paletteAt;
  d.state->CurPal.fill(Rgb{1, 2, 3});
  ReadImagePalette(d.in, *d.state, 0);
  Palette want{};
  for (const auto& [index, rgb] : c.expected) want[index] = rgb;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(d.state->CurPal[i], want[i]) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ReadImagePaletteTest,
    ::testing::Values(
        PaletteCase{"NoEntries", 0, {}, {}}, PaletteCase{"NegativeCount", -4, {5, 1, 1, 1}, {}},
        PaletteCase{"ComponentsWrapAt64", 1, {3, 65, 63, 64}, {{3, Rgb{4, 252, 0}}}},
        PaletteCase{"LaterEntryWins", 2, {9, 1, 1, 1, 9, 2, 3, 4}, {{9, Rgb{8, 12, 16}}}},
        PaletteCase{"Index255IsStored", 1, {255, 10, 10, 10}, {{255, Rgb{40, 40, 40}}}},
        PaletteCase{"BlockCutShortStops", 3, {4, 1, 1, 1, 6, 2}, {{4, Rgb{4, 4, 4}}}},
        PaletteCase{"HugeCountEndsAtTheEnd", 0x7FFFFFFF, {7, 5, 5, 5}, {{7, Rgb{20, 20, 20}}}},
        LongBlock("LongBlockReadWhole", 600, 600),
        LongBlock("LongBlockCutShortPastTheFirstPiece", 600, 270)),
    [](const ::testing::TestParamInfo<PaletteCase>& p) { return p.param.name; });

TEST(ReadImagePalette, ImageBeyondTheCountChangesNothing) {
  Decoder d(testing::WorkedExampleShp());
  d.state->CurPal.fill(Rgb{1, 2, 3});
  ReadImagePalette(d.in, *d.state, 1);
  ReadImagePalette(d.in, *d.state, -1);
  for (const Rgb& c : d.state->CurPal) EXPECT_EQ(c, (Rgb{1, 2, 3}));
}

TEST(PutPixel, RaisesTheExtentAndAdvancesTheColumn) {
  auto s = std::make_unique<WorkingState>();
  s->CurCol = 3;
  PutPixel(*s, 2, 0x1FF);
  EXPECT_EQ(s->FramePixel(3, 2), 0xFF) << "the low 8 bits are stored";
  EXPECT_EQ(s->CurCol, 4);
  EXPECT_EQ(s->DecodedCols, 4);
  EXPECT_EQ(s->DecodedLines, 3);
  PutPixel(*s, 0, 1);
  EXPECT_EQ(s->DecodedCols, 5);
  EXPECT_EQ(s->DecodedLines, 3) << "an earlier line leaves the extent";
}

}  // namespace
}  // namespace kestrup
