/*
 * Decides what a palette command's output name and --format value ask for, and writes the palette
 * files and swatches among them. ResolvePaletteTarget tries a palette file first, then a swatch,
 * then the grid picture, and fills a PaletteTarget. WritePaletteOutput takes that target, builds
 * the whole output in memory, and only then hands it to the Context for standard output or writes
 * it to the named file.
 */
#include "palette_output.h"

#include <filesystem>
#include <vector>

#include "core/file_output.h"
#include "core/paths.h"
#include "core/status.h"
#include "picture/image_io.h"
#include "picture/png_file.h"

namespace kestrup::cli {

using namespace picture;
namespace {

constexpr const char* kStdout = "-";

// The GIMP palette's name: the file's own name without its extension.
std::string PaletteName(const std::string& path) {
  // Without this test the palette would be named "-", the stem of that path.
  if (path == kStdout) return "Kestrup";
  // Only the last extension goes: "art/sunset.v2.gpl" gives "sunset.v2". A path ending in a
  // separator has an empty stem and takes the fallback.
  const std::string stem = Utf8Path(FsPath(path).stem());
  return stem.empty() ? "Kestrup" : stem;
}

// The swatch of `shown` as an 8-bit bitmap or a palette PNG (index 255 transparent) in `bytes`.
Status EncodeSwatch(const Palette& shown, PictureFormat format, const std::string& name,
                    std::vector<uint8_t>* bytes) {
  const IndexedPicture swatch = PaletteSwatch(shown);
  if (format == PictureFormat::kBmp) {
    MemorySink sink;
    if (Status written = WriteIndexedBmp(swatch, sink); !written) return written;
    *bytes = std::move(sink.bytes);
    return Status::Ok();
  }
  // Checked after the BMP branch, since a .bmp swatch needs no PNG support.
  if (!PngSupported())
    return Status::Fail("This kestrup-cli was built without PNG support, so it cannot use " + name +
                        "; use a .bmp name instead.");
  IndexedPngPicture picture;
  picture.width = swatch.width;
  picture.height = swatch.height;
  picture.indices = swatch.indices;
  picture.table = swatch.table;
  picture.clear.set(kTransparentIndex);
  return EncodeIndexedPng(picture, bytes, name);
}

}  // namespace

std::optional<PaletteTarget> ResolvePaletteTarget(const std::string& path,
                                                  const std::string& format, std::string* problem) {
  PaletteTarget target;
  // A --format word wins over the extension: "gpl" with out.pal gives a GIMP palette. With no
  // word, "-" has no extension to go by and falls through to ResolvePicture.
  if (std::optional<PaletteFileFormat> file =
          format.empty() ? (path == kStdout ? std::nullopt : PaletteFormatOfName(path))
                         : PaletteFormatOfWord(format)) {
    target.kind = PaletteTarget::Kind::kFile;
    target.file = *file;
    // Set for palette files too, because WritePaletteOutput reads the path from here for each
    // kind.
    target.picture.path = path;
    return target;
  }
  if (format == "swatch") {
    target.kind = PaletteTarget::Kind::kSwatch;
    target.picture.path = path;
    target.picture.format = PictureFormat::kPng;
    if (path == kStdout) return target;
    const std::optional<PictureFormat> picture = FormatOfName(path);
    if (!picture) {
      *problem = "a swatch is a .png or .bmp picture: give a name ending in .png or .bmp";
      return std::nullopt;
    }
    target.picture.format = *picture;
    return target;
  }
  std::string pictureProblem;
  // The kind stays kGrid from here on. ResolvePicture's own reason is dropped in favour of one
  // that also lists the palette words.
  std::optional<PictureTarget> picture = ResolvePicture(path, format, &pictureProblem);
  if (!picture) {
    *problem = format.empty()
                   ? "cannot tell what to write to " + path +
                         ": give a name ending in .pal, .gpl, .act, .txt, .bmp or .png, or "
                         "--format pal|gpl|act|txt|swatch|bmp|png"
                   : "--format must be pal, gpl, act, txt, swatch, bmp or png: " + format;
    return std::nullopt;
  }
  target.picture = *picture;
  return target;
}

// Any kind but kFile is encoded as a swatch, so a kGrid target must not be passed in.
Status WritePaletteOutput(Context& ctx, const Palette& palette, const PaletteTarget& target) {
  const std::string& path = target.picture.path;
  std::vector<uint8_t> bytes;
  if (target.kind == PaletteTarget::Kind::kFile) {
    // The JASC file is Kestrup's own palette file: it keeps every entry as held, so that loading
    // it restores the palette; a paint program's file carries the colours as images show them.
    const Palette colours =
        target.file == PaletteFileFormat::kJasc ? palette : ShownPalette(palette);
    bytes = PaletteFileBytes(colours, target.file, PaletteName(path));
  } else if (Status encoded =
                 EncodeSwatch(ShownPalette(palette), target.picture.format, path, &bytes);
             !encoded) {
    return encoded;
  }
  // Nothing is printed here: the bytes, even of a text palette, are left in ctx.picture with the
  // flag set.
  if (path == kStdout) {
    ctx.picture = std::move(bytes);
    ctx.pictureToStdout = true;
    return Status::Ok();
  }
  // Reached only once encoding has succeeded, so a failed encoding leaves an existing file
  // untouched.
  return WriteBytesWhole(path, bytes, FormatMessage("Could not open file %s.", path),
                         Durability::kCached);
}

}  // namespace kestrup::cli
