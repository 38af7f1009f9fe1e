#include "core/shp_reader.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;

// Loads the table of a one-image file by hand, as loading does.
std::unique_ptr<WorkingState> StateFor(ByteSource& in) {
  auto s = std::make_unique<WorkingState>();
  in.Seek(4);
  s->ImageOffsets[0] = in.ReadLong();
  for (int n = 1; n <= s->ImageCount(); ++n) {
    s->ImageOffsets[n] = in.ReadLong();
    s->PaletteOffsets[n] = in.ReadLong();
  }
  return s;
}

TEST(DecodeImage, WorkedExampleGivesItsFrame) {
  Bytes file = testing::WorkedExampleShp();
  ASSERT_EQ(file.size(), 61u);
  ByteSource in = ByteSource::FromMemory(file);
  auto s = StateFor(in);
  ClearFrame(*s);
  ReadImageHeader(in, *s, 0);
  ReadImagePalette(in, *s, 0);
  DecodeImage(in, *s, 0);
  const int line0[] = {255, 5, 5, 5};
  const int line1[] = {255, 255, 7, 9};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(s->FramePixel(c, 0), line0[c]) << "column " << c;
    EXPECT_EQ(s->FramePixel(c, 1), line1[c]) << "column " << c;
  }
  EXPECT_EQ(s->DecodedCols, 4);
  EXPECT_EQ(s->DecodedLines, 2);
  EXPECT_EQ(s->CurPal[5], (Rgb{252, 0, 0}));
  EXPECT_EQ(s->CurPal[9], (Rgb{0, 0, 252}));
  EXPECT_EQ(s->CurPal[7], (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace kestrup
