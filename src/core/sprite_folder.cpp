/*
 * Turns a sprite file's images into indexed pictures, one per image or as cells of one sheet, and
 * codes such pictures back into records. Going out, the model gives a folder of headers, palettes
 * and sharing; every record is then decoded, and its bytes are kept where coding the picture again
 * would not bring back the same pixels. Coming back, colours become palette indices, a sheet is
 * cut into its cells, and FolderPacker builds the records image by image from the first. The
 * functions after CheckSpriteFolder index blocks, owners and sheets without testing them, so a
 * folder has to pass it before it is packed.
 */
#include "sprite_folder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "shp_encoder.h"

namespace kestrup {
namespace {

// One pixel a record's codes put down, in frame coordinates (after the shift of a negative Left
// or Top).
struct DecodedPixel {
  // The coordinates are 64-bit because no frame bounds them: long rows of skips and runs can carry
  // a column far past the picture.
  int64_t line = 0;
  int64_t col = 0;
  uint8_t index = 0;
  friend bool operator==(const DecodedPixel&, const DecodedPixel&) = default;
};

// Walks the pixels other than 255 that a record's codes put down, read as the decoder reads them
// (the first code always carried out, the end of the record ending it), with no frame to cut
// them. Codes only move right within a line and lines only move down, so the pixels come in
// order and none comes twice.
class PixelWalker {
 public:
  // Only positions are set up here; no code is read before the first call of Next.
  explicit PixelWalker(const std::vector<uint8_t>& record) : record_(record) {
    const ShpImageHeader h = HeaderOfRecord(record);
    line_ = h.Top < 0 ? 0 : h.Top;
    lastLine_ = h.Top < 0 ? static_cast<int64_t>(h.Bottom) - h.Top : h.Bottom;
    startCol_ = h.Left < 0 ? 0 : h.Left;
    col_ = startCol_;
  }

  // The next pixel; false once the record has no more.
  bool Next(DecodedPixel* pixel) {
    // Skips, line ends and codes with nothing but transparent pixels yield nothing, so the loop
    // reads on until a pixel turns up or the codes are over.
    for (;;) {
      // Pixels left of the code under way: a run repeats one index, a literal reads each.
      while (left_ > 0) {
        --left_;
        // A literal cut off by the end of the record reads -1 here, as does a run whose index byte
        // is missing. Such pixels still move the column but are not reported.
        const int v = literal_ ? NextByte() : runIndex_;
        const int64_t col = col_++;
        if (v >= 0 && v != kTransparent) {
          *pixel = {line_, col, static_cast<uint8_t>(v)};
          return true;
        }
      }
      if (ended_ || !NextCode()) return false;
    }
  }

 private:
  // Gives -1 past the end, which no stored byte can equal, so a truncated record ends the walk
  // without reading outside it.
  int NextByte() { return at_ < record_.size() ? record_[at_++] : -1; }

  // Reads one code; false at the end of the record or past the last line.
  bool NextCode() {
    // The test follows every code: the line is checked before the next code is read.
    if (started_ && line_ > lastLine_) return false;
    started_ = true;
    const int c = NextByte();
    if (c < 0) {
      ended_ = true;
      return false;
    }
    // The skip and line end codes have to be tested before the parity of c, or they would be taken
    // for a run or a literal.
    if (c == kSkipCode) {
      // If the record ends before the distance, NextByte gives -1; taking 0 instead keeps the
      // column from moving left, which would break the order the pixels come in.
      col_ += std::max(NextByte(), 0);
    } else if (c == kEndOfLine) {
      ++line_;
      col_ = startCol_;
    } else if (c % 2 == 0) {
      // A run of n pixels is stored as the code 2n and one index byte.
      runIndex_ = NextByte();
      literal_ = false;
      left_ = c / 2;
    } else {
      // A literal of n pixels is stored as 2n + 1 and n index bytes. The bytes are not read here
      // but one by one in Next.
      literal_ = true;
      left_ = c / 2;
    }
    return true;
  }

