// Replays the damaged-file corpus. Each folder holds one kind of input (named like the fuzz
// target that reads it); every input NAME has its expectation in NAME.expect: the transcript of
// what the program reports and does with it, in the words the user sees, with the file's path
// written as FILE. A missing expectation fails the test; with KESTRUP_WRITE_EXPECTATIONS=1 it is
// written instead, to be read and checked by hand before it is committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/bmp_file.h"
#include "core/byte_source.h"
#include "core/canvas.h"
#include "core/painters.h"
#include "core/palette_file.h"
#include "core/shp_encoder.h"
#include "core/shp_load.h"
#include "core/shp_rewrite.h"
#include "core/sp_scan.h"
#include "support/fixtures.h"

#ifdef KESTRUP_CORRUPT_WITH_MANIFEST
#include "sprites_manifest.h"
#endif

namespace kestrup {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ReadFileBytes;
using testing::TempDir;

// The most images of one file that a transcript goes through.
constexpr int kImagesShown = 6;

class Transcript {
 public:
  explicit Transcript(std::string path) : path_(std::move(path)) {}
  void Line(const std::string& text) { out_ << Plain(text) << "\n"; }
  ReportSink Sink() {
    return [this](const std::string& s) { Line("  " + s); };
  }
  void Status(const std::string& what, const kestrup::Status& st) {
    Line(what + ": " + (st.ok ? "ok" : st.message));
  }
  std::string Text() const { return out_.str(); }

