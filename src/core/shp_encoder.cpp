#include "shp_encoder.h"

#include <algorithm>
#include <array>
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

// Builds the codes of one line; the cases are tried in the order skip, run, literal.
class LineEncoder {
 public:
  // The box lies inside the frame: its line is copied once, with transparent pixels behind it.
  LineEncoder(const WorkingState& state, const ShpImageHeader& h, int line, uint8_t* out)
      : left_(h.Left), right_(h.Right), out_(out), col_(h.Left) {
    const uint8_t* column = state.ShpFrame.data() + IndexFrame::Offset(h.Left, line);
    const int width = h.Right - h.Left + 1;
    for (int i = 0; i < width; ++i, column += kFrameHeight)
      pixels_[static_cast<size_t>(i)] = *column;
    std::fill(pixels_.begin() + width, pixels_.end(), kTransparent);
  }

  int Encode() {
    while (col_ <= right_) {
      if (P(col_) == kTransparent) {
        Skip();
      } else if (P(col_) == P(col_ + 1) && P(col_) == P(col_ + 2)) {
        Run();
      } else {
        Literal();
      }
    }
    out_[size_++] = kEndOfLine;
    return size_;
  }

 private:
  // Past the box every pixel counts as transparent (the cases look at most three pixels past it).
  int P(int c) const { return pixels_[static_cast<size_t>(c - left_)]; }

  void Skip() {
    const int start = size_;
    out_[size_++] = kSkipCode;
    int count = 0;
    while (P(col_) == kTransparent && col_ <= right_ && count < kMaxSkip) {
      ++count;
      ++col_;
    }
    out_[size_++] = static_cast<uint8_t>(count);
    // A stretch that reaches the end of the box is implied by the EndOfLine, unless it is the
    // line's only code: no line is ever a lone EndOfLine.
    if (col_ > right_ && start != 0) size_ = start;
  }

  void Run() {
    const int v = P(col_);
    const int codeAt = size_;
    int code = 2;
    out_[size_++] = static_cast<uint8_t>(code);
    out_[size_++] = static_cast<uint8_t>(v);
    ++col_;
    while (P(col_) == v && col_ <= right_ && code < kMaxRunCode) {
      ++col_;
      code += 2;
    }
    out_[codeAt] = static_cast<uint8_t>(code);
  }

  void Literal() {
    const int codeAt = size_;
    int code = 1;
    out_[size_++] = static_cast<uint8_t>(code);
    while (!(P(col_) == P(col_ + 1) && P(col_) == P(col_ + 2)) && col_ <= right_ &&
           code < kMaxLiteralCode && P(col_) != kTransparent) {
      out_[size_++] = static_cast<uint8_t>(P(col_));
      code += 2;
      ++col_;
    }
    out_[codeAt] = static_cast<uint8_t>(code);
  }

  const int left_;
  const int right_;
  std::array<uint8_t, kFrameWidth + 4> pixels_;
  uint8_t* out_;
  int col_;
  int size_ = 0;
};

bool IsOpaque(const WorkingState& state, int col, int line) {
  return state.BmpFrame.At(col, line) != KeyColor;
}

// The box of the opaque pixels over width x height, or nothing when every pixel is transparent.
std::optional<ShpImageHeader> FindBox(const WorkingState& state, int width, int height) {
  ShpImageHeader box;
  box.Left = kFrameWidth;
  box.Right = 0;
  box.Top = kFrameHeight;
  box.Bottom = 0;
  // Column by column, as the frame is stored.
  for (int col = 0; col < width; ++col) {
    for (int line = 0; line < height; ++line) {
      if (!IsOpaque(state, col, line)) continue;
      box.Left = std::min(box.Left, col);
      box.Right = col;
      box.Top = std::min(box.Top, line);
      box.Bottom = std::max(box.Bottom, line);
    }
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
  CandidateSet used;
  for (int col = 0; col < width; ++col)
    for (int line = 0; line < height; ++line) used.set(state.importedIndices.At(col, line));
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

// The 24-byte header (XOffs and YOffs 0), then every line from Top to Bottom.
std::vector<uint8_t> BuildRecord(const WorkingState& state, const ShpImageHeader& h) {
  MemorySink sink;
  sink.PutWord(h.LastLine);
  sink.PutWord(h.LastCol);
  sink.PutWord(0);
  sink.PutWord(0);
  // The box lies inside the 640 x 480 frame, so the two upper bytes of each field are 0.
  sink.PutLong(h.Left);
  sink.PutLong(h.Top);
  sink.PutLong(h.Right);
  sink.PutLong(h.Bottom);
  std::array<uint8_t, kLineBufferSize> line{};
  for (int i = h.Top; i <= h.Bottom; ++i) {
    const int n = EncodeLine(state, h, i, line.data());
    sink.Write(line.data(), static_cast<size_t>(n));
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
  return LineEncoder(state, header, line, out).Encode();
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