  // A reference, not a copy: the record must outlive the walker and stay unchanged while it is
  // walked.
  const std::vector<uint8_t>& record_;
  // The codes start right behind the header, so a record with nothing after it yields no pixel.
  size_t at_ = kImageHeaderSize;
  int64_t line_ = 0;
  int64_t lastLine_ = 0;
  int64_t startCol_ = 0;
  int64_t col_ = 0;
  int left_ = 0;
  int runIndex_ = 0;
  bool literal_ = false;
  // Lets the first code through even when the box is upside down: with Top 5 and Bottom 2, line_
  // is past lastLine_ from the start.
  bool started_ = false;
  bool ended_ = false;
};

// The frame size an image's export has: its frame cut to 640 x 480.
int PictureWidth(const ShpImageHeader& h) { return std::clamp(h.LastCol + 1, 0, kFrameWidth); }
// The header stores the last line, not the count: 99 gives 100 lines, 600 is cut to 480, and a
// negative value gives 0, which PictureOfRecord takes as no picture.
int PictureHeight(const ShpImageHeader& h) { return std::clamp(h.LastLine + 1, 0, kFrameHeight); }

// A box in frame coordinates, inclusive.
struct Box {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where the header's box lies in the decoded frame: a negative Left or Top shifts it to 0.
Box FrameBoxOf(const ShpImageHeader& h) {
  Box b;
  b.left = h.Left < 0 ? 0 : h.Left;
  b.top = h.Top < 0 ? 0 : h.Top;
  // Right keeps its distance from Left when the box is shifted: Left -3 and Right 10 become 0 and
  // 13. The value is widened before the subtraction so that extreme header values do not overflow.
  b.right = static_cast<int64_t>(h.Right) - h.Left + b.left;
  b.bottom = static_cast<int64_t>(h.Bottom) - h.Top + b.top;
  return b;
}

// The edges are inclusive, so the last column allowed is kFrameWidth - 1. A box whose right or
// bottom edge comes before its left or top edge is refused too.
bool BoxFitsFrame(const Box& b) {
  return b.left >= 0 && b.left <= b.right && b.right < kFrameWidth && b.top >= 0 &&
         b.top <= b.bottom && b.bottom < kFrameHeight;
}

// The box of the opaque pixels, or nothing when every pixel is transparent.
std::optional<Box> OpaqueBox(const IndexPicture& p) {
  std::optional<Box> box;
  for (int line = 0; line < p.height; ++line) {
    for (int col = 0; col < p.width; ++col) {
      if (p.At(col, line) == kTransparent) continue;
      // Lines are scanned from the top, so the first opaque pixel fixes the top for good; later
      // ones can only widen the sides or move the bottom down.
      if (!box) box = Box{col, line, col, line};
      box->left = std::min<int64_t>(box->left, col);
      box->right = std::max<int64_t>(box->right, col);
      box->bottom = line;
    }
  }
  return box;
}

bool Inside(const Box& inner, const Box& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// The encoder reads its pixels from a frame of the working state; one scratch state serves every
// picture a thread encodes (each thread has its own, since pictures are unpacked on several at
// once). Its frame is all transparent between two pictures, so that only a picture's own pixels
// are ever written and cleared again.
WorkingState& ScratchState() {
  const auto make = [] {
    auto fresh = std::make_unique<WorkingState>();
    fresh->ShpFrame.fill(kTransparent);
    return fresh;
  };
#ifdef _WIN32
  // The thread library linked into the Windows programs crashes when a worker thread that ends
  // runs thread_local destructors, so there each thread's scratch state goes with the process.
  thread_local WorkingState& state = *make().release();
  return state;
#else
  thread_local const std::unique_ptr<WorkingState> state = make();
  return *state;
#endif
}

// The header bytes, then lines box.top..box.bottom of the picture coded from box.left to
// box.right (frame coordinates; the box lies inside the frame).
std::vector<uint8_t> EncodePicture(const IndexPicture& p, const ShpImageHeader& header,
                                   const Box& box) {
  WorkingState& state = ScratchState();
  // Filling and clearing go through the same loops, so exactly the pixels that were written are
  // wiped again.
  const auto put = [&state, &p](bool clear) {
    for (int col = 0; col < p.width; ++col)
      for (int line = 0; line < p.height; ++line)
        state.FramePixel(col, line) = clear ? kTransparent : p.At(col, line);
  };
  put(false);
  // The encoder gets the box as it lies in the frame, while the record starts with the header as
  // given. A header with Left -3 thus keeps its -3, although its pixels are read from column 0 on.
  ShpImageHeader frameBox;
  frameBox.Left = static_cast<int32_t>(box.left);
  frameBox.Top = static_cast<int32_t>(box.top);
  frameBox.Right = static_cast<int32_t>(box.right);
  frameBox.Bottom = static_cast<int32_t>(box.bottom);
  const std::array<uint8_t, kImageHeaderSize> head = HeaderBytes(header);
  std::vector<uint8_t> record(head.begin(), head.end());
  std::array<uint8_t, kLineBufferSize> codes{};
  // The box may reach past the picture's own size; there the encoder finds the transparent pixels
  // of the scratch frame.
  for (int64_t line = box.top; line <= box.bottom; ++line) {
    const int n = EncodeLine(state, frameBox, static_cast<int>(line), codes.data());
    record.insert(record.end(), codes.begin(), codes.begin() + n);
  }
  // Without this, a smaller picture coded next on the same thread would pick up leftovers of this
  // one wherever its box reaches past its edges.
  put(true);
  return record;
}

// A record with its 24 header bytes taken from `header`.
std::vector<uint8_t> WithHeader(const std::vector<uint8_t>& record, const ShpImageHeader& header) {
  const std::array<uint8_t, kImageHeaderSize> head = HeaderBytes(header);
  std::vector<uint8_t> out(head.begin(), head.end());
  if (record.size() > head.size())
    out.insert(out.end(), record.begin() + kImageHeaderSize, record.end());
  return out;
}

// Separators and colons could lead out of the folder, and a zero byte would cut the name short
// wherever it is passed on as a C string.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos;
}

// Messages count images from 1 while the code counts from 0, so k = 0 reads "image 1".
std::string ImageText(size_t k) { return "image " + std::to_string(k + 1); }

}  // namespace

// Stops at the first fault found. Numbers are range-checked before they are used as an index, so
// the order of the tests matters.
Status CheckSpriteFolder(const SpriteFolder& folder) {
  const auto fail = [](std::string text) { return Status::Fail(std::move(text)); };
  if (folder.images.empty()) return fail("it lists no images");
  if (folder.images.size() > static_cast<size_t>(kMaxImages))
    return fail("it lists " + TooManyImagesText(folder.images.size()));
  const int blocks = static_cast<int>(folder.blocks.size());
  // Gathers, for each palette, the images that name it, in ascending order because k only goes up.
  std::vector<std::vector<int>> users(folder.blocks.size());
  for (size_t k = 0; k < folder.images.size(); ++k) {
    const FolderImage& image = folder.images[k];
    // A block of -1 is valid and means that the image names no palette of the folder.
    if (image.block < -1 || image.block >= blocks)
      return fail(ImageText(k) + " names palette " + std::to_string(image.block + 1) +
                  ", which does not exist");
    if (image.block >= 0) users[static_cast<size_t>(image.block)].push_back(static_cast<int>(k));
    // The owner has to come earlier because FolderPacker looks up its finished entry when it
    // reaches the sharing image.
    if (image.sameRecordAs >= static_cast<int>(k) || image.sameRecordAs < -1)
      return fail(ImageText(k) + " shares the record of image " +
                  std::to_string(image.sameRecordAs + 1) + ", which is not an earlier image");
    if (!image.picture.empty() && !IsPlainFileName(image.picture))
      return fail(ImageText(k) + " names the picture \"" + image.picture +
                  "\", which is not a plain file name in the folder");
    if (folder.sheet) {
      const FolderSheet& s = *folder.sheet;
      const bool hasCell = image.cellCol >= 0 && image.cellLine >= 0;
      // Cells lie on the grid: after the margin, one every cell and gap.
      const int64_t col = int64_t{image.cellCol} - s.margin;
      const int64_t line = int64_t{image.cellLine} - s.margin;
      // The sheet's own sizes are checked only after this loop, so cell width and gap could still
      // add up to 0 here; at least 1 keeps the remainder and the division below defined.
      const int64_t across = std::max(int64_t{s.cellWidth} + s.gap, int64_t{1});
      const int64_t down = std::max(int64_t{s.cellHeight} + s.gap, int64_t{1});
      // With a margin of 2, cells 10 wide and a gap of 1, cells start at columns 2, 13 and 24.
      // Column 13 gives (13 - 2) / 11 = 1, the second cell, which needs a sheet of at least two
      // columns.
      if (hasCell && (col < 0 || line < 0 || col % across != 0 || line % down != 0 ||
                      col / across >= s.columns))
        return fail(ImageText(k) + "'s cell is not a cell of the sheet");
    }
  }
  // The layout may leave parts out; it fails only on a part that does not exist or that it names
  // twice.
  std::vector<bool> recordSeen(folder.images.size()), blockSeen(folder.blocks.size());
  for (const FilePart& part : folder.order) {
    const auto i = static_cast<size_t>(part.index);
    // An image that shares a record has none of its own to place, so the layout may name only the
    // image that holds it.
    const bool known = part.index >= 0 &&
                       (part.block ? i < folder.blocks.size()
                                   : i < folder.images.size() && folder.images[i].sameRecordAs < 0);
    const std::string name =
        (part.block ? "palette " : "the record of image ") + std::to_string(part.index + 1);
    if (!known) return fail("the layout names " + name + ", which does not exist");
    std::vector<bool>& seen = part.block ? blockSeen : recordSeen;
    if (seen[i]) return fail("the layout names " + name + " twice");
    seen[i] = true;
  }
  // The lists are compared as they stand, so order counts: a palette named by images 0 and 4 must
  // list 0 and then 4.
  for (size_t b = 0; b < folder.blocks.size(); ++b)
    if (folder.blocks[b].images != users[b])
      return fail("palette " + std::to_string(b + 1) +
                  " lists other images than those that name it");
  if (folder.sheet) {
    const FolderSheet& s = *folder.sheet;
    if (!IsPlainFileName(s.picture))
      return fail("the sheet \"" + s.picture + "\" is not a plain file name in the folder");
    if (s.cellWidth < 1 || s.cellWidth > kFrameWidth || s.cellHeight < 1 ||
        s.cellHeight > kFrameHeight || s.columns < 1)
      return fail("the sheet's cells must be 1 x 1 to 640 x 480 pixels, in at least one column");
    if (s.block < -1 || s.block >= blocks)
      return fail("the sheet names palette " + std::to_string(s.block + 1) +
                  ", which does not exist");
    // Measured last, when every cell is known to lie on the grid and the cell size is within its
    // limits.
    const SheetExtent extent = SheetExtentOf(folder);
    if (extent.width * extent.height > kMaxSheetPixels)
      return fail("the sheet's cells reach over " + std::to_string(extent.width) + " x " +
                  std::to_string(extent.height) + " pixels, more than " +
                  std::to_string(kMaxSheetPixels));
  }
  return Status::Ok();
}

std::string PictureName(int number, int count) {
  // Padding to the width of the count makes the names sort by number: image 7 of 120 becomes
  // 0007.png, and image 7 of 12345 becomes 00007.png.
  const int width = std::max(4, static_cast<int>(std::to_string(count).size()));
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*d", width, number);
  return std::string(digits) + ".png";
}

std::optional<IndexPicture> PictureOfRecord(const std::vector<uint8_t>& record) {
  const ShpImageHeader h = HeaderOfRecord(record);
  // The header alone decides whether there is a picture; the codes are not looked at before that.
  if (!InViewerWindow(h)) return std::nullopt;
  IndexPicture p;
  p.width = PictureWidth(h);
  p.height = PictureHeight(h);
  if (p.width <= 0 || p.height <= 0) return std::nullopt;
  // The walker reports no transparent pixels, so the picture has to start out transparent
  // everywhere.
  p.pixels.assign(static_cast<size_t>(p.width) * static_cast<size_t>(p.height), kTransparent);
  PixelWalker walker(record);
  // The walker knows no frame, so pixels right of or below the picture are dropped here. Its
  // columns and lines start at 0 or more and only grow, so no lower test is needed.
  for (DecodedPixel px; walker.Next(&px);)
    if (px.col < p.width && px.line < p.height)
      p.At(static_cast<int>(px.col), static_cast<int>(px.line)) = px.index;
  return p;
}

// Keeps the header unchanged if the picture still suits it; otherwise it draws a new box around
// the opaque pixels and sets newBox.
PackedRecord RecordOfPicture(const IndexPicture& picture, const ShpImageHeader& header) {
  PackedRecord packed;
  // The picture is copied into the scratch state's frame, so it must not be larger than that
  // frame.
  if (picture.width < 1 || picture.height < 1 || picture.width > kFrameWidth ||
      picture.height > kFrameHeight) {
    packed.status =
        Status::Fail("its size of " + std::to_string(picture.width) + " x " +
                     std::to_string(picture.height) + " pixels is not within 1 x 1 to 640 x 480");
    return packed;
  }
  const std::optional<Box> opaque = OpaqueBox(picture);
  const Box kept = FrameBoxOf(header);
  const bool sameSize =
      picture.width == PictureWidth(header) && picture.height == PictureHeight(header);
  // The old box is good as long as no opaque pixel lies outside it: for a box of columns 10 to 20,
  // a pixel painted at column 25 leads to a new box, while one erased at column 20 does not.
  if (sameSize && BoxFitsFrame(kept) && (!opaque || Inside(*opaque, kept))) {
    packed.record = EncodePicture(picture, header, kept);
    return packed;
  }
  // With neither a usable old box nor an opaque pixel to draw a new one around, there is nothing
  // to code.
  if (!opaque) {
    packed.status =
        Status::Fail("it has no opaque pixel, and its size or its header gives no box to keep");
    return packed;
  }
  // Header fields other than the frame size and the box carry over. The new Left and Top are never
  // negative, so here the header's box and the frame's box are the same.
  ShpImageHeader fresh = header;
  fresh.LastLine = picture.height - 1;
  fresh.LastCol = picture.width - 1;
  fresh.Left = static_cast<int32_t>(opaque->left);
  fresh.Top = static_cast<int32_t>(opaque->top);
  fresh.Right = static_cast<int32_t>(opaque->right);
  fresh.Bottom = static_cast<int32_t>(opaque->bottom);
  packed.record = EncodePicture(picture, fresh, *opaque);
  packed.newBox = true;
  return packed;
}

// The walkers yield pixels in a fixed order, so comparing them in step is enough. Pixels outside
// the frame count as well, and records that split their runs differently can still be equal.
bool SameDecodedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a == b) return true;
  PixelWalker x(a), y(b);
  DecodedPixel p, q;
  for (;;) {
    const bool more = x.Next(&p);
    // One record ran out of pixels before the other.
    if (more != y.Next(&q)) return false;
    if (!more) return true;
    if (!(p == q)) return false;
  }
}

