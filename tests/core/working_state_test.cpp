/*
 * Checks the starting values of a fresh WorkingState, the constants that go with it and the memory
 * layout of its frames. The built-in palette is compared with a second copy kept here as hex text,
 * so a slip in either one shows up. The frame tests write through the pixel accessors and read the
 * raw elements back, which ties the accessors to fixed index arithmetic. The last test copies a
 * state and changes the copy to show that the two share no pixels. Each test builds its own state,
 * so their order does not matter.
 */
#include "core/working_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "core/program_text.h"

namespace kestrup {
namespace {

// The built-in full palette as published: sixteen entries a row, red, green, blue in hex.
const char* const kPublishedRows[16] = {
    "000000 0000AB 00AB00 00ABAB AB0000 AB00AB AB5700 ABABAB 575757 5757FF 57FF57 57FFFF FF5757 "
    "FF57FF FFFF57 FFFFFF",
    "4F0000 6B0000 870000 A70700 C30B00 DF1300 FF0000 FF5313 FF8327 FFAF3B FFD34F FFF363 F3FF7B "
    "FFFFFF DFEBDF C3D3C3",
    "A7BFA7 8BAB8B 779777 5F835F 4B6F4B 3B5B3B 2B472B FFFFFF E3E7F3 D7DBEB CBD3E7 BFC7E3 B7BFDF "
    "ABB7DB A3AFD3 97A3CF",
    "8B9BCB 8393C7 7B8BBF 7383BB 6B7BB7 6377B3 5B6FAF FFFFFF E7EFEF D3DBDB BFCBCB ABBBBB 97ABAB "
    "879B9B 778B8B 637B7B",
    "576B6B 475B5B 374B4B 2B3B3B 1F2B2B 0F1B1B 070B0B FFF38F F7E787 EFDB7F E7D37B E3C777 DBBF6F "
    "D3B36B CFAB67 BBC327",
    "FBF3A7 EFEBA3 E3E39F D7D797 C7CB93 BBBF8F AFB387 9FA783 939B7B 878F73 DFDB7B CFCF77 C3C377 "
    "B3B373 A3A76F 979B6B",
    "8B8F67 7F835F 73775B C3C377 33271B 372B1F 3F2F23 473727 4B3B2B 53432B 5B4733 5F4F37 67533B "
    "6F5B3F BF832F FEFEFE",
    "FFFF97 FF57FF 6F5B3F 735F43 7B6747 836F4B 8B7753 FFFF57 00AB00 5757FF 0000AB 878F73 9FA783 "
    "5FDFFF CBD3E7 E7D3AB",
    "3B0000 530000 670000 7F0700 930B00 A70F00 BF0000 BF3F0F BF631F BF832F BF9F3B BFB74B B7BF5F "
    "BFBFBF A7B3A7 939F93",
    "7F8F7F 6B836B 5B735B 476347 3B533B 2F472F 233723 BFBFBF ABAFB7 A3A7B3 9B9FAF 8F97AB 8B8FA7 "
    "838BA7 7B839F 737B9B",
    "6B779B 636F97 5F6B8F 57638F 535F8B 4B5B87 475383 BFBFBF AFB3B3 9FA7A7 8F9B9B 838F8F 738383 "
    "677777 5B6B6B 4B5F5F",
    "435353 374747 2B3B3B 232F2F 172323 0B1717 070B0B BFB76B BBAF67 B3A75F AF9F5F AB975B A78F53 "
    "9F8753 9B834F 8F931F",
    "BFB77F B3B37B ABAB77 A3A373 979B6F 8F8F6B 838767 777F63 6F775F 676B57 A7A75F 9B9B5B 93935B "
    "878757 7B7F53 737753",
    "6B6B4F 5F6347 575B47 93935B 937F57 9B875B A38F5F AB9767 B39B6B BBA773 C3AF77 CBB77F D3BF83 "
    "DBC78B 8F5B1F FF57FF",
    "BFBF73 FF57FF DFCF8F E7D793 EFDF9B F7E7A3 FFEFAB BFBF43 008300 4343BF 000083 676B57 777F63 "
    "47A7BF 9B9FAF AF9F83",
    "878F73 9FA783 FF2323 2BC7B7 2BABC7 2B7FC7 2B53C7 2F2BC7 5B2BC7 872BC7 B32BC7 C72BAF C72B83 "
    "C72B57 C72B2B FF777B",
};

TEST(WorkingState, BuiltInFullPalIsThePublishedTable) {
  for (int row = 0; row < 16; ++row) {
    std::istringstream entries(kPublishedRows[row]);
    // Entries are numbered straight through the rows: row 3 covers 48 to 63.
    for (int i = row * 16; i < row * 16 + 16; ++i) {
      std::string hex;
      // A row with too few entries stops the test here, before std::stoul would throw on empty
      // text.
      ASSERT_TRUE(entries >> hex) << "row " << row;
      // Red is the top byte and blue the lowest. For AB5700 the shift by 16 gives AB, the shift by
      // 8 gives AB57, which the cast cuts to 57, and the plain cast leaves 00.
      const unsigned long v = std::stoul(hex, nullptr, 16);
      const Rgb want{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                     static_cast<uint8_t>(v)};
      EXPECT_EQ(kBuiltInFullPal[i], want) << "entry " << i << " should be " << hex;
    }
  }
}

TEST(WorkingState, StartsWithTheBuiltInPaletteAndEmptyTables) {
  auto s = std::make_unique<WorkingState>();
  EXPECT_EQ(s->FullPal, kBuiltInFullPal);
  // FF777B is (255, 119, 123), which differs from KeyColor in green and blue, so the two must not
  // be swapped for each other.
  EXPECT_EQ(s->FullPal[255], (Rgb{0xFF, 0x77, 0x7B})) << "entry 255 is not KeyColor";
  EXPECT_EQ(KeyColor, (Rgb{255, 225, 225}));
  EXPECT_EQ(s->ImageCount(), 0);
  // The bound is inclusive: both tables need a slot at index kMaxImages as well as at 0.
  for (int n = 0; n <= kMaxImages; ++n) {
    ASSERT_EQ(s->ImageOffsets[n], 0) << n;
    ASSERT_EQ(s->PaletteOffsets[n], 0) << n;
  }
  EXPECT_EQ(s->MaxHeight, 0);
  EXPECT_EQ(s->DecodedCols, 0);
  // Counting zeros checks size and content together: a frame that is too short, or one with the
  // right size and a nonzero element, misses the expected count.
  EXPECT_EQ(std::count(s->ShpFrame.begin(), s->ShpFrame.end(), 0), kFramePixels);
  EXPECT_EQ(std::count(s->BmpFrame.begin(), s->BmpFrame.end(), 0), kFramePixels * 3);
  EXPECT_EQ(std::count(s->importedIndices.begin(), s->importedIndices.end(), 0), kFramePixels);
  EXPECT_EQ(s->CurPal[1], (Rgb{0, 0, 0})) << "the current palette starts black";
  EXPECT_FALSE(s->CancelFlag);
  EXPECT_EQ(s->NewImagePath, "New_shp.sdf");
  EXPECT_EQ(s->TempShpPath, "~temp.shp");
  EXPECT_TRUE(s->ShpFileName.empty());
  EXPECT_TRUE(s->ShpDir.empty());
  EXPECT_TRUE(s->OutShpName.empty());
  EXPECT_TRUE(s->ExeDir.empty());
  EXPECT_TRUE(s->BmpDir.empty());
  EXPECT_STREQ(BigNewName, "Bignew.shp");
  EXPECT_STREQ(NewShpName, "New_shp.shp");
  EXPECT_EQ(std::string(VersionText), std::string("Version ") + kVersion);
}

TEST(WorkingState, BitmapHeaderTemplateStartValues) {
  // The header is copied by value because the temporary state is destroyed at the end of this
  // statement; a reference into it would dangle.
  const BmpHeader h = std::make_unique<WorkingState>()->BmpHeaderTemplate;
  EXPECT_EQ(h.fileSize, 0u);
  // Pixel data follows the 14-byte file header and the 40-byte info header, 54 bytes in all.
  EXPECT_EQ(h.dataOffset, 54u);
  EXPECT_EQ(h.infoSize, 40u);
  EXPECT_EQ(h.width, 0);
  EXPECT_EQ(h.height, 0);
  EXPECT_EQ(h.planes, 1);
  EXPECT_EQ(h.bitCount, 24);
  EXPECT_EQ(h.compression, 0u);
  EXPECT_EQ(h.imageSize, 0u);
}

TEST(WorkingState, FramesAreColumnMajor) {
  auto s = std::make_unique<WorkingState>();
  s->FramePixel(2, 5) = 42;
  EXPECT_EQ(s->ShpFrame[2 * 480 + 5], 42);
  s->FramePixel(639, 479) = 7;
  EXPECT_EQ(s->ShpFrame.back(), 7);
  s->BmpFrame.Set(2, 5, Rgb{1, 2, 3});
  EXPECT_EQ(s->BmpFrame[2 * 1440 + 15], 1);
  EXPECT_EQ(s->BmpFrame[2 * 1440 + 17], 3);
  EXPECT_EQ(s->BmpFrame.At(2, 5), (Rgb{1, 2, 3}));
  s->BmpFrame.Set(639, 479, Rgb{4, 5, 6});
  EXPECT_EQ(s->BmpFrame.back(), 6);
}

TEST(WorkingState, CopiesHoldFramesOfTheirOwn) {
  auto s = std::make_unique<WorkingState>();
  s->FramePixel(3, 4) = 9;
  s->BmpFrame.Set(5, 6, Rgb{1, 2, 3});
  auto copy = std::make_unique<WorkingState>(*s);
  EXPECT_TRUE(copy->ShpFrame == s->ShpFrame);
  EXPECT_TRUE(copy->BmpFrame == s->BmpFrame);
  // Writing to the copy after both compared equal exposes shared storage: the source must still
  // hold 9 and its old colour.
  copy->FramePixel(3, 4) = 10;
  copy->BmpFrame.Set(5, 6, Rgb{7, 8, 9});
  EXPECT_EQ(s->FramePixel(3, 4), 9);
  EXPECT_EQ(s->BmpFrame.At(5, 6), (Rgb{1, 2, 3}));
  EXPECT_FALSE(copy->ShpFrame == s->ShpFrame);
  *copy = *s;
  // Assignment has to overwrite frames that already hold other pixels, so the 10 written above
  // becomes 9 again.
  EXPECT_EQ(copy->FramePixel(3, 4), 9);
  EXPECT_TRUE(copy->BmpFrame == s->BmpFrame);
}

}  // namespace
}  // namespace kestrup
