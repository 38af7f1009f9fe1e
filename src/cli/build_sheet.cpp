#include "build_sheet.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "core/bmp_file.h"
#include "core/byte_source.h"
#include "core/paths.h"
#include "core/sheet_cut.h"
#include "core/shp_build.h"
#include "core/shp_encoder.h"
#include "core/sprite_folder.h"
#include "picture/image_io.h"
#include "picture/png_file.h"
#include "sheet_files.h"

namespace kestrup::cli {

using namespace picture;
namespace {

// A sheet file is read whole; no sheet of kMaxCutSheetPixels comes near this.
constexpr long kMaxSheetFileBytes = 256L * 1024 * 1024;

// The whole file into `bytes`; refused when it is no regular file, does not open or is larger
// than the bound.
Status ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
  // A folder opens on some systems and seems to be of an endless size; a FIFO would be waited on.
  std::error_code error;
  if (!std::filesystem::is_regular_file(FsPath(path), error))
    return Status::Fail(PictureOpenFailedMessage(path));
  std::FILE* f = OpenUtf8File(path, "rb");
  if (!f) return Status::Fail(PictureOpenFailedMessage(path));
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size <= kMaxSheetFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  }
  std::fclose(f);
  if (!ok && size > kMaxSheetFileBytes)
    return Status::Fail("Cannot read " + path + ": the file is larger than 256 MiB.");
  if (!ok) return Status::Fail(PictureOpenFailedMessage(path));
  return Status::Ok();
}

// A PNG sheet: its colours (KeyColor where alpha is 0) and, for a palette PNG, its indices and
// colour table (KeyColor at every transparent index), as the picture import reads a PNG.
Status ReadPngSheet(const std::vector<uint8_t>& bytes, const std::string& path,
                    SheetPicture* sheet) {
  if (!PngSupported())
    return Status::Fail("This kestrup-cli was built without PNG support, so it cannot read " +
                        path + ".");
  const auto refuse = [&path](const PngDecodeResult& r) {
    return Status::Fail("Cannot read " + path + ": " + r.problem + ".");
  };
  // The size first, from the header alone, so that no picture is made before it is known.
  RgbPicture probe;
  const PngDecodeResult head = DecodePng(bytes, 0, 0, &probe);
  if (!head.tooLarge) return refuse(head);
  if (int64_t{head.width} * head.height > kMaxCutSheetPixels)
    return Status::Fail("Cannot read " + path + ": its size of " + std::to_string(head.width) +
                        " x " + std::to_string(head.height) + " pixels is more than the " +
                        std::to_string(kMaxCutSheetPixels) + " pixels a sheet may hold.");
  RgbPicture colours;
  const PngDecodeResult read = DecodePng(bytes, head.width, head.height, &colours);
  if (!read.ok) return refuse(read);
  sheet->width = colours.width;
  sheet->height = colours.height;
  sheet->rgb = std::move(colours.rgb);
  for (size_t i = 0; i < colours.clear.size(); ++i) {
    if (!colours.clear[i]) continue;
    sheet->rgb[i * 3] = KeyColor.r;
    sheet->rgb[i * 3 + 1] = KeyColor.g;
    sheet->rgb[i * 3 + 2] = KeyColor.b;
  }
  IndexedPngPicture indexed;
  bool isPalette = false;
  if (DecodeIndexedPng(bytes, head.width, head.height, &indexed, &isPalette).ok && isPalette) {
    sheet->indexed = true;
    sheet->indices = std::move(indexed.indices);
    for (size_t i = 0; i < indexed.table.size(); ++i)
      sheet->table[i] = indexed.clear[i] ? KeyColor : indexed.table[i];
  }
  return Status::Ok();
}

// The sheet, a PNG or a bitmap by its first bytes.
Status ReadSheet(const std::string& path, SheetPicture* sheet) {
  std::vector<uint8_t> bytes;
  if (Status read = ReadWhole(path, &bytes); !read) return read;
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, bytes.begin()))
    return ReadPngSheet(bytes, path, sheet);
  ByteSource in = ByteSource::FromBytes(std::move(bytes));
  return ReadBmpSheet(in, path, kMaxCutSheetPixels, sheet);
}

