// PNG pictures through libpng: decoding any PNG into plain RGB with a mask of the
// fully transparent pixels, and encoding plain RGB as a 24-bit PNG. Files are handled by the
// caller (image_io), so that output goes through the same whole-or-nothing writer as bitmaps.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/file_output.h"
#include "core/status.h"
#include "core/working_state.h"

namespace kestrup::picture {

// False when the program was built without libpng (the Windows build): ".png" names are then
// refused with a message that says so.
bool PngSupported();

// A picture of width x height pixels, rows top-down, 3 bytes a pixel (red, green, blue).
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  // One byte a pixel in the same order, 1 where the pixel's alpha is 0; empty when the picture
  // has no transparency at all.
  std::vector<uint8_t> clear;

  size_t At(int col, int line) const {
    return (static_cast<size_t>(line) * static_cast<size_t>(width) + static_cast<size_t>(col)) * 3;
  }
};

struct PngDecodeResult {
  bool ok = false;
  bool tooLarge = false;  // the file is fine, but wider or higher than the limits
  int width = 0;          // from the file's header, also when too large
  int height = 0;
  std::string problem;  // why the file could not be read (libpng's words), when not ok
};

// Where a decoding takes its bytes from: fills `out` with up to `count` bytes of the file and
// returns how many it gave, fewer only at the end of the file (or when reading fails).
using PngReadFn = std::function<size_t(uint8_t* out, size_t count)>;

// Decodes a PNG file read in pieces from `read`: palette, grey and true-colour files of any bit
// depth, with or without alpha or a transparency chunk, interlaced or not. Colours are taken as
// stored (no gamma correction), 16-bit samples are cut to their high 8 bits. A picture wider than
// maxWidth or higher than maxHeight is refused before any pixel is decoded. Only the chunks that
// make the picture are handed to libpng (text, colour profiles and the like are skipped unread),
// and reading stops once the picture's last row is complete, so neither a huge extra chunk nor
// image data that inflates far beyond the picture costs memory or time.
PngDecodeResult DecodePng(const PngReadFn& read, int maxWidth, int maxHeight, RgbPicture* picture);

// Decodes a whole PNG file held in memory, as above.
PngDecodeResult DecodePng(const std::vector<uint8_t>& bytes, int maxWidth, int maxHeight,
                          RgbPicture* picture);

// The refusal of a PNG that could not be encoded for `name` (a file, or "-" for standard
// output): "Could not write png file NAME: PROBLEM." with the encoder's words.
inline Status PngEncodeFailure(const std::string& name, const std::string& problem) {
  return Status::Fail("Could not write png file " + name + ": " + problem + ".");
}

// Encodes the picture as an 8-bit RGB PNG (no alpha, no interlacing). Not ok, with
// PngEncodeFailure and libpng's words, when the picture is empty or libpng fails.
Status EncodePng(const RgbPicture& picture, std::vector<uint8_t>* bytes, const std::string& name);

// Encodes a width x height picture the same way straight into `out`, one row at a time, so that
// a large picture is never held whole: `fillRow(line, row)` puts the line's width x 3 bytes
// (red, green, blue) into `row`. Not ok as above, or with the sink's Failure when a write to
// `out` fails.
Status EncodePngRows(int width, int height, const std::function<void(int, uint8_t*)>& fillRow,
                     ByteSink& out, const std::string& name);

// A palette picture as the file stores it: one index a pixel, rows top-down, and its colour table.
struct IndexedPngPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;
  Palette table{};         // the PLTE; entries it does not reach are black
  std::bitset<256> clear;  // the indices whose transparency (tRNS) is 0
};

// Decodes a palette PNG (bit depth 1 to 8, interlaced or not) keeping its indices. A file of any
// other colour type is not decoded: `isPalette` is then false, and the result not ok with no
// problem named. Sizes are refused as DecodePng refuses them.
PngDecodeResult DecodeIndexedPng(const std::vector<uint8_t>& bytes, int maxWidth, int maxHeight,
                                 IndexedPngPicture* picture, bool* isPalette);

// Encodes an 8-bit palette PNG with all 256 colours of the table and a transparency chunk that
// makes the `clear` indices fully transparent. Not ok, as EncodePng, when it cannot.
Status EncodeIndexedPng(const IndexedPngPicture& picture, std::vector<uint8_t>* bytes,
                        const std::string& name);

}  // namespace kestrup::picture
