#include "palette_export.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "paths.h"

namespace kestrup {
namespace {

// The text in lower case (ASCII letters only).
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Appends the characters of a text as bytes.
void Append(std::vector<uint8_t>& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// Windows programs read these text files; CR LF line ends suit them and every reader.
constexpr const char* kCrLf = "\r\n";

// "JASC-PAL", "0100", the count, then one "r g b" line an entry.
std::vector<uint8_t> JascBytes(const Palette& colours) {
  std::vector<uint8_t> bytes;
  Append(bytes, std::string("JASC-PAL") + kCrLf + "0100" + kCrLf + "256" + kCrLf);
  for (const Rgb& c : colours)
    Append(bytes,
           std::to_string(c.r) + ' ' + std::to_string(c.g) + ' ' + std::to_string(c.b) + kCrLf);
  return bytes;
}

// "GIMP Palette", its Name: and Columns: lines, "#", then "r g b<TAB>name" lines.
std::vector<uint8_t> GimpBytes(const Palette& colours, const std::string& name) {
  std::string text = "GIMP Palette\nName: " + name + "\nColumns: 16\n#\n";
  char line[64];
  for (size_t i = 0; i < colours.size(); ++i) {
    const Rgb& c = colours[i];
    std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %zu%s\n", c.r, c.g, c.b, i,
                  i == kTransparentIndex ? " (transparent)" : "");
    text += line;
  }
  std::vector<uint8_t> bytes;
  Append(bytes, text);
  return bytes;
}

// 256 red, green, blue triples, then the 4-byte trailer: 772 bytes.
std::vector<uint8_t> ActBytes(const Palette& colours) {
  std::vector<uint8_t> bytes;
  for (const Rgb& c : colours) bytes.insert(bytes.end(), {c.r, c.g, c.b});
  // The trailer: the number of colours, then the transparent index, each 16-bit big-endian.
  bytes.insert(bytes.end(), {0x01, 0x00, 0x00, static_cast<uint8_t>(kTransparentIndex)});
  return bytes;
}

// Comment lines starting with ';', then one AARRGGBB line an entry.
std::vector<uint8_t> PaintNetBytes(const Palette& colours) {
  std::string text = std::string("; paint.net Palette File") + kCrLf +
                     "; Lines that start with a semicolon are comments." + kCrLf +
                     "; Colors are written as 8-digit hexadecimal numbers: aarrggbb." + kCrLf +
                     "; Written by Kestrup: 256 colours in index order; index 255 is transparent." +
                     kCrLf;
  char line[16];
  for (size_t i = 0; i < colours.size(); ++i) {
    const Rgb& c = colours[i];
    // An alpha of 0 makes the transparent index paint transparent in Paint.NET as well.
    std::snprintf(line, sizeof line, "%02X%02X%02X%02X", i == kTransparentIndex ? 0 : 0xFF, c.r,
                  c.g, c.b);
    text += line;
    text += kCrLf;
  }
  std::vector<uint8_t> bytes;
  Append(bytes, text);
  return bytes;
}

}  // namespace

std::optional<PaletteFileFormat> PaletteFormatOfWord(const std::string& word) {
  const std::string w = Lower(word);
  if (w == "pal") return PaletteFileFormat::kJasc;
  if (w == "gpl") return PaletteFileFormat::kGimp;
  if (w == "act") return PaletteFileFormat::kAct;
  if (w == "txt") return PaletteFileFormat::kPaintNet;
  return std::nullopt;
}

std::optional<PaletteFileFormat> PaletteFormatOfName(const std::string& path) {
  const std::string ext = Utf8Path(FsPath(path).extension());
  if (ext.size() < 2) return std::nullopt;
  return PaletteFormatOfWord(ext.substr(1));
}

Palette ShownPalette(const Palette& palette) {
  Palette shown = palette;
  shown[kTransparentIndex] = KeyColor;
  return shown;
}

std::vector<uint8_t> PaletteFileBytes(const Palette& colours, PaletteFileFormat format,
                                      const std::string& name) {
  switch (format) {
    case PaletteFileFormat::kJasc:
      return JascBytes(colours);
    case PaletteFileFormat::kGimp:
      return GimpBytes(colours, name);
    case PaletteFileFormat::kAct:
      return ActBytes(colours);
    case PaletteFileFormat::kPaintNet:
      return PaintNetBytes(colours);
  }
  return {};
}

IndexedPicture PaletteSwatch(const Palette& colours) {
  IndexedPicture picture;
  picture.width = kSwatchSide;
  picture.height = kSwatchSide;
  picture.table = colours;
  picture.indices.resize(static_cast<size_t>(kSwatchSide) * kSwatchSide);
  for (int y = 0; y < kSwatchSide; ++y)
    for (int x = 0; x < kSwatchSide; ++x)
      picture.indices[static_cast<size_t>(y) * kSwatchSide + static_cast<size_t>(x)] =
          static_cast<uint8_t>((y / kSwatchCell) * 16 + x / kSwatchCell);
  return picture;
}

Status WriteIndexedBmp(const IndexedPicture& picture, ByteSink& out) {
  constexpr int kTableEntries = 256;
  const int64_t rowSize = (static_cast<int64_t>(picture.width) + 3) / 4 * 4;
  const int64_t imageSize = rowSize * picture.height;
  const int64_t dataOffset = 54 + 4 * kTableEntries;
  const bool headerOk =
      out.Write(reinterpret_cast<const uint8_t*>("BM"), 2) &&
      out.PutLong(static_cast<int32_t>(dataOffset + imageSize)) && out.PutLong(0) &&
      out.PutLong(static_cast<int32_t>(dataOffset)) && out.PutLong(40) &&
      out.PutLong(picture.width) && out.PutLong(picture.height) && out.PutWord(1) &&
      out.PutWord(8) && out.PutLong(0) && out.PutLong(static_cast<int32_t>(imageSize)) &&
      out.PutLong(0) && out.PutLong(0) && out.PutLong(kTableEntries) && out.PutLong(0);
  if (!headerOk) return out.Failure();
  // The table's entries are blue, green, red and a zero byte.
  std::vector<uint8_t> table;
  for (const Rgb& c : picture.table) table.insert(table.end(), {c.b, c.g, c.r, 0});
  if (!out.Write(table)) return out.Failure();
  std::vector<uint8_t> row(static_cast<size_t>(rowSize), 0);
  for (int line = picture.height - 1; line >= 0; --line) {
    const auto from = picture.indices.begin() + static_cast<ptrdiff_t>(line) * picture.width;
    std::copy(from, from + picture.width, row.begin());
    if (!out.Write(row)) return out.Failure();
  }
  return Status::Ok();
}

}  // namespace kestrup
