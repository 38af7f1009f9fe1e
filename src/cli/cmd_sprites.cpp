// kestrup-cli unpack and pack: a shp file as a folder of indexed pictures and a manifest, and
// back; remap: palette indices rewritten in the coded lines of chosen images, the rest of the
// file as it was.
#include <CLI/CLI.hpp>
#include <bitset>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "commands.h"
#include "core/byte_source.h"
#include "core/color_match.h"
#include "core/file_output.h"
#include "core/paths.h"
#include "core/shp_remap.h"
#include "core/sprite_folder.h"
#include "picture/png_file.h"
#include "sprites_manifest.h"

namespace kestrup::cli {

using namespace picture;
namespace {

// The whole file, or false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::FILE* f = OpenUtf8File(path, "rb");
  if (f == nullptr) return false;
  bytes->clear();
  uint8_t chunk[1 << 16];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes->insert(bytes->end(), chunk, chunk + got);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// Writes bytes whole or not at all, with the messages every shp writer gives.
Status WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteBytesWhole(path, bytes, OpenFailedMessage(path), Durability::kSynced);
}

// DIR/NAME.
std::string InFolder(const std::string& dir, const std::string& name) {
  return Utf8Path(FsPath(dir) / FsPath(name));
}

// Writes the bytes of a file that can be made again from its source: it need not wait for the
// disk.
Status WriteRemakeable(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteBytesWhole(path, bytes, OpenFailedMessage(path), Durability::kCached);
}

// Writes indices as an 8-bit palette PNG in the colours they are shown with, index 255 (KeyColor)
// transparent.
Status WriteIndexedPicture(const IndexPicture& picture, const Palette& shown,
                           const std::string& path) {
  IndexedPngPicture png;
  png.width = picture.width;
  png.height = picture.height;
  png.indices = picture.pixels;
  png.table = shown;
  png.table[kTransparent] = KeyColor;
  png.clear[kTransparent] = true;
  std::vector<uint8_t> bytes;
  if (Status encoded = EncodeIndexedPng(png, &bytes, path); !encoded) return encoded;
  return WriteRemakeable(path, bytes);
}

// The palette an image of the folder is shown with, and the indices a colour may be matched to:
// those its block lists, or the full palette's 0..254.
struct FolderPalette {
  Palette shown{};
  CandidateSet candidates;
};

FolderPalette PaletteOf(const SpriteFolder& folder, int block, const Palette& fullPal) {
  FolderPalette p;
  p.shown = ShownPalette(folder.blocks, block, fullPal);
  if (block < 0) {
    p.candidates = FullPaletteCandidates(false);
  } else {
    for (const PaletteEntry& e : folder.blocks[static_cast<size_t>(block)].entries)
      if (e[0] != kTransparent) p.candidates.set(e[0]);
  }
  return p;
}

// A picture file as read: palette indices with their colour table, or colours.
struct PictureFile {
  Status status;
  bool indexed = false;
  IndexedPngPicture indices;  // when indexed
  RgbPicture colours;         // otherwise
};

PictureFile ReadPictureFile(const std::string& path, int maxWidth, int maxHeight) {
  PictureFile file;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    file.status = Status::Fail("The picture " + path + " is missing or cannot be read.");
    return file;
  }
  const auto refuse = [&](const PngDecodeResult& r) {
    if (r.tooLarge)
      file.status =
          Status::Fail(path + ": its size of " + std::to_string(r.width) + " x " +
                       std::to_string(r.height) + " pixels is larger than " +
                       std::to_string(maxWidth) + " x " + std::to_string(maxHeight) + ".");
    else
      file.status = Status::Fail("Cannot read " + path + ": " + r.problem + ".");
  };
  const PngDecodeResult indexed =
      DecodeIndexedPng(bytes, maxWidth, maxHeight, &file.indices, &file.indexed);
  if (file.indexed || !indexed.problem.empty()) {
    if (!indexed.ok) refuse(indexed);
    return file;
  }
  const PngDecodeResult rgb = DecodePng(bytes, maxWidth, maxHeight, &file.colours);
  if (!rgb.ok) refuse(rgb);
  return file;
}

