// Makes the seed corpora of the fuzz targets with the project's own fixture builders: one folder
// per target under the folder given as the only argument.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/fixtures.h"

#ifdef KESTRUP_SEEDS_WITH_PNG
#include <png.h>
#endif
#ifdef KESTRUP_SEEDS_WITH_FOLDER
#include "png_file.h"
#endif
#ifdef KESTRUP_SEEDS_WITH_MANIFEST
#include "core/byte_source.h"
#include "sprites_manifest.h"
#include "support/sprite_fixtures.h"
#endif

namespace {

namespace fs = std::filesystem;
using kestrup::ShpImageHeader;
using kestrup::testing::BuildShp;
using kestrup::testing::Bytes;
using kestrup::testing::FixtureImage;
using kestrup::testing::MakeHeader;
using kestrup::testing::PutLong;
using kestrup::testing::PutWord;

fs::path gRoot;

void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path dir = gRoot / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// An image of width x height whose lines are runs of one index, with a skip in front of every
// other line, and a palette block when asked.
FixtureImage Solid(int width, int height, uint8_t index, bool palette, int left = 0, int top = 0) {
  FixtureImage img;
  img.header = MakeHeader(width, height, left, top, left + width - 1, top + height - 1);
  for (int line = 0; line < height; ++line) {
    int remaining = width;
    if (line % 2 == 1 && width > 1) {
      img.codes.insert(img.codes.end(), {1, 1});
      --remaining;
    }
    while (remaining > 0) {
      const int n = remaining < 127 ? remaining : 127;
      img.codes.insert(img.codes.end(), {static_cast<uint8_t>(2 * n), index});
      remaining -= n;
    }
    img.codes.push_back(0);
  }
  if (palette) {
    img.hasPalette = true;
    img.palette = {{index, 63, 10, 0}, {0, 0, 0, 63}, {255, 1, 2, 3}};
  }
  return img;
}

std::vector<Bytes> ShpSeeds() {
  std::vector<Bytes> seeds;
  seeds.push_back(kestrup::testing::WorkedExampleShp());
  seeds.push_back(BuildShp({Solid(6, 4, 9, true), Solid(3, 3, 20, false), Solid(5, 2, 7, true)}));
  seeds.push_back(BuildShp({Solid(4, 3, 40, false, -3, -2), Solid(2, 2, 41, false, 641, 481)}));
  std::vector<FixtureImage> collage;
  for (int i = 0; i < 14; ++i) collage.push_back(Solid(60, 2, static_cast<uint8_t>(i + 1), i == 3));
  seeds.push_back(BuildShp(collage));
  seeds.push_back(BuildShp({}));
  Bytes truncated = BuildShp({Solid(8, 6, 3, true)});
  truncated.resize(truncated.size() / 2);
  seeds.push_back(truncated);
  Bytes tooMany = {'1', '.', '1', '0'};
  PutLong(tooMany, 10001);
  seeds.push_back(tooMany);
  return seeds;
}

// The converted record of a small picture, as the rewrite target takes it.
Bytes SmallRecord() {
  Bytes rec;
  kestrup::testing::PutHeader(rec, MakeHeader(3, 1, 0, 0, 2, 0));
  rec.insert(rec.end(), {3, 12, 1, 1, 3, 14, 0});
  return rec;
}

// The rewrite target's input: an operation byte, an image choice, the record's length and the
// record, then the shp file.
Bytes RewriteInput(uint8_t operation, uint8_t number, const Bytes& record, const Bytes& shp) {
  Bytes b = {operation, number};
  PutWord(b, static_cast<int32_t>(record.size()));
  b.insert(b.end(), record.begin(), record.end());
  b.insert(b.end(), shp.begin(), shp.end());
  return b;
}

void ShpTargets() {
  const std::vector<Bytes> shps = ShpSeeds();
  for (size_t i = 0; i < shps.size(); ++i) {
    Seed("shp_view", "shp" + std::to_string(i), shps[i]);
    Seed("sp_fix", "shp" + std::to_string(i), shps[i]);
    // Replace and append, into a new file and in place, with the old header, and with a disk
    // that fails part way.
    for (int op : {0, 1, 2, 3, 6, 9, 10})
      Seed("rewrite", "shp" + std::to_string(i) + "-op" + std::to_string(op),
           RewriteInput(static_cast<uint8_t>(op), static_cast<uint8_t>(i), SmallRecord(), shps[i]));
  }
  // An appended image shares the block of the image before it, which lies ahead of its record.
  Bytes shared = BuildShp({Solid(4, 2, 5, true), Solid(3, 2, 6, false), Solid(2, 2, 7, false)});
  for (int entry = 2; entry <= 3; ++entry)
    std::copy(shared.begin() + 12, shared.begin() + 16, shared.begin() + 8 * entry + 4);
  Seed("rewrite", "shared-block-op0", RewriteInput(0, 1, SmallRecord(), shared));
  Seed("rewrite", "shared-block-op1", RewriteInput(1, 2, SmallRecord(), shared));
}

std::array<uint8_t, 3> Colour(int i) {
  return {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91), static_cast<uint8_t>(i * 13)};
}

