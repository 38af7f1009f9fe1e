// Where the scratch files "New_shp.sdf" and "~temp.shp" go: beside the program when its folder
// takes files, else in the per-user data folder, else in the system's temporary folder. A folder
// below a plain file can never take files, whoever runs the tests (read-only bits would not stop
// the administrator), so it stands for the folder of a program installed out of the user's reach.
#include "platform/scratch_folder.h"

#include <unistd.h>

#include <QDir>
#include <QtGlobal>
#include <fstream>
#include <optional>

#include "edit_fixture.h"

namespace kestrup::testing {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the length of a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    qputenv(name, QByteArray::fromStdString(value));
  }
  ~ScopedEnv() {
    if (old_) {
      qputenv(name_, *old_);
    } else {
      qunsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<QByteArray> old_;
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

class ScratchFolderChoice : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir_.Path("blocker")) << "a plain file"; }
  // A folder that cannot be made, below the plain file.
  std::string Unusable(const std::string& name) const { return dir_.Path("blocker/" + name); }

  TempDir dir_;
};

TEST_F(ScratchFolderChoice, BesideTheProgramThenPerUserThenTemporary) {
  const std::string data = dir_.Path("data");
  const QString perUser = Q(data + "/Kestrup/");
  const QString temp = QDir::toNativeSeparators(QDir::tempPath()) + QDir::separator();
  const struct {
    const char* what;
    std::string programDir;
    std::string dataHome;
    QString expected;
  } cases[] = {
      {"writable program folder", dir_.Path(""), data, Q(dir_.Path(""))},
      {"program folder out of reach", Unusable("bin/"), data, perUser},
      {"per-user folder out of reach too", Unusable("bin/"), Unusable("data"), temp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv env("XDG_DATA_HOME", c.dataHome);
    EXPECT_EQ(ScratchFolder(Q(c.programDir)), c.expected);
  }
  EXPECT_TRUE(fs::is_directory(data + "/Kestrup")) << "the per-user folder is made when needed";
  for (const fs::directory_entry& e : fs::directory_iterator(dir_.path())) {
    EXPECT_TRUE(e.path().filename() == "blocker" || e.path().filename() == "data")
        << "left behind: " << e.path();
  }
}

TEST_F(ScratchFolderChoice, ReadOnlyProgramFolderOfAnOrdinaryUser) {
  if (geteuid() == 0) GTEST_SKIP() << "read-only bits do not stop the administrator";
  const fs::path bin = dir_.path() / "readonly";
  fs::create_directory(bin);
  fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec);
  ScopedEnv env("XDG_DATA_HOME", dir_.Path("data"));
  EXPECT_FALSE(FolderTakesFiles(Q(bin.string())));
  EXPECT_EQ(ScratchFolder(Q(bin.string() + "/")), Q(dir_.Path("data/Kestrup/")));
  fs::permissions(bin, fs::perms::owner_all);
}

// The whole edit road of a program whose folder the user cannot write.
class ProgramOutOfReach : public ProgramInFolder {
 protected:
  void SetUp() override {
    ProgramInFolder::SetUp();
    std::ofstream(dir_.Path("usr")) << "a plain file";
    env_.emplace("XDG_DATA_HOME", dir_.Path("home/.local/share"));
    StartProgramAs(Q(dir_.Path("usr/bin/kestrup")));
    MainForm->IntroImageClick();
  }
  void TearDown() override {
    env_.reset();
    ProgramInFolder::TearDown();
  }

  std::optional<ScopedEnv> env_;
};

TEST_F(ProgramOutOfReach, ConvertsReplacesAndAppendsWithScratchFilesInThePerUserFolder) {
  const std::string scratch = dir_.Path("home/.local/share/Kestrup/");
  EXPECT_EQ(State().ExeDir, dir_.Path("usr/bin/"));
  EXPECT_EQ(State().NewImagePath, scratch + "New_shp.sdf");
  EXPECT_EQ(State().TempShpPath, scratch + "~temp.shp");

  const std::string shp = dir_.Write("units.shp", BuildShp({SolidImage(6, 4, 20)}));
  LoadShp(shp);
  ShowImage(1);
  ClickWithFile("WriteBmpBtn", dir_.Path("one.bmp"));
  ClickWithFile("LoadBmpBtn", dir_.Path("one.bmp"));
  ClickButton("CvtBmpBtn");
  EXPECT_TRUE(FileExists(scratch + "New_shp.sdf"));
  EXPECT_TRUE(MemoLines().contains(Q("Wrote " + scratch + "New_shp.sdf")));
  ASSERT_TRUE(IsEnabled("InsertBtn"));
  const QString wroteBig = Q("Wrote " + dir_.Path("Bignew.shp"));
  for (const char* button : {"InsertBtn", "AddBtn"}) {
    const qsizetype before = MemoLines().size();
    if (FileExists(dir_.Path("Bignew.shp"))) AnswerNextQuestion("Overwrite");
    EXPECT_EQ(ErrorTextOf([&] { ClickButton(button); }), "") << button;
    const QString change =
        button == std::string("InsertBtn") ? "Replaced image #1" : "Appended image #2";
    EXPECT_EQ(MemoLines().mid(before), (QStringList{wroteBig, change})) << button;
  }
  EXPECT_TRUE(FileExists(scratch + "~temp.shp"));
  LoadShp(dir_.Path("Bignew.shp"));
  EXPECT_TRUE(MemoLines().contains("2 Icons"));
}

}  // namespace
}  // namespace kestrup::testing