// True when both names lead to one file on the disk.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(FsPath(a), FsPath(b), error);
}

}  // namespace

bool SheetOptionsGiven(const SheetBuildArgs& a) {
  return !a.cell.empty() || a.columns != 0 || a.gap != 0 || a.margin != 0 || a.count != 0;
}

void AddSheetOptions(CLI::App& cmd, SheetBuildArgs* a) {
  cmd.add_option("--sheet", a->sheet, "cut one picture, a grid of cells, into the images")
      ->type_name("SHEET");
  cmd.add_option("--cell", a->cell, "the size of a cell of the sheet (with --sheet)")
      ->type_name("WxH");
  AddInt32InRange(cmd, "--columns", &a->columns, 0, kMaxImages,
                  "cells a row (default 0: as many as fit)");
  AddInt32InRange(cmd, "--gap", &a->gap, 0, kMaxSheetSpace, "pixels between two cells (default 0)");
  AddInt32InRange(cmd, "--margin", &a->margin, 0, kMaxSheetSpace,
                  "pixels before the first row and column (default 0)");
  AddInt32InRange(cmd, "--count", &a->count, 0, kMaxImages,
                  "images to cut (default 0: up to the last cell drawn in)");
}

int RunSheetBuild(Context& ctx, const SheetBuildArgs& a, const std::string& out, bool noFlash) {
  SheetGrid grid;
  if (a.cell.empty()) return UsageError(ctx, "--sheet needs --cell WxH");
  if (std::string problem; !ParseCell(a.cell, &grid.cellWidth, &grid.cellHeight, &problem))
    return UsageError(ctx, problem);
  grid.columns = a.columns;
  grid.gap = a.gap;
  grid.margin = a.margin;
  grid.count = a.count;
  if (SameFile(out, a.sheet))
    return Fail(ctx, "The output " + out + " is the sheet itself; choose another name.");

  SheetPicture sheet;
  if (Status read = ReadSheet(a.sheet, &sheet); !read)
    return FailReading(ctx, read.message, a.sheet);
  const SheetCells cells = LayOutSheetCells(sheet, grid);
  if (!cells.status) return Fail(ctx, "Cannot cut " + a.sheet + ": " + cells.status.message + ".");
  if (Status counted = CheckImageCount(static_cast<size_t>(cells.count)); !counted)
    return Fail(ctx, counted.message);

  std::vector<NewShpImage> images;
  CandidatePalette palette = FullCandidatePalette(ctx.state.FullPal, noFlash);
  for (int k = 0; k < cells.count; ++k) {
    // A cell with nothing in it (one --count asks for) is an image that shows nothing.
    if (CellIsEmpty(sheet, grid, cells.columns, k)) {
      images.push_back({EmptyImageRecord(ctx.state, grid.cellWidth, grid.cellHeight), 0});
      continue;
    }
    ImportSheetCell(ctx.state, sheet, grid, cells.columns, k);
    const Conversion conversion = ConvertBitmap(ctx.state, noFlash);
    if (!conversion.status) {
      return Fail(ctx, a.sheet + ", cell " + std::to_string(k + 1) + " (row " +
                           std::to_string(k / cells.columns + 1) + ", column " +
                           std::to_string(k % cells.columns + 1) +
                           "): " + conversion.status.message);
    }
    palette = conversion.palette;
    images.push_back({conversion.record, 0});
  }
  // Every image points to the one block at the end of the file.
  const Status written = WriteShpFile(images, {ListedBlock(palette)}, out);
  if (!written) return FailWriting(ctx, written, out);
  ctx.out << cells.count << " images from " << cells.columns << " columns of " << grid.cellWidth
          << " x " << grid.cellHeight << " cells\n";
  return kExitOk;
}

}  // namespace kestrup::cli