// The colour of a pixel of the file, KeyColor where it is transparent.
Rgb ColourAt(const PictureFile& file, int col, int line) {
  if (file.indexed) {
    const size_t at = static_cast<size_t>(line) * static_cast<size_t>(file.indices.width) +
                      static_cast<size_t>(col);
    const uint8_t v = file.indices.indices[at];
    return file.indices.clear[v] || v == kTransparent ? KeyColor : file.indices.table[v];
  }
  const RgbPicture& p = file.colours;
  const size_t at = p.At(col, line);
  if (!p.clear.empty() && p.clear[at / 3]) return KeyColor;
  return Rgb{p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]};
}

int PictureWidthOf(const PictureFile& file) {
  return file.indexed ? file.indices.width : file.colours.width;
}
int PictureHeightOf(const PictureFile& file) {
  return file.indexed ? file.indices.height : file.colours.height;
}

// The index a pixel of an indexed file holds, 255 where it is transparent.
uint8_t StoredIndexAt(const PictureFile& file, int col, int line) {
  const uint8_t v =
      file.indices.indices[static_cast<size_t>(line) * static_cast<size_t>(file.indices.width) +
                           static_cast<size_t>(col)];
  return v == kTransparent || file.indices.clear[v] ? kTransparent : v;
}

// True when the file is indexed and its colour table agrees with `shown` at every index it uses.
bool AgreesWith(const PictureFile& file, const Palette& shown) {
  if (!file.indexed) return false;
  std::bitset<256> used;
  for (int line = 0; line < file.indices.height; ++line)
    for (int col = 0; col < file.indices.width; ++col) used.set(StoredIndexAt(file, col, line));
  for (size_t i = 0; i < kTransparent; ++i)
    if (used[i] && file.indices.table[i] != shown[i]) return false;
  return true;
}

// Fills `out` at the file's place (col0, line0) onwards, `width` x `height` pixels: the stored
// indices when `asStored`, else the colours matched to the palette's candidates (KeyColor, and
// every transparent pixel, becoming 255).
void FillIndices(const PictureFile& file, bool asStored, const FolderPalette& palette, int col0,
                 int line0, int width, int height, IndexPicture* out) {
  ColorMatcher* matcher = asStored ? nullptr : &PreparedMatcher(palette.shown, palette.candidates);
  for (int line = line0; line < line0 + height; ++line) {
    for (int col = col0; col < col0 + width; ++col) {
      if (asStored) {
        out->At(col, line) = StoredIndexAt(file, col, line);
      } else {
        const Rgb c = ColourAt(file, col, line);
        out->At(col, line) = matcher->Match(c.r, c.g, c.b);
      }
    }
  }
}

// The indices a picture file stands for in an image shown in `palette`: an indexed file whose
// colour table agrees with the palette at every index it uses gives its indices as they are; any
// other gives its colours matched to the palette's candidates.
IndexPicture IndicesOf(const PictureFile& file, const FolderPalette& palette) {
  IndexPicture p;
  p.width = PictureWidthOf(file);
  p.height = PictureHeightOf(file);
  p.pixels.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
  FillIndices(file, AgreesWith(file, palette.shown), palette, 0, 0, p.width, p.height, &p);
  return p;
}

struct UnpackArgs {
  std::string shp;
  std::string dir;
  bool sheet = false;
};

