// Palette PNGs keep their indices both ways, with either PNG backend (libpng, or the Windows
// Imaging Component on Windows): every bit depth reads with its indices, palette and transparency,
// and a written file means what the indexed export promises. The fixtures are made here from
// zlib alone, so that the same files reach both backends.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "picture/image_io.h"
#include "picture/png_file.h"
#include "support/fixtures.h"

namespace kestrup::cli {

using namespace picture;
namespace {

using testing::Bytes;

// A palette PNG as a fixture: one index a pixel (rows top-down), the PLTE and the tRNS chunk.
struct PaletteLayout {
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
Bytes Scanlines(const PaletteLayout& layout) {
  struct Pass {
    int col, line, colStep, lineStep;
  };
  const std::vector<Pass> passes =
      layout.interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                        : std::vector<Pass>{{0, 0, 1, 1}};
  Bytes raw;
  for (const Pass& p : passes) {
    if (p.col >= layout.width || p.line >= layout.height) continue;  // an empty pass has no rows
    for (int line = p.line; line < layout.height; line += p.lineStep) {
      raw.push_back(0);
      int bit = 0;
      for (int col = p.col; col < layout.width; col += p.colStep, bit += layout.bitDepth) {
        if (bit % 8 == 0) raw.push_back(0);
        const uint8_t index = layout.indices[static_cast<size_t>(line * layout.width + col)];
        raw.back() = static_cast<uint8_t>(raw.back() | index << (8 - layout.bitDepth - bit % 8));
      }
    }
  }
  return raw;
}

Bytes MakePalettePng(const PaletteLayout& layout) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBigEndian32(header, static_cast<uint32_t>(layout.width));
  PutBigEndian32(header, static_cast<uint32_t>(layout.height));
  header.insert(header.end(), {static_cast<uint8_t>(layout.bitDepth), 3, 0, 0,
                               static_cast<uint8_t>(layout.interlaced ? 1 : 0)});
  PutChunk(out, "IHDR", header);
  Bytes colours;
  for (const Rgb& c : layout.palette) colours.insert(colours.end(), {c.r, c.g, c.b});
  PutChunk(out, "PLTE", colours);
  if (!layout.alpha.empty()) PutChunk(out, "tRNS", layout.alpha);
  const Bytes raw = Scanlines(layout);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  EXPECT_EQ(compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  packed.resize(size);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

// A width x height fixture whose indices run through the palette of `colours` entries.
PaletteLayout Fixture(int width, int height, int bitDepth, int colours) {
  PaletteLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bitDepth = bitDepth;
  for (int i = 0; i < colours; ++i)
    layout.palette.push_back(Rgb{static_cast<uint8_t>(i * 37 + 1), static_cast<uint8_t>(255 - i),
                                 static_cast<uint8_t>(i * 11 + 5)});
  for (int line = 0; line < height; ++line)
    for (int col = 0; col < width; ++col)
      layout.indices.push_back(static_cast<uint8_t>((col * 7 + line * 3) % colours));
  return layout;
}

TEST(PalettePng, EveryBitDepthReadsWithItsIndicesPaletteAndTransparency) {
  // 11 pixels a row leave the last byte of a packed row part empty; the palettes are shorter
  // than the depth allows, and the transparency chunk shorter than the palette.
  for (const int depth : {1, 2, 4, 8}) {
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + (interlaced ? ", interlaced" : ""));
      const int colours = depth == 1 ? 2 : depth == 8 ? 200 : (1 << depth) - 1;
      PaletteLayout layout = Fixture(11, 6, depth, colours);
      layout.interlaced = interlaced;
      layout.alpha = depth == 1 ? Bytes{255, 0} : Bytes{255, 0, 128};
      IndexedPngPicture picture;
      bool isPalette = false;
      const PngDecodeResult r =
          DecodeIndexedPng(MakePalettePng(layout), 640, 480, &picture, &isPalette);
      ASSERT_TRUE(r.ok) << r.problem;
      EXPECT_TRUE(isPalette);
      EXPECT_EQ(picture.width, 11);
      EXPECT_EQ(picture.height, 6);
      EXPECT_EQ(picture.indices, layout.indices);
      for (size_t i = 0; i < 256; ++i) {
        const Rgb expected = i < layout.palette.size() ? layout.palette[i] : Rgb{0, 0, 0};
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
    const Status encoded = EncodeIndexedPng(picture, &file, "p.png");
    ASSERT_TRUE(encoded) << encoded.message;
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
  EXPECT_EQ(EncodeIndexedPng(picture, &file, "p.png").message,
            "Could not write png file p.png: the picture has no pixels.");
}

TEST(PalettePng, OtherFilesAreToldApartAndDamagedOnesRefused) {
  RgbPicture rgb;
  rgb.width = 2;
  rgb.height = 1;
  rgb.rgb = {1, 2, 3, 4, 5, 6};
  Bytes rgbFile;
  const Status encoded = EncodePng(rgb, &rgbFile, "rgb.png");
  ASSERT_TRUE(encoded) << encoded.message;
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

TEST(PalettePng, DamagedFilesAreRefusedOrReadWithinTheLimits) {
  PaletteLayout layout = Fixture(7, 5, 4, 12);
  layout.interlaced = true;
  layout.alpha = {255, 0};
  const Bytes good = MakePalettePng(layout);
  const auto check = [](const Bytes& file) {
    IndexedPngPicture indexed;
    bool isPalette = false;
    const PngDecodeResult r = DecodeIndexedPng(file, 8, 8, &indexed, &isPalette);
    if (r.ok) {
      EXPECT_TRUE(isPalette);
      EXPECT_LE(indexed.width, 8);
      EXPECT_LE(indexed.height, 8);
      EXPECT_EQ(indexed.indices.size(), static_cast<size_t>(indexed.width * indexed.height));
    }
    RgbPicture colours;
    const PngDecodeResult c = DecodePng(file, 8, 8, &colours);
    if (c.ok) {
      EXPECT_EQ(colours.rgb.size(), static_cast<size_t>(colours.width * colours.height * 3));
    } else {
      EXPECT_TRUE(c.tooLarge || !c.problem.empty());
    }
  };
  // Cut anywhere before its end chunk, the file lacks image data.
  for (size_t length = 0; length + 12 < good.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(length));
    RgbPicture colours;
    EXPECT_FALSE(DecodePng(cut, 8, 8, &colours).ok);
    check(cut);
  }
  uint32_t seed = 2024;
  for (int i = 0; i < 300; ++i) {
    Bytes b = good;
    for (int flips = 0; flips < 1 + i % 4; ++flips) {
      seed = seed * 1103515245u + 12345u;
      b[(seed >> 8) % b.size()] ^= static_cast<uint8_t>(1u << ((seed >> 4) % 8));
    }
    check(b);
  }
}

// The file with a chunk put in at byte `at`.
Bytes WithChunkAt(const Bytes& file, size_t at, const char* type, const Bytes& data) {
  Bytes out(file.begin(), file.begin() + static_cast<long>(at));
  PutChunk(out, type, data);
  out.insert(out.end(), file.begin() + static_cast<long>(at), file.end());
  return out;
}

// A reader over bytes in memory that counts what it gave.
struct CountingReader {
  explicit CountingReader(const Bytes& b) : bytes(b) {}
  PngReadFn Fn() {
    return [this](uint8_t* out, size_t count) {
      const size_t given = std::min(count, bytes.size() - position);
      std::copy_n(bytes.begin() + static_cast<long>(position), given, out);
      position += given;
      return given;
    };
  }
  const Bytes& bytes;
  size_t position = 0;
};

TEST(PalettePng, OnlyThePicturesChunksAreReadAndNothingPastItsLastRow) {
  const PaletteLayout layout = Fixture(640, 480, 8, 256);
  const Bytes plain = MakePalettePng(layout);
  const size_t imageData = std::string(plain.begin(), plain.end()).find("IDAT") - 4;
  const size_t end = plain.size() - 12;  // the end chunk
  struct Case {
    const char* name;
    Bytes file;
    size_t readAtMost;
  };
  const std::vector<Case> cases = {
      {"plain", plain, plain.size()},
      // 4 MiB more image data after the last row is never read.
      {"data past the last row", WithChunkAt(plain, end, "IDAT", Bytes(4 << 20, 0x55)), end},
      // A text chunk is passed over.
      {"text", WithChunkAt(plain, imageData, "tEXt", Bytes(1 << 20, 'a')),
       plain.size() + (1 << 20) + 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingReader reader(c.file);
    RgbPicture colours;
    const PngDecodeResult r = DecodePng(reader.Fn(), 640, 480, &colours);
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_LE(reader.position, c.readAtMost);
    const uint8_t last = layout.indices.back();
    const size_t at = colours.At(639, 479);
    EXPECT_EQ((Rgb{colours.rgb[at], colours.rgb[at + 1], colours.rgb[at + 2]}),
              layout.palette[last]);
    IndexedPngPicture indexed;
    bool isPalette = false;
    ASSERT_TRUE(DecodeIndexedPng(c.file, 640, 480, &indexed, &isPalette).ok);
    EXPECT_EQ(indexed.indices, layout.indices);
  }
  // A critical chunk that no reader knows cannot be passed over.
  RgbPicture colours;
  EXPECT_EQ(DecodePng(WithChunkAt(plain, imageData, "CRIT", {1, 2, 3}), 640, 480, &colours).problem,
            "its PNG data cannot be decoded (it holds a critical chunk of an unknown type)");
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
