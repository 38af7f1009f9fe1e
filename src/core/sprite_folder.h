// A shp file as a folder of pictures and a manifest, and back: what the manifest holds, the
// picture each image is unpacked to, and the record a picture is packed into.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "color_match.h"
#include "shp_format.h"
#include "sprite_file.h"
#include "status.h"

namespace kestrup {

// The manifest's file name in the folder, and the version of its layout.
inline constexpr const char* kManifestName = "sprites.json";
inline constexpr int kManifestFormat = 1;
// The file name of the sprite sheet.
inline constexpr const char* kSheetName = "sheet.png";

// Palette indices, rows top-down, one byte a pixel (255 transparent).
struct IndexPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  uint8_t At(int col, int line) const {
    return pixels[static_cast<size_t>(line) * static_cast<size_t>(width) +
                  static_cast<size_t>(col)];
  }
  uint8_t& At(int col, int line) {
    return pixels[static_cast<size_t>(line) * static_cast<size_t>(width) +
                  static_cast<size_t>(col)];
  }
  friend bool operator==(const IndexPicture&, const IndexPicture&) = default;
};

struct FolderImage {
  std::string picture;          // its picture's file name in the folder; empty: none
  ShpImageHeader header;        // the eight fields, as the file holds them
  int block = -1;               // the palette block (0-based); -1: shown with the full palette
  std::vector<uint8_t> record;  // kept when the picture cannot give it back; else empty
  int sameRecordAs = -1;        // the earlier image (0-based) that shared its record in the file
  int cellCol = -1;             // the top-left pixel of its cell in the sheet; -1: no cell
  int cellLine = -1;
};

struct FolderSheet {
  std::string picture;  // the sheet's file name
  int cellWidth = 0;
  int cellHeight = 0;
  int columns = 0;
  int block = -1;  // the palette the sheet is drawn in; -1: the full palette
  int gap = 0;     // transparent pixels between two cells
  int margin = 0;  // transparent pixels around the cells
};

struct SpriteFolder {
  int format = kManifestFormat;
  std::array<uint8_t, 4> magic{'1', '.', '1', '0'};
  std::vector<FolderImage> images;
  std::vector<SpriteBlock> blocks;  // entries and the images that use each
  std::optional<FolderSheet> sheet;
  // The order of records and blocks in the file, where it is not records in table order, then
  // the blocks (as after an append); empty otherwise.
  std::vector<FilePart> order;
};

// Whether the parts of a manifest fit together; the message names the first that does not:
// a block or shared record that does not exist, a block whose image list disagrees with the
// images, a picture name that is no plain file name, a cell outside the sheet, a sheet of more
// than kMaxSheetPixels.
Status CheckSpriteFolder(const SpriteFolder& folder);

// "0001.png": the number zero-padded to the width of the count, at least 4 digits.
std::string PictureName(int number, int count);

// The picture an image's export shows: its frame (cut to 640 x 480) as the viewer decodes it;
// nothing when the viewer refuses the image (Left or Top outside the window).
std::optional<IndexPicture> PictureOfRecord(const std::vector<uint8_t>& record);

struct PackedRecord {
  Status status;                // not ok: a picture larger than 640 x 480, or one with no opaque
                                // pixel whose box cannot come from its header
  std::vector<uint8_t> record;  // the 24 header bytes and the coded lines
  bool newBox = false;          // the header's box (and frame size) came from the picture
};

// The record of a picture for an image with `header`. A picture of the image's frame size whose
// opaque pixels all lie inside the header's box keeps the whole header (a negative Left or Top
// too); any other picture gets a new box from its opaque pixels and its own frame size, keeping
// XOffs and YOffs.
PackedRecord RecordOfPicture(const IndexPicture& picture, const ShpImageHeader& header);

// True when two records decode to the same indices at the same places, counting every pixel their
// codes reach (also beyond the 640 x 480 frame); index 255 counts as no pixel.
bool SameDecodedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// The folder form of a file: every image with its header, block and shared record, and the
// record kept where its picture cannot give it back. Pictures are named by PictureName; images
// the viewer refuses get none.
SpriteFolder FolderOfFile(const SpriteFile& file);

// The same one image at a time, for a file read with or without its records: FolderOfModel
// gives every image's header, block, share and picture name (from the headers alone), then
// UnpackImage, for every k, given the record image k is drawn from, keeps that record in the
// folder where its picture cannot give it back and returns the picture (nothing where the image
// has neither a picture nor a cell; LayOutSheet may come between the two). A call changes image k
// of the folder alone, so the images may be unpacked in any order, on several threads at once.
SpriteFolder FolderOfModel(const SpriteFile& file);
std::optional<IndexPicture> UnpackImage(SpriteFolder& folder, size_t k,
                                        const std::vector<uint8_t>& record);

// Packs a folder one image at a time, so that a front-end holds one image's picture and record
// at once (the records go where it keeps them) whatever the count. For each image a kept record
// serves while its picture shows what it shows; any other picture is packed by RecordOfPicture.
// Records shared in the file are shared again where they came out the same: only records that a
// later image may share are held here.
class FolderPacker {
 public:
  explicit FolderPacker(const SpriteFolder& folder);