// Each image's picture, as its own file or in its cell of the sheet.
Status WritePictures(Context& ctx, const SpriteFile& file, const SpriteFolder& folder,
                     const std::string& dir) {
  IndexPicture sheet;
  if (folder.sheet) {
    SheetSize(folder, &sheet.width, &sheet.height);
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height),
                        kTransparent);
  }
  for (size_t k = 0; k < folder.images.size(); ++k) {
    const FolderImage& image = folder.images[k];
    if (image.picture.empty() && image.cellCol < 0) continue;
    const std::optional<IndexPicture> picture = PictureOfRecord(file.RecordOf(k));
    if (!picture) continue;
    if (image.cellCol >= 0) {
      PutInCell(sheet, image, *picture);
      continue;
    }
    const FolderPalette palette = PaletteOf(folder, image.block, ctx.state.FullPal);
    if (Status written = WriteIndexedPicture(*picture, palette.shown, InFolder(dir, image.picture));
        !written)
      return written;
  }
  if (!folder.sheet) return Status::Ok();
  const FolderPalette palette = PaletteOf(folder, folder.sheet->block, ctx.state.FullPal);
  return WriteIndexedPicture(sheet, palette.shown, InFolder(dir, folder.sheet->picture));
}

// The block every pictured image is shown with, when they all share one; else the full palette.
int CommonBlock(const SpriteFolder& folder) {
  int block = -2;
  for (const FolderImage& image : folder.images) {
    if (image.picture.empty()) continue;
    if (block == -2) block = image.block;
    if (image.block != block) return -1;
  }
  return block < 0 ? -1 : block;
}

int RunUnpack(Context& ctx, const UnpackArgs& a) {
  std::optional<ByteSource> in = ByteSource::OpenFile(a.shp);
  if (!in) return Fail(ctx, OpenFailedMessage(a.shp));
  const SpriteFileRead read = ReadSpriteFile(*in, a.shp);
  if (!read.status) return Fail(ctx, read.status.message);
  SpriteFolder folder = FolderOfFile(read.file);
  if (a.sheet) {
    if (Status laid = LayOutSheet(folder, CommonBlock(folder)); !laid)
      return Fail(ctx, "Cannot unpack " + a.shp + " into a sheet: " + laid.message + ".");
  }
  if (Status made = MakeFolder(a.dir); !made) return FailWriting(ctx, made, a.dir);
  if (Status written = WritePictures(ctx, read.file, folder, a.dir); !written)
    return Fail(ctx, written.message);
  // The manifest comes last: a folder that has one has every picture it names.
  const std::string manifest = ManifestText(folder);
  if (Status written = WriteRemakeable(InFolder(a.dir, kManifestName),
                                       std::vector<uint8_t>(manifest.begin(), manifest.end()));
      !written)
    return Fail(ctx, written.message);
  int kept = 0, pictures = 0;
  for (const FolderImage& image : folder.images) {
    kept += !image.record.empty();
    pictures += !image.picture.empty() || image.cellCol >= 0;
  }
  // "1 palette block", "2 palette blocks": the count with its noun.
  const auto counted = [](size_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
  };
  ctx.out << counted(folder.images.size(), "image") << ", "
          << counted(static_cast<size_t>(pictures), "picture") << ", "
          << counted(folder.blocks.size(), "palette block") << ", "
          << counted(static_cast<size_t>(kept), "record") << " kept\n";
  return kExitOk;
}

struct PackArgs {
  std::string dir;
  std::string out;
};

