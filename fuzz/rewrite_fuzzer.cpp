// Replacing and appending on a fuzzed file. The input is an operation byte (bit 0: append, bit 1:
// the output is the loaded file itself, bit 2: keep the old header, bit 3: the disk fails after a
// number of bytes the image choice gives, bit 4: the record is read from a file rather than given
// in memory, bit 5: the loaded file is read in one pass, with no scratch copy made first), an image
// choice, a 16-bit record length, the record, and then the shp file. Whatever the file, nothing may
// crash, and a failed operation leaves its output and the tables in memory as they were; when the
// table is well formed, every image of the input must still decode the same in the output.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "core/byte_source.h"
#include "core/file_output.h"
#include "core/shp_load.h"
#include "core/shp_reader.h"
#include "core/shp_rewrite.h"
#include "fuzz_support.h"

namespace kestrup::fuzz {
namespace {

constexpr int kMostImagesChecked = 64;

// An image as a viewer sees it: its header, its extent and its palette; its decoded pixels go to
// a frame of the caller's.
struct Picture {
  ShpImageHeader header;
  int32_t cols = 0;
  int32_t lines = 0;
  bool hasPalette = false;
  Palette palette{};
  int64_t end = 0;  // one past the last byte the decoder read
};

struct Table {
  int32_t count = 0;
  std::vector<int32_t> image;    // 1-based
  std::vector<int32_t> palette;  // 1-based
};

Table ReadTable(ByteSource& in) {
  Table t;
  in.Seek(4);
  t.count = in.ReadLong();
  const int n = std::clamp(t.count, 0, kMaxImages);
  t.image.assign(n + 1, 0);
  t.palette.assign(n + 1, 0);
  for (int i = 1; i <= n; ++i) {
    t.image[i] = in.ReadLong();
    t.palette[i] = in.ReadLong();
  }
  return t;
}

// Decodes image `number` from `in` into `frame` (all transparent before), and its palette block
// from `palette`, with `s` as the reading routines' state.
Picture Decode(ByteSource& in, ByteSource& palette, const Table& t, int number, WorkingState& s,
               IndexFrame& frame) {
  s.ImageOffsets[0] = t.count;
  s.ImageOffsets[number] = t.image[number];
  s.PaletteOffsets[number] = t.palette[number];
  ReadImageHeader(in, s, number - 1);
  const DecodedExtent reached = DecodeLines(in, t.image[number], s.CurHeader, frame);
  Picture p;
  p.end = in.Tell();
  p.header = s.CurHeader;
  p.cols = reached.cols;
  p.lines = reached.lines;
  p.hasPalette = t.palette[number] > 0;
  if (p.hasPalette) {
    ReadImagePalette(palette, s, number - 1);
    p.palette = s.CurPal;
  }
  return p;
}

// One of two frames that are all transparent between comparisons (each decode's corner is put
// back after it), so that no image needs a whole frame cleared.
IndexFrame& TransparentFrame(int which) {
  static IndexFrame* frames = [] {
    auto* f = new IndexFrame[2];
    f[0].fill(kTransparent);
    f[1].fill(kTransparent);
    return f;
  }();
  return frames[which];
}

// True when two frames agree in the corner a decode of `cols` x `lines` can have written.
bool SameCorner(const IndexFrame& a, const IndexFrame& b, int32_t cols, int32_t lines) {
  const auto height = static_cast<size_t>(std::clamp(lines, 0, kFrameHeight));
  for (int c = 0; c < std::clamp(cols, 0, kFrameWidth); ++c)
    if (std::memcmp(a.data() + IndexFrame::Offset(c, 0), b.data() + IndexFrame::Offset(c, 0),
                    height) != 0)
      return false;
  return true;
}

bool Same(const Picture& a, const Picture& b) {
  const auto& x = a.header;
  const auto& y = b.header;
  return x.LastLine == y.LastLine && x.LastCol == y.LastCol && x.XYOffs == y.XYOffs &&
         x.Left == y.Left && x.Top == y.Top && x.Right == y.Right && x.Bottom == y.Bottom &&
         a.cols == b.cols && a.lines == b.lines && a.hasPalette == b.hasPalette &&
         a.palette == b.palette;
}

// A well-formed file: records in table order right behind the table, each at least a header
// long, and every palette block either behind its own record and before the next one, or the
// block of an earlier image (as appending makes them).
bool WellFormed(const Table& t, int64_t size, ByteSource& in) {
  if (t.count < 1 || t.count > kMostImagesChecked) return false;
  if (t.image[1] != kHeadSize + kTableEntrySize * t.count) return false;
  for (int i = 1; i <= t.count; ++i) {
    const int64_t end = i < t.count ? t.image[i + 1] : size;
    if (int64_t{t.image[i]} + kImageHeaderSize > end) return false;
    const int32_t p = t.palette[i];
    if (p <= 0) continue;
    bool shared = false;
    for (int j = 1; j < i; ++j) shared = shared || t.palette[j] == p;
    if (shared) continue;
    if (p < t.image[i] + kImageHeaderSize) return false;
    in.Seek(p);
    const int64_t entries = std::max<int32_t>(in.ReadLong(), 0);
    if (int64_t{p} + 4 + 4 * entries > end) return false;
  }
  return true;
}

// The end of image i's own bytes: its palette block or the next record, whichever comes first.
int64_t ExtentEnd(const Table& t, int i, int64_t size) {
  int64_t end = i < t.count ? t.image[i + 1] : size;
  if (t.palette[i] > t.image[i]) end = std::min<int64_t>(end, t.palette[i]);
  return end;
}

void CheckOutput(const Bytes& input, const Bytes& output, int replaced, bool append,
                 const Bytes& record) {
  ByteSource oldIn = ByteSource::FromMemory(input);
  ByteSource newIn = ByteSource::FromMemory(output);
  const Table oldT = ReadTable(oldIn);
  const Table newT = ReadTable(newIn);
  KESTRUP_FUZZ_CHECK(newT.count == oldT.count + (append ? 1 : 0));
  WorkingState& s = SpareState();
  IndexFrame& a = TransparentFrame(0);
  IndexFrame& b = TransparentFrame(1);
  // The image is decoded from its own bytes followed by codes that would paint: an image whose
  // codes run on past its own bytes (into another record, or past the end of the file) has no
  // picture of its own to keep. One copy of the input serves every image: the painting codes are
  // put behind the image's bytes and the input's bytes put back after it.
  constexpr size_t kPadding = 128;
  Bytes own(input);
  own.resize(input.size() + kPadding);
  for (int i = 1; i <= oldT.count; ++i) {
    if (i == replaced) continue;
    const auto end = static_cast<size_t>(ExtentEnd(oldT, i, static_cast<int64_t>(input.size())));
    for (size_t pad = 0; pad < kPadding; ++pad) own[end + pad] = pad % 2 == 0 ? 2 : 5;
    ByteSource ownIn = ByteSource::FromMemory({own.data(), end + kPadding});
    const Picture before = Decode(ownIn, oldIn, oldT, i, s, a);
    std::copy(input.begin() + static_cast<std::ptrdiff_t>(std::min(end, input.size())),
              input.begin() + static_cast<std::ptrdiff_t>(std::min(end + kPadding, input.size())),
              own.begin() + static_cast<std::ptrdiff_t>(end));
    if (before.end <= static_cast<int64_t>(end)) {
      const Picture after = Decode(newIn, newIn, newT, i, s, b);
      KESTRUP_FUZZ_CHECK(Same(before, after) && SameCorner(a, b, before.cols, before.lines));
      b.FillCorner(after.cols, after.lines, kTransparent);
    }
    a.FillCorner(before.cols, before.lines, kTransparent);
  }
  const int added = append ? newT.count : replaced;
  // The new record lies whole in the output at the image's offset (the old header aside).
  const int64_t at = newT.image[added];
  KESTRUP_FUZZ_CHECK(at >= 0 && at + static_cast<int64_t>(record.size()) <=
                                    static_cast<int64_t>(output.size()));
  KESTRUP_FUZZ_CHECK(std::equal(record.begin() + std::min<size_t>(24, record.size()), record.end(),
                                output.begin() + at + std::min<size_t>(24, record.size())));
}

}  // namespace
}  // namespace kestrup::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrup;
  using namespace kestrup::fuzz;
  Input in(data, size);
  const uint8_t operation = in.Byte();
  const uint8_t choice = in.Byte();
  const Bytes record = in.Take(in.Word());
  const Bytes shp = in.Rest();
  const bool append = operation & 1;
  const bool inPlace = operation & 2;
  const bool oldHeader = operation & 4;
  const bool diskFails = operation & 8;
  const bool recordFile = operation & 16;
  const bool onePass = operation & 32;

  // The scratch names are worked out once (each costs a few allocations), for the four kinds:
  // into a new file or in place, with a scratch copy of the loaded file or reading it in one pass.
  static const RewritePaths* const kinds = [] {
    const RewritePaths intoNew{ScratchPath("loaded.shp"), ScratchPath("New_shp.sdf"),
                               ScratchPath("~temp.shp"), ScratchPath("Bignew.shp")};
    auto* k = new RewritePaths[4]{intoNew, intoNew, intoNew, intoNew};
    k[1].output = k[3].output = intoNew.loaded;
    k[2].scratch = k[3].scratch = "";
    return k;
  }();
  const RewritePaths& paths = kinds[(inPlace ? 1 : 0) + (onePass ? 2 : 0)];
  WriteWholeFile(paths.loaded, shp);
  if (recordFile) WriteWholeFile(paths.record, record);
  const std::string& stale = paths.output == paths.loaded ? paths.scratch : paths.output;
  if (!stale.empty()) RemoveFile(stale);

  WorkingState* state = &FreshState();
  Lines report;
  if (!LoadShpFile(*state, paths.loaded, report.Sink()).status.ok) {
    KESTRUP_FUZZ_CHECK(shp.size() < kHeadSize);
    return 0;
  }
  const int count = state->ImageCount();
  const int number = 1 + choice % (count > 0 ? count + 1 : 1);
  // The tables as loaded, kept in one place for every input (two 40 KB arrays).
  static auto& tables =
      *new std::pair<decltype(state->ImageOffsets), decltype(state->PaletteOffsets)>;
  std::memcpy(tables.first.data(), state->ImageOffsets.data(), sizeof tables.first);
  std::memcpy(tables.second.data(), state->PaletteOffsets.data(), sizeof tables.second);
  if (diskFails) SetOutputFaultsForTesting({int64_t{choice} * 7, false});
  Status done;
  if (recordFile)
    done = append ? AppendImage(*state, paths) : ReplaceImage(*state, number, paths, oldHeader);
  else
    done = append ? AppendImage(*state, paths, record)
                  : ReplaceImage(*state, number, paths, oldHeader, record);
  SetOutputFaultsForTesting({});
  const Bytes output = ReadWholeFile(paths.output);
  if (!done.ok) {
    KESTRUP_FUZZ_CHECK(!done.message.empty());
    // A refused or failed operation leaves the file it would have written as it was, and the
    // tables still describe the loaded file.
    KESTRUP_FUZZ_CHECK(inPlace ? output == shp : output.empty());
    KESTRUP_FUZZ_CHECK(
        std::memcmp(tables.first.data(), state->ImageOffsets.data(), sizeof tables.first) == 0 &&
        std::memcmp(tables.second.data(), state->PaletteOffsets.data(), sizeof tables.second) == 0);
    return 0;
  }
  ByteSource shpIn = ByteSource::FromMemory(shp);
  const Table table = ReadTable(shpIn);
  if (inPlace) {
    // The loaded file was rewritten: the tables in memory must describe the new file.
    ByteSource outIn = ByteSource::FromMemory(output);
    const Table now = ReadTable(outIn);
    KESTRUP_FUZZ_CHECK(state->ImageCount() == now.count);
    for (int i = 1; i <= std::min(now.count, kMaxImages); ++i) {
      KESTRUP_FUZZ_CHECK(state->ImageOffsets[i] == now.image[i]);
      KESTRUP_FUZZ_CHECK(state->PaletteOffsets[i] == now.palette[i]);
    }
  }
  const bool replaceable = append || (number >= 1 && number <= table.count);
  if (replaceable && record.size() >= kImageHeaderSize &&
      WellFormed(table, static_cast<int64_t>(shp.size()), shpIn)) {
    CheckOutput(shp, output, append ? 0 : number, append, record);
  }
  return 0;
}