  // Image k's step, for k = 0, 1, 2, ... in turn, given its picture (nothing where it has none).
  // On success `record` receives the record to store for image k, or nothing when image k shares
  // an earlier image's record. The message names the picture at fault.
  Status Add(size_t k, const std::optional<IndexPicture>& picture, std::vector<uint8_t>* record);
  // The same, with `fromPicture` made beforehand as RecordOfPicture(*picture, header of image k)
  // (on another thread, say); it serves wherever the step would make it.
  Status Add(size_t k, const std::optional<IndexPicture>& picture, std::vector<uint8_t>* record,
             PackedRecord&& fromPicture);

  // The file so far: every header, block and share, with no record bytes (the caller has them).
  const SpriteFile& model() const { return file_; }
  // The images (0-based) whose box came from their picture.
  const std::vector<int>& newBoxes() const { return newBoxes_; }

 private:
  Status AddMade(size_t k, const std::optional<IndexPicture>& picture, std::vector<uint8_t>* record,
                 const std::function<PackedRecord()>& make);

  const SpriteFolder& folder_;
  SpriteFile file_;
  std::vector<int> newBoxes_;
  std::vector<bool> sharedLater_;                  // a later image names this one's record
  std::vector<std::vector<uint8_t>> heldRecords_;  // the records of those, once made
};

// The file a folder packs into, given each image's picture, as FolderPacker makes it, with every
// record in memory.
struct PackedFile {
  Status status;
  SpriteFile file;
  std::vector<int> newBoxes;  // the images (0-based) whose box came from their picture
};
PackedFile PackFolder(const SpriteFolder& folder,
                      const std::vector<std::optional<IndexPicture>>& pictures);

// A sheet holds at most this many pixels (cells of 640 x 480 fit 218 of them).
inline constexpr int64_t kMaxSheetPixels = int64_t{1} << 26;

// Gives every image with a picture a cell of the sheet, in image order, in a grid about as many
// cells wide as high; each cell is as wide as the widest picture and as high as the highest.
// `block` is the palette the sheet is drawn in (-1: the full palette). Refused when no image has
// a picture or the sheet would hold more than kMaxSheetPixels.
Status LayOutSheet(SpriteFolder& folder, int block);

// The most pixels between or around a sheet's cells.
inline constexpr int kMaxSheetSpace = 8192;

// The grid unpack is asked for; a 0 keeps the choice above (the cell the largest frame, about as
// many columns as rows).
struct SheetLayoutChoice {
  std::string picture = kSheetName;
  int columns = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  int gap = 0;
  int margin = 0;
};
// The same grid with the choices made: `columns` cells a row, cells of the size chosen (refused
// when smaller than a frame), `gap` pixels between cells and `margin` around them.
Status LayOutSheet(SpriteFolder& folder, int block, const SheetLayoutChoice& choice);

// The size the sheet's cells need: one past the furthest cell's right and bottom edges (each
// cell's corner lies below 2^31, so the sums fit in 64 bits).
struct SheetExtent {
  int64_t width = 0;
  int64_t height = 0;
};
SheetExtent SheetExtentOf(const SpriteFolder& folder);
// The same for a folder CheckSpriteFolder accepts.
void SheetSize(const SpriteFolder& folder, int* width, int* height);

// A picture file's pixels as decoded: palette indices with the file's colour table, or colours.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  bool indexed = false;
  std::vector<uint8_t> indices;   // when indexed: one a pixel, rows top-down
  Palette table{};                // when indexed: the file's colour table
  std::bitset<256> clearIndices;  // when indexed: the indices the file draws fully transparent
  std::vector<uint8_t> rgb;       // otherwise: red, green, blue a pixel, rows top-down
  std::vector<uint8_t> clear;     // otherwise: 1 a pixel where fully transparent; empty: none
};

// The palette an image of the folder is shown with, and the indices a painted colour may be
// matched to: those its block lists, or the full palette's 0..254.
struct FolderPalette {
  Palette shown{};
  CandidateSet candidates;
};
FolderPalette PaletteOf(const SpriteFolder& folder, int block, const Palette& fullPal);

// The indices that the pixels of `file` from (col0, line0) on, `width` x `height` of them, stand
// for in an image shown in `own`, when the file was written in the colours of `drawn`; they go to
// the same place of `out`. A pixel keeps its index where the file's table still shows the colour
// `drawn` gives that index; else a colour that `drawn` gives an index stands for that index (the
// image's candidates first, then the lowest); any other colour was painted, and is matched to
// `own`'s candidates. Transparent pixels and KeyColor give 255.
void PictureIndices(const DecodedPicture& file, const Palette& drawn, const FolderPalette& own,
                    int col0, int line0, int width, int height, IndexPicture* out);

// The indices of a whole picture of an image shown (and unpacked) in `palette`.
IndexPicture IndicesOf(const DecodedPicture& file, const FolderPalette& palette);

// The sheet's indices, each cell's pixels for its own image, the sheet drawn in the palette the
// manifest names; pixels outside every cell are transparent. Refused, naming the image, when a
// cell lies outside the sheet.
Status SheetIndices(const SpriteFolder& folder, const DecodedPicture& sheet, const Palette& fullPal,
                    IndexPicture* indices);

// Puts a picture into the sheet at its image's cell.
void PutInCell(IndexPicture& sheet, const FolderImage& image, const IndexPicture& picture);

// The picture in image k's cell: the size of its frame (as its header gives it) from the cell's
// top-left pixel. Refused, naming the image, when the cell has an opaque pixel outside that size
// or the sheet does not reach over the whole cell.
Status CutCell(const IndexPicture& sheet, const SpriteFolder& folder, size_t k,
               IndexPicture* picture);

}  // namespace kestrup
