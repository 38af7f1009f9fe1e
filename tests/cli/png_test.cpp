// PNG pictures on the CLI's picture front: every kind of PNG imports as the bitmap import would,
// and written PNGs hold exactly the picture of the bitmap export.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "core/bmp_file.h"
#include "core/file_output.h"
#include "picture/image_io.h"
#include "picture/png_file.h"
#include "support/fixtures.h"

namespace kestrup::cli {

using namespace picture;
namespace {

using testing::Bytes;
using testing::TempDir;
using Pixels = std::vector<std::vector<std::array<uint8_t, 3>>>;

// What a fixture PNG holds: its colour type and depth, the packed sample rows, and for palette
// files the palette and its transparency chunk.
struct PngSpec {
  int width = 0;
  int height = 0;
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  // One buffer per picture line, already packed as PNG stores it. There must be as many as
  // `height`, each long enough for `width` pixels, because libpng reads that much through the row
  // pointers without knowing the buffers' sizes.
  std::vector<Bytes> rows;
  std::vector<png_color> palette;
  // Alpha bytes in palette order: byte 0 belongs to palette entry 0, and so on.
  Bytes trns;
};

// libpng hands over its output in pieces, in file order, so appending each one builds the file.
// The I/O pointer is the buffer that MakePng registers with png_set_write_fn.
void CollectBytes(png_structp png, png_bytep data, size_t count) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

// Writes the fixture with libpng's own writer (errors end the test through gtest).
Bytes MakePng(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero value. Both structs are created
  // before this point, so they can be destroyed on that path, and the caller gets an empty file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the fixture";
    return {};
  }
  png_set_write_fn(png, &out, CollectBytes, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency have to be set before png_write_info, which writes the chunks that
  // come ahead of the image data.
  if (!spec.palette.empty())
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.trns.empty())
    png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (const Bytes& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  // Interlaced files go over the rows once per pass, so the writer needs all row pointers at once;
  // png_write_image runs the passes itself.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Decodes a PNG with libpng's simplified reader, independent of the code under test; rows
// top-down, red, green, blue.
Pixels DecodeIndependently(const Bytes& file) {
  png_image image;
  // The simplified reader requires a zeroed struct with the version filled in before the first
  // call, and refuses it otherwise.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    ADD_FAILURE() << image.message;
    return {};
  }
  // The begin call has set the file's own format; overwriting it asks for conversion to three
  // 8-bit channels. This must come before PNG_IMAGE_SIZE, which computes the buffer size from the
  // format.
  image.format = PNG_FORMAT_RGB;
  Bytes buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
    ADD_FAILURE() << image.message;
    return {};
  }
  Pixels pixels(image.height, std::vector<std::array<uint8_t, 3>>(image.width));
  for (size_t line = 0; line < image.height; ++line)
    for (size_t col = 0; col < image.width; ++col)
      for (int c = 0; c < 3; ++c) pixels[line][col][c] = buffer[(line * image.width + col) * 3 + c];
  return pixels;
}

// Turns a frame pixel into the array type of Pixels, so that gtest can compare it with the
// expected colours.
std::array<uint8_t, 3> BmpPixel(const WorkingState& s, int col, int line) {
  const Rgb c = s.BmpFrame.At(col, line);
  return {c.r, c.g, c.b};
}

// Copies the top left width x height pixels of the frame. The caller gives the picture's size,
// since an import leaves the rest of the frame as it was and older pixels may still be there.
Pixels BmpFramePicture(const WorkingState& s, int width, int height) {
  Pixels p(height, std::vector<std::array<uint8_t, 3>>(width));
  for (int line = 0; line < height; ++line)
    for (int col = 0; col < width; ++col) p[line][col] = BmpPixel(s, col, line);
  return p;
}

// The colour that stands for transparency in 24-bit pictures: fully transparent PNG pixels are
// expected to import as it, and transparent image pixels to export as it.
constexpr std::array<uint8_t, 3> kKey = {255, 225, 225};

// A 3 x 2 picture, line 0 red, green, blue; line 1 white, black, a grey.
const Pixels kSmall = {{{{200, 10, 20}}, {{30, 180, 40}}, {{5, 6, 250}}},
                       {{{255, 255, 255}}, {{0, 0, 0}}, {{77, 77, 77}}}};

PngSpec RgbSpec(const Pixels& p, bool interlaced = false) {
  PngSpec s;
  s.height = static_cast<int>(p.size());
  s.width = static_cast<int>(p[0].size());
  s.interlaced = interlaced;
  for (const auto& line : p) {
    Bytes row;
    for (const auto& px : line) row.insert(row.end(), px.begin(), px.end());
    s.rows.push_back(row);
  }
  return s;
}

// The bitmap import is the reference. Each PNG is read into a fresh state and the whole frame is
// compared, so a stray write outside the 3 x 2 picture fails the test too.
TEST(PngImport, EveryColourTypeGivesTheSamePictureAsTheBitmap) {
  TempDir dir;
  WorkingState fromBmp;
  ASSERT_TRUE(ReadImageFile(fromBmp, dir.Write("small.bmp", testing::Bmp24(kSmall))).status);

  PngSpec rgb = RgbSpec(kSmall);
  PngSpec interlaced = RgbSpec(kSmall, true);
  PngSpec rgb16 = RgbSpec(kSmall);
  rgb16.bitDepth = 16;
  for (Bytes& row : rgb16.rows) {
    Bytes wide;
    // PNG stores 16-bit samples high byte first. The test demands that the low byte be cut off,
    // not rounded in: the first red sample is 200 with low byte 0, which scaling by 255/65535
    // would turn into 199.
    for (size_t i = 0; i < row.size(); ++i) wide.insert(wide.end(), {row[i], uint8_t(i * 7)});
    row = wide;  // the low bytes vary, the high bytes carry the picture
  }
  PngSpec rgba = RgbSpec(kSmall);
  rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  for (Bytes& row : rgba.rows) {
    Bytes withAlpha;
    // The alphas are 40, 43 and 46, never 0, so no pixel here turns into the key colour.
    for (size_t i = 0; i < row.size(); i += 3)
      withAlpha.insert(withAlpha.end(), {row[i], row[i + 1], row[i + 2], uint8_t(40 + i)});
    row = withAlpha;  // partly transparent pixels keep their colour
  }
  PngSpec indexed;
  indexed.width = 3;
  indexed.height = 2;
  indexed.colorType = PNG_COLOR_TYPE_PALETTE;
  indexed.bitDepth = 4;
  for (const auto& line : kSmall)
    for (const auto& px : line) indexed.palette.push_back(png_color{px[0], px[1], px[2]});
  indexed.rows = {{0x01, 0x20}, {0x34, 0x50}};  // two 4-bit indices a byte

  const std::vector<std::pair<const char*, PngSpec>> cases = {{"rgb", rgb},
                                                              {"interlaced", interlaced},
                                                              {"16-bit", rgb16},
                                                              {"rgba", rgba},
                                                              {"palette", indexed}};
  for (const auto& [name, spec] : cases) {
    SCOPED_TRACE(name);
    WorkingState s;
    const BmpReadOutcome r = ReadImageFile(s, dir.Write(std::string(name) + ".png", MakePng(spec)));
    ASSERT_TRUE(r.status) << r.status.message;
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(s.importedBmpWidth, 3);
    EXPECT_EQ(s.importedBmpHeight, 2);
    EXPECT_EQ(s.BmpHeaderTemplate.width, 3);
    EXPECT_EQ(s.BmpHeaderTemplate.height, 2);
    EXPECT_EQ(s.BmpFrame, fromBmp.BmpFrame);
  }
}

// Only alpha 0 counts as transparent. The two RGBA pixels share one colour and differ in alpha, 0
// against 1, and the second must keep its colour.
TEST(PngImport, FullyTransparentPixelsBecomeTheKeyColour) {
  TempDir dir;
  PngSpec rgba;
  rgba.width = 2;
  rgba.height = 1;
  rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.rows = {{10, 20, 30, 0, 10, 20, 30, 1}};
  PngSpec grey;  // a grey file with a transparency chunk: grey level 9 is clear
  grey.width = 2;
  grey.height = 1;
  grey.colorType = PNG_COLOR_TYPE_GRAY;
  grey.rows = {{9, 200}};
  PngSpec indexed;
  indexed.width = 2;
  indexed.height = 1;
  indexed.colorType = PNG_COLOR_TYPE_PALETTE;
  indexed.palette = {{10, 20, 30}, {40, 50, 60}};
  indexed.trns = {255, 0};
  // The first pixel uses entry 1, whose alpha is 0, and the second uses the opaque entry 0, so the
  // expected pixels are those of the RGBA file.
  indexed.rows = {{1, 0}};

  WorkingState s;
  ASSERT_TRUE(ReadImageFile(s, dir.Write("rgba.png", MakePng(rgba))).status);
  EXPECT_EQ(BmpPixel(s, 0, 0), kKey);
  EXPECT_EQ(BmpPixel(s, 1, 0), (std::array<uint8_t, 3>{10, 20, 30}));
  ASSERT_TRUE(ReadImageFile(s, dir.Write("indexed.png", MakePng(indexed))).status);
  EXPECT_EQ(BmpPixel(s, 0, 0), kKey);
  EXPECT_EQ(BmpPixel(s, 1, 0), (std::array<uint8_t, 3>{10, 20, 30}));

  Bytes greyFile = MakePng(grey);
  WorkingState g;
  ASSERT_TRUE(ReadImageFile(g, dir.Write("grey.png", greyFile)).status);
  EXPECT_EQ(BmpPixel(g, 0, 0), (std::array<uint8_t, 3>{9, 9, 9}));
  EXPECT_EQ(BmpPixel(g, 1, 0), (std::array<uint8_t, 3>{200, 200, 200}));
}

TEST(PngImport, KeepsToTheFrameSizeAndFillsOnlyThePicture) {
  TempDir dir;
  // Makes a w x h grey PNG in which every sample is 7, a value that stands out from the 1 the
  // frame is filled with below.
  auto plain = [](int w, int h) {
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.rows.assign(h, Bytes(w, 7));
    return MakePng(s);
  };
  WorkingState s;
  const BmpReadOutcome full = ReadImageFile(s, dir.Write("full.png", plain(640, 480)));
  ASSERT_TRUE(full.status) << full.status.message;
  // The largest accepted size must be read up to its last corner.
  EXPECT_EQ(BmpPixel(s, 639, 479), (std::array<uint8_t, 3>{7, 7, 7}));

  s.BmpFrame.fill(1);
  ASSERT_TRUE(ReadImageFile(s, dir.Write("small.png", plain(2, 3))).status);
  EXPECT_EQ(BmpPixel(s, 1, 2), (std::array<uint8_t, 3>{7, 7, 7}));
  // One pixel right of the 2 x 3 picture and one below it still hold the fill value: a smaller
  // import does not clear the rest of the frame.
  EXPECT_EQ(BmpPixel(s, 2, 0), (std::array<uint8_t, 3>{1, 1, 1}));
  EXPECT_EQ(BmpPixel(s, 0, 3), (std::array<uint8_t, 3>{1, 1, 1}));

  // Each size is one pixel over in one direction only, so the width and height limits are checked
  // separately.
  for (auto [w, h] : {std::pair{641, 1}, std::pair{1, 481}}) {
    const std::string path = dir.Write("big.png", plain(w, h));
    const WorkingState before = s;
    const BmpReadOutcome r = ReadImageFile(s, path);
    EXPECT_FALSE(r.status);
    EXPECT_EQ(r.status.message, "Cannot read " + path + ": its size of " + std::to_string(w) +
                                    " x " + std::to_string(h) +
                                    " pixels is larger than 640 x 480.");
    EXPECT_EQ(s.BmpFrame, before.BmpFrame);
    // Still the width of small.png, the last file that was read successfully.
    EXPECT_EQ(s.importedBmpWidth, 2);
  }
}

TEST(PngImport, RefusesDamagedFilesAndChangesNothing) {
  TempDir dir;
  const Bytes good = MakePng(RgbSpec(kSmall));
  // The cut removes the 12-byte IEND chunk and 8 bytes of the image data chunk before it: its CRC
  // and the last four data bytes, which are the zlib checksum.
  Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size()) - 20);
  Bytes badCrc = good;
  // Offset 30 lies in the stored CRC itself, at bytes 29 to 32: 8 signature bytes, 8 for length
  // and type, and 13 of header data come first.
  badCrc[30] ^= 0xFF;  // inside the IHDR chunk: its CRC no longer matches
  const std::vector<std::pair<const char*, Bytes>> cases = {{"truncated", truncated},
                                                            {"crc", badCrc},
                                                            {"text", {'h', 'e', 'l', 'l', 'o'}},
                                                            {"empty", {}}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    WorkingState s;
    s.BmpFrame.fill(3);
    const std::string path = dir.Write(std::string(name) + ".png", bytes);
    const BmpReadOutcome r = ReadImageFile(s, path);
    EXPECT_FALSE(r.status);
    // rfind with position 0 only matches at the start, so this checks the prefix and leaves the
    // detail after it free.
    EXPECT_EQ(r.status.message.rfind("Cannot read " + path + ": ", 0), 0u) << r.status.message;
    EXPECT_EQ(s.BmpFrame[0], 3);
    EXPECT_EQ(s.importedBmpWidth, 0);
  }
  WorkingState s;
  const std::string missing = dir.Path("missing.png");
  // A file that cannot be opened gets a different message from one that opens but cannot be
  // decoded.
  EXPECT_EQ(ReadImageFile(s, missing).status.message, "Could not open " + missing + ".");
}