// The sheet's indices, each cell's pixels for the palette of its image: as they are when the
// sheet's colour table agrees with the palette it was drawn in, else matched cell by cell.
Status SheetIndices(Context& ctx, const SpriteFolder& folder, const PictureFile& sheet,
                    const std::string& path, IndexPicture* indices) {
  indices->width = PictureWidthOf(sheet);
  indices->height = PictureHeightOf(sheet);
  indices->pixels.assign(static_cast<size_t>(indices->width) * static_cast<size_t>(indices->height),
                         kTransparent);
  const FolderPalette drawn = PaletteOf(folder, folder.sheet->block, ctx.state.FullPal);
  const bool asStored = AgreesWith(sheet, drawn.shown);
  if (asStored) {
    FillIndices(sheet, true, drawn, 0, 0, indices->width, indices->height, indices);
    return Status::Ok();
  }
  for (size_t k = 0; k < folder.images.size(); ++k) {
    const FolderImage& image = folder.images[k];
    if (image.cellCol < 0) continue;
    if (int64_t{image.cellCol} + folder.sheet->cellWidth > indices->width ||
        int64_t{image.cellLine} + folder.sheet->cellHeight > indices->height)
      return Status::Fail(path + ": the cell of image " + std::to_string(k + 1) +
                          " lies outside the sheet.");
    FillIndices(sheet, false, PaletteOf(folder, image.block, ctx.state.FullPal), image.cellCol,
                image.cellLine, folder.sheet->cellWidth, folder.sheet->cellHeight, indices);
  }
  return Status::Ok();
}

// Every image's picture: its own file, or its cell of the sheet.
Status ReadPictures(Context& ctx, const SpriteFolder& folder, const std::string& dir,
                    std::vector<std::optional<IndexPicture>>* pictures) {
  pictures->assign(folder.images.size(), std::nullopt);
  IndexPicture sheet;
  std::string sheetPath;
  if (folder.sheet) {
    int width = 0, height = 0;
    SheetSize(folder, &width, &height);
    sheetPath = InFolder(dir, folder.sheet->picture);
    const PictureFile file = ReadPictureFile(sheetPath, width, height);
    if (!file.status) return file.status;
    if (Status read = SheetIndices(ctx, folder, file, sheetPath, &sheet); !read) return read;
  }
  for (size_t k = 0; k < folder.images.size(); ++k) {
    const FolderImage& image = folder.images[k];
    if (image.cellCol >= 0) {
      IndexPicture cell;
      if (Status cut = CutCell(sheet, folder, k, &cell); !cut)
        return Status::Fail(sheetPath + ": " + cut.message + ".");
      (*pictures)[k] = std::move(cell);
    } else if (!image.picture.empty()) {
      const PictureFile file =
          ReadPictureFile(InFolder(dir, image.picture), kFrameWidth, kFrameHeight);
      if (!file.status) return file.status;
      (*pictures)[k] = IndicesOf(file, PaletteOf(folder, image.block, ctx.state.FullPal));
    }
  }
  return Status::Ok();
}

int RunPack(Context& ctx, const PackArgs& a) {
  const std::string manifestPath = InFolder(a.dir, kManifestName);
  std::vector<uint8_t> text;
  if (!ReadWholeFile(manifestPath, &text)) return Fail(ctx, OpenFailedMessage(manifestPath));
  const ManifestRead manifest = ParseManifest(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), manifestPath);
  if (!manifest.status) return Fail(ctx, manifest.status.message);
  std::vector<std::optional<IndexPicture>> pictures;
  if (Status read = ReadPictures(ctx, manifest.folder, a.dir, &pictures); !read)
    return Fail(ctx, read.message);
  const PackedFile packed = PackFolder(manifest.folder, pictures);
  if (!packed.status) return Fail(ctx, InFolder(a.dir, "") + packed.status.message);
  if (Status written = WriteSpriteFile(packed.file, a.out); !written)
    return FailWriting(ctx, written, a.out);
  for (const int k : packed.newBoxes) {
    const ShpImageHeader h = HeaderOfRecord(packed.file.RecordOf(static_cast<size_t>(k)));
    ctx.out << "image " << k + 1 << ": a new box from its picture, Left " << h.Left << ", Top "
            << h.Top << ", Right " << h.Right << ", Bottom " << h.Bottom << '\n';
  }
  ctx.out << packed.file.images.size() << " images packed\n";
  return kExitOk;
}

