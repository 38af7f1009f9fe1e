#include "shp_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "color_match.h"
#include "conversion_target.h"
#include "shp_build.h"
#include "shp_reader.h"

namespace kestrup {
namespace {

// The one-image file: 8-byte head, one 8-byte table pair, then the record at byte 16.
constexpr int32_t kOneImageRecordOffset = kHeadSize + kTableEntrySize;

bool BoxInFrame(const ShpImageHeader& h) {
  return h.Left >= 0 && h.Left <= h.Right && h.Right < kFrameWidth && h.Top >= 0 &&
         h.Top <= h.Bottom && h.Bottom < kFrameHeight;
}

// Pixels a line buffer holds past the box, all transparent: the cases look up to three pixels
// past a pixel, and the scans below read eight bytes at a time from any pixel of the box.
constexpr int kLinePadding = 16;
constexpr size_t kLinePixels = static_cast<size_t>(kFrameWidth + kLinePadding);

constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The high bit of every byte of `x` that is 0, and of no other byte.
constexpr uint64_t ZeroBytes(uint64_t x) { return ~(((x & kLowBits) + kLowBits) | x) & kHighBits; }

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The first i < limit at which `stops` flags p[i], or `limit`. `stops(q)` gives the high bit of
// byte k for each of q[0..7] that stops the scan; q may reach up to ten bytes past p[limit - 1].
template <class Stops>
int Scan(const uint8_t* p, int limit, Stops stops) {
  if constexpr (std::endian::native == std::endian::little) {
    for (int i = 0; i < limit; i += 8) {
      if (const uint64_t m = stops(p + i); m != 0)
        return std::min(limit, i + std::countr_zero(m) / 8);
    }
    return limit;
  } else {
    // The flag of p[i] itself is the top bit.
    for (int i = 0; i < limit; ++i)
      if ((stops(p + i) >> 63) != 0) return i;
    return limit;
  }
}

// Flags each byte that is not `v`.
struct Differs {
  uint64_t pattern;
  explicit Differs(uint8_t v) : pattern(0x0101010101010101ull * v) {}
  uint64_t operator()(const uint8_t* q) const { return ~ZeroBytes(Load8(q) ^ pattern) & kHighBits; }
};

// Flags each pixel that ends a literal: a transparent one, or the first of three alike.
struct EndsLiteral {
  uint64_t operator()(const uint8_t* q) const {
    const uint64_t a = Load8(q);
    return ZeroBytes(~a) | (ZeroBytes(a ^ Load8(q + 1)) & ZeroBytes(a ^ Load8(q + 2)));
  }
};

// Builds the codes of one line from its pixels Left..Right, followed by kLinePadding transparent
// ones; the cases are tried in the order skip, run, literal.
class LineEncoder {
 public:
  LineEncoder(const uint8_t* pixels, int width, uint8_t* out)
      : pixels_(pixels), width_(width), out_(out) {}

  int Encode() {
    while (at_ < width_) {
      const uint8_t v = pixels_[at_];
      if (v == kTransparent) {
        Skip();
      } else if (v == pixels_[at_ + 1] && v == pixels_[at_ + 2]) {
        Run(v);
      } else {
        Literal();
      }
    }
    out_[size_++] = kEndOfLine;
    return size_;
  }

 private:
  void Skip() {
    const int start = size_;
    const int count = Scan(pixels_ + at_, std::min(kMaxSkip, width_ - at_), Differs(kTransparent));
    at_ += count;
    out_[size_++] = kSkipCode;
    out_[size_++] = static_cast<uint8_t>(count);
    // A stretch that reaches the end of the box is implied by the EndOfLine, unless it is the
    // line's only code: no line is ever a lone EndOfLine.
    if (at_ >= width_ && start != 0) size_ = start;
  }

  // A run covers up to 127 pixels; the transparent padding ends it at the box's edge.
  void Run(uint8_t v) {
    const int count = 1 + Scan(pixels_ + at_ + 1, kMaxRunCode / 2 - 1, Differs(v));
    at_ += count;
    out_[size_++] = static_cast<uint8_t>(2 * count);
    out_[size_++] = v;
  }

  // A literal covers up to 127 pixels and ends before a transparent pixel (so at the box's edge)
  // or before three pixels alike.
  void Literal() {
    const int count = Scan(pixels_ + at_, kMaxLiteralCode / 2, EndsLiteral());
    out_[size_++] = static_cast<uint8_t>(2 * count + 1);
    std::memcpy(out_ + size_, pixels_ + at_, static_cast<size_t>(count));
    size_ += count;
    at_ += count;
  }