// Takes over the structure only: no record is decoded or copied, which is left to UnpackImage.
SpriteFolder FolderOfModel(const SpriteFile& file) {
  SpriteFolder folder;
  folder.magic = file.magic;
  for (const SpriteBlock& block : file.blocks) {
    SpriteBlock& b = folder.blocks.emplace_back();
    b.entries = block.entries;
    b.images = block.images;
  }
  const int count = static_cast<int>(file.images.size());
  for (size_t k = 0; k < file.images.size(); ++k) {
    const SpriteImage& image = file.images[k];
    FolderImage& out = folder.images.emplace_back();
    out.header = image.header;
    out.block = image.block;
    out.sameRecordAs = image.sameRecordAs;
    // Whether the viewer shows the image depends on its header alone.
    if (InViewerWindow(image.header) && PictureWidth(image.header) > 0 &&
        PictureHeight(image.header) > 0)
      out.picture = PictureName(static_cast<int>(k) + 1, count);
  }
  // The order is noted only where it is not the one a file gets without it.
  std::vector<FilePart> plain;
  // The plain order is the records by image number, then the palettes. If the second of three
  // images shares the first one's record, it is records 0 and 2 followed by the palettes.
  for (size_t k = 0; k < file.images.size(); ++k)
    if (file.images[k].sameRecordAs < 0) plain.push_back(FilePart{false, static_cast<int>(k)});
  for (size_t b = 0; b < file.blocks.size(); ++b)
    plain.push_back(FilePart{true, static_cast<int>(b)});
  if (std::vector<FilePart> parts = PartsInFileOrder(file); parts != plain)
    folder.order = std::move(parts);
  return folder;
}

