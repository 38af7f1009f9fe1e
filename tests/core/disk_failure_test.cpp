// Failing disks: every writer, with the disk failing at any byte (through the output's fault
// injection) and, where the machine lets a test mount one, on a file system that is full or
// read-only. Each failure is reported and leaves the earlier file as it was, with no temporary
// file left behind.
#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/mount.h>
#endif

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/bmp_file.h"
#include "core/canvas.h"
#include "core/file_output.h"
#include "core/shp_build.h"
#include "core/shp_encoder.h"
#include "core/shp_load.h"
#include "core/shp_rewrite.h"
#include "core/sp_scan.h"
#include "support/fixtures.h"

namespace kestrup {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeHeader;
using testing::ReadFileBytes;
using testing::TempDir;

const ReportSink kQuiet = [](const std::string&) {};

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Everything a writer may need: a loaded two-image file, a converted record, a shown image.
struct Scene {
  explicit Scene(const fs::path& folder) : dir(folder) {
    testing::FixtureImage a, b;
    a.header = MakeHeader(4, 2, 0, 0, 3, 1);
    a.codes = {8, 5, 0, 8, 6, 0};
    a.hasPalette = true;
    a.palette = {{5, 63, 0, 0}};
    b.header = MakeHeader(3, 1, 0, 0, 2, 0);
    b.codes = {6, 7, 0};
    loaded = Write("game.shp", testing::BuildShp({a, b}));
    testing::PutHeader(record, MakeHeader(2, 1, 0, 0, 1, 0));
    record.insert(record.end(), {4, 9, 0});
    recordPath = Write("New_shp.sdf", record);
    EXPECT_TRUE(LoadShpFile(*state, loaded, kQuiet).status.ok);
    EXPECT_TRUE(DecodeForShow(*state, 1, false, kQuiet).decoded);
  }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string p = (dir / name).string();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  RewritePaths Rewrite(bool inPlace) const {
    return {loaded, recordPath, Path("~temp.shp"), inPlace ? loaded : Path("Bignew.shp")};
  }

  fs::path dir;
  std::string loaded;
  Bytes record;
  std::string recordPath;
  std::unique_ptr<WorkingState> state = std::make_unique<WorkingState>();
};

// One writer: the file it replaces, what it does, and the message its failed write gives.
struct Writer {
  const char* name;
  std::function<std::string(const Scene&)> target;
  std::function<Status(Scene&)> write;
  std::function<std::string(const Scene&)> failure;
  // Writes in place, changing only this many bytes of the target; 0 for writers of a new file.
  int64_t inPlaceBytes = 0;
};

std::string WriteFailed(const std::string& path) { return WriteFailedMessage(path); }

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"bitmap export", [](const Scene& s) { return s.Path("image.bmp"); },
       [](Scene& s) { return WriteShpImageBmp(*s.state, s.Path("image.bmp")); },
       [](const Scene& s) { return WriteFailed(s.Path("image.bmp")); }},
      {"collage save", [](const Scene& s) { return s.Path("collage.bmp"); },
       [](Scene& s) { return WriteCanvasBmp(RgbCanvas(40, 30, kAqua), s.Path("collage.bmp")); },
       [](const Scene& s) { return WriteFailed(s.Path("collage.bmp")); }},
      {"image record", [](const Scene& s) { return s.recordPath; },
       [](Scene& s) {
         Bytes longer = s.record;
         longer.insert(longer.end(), 40, 0);
         return WriteRecordFile(longer, s.recordPath);
       },
       [](const Scene& s) { return WriteFailed(s.recordPath); }},
      {"one-image file", [](const Scene& s) { return s.Path("New_shp.shp"); },
       [](Scene& s) { return WriteOneImageShp(s.record, s.state->FullPal, s.Path("New_shp.shp")); },
       [](const Scene& s) { return WriteFailed(s.Path("New_shp.shp")); }},
      {"many-image file", [](const Scene& s) { return s.Path("built.shp"); },
       [](Scene& s) {
         return WriteShpFile({{s.record, -1}, {s.record, -1}}, {}, s.Path("built.shp"));
       },
       [](const Scene& s) { return WriteFailed(s.Path("built.shp")); }},
      {"replace", [](const Scene& s) { return s.Path("Bignew.shp"); },
       [](Scene& s) { return ReplaceImage(*s.state, 1, s.Rewrite(false), false); }, nullptr},
      {"append", [](const Scene& s) { return s.Path("Bignew.shp"); },
       [](Scene& s) { return AppendImage(*s.state, s.Rewrite(false)); }, nullptr},
      {"replace in the loaded file", [](const Scene& s) { return s.loaded; },
       [](Scene& s) { return ReplaceImage(*s.state, 2, s.Rewrite(true), true); }, nullptr},
      {"append to the loaded file", [](const Scene& s) { return s.loaded; },
       [](Scene& s) { return AppendImage(*s.state, s.Rewrite(true)); }, nullptr},
      {"header write", [](const Scene& s) { return s.loaded; },
       [](Scene& s) {
         return WriteSpHeader(*s.state, 2, {0, 2, 0, 0, 0, 0, 2, 0});
       },
       [](const Scene& s) {
         return "Could not write the header of image #2 to file " + s.loaded + ".";
       },
       kImageHeaderSize},
  };
  return writers;
}

