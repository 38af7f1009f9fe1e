/*
 * Checks the way from an SHP file to a folder of pictures and back. Bytes are parsed into a
 * SpriteFile, FolderOfFile and PictureOfRecord turn it into folder entries and pictures,
 * PackFolder makes a SpriteFile of them again, and AssembleSpriteFile writes that out. Both ends
 * are then drawn with ShowAll and compared as images, since equal pixels may be coded in different
 * bytes. Other tests take single steps: the box of a record, the checks on a folder, the matching
 * of colours to indices, and the swap of a finished folder on disk. Images count from 0 in the
 * code and from 1 in messages.
 */
#include "core/sprite_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/file_output.h"
#include "support/fixtures.h"
#include "support/sprite_fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;

// The source is gone when this returns, so callers can use RecordOf on the result without it.
// EXPECT is used because ASSERT cannot stand in a function that returns a value.
SpriteFile Read(const Bytes& bytes) {
  ByteSource in = ByteSource::FromMemory(bytes);
  SpriteFileRead read = ReadSpriteFile(in, "x.shp");
  EXPECT_TRUE(read.status) << read.status.message;
  return read.file;
}

Bytes Assemble(const SpriteFile& file) {
  MemorySink sink;
  EXPECT_TRUE(AssembleSpriteFile(file, sink));
  return sink.bytes;
}

// The pictures an unpack writes for a folder.
std::vector<std::optional<IndexPicture>> PicturesOf(const SpriteFile& file,
                                                    const SpriteFolder& folder) {
  // One slot per image, empty where the folder names no picture, so that slot k belongs to image
  // k. Image 6 of the varied file gives such an empty slot.
  std::vector<std::optional<IndexPicture>> pictures;
  for (size_t k = 0; k < folder.images.size(); ++k)
    pictures.push_back(folder.images[k].picture.empty() ? std::nullopt
                                                        : PictureOfRecord(file.RecordOf(k)));
  return pictures;
}

TEST(SpriteFolder, PicturesAreWhatTheViewerShows) {
  const Bytes bytes = testing::VariedSpriteFile();
  const SpriteFile file = Read(bytes);
  const std::vector<testing::ShownImage> shown = testing::ShowAll(bytes);
  for (size_t k = 0; k < file.images.size(); ++k) {
    const std::optional<IndexPicture> picture = PictureOfRecord(file.RecordOf(k));
    // Stops before the pixels are compared if one side has a picture and the other has none.
    ASSERT_EQ(picture.has_value(), shown[k].shown) << "image " << k + 1;
    if (picture) {
      EXPECT_EQ(picture->pixels, shown[k].indices) << "image " << k + 1;
    }
  }
}

TEST(SpriteFolder, KeepsOnlyTheRecordsThatPicturesCannotGiveBack) {
  const SpriteFolder folder = FolderOfFile(Read(testing::VariedSpriteFile()));
  ASSERT_EQ(folder.images.size(), 8u);
  for (size_t k = 0; k < folder.images.size(); ++k) {
    // Image 6 lies outside the window (no picture); image 8 codes pixels past its box.
    const bool kept = k == 5 || k == 7;
    EXPECT_EQ(!folder.images[k].record.empty(), kept) << "image " << k + 1;
    EXPECT_EQ(folder.images[k].picture.empty(), k == 5) << "image " << k + 1;
  }
  EXPECT_EQ(folder.images[0].picture, "0001.png");
  // The link is an index from 0: image 7 points at image 1.
  EXPECT_EQ(folder.images[6].sameRecordAs, 0);
  EXPECT_TRUE(CheckSpriteFolder(folder));
}