// Decodes image k and, as a side effect, stores the record's bytes in the folder if the picture
// alone could not replace them.
std::optional<IndexPicture> UnpackImage(SpriteFolder& folder, size_t k,
                                        const std::vector<uint8_t>& record) {
  FolderImage& image = folder.images[k];
  std::optional<IndexPicture> picture = PictureOfRecord(record);
  // Whether a record must be kept is worked out once, with the image that holds it; a shared
  // record is kept there.
  if (image.sameRecordAs < 0) {
    bool rebuilds = false;
    if (picture) {
      // A trial run of the way back. The bytes are kept if there is no picture, if coding fails or
      // needs a new box, or if pixels differ: one at column 700 is cut from the picture, but the
      // comparison still sees it.
      const PackedRecord packed = RecordOfPicture(*picture, image.header);
      rebuilds = packed.status && !packed.newBox && SameDecodedPixels(record, packed.record);
    }
    if (!rebuilds) image.record = record;
  }
  // A sheet's image has a cell in place of its picture's name.
  if (image.picture.empty() && image.cellCol < 0) picture.reset();
  return picture;
}

SpriteFolder FolderOfFile(const SpriteFile& file) {
  SpriteFolder folder = FolderOfModel(file);
  // The pictures are thrown away; the call is made for the records it leaves in the folder.
  for (size_t k = 0; k < file.images.size(); ++k) (void)UnpackImage(folder, k, file.RecordOf(k));
  return folder;
}