// "A:B,C:D" into pairs; false for any other text.
bool ParsePairs(const std::string& text, std::vector<std::pair<int, int>>* pairs) {
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string pair = text.substr(at, comma - at);
    const size_t colon = pair.find(':');
    int32_t from = 0, to = 0;
    if (colon == std::string::npos || !ParseInt32(pair.substr(0, colon), &from) ||
        !ParseInt32(pair.substr(colon + 1), &to))
      return false;
    pairs->emplace_back(from, to);
    at = comma + 1;
  }
  return !pairs->empty();
}

// "N-M" or "N" into a range; false for any other text.
bool ParseRange(const std::string& text, int32_t* first, int32_t* last) {
  const size_t dash = text.find('-', 1);
  if (dash == std::string::npos) return ParseInt32(text, first) && ParseInt32(text, last);
  return ParseInt32(text.substr(0, dash), first) && ParseInt32(text.substr(dash + 1), last);
}

struct RemapArgs {
  std::string shp;
  std::vector<std::pair<int, int>> pairs;
  int32_t first = 1;
  int32_t last = 0;  // 0: the last image
  std::string out;
};

int RunRemap(Context& ctx, const RemapArgs& a) {
  IndexMap map{};
  if (const Status made = MakeIndexMap(a.pairs, &map); !made) return Fail(ctx, made.message);
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(a.shp, &bytes)) return Fail(ctx, OpenFailedMessage(a.shp));
  const RemapOutcome remapped = RemapShpFile(bytes, map, a.first, a.last, a.shp);
  if (!remapped.status) return Fail(ctx, remapped.status.message);
  if (const Status written = WriteWholeFile(a.out, remapped.bytes); !written)
    return FailWriting(ctx, written, a.out);
  ctx.out << remapped.pixelsChanged << " pixels remapped\n";
  if (remapped.recordsCopied > 0)
    ctx.out << remapped.recordsCopied
            << " shared records copied to the end of the file for the chosen images\n";
  return kExitOk;
}

}  // namespace

CommandAction UnpackCommand(CLI::App& cmd) {
  auto a = std::make_shared<UnpackArgs>();
  cmd.add_option("SHP", a->shp, "the shp file to read")->required();
  cmd.add_option("DIR", a->dir, "the folder to write sprites.json and the pictures into")
      ->required();
  cmd.add_flag("--sheet", a->sheet, "one sprite sheet (sheet.png) in place of a picture an image");
  return [a](Context& ctx) { return RunUnpack(ctx, *a); };
}

CommandAction PackCommand(CLI::App& cmd) {
  auto a = std::make_shared<PackArgs>();
  cmd.add_option("DIR", a->dir, "a folder that unpack wrote (sprites.json and its pictures)")
      ->required();
  cmd.add_option("-o,--output", a->out, "the shp file to write")->type_name("OUT.shp")->required();
  return [a](Context& ctx) { return RunPack(ctx, *a); };
}

CommandAction RemapCommand(CLI::App& cmd) {
  auto a = std::make_shared<RemapArgs>();
  cmd.add_option("SHP", a->shp, "the shp file to read")->required();
  cmd.add_option_function<std::string>(
         "--map",
         [a](const std::string& text) {
           if (!ParsePairs(text, &a->pairs))
             throw CLI::ValidationError("--map takes pairs FROM:TO separated by commas: " + text);
         },
         "the indices to change, FROM:TO pairs (0 to 254) separated by commas")
      ->type_name("A:B[,C:D...]")
      ->required();
  cmd.add_option_function<std::string>(
         "--images",
         [a](const std::string& text) {
           if (!ParseRange(text, &a->first, &a->last) || a->first < 1 || a->last < a->first)
             throw CLI::ValidationError("--images takes N-M or N, from 1 on: " + text);
         },
         "the images to recolour (default all)")
      ->type_name("N-M");
  cmd.add_option("-o,--output", a->out, "the shp file to write; may be SHP itself")
      ->type_name("OUT")
      ->required();
  return [a](Context& ctx) { return RunRemap(ctx, *a); };
}

}  // namespace kestrup::cli