TEST(SpriteFolder, UntouchedPicturesPackIntoTheSameImages) {
  const Bytes bytes = testing::VariedSpriteFile();
  const SpriteFile file = Read(bytes);
  const SpriteFolder folder = FolderOfFile(file);
  const PackedFile packed = PackFolder(folder, PicturesOf(file, folder));
  ASSERT_TRUE(packed.status) << packed.status.message;
  // No picture was edited, so each must fit the header its image already has.
  EXPECT_TRUE(packed.newBoxes.empty());
  const Bytes out = Assemble(packed.file);
  const std::vector<testing::ShownImage> a = testing::ShowAll(bytes);
  const std::vector<testing::ShownImage> b = testing::ShowAll(out);
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) {
    // Headers are compared as bytes, so a difference in any field the file stores shows up.
    const auto ha = HeaderBytes(a[k].header), hb = HeaderBytes(b[k].header);
    EXPECT_EQ(ha, hb) << "image " << k + 1;
    EXPECT_EQ(a[k].indices, b[k].indices) << "image " << k + 1;
    EXPECT_EQ(a[k].palette, b[k].palette) << "image " << k + 1;
    // ShowAll gives the displayed pixels; this compares what the two records decode to, without
    // asking for the same codes.
    EXPECT_TRUE(SameDecodedPixels(file.RecordOf(k), packed.file.RecordOf(k))) << "image " << k + 1;
  }
  // The block of images 2 and 3 is one block again; image 7 shares image 1's record again.
  ASSERT_EQ(packed.file.blocks.size(), 1u);
  // Indices from 0 again: 1 and 2 are images 2 and 3.
  EXPECT_EQ(packed.file.blocks[0].images, (std::vector<int>{1, 2}));
  EXPECT_EQ(packed.file.images[6].sameRecordAs, 0);
}

TEST(SpriteFolder, AnEditedIndexChangesExactlyThatPixel) {
  const Bytes bytes = testing::VariedSpriteFile();
  const SpriteFile file = Read(bytes);
  const SpriteFolder folder = FolderOfFile(file);
  // Image 4 has a negative Left and Top; image 8 a kept record whose codes reach past its box, so
  // its picture (which shows those pixels) gets the box that holds them all.
  for (const size_t k : {size_t{3}, size_t{7}}) {
    // Built afresh in each round, so that the edit to image 4 is not still there when image 8 is
    // edited.
    std::vector<std::optional<IndexPicture>> pictures = PicturesOf(file, folder);
    pictures[k]->At(1, 1) = 77;
    const PackedFile packed = PackFolder(folder, pictures);
    ASSERT_TRUE(packed.status) << packed.status.message;
    EXPECT_EQ(packed.newBoxes, k == 7 ? std::vector<int>{7} : std::vector<int>{});
    const std::vector<testing::ShownImage> a = testing::ShowAll(bytes);
    const std::vector<testing::ShownImage> b = testing::ShowAll(Assemble(packed.file));
    for (size_t j = 0; j < a.size(); ++j) {
      // Image 8 is left out because its edit gives it a new box and so another header. The other
      // headers must survive both edits.
      if (j != 7) {
        EXPECT_EQ(HeaderBytes(a[j].header), HeaderBytes(b[j].header)) << "image " << j + 1;
      }
      Bytes expected = a[j].indices;
      if (j == k) expected[static_cast<size_t>(pictures[k]->width) + 1] = 77;
      EXPECT_EQ(b[j].indices, expected) << "image " << j + 1;
    }
  }
  // With no edit the kept record of image 8 is used as it is: its box still ends at column 3
  // although its codes go further.
  EXPECT_EQ(HeaderOfRecord(PackFolder(folder, PicturesOf(file, folder)).file.RecordOf(7)).Right, 3);
}