// A bitmap of any layout the reader takes: `info` is the info header's size (12, 40, 56, 108,
// 124), `extra` what follows it (masks, colour table), `rows` the pixel rows bottom-up, each
// already padded.
Bytes Bitmap(int info, int width, int height, int bits, int compression, const Bytes& extra,
             const Bytes& rows) {
  Bytes b = {'B', 'M'};
  const int dataOffset = 14 + info + static_cast<int>(extra.size());
  PutLong(b, dataOffset + static_cast<int32_t>(rows.size()));
  PutLong(b, 0);
  PutLong(b, dataOffset);
  PutLong(b, info);
  if (info == 12) {
    PutWord(b, width);
    PutWord(b, height);
    PutWord(b, 1);
    PutWord(b, bits);
  } else {
    PutLong(b, width);
    PutLong(b, height);
    PutWord(b, 1);
    PutWord(b, bits);
    PutLong(b, compression);
    PutLong(b, static_cast<int32_t>(rows.size()));
    for (int i = 0; i < 4; ++i) PutLong(b, 0);
    // The larger headers carry the masks (red, green, blue, alpha) and zeros up to their size.
    const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    for (int i = 0; i < 4 && b.size() < static_cast<size_t>(14 + info); ++i)
      PutLong(b, static_cast<int32_t>(masks[i]));
    b.resize(static_cast<size_t>(14 + info), 0);
  }
  b.insert(b.end(), extra.begin(), extra.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

void BitmapLayouts() {
  // 1 bit per pixel behind a 12-byte header: two 3-byte table entries, 3 x 2 pixels.
  Seed("bmp_read", "one-bit-core.bmp",
       Bitmap(12, 3, 2, 1, 0, {0, 0, 0, 225, 225, 255}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}));
  // 4 bits per pixel, three table entries, one row of 5 pixels.
  Seed("bmp_read", "four-bit.bmp",
       Bitmap(40, 5, 1, 4, 0, {10, 20, 30, 0, 225, 225, 255, 0, 90, 0, 9, 0},
              {0x01, 0x20, 0x10, 0}));
  // 32 bits with an alpha channel through bit fields behind a 40-byte header.
  Bytes alphaMasks;
  for (uint32_t m : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u})
    PutLong(alphaMasks, static_cast<int32_t>(m));
  Seed("bmp_read", "alpha-bitfields.bmp",
       Bitmap(40, 2, 2, 32, 6, alphaMasks, {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 255, 9, 9, 9, 128}));
  // 32 bits behind the 124-byte header, and 24 bits behind the 108-byte one.
  Seed("bmp_read", "v5-32-bit.bmp", Bitmap(124, 1, 2, 32, 3, {}, {1, 2, 3, 255, 4, 5, 6, 255}));
  Seed("bmp_read", "v4-24-bit.bmp", Bitmap(108, 2, 1, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0}));
}