FolderPacker::FolderPacker(const SpriteFolder& folder)
    : folder_(folder), sharedLater_(folder.images.size()), heldRecords_(folder.images.size()) {
  file_.magic = folder.magic;
  file_.order = folder.order;
  for (const SpriteBlock& block : folder.blocks) {
    SpriteBlock& b = file_.blocks.emplace_back();
    // The palette's list of images is left empty here, because AddMade fills it as the images come
    // in.
    b.entries = block.entries;
  }
  for (const FolderImage& image : folder.images)
    if (image.sameRecordAs >= 0) sharedLater_[static_cast<size_t>(image.sameRecordAs)] = true;
}

Status FolderPacker::Add(size_t k, const std::optional<IndexPicture>& picture,
                         std::vector<uint8_t>* record) {
  // The picture is coded only if AddMade asks for it, so an image whose kept record still fits
  // costs no encoding.
  return AddMade(k, picture, record,
                 [&] { return RecordOfPicture(*picture, folder_.images[k].header); });
}

Status FolderPacker::Add(size_t k, const std::optional<IndexPicture>& picture,
                         std::vector<uint8_t>* record, PackedRecord&& fromPicture) {
  // Moving the record out is fine because AddMade calls this at most once.
  return AddMade(k, picture, record, [&] { return std::move(fromPicture); });
}

// Must be called for k = 0, 1, 2 and so on without gaps, since each call appends one image to the
// model and its number is taken to be k. The failures return before the model is touched.
Status FolderPacker::AddMade(size_t k, const std::optional<IndexPicture>& picture,
                             std::vector<uint8_t>* record,
                             const std::function<PackedRecord()>& make) {
  record->clear();
  const FolderImage& image = folder_.images[k];
  const auto label = [this, &image, k] {
    if (folder_.sheet && image.cellCol >= 0)
      return folder_.sheet->picture + ", the cell of " + ImageText(k);
    return image.picture.empty() ? ImageText(k) : image.picture;
  };
  const int owner = image.sameRecordAs;
  // A record shared in the file is kept once, with the image that held it.
  const std::vector<uint8_t>& kept = !image.record.empty() || owner < 0
                                         ? image.record
                                         : folder_.images[static_cast<size_t>(owner)].record;
  std::vector<uint8_t> made;
  // The codes may come from the owner, but the header is always this image's own.
  if (!kept.empty()) made = WithHeader(kept, image.header);
  // Kept bytes win while they decode to the very picture given, so what a picture cannot show
  // survives. A changed picture is coded afresh, and without a picture the kept bytes are used
  // unseen.
  if (picture && (made.empty() || PictureOfRecord(made) != picture)) {
    PackedRecord fromPicture = make();
    if (!fromPicture.status) return Status::Fail(label() + ": " + fromPicture.status.message + ".");
    made = std::move(fromPicture.record);
    if (fromPicture.newBox) newBoxes_.push_back(static_cast<int>(k));
  }
  if (made.empty())
    return Status::Fail(label() + ": " + ImageText(k) +
                        " has neither a picture nor a kept record.");
  SpriteImage& out = file_.images.emplace_back();
  // Read back from the record rather than from the folder, since a new box changes the header.
  out.header = HeaderOfRecord(made);
  out.block = image.block;
  if (image.block >= 0)
    file_.blocks[static_cast<size_t>(image.block)].images.push_back(static_cast<int>(k));
  // Images that shared a record share it again where they came out the same.
  if (owner >= 0) {
    const auto o = static_cast<size_t>(owner);
    // Follows the owner to the image that really holds the bytes: if image 4 names image 2, and
    // that came out sharing with image 0, the holder is 0. Sharing in the model is therefore never
    // more than one step deep.
    const size_t holder =
        file_.images[o].sameRecordAs < 0 ? o : static_cast<size_t>(file_.images[o].sameRecordAs);
    // Header and codes must both match. The caller's record then stays empty, as it was cleared at
    // the start; if one of the two pictures was edited, the image gets a record of its own
    // instead.
    if (heldRecords_[holder] == made) {
      out.sameRecordAs = static_cast<int>(holder);
      return Status::Ok();
    }
  }
  // A copy is held only for images that later ones name, because the bytes themselves are moved to
  // the caller next.
  if (sharedLater_[k]) heldRecords_[k] = made;
  *record = std::move(made);
  return Status::Ok();
}