TEST(PngImport, DamagedBytesAreRefusedOrReadWithinTheLimits) {
  PngSpec spec = RgbSpec(kSmall, true);
  spec.colorType = PNG_COLOR_TYPE_RGB;
  const Bytes good = MakePng(spec);
  // A file cut anywhere before its closing 12-byte IEND chunk lacks picture data.
  for (size_t length = 0; length + 12 < good.size(); ++length) {
    RgbPicture picture;
    // The longest cut drops 13 bytes: IEND and the last CRC byte of the chunk before it. Even that
    // must be refused.
    EXPECT_FALSE(
        DecodePng(Bytes(good.begin(), good.begin() + static_cast<long>(length)), 4, 4, &picture).ok)
        << length;
  }
  // A fixed seed gives the same 400 damaged files on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int i = 0; i < 400; ++i) {
    Bytes b = good;
    for (int flips = 0; flips < 1 + i % 4; ++flips) {
      seed = seed * 1103515245u + 12345u;
      // The low bits of this kind of generator repeat after few steps, so the bit number comes
      // from bits 4 to 6 and the byte offset from bit 8 upwards.
      b[(seed >> 8) % b.size()] ^= static_cast<uint8_t>(1u << ((seed >> 4) % 8));
    }
    RgbPicture picture;
    const PngDecodeResult r = DecodePng(b, 4, 4, &picture);
    if (!r.ok) {
      // Damage may go unnoticed or be refused, but a refusal has to say why: too large, or a
      // problem text.
      EXPECT_TRUE(r.tooLarge || !r.problem.empty());
      continue;
    }
    ASSERT_LE(picture.width, 4);
    ASSERT_LE(picture.height, 4);
    // The buffer must match the reported size exactly, 18 bytes for 3 x 2, as callers index it by
    // width and height.
    ASSERT_EQ(picture.rgb.size(), static_cast<size_t>(picture.width * picture.height * 3));
  }
}

