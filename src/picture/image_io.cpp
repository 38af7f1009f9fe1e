#include "image_io.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/file_output.h"
#include "core/paths.h"
#include "png_file.h"

namespace kestrup::picture {
namespace {

// A PNG larger than this cannot hold a picture that fits the frame, whatever its extra chunks.
constexpr long kMaxPngFileSize = 64L * 1024 * 1024;

// The unsigned little-endian value of `count` bytes at `at`.
uint32_t LittleEndian(const std::vector<uint8_t>& b, size_t at, int count) {
  uint32_t v = 0;
  for (int i = count - 1; i >= 0; --i) v = v * 256 + b[at + i];
  return v;
}

// The export's picture enlarged, read pixel by pixel from the export's bytes as it is written, so
// that even the largest enlargement needs no more memory than the export itself.
class EnlargedExport : public Canvas {
 public:
  EnlargedExport(const std::vector<uint8_t>& bmp, int scale)
      : bmp_(bmp),
        scale_(scale),
        width_(static_cast<int>(LittleEndian(bmp, 18, 4))),
        height_(static_cast<int>(LittleEndian(bmp, 22, 4))),
        rowSize_((static_cast<size_t>(width_) * 3 + 3) / 4 * 4) {}
  int Width() const override { return width_ * scale_; }
  int Height() const override { return height_ * scale_; }
  void SetPixel(int, int, uint32_t) override {}
  uint32_t GetPixel(int x, int y) const override {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    const int col = x / scale_, line = y / scale_;
    // Rows are stored bottom-up from byte 54: blue, green, red.
    const size_t at =
        54 + rowSize_ * static_cast<size_t>(height_ - 1 - line) + static_cast<size_t>(col) * 3;
    return PackColor(Rgb{bmp_[at + 2], bmp_[at + 1], bmp_[at]});
  }