// The bytes a writer writes in all (its scratch copy included), from a run that works.
int64_t BytesWritten(const Writer& w) {
  TempDir dir;
  Scene s(dir.path());
  const std::set<std::string> before = Names(dir.path());
  const auto size = [&](const std::string& p) {
    return fs::exists(p) ? static_cast<int64_t>(fs::file_size(p)) : 0;
  };
  EXPECT_TRUE(w.write(s).ok) << w.name;
  if (w.inPlaceBytes > 0) return w.inPlaceBytes;
  int64_t total = size(w.target(s));
  if (fs::exists(s.Path("~temp.shp"))) total += size(s.Path("~temp.shp"));
  return total;
}

class DiskFailure : public ::testing::Test {
 protected:
  void TearDown() override { SetOutputFaultsForTesting({}); }
};

TEST_F(DiskFailure, AWriteFailingAtAnyByteIsReportedAndKeepsTheEarlierFile) {
  for (const Writer& w : Writers()) {
    const int64_t total = BytesWritten(w);
    ASSERT_GT(total, 3) << w.name;
    for (const int64_t failAt : {int64_t{0}, total / 3, total / 2, total - 1, int64_t{-1}}) {
      SCOPED_TRACE(std::string(w.name) + ", failing after " + std::to_string(failAt) + " bytes");
      TempDir dir;
      Scene s(dir.path());
      // The earlier file: another run's output, or the loaded file itself.
      const std::string target = w.target(s);
      if (!fs::exists(target)) s.Write(fs::path(target).filename().string(), {'o', 'l', 'd'});
      const Bytes earlier = ReadFileBytes(target);
      const std::set<std::string> names = Names(dir.path());
      // -1 stands for a failure at the very end: the close or the rename.
      SetOutputFaultsForTesting({failAt, failAt < 0});
      const Status st = w.write(s);
      SetOutputFaultsForTesting({});
      EXPECT_FALSE(st.ok);
      if (w.failure) {
        EXPECT_EQ(st.message, w.failure(s));
        // The injected faults stand for a disk that fills up, and for a failing close or rename.
        if (w.inPlaceBytes == 0) {
          EXPECT_EQ(st.reason, std::generic_category().message(failAt < 0 ? EIO : ENOSPC));
        }
      } else {
        EXPECT_NE(st.message.find("Could not write file"), std::string::npos) << st.message;
        EXPECT_EQ(st.reason, std::generic_category().message(failAt < 0 ? EIO : ENOSPC));
      }
      EXPECT_EQ(ReadFileBytes(target), earlier);
      // The scratch copy may stay (it is a scratch file), nothing else may appear.
      std::set<std::string> after = Names(dir.path());
      after.erase("~temp.shp");
      EXPECT_EQ(after, names);
    }
  }
}

