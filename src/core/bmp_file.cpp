// The two bitmap writers: the image export and the whole-canvas picture. The reader lives in
// bmp_reader.cpp.
#include "bmp_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace kestrup {
namespace {

// Rows are padded with zero bytes to a multiple of 4 bytes.
int64_t RowSize(int width) { return (static_cast<int64_t>(width) * 3 + 3) / 4 * 4; }

// Fills in the sizes of a width x height picture; every other field keeps its value.
void SetPictureSize(BmpHeader& h, int width, int height) {
  const int64_t imageSize = RowSize(width) * height;
  h.width = width;
  h.height = height;
  h.imageSize = static_cast<uint32_t>(imageSize);
  h.fileSize = static_cast<uint32_t>(imageSize + 54);
}

// "BM" then the 52 bytes of fields in file order, all little-endian.
bool WriteHeader(ByteSink& out, const BmpHeader& h) {
  const uint8_t signature[2] = {'B', 'M'};
  bool ok = out.Write(signature, 2);
  ok = ok && out.PutLong(static_cast<int32_t>(h.fileSize));
  ok = ok && out.PutWord(h.reserved1) && out.PutWord(h.reserved2);
  ok = ok && out.PutLong(static_cast<int32_t>(h.dataOffset));
  ok = ok && out.PutLong(static_cast<int32_t>(h.infoSize));
  ok = ok && out.PutLong(h.width) && out.PutLong(h.height);
  ok = ok && out.PutWord(h.planes) && out.PutWord(h.bitCount);
  ok = ok && out.PutLong(static_cast<int32_t>(h.compression));
  ok = ok && out.PutLong(static_cast<int32_t>(h.imageSize));
  ok = ok && out.PutLong(h.xPelsPerMeter) && out.PutLong(h.yPelsPerMeter);
  ok = ok && out.PutLong(static_cast<int32_t>(h.colorsUsed));
  ok = ok && out.PutLong(static_cast<int32_t>(h.colorsImportant));
  return ok;
}

// The exported frame: CurHeader's size, cut to the 640 x 480 that ShpFrame holds. A header cut
// short by the end of its file can give a negative size; that exports as an empty picture.
int ExportWidth(const ShpImageHeader& h) { return std::clamp(h.LastCol + 1, 0, kFrameWidth); }
int ExportHeight(const ShpImageHeader& h) { return std::clamp(h.LastLine + 1, 0, kFrameHeight); }

// Rows bottom-up, each pixel blue, green, red, then zero bytes up to the row size. `colorAt`
// gives the packed colour (red + green * 256 + blue * 65536) of (column, line).
template <typename ColorAt>
bool WritePixels(ByteSink& out, int width, int height, ColorAt colorAt) {
  std::vector<uint8_t> row(static_cast<size_t>(RowSize(width)), 0);
  for (int line = height - 1; line >= 0; --line) {
    for (int col = 0; col < width; ++col) {
      const uint32_t c = colorAt(col, line);
      row[col * 3] = static_cast<uint8_t>(c >> 16);
      row[col * 3 + 1] = static_cast<uint8_t>(c >> 8);
      row[col * 3 + 2] = static_cast<uint8_t>(c);
    }
    if (!out.Write(row)) return false;
  }
  return true;
}

// WritePixels for the pixels of `frame`, each in the colour `colors` gives its index. The rows
// are built a band of lines at a time and each band written at once. The frame is column-major,
// so a band is filled column by column, reading each column's stretch of lines in order. Each
// pixel is stored as 4 bytes (blue, green, red and a zero that the next column overwrites); the
// last column stores 3 when no padding follows it, so that it never reaches into the next row.
bool WriteFramePixels(ByteSink& out, const IndexFrame& frame, int width, int height,
                      const Palette& colors) {
  constexpr int kBandLines = 16;
  std::array<std::array<uint8_t, 4>, 256> bgr{};
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = {colors[i].b, colors[i].g, colors[i].r, 0};
  const auto rowSize = static_cast<size_t>(RowSize(width));
  const bool padded = rowSize > static_cast<size_t>(width) * 3;
  std::vector<uint8_t> band(rowSize * static_cast<size_t>(std::min(height, kBandLines)), 0);
  // Bottom-up: the band of lines top..bottom is written from its bottom line.
  for (int bottom = height - 1; bottom >= 0; bottom -= kBandLines) {
    const int top = std::max(0, bottom - kBandLines + 1);
    const auto lines = static_cast<size_t>(bottom - top + 1);
    for (int col = 0; col < width; ++col) {
      const uint8_t* indices = frame.data() + IndexFrame::Offset(col, top);
      // Line `top` is the band's last row.
      uint8_t* to = band.data() + (lines - 1) * rowSize + static_cast<size_t>(col) * 3;
      if (col + 1 < width || padded) {
        for (size_t l = 0; l < lines; ++l) std::memcpy(to - l * rowSize, bgr[indices[l]].data(), 4);
      } else {
        for (size_t l = 0; l < lines; ++l) std::memcpy(to - l * rowSize, bgr[indices[l]].data(), 3);
      }
    }
    if (!out.Write(band.data(), lines * rowSize)) return false;
  }
  return true;
}

// Writes a picture whole or not at all, refused with "Could not open bmp file %s" when the file
// cannot be created. A picture can be written again from the image it shows; it need not wait
// for the disk.
Status WritePicture(const std::string& path, const std::function<Status(AtomicFile&)>& write) {
  return WriteFileWhole(path, FormatMessage("Could not open bmp file %s", path),
                        Durability::kCached, write);
}

}  // namespace