// Needs one entry in pictures for each image, empty where there is none. At the first failure it
// returns the status without a file.
PackedFile PackFolder(const SpriteFolder& folder,
                      const std::vector<std::optional<IndexPicture>>& pictures) {
  PackedFile packed;
  FolderPacker packer(folder);
  std::vector<std::vector<uint8_t>> records(folder.images.size());
  for (size_t k = 0; k < folder.images.size(); ++k) {
    packed.status = packer.Add(k, pictures[k], &records[k]);
    if (!packed.status) return packed;
  }
  packed.file = packer.model();
  // The packer hands the records out instead of keeping them in its model, so they are put in
  // here; images that share one get an empty record.
  for (size_t k = 0; k < records.size(); ++k) packed.file.images[k].record = std::move(records[k]);
  packed.newBoxes = packer.newBoxes();
  return packed;
}

Status LayOutSheet(SpriteFolder& folder, int block) {
  return LayOutSheet(folder, block, SheetLayoutChoice{});
}

// The folder is changed only after all checks have passed, so a failure leaves it as it was.
Status LayOutSheet(SpriteFolder& folder, int block, const SheetLayoutChoice& choice) {
  int cellWidth = 0, cellHeight = 0, cells = 0;
  for (const FolderImage& image : folder.images) {
    // An image without a picture name cannot be shown and gets no cell, so cells are numbered
    // apart from images.
    if (image.picture.empty()) continue;
    cellWidth = std::max(cellWidth, PictureWidth(image.header));
    cellHeight = std::max(cellHeight, PictureHeight(image.header));
    ++cells;
  }
  if (cells == 0) return Status::Fail("no image can be shown, so the sheet would be empty");
  // Giving one size means giving both: a width alone leaves the height at 0, which is below that
  // of the largest frame and fails.
  if (choice.cellWidth > 0 || choice.cellHeight > 0) {
    if (choice.cellWidth < cellWidth || choice.cellHeight < cellHeight)
      return Status::Fail("a cell of " + std::to_string(choice.cellWidth) + " x " +
                          std::to_string(choice.cellHeight) +
                          " pixels is smaller than the largest frame, " +
                          std::to_string(cellWidth) + " x " + std::to_string(cellHeight));
    cellWidth = choice.cellWidth;
    cellHeight = choice.cellHeight;
  }
  if (choice.gap < 0 || choice.margin < 0 || choice.columns < 0 || choice.gap > kMaxSheetSpace ||
      choice.margin > kMaxSheetSpace || choice.columns > kMaxImages)
    return Status::Fail("the columns (0 to " + std::to_string(kMaxImages) +
                        "), the gap and the margin (0 to " + std::to_string(kMaxSheetSpace) +
                        ") are out of range");
  int columns = choice.columns;
  // Finds the smallest square that holds the cells: for 10 cells, 3 x 3 is too few, so it takes 4
  // columns, and rounding up then gives 3 rows.
  if (columns == 0)
    while (int64_t{columns} * columns < cells) ++columns;
  const int64_t rows = (cells + int64_t{columns} - 1) / columns;
  // Gaps lie only between cells: 4 columns of 10 with a gap of 1 and a margin of 2 take 4 + 40 + 3
  // = 47 pixels.
  const int64_t width = 2 * int64_t{choice.margin} + columns * int64_t{cellWidth} +
                        (columns - 1) * int64_t{choice.gap};
  const int64_t height =
      2 * int64_t{choice.margin} + rows * cellHeight + (rows - 1) * int64_t{choice.gap};
  if (width * height > kMaxSheetPixels)
    return Status::Fail("the sheet would be " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels, more than " +
                        std::to_string(kMaxSheetPixels) +
                        "; unpack into one picture per image instead");
  folder.sheet =
      FolderSheet{choice.picture, cellWidth, cellHeight, columns, block, choice.gap, choice.margin};
  int cell = 0;
  for (FolderImage& image : folder.images) {
    if (image.picture.empty()) continue;
    // In 4 columns, cell 5 is the second of the second row; with cells of 10 x 10, a gap of 1 and
    // a margin of 2 it starts at 13, 13.
    image.cellCol = choice.margin + cell % columns * (cellWidth + choice.gap);
    image.cellLine = choice.margin + cell / columns * (cellHeight + choice.gap);
    // From here on the cell stands in for the name. A second call would find no named picture and
    // fail.
    image.picture.clear();
    ++cell;
  }
  return Status::Ok();
}