// A sink with room for `room` bytes that then refuses every write, in words of its own.
class FullSink : public ByteSink {
 public:
  explicit FullSink(size_t room) : room_(room) {}
  using ByteSink::Write;
  bool Write(const uint8_t*, size_t count) override {
    full_ = full_ || count > room_;
    if (full_) return false;
    room_ -= count;
    return true;
  }
  Status Failure() const override { return Status::Fail("The sink is full.", "no room"); }

 private:
  size_t room_;
  bool full_ = false;
};

TEST(SinkWriters, AFailedWriteGivesTheSinksOwnRefusal) {
  TempDir dir;
  Scene s(dir.path());
  const std::pair<const char*, std::function<Status(ByteSink&)>> writers[] = {
      {"bitmap export", [&s](ByteSink& out) { return WriteShpImageBmp(*s.state, out); }},
      {"indexed export", [&s](ByteSink& out) { return WriteShpImageIndexedBmp(*s.state, out); }},
      {"canvas", [](ByteSink& out) { return WriteCanvasBmp(RgbCanvas(5, 3), out); }},
      {"many-image file",
       [&s](ByteSink& out) {
         return WriteShpFile({{s.record, -1}, {s.record, -1}}, {}, out);
       }},
  };
  for (const auto& [name, write] : writers) {
    for (const size_t room : {size_t{0}, size_t{30}}) {
      SCOPED_TRACE(std::string(name) + ", room for " + std::to_string(room) + " bytes");
      FullSink full(room);
      const Status st = write(full);
      EXPECT_EQ(st.message, "The sink is full.");
      EXPECT_EQ(st.reason, "no room");
    }
    MemorySink roomy;
    EXPECT_TRUE(write(roomy)) << name;
  }
}

TEST_F(DiskFailure, AReadOnlyTargetIsRefusedByEveryWriterAndLeftAsItWas) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    Scene s(dir.path());
    const std::string target = w.target(s);
    if (!fs::exists(target)) s.Write(fs::path(target).filename().string(), {'o', 'l', 'd'});
    const Bytes earlier = ReadFileBytes(target);
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    const Status st = w.write(s);
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.message.find(target), std::string::npos) << st.message;
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFileBytes(target), earlier);
  }
}

TEST_F(DiskFailure, AFolderRemovedBeforeTheWriteIsReportedAndNothingIsMade) {
  TempDir dir;
  Scene s(dir.path());
  const fs::path gone = dir.path() / "gone";
  fs::create_directory(gone);
  fs::remove(gone);
  const std::string at = (gone / "out").string();
  RewritePaths paths = s.Rewrite(false);
  paths.output = at;
  const std::pair<const char*, Status> results[] = {
      {"bitmap export", WriteShpImageBmp(*s.state, at)},
      {"collage save", WriteCanvasBmp(RgbCanvas(4, 4), at)},
      {"image record", WriteRecordFile(s.record, at)},
      {"one-image file", WriteOneImageShp(s.record, s.state->FullPal, at)},
      {"replace", ReplaceImage(*s.state, 1, paths, false)},
      {"append", AppendImage(*s.state, paths)},
  };
  for (const auto& [name, st] : results) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.message.find("Could not open"), std::string::npos) << st.message;
    EXPECT_NE(st.message.find(at), std::string::npos) << st.message;
  }
  EXPECT_FALSE(fs::exists(gone));
}

// Writes to a file until the disk takes no more.
void FillUp(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::setvbuf(f, nullptr, _IONBF, 0);
  const std::vector<char> chunk(4096, 'f');
  while (std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size()) {
  }
  std::fwrite(chunk.data(), 1, 1, f);
  std::fclose(f);
}