std::string PictureOpenFailedMessage(const std::string& path) {
  return FormatMessage("Could not open %s.", path);
}

Status WriteShpImageBmp(WorkingState& state, ByteSink& out) {
  const int width = ExportWidth(state.CurHeader);
  const int height = ExportHeight(state.CurHeader);
  SetPictureSize(state.BmpHeaderTemplate, width, height);
  // The data offset is always 54, whatever an imported bitmap carried.
  state.BmpHeaderTemplate.dataOffset = 54;
  const bool ok = WriteHeader(out, state.BmpHeaderTemplate) &&
                  WriteFramePixels(out, state.ShpFrame, width, height, ExportPalette(state));
  return ok ? Status::Ok() : out.Failure();
}

Status WriteShpImageBmp(WorkingState& state, const std::string& path) {
  return WritePicture(path, [&state](ByteSink& out) { return WriteShpImageBmp(state, out); });
}

Status WriteBmpBytes(std::span<const uint8_t> bytes, const std::string& path) {
  return WritePicture(
      path, [bytes](ByteSink& out) { return out.Write(bytes) ? Status::Ok() : out.Failure(); });
}

Palette ExportPalette(const WorkingState& state) {
  Palette colors = state.CurPal;
  colors[kTransparent] = KeyColor;
  return colors;
}

Status WriteShpImageIndexedBmp(const WorkingState& state, ByteSink& out) {
  constexpr int kTableEntries = 256;
  const int width = ExportWidth(state.CurHeader);
  const int height = ExportHeight(state.CurHeader);
  const int64_t rowSize = (static_cast<int64_t>(width) + 3) / 4 * 4;
  BmpHeader h;
  h.dataOffset = 54 + 4 * kTableEntries;
  h.bitCount = 8;
  h.width = width;
  h.height = height;
  h.imageSize = static_cast<uint32_t>(rowSize * height);
  h.fileSize = h.dataOffset + h.imageSize;
  h.colorsUsed = kTableEntries;
  // The table's entries are blue, green, red and a zero byte.
  std::vector<uint8_t> table;
  for (const Rgb& c : ExportPalette(state)) table.insert(table.end(), {c.b, c.g, c.r, 0});
  if (!WriteHeader(out, h) || !out.Write(table)) return out.Failure();
  std::vector<uint8_t> row(static_cast<size_t>(rowSize), 0);
  for (int line = height - 1; line >= 0; --line) {
    for (int col = 0; col < width; ++col)
      row[static_cast<size_t>(col)] = state.FramePixel(col, line);
    if (!out.Write(row)) return out.Failure();
  }
  return Status::Ok();
}

Status WriteShpImageIndexedBmp(const WorkingState& state, const std::string& path) {
  return WritePicture(path,
                      [&state](ByteSink& out) { return WriteShpImageIndexedBmp(state, out); });
}

Status WriteCanvasBmp(const Canvas& canvas, ByteSink& out) {
  BmpHeader header;
  SetPictureSize(header, canvas.Width(), canvas.Height());
  const bool ok = WriteHeader(out, header) &&
                  WritePixels(out, canvas.Width(), canvas.Height(),
                              [&canvas](int col, int line) { return canvas.GetPixel(col, line); });
  return ok ? Status::Ok() : out.Failure();
}

Status WriteCanvasBmp(const Canvas& canvas, const std::string& path) {
  return WritePicture(path, [&canvas](ByteSink& out) { return WriteCanvasBmp(canvas, out); });
}

}  // namespace kestrup