TEST(SpriteFolder, APictureOfAnotherSizeOrPaintedOutsideItsBoxGetsANewBox) {
  const SpriteFile file = Read(testing::VariedSpriteFile());
  const ShpImageHeader header = file.images[4].header;  // 20 x 10, box 3..5 x 2..4, XOffs 7
  IndexPicture other{3, 2, {255, 8, 255, 255, 255, 9}};
  PackedRecord packed = RecordOfPicture(other, header);
  ASSERT_TRUE(packed.status);
  EXPECT_TRUE(packed.newBox);
  ShpImageHeader h = HeaderOfRecord(packed.record);
  // Size and box come from the new picture, while XYOffs, which a picture cannot express, is
  // carried over from the old header.
  EXPECT_EQ(HeaderBytes(h), HeaderBytes([&] {
              ShpImageHeader e = testing::MakeHeader(3, 2, 1, 0, 2, 1);
              e.XYOffs = header.XYOffs;
              return e;
            }()));

  IndexPicture painted = *PictureOfRecord(file.RecordOf(4));
  // The last pixel of the 20 x 10 picture, far outside the box 3..5 x 2..4. The size stays as it
  // was, Left stays 3, and Right and Bottom move out to 19 and 9.
  painted.At(19, 9) = 3;
  packed = RecordOfPicture(painted, header);
  ASSERT_TRUE(packed.status);
  EXPECT_TRUE(packed.newBox);
  h = HeaderOfRecord(packed.record);
  EXPECT_EQ(h.LastCol, 19);
  EXPECT_EQ(h.Right, 19);
  EXPECT_EQ(h.Bottom, 9);
  EXPECT_EQ(h.Left, 3);
  EXPECT_EQ(h.XOffs(), 7);
  // Decoding the new record must give back the whole picture, the painted corner included.
  EXPECT_EQ(*PictureOfRecord(packed.record), painted);

  EXPECT_EQ(RecordOfPicture(IndexPicture{641, 1, Bytes(641, 1)}, header).status.message,
            "its size of 641 x 1 pixels is not within 1 x 1 to 640 x 480");
  // Fully transparent and of another size than the header's 20 x 10: refused, whereas the same
  // emptiness at the header's own size is accepted below.
  EXPECT_FALSE(RecordOfPicture(IndexPicture{2, 2, Bytes(4, 255)}, header).status);
  // A transparent picture of the frame's size keeps its header: every line a skip.
  packed = RecordOfPicture(IndexPicture{20, 10, Bytes(200, 255)}, header);
  ASSERT_TRUE(packed.status);
  EXPECT_FALSE(packed.newBox);
}