 private:
  // Paths change from run to run; the transcript names the input FILE and the folder DIR.
  std::string Plain(std::string text) const {
    const std::string dir = DirWithSlash();
    for (size_t at; (at = text.find(path_)) != std::string::npos;)
      text.replace(at, path_.size(), "FILE");
    for (size_t at; (at = text.find(dir)) != std::string::npos;)
      text.replace(at, dir.size(), "DIR/");
    return text;
  }
  std::string DirWithSlash() const { return fs::path(path_).parent_path().string() + "/"; }
  std::string path_;
  std::ostringstream out_;
};

// Where the frame's opaque pixels lie, so that a transcript says what a decode produced.
std::string FrameSummary(const WorkingState& s) {
  int n = 0, left = kFrameWidth, right = -1, top = kFrameHeight, bottom = -1;
  for (int c = 0; c < kFrameWidth; ++c) {
    for (int l = 0; l < kFrameHeight; ++l) {
      if (s.FramePixel(c, l) == kTransparent) continue;
      ++n;
      left = std::min(left, c);
      right = std::max(right, c);
      top = std::min(top, l);
      bottom = std::max(bottom, l);
    }
  }
  if (n == 0) return "frame: all transparent";
  return "frame: " + std::to_string(n) + " opaque pixels in columns " + std::to_string(left) +
         ".." + std::to_string(right) + ", lines " + std::to_string(top) + ".." +
         std::to_string(bottom);
}

// Load, show the first images, and lay out a collage from image 1.
std::string ShpViewTranscript(const std::string& path) {
  Transcript t(path);
  auto s = std::make_unique<WorkingState>();
  const LoadOutcome load = LoadShpFile(*s, path, t.Sink());
  t.Status(load.refused ? "load: refused" : "load", load.status);
  if (load.refused || !load.status.ok) return t.Text();
  const int shown = std::min(s->ImageCount(), kImagesShown);
  RgbCanvas canvas(640, 480, kAqua);
  for (int n = 1; n <= std::max(shown, 1); ++n) {
    const ShowOutcome o = DecodeForShow(*s, n, false, t.Sink());
    t.Status("show " + std::to_string(n), o.status);
    if (!o.decoded) continue;
    PaintFrame(canvas, *s, PaintHooks{});
    t.Line("  " + DecodedLine(*s) + "; " + FrameSummary(*s));
  }
  const CollageOutcome c = PaintCollage(canvas, *s, 1, false, PaintHooks{}, t.Sink());
  t.Status(c.finished ? "collage" : "collage: ended early", c.status);
  return t.Text();
}

// Show in the header fix window, then write the proposed header back.
std::string SpFixTranscript(const std::string& original) {
  TempDir dir;
  const std::string path = dir.Write("sp.shp", ReadFileBytes(original));
  Transcript t(path);
  auto s = std::make_unique<WorkingState>();
  const LoadOutcome load = LoadShpFile(*s, path, [](const std::string&) {});
  t.Status("load", load.status);
  const int shown = std::min(s->ImageCount(), kImagesShown);
  for (int n = 1; n <= std::max(shown, 1); ++n) {
    const SpShowOutcome o = SpShow(*s, n, false, t.Sink());
    t.Status("show " + std::to_string(n), o.status);
    if (!o.shown) continue;
    t.Line("  width " + std::to_string(o.width) + ", height " + std::to_string(o.height) + "; " +
           FrameSummary(*s));
    const Bytes before = ReadFileBytes(path);
    t.Status("  write", WriteSpHeader(*s, n, o.newValues));
    const Bytes after = ReadFileBytes(path);
    int changed = 0;
    for (size_t i = 0; i < std::min(before.size(), after.size()); ++i)
      changed += before[i] != after[i];
    t.Line("  size " + std::to_string(before.size()) + " -> " + std::to_string(after.size()) +
           ", " + std::to_string(changed) + " bytes changed");
  }
  return t.Text();
}

std::string BmpTranscript(const std::string& path) {
  Transcript t(path);
  auto s = std::make_unique<WorkingState>();
  const BmpReadOutcome read = ReadBmpFile(*s, path);
  t.Status("read", read.status);
  if (!read.status.ok) return t.Text();
  t.Line("  " + std::to_string(read.width) + " x " + std::to_string(read.height) +
         ", top-left pixel " + std::to_string(s->BmpFrame[0]) + " " +
         std::to_string(s->BmpFrame[1]) + " " + std::to_string(s->BmpFrame[2]));
  const Conversion c = ConvertBitmap(*s, false);
  t.Status("convert", c.status);
  if (c.status.ok)
    t.Line("  record " + std::to_string(c.record.size()) + " bytes; " + FrameSummary(*s));
  return t.Text();
}

std::string PaletteTranscript(const std::string& path) {
  Transcript t(path);
  auto s = std::make_unique<WorkingState>();
  t.Line(std::string("read: ") + (ReadPaletteFile(*s, path).status ? "ok" : "could not open"));
  std::string set;
  for (int k = 0; k < 256; ++k) {
    if (s->FullPal[k] == kBuiltInFullPal[k] && s->CurPal[k] == Rgb{}) continue;
    const Rgb& c = s->FullPal[k];
    set += " " + std::to_string(k) + "=(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
           std::to_string(c.b) + ")";
  }
  t.Line("entries set:" + (set.empty() ? std::string(" none") : set));
  return t.Text();
}

// The input holds an operation byte (bit 0: append, bit 2: keep the old header), an image
// number, a 16-bit record length, the record and the shp file, as the rewrite fuzz target reads.
std::string RewriteTranscript(const std::string& original) {
  const Bytes input = ReadFileBytes(original);
  if (input.size() < 4) return "input too short\n";
  const size_t recordLength = std::min<size_t>(input[2] | input[3] << 8, input.size() - 4);
  TempDir dir;
  RewritePaths paths{dir.Path("loaded.shp"), dir.Path("New_shp.sdf"), dir.Path("~temp.shp"),
                     dir.Path("Bignew.shp")};
  dir.Write("New_shp.sdf", Bytes(input.begin() + 4, input.begin() + 4 + recordLength));
  dir.Write("loaded.shp", Bytes(input.begin() + 4 + recordLength, input.end()));
  Transcript t(paths.loaded);
  auto s = std::make_unique<WorkingState>();
  t.Status("load", LoadShpFile(*s, paths.loaded, [](const std::string&) {}).status);
  const bool append = input[0] & 1;
  const Status done =
      append ? AppendImage(*s, paths) : ReplaceImage(*s, input[1], paths, (input[0] & 4) != 0);
  t.Status(append ? "append" : "replace " + std::to_string(input[1]), done);
  if (!done.ok) {
    t.Line(std::string("output ") +
           (testing::FileExists(paths.output) ? "written" : "not written"));
    return t.Text();
  }
  auto out = std::make_unique<WorkingState>();
  t.Status("load output", LoadShpFile(*out, paths.output, t.Sink()).status);
  for (int n = 1; n <= std::min(out->ImageCount(), kImagesShown); ++n) {
    const ShowOutcome o = DecodeForShow(*out, n, false, t.Sink());
    if (o.decoded) t.Line("  show " + std::to_string(n) + ": " + FrameSummary(*out));
  }
  return t.Text();
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

#ifdef KESTRUP_CORRUPT_WITH_MANIFEST
// The manifest of a sprite folder, read as the folder commands read it.
std::string ManifestTranscript(const std::string& path) {
  Transcript t(path);
  const cli::ManifestRead read = cli::ParseManifest(ReadText(path), path);
  t.Status("read", read.status);
  if (read.status)
    t.Line("  " + std::to_string(read.folder.images.size()) + " images, " +
           std::to_string(read.folder.blocks.size()) + " palettes");
  return t.Text();
}
#endif

const std::map<std::string, std::function<std::string(const std::string&)>> kReaders = {
    {"shp_view", ShpViewTranscript},       {"sp_fix", SpFixTranscript},
    {"bmp_read", BmpTranscript},           {"palette_read", PaletteTranscript},
    {"rewrite", RewriteTranscript},
#ifdef KESTRUP_CORRUPT_WITH_MANIFEST
    {"manifest_read", ManifestTranscript},
#endif
};

// The kinds of damaged file there are readers for: a folder each.
std::vector<std::string> Kinds() {
  std::vector<std::string> kinds;
  for (const auto& reader : kReaders) kinds.push_back(reader.first);
  return kinds;
}

class CorruptFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(CorruptFiles, EachGivesItsExpectedTranscript) {
  const fs::path folder = fs::path(KESTRUP_CORRUPT_DIR) / GetParam();
  const bool write = std::getenv("KESTRUP_WRITE_EXPECTATIONS") != nullptr;
  std::vector<fs::path> inputs;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() != ".expect") inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << "no damaged files in " << folder;
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.string());
    const std::string got = kReaders.at(GetParam())(input.string());
    const fs::path expectPath = input.string() + ".expect";
    if (!fs::exists(expectPath) && write) std::ofstream(expectPath, std::ios::binary) << got;
    ASSERT_TRUE(fs::exists(expectPath)) << "no expectation beside it";
    EXPECT_EQ(got, ReadText(expectPath));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CorruptFiles, ::testing::ValuesIn(Kinds()),
                         [](const auto& p) { return p.param; });

}  // namespace
}  // namespace kestrup
