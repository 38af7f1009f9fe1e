// Palette PNGs keep their indices both ways, with either PNG backend (libpng, or the Windows
// Imaging Component on Windows): every bit depth reads with its indices, palette and transparency,
// and a written file means what the indexed export promises. The fixtures are made here from
// zlib alone, so that the same files reach both backends.
#include <gtest/gtest.h>
#include <zlib.h>

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "image_io.h"
#include "png_file.h"
#include "support/fixtures.h"

namespace kestrup::cli {
namespace {

using testing::Bytes;

// A palette PNG as a fixture: one index a pixel (rows top-down), the PLTE and the tRNS chunk.
struct PaletteSpec {
  int width = 0;
  int height = 0;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<uint8_t> indices;
  std::vector<Rgb> palette;
  Bytes alpha;  // the tRNS chunk, none when empty
};

void PutBigEndian32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBigEndian32(out, static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBigEndian32(out,
                 static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// The raw image data: each row of each pass (one pass, or Adam7's seven) behind a filter byte of
// 0, its indices packed at bitDepth bits, the first pixel in the highest bits.
Bytes Scanlines(const PaletteSpec& spec) {
  struct Pass {
    int col, line, colStep, lineStep;
  };
  const std::vector<Pass> passes =
      spec.interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                      : std::vector<Pass>{{0, 0, 1, 1}};
  Bytes raw;
  for (const Pass& p : passes) {
    if (p.col >= spec.width || p.line >= spec.height) continue;  // an empty pass has no rows
    for (int line = p.line; line < spec.height; line += p.lineStep) {
      raw.push_back(0);
      int bit = 0;
      for (int col = p.col; col < spec.width; col += p.colStep, bit += spec.bitDepth) {
        if (bit % 8 == 0) raw.push_back(0);
        const uint8_t index = spec.indices[static_cast<size_t>(line * spec.width + col)];
        raw.back() = static_cast<uint8_t>(raw.back() | index << (8 - spec.bitDepth - bit % 8));
      }
    }
  }
  return raw;
}

Bytes MakePalettePng(const PaletteSpec& spec) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBigEndian32(header, static_cast<uint32_t>(spec.width));
  PutBigEndian32(header, static_cast<uint32_t>(spec.height));
  header.insert(header.end(), {static_cast<uint8_t>(spec.bitDepth), 3, 0, 0,
                               static_cast<uint8_t>(spec.interlaced ? 1 : 0)});
  PutChunk(out, "IHDR", header);
  Bytes colours;
  for (const Rgb& c : spec.palette) colours.insert(colours.end(), {c.r, c.g, c.b});
  PutChunk(out, "PLTE", colours);
  if (!spec.alpha.empty()) PutChunk(out, "tRNS", spec.alpha);
  const Bytes raw = Scanlines(spec);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  EXPECT_EQ(compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  packed.resize(size);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

// A width x height fixture whose indices run through the palette of `colours` entries.
PaletteSpec Fixture(int width, int height, int bitDepth, int colours) {
  PaletteSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bitDepth = bitDepth;
  for (int i = 0; i < colours; ++i)
    spec.palette.push_back(Rgb{static_cast<uint8_t>(i * 37 + 1), static_cast<uint8_t>(255 - i),
                               static_cast<uint8_t>(i * 11 + 5)});
  for (int line = 0; line < height; ++line)
    for (int col = 0; col < width; ++col)
      spec.indices.push_back(static_cast<uint8_t>((col * 7 + line * 3) % colours));
  return spec;
}

TEST(PalettePng, EveryBitDepthReadsWithItsIndicesPaletteAndTransparency) {
  // 11 pixels a row leave the last byte of a packed row part empty; the palettes are shorter
  // than the depth allows, and the transparency chunk shorter than the palette.
  for (const int depth : {1, 2, 4, 8}) {
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + (interlaced ? ", interlaced" : ""));
      const int colours = depth == 1 ? 2 : depth == 8 ? 200 : (1 << depth) - 1;
      PaletteSpec spec = Fixture(11, 6, depth, colours);
      spec.interlaced = interlaced;
      spec.alpha = depth == 1 ? Bytes{255, 0} : Bytes{255, 0, 128};
      IndexedPngPicture picture;
      bool isPalette = false;
      const PngDecodeResult r =
          DecodeIndexedPng(MakePalettePng(spec), 640, 480, &picture, &isPalette);
      ASSERT_TRUE(r.ok) << r.problem;
      EXPECT_TRUE(isPalette);
      EXPECT_EQ(picture.width, 11);
      EXPECT_EQ(picture.height, 6);
      EXPECT_EQ(picture.indices, spec.indices);
      for (size_t i = 0; i < 256; ++i) {
        const Rgb expected = i < spec.palette.size() ? spec.palette[i] : Rgb{0, 0, 0};
        EXPECT_EQ(picture.table[i], expected) << i;
      }
      EXPECT_EQ(picture.clear, std::bitset<256>(0b10)) << "only alpha 0 is clear";
    }
  }
}

// The chunks of a PNG file by type (each type once), without length and CRC.
std::vector<std::pair<std::string, Bytes>> Chunks(const Bytes& file) {
  std::vector<std::pair<std::string, Bytes>> chunks;
  for (size_t at = 8; at + 12 <= file.size();) {
    size_t length = 0;
    for (size_t i = 0; i < 4; ++i) length = length << 8 | file[at + i];
    const auto data = file.begin() + static_cast<long>(at + 8);
    chunks.emplace_back(std::string(file.begin() + static_cast<long>(at + 4), data),
                        Bytes(data, data + static_cast<long>(length)));
    at += 12 + length;
  }
  return chunks;
}

const Bytes* Find(const std::vector<std::pair<std::string, Bytes>>& chunks, const char* type) {
  for (const auto& [name, data] : chunks)
    if (name == type) return &data;
  return nullptr;
}

TEST(PalettePng, AWrittenFileHoldsEveryIndexAllColoursAndItsClearIndices) {
  IndexedPngPicture picture;
  picture.width = 16;
  picture.height = 17;  // every index, then a row of the last ones again
  for (int i = 0; i < 16 * 17; ++i) picture.indices.push_back(static_cast<uint8_t>(255 - i % 256));
  for (size_t i = 0; i < 256; ++i)
    picture.table[i] =
        Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i)};
  for (const std::bitset<256>& clear :
       {std::bitset<256>{}, std::bitset<256>{}.set(255), std::bitset<256>{}.set(0).set(7)}) {
    SCOPED_TRACE(clear.count());
    picture.clear = clear;
    Bytes file;
    std::string problem;
    ASSERT_TRUE(EncodeIndexedPng(picture, &file, &problem)) << problem;
    // What the file says, read from its chunks: 8-bit indices, all 256 colours, and alpha 0
    // exactly at the clear indices (an index past the end of the tRNS chunk is opaque).
    const auto chunks = Chunks(file);
    const Bytes* header = Find(chunks, "IHDR");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ((*header)[8], 8);   // bit depth
    EXPECT_EQ((*header)[9], 3);   // palette
    EXPECT_EQ((*header)[12], 0);  // not interlaced
    const Bytes* colours = Find(chunks, "PLTE");
    ASSERT_NE(colours, nullptr);
    ASSERT_EQ(colours->size(), 768u);
    for (size_t i = 0; i < 256; ++i)
      EXPECT_EQ((Rgb{(*colours)[i * 3], (*colours)[i * 3 + 1], (*colours)[i * 3 + 2]}),
                picture.table[i]);
    const Bytes* alpha = Find(chunks, "tRNS");
    EXPECT_EQ(alpha != nullptr, clear.any());
    for (size_t i = 0; i < 256; ++i) {
      const int a = alpha != nullptr && i < alpha->size() ? (*alpha)[i] : 255;
      EXPECT_EQ(a, clear[i] ? 0 : 255) << i;
    }

    IndexedPngPicture back;
    bool isPalette = false;
    ASSERT_TRUE(DecodeIndexedPng(file, 640, 480, &back, &isPalette).ok);
    EXPECT_EQ(back.indices, picture.indices);
    EXPECT_EQ(back.table, picture.table);
    EXPECT_EQ(back.clear, clear);
  }
  picture.indices.pop_back();  // one index short of the size
  Bytes file;
  std::string problem;
  EXPECT_FALSE(EncodeIndexedPng(picture, &file, &problem));
  EXPECT_EQ(problem, "the picture has no pixels");
}

TEST(PalettePng, OtherFilesAreToldApartAndDamagedOnesRefused) {
  RgbPicture rgb;
  rgb.width = 2;
  rgb.height = 1;
  rgb.rgb = {1, 2, 3, 4, 5, 6};
  Bytes rgbFile;
  std::string problem;
  ASSERT_TRUE(EncodePng(rgb, &rgbFile, &problem)) << problem;
  const Bytes wide = MakePalettePng(Fixture(9, 2, 8, 4));
  // Cut 4 bytes into the image data, whose rows cannot all be there then.
  const Bytes fits = MakePalettePng(Fixture(8, 2, 8, 4));
  const std::string text(fits.begin(), fits.end());
  const Bytes cut(fits.begin(), fits.begin() + static_cast<long>(text.find("IDAT") + 8));

  struct Case {
    const char* name;
    Bytes file;
    bool isPalette;
    bool tooLarge;
    std::string problemStart;  // empty: no problem named
  };
  const std::vector<Case> cases = {
      {"rgb", rgbFile, false, false, ""},
      {"text", {'h', 'e', 'l', 'l', 'o'}, false, false, "it is not a PNG file"},
      {"wide", wide, true, true, ""},
      {"cut", cut, true, false, "its PNG data cannot be decoded ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexedPngPicture picture;
    bool isPalette = !c.isPalette;
    const PngDecodeResult r = DecodeIndexedPng(c.file, 8, 8, &picture, &isPalette);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(isPalette, c.isPalette);
    EXPECT_EQ(r.tooLarge, c.tooLarge);
    if (c.tooLarge) {
      EXPECT_EQ(r.width, 9);
    }
    if (c.problemStart.empty()) {
      EXPECT_EQ(r.problem, "");
    } else {
      EXPECT_EQ(r.problem.rfind(c.problemStart, 0), 0u) << r.problem;
    }
  }
  // The colour reader names the same problems.
  RgbPicture colours;
  EXPECT_EQ(DecodePng(Bytes{'h', 'i'}, 8, 8, &colours).problem, "it is not a PNG file");
  const PngDecodeResult damaged = DecodePng(cut, 640, 480, &colours);
  EXPECT_EQ(damaged.problem.rfind("its PNG data cannot be decoded (", 0), 0u) << damaged.problem;
  const PngDecodeResult tooWide = DecodePng(wide, 8, 8, &colours);
  EXPECT_TRUE(tooWide.tooLarge);
  EXPECT_EQ(tooWide.width, 9);
}

TEST(PalettePng, TheIndexedExportReadsBackWithItsIndices) {
  testing::TempDir dir;
  // The states live on the heap: a thread's stack on Windows holds 1 MiB, less than one state.
  auto shownState = std::make_unique<WorkingState>();
  WorkingState& shown = *shownState;
  shown.CurHeader.LastCol = 5;
  shown.CurHeader.LastLine = 3;
  for (size_t i = 0; i < 256; ++i) shown.CurPal[i] = Rgb{static_cast<uint8_t>(i), 40, 80};
  shown.CurPal[1] = shown.CurPal[122];  // equal colours keep their own indices
  for (int line = 0; line < 4; ++line)
    for (int col = 0; col < 6; ++col)
      shown.FramePixel(col, line) = static_cast<uint8_t>(col == 5 ? 255 : line * 6 + col);
  shown.FramePixel(0, 0) = 122;
  const std::string path = dir.Path("image.png");
  ASSERT_TRUE(WriteShpImageIndexedFile(shown, path, true));

  auto readState = std::make_unique<WorkingState>();
  WorkingState& read = *readState;
  const BmpReadOutcome r = ReadImageFile(read, path);
  ASSERT_TRUE(r.status) << r.status.message;
  EXPECT_EQ(r.width, 6);
  EXPECT_EQ(r.height, 4);
  ASSERT_TRUE(read.importedIndexed);
  for (int line = 0; line < 4; ++line)
    for (int col = 0; col < 6; ++col)
      EXPECT_EQ(read.importedIndices.At(col, line), shown.FramePixel(col, line)) << col << line;
  EXPECT_EQ(read.importedColorTable[122], shown.CurPal[122]);
  EXPECT_EQ(read.importedColorTable[255], KeyColor);
  EXPECT_EQ(read.BmpFrame.At(5, 0), KeyColor);  // index 255 reads as the transparent colour
}

}  // namespace
}  // namespace kestrup::cli
