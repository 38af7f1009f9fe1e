// Showing many images through one session (the file opened once, only the written box cleared)
// gives what showing each on its own gives: the whole frame, the counts, the palette and the
// report lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/shp_load.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

using testing::Bytes;
using testing::FixtureImage;

FixtureImage Image(int width, int height, int left, int top, uint8_t index, bool block) {
  FixtureImage image;
  image.header = testing::MakeHeader(width, height, left, top, left + width - 1, top + height - 1);
  for (int line = 0; line < height; ++line) {
    // A run of the index over the whole line, then the end of the line.
    for (int done = 0; done < width; done += 100) {
      const int n = std::min(100, width - done);
      image.codes.insert(image.codes.end(), {static_cast<uint8_t>(n * 2), index});
    }
    image.codes.push_back(0);
  }
  if (block) {
    image.hasPalette = true;
    image.palette.push_back({index, 10, 20, 30});
  }
  return image;
}

// Large images before small ones, so a stale pixel of a large one would show; an image placed
// away from the corner, one that starts above and left of the frame, one the viewer refuses (its
// box lies outside the frame) and one that fills the frame.
Bytes MixedFile() {
  FixtureImage refused = Image(4, 4, 0, 0, 9, false);
  refused.header = testing::MakeHeader(4, 4, 700, 0, 703, 3);
  return testing::BuildShp({Image(300, 200, 0, 0, 1, true), Image(20, 10, 0, 0, 2, false),
                            Image(50, 40, 100, 90, 3, true), Image(30, 30, -5, -7, 4, false),
                            refused, Image(640, 480, 0, 0, 5, true), Image(3, 2, 0, 0, 6, true)});
}

TEST(ShowSession, ShowsEveryImageAsShowingItAloneDoes) {
  testing::TempDir dir;
  const std::string path = dir.Write("mixed.shp", MixedFile());
  std::vector<std::string> sessionLines, plainLines;
  const ReportSink toSession = [&](const std::string& l) { sessionLines.push_back(l); };
  const ReportSink toPlain = [&](const std::string& l) { plainLines.push_back(l); };
  auto viaSession = std::make_unique<WorkingState>();
  auto plain = std::make_unique<WorkingState>();
  ASSERT_TRUE(LoadShpFile(*viaSession, path, toSession).status);
  ASSERT_TRUE(LoadShpFile(*plain, path, toPlain).status);
  ShowSession session;
  for (int number : {1, 2, 3, 4, 5, 6, 7, 1, 7, 6, 2, 8, 0, 3}) {
    for (bool fullPal : {false, true}) {
      const std::string at = "image " + std::to_string(number);
      const ShowOutcome a = DecodeForShow(*viaSession, number, fullPal, toSession, session);
      const ShowOutcome b = DecodeForShow(*plain, number, fullPal, toPlain);
      ASSERT_TRUE(a.status) << at;
      EXPECT_EQ(a.decoded, b.decoded) << at;
      EXPECT_TRUE(viaSession->ShpFrame == plain->ShpFrame) << at;
      EXPECT_EQ(viaSession->DecodedCols, plain->DecodedCols) << at;
      EXPECT_EQ(viaSession->DecodedLines, plain->DecodedLines) << at;
      EXPECT_EQ(viaSession->CurPal, plain->CurPal) << at;
      EXPECT_EQ(viaSession->CurHeader.Left, plain->CurHeader.Left) << at;
    }
  }
  EXPECT_EQ(sessionLines, plainLines);
  EXPECT_NE(std::find(plainLines.begin(), plainLines.end(), "No image #5"), plainLines.end())
      << "the fixture holds an image the viewer refuses";
}

// The file cut short or removed while the session runs: the images read as far as the bytes go,
// or the open file keeps serving; nothing crashes and nothing is read past what is there.
TEST(ShowSession, AFileCutShortDuringTheRunIsReadSafely) {
  testing::TempDir dir;
  const Bytes file = MixedFile();
  const std::string path = dir.Write("mixed.shp", file);
  const ReportSink quiet = [](const std::string&) {};
  auto state = std::make_unique<WorkingState>();
  ASSERT_TRUE(LoadShpFile(*state, path, quiet).status);
  ShowSession session;
  ASSERT_TRUE(DecodeForShow(*state, 1, false, quiet, session).decoded);
  std::filesystem::resize_file(path, file.size() / 3);
  for (int number = 1; number <= 7; ++number)
    EXPECT_TRUE(DecodeForShow(*state, number, false, quiet, session).status) << number;
  // Windows refuses to remove a file that is open; elsewhere the open file outlives its name.
  std::error_code ec;
  std::filesystem::remove(path, ec);
  EXPECT_TRUE(DecodeForShow(*state, 3, false, quiet, session).status);
}

}  // namespace
}  // namespace kestrup