void BitmapTargets() {
  BitmapLayouts();
  const std::array<uint8_t, 3> key = {255, 225, 225};
  Seed("bmp_read", "one-pixel.bmp", kestrup::testing::Bmp24({{Colour(1)}}));
  Seed("bmp_read", "three-by-two.bmp",
       kestrup::testing::Bmp24({{Colour(1), key, Colour(2)}, {key, Colour(3), Colour(3)}}));
  std::vector<std::vector<std::array<uint8_t, 3>>> picture(7);
  for (int line = 0; line < 7; ++line)
    for (int col = 0; col < 9; ++col)
      picture[line].push_back(line % 3 == 0 ? key : Colour(line * col % 5));
  const Bytes nine = kestrup::testing::Bmp24(picture);
  Seed("bmp_read", "nine-by-seven.bmp", nine);
  // The same picture stored top-down (negative height).
  Bytes topDown = nine;
  topDown[22] = static_cast<uint8_t>(-7);
  topDown[23] = topDown[24] = topDown[25] = 0xFF;
  Seed("bmp_read", "top-down.bmp", topDown);
  // An 8-bit file with a colour table of four entries.
  Bytes indexed = {'B', 'M'};
  PutLong(indexed, 54 + 16 + 8);
  PutLong(indexed, 0);
  PutLong(indexed, 54 + 16);
  PutLong(indexed, 40);
  PutLong(indexed, 3);
  PutLong(indexed, 2);
  PutWord(indexed, 1);
  PutWord(indexed, 8);
  PutLong(indexed, 0);
  PutLong(indexed, 8);
  PutLong(indexed, 0);
  PutLong(indexed, 0);
  PutLong(indexed, 4);
  PutLong(indexed, 0);
  indexed.insert(indexed.end(), {0, 0, 0, 0, 225, 225, 255, 0, 10, 20, 30, 0, 90, 80, 70, 0});
  indexed.insert(indexed.end(), {0, 1, 2, 0, 3, 3, 1, 0});
  Seed("bmp_read", "indexed.bmp", indexed);

  // Conversion input: width and height words, a flag byte, 15 colours, then pixel choices.
  Bytes convert;
  PutWord(convert, 9);
  PutWord(convert, 5);
  convert.push_back(0);
  for (int i = 1; i < 16; ++i) {
    const auto c = Colour(i);
    convert.insert(convert.end(), c.begin(), c.end());
  }
  convert.insert(convert.end(), {0, 1, 1, 1, 1, 2, 0, 3, 4, 5, 5, 5, 0, 0, 6});
  Seed("convert", "nine-by-five", convert);
  Bytes wide = convert;
  wide[0] = 0x7F;  // 639 + 1 columns, so lines reach the longest codes
  wide[1] = 0x02;
  wide[4] = 3;  // no flashing colours, and the whole width allowed
  Seed("convert", "wide-no-flash", wide);
}

void PaletteTargets() {
  std::string pal = "JASC-PAL\n0100\n16\n";
  for (int i = 0; i < 16; ++i)
    pal += std::to_string(i * 16) + " " + std::to_string(255 - i) + " " + std::to_string(i) + "\n";
  Seed("palette_read", "sixteen.pal", Bytes(pal.begin(), pal.end()));
  const std::string odd = "x\ny\n300\n256 300 -1\nnot a colour\n1 2\n\r\n7 8 9\r\n";
  Seed("palette_read", "odd-lines.pal", Bytes(odd.begin(), odd.end()));
}

#ifdef KESTRUP_SEEDS_WITH_PNG
void AppendPngBytes(png_structp png, png_bytep bytes, size_t count) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + count);
}

// A PNG of one colour type and depth; `rows` hold the packed samples of each row as libpng takes
// them. `palette` and `trns` are used when not empty.
Bytes Png(int width, int height, int colorType, int depth, bool interlaced,
          const std::vector<Bytes>& rows, const std::vector<png_color>& palette = {},
          const Bytes& trns = {}) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendPngBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
               colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  std::vector<Bytes> copy = rows;
  for (Bytes& r : copy) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void PngTargets() {
  const std::vector<png_color> palette = {{255, 225, 225}, {10, 20, 30}, {200, 100, 0}};
  Seed("png_read", "palette-with-transparency.png",
       Png(3, 2, PNG_COLOR_TYPE_PALETTE, 8, false, {{0, 1, 2}, {2, 1, 0}}, palette, {255, 0}));
  Seed("png_read", "grey-1-bit.png",
       Png(9, 2, PNG_COLOR_TYPE_GRAY, 1, false, {{0xA5, 0x80}, {0x5A, 0}}));
  Seed("png_read", "grey-alpha-16-bit.png",
       Png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, {{1, 2, 0, 0, 200, 3, 255, 255}}));
  Seed("png_read", "rgba.png",
       Png(2, 2, PNG_COLOR_TYPE_RGBA, 8, false,
           {{1, 2, 3, 255, 4, 5, 6, 0}, {7, 8, 9, 128, 255, 225, 225, 255}}));
  std::vector<Bytes> rows(9);
  for (int line = 0; line < 9; ++line)
    for (int col = 0; col < 9; ++col)
      rows[line].insert(rows[line].end(),
                        {static_cast<uint8_t>(col * 28), static_cast<uint8_t>(line * 28), 99});
  Seed("png_read", "rgb-interlaced.png", Png(9, 9, PNG_COLOR_TYPE_RGB, 8, true, rows));
}
#endif

#ifdef KESTRUP_SEEDS_WITH_MANIFEST
void SeedText(const std::string& target, const std::string& name, const std::string& text) {
  Seed(target, name, Bytes(text.begin(), text.end()));
}