void SheetSize(const SpriteFolder& folder, int* width, int* height) {
  const SheetExtent extent = SheetExtentOf(folder);
  // A folder that passed CheckSpriteFolder has a sheet of at most kMaxSheetPixels.
  *width = static_cast<int>(std::min<int64_t>(extent.width, std::numeric_limits<int>::max()));
  *height = static_cast<int>(std::min<int64_t>(extent.height, std::numeric_limits<int>::max()));
}

SheetExtent SheetExtentOf(const SpriteFolder& folder) {
  SheetExtent extent;
  if (!folder.sheet) return extent;
  // Only cells in use count, so three cells on a sheet of eight columns reach over three columns.
  for (const FolderImage& image : folder.images) {
    if (image.cellCol < 0) continue;
    extent.width = std::max(extent.width, int64_t{image.cellCol} + folder.sheet->cellWidth);
    extent.height = std::max(extent.height, int64_t{image.cellLine} + folder.sheet->cellHeight);
  }
  // The margin lies around the cells on every side.
  if (extent.width > 0) {
    // The cell positions already include the left and top margin, so only the right and bottom one
    // is added.
    extent.width += folder.sheet->margin;
    extent.height += folder.sheet->margin;
  }
  return extent;
}

FolderPalette PaletteOf(const SpriteFolder& folder, int block, const Palette& fullPal) {
  FolderPalette p;
  p.shown = ShownPalette(folder.blocks, block, fullPal);
  if (block < 0) {
    p.candidates = FullPaletteCandidates(false);
  } else {
    // Only indices the block defines may be matched. The transparent index is left out so that no
    // visible colour turns into it.
    for (const PaletteEntry& e : folder.blocks[static_cast<size_t>(block)].entries)
      if (e[0] != kTransparent) p.candidates.set(e[0]);
  }
  return p;
}

namespace {

// Turns colours into indices for one image: the index `drawn` gives the colour, else the nearest
// candidate of the image's own palette. The matcher is prepared only once a colour needs it.
class ColourIndexer {
 public:
  // A later entry overwrites an earlier one of the same colour: if 3, 7 and 9 look alike and only
  // 7 and 9 are candidates, 3 is entered first, then 9, then 7, and 7 stays.
  ColourIndexer(const Palette& drawn, const FolderPalette& own) : own_(own) {
    // Lower indices are entered last so that they win; the image's candidates win over the rest.
    for (int pass = 0; pass < 2; ++pass)
      for (int i = kTransparent - 1; i >= 0; --i)
        if (own.candidates[static_cast<size_t>(i)] == (pass == 1))
          byColour_[PackRgb(drawn[static_cast<size_t>(i)].r, drawn[static_cast<size_t>(i)].g,
                            drawn[static_cast<size_t>(i)].b)] = static_cast<uint8_t>(i);
    // Entered after all others, so a pixel in the key colour is transparent even if the palette
    // holds that colour too.
    byColour_[PackRgb(KeyColor.r, KeyColor.g, KeyColor.b)] = kTransparent;
  }

  uint8_t IndexOf(Rgb c) {
    const int32_t key = PackRgb(c.r, c.g, c.b);
    // Neighbouring pixels often repeat a colour, so the last answer is tried before the map and
    // the matcher.
    if (key == lastKey_) return lastIndex_;
    const auto found = byColour_.find(key);
    uint8_t index = 0;
    if (found != byColour_.end()) {
      index = found->second;
    } else {
      if (matcher_ == nullptr) matcher_ = &PreparedMatcher(own_.shown, own_.candidates);
      index = matcher_->Match(c.r, c.g, c.b);
    }
    lastKey_ = key;
    lastIndex_ = index;
    return index;
  }

 private:
  // Held by reference, so the palette must live as long as the indexer.
  const FolderPalette& own_;
  std::unordered_map<int32_t, uint8_t> byColour_;
  ColorMatcher* matcher_ = nullptr;
  int32_t lastKey_ = -1;
  uint8_t lastIndex_ = 0;
};

}  // namespace

