/*
 * Turns the sheet options of unpack into a layout choice, and converts sheets to and from BMP
 * bytes in memory. The options are bound to an UnpackSheetArgs, whose zeros and empty texts stand
 * for "not given"; once they are parsed, SheetChoiceOf checks the texts and builds the choice.
 * BitmapSheetBytes writes an index picture as an 8-bit or 24-bit bitmap, and DecodeBitmapSheet
 * reads a bitmap back into indices or RGB.
 */
#include "sheet_files.h"

#include "core/bmp_file.h"
#include "core/byte_source.h"
#include "core/palette_export.h"
#include "core/sheet_cut.h"

namespace kestrup::cli {
namespace {

// The sheet's indices as a picture in the colours they are shown with, index 255 in KeyColor.
class ShownSheet : public Canvas {
 public:
  // Packs the colours once, so GetPixel is a plain table lookup. The sheet is held by reference
  // and must outlive this canvas; `shown` may have no more than the 256 entries of packed_.
  ShownSheet(const IndexPicture& sheet, const Palette& shown) : sheet_(sheet) {
    for (size_t i = 0; i < shown.size(); ++i)
      packed_[i] = PackColor(i == kTransparent ? KeyColor : shown[i]);
  }
  int Width() const override { return sheet_.width; }
  int Height() const override { return sheet_.height; }
  // The view is read-only: a write is dropped and the sheet stays as it is.
  void SetPixel(int, int, uint32_t) override {}
  uint32_t GetPixel(int x, int y) const override { return packed_[sheet_.At(x, y)]; }

 private:
  const IndexPicture& sheet_;
  std::array<uint32_t, 256> packed_{};
};

}  // namespace

bool ParseCell(const std::string& text, int32_t* width, int32_t* height, std::string* problem) {
  // "64x48" splits into 64 and 48. The outputs are written only after both numbers have passed, so
  // a refusal leaves them untouched.
  const size_t x = text.find_first_of("xX");
  int32_t w = 0;
  int32_t h = 0;
  if (x == std::string::npos || !ParseInt32(text.substr(0, x), &w) ||
      !ParseInt32(text.substr(x + 1), &h) || w < 1 || h < 1 || w > kFrameWidth ||
      h > kFrameHeight) {
    *problem = "--cell must be WIDTHxHEIGHT, from 1x1 to 640x480: " + text;
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

void AddUnpackSheetOptions(CLI::App& cmd, UnpackSheetArgs* a) {
  AddInt32InRange(cmd, "--columns", &a->columns, 0, kMaxImages,
                  "cells a row of the sheet (default 0: about square)");
  cmd.add_option("--cell", a->cell, "the sheet's cell, at least the largest frame")
      ->type_name("WxH");
  AddInt32InRange(cmd, "--gap", &a->gap, 0, kMaxSheetSpace,
                  "transparent pixels between the sheet's cells (default 0)");
  AddInt32InRange(cmd, "--margin", &a->margin, 0, kMaxSheetSpace,
                  "transparent pixels around the cells (default 0)");
  cmd.add_option("--format", a->format,
                 "the sheet: sheet.png (png), or sheet.bmp of 24 bits (bmp) or 8 bits (bmp8)")
      ->type_name("png|bmp|bmp8");
}

bool UnpackSheetOptionsGiven(const UnpackSheetArgs& a) {
  // Judges by the values alone: an option typed with its default, such as --gap 0, reads as not
  // given.
  return a.columns != 0 || !a.cell.empty() || a.gap != 0 || a.margin != 0 || !a.format.empty();
}

std::optional<SheetLayoutChoice> SheetChoiceOf(const UnpackSheetArgs& a, std::string* problem) {
  SheetLayoutChoice choice;
  choice.columns = a.columns;
  choice.gap = a.gap;
  choice.margin = a.margin;
  // Without --cell the choice keeps its own default cell size.
  if (!a.cell.empty() && !ParseCell(a.cell, &choice.cellWidth, &choice.cellHeight, problem))
    return std::nullopt;
  if (a.format.empty() || a.format == "png") {
    choice.picture = "sheet.png";
  } else if (a.format == "bmp" || a.format == "bmp8") {
    // Both bitmap kinds share one file name, so the bit depth has to be taken from a.format.
    choice.picture = "sheet.bmp";
  } else {
    *problem = "--format must be png, bmp or bmp8: " + a.format;
    return std::nullopt;
  }
  return choice;
}

std::vector<uint8_t> BitmapSheetBytes(const IndexPicture& sheet, const Palette& shown,
                                      bool indexed) {
  MemorySink sink;
  if (indexed) {
    IndexedPicture picture;
    picture.width = sheet.width;
    picture.height = sheet.height;
    picture.indices = sheet.pixels;
    picture.table = shown;
    // Only the table entry changes; the pixels keep their transparent index.
    picture.table[kTransparent] = KeyColor;
    (void)WriteIndexedBmp(picture, sink);  // a memory sink takes every byte
  } else {
    (void)WriteCanvasBmp(ShownSheet(sheet, shown), sink);
  }
  // A member is not moved out by a plain return, so std::move saves copying the whole bitmap.
  return std::move(sink.bytes);
}

std::optional<Status> DecodeBitmapSheet(const std::vector<uint8_t>& bytes, const std::string& path,
                                        int maxWidth, int maxHeight, DecodedPicture* picture) {
  if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  ByteSource in = ByteSource::FromMemory(bytes);
  SheetPicture sheet;
  if (Status read = ReadBmpSheet(in, path, kMaxSheetPixels, &sheet); !read) return read;
  if (sheet.width > maxWidth || sheet.height > maxHeight)
    return Status::Fail(path + ": its size of " + std::to_string(sheet.width) + " x " +
                        std::to_string(sheet.height) + " pixels is larger than " +
                        std::to_string(maxWidth) + " x " + std::to_string(maxHeight) + ".");
  // First write to `picture`: nullopt and the refusals above leave it untouched.
  picture->width = sheet.width;
  picture->height = sheet.height;
  picture->indexed = sheet.indexed;
  // One form is filled, not both: indices with their table, or rgb.
  if (sheet.indexed) {
    picture->indices = std::move(sheet.indices);
    picture->table = sheet.table;
  } else {
    // A bitmap marks no pixel transparent but by the key colour, which stands for index 255.
    picture->rgb = std::move(sheet.rgb);
  }
  return Status::Ok();
}

}  // namespace kestrup::cli
