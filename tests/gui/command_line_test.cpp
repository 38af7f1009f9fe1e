// How the program starts from the command line and from an installed layout: a shp file named
// on the command line is loaded, the other argument stays the palette file; the help document
// is found in the data folder; every window has the program's icon; without a display the
// program says so and ends.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "artwork.h"
#include "forms.h"
#include "gui_test_support.h"
#include "main_form.h"
#include "platform/help_viewer.h"

namespace kestrup::testing {
namespace {

namespace fs = std::filesystem;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A palette file whose first entry is (1, 2, 3).
std::string WriteOneColorPalette(const TempDir& dir) {
  const std::string path = dir.Path("one.pal");
  std::ofstream(path) << "JASC-PAL\n0100\n1\n1 2 3\n";
  return path;
}

TEST(CommandLine, ShpFileIsLoadedAndTheOtherArgumentIsThePalette) {
  TempDir dir;
  const std::string shp = dir.Write("Units.SHP", BuildShp({SolidImage(6, 4, 20)}));
  const std::string pal = WriteOneColorPalette(dir);
  const struct {
    QStringList args;
    bool palette;
  } cases[] = {
      {{Q(shp)}, false},
      {{Q(shp), Q(pal)}, true},
      {{Q(pal), Q(shp)}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    StartProgram(c.args);
    EXPECT_EQ(State().ShpFileName, shp);
    EXPECT_EQ(MemoLines(), (QStringList{"Units.SHP", "1 Icons", "3 Max Height", "5 Max Width"}));
    EXPECT_TRUE(IsEnabled("ShowBtn"));
    EXPECT_EQ(MainForm->FullPalCB->isChecked(), c.palette) << "ticked only by a palette";
    EXPECT_EQ(State().FullPal[0], (c.palette ? Rgb{1, 2, 3} : kBuiltInFullPal[0]));
  }
}

TEST(CommandLine, ShpFileNamedFromTheCurrentFolderIsTakenWithItsFullPath) {
  TempDir dir;
  const std::string shp = dir.Write("demo.shp", BuildShp({SolidImage(6, 4, 20)}));
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  StartProgram({"demo.shp"});
  fs::current_path(before);
  EXPECT_EQ(State().ShpFileName, fs::canonical(shp).string());
  EXPECT_EQ(State().OutShpName, fs::canonical(dir.path()).string() + "/Bignew.shp");
}

TEST(CommandLine, ShpFileThatDoesNotOpenIsReportedAsALoadWould) {
  auto box = AnswerNextMessageBox();
  // Straight through CreateForms: StartProgram would drop the answer armed for the box.
  CreateForms({QCoreApplication::applicationFilePath(), "/nonexistent/gone.shp"});
  EXPECT_TRUE(box->seen);
  EXPECT_EQ(box->text, "Could not open file /nonexistent/gone.shp.");
  EXPECT_FALSE(IsEnabled("ShowBtn"));
  EXPECT_EQ(State().FullPal, kBuiltInFullPal) << "not taken for a palette";
}

TEST(InstalledProgram, FindsItsHelpInTheDataFolderAndKeepsScratchFilesBesideItWhenWritable) {
  TempDir prefix;
  fs::create_directories(prefix.path() / "bin");
  fs::create_directories(prefix.path() / "share/kestrup");
  std::ofstream(prefix.Path("share/kestrup/Kestrup.hlp")) << "<a name=\"intro\"></a>Help";
  StartProgramAs(Q(prefix.Path("bin/kestrup")));
  EXPECT_EQ(QDir::cleanPath(MainForm->HelpViewer()->ResolvedHelpFile()),
            Q(prefix.Path("share/kestrup/Kestrup.hlp")));
  EXPECT_EQ(State().NewImagePath, prefix.Path("bin/New_shp.sdf"));
  EXPECT_EQ(State().TempShpPath, prefix.Path("bin/~temp.shp"));
}

TEST(InstalledProgram, EveryWindowCarriesTheDesktopEntrysPicture) {
  StartProgram();
  const QImage expected = ProgramIcon().pixmap(32, 32).toImage();
  ASSERT_FALSE(expected.isNull());
  // The picture is the desktop entry's drawing, rendered, so not an empty square.
  EXPECT_NE(expected.pixel(16, 16), QColor(Qt::transparent).rgba());
  for (const char* form : {"MainForm", "ShpForm", "BmpForm", "SPFix"}) {
    EXPECT_EQ(FindForm(form)->windowIcon().pixmap(32, 32).toImage(), expected) << form;
  }
}

// The program prepares its start on a thread before the application object exists (the font
// configuration, the pictures, the working state): it comes up without a complaint and runs
// until it is ended.
TEST(InstalledProgram, StartsWithoutAComplaintAndRunsUntilEnded) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // A runtime folder of its own, as a desktop session gives (Qt complains without one).
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  QProcess program;
  program.setProcessEnvironment(env);
  program.start(KESTRUP_GUI_PROGRAM, {});
  ASSERT_TRUE(program.waitForStarted(60000));
  // A failed start ends the program within moments; three seconds are far beyond that.
  EXPECT_FALSE(program.waitForFinished(3000)) << "exit code " << program.exitCode();
  program.kill();
  program.waitForFinished(60000);
  EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardError()), "");
}

TEST(InstalledProgram, WithoutADisplaySaysSoInOneLineAndEnds) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  QProcess program;
  program.setProcessEnvironment(env);
  program.start(KESTRUP_GUI_PROGRAM, {});
  // A generous bound against a program that hangs instead of ending.
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "not Qt's abort";
  EXPECT_EQ(program.exitCode(), 1);
  const QString said = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
  EXPECT_TRUE(said.contains("no display")) << said.toStdString();
  EXPECT_EQ(program.readAllStandardOutput(), "");
}

TEST(InstalledProgram, WithADisplayThatCannotBeReachedSaysSoInOneLineAndEnds) {
  // A display number no X server on this machine listens on.
  int free = 390;
  while (QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(free))) ++free;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  env.insert("DISPLAY", QString(":%1").arg(free));
  QProcess program;
  program.setProcessEnvironment(env);
  program.start(KESTRUP_GUI_PROGRAM, {});
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "not Qt's abort";
  EXPECT_EQ(program.exitCode(), 1);
  const QString said = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
  EXPECT_TRUE(said.contains(QString("cannot reach the display :%1").arg(free)))
      << said.toStdString();
}

}  // namespace
}  // namespace kestrup::testing