  const uint8_t* pixels_;
  const int width_;
  uint8_t* out_;
  int at_ = 0;
  int size_ = 0;
};

bool IsOpaque(const WorkingState& state, int col, int line) {
  return state.BmpFrame.At(col, line) != KeyColor;
}

// The box of the opaque pixels over width x height, or nothing when every pixel is transparent.
// Each column is searched from the top for its first opaque pixel and from the bottom for its
// last, so an opaque picture costs two looks a column.
std::optional<ShpImageHeader> FindBox(const WorkingState& state, int width, int height) {
  ShpImageHeader box;
  box.Left = kFrameWidth;
  box.Right = 0;
  box.Top = kFrameHeight;
  box.Bottom = 0;
  for (int col = 0; col < width; ++col) {
    int first = 0;
    while (first < height && !IsOpaque(state, col, first)) ++first;
    if (first == height) continue;
    int last = height - 1;
    while (!IsOpaque(state, col, last)) --last;
    box.Left = std::min(box.Left, col);
    box.Right = col;
    box.Top = std::min(box.Top, first);
    box.Bottom = std::max(box.Bottom, last);
  }
  if (box.Left == kFrameWidth) return std::nullopt;
  box.LastLine = height - 1;
  box.LastCol = width - 1;
  return box;
}

// True when the imported picture is an indexed one whose colour table agrees with the target's
// palette at every index it uses: index 255 in KeyColor, every other a candidate in its colour.
bool IndicesAgree(const WorkingState& state, int width, int height,
                  const CandidatePalette& palette) {
  if (!state.importedIndexed) return false;
  // A plain array: setting a bit of a bitset tests its position, a cost on every pixel.
  std::array<bool, 256> used{};
  for (int col = 0; col < width; ++col) {
    const uint8_t* index = state.importedIndices.data() + IndexFrame::Offset(col, 0);
    for (int line = 0; line < height; ++line) used[index[line]] = true;
  }
  for (size_t i = 0; i < used.size(); ++i) {
    if (!used[i]) continue;
    const Rgb& table = state.importedColorTable[i];
    if (i == kTransparent
            ? table != KeyColor
            : !palette.candidates[i] || table != palette.colors[i] || table == KeyColor)
      return false;
  }
  return true;
}

// Where each opaque pixel of the box gets its index from.
class PixelMapper {
 public:
  PixelMapper(const WorkingState& state, const ConversionTarget& target, int width, int height)
      : state_(state),
        target_(target),
        useIndices_(IndicesAgree(state, width, height, target.palette)),
        // Unpainted pixels are told only on a picture of the target's frame size, as its export.
        keep_(target.hasImage && target.width == width && target.height == height) {}

  // True when some opaque pixel of the box would need matching and no index may be chosen.
  bool LacksCandidates(const ShpImageHeader& box) const {
    if (target_.palette.candidates.any() || useIndices_) return false;
    for (int col = box.Left; col <= box.Right; ++col)
      for (int line = box.Top; line <= box.Bottom; ++line)
        if (IsOpaque(state_, col, line) && !Kept(col, line)) return true;
    return false;
  }

  void Map(WorkingState& state, const ShpImageHeader& box) {
    const size_t lines = static_cast<size_t>(box.Bottom - box.Top + 1);
    const size_t cols = static_cast<size_t>(box.Right - box.Left + 1);
    if (useIndices_) {
      for (int col = box.Left; col <= box.Right; ++col)
        for (int line = box.Top; line <= box.Bottom; ++line)
          if (IsOpaque(state, col, line)) state.FramePixel(col, line) = IndexFor(col, line);
      return;
    }
    // Every pixel of the box is matched in one run, the longer the cheaper; KeyColor matches to
    // 255, the transparent index the frame was cleared to. Both frames are column-major, so a box
    // of whole columns is one stretch of each.
    ColorMatcher& matcher = PreparedMatcher(target_.palette.colors, target_.palette.candidates);
    if (lines == static_cast<size_t>(kFrameHeight) && !keep_) {
      matcher.MatchPixels(&state.BmpFrame[RgbFrame::Offset(box.Left, 0)], cols * lines,
                          &state.FramePixel(box.Left, 0));
      return;
    }
    std::vector<uint8_t> rgb(cols * lines * 3);
    std::vector<uint8_t> matched(cols * lines);
    for (size_t c = 0; c < cols; ++c)
      std::copy_n(&state.BmpFrame[RgbFrame::Offset(box.Left + static_cast<int>(c), box.Top)],
                  lines * 3, &rgb[c * lines * 3]);
    matcher.MatchPixels(rgb.data(), cols * lines, matched.data());
    for (size_t c = 0; c < cols; ++c) {
      const int col = box.Left + static_cast<int>(c);
      for (size_t l = 0; l < lines; ++l) {
        const int line = box.Top + static_cast<int>(l);
        // An opaque pixel that shows what the target image shows there keeps the target's index;
        // KeyColor has matched to 255.
        state.FramePixel(col, line) = IsOpaque(state, col, line) && Kept(col, line)
                                          ? target_.IndexAt(col, line)
                                          : matched[c * lines + l];
      }
    }
  }