// The region is written to out at the same coordinates it has in the file, so out must reach at
// least as far as the region does.
void PictureIndices(const DecodedPicture& file, const Palette& drawn, const FolderPalette& own,
                    int col0, int line0, int width, int height, IndexPicture* out) {
  ColourIndexer indexer(drawn, own);
  const auto at = [&file](int col, int line) {
    return static_cast<size_t>(line) * static_cast<size_t>(file.width) + static_cast<size_t>(col);
  };
  if (file.indexed) {
    // Every pixel of one stored index goes the same way, so each index is worked out once.
    std::array<uint8_t, 256> indexOf{};
    // An index whose colour in the file's table is still the drawn one stays as it is, even where
    // another index has the same colour. Only recoloured entries are looked up by colour, which
    // could not tell such twins apart.
    for (size_t s = 0; s < indexOf.size(); ++s) {
      if (s == kTransparent || file.clearIndices[s])
        indexOf[s] = kTransparent;
      else if (file.table[s] == drawn[s])
        indexOf[s] = static_cast<uint8_t>(s);
      else
        indexOf[s] = indexer.IndexOf(file.table[s]);
    }
    for (int line = line0; line < line0 + height; ++line)
      for (int col = col0; col < col0 + width; ++col)
        out->At(col, line) = indexOf[file.indices[at(col, line)]];
    return;
  }
  for (int line = line0; line < line0 + height; ++line) {
    for (int col = col0; col < col0 + width; ++col) {
      const size_t i = at(col, line);
      // The clear list may be empty, in which case no pixel is marked as clear and only the key
      // colour gives transparency.
      if (!file.clear.empty() && file.clear[i] != 0) {
        out->At(col, line) = kTransparent;
        continue;
      }
      out->At(col, line) =
          indexer.IndexOf(Rgb{file.rgb[i * 3], file.rgb[i * 3 + 1], file.rgb[i * 3 + 2]});
    }
  }
}

IndexPicture IndicesOf(const DecodedPicture& file, const FolderPalette& palette) {
  IndexPicture p;
  p.width = file.width;
  p.height = file.height;
  p.pixels.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
  // A picture on its own is drawn in the palette it is matched to, so both roles go to the same
  // one.
  PictureIndices(file, palette.shown, palette, 0, 0, p.width, p.height, &p);
  return p;
}

Status SheetIndices(const SpriteFolder& folder, const DecodedPicture& sheet, const Palette& fullPal,
                    IndexPicture* indices) {
  indices->width = sheet.width;
  indices->height = sheet.height;
  // Whatever lies between or outside the cells stays transparent, whatever the sheet shows there.
  indices->pixels.assign(static_cast<size_t>(indices->width) * static_cast<size_t>(indices->height),
                         kTransparent);
  // The whole sheet is drawn in one palette, while each cell is matched to the palette of its own
  // image.
  const Palette drawn = PaletteOf(folder, folder.sheet->block, fullPal).shown;
  for (size_t k = 0; k < folder.images.size(); ++k) {
    const FolderImage& image = folder.images[k];
    if (image.cellCol < 0) continue;
    if (int64_t{image.cellCol} + folder.sheet->cellWidth > indices->width ||
        int64_t{image.cellLine} + folder.sheet->cellHeight > indices->height)
      return Status::Fail(ImageText(k) + "'s cell lies outside the sheet");
    // The whole cell is converted, not just the image's frame, so that CutCell can notice pixels
    // painted outside the frame.
    PictureIndices(sheet, drawn, PaletteOf(folder, image.block, fullPal), image.cellCol,
                   image.cellLine, folder.sheet->cellWidth, folder.sheet->cellHeight, indices);
  }
  return Status::Ok();
}

// Does no bounds check of its own: the picture must fit the image's cell, and the sheet must
// contain that cell.
void PutInCell(IndexPicture& sheet, const FolderImage& image, const IndexPicture& picture) {
  for (int line = 0; line < picture.height; ++line)
    for (int col = 0; col < picture.width; ++col)
      sheet.At(image.cellCol + col, image.cellLine + line) = picture.At(col, line);
}

Status CutCell(const IndexPicture& sheet, const SpriteFolder& folder, size_t k,
               IndexPicture* picture) {
  const FolderImage& image = folder.images[k];
  const FolderSheet& s = *folder.sheet;
  // The size comes from the header, because a cell is as large as the largest frame or larger and
  // does not show where a smaller one ends.
  const int width = std::min(PictureWidth(image.header), s.cellWidth);
  const int height = std::min(PictureHeight(image.header), s.cellHeight);
  if (int64_t{image.cellCol} + s.cellWidth > sheet.width ||
      int64_t{image.cellLine} + s.cellHeight > sheet.height)
    return Status::Fail(ImageText(k) + "'s cell lies outside the sheet");
  picture->width = width;
  picture->height = height;
  picture->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kTransparent);
  // Goes over the whole cell, not just the frame: for a frame of 8 x 8 in a cell of 10 x 10, an
  // opaque pixel at column 9 would be lost without a word, so it is reported as a failure.
  for (int line = 0; line < s.cellHeight; ++line) {
    for (int col = 0; col < s.cellWidth; ++col) {
      const uint8_t v = sheet.At(image.cellCol + col, image.cellLine + line);
      if (col < width && line < height) {
        picture->At(col, line) = v;
      } else if (v != kTransparent) {
        return Status::Fail(ImageText(k) + "'s cell has opaque pixels outside its frame of " +
                            std::to_string(width) + " x " + std::to_string(height));
      }
    }
  }
  return Status::Ok();
}

}  // namespace kestrup