// A 4 x 2 image with a transparent pixel, drawn through CurPal as after a show.
WorkingState ShownImage() {
  WorkingState s;
  s.ShpFrame.fill(kTransparent);
  // LastCol and LastLine are the last valid indices, not counts: 3 and 1 make a picture of 4 x 2.
  s.CurHeader.LastCol = 3;
  s.CurHeader.LastLine = 1;
  s.CurPal[5] = Rgb{252, 0, 0};
  s.CurPal[9] = Rgb{0, 0, 252};
  s.CurPal[255] = Rgb{1, 2, 3};  // never shows: index 255 is the key colour
  s.FramePixel(1, 0) = 5;
  s.FramePixel(2, 0) = 5;
  s.FramePixel(3, 1) = 9;
  return s;
}

// The BMP export, read back, is the reference. The PNG goes through libpng's simplified reader
// instead of the project's own, so an error shared by PNG writer and reader cannot hide.
TEST(PngExport, HoldsThePictureOfTheBitmapExport) {
  TempDir dir;
  WorkingState s = ShownImage();
  ASSERT_TRUE(WriteShpImageFile(s, dir.Path("image.bmp")));
  // The upper-case extension must select the PNG format as well.
  ASSERT_TRUE(WriteShpImageFile(s, dir.Path("image.PNG")));
  WorkingState bmp;
  ASSERT_TRUE(ReadImageFile(bmp, dir.Path("image.bmp")).status);
  const Pixels png = DecodeIndependently(testing::ReadFileBytes(dir.Path("image.PNG")));
  EXPECT_EQ(png, BmpFramePicture(bmp, 4, 2));
  EXPECT_EQ(png[0][0], kKey);
  EXPECT_EQ(png[0][1], (std::array<uint8_t, 3>{252, 0, 0}));
  EXPECT_EQ(png[1][3], (std::array<uint8_t, 3>{0, 0, 252}));
  // Written as 8-bit RGB without alpha.
  const Bytes file = testing::ReadFileBytes(dir.Path("image.PNG"));
  // IHDR data starts at offset 16; after four bytes each of width and height come the bit depth at
  // 24 and the colour type at 25.
  EXPECT_EQ(file[24], 8);
  EXPECT_EQ(file[25], PNG_COLOR_TYPE_RGB);
}

