// Hostile but well-formed extremes: the largest counts and sizes the format can state, in files
// that do not hold what they claim. Each must end at once with a sound result.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/bmp_file.h"
#include "core/canvas.h"
#include "core/painters.h"
#include "core/palette_file.h"
#include "core/shp_load.h"
#include "core/shp_reader.h"
#include "core/shp_rewrite.h"
#include "core/sp_scan.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::FixtureImage;
using testing::MakeHeader;
using testing::PutHeader;
using testing::PutLong;
using testing::TempDir;

const ReportSink kQuiet = [](const std::string&) {};

struct Lines {
  std::vector<std::string> lines;
  ReportSink Sink() {
    return [this](const std::string& s) { lines.push_back(s); };
  }
};

// A file of one image at byte 16 whose bytes after the table are `body`.
Bytes OneImage(const Bytes& body, int32_t paletteOffset = 0) {
  Bytes b = {'1', '.', '1', '0'};
  PutLong(b, 1);
  PutLong(b, 16);
  PutLong(b, paletteOffset);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

class Extremes : public ::testing::Test {
 protected:
  std::unique_ptr<WorkingState> state = std::make_unique<WorkingState>();
  TempDir dir;
};

TEST_F(Extremes, TenThousandImagesLoadShowCollageAndRewrite) {
  std::vector<FixtureImage> images(kMaxImages);
  for (int i = 0; i < kMaxImages; ++i) {
    images[i].header = MakeHeader(2, 1, 0, 0, 1, 0);
    images[i].codes = {4, static_cast<uint8_t>(i % 200), 0};
  }
  const Bytes file = testing::BuildShp(images);
  const std::string path = dir.Write("many.shp", file);
  Lines report;
  ASSERT_TRUE(LoadShpFile(*state, path, report.Sink()).status.ok);
  EXPECT_EQ(report.lines[1], "10000 Icons");
  EXPECT_EQ(state->ImageOffsets[kMaxImages], static_cast<int32_t>(file.size()) - 27);
  ASSERT_TRUE(DecodeForShow(*state, kMaxImages, false, kQuiet).decoded);
  EXPECT_EQ(state->FramePixel(1, 0), (kMaxImages - 1) % 200);
  EXPECT_FALSE(DecodeForShow(*state, kMaxImages + 1, false, kQuiet).decoded);

  RgbCanvas canvas(640, 480);
  const CollageOutcome c = PaintCollage(canvas, *state, kMaxImages - 5, false, {}, kQuiet);
  EXPECT_TRUE(c.finished);
  EXPECT_EQ(c.lastNumber, kMaxImages);

  // The last image can be replaced; nothing can be appended to a full file.
  Bytes record;
  PutHeader(record, MakeHeader(1, 1, 0, 0, 0, 0));
  record.insert(record.end(), {2, 9, 0});
  const RewritePaths paths{path, dir.Write("rec.sdf", record), dir.Path("~temp.shp"),
                           dir.Path("Bignew.shp")};
  ASSERT_TRUE(ReplaceImage(*state, kMaxImages, paths, false).ok);
  EXPECT_EQ(testing::ReadFileBytes(paths.output).size(), file.size() - 27 + record.size());
  const Status appended = AppendImage(*state, paths);
  EXPECT_FALSE(appended.ok);
  EXPECT_NE(appended.message.find("already holds 10000 images"), std::string::npos);
}

TEST_F(Extremes, AFrameOf65535By65535IsShownAndExportedWithinTheFrame) {
  Bytes body;
  ShpImageHeader h = MakeHeader(65536, 65536, 0, 0, 2, 0);
  PutHeader(body, h);
  body.insert(body.end(), {6, 9, 0});
  const std::string path = dir.Write("huge.shp", OneImage(body));
  Lines report;
  ASSERT_TRUE(LoadShpFile(*state, path, report.Sink()).status.ok);
  EXPECT_EQ(report.lines[2], "65535 Max Height");
  ASSERT_TRUE(DecodeForShow(*state, 1, false, kQuiet).decoded);
  RgbCanvas canvas(640, 480, kAqua);
  EXPECT_TRUE(PaintFrame(canvas, *state, {}));
  EXPECT_EQ(canvas.GetPixel(2, 0), PackColor(state->CurPal[9]));
  EXPECT_EQ(canvas.GetPixel(639, 479), PackColor(KeyColor));
  // The export is the 640 x 480 frame, not 12 GB of a picture the frame does not hold.
  const std::string bmp = dir.Path("huge.bmp");
  ASSERT_TRUE(WriteShpImageBmp(*state, bmp).ok);
  EXPECT_EQ(testing::ReadFileBytes(bmp).size(), 54u + 640 * 3 * 480);
}

TEST_F(Extremes, ABottomOfTheLargestIntInAFileThatEndsAtOnce) {
  Bytes body;
  PutHeader(body, MakeHeader(4, 2, 0, 0, 3, 2147483647));
  const std::string path = dir.Write("bottom.shp", OneImage(body));
  ASSERT_TRUE(LoadShpFile(*state, path, kQuiet).status.ok);
  ASSERT_TRUE(DecodeForShow(*state, 1, false, kQuiet).decoded);
  EXPECT_EQ(DecodedLine(*state), "cols 0, lines 0");
  const SpShowOutcome sp = SpShow(*state, 1, false, kQuiet);
  ASSERT_TRUE(sp.shown);
  EXPECT_EQ(sp.height, 0);
  EXPECT_EQ(sp.newValues[7], -1) << "Bottom proposed from the lines actually stored";
}

TEST_F(Extremes, OffsetsThatPointAnywhereButAtAnImage) {
  // A table of 4 images: before the table, into the table, past the end, and two at one record.
  Bytes b = {'1', '.', '1', '0'};
  PutLong(b, 5);
  const int32_t record = 8 + 5 * 8;
  for (int32_t offset : {2, 20, 1 << 30, record, record}) {
    PutLong(b, offset);
    PutLong(b, 0);
  }
  PutHeader(b, MakeHeader(3, 1, 0, 0, 2, 0));
  b.insert(b.end(), {6, 7, 0});
  const std::string path = dir.Write("offsets.shp", b);
  ASSERT_TRUE(LoadShpFile(*state, path, kQuiet).status.ok);
  // The table's own bytes read as a header with Left and Top 0, so that image passes the
  // viewer's window and shows whatever those bytes code; it ends all the same.
  const struct {
    int number;
    bool shown;
    bool theRecord;
  } cases[] = {
      {1, false, false}, {2, true, false}, {3, false, false}, {4, true, true}, {5, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    Lines report;
    EXPECT_EQ(DecodeForShow(*state, c.number, false, report.Sink()).decoded, c.shown);
    if (c.theRecord) {
      EXPECT_EQ(DecodedLine(*state), "cols 3, lines 1");
    } else if (!c.shown) {
      EXPECT_EQ(report.lines.back(), "No image #" + std::to_string(c.number));
    }
  }
  // Replacing an image whose offset lies outside the images is refused and writes nothing.
  Bytes rec;
  PutHeader(rec, MakeHeader(1, 1, 0, 0, 0, 0));
  rec.insert(rec.end(), {2, 9, 0});
  const RewritePaths paths{path, dir.Write("rec.sdf", rec), dir.Path("~temp.shp"),
                           dir.Path("Bignew.shp")};
  for (int number : {2, 3}) EXPECT_FALSE(ReplaceImage(*state, number, paths, false).ok);
  EXPECT_FALSE(testing::FileExists(paths.output));
}

TEST_F(Extremes, APaletteBlockOfTheLargestCountEndsWithTheFile) {
  Bytes body;
  PutHeader(body, MakeHeader(1, 1, 0, 0, 0, 0));
  body.insert(body.end(), {2, 5, 0});
  PutLong(body, 2147483647);
  body.insert(body.end(), {5, 63, 0, 0, 6, 0, 63});  // the second entry is cut short
  const std::string path = dir.Write("palette.shp", OneImage(body, 16 + 27));
  ASSERT_TRUE(LoadShpFile(*state, path, kQuiet).status.ok);
  ASSERT_TRUE(DecodeForShow(*state, 1, false, kQuiet).decoded);
  EXPECT_EQ(state->CurPal[5], (Rgb{252, 0, 0}));
  EXPECT_EQ(state->CurPal[6], (Rgb{0, 0, 0}));
}

TEST_F(Extremes, ABitmapClaiming65535By65535In60BytesIsRefused) {
  Bytes bmp = testing::Bmp24({{{1, 2, 3}, {4, 5, 6}}});
  for (int at : {18, 22}) bmp[at] = bmp[at + 1] = 0xFF;
  bmp.resize(60);
  state->BmpFrame.fill(7);
  const BmpReadOutcome read = ReadBmpFile(*state, dir.Write("claims.bmp", bmp));
  EXPECT_FALSE(read.status.ok);
  EXPECT_NE(read.status.message.find("65535 x 65535"), std::string::npos) << read.status.message;
  EXPECT_EQ(state->importedBmpWidth, 0);
  EXPECT_EQ(state->BmpFrame[0], 7);
}

TEST_F(Extremes, APaletteFileOfAMillionLinesReadsItsFirst256Colours) {
  const std::string path = dir.Path("million.pal");
  {
    std::ofstream out(path);
    out << "JASC-PAL\n0100\n2147483647\n";
    for (int i = 0; i < 1000000; ++i) out << i % 256 << ' ' << (i * 7) % 256 << " 3\n";
  }
  ASSERT_TRUE(ReadPaletteFile(*state, path).status);
  EXPECT_EQ(state->FullPal[0], (Rgb{0, 0, 3}));
  EXPECT_EQ(state->FullPal[255], (Rgb{255, (255 * 7) % 256, 3}));
  EXPECT_EQ(state->CurPal[100], state->FullPal[100]);
}

}  // namespace
}  // namespace kestrup