TEST(SpriteFolder, RefusesAFolderWhosePartsDisagree) {
  const SpriteFolder good = FolderOfFile(Read(testing::VariedSpriteFile()));
  // Each case breaks one link of a valid folder. The messages count from 1, so block 3 is reported
  // as palette 4 and sameRecordAs 7 as image 8.
  const struct {
    void (*spoil)(SpriteFolder&);
    const char* message;
  } cases[] = {
      {[](SpriteFolder& f) { f.images[1].block = 3; },
       "image 2 names palette 4, which does not exist"},
      {[](SpriteFolder& f) { f.images[3].block = 0; },
       "palette 1 lists other images than those that name it"},
      {[](SpriteFolder& f) { f.images[6].sameRecordAs = 7; },
       "image 7 shares the record of image 8, which is not an earlier image"},
      {[](SpriteFolder& f) { f.images[0].picture = "../x.png"; },
       "image 1 names the picture \"../x.png\", which is not a plain file name in the folder"},
      {[](SpriteFolder& f) { f.images.clear(); }, "it lists no images"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that the message can come from this one fault alone.
    SpriteFolder folder = good;
    c.spoil(folder);
    EXPECT_EQ(CheckSpriteFolder(folder).message, c.message);
  }
}

TEST(SpriteFolder, PictureNamesSortInImageOrder) {
  // The second argument widens the number: at least four digits, and five once the count reaches
  // 10000, so that sorting by name keeps 00007 before 10000.
  EXPECT_EQ(PictureName(1, 36), "0001.png");
  EXPECT_EQ(PictureName(10000, 10000), "10000.png");
  EXPECT_EQ(PictureName(7, 10000), "00007.png");
}

// The indices of a 6 x 1 picture drawn in `drawn` for an image whose palette is `own`.
TEST(SpriteFolder, PicturePixelsKeepTheirIndexWhileTheyShowTheColourTheyWereUnpackedWith) {
  // The sheet was drawn in `drawn`; the image is shown in its own block, which lists 5 and 9.
  Palette drawn{};
  // Red equals the index, so each colour names one index until the next two lines make their
  // exceptions.
  for (size_t i = 0; i < drawn.size(); ++i) drawn[i] = {static_cast<uint8_t>(i), 7, 7};
  drawn[12] = drawn[5];  // two indices of one colour
  drawn[255] = KeyColor;
  FolderPalette own;
  own.shown.fill(Rgb{0, 0, 0});
  own.shown[5] = {200, 0, 0};
  own.shown[9] = {0, 0, 200};
  // Black fills the other entries of the block, so the candidates mark which indices the image's
  // own palette really lists.
  own.candidates.set(5);
  own.candidates.set(9);
  // An indexed file whose table was rewritten: index 3 moved to slot 40, slot 41 holds a colour
  // that only painting gives, slot 42 the colour of both 5 and 12, slot 7 still agrees.
  DecodedPicture file;
  file.width = 6;
  file.height = 1;
  file.indexed = true;
  file.table = drawn;
  file.table[40] = drawn[3];
  // Not in `drawn`, so it has to be matched. Summing squared differences, it is 300 from candidate
  // 9 and 72300 from candidate 5.
  file.table[41] = {10, 10, 190};
  file.table[42] = drawn[5];
  // Slot 43 still holds an ordinary colour in the table; the clear mark alone makes its pixel
  // transparent.
  file.clearIndices.set(43);
  file.indices = {7, 40, 41, 42, 43, 255};
  IndexPicture out;
  out.width = 6;
  out.height = 1;
  // No expected index is 0, so a pixel that was never written would show.
  out.pixels.assign(6, 0);
  PictureIndices(file, drawn, own, 0, 0, 6, 1, &out);
  // Kept; back to 3; matched to the nearest candidate (9); 5 before 12, being the image's own;
  // transparent twice.
  EXPECT_EQ(out.pixels, (std::vector<uint8_t>{7, 3, 9, 5, 255, 255}));

  // The same pixels in a true-colour file, with KeyColor and a clear pixel.
  DecodedPicture rgb;
  rgb.width = 6;
  rgb.height = 1;
  // Without indices the first pixel can be kept as 7 only through its colour, which no other entry
  // of `drawn` has.
  for (const Rgb c : {drawn[7], drawn[3], Rgb{10, 10, 190}, drawn[5], KeyColor, Rgb{1, 2, 3}})
    rgb.rgb.insert(rgb.rgb.end(), {c.r, c.g, c.b});
  // The last pixel has a colour of its own, but its clear flag overrides it and gives 255.
  rgb.clear = {0, 0, 0, 0, 0, 1};
  // Wiped so that the results of the first call cannot satisfy the second check.
  out.pixels.assign(6, 0);
  PictureIndices(rgb, drawn, own, 0, 0, 6, 1, &out);
  EXPECT_EQ(out.pixels, (std::vector<uint8_t>{7, 3, 9, 5, 255, 255}));
}

TEST(SpriteFolder, UnpackingOneImageAtATimeGivesTheSameFolderAsAllAtOnce) {
  const Bytes bytes = testing::VariedSpriteFile();
  ByteSource in = ByteSource::FromMemory(bytes);
  const SpriteFileRead model = ReadSpriteFile(in, "x.shp", false);
  ASSERT_TRUE(model.status);
  // Starts from the model alone; each record is then read from the source as its image is
  // unpacked, so the source must outlive the loop.
  SpriteFolder streamed = FolderOfModel(model.file);
  for (size_t k = 0; k < streamed.images.size(); ++k)
    (void)UnpackImage(streamed, k, ReadRecord(in, model.file, k));
  const SpriteFile file = Read(bytes);
  const SpriteFolder whole = FolderOfFile(file);
  ASSERT_EQ(streamed.images.size(), whole.images.size());
  for (size_t k = 0; k < whole.images.size(); ++k) {
    EXPECT_EQ(streamed.images[k].record, whole.images[k].record) << "image " << k + 1;
    EXPECT_EQ(streamed.images[k].picture, whole.images[k].picture) << "image " << k + 1;
  }
  EXPECT_EQ(streamed.order, whole.order);
  // The file is hand-made, so its lines may come back coded otherwise; both ways agree.
  const PackedFile a = PackFolder(whole, PicturesOf(file, whole));
  // Both folders take their pictures from `file`, so a difference in the packed bytes can come
  // only from the folders.
  const PackedFile b = PackFolder(streamed, PicturesOf(file, streamed));
  ASSERT_TRUE(a.status) << a.status.message;
  ASSERT_TRUE(b.status) << b.status.message;
  EXPECT_EQ(Assemble(a.file), Assemble(b.file));
}

// A set, because the order in which a directory is listed is not specified. Subfolders are named
// but not entered.
std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

TEST(FolderBuild, PutsTheWholeFolderInPlaceOrLeavesTheOldOne) {
  const testing::TempDir dir;
  const std::string target = dir.Path("t");
  const auto ours = [](const std::string& name) { return name == "a" || name == "b"; };
  const auto build = [&target](const std::vector<std::string>& names, const Bytes& bytes) {
    int error = 0;
    std::unique_ptr<FolderBuild> b = FolderBuild::Create(target, &error);
    EXPECT_TRUE(b) << error;
    for (const std::string& name : names) EXPECT_TRUE(b->Write(name, bytes));
    return b;
  };
  ASSERT_TRUE(build({"a", "b"}, {1})->PutInPlace(ours));
  // The second build has no "b", and the old one must vanish: the folder is replaced as a whole,
  // not merged.
  ASSERT_TRUE(build({"a"}, {2})->PutInPlace(ours));
  EXPECT_EQ(Names(target), (std::set<std::string>{"a"}));
  EXPECT_EQ(testing::ReadFileBytes(target + "/a"), Bytes{2});
  // A write that fails (a full disk) names the file in the target; the old folder stays.
  {
    int error = 0;
    std::unique_ptr<FolderBuild> b = FolderBuild::Create(target, &error);
    ASSERT_TRUE(b);
    SetOutputFaultsForTesting({2, false});
    const Status written = b->Write("a", Bytes{3, 3, 3});
    // The fault setting outlives the write, so it is cleared before anything else writes a file.
    SetOutputFaultsForTesting({});
    EXPECT_EQ(written.message, "Could not write file " +
                                   (std::filesystem::path(target) / "a").string() +
                                   "; it was left as it was.");
    EXPECT_EQ(written.reason, std::generic_category().message(ENOSPC));
  }
  // Something that is not ours in the target: refused, and nothing changes.
  dir.Write("t/notes", {9});
  // "notes" fails the `ours` test, and that one entry is enough to refuse the whole replacement.
  const Status placed = build({"a"}, {4})->PutInPlace(ours);
  EXPECT_EQ(placed.message,
            "The folder " + target +
                " holds \"notes\", which unpack does not write; unpack into a new "
                "or empty folder, or one that unpack wrote. It was left as it was.");
  EXPECT_EQ(Names(target), (std::set<std::string>{"a", "notes"}));
  // Still the byte of the second build: neither the failed write of 3s nor the refused build of 4
  // has reached the target.
  EXPECT_EQ(testing::ReadFileBytes(target + "/a"), Bytes{2});
  // Nothing but the target is left in the parent directory, so failed and refused builds leave no
  // working files beside it.
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"t"}));
}

}  // namespace
}  // namespace kestrup