TEST(PngExport, ScaleEnlargesEveryPixelInBothFormats) {
  TempDir dir;
  WorkingState s = ShownImage();
  ASSERT_TRUE(WriteShpImageFile(s, dir.Path("one.bmp")));
  ASSERT_TRUE(WriteShpImageFile(s, dir.Path("big.png"), 3));
  ASSERT_TRUE(WriteShpImageFile(s, dir.Path("big.bmp"), 3));
  WorkingState read;
  ASSERT_TRUE(ReadImageFile(read, dir.Path("one.bmp")).status);
  const Pixels one = BmpFramePicture(read, 4, 2);
  // Reusing the state is fine here: the 12 x 6 picture covers the 4 x 2 one read before it.
  ASSERT_TRUE(ReadImageFile(read, dir.Path("big.bmp")).status);
  const Pixels bigBmp = BmpFramePicture(read, 12, 6);
  const Pixels bigPng = DecodeIndependently(testing::ReadFileBytes(dir.Path("big.png")));
  EXPECT_EQ(bigPng, bigBmp);
  for (int line = 0; line < 6; ++line)
    for (int col = 0; col < 12; ++col) EXPECT_EQ(bigBmp[line][col], one[line / 3][col / 3]);
  // Both values lie just outside the accepted range, and the refusal must not leave a file behind.
  for (int bad : {0, kMaxScale + 1}) EXPECT_FALSE(WriteShpImageFile(s, dir.Path("x.png"), bad));
  EXPECT_FALSE(testing::FileExists(dir.Path("x.png")));
}