 private:
  const std::vector<uint8_t>& bmp_;
  int scale_;
  int width_;
  int height_;
  size_t rowSize_;
};

// Every pixel of the canvas, rows top-down.
RgbPicture PictureOfCanvas(const Canvas& canvas) {
  RgbPicture p;
  p.width = canvas.Width();
  p.height = canvas.Height();
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  for (int line = 0; line < p.height; ++line) {
    for (int col = 0; col < p.width; ++col) {
      const Rgb c = UnpackColor(canvas.GetPixel(col, line));
      const size_t at = p.At(col, line);
      p.rgb[at] = c.r;
      p.rgb[at + 1] = c.g;
      p.rgb[at + 2] = c.b;
    }
  }
  return p;
}

// The refusal of a PNG file that cannot be created.
std::string PngOpenFailed(const std::string& path) {
  return FormatMessage("Could not open png file %s", path);
}

// Writes an encoded PNG whole or not at all. A picture can be written again from what it shows,
// so it need not wait for the disk.
Status WriteEncodedPng(const std::vector<uint8_t>& bytes, const std::string& path) {
  return WriteBytesWhole(path, bytes, PngOpenFailed(path), Durability::kCached);
}

// Encodes and writes the picture whole or not at all.
Status WritePngFile(const RgbPicture& picture, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (Status encoded = EncodePng(picture, &bytes, path); !encoded) return encoded;
  return WriteEncodedPng(bytes, path);
}

// The row filler of EncodePngRows for a canvas.
std::function<void(int, uint8_t*)> RowsOf(const Canvas& canvas) {
  return [&canvas](int line, uint8_t* row) {
    for (int col = 0; col < canvas.Width(); ++col) {
      const Rgb c = UnpackColor(canvas.GetPixel(col, line));
      row[col * 3] = c.r;
      row[col * 3 + 1] = c.g;
      row[col * 3 + 2] = c.b;
    }
  };
}

// Encodes and writes a canvas row by row, whole or not at all, with WritePngFile's messages.
Status WritePngRows(const Canvas& canvas, const std::string& path) {
  // A picture can be written again from what it shows; it need not wait for the disk.
  return WriteFileWhole(path, PngOpenFailed(path), Durability::kCached, [&](AtomicFile& file) {
    return EncodePngRows(canvas.Width(), canvas.Height(), RowsOf(canvas), file, path);
  });
}

// Closes a file read through a std::unique_ptr.
struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileReader = std::unique_ptr<std::FILE, CloseFile>;

// Opens a file for reading, or null when it cannot be opened; `tooBig` tells whether it is larger
// than a PNG of the frame's size can reasonably be.
FileReader OpenPng(const std::string& path, bool* tooBig) {
  FileReader f(OpenUtf8File(path, "rb"));
  if (!f) return nullptr;
  const bool sized = std::fseek(f.get(), 0, SEEK_END) == 0;
  const long size = sized ? std::ftell(f.get()) : -1;
  if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return nullptr;
  *tooBig = size > kMaxPngFileSize;
  return f;
}

// Lines 0..height-1 and columns 0..width-1 of BmpFrame, as the bitmap import fills them; clear
// pixels take KeyColor. The size goes where the bitmap import puts it.
void StoreInBmpFrame(WorkingState& state, const RgbPicture& p) {
  for (int line = 0; line < p.height; ++line) {
    for (int col = 0; col < p.width; ++col) {
      const size_t from = p.At(col, line);
      const bool clear = !p.clear.empty() && p.clear[from / 3];
      state.BmpFrame.Set(col, line,
                         clear ? KeyColor : Rgb{p.rgb[from], p.rgb[from + 1], p.rgb[from + 2]});
    }
  }
  state.BmpHeaderTemplate.width = p.width;
  state.BmpHeaderTemplate.height = p.height;
  state.importedBmpWidth = p.width;
  state.importedBmpHeight = p.height;
  state.importedIndexed = false;
}

// The whole file, or false when it cannot be opened or read; `tooBig` past 64 MiB.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, bool* tooBig) {
  std::FILE* f = OpenUtf8File(path, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  *tooBig = ok && size > 64L * 1024 * 1024;
  if (ok && !*tooBig) {
    bytes->resize(static_cast<size_t>(size));
    ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  }
  std::fclose(f);
  return ok;
}

// A palette PNG keeps its indices, as an indexed bitmap does: its colour table (KeyColor at every
// fully transparent index) and its indices go beside BmpFrame. Other files change nothing.
void StoreIndices(WorkingState& state, const std::string& path) {
  // The colour type is byte 25 of the file, in the header chunk that follows the signature; 3
  // is a palette. Only a palette file is read again.
  std::FILE* f = OpenUtf8File(path, "rb");
  if (!f) return;
  uint8_t head[26] = {};
  const bool palette = std::fread(head, 1, sizeof head, f) == sizeof head && head[25] == 3;
  std::fclose(f);
  if (!palette) return;
  std::vector<uint8_t> bytes;
  bool tooBig = false;
  if (!ReadWholeFile(path, &bytes, &tooBig) || tooBig) return;
  IndexedPngPicture picture;
  bool isPalette = false;
  if (!DecodeIndexedPng(bytes, kFrameWidth, kFrameHeight, &picture, &isPalette).ok) return;
  if (picture.width != state.importedBmpWidth || picture.height != state.importedBmpHeight) return;
  for (size_t i = 0; i < picture.table.size(); ++i)
    state.importedColorTable[i] = picture.clear[i] ? KeyColor : picture.table[i];
  for (int line = 0; line < picture.height; ++line)
    for (int col = 0; col < picture.width; ++col)
      state.importedIndices.At(col, line) =
          picture.indices[static_cast<size_t>(line) * static_cast<size_t>(picture.width) +
                          static_cast<size_t>(col)];
  state.importedIndexed = true;
}

// Reads a PNG into BmpFrame; a refused file changes nothing.
BmpReadOutcome ReadPngFile(WorkingState& state, const std::string& path) {
  BmpReadOutcome outcome;
  bool tooBig = false;
  const FileReader file = OpenPng(path, &tooBig);
  if (!file) {
    outcome.status = Status::Fail(PictureOpenFailedMessage(path));
    return outcome;
  }
  if (tooBig) {
    outcome.status = Status::Fail("Cannot read " + path +
                                  ": the file is larger than 64 MiB, too large for a picture of "
                                  "at most 640 x 480.");
    return outcome;
  }
  // The file is read a piece at a time, as the decoder asks for it.
  const PngReadFn fromFile = [&file](uint8_t* out, size_t count) {
    return std::fread(out, 1, count, file.get());
  };
  RgbPicture picture;
  const PngDecodeResult r = DecodePng(fromFile, kFrameWidth, kFrameHeight, &picture);
  if (r.tooLarge) {
    outcome.status =
        Status::Fail("Cannot read " + path + ": its size of " + std::to_string(r.width) + " x " +
                     std::to_string(r.height) + " pixels is larger than 640 x 480.");
    return outcome;
  }
  if (!r.ok) {
    outcome.status = Status::Fail("Cannot read " + path + ": " + r.problem + ".");
    return outcome;
  }
  StoreInBmpFrame(state, picture);
  StoreIndices(state, path);
  outcome.width = picture.width;
  outcome.height = picture.height;
  return outcome;
}

// The refusal of a ".png" name by a build without libpng.
Status NoPngSupport(const std::string& path) {
  return Status::Fail("This kestrup-cli was built without PNG support, so it cannot use " + path +
                      "; use a .bmp name instead.");
}

// The refusal of a scale outside 1..kMaxScale, or of PNG in a build without libpng.
Status CheckScaleAndFormat(int scale, PictureFormat format, const std::string& path) {
  if (scale < 1 || scale > kMaxScale)
    return Status::Fail("The scale must be a whole number from 1 to " + std::to_string(kMaxScale) +
                        ".");
  if (format == PictureFormat::kPng && !PngSupported()) return NoPngSupport(path);
  return Status::Ok();
}

// The indexed picture of the current shp image: the bitmap export's, CurHeader's frame cut to the
// 640 x 480 of ShpFrame, in the colours it is shown with.
IndexedPngPicture IndexedPictureOf(const WorkingState& state) {
  const int width = std::clamp(state.CurHeader.LastCol + 1, 0, kFrameWidth);
  const int height = std::clamp(state.CurHeader.LastLine + 1, 0, kFrameHeight);
  IndexedPngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.table = ExportPalette(state);
  picture.clear.set(kTransparent);
  picture.indices.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int line = 0; line < height; ++line)
    for (int col = 0; col < width; ++col)
      picture.indices[static_cast<size_t>(line) * static_cast<size_t>(width) +
                      static_cast<size_t>(col)] = state.FramePixel(col, line);
  return picture;
}

}  // namespace