 private:
  // A pixel that shows exactly the colour the target image shows there keeps the target's index.
  bool Kept(int col, int line) const {
    if (!keep_) return false;
    return state_.BmpFrame.At(col, line) == target_.palette.colors[target_.IndexAt(col, line)];
  }

  uint8_t IndexFor(int col, int line) const { return state_.importedIndices.At(col, line); }

  const WorkingState& state_;
  const ConversionTarget& target_;
  const bool useIndices_;
  const bool keep_;
};

// The 24-byte header (XOffs and YOffs 0), then every line from Top to Bottom. The box's lines are
// taken out of the column-major frame 16 at a time, so that each column gives 16 bytes in a row.
std::vector<uint8_t> BuildRecord(const WorkingState& state, const ShpImageHeader& h) {
  MemorySink sink;
  const int width = h.Right - h.Left + 1;
  const int lines = h.Bottom - h.Top + 1;
  // A line never takes more than two bytes a pixel and its EndOfLine.
  sink.bytes.reserve(static_cast<size_t>(kImageHeaderSize) +
                     static_cast<size_t>(lines) * static_cast<size_t>(2 * width + 1));
  sink.PutWord(h.LastLine);
  sink.PutWord(h.LastCol);
  sink.PutWord(0);
  sink.PutWord(0);
  // The box lies inside the 640 x 480 frame, so the two upper bytes of each field are 0.
  sink.PutLong(h.Left);
  sink.PutLong(h.Top);
  sink.PutLong(h.Right);
  sink.PutLong(h.Bottom);
  constexpr int kBlock = 16;
  std::vector<uint8_t> block(kBlock * kLinePixels, kTransparent);
  std::array<uint8_t, kLineBufferSize> line{};
  for (int top = h.Top; top <= h.Bottom; top += kBlock) {
    const int n = std::min(kBlock, h.Bottom + 1 - top);
    const uint8_t* column = state.ShpFrame.data() + IndexFrame::Offset(h.Left, top);
    if (n == kBlock) {
      // A whole band: each column's 16 bytes are read in one piece and stored by a loop of fixed
      // count, with no test a pixel.
      for (int c = 0; c < width; ++c, column += kFrameHeight) {
        std::array<uint8_t, kBlock> piece;
        std::memcpy(piece.data(), column, kBlock);
        for (size_t i = 0; i < kBlock; ++i)
          block[i * kLinePixels + static_cast<size_t>(c)] = piece[i];
      }
    } else {
      for (int c = 0; c < width; ++c, column += kFrameHeight)
        for (int i = 0; i < n; ++i)
          block[static_cast<size_t>(i) * kLinePixels + static_cast<size_t>(c)] = column[i];
    }
    for (int i = 0; i < n; ++i) {
      const int size =
          LineEncoder(&block[static_cast<size_t>(i) * kLinePixels], width, line.data()).Encode();
      sink.Write(line.data(), static_cast<size_t>(size));
    }
  }
  return std::move(sink.bytes);
}

// Writes through a temporary file, so a failed write leaves no half-written file behind; a file
// that cannot be created gives `openFailure` with the path.
Status WriteWhole(const std::string& path, const char* openFailure,
                  const std::function<Status(AtomicFile&)>& write) {
  // Both files are made again by the next conversion; they need not wait for the disk.
  return WriteFileWhole(path, FormatMessage(openFailure, path), Durability::kCached, write);
}

}  // namespace

int EncodeLine(const WorkingState& state, const ShpImageHeader& header, int line, uint8_t* out) {
  if (!BoxInFrame(header) || line < 0 || line >= kFrameHeight) return -1;
  std::array<uint8_t, kLinePixels> pixels;
  const int width = header.Right - header.Left + 1;
  const uint8_t* column = state.ShpFrame.data() + IndexFrame::Offset(header.Left, line);
  for (int i = 0; i < width; ++i, column += kFrameHeight) pixels[static_cast<size_t>(i)] = *column;
  std::fill(pixels.begin() + width, pixels.end(), kTransparent);
  return LineEncoder(pixels.data(), width, out).Encode();
}

Conversion ConvertBitmap(WorkingState& state, bool noFlash) {
  return ConvertBitmap(state, FullPaletteTarget(state.FullPal, noFlash));
}

Conversion ConvertBitmap(WorkingState& state, const ConversionTarget& target) {
  Conversion result;
  const int width = state.importedBmpWidth;
  const int height = state.importedBmpHeight;
  if (width <= 0 || height <= 0 || width > kFrameWidth || height > kFrameHeight) {
    result.status = Status::Fail("No bitmap has been loaded to convert.");
    return result;
  }
  std::optional<ShpImageHeader> box = FindBox(state, width, height);
  if (!box) {
    result.status = Status::Fail(
        "The bitmap has no opaque pixel: every pixel has the transparent colour (255, 225, 225), "
        "so there is no image to convert.");
    return result;
  }
  PixelMapper mapper(state, target, width, height);
  if (mapper.LacksCandidates(*box)) {
    result.status = Status::Fail(
        "The palette the picture is converted for lists no index its colours may be matched to, "
        "so the picture cannot be converted for it.");
    return result;
  }
  state.CancelFlag = false;
  ClearFrame(state);
  mapper.Map(state, *box);
  state.CurPal = target.palette.colors;
  state.CurPal[kTransparent] = KeyColor;
  box->XYOffs = state.CurHeader.XYOffs;
  state.CurHeader = *box;
  result.header = *box;
  result.header.XYOffs = 0;
  result.record = BuildRecord(state, result.header);
  result.palette = target.palette;
  result.paletteOffset = target.paletteOffset;
  return result;
}

std::vector<uint8_t> EmptyImageRecord(WorkingState& state, int width, int height) {
  ClearFrame(state);
  ShpImageHeader header;
  header.LastCol = width - 1;
  header.LastLine = height - 1;
  // The smallest box, its one pixel transparent: the frame stays, nothing is drawn.
  header.Left = header.Right = header.Top = header.Bottom = 0;
  return BuildRecord(state, header);
}

Status WriteRecordFile(const std::vector<uint8_t>& record, const std::string& path) {
  return WriteWhole(path, "Could not open %s.", [&](AtomicFile& out) {
    return out.Write(record) ? Status::Ok() : out.Failure();
  });
}

Status PutOneImageShp(const std::vector<uint8_t>& record, const CandidatePalette& palette,
                      ByteSink& out) {
  bool ok = out.Write(reinterpret_cast<const uint8_t*>(kNewFileMagic), 4) && out.PutLong(1) &&
            out.PutLong(kOneImageRecordOffset) &&
            out.PutLong(kOneImageRecordOffset + static_cast<int32_t>(record.size())) &&
            out.Write(record);
  // The palette block lists every index of the palette the image was converted for.
  const PaletteBlockEntries block = ListedBlock(palette);
  static_assert(sizeof(PaletteEntry) == 4, "a block entry is its four bytes");
  ok = ok && out.PutLong(static_cast<int32_t>(block.size())) &&
       out.Write(reinterpret_cast<const uint8_t*>(block.data()),
                 block.size() * sizeof(PaletteEntry));
  return ok ? Status::Ok() : out.Failure();
}

Status WriteOneImageShp(const std::vector<uint8_t>& record, const CandidatePalette& palette,
                        const std::string& path) {
  return WriteWhole(path, "Could not open file %s.",
                    [&](AtomicFile& out) { return PutOneImageShp(record, palette, out); });
}

Status WriteOneImageShp(const std::vector<uint8_t>& record, const Palette& fullPal,
                        const std::string& path) {
  return WriteOneImageShp(record, FullCandidatePalette(fullPal, false), path);
}

}  // namespace kestrup