// Manifests as the folder commands write them (with and without a sheet), and a few that are
// refused, each for another reason.
void ManifestTargets() {
  const Bytes bytes = kestrup::testing::VariedSpriteFile();
  kestrup::ByteSource in = kestrup::ByteSource::FromMemory(bytes);
  kestrup::SpriteFolder folder = kestrup::FolderOfFile(kestrup::ReadSpriteFile(in, "v.shp").file);
  const std::string plain = kestrup::cli::ManifestText(folder);
  SeedText("manifest_read", "varied.json", plain);
  folder.sheet = kestrup::FolderSheet{"sheet.png", 20, 10, 3, 0};
  folder.images[0].cellCol = 40;
  folder.images[0].cellLine = 10;
  folder.magic = {0, 255, 'x', 1};
  SeedText("manifest_read", "with-sheet.json", kestrup::cli::ManifestText(folder));
  SeedText("manifest_read", "empty.json", kestrup::cli::ManifestText(kestrup::SpriteFolder{}));
  const auto with = [&plain](const std::string& from, const std::string& to) {
    std::string text = plain;
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  SeedText("manifest_read", "cut-short.json", plain.substr(0, plain.size() / 2));
  SeedText("manifest_read", "format-2.json", with("\"format\": 1", "\"format\": 2"));
  SeedText("manifest_read", "bad-record.json", with("\"record\":\"", "\"record\":\"!"));
  SeedText("manifest_read", "missing-block.json", with("\"palette\":1", "\"palette\":2"));
}
#endif

#if defined(KESTRUP_SEEDS_WITH_MANIFEST) && defined(KESTRUP_SEEDS_WITH_FOLDER)
// Whole folders as unpack writes them, with a picture an image or a sheet: the manifest, then
// each picture after "\n@@@ NAME\n".
void FolderTargets() {
  const Bytes bytes = kestrup::testing::VariedSpriteFile();
  kestrup::ByteSource in = kestrup::ByteSource::FromMemory(bytes);
  const kestrup::SpriteFile file = kestrup::ReadSpriteFile(in, "v.shp").file;
  for (const bool sheet : {false, true}) {
    kestrup::SpriteFolder folder = kestrup::FolderOfFile(file);
    if (sheet) (void)kestrup::LayOutSheet(folder, -1);
    std::string text = kestrup::cli::ManifestText(folder);
    const auto add = [&text](const std::string& name, const kestrup::IndexPicture& picture,
                             const kestrup::Palette& shown) {
      kestrup::cli::IndexedPngPicture png;
      png.width = picture.width;
      png.height = picture.height;
      png.indices = picture.pixels;
      png.table = shown;
      png.clear.set(255);
      std::vector<uint8_t> encoded;
      if (!kestrup::cli::EncodeIndexedPng(png, &encoded, name)) return;
      text += "\n@@@ " + name + "\n" + std::string(encoded.begin(), encoded.end());
    };
    kestrup::IndexPicture whole;
    kestrup::SheetSize(folder, &whole.width, &whole.height);
    whole.pixels.assign(static_cast<size_t>(whole.width) * static_cast<size_t>(whole.height), 255);
    // The pictures are drawn in the palette the target packs with, a fresh state's.
    const kestrup::Palette fullPal = std::make_unique<kestrup::WorkingState>()->FullPal;
    for (size_t k = 0; k < folder.images.size(); ++k) {
      const std::optional<kestrup::IndexPicture> picture =
          kestrup::PictureOfRecord(file.RecordOf(k));
      if (!picture) continue;
      const kestrup::FolderImage& image = folder.images[k];
      if (image.cellCol >= 0)
        kestrup::PutInCell(whole, image, *picture);
      else if (!image.picture.empty())
        add(image.picture, *picture, kestrup::PaletteOf(folder, image.block, fullPal).shown);
    }
    if (sheet) add(folder.sheet->picture, whole, fullPal);
    SeedText("folder_pack", sheet ? "varied-sheet.folder" : "varied.folder", text);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  gRoot = argv[1];
  ShpTargets();
  BitmapTargets();
  PaletteTargets();
#ifdef KESTRUP_SEEDS_WITH_PNG
  PngTargets();
#endif
#ifdef KESTRUP_SEEDS_WITH_MANIFEST
  ManifestTargets();
#endif
#if defined(KESTRUP_SEEDS_WITH_MANIFEST) && defined(KESTRUP_SEEDS_WITH_FOLDER)
  FolderTargets();
#endif
  return 0;
}