bool IsPngName(const std::string& path) { return FormatOfName(path) == PictureFormat::kPng; }

std::optional<PictureFormat> FormatOfName(const std::string& path) {
  if (path.size() < 4) return std::nullopt;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") return PictureFormat::kPng;
  if (ext == ".bmp") return PictureFormat::kBmp;
  return std::nullopt;
}

std::optional<PictureFormat> FormatOfWord(const std::string& word) {
  if (word == "png") return PictureFormat::kPng;
  if (word == "bmp") return PictureFormat::kBmp;
  return std::nullopt;
}

std::string UnknownFormatProblem(const std::string& word) {
  return "--format must be bmp or png: " + word;
}

Status WriteShpImageFile(WorkingState& state, const std::string& path, int scale) {
  return WriteShpImageFile(state, path, IsPngName(path) ? PictureFormat::kPng : PictureFormat::kBmp,
                           scale);
}

Status WriteShpImageFile(WorkingState& state, const std::string& path, PictureFormat format,
                         int scale) {
  if (Status usable = CheckScaleAndFormat(scale, format, path); !usable) return usable;
  if (format == PictureFormat::kBmp && scale == 1) return WriteShpImageBmp(state, path);
  // The export's own bytes are the picture, so that every format shows exactly what the bitmap
  // export holds (the same clipping, the same key colour).
  MemorySink exported;
  if (Status held = WriteShpImageBmp(state, exported); !held) return held;
  const EnlargedExport picture(exported.bytes, scale);
  if (format == PictureFormat::kBmp) return WriteCanvasBmp(picture, path);
  return WritePngRows(picture, path);
}

Status WriteShpImageIndexedFile(const WorkingState& state, const std::string& path, bool png) {
  if (png && !PngSupported()) return NoPngSupport(path);
  if (!png) return WriteShpImageIndexedBmp(state, path);
  std::vector<uint8_t> bytes;
  if (Status encoded = EncodeIndexedPng(IndexedPictureOf(state), &bytes, path); !encoded)
    return encoded;
  return WriteEncodedPng(bytes, path);
}

