/*
 * Checks the bytes of exported 24-bit bitmaps, made from the current image of a working state or
 * from a canvas. The image tests build a state, export it to memory and compare the header and the
 * bottom-up, blue-green-red rows with values worked out from the palette. The file tests share a
 * fixture with a temporary folder and check that a failed write reports itself, keeps the old file
 * and leaves nothing else behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "core/bmp_file.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;

// Little-endian. The top byte is widened to unsigned before its shift, because a byte promotes to
// int and 0x80 << 24 does not fit there. at + 3 must lie inside b.
uint32_t Long(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t Word(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }

// A state whose current image is width x height of index (c + 2 * l) % 250, CurPal i = (i, 2i, 3i).
std::unique_ptr<WorkingState> ImageState(int width, int height) {
  auto s = std::make_unique<WorkingState>();
  s->CurHeader = testing::MakeHeader(width, height, 0, 0, width - 1, height - 1);
  // The header may be larger than the frame, so filling stops at the frame's edge. The remainder
  // of 250 keeps indices below 255, the transparent one, unless a test sets it.
  for (int c = 0; c < std::min(width, kFrameWidth); ++c)
    for (int l = 0; l < std::min(height, kFrameHeight); ++l)
      s->FramePixel(c, l) = static_cast<uint8_t>((c + 2 * l) % 250);
  // Green and blue wrap at 256: index 100 becomes (100, 200, 44), index 200 becomes (200, 144,
  // 88).
  for (int i = 0; i < 256; ++i)
    s->CurPal[i] =
        Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), static_cast<uint8_t>(3 * i)};
  return s;
}

// Writing also updates s.BmpHeaderTemplate, so s is not const. The check is an EXPECT because
// ASSERT can only be used in a function that returns void.
Bytes Export(WorkingState& s) {
  MemorySink sink;
  EXPECT_TRUE(WriteShpImageBmp(s, sink));
  return sink.bytes;
}

// The 54-byte header that every bitmap Kestrup writes carries, for a given size.
void ExpectHeader(const Bytes& b, int width, int height, uint32_t rowSize) {
  ASSERT_GE(b.size(), 54u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Long(b, 2), 54 + rowSize * height) << "file size";
  EXPECT_EQ(Long(b, 6), 0u) << "reserved";
  EXPECT_EQ(Long(b, 10), 54u) << "data offset";
  EXPECT_EQ(Long(b, 14), 40u) << "info size";
  EXPECT_EQ(Long(b, 18), static_cast<uint32_t>(width));
  EXPECT_EQ(Long(b, 22), static_cast<uint32_t>(height));
  EXPECT_EQ(Word(b, 26), 1u) << "planes";
  EXPECT_EQ(Word(b, 28), 24u) << "bits per pixel";
  EXPECT_EQ(Long(b, 30), 0u) << "compression";
  EXPECT_EQ(Long(b, 34), rowSize * height) << "image size";
  for (size_t at = 38; at < 54; at += 4) EXPECT_EQ(Long(b, at), 0u) << at;
  EXPECT_EQ(b.size(), 54 + rowSize * height);
}

TEST(WriteShpImageBmp, RowsArePaddedToMultiplesOf4) {
  struct Case {
    int width, height;
    uint32_t rowSize;
  };
  // A row is width * 3 bytes rounded up to a multiple of 4: 5 pixels take 15 bytes and are stored
  // in 16, 4 pixels take exactly 12.
  for (const Case c :
       {Case{1, 1, 4}, Case{2, 3, 8}, Case{4, 2, 12}, Case{5, 1, 16}, Case{640, 480, 1920}}) {
    auto s = ImageState(c.width, c.height);
    const Bytes b = Export(*s);
    ExpectHeader(b, c.width, c.height, c.rowSize);
    EXPECT_EQ(s->BmpHeaderTemplate.width, c.width);
    EXPECT_EQ(s->BmpHeaderTemplate.height, c.height);
    EXPECT_EQ(s->BmpHeaderTemplate.imageSize, c.rowSize * c.height);
    EXPECT_EQ(s->BmpHeaderTemplate.fileSize, 54 + c.rowSize * c.height);
  }
}

TEST(WriteShpImageBmp, OnePixelImageIs58Bytes) {
  auto s = ImageState(1, 1);
  // Index 7 is (7, 14, 21), stored as 21, 14, 7 and one padding byte, so the file has 54 + 4
  // bytes.
  s->FramePixel(0, 0) = 7;
  EXPECT_EQ(Export(*s), (Bytes{'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0,  0, 0, 1, 0,
                               0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,  0,  0, 0, 0, 0,
                               0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 21, 14, 7, 0}));
}

TEST(WriteShpImageBmp, PixelsBottomUpBlueGreenRedWithKeyColorFor255) {
  auto s = ImageState(2, 2);
  s->FramePixel(0, 0) = 10;
  s->FramePixel(1, 0) = kTransparent;
  s->FramePixel(0, 1) = 20;
  s->FramePixel(1, 1) = 30;
  // Must not show up in the file: transparent pixels are written as (255, 225, 225), whatever the
  // palette says for 255.
  s->CurPal[255] = Rgb{1, 2, 3};
  const Bytes b = Export(*s);
  const Bytes pixels(b.begin() + 54, b.end());
  EXPECT_EQ(pixels, (Bytes{60, 40, 20, 90, 60, 30, 0, 0,  // line 1 first
                           30, 20, 10, 225, 225, 255, 0, 0}));
}

TEST(WriteShpImageBmp, EveryPixelAndPaddingByteOfTallAndWidePictures) {
  // Heights across several bands of rows, widths with and without padding behind the last pixel.
  for (const auto& [width, height] : {std::pair{4, 17}, {5, 33}, {3, 16}, {8, 1}, {640, 40}}) {
    auto s = ImageState(width, height);
    const Bytes b = Export(*s);
    const auto rowSize = static_cast<size_t>((width * 3 + 3) / 4 * 4);
    ASSERT_EQ(b.size(), 54 + rowSize * static_cast<size_t>(height));
    for (int line = 0; line < height; ++line) {
      const size_t row = 54 + static_cast<size_t>(height - 1 - line) * rowSize;
      for (int col = 0; col < width; ++col) {
        const Rgb c = s->CurPal[s->FramePixel(col, line)];
        const size_t at = row + static_cast<size_t>(col) * 3;
        ASSERT_EQ((std::array{b[at], b[at + 1], b[at + 2]}), (std::array{c.b, c.g, c.r}))
            << width << " x " << height << " at " << col << ", " << line;
      }
      // Padding has to be zero; width 3 has three such bytes, width 5 one, widths 4, 8 and 640
      // none.
      for (size_t at = row + static_cast<size_t>(width) * 3; at < row + rowSize; ++at)
        ASSERT_EQ(b[at], 0) << width << " x " << height << " padding of line " << line;
    }
  }
}

TEST(WriteShpImageBmp, DataOffsetIs54AfterAnotherWasImported) {
  auto s = ImageState(3, 1);
  // Stands for the offset an import left behind. The writer's pixels follow its own 54-byte
  // header, so it must not reuse this value.
  s->BmpHeaderTemplate.dataOffset = 138;
  EXPECT_EQ(Long(Export(*s), 10), 54u);
}

TEST(WriteShpImageBmp, HeaderLargerThanTheFrameExportsTheFrame) {
  auto s = ImageState(700, 500);
  const Bytes b = Export(*s);
  ExpectHeader(b, 640, 480, 1920);
  // Line 0 is the last row; its pixel 639 is index (639 + 0) % 250 = 139.
  const size_t at = 54 + 479 * 1920 + 639 * 3;
  EXPECT_EQ(b[at + 2], 139);
}

TEST(WriteShpImageBmp, HeaderCutShortExportsAnEmptyPicture) {
  auto s = ImageState(1, 1);
  // Each missing byte counts as -1, so the value is -1 - 256. The last line then lies before the
  // first, and the result is a header with height 0 and no pixel rows.
  s->CurHeader.LastLine = -257;  // both bytes past the end of the file
  ExpectHeader(Export(*s), 1, 0, 4);
}

class BitmapFileTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a fault set by one test cannot reach the next.
  void TearDown() override { SetOutputFaultsForTesting({}); }
  // Every name in the folder, so that left-over temporary files show.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    return names;
  }
  testing::TempDir dir;
};

TEST_F(BitmapFileTest, WritesTheSameBytesAsTheSink) {
  auto s = ImageState(5, 3);
  const std::string path = dir.Path("image.bmp");
  EXPECT_TRUE(WriteShpImageBmp(*s, path).ok);
  EXPECT_EQ(testing::ReadFileBytes(path), Export(*s));
  EXPECT_EQ(Names(), (std::vector<std::string>{"image.bmp"}));
}

TEST_F(BitmapFileTest, FileThatCannotBeCreatedIsReported) {
  auto s = ImageState(5, 3);
  s->BmpHeaderTemplate.width = 77;
  const std::string path = dir.Path("no-such-folder/image.bmp");
  const Status st = WriteShpImageBmp(*s, path);
  EXPECT_FALSE(st.ok);
  EXPECT_EQ(st.message, "Could not open bmp file " + path);
  EXPECT_EQ(s->BmpHeaderTemplate.width, 77) << "the template is unchanged";
  EXPECT_TRUE(Names().empty());
}

TEST_F(BitmapFileTest, FailedWriteLeavesTheOldFile) {
  auto s = ImageState(40, 40);
  const std::string path = dir.Write("image.bmp", {1, 2, 3});
  for (const OutputFaults faults : {OutputFaults{100, false}, OutputFaults{-1, true}}) {
    SetOutputFaultsForTesting(faults);
    const Status st = WriteShpImageBmp(*s, path);
    EXPECT_FALSE(st.ok);
    EXPECT_EQ(st.message, WriteFailedMessage(path));
    EXPECT_EQ(testing::ReadFileBytes(path), (Bytes{1, 2, 3}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"image.bmp"}));
  }
  SetOutputFaultsForTesting({});
  RgbCanvas canvas(4, 4);
  SetOutputFaultsForTesting({10, false});
  EXPECT_EQ(WriteCanvasBmp(canvas, path).message, WriteFailedMessage(path));
  EXPECT_EQ(testing::ReadFileBytes(path), (Bytes{1, 2, 3}));
}

TEST(WriteCanvasBmp, WholeCanvasBottomUpWithTheSameHeader) {
  RgbCanvas canvas(640, 480, kAqua);
  canvas.SetPixel(0, 0, PackColor(Rgb{1, 2, 3}));
  canvas.SetPixel(639, 479, PackColor(Rgb{4, 5, 6}));
  MemorySink sink;
  ASSERT_TRUE(WriteCanvasBmp(canvas, sink));
  const Bytes& b = sink.bytes;
  ExpectHeader(b, 640, 480, 1920);
  // The canvas's top row is the last one stored; the aqua pixel after the first shows that only
  // one was changed.
  const size_t top = 54 + 479 * 1920;
  EXPECT_EQ((Bytes{b[top], b[top + 1], b[top + 2], b[top + 3], b[top + 4], b[top + 5]}),
            (Bytes{3, 2, 1, 255, 255, 0}));
  const size_t last = 54 + 639 * 3;
  EXPECT_EQ((Bytes{b[last], b[last + 1], b[last + 2]}), (Bytes{6, 5, 4}));
}

TEST(WriteCanvasBmp, OddWidthsArePadded) {
  RgbCanvas canvas(3, 2, PackColor(Rgb{9, 8, 7}));
  MemorySink sink;
  ASSERT_TRUE(WriteCanvasBmp(canvas, sink));
  ExpectHeader(sink.bytes, 3, 2, 12);
  // Three pixels fill 9 bytes, so 3 of the 12 in the first stored row are padding.
  EXPECT_EQ(Bytes(sink.bytes.begin() + 54 + 9, sink.bytes.begin() + 54 + 12), (Bytes{0, 0, 0}));
}

}  // namespace
}  // namespace kestrup