TEST(PngExport, AFailedWriteIntoTheSinkGivesTheSinksRefusal) {
  // A sink that takes nothing, in words of its own.
  struct Refusing : ByteSink {
    using ByteSink::Write;
    // Declaring this override alone would hide any other Write overload of the base; the using
    // declaration keeps them visible.
    bool Write(const uint8_t*, size_t) override { return false; }
    Status Failure() const override { return Status::Fail("Refused.", "no room"); }
  } refusing;
  // Row callback for EncodePngRows: it fills one line of 3 bytes a pixel, and its 12 bytes fit the
  // width of 4 passed below.
  const auto grey = [](int, uint8_t* row) { std::memset(row, 128, 3 * 4); };
  const Status st = picture::EncodePngRows(4, 2, grey, refusing, "-");
  EXPECT_EQ(st.message, "Refused.");
  EXPECT_EQ(st.reason, "no room");
  // A picture the encoder cannot make names the encoder's problem, not the sink's.
  MemorySink sink;
  EXPECT_EQ(picture::EncodePngRows(0, 2, grey, sink, "x.png").message,
            "Could not write png file x.png: the picture has no pixels.");
}

TEST(PngExport, CanvasPictureAndFailuresLeaveNoHalfFile) {
  TempDir dir;
  RgbCanvas canvas(5, 4, kAqua);
  // The last corner, so that a lost final row or column would show.
  canvas.SetPixel(4, 3, PackColor(Rgb{1, 2, 3}));
  ASSERT_TRUE(WriteCanvasFile(canvas, dir.Path("view.png")));
  const Pixels view = DecodeIndependently(testing::ReadFileBytes(dir.Path("view.png")));
  ASSERT_EQ(view.size(), 4u);
  EXPECT_EQ(view[0][0], (std::array<uint8_t, 3>{0, 255, 255}));
  EXPECT_EQ(view[3][4], (std::array<uint8_t, 3>{1, 2, 3}));

  const Bytes before = testing::ReadFileBytes(dir.Path("view.png"));
  // The fault setting stays in force after the write, so it is cleared straight afterwards, before
  // anything else is written.
  SetOutputFaultsForTesting({10, false});
  // This canvas differs in size from the one already in view.png, so replacing even part of the
  // old file would show in the byte comparison below.
  const Status failed = WriteCanvasFile(RgbCanvas(9, 9), dir.Path("view.png"));
  SetOutputFaultsForTesting({});
  EXPECT_EQ(failed.message, WriteFailedMessage(dir.Path("view.png")));
  EXPECT_EQ(failed.reason, std::generic_category().message(ENOSPC));
  EXPECT_EQ(testing::ReadFileBytes(dir.Path("view.png")), before);

  const std::string nowhere = dir.Path("no/such/dir/x.png");
  EXPECT_EQ(WriteCanvasFile(canvas, nowhere).message, "Could not open png file " + nowhere);
  WorkingState empty;  // a header cut short gives a frame of no pixels: no file at all
  empty.CurHeader.LastCol = -1;
  EXPECT_FALSE(WriteShpImageFile(empty, dir.Path("empty.png")));
  EXPECT_FALSE(testing::FileExists(dir.Path("empty.png")));
}

}  // namespace
}  // namespace kestrup::cli