Status EncodeShpImage(WorkingState& state, PictureFormat format, bool indexed,
                      const std::string& path, std::vector<uint8_t>* bytes) {
  if (format == PictureFormat::kPng && !PngSupported()) return NoPngSupport(path);
  if (format == PictureFormat::kPng && indexed)
    return EncodeIndexedPng(IndexedPictureOf(state), bytes, path);
  MemorySink out;
  out.bytes = std::move(*bytes);  // its room, kept from the picture before
  out.bytes.clear();
  Status encoded = Status::Ok();
  if (indexed) {
    encoded = WriteShpImageIndexedBmp(state, out);
  } else if (format == PictureFormat::kBmp) {
    encoded = WriteShpImageBmp(state, out);
  } else {
    MemorySink exported;
    encoded = WriteShpImageBmp(state, exported);
    if (encoded) {
      const EnlargedExport picture(exported.bytes, 1);
      encoded = EncodePngRows(picture.Width(), picture.Height(), RowsOf(picture), out, path);
    }
  }
  *bytes = std::move(out.bytes);
  return encoded;
}

Status WritePictureBytes(const std::vector<uint8_t>& bytes, const std::string& path,
                         PictureFormat format) {
  return format == PictureFormat::kPng ? WriteEncodedPng(bytes, path) : WriteBmpBytes(bytes, path);
}

Status WriteShpImage(WorkingState& state, ByteSink& out, PictureFormat format, int scale) {
  if (Status usable = CheckScaleAndFormat(scale, format, "-"); !usable) return usable;
  MemorySink exported;
  if (Status held = WriteShpImageBmp(state, exported); !held) return held;
  if (format == PictureFormat::kBmp && scale == 1)
    return out.Write(exported.bytes) ? Status::Ok() : out.Failure();
  const EnlargedExport picture(exported.bytes, scale);
  return WriteCanvas(picture, out, format);
}

Status WriteCanvasFile(const Canvas& canvas, const std::string& path) {
  return WriteCanvasFile(canvas, path, IsPngName(path) ? PictureFormat::kPng : PictureFormat::kBmp);
}

Status WriteCanvasFile(const Canvas& canvas, const std::string& path, PictureFormat format) {
  if (format == PictureFormat::kBmp) return WriteCanvasBmp(canvas, path);
  if (!PngSupported()) return NoPngSupport(path);
  return WritePngFile(PictureOfCanvas(canvas), path);
}

Status WriteCanvas(const Canvas& canvas, ByteSink& out, PictureFormat format) {
  if (format == PictureFormat::kPng) {
    if (!PngSupported()) return NoPngSupport("-");
    return EncodePngRows(canvas.Width(), canvas.Height(), RowsOf(canvas), out, "-");
  }
  return WriteCanvasBmp(canvas, out);
}

PictureKind PictureKindOf(const std::string& path) {
  std::FILE* f = OpenUtf8File(path, "rb");
  if (!f) return PictureKind::kNone;
  uint8_t head[8] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n == 8 && std::equal(head, head + 8, kPngSignature)) return PictureKind::kPng;
  if (n >= 2 && head[0] == 'B' && head[1] == 'M') return PictureKind::kBmp;
  return PictureKind::kNone;
}

BmpReadOutcome ReadPictureFile(WorkingState& state, const std::string& path, PictureKind kind) {
  if (kind == PictureKind::kNone) return ReadImageFile(state, path);
  if (kind == PictureKind::kBmp) return ReadBmpFile(state, path);
  if (!PngSupported()) return BmpReadOutcome{NoPngSupport(path), 0, 0};
  return ReadPngFile(state, path);
}

BmpReadOutcome ReadImageFile(WorkingState& state, const std::string& path) {
  if (IsPngName(path) && !PngSupported()) return BmpReadOutcome{NoPngSupport(path), 0, 0};
  if (IsPngName(path)) return ReadPngFile(state, path);
  return ReadBmpFile(state, path);
}

}  // namespace kestrup::picture