// A small tmpfs mounted for one test, where the machine allows it (the tests run as root).
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& at, const std::string& size) : at_(at) {
    fs::create_directories(at_);
#ifdef __linux__  // elsewhere no file system is mounted and the tests that need one skip
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
#else
    (void)size;
#endif
  }
  ~SmallFileSystem() {
#ifdef __linux__
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
#endif
  }
  bool mounted() const { return mounted_; }
  bool MakeReadOnly() {
#ifdef __linux__
    return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
#else
    return false;
#endif
  }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST_F(DiskFailure, AFullDiskFailsTheWriteAndKeepsTheEarlierFile) {
  TempDir dir;
  SmallFileSystem disk(dir.path() / "disk", "256k");
  if (!disk.mounted()) GTEST_SKIP() << "this machine does not let a test mount a file system";
  Scene s(dir.path() / "disk");
  // A full-size picture (921654 bytes) does not fit beside the earlier export.
  s.state->CurHeader = MakeHeader(640, 480, 0, 0, 639, 479);
  const std::string bmp = s.Write("image.bmp", Bytes(100000, 'o'));
  const Status st = WriteShpImageBmp(*s.state, bmp);
  EXPECT_FALSE(st.ok);
  EXPECT_EQ(st.message, WriteFailedMessage(bmp));
  EXPECT_EQ(st.reason, std::generic_category().message(ENOSPC)) << "the system's own words";
  EXPECT_EQ(ReadFileBytes(bmp), Bytes(100000, 'o'));

  // With the disk filled to its last byte, rewriting the loaded file fails and leaves it whole;
  // writing a header overwrites bytes in place, needs no room, and changes only those 24 bytes.
  Bytes loaded = ReadFileBytes(s.loaded);
  FillUp(s.Path("filler"));
  EXPECT_FALSE(ReplaceImage(*s.state, 1, s.Rewrite(true), false).ok);
  EXPECT_FALSE(AppendImage(*s.state, s.Rewrite(true)).ok);
  EXPECT_EQ(ReadFileBytes(s.loaded), loaded);
  ASSERT_TRUE(WriteSpHeader(*s.state, 1, {1, 3, 0, 0, 0, 0, 3, 1}).ok);
  const Bytes written = ReadFileBytes(s.loaded);
  ASSERT_EQ(written.size(), loaded.size());
  const auto header = static_cast<size_t>(s.state->ImageOffsets[1]);
  for (size_t i = 0; i < loaded.size(); ++i) {
    if (i < header || i >= header + kImageHeaderSize) {
      EXPECT_EQ(written[i], loaded[i]) << i;
    }
  }
  std::set<std::string> names = Names(s.dir);
  names.erase("~temp.shp");
  EXPECT_EQ(names, (std::set<std::string>{"New_shp.sdf", "filler", "game.shp", "image.bmp"}));
}

TEST_F(DiskFailure, AReadOnlyFileSystemRefusesEveryWriterAndChangesNothing) {
  TempDir dir;
  SmallFileSystem disk(dir.path() / "disk", "1m");
  if (!disk.mounted()) GTEST_SKIP() << "this machine does not let a test mount a file system";
  Scene s(dir.path() / "disk");
  for (const char* name : {"image.bmp", "Bignew.shp"}) s.Write(name, {'o', 'l', 'd'});
  ASSERT_TRUE(disk.MakeReadOnly());
  const Bytes loaded = ReadFileBytes(s.loaded);
  EXPECT_EQ(WriteShpImageBmp(*s.state, s.Path("image.bmp")).message,
            "Could not open bmp file " + s.Path("image.bmp"));
  EXPECT_FALSE(ReplaceImage(*s.state, 1, s.Rewrite(false), false).ok);
  EXPECT_FALSE(AppendImage(*s.state, s.Rewrite(true)).ok);
  EXPECT_EQ(WriteSpHeader(*s.state, 1, {1, 3, 0, 0, 0, 0, 3, 1}).message,
            "Could not open file " + s.loaded);
  EXPECT_EQ(ReadFileBytes(s.loaded), loaded);
  EXPECT_EQ(ReadFileBytes(s.Path("image.bmp")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(ReadFileBytes(s.Path("Bignew.shp")), (Bytes{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace kestrup
