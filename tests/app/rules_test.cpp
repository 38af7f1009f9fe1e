// The rules the faces share, each one function: which actions each event enables, what a dropped
// file is, what the start arguments name, where the help document and the scratch files are, and
// what a typed number is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/places.h"
#include "core/paths.h"
#include "core/whole_number.h"
#include "support/fixtures.h"

namespace kestrup::testing {
namespace {

namespace fs = std::filesystem;

// Checks the shared rules as plain calls: values go in and the answer is compared. Where a rule
// maps inputs to answers, the test walks a table of cases and names the failing row in the
// message. The help file and scratch folder tests work on real folders inside a TempDir, and there
// the order of the steps matters, since what has been written so far changes the next answer.
// EnabledActions behaves as a value: After returns a new set and leaves the one it is called on as
// it was.
TEST(EnabledActions, EachEventEnablesItsActionsAndNothingIsEverDisabledAgain) {
  const EnabledActions start = EnabledActions::AtStart();
  for (Action a : {Action::kLoadShp, Action::kLoadPicture, Action::kLoadPalette, Action::kHelp,
                   Action::kAbout, Action::kStop, Action::kHeaderFix})
    EXPECT_TRUE(start[a]) << static_cast<int>(a);
  struct Case {
    AppEvent event;
    std::vector<Action> enabled;
  };
  const Case cases[] = {
      {AppEvent::kShpLoaded, {Action::kShow, Action::kCollage, Action::kShowPalette}},
      {AppEvent::kPaletteLoaded, {Action::kShowPalette}},
      {AppEvent::kImageShown, {Action::kExportImage, Action::kSaveView}},
      {AppEvent::kCollageFinished, {Action::kSaveView}},
      {AppEvent::kPaletteShown, {Action::kSaveView}},
      {AppEvent::kPictureLoaded, {Action::kConvert}},
      {AppEvent::kConverted, {Action::kReplace, Action::kAppend}},
  };
  for (const Case& c : cases) {
    // Each event is applied to the fresh start set, so a row shows what that event adds by itself
    // and not what earlier rows left on.
    const EnabledActions after = start.After(c.event);
    for (size_t i = 0; i < kActionCount; ++i) {
      const auto a = static_cast<Action>(i);
      const bool named = std::find(c.enabled.begin(), c.enabled.end(), a) != c.enabled.end();
      // Checks both directions: a named action must be on, and an action neither named nor on at
      // the start must stay off.
      EXPECT_EQ(after[a], start[a] || named)
          << "event " << static_cast<int>(c.event) << ", action " << i;
    }
  }
  // Everything the events enable at all stays enabled whatever follows.
  EnabledActions all = start;
  for (const Case& c : cases) all = all.After(c.event);
  for (const Case& c : cases) EXPECT_EQ(all.After(c.event), all);
  // An action added to the enum needs a place in the start set or in some event's row, or it fails
  // here.
  for (size_t i = 0; i < kActionCount; ++i) EXPECT_TRUE(all[static_cast<Action>(i)]) << i;
}

TEST(DropKind, TheExtensionInAnyLetterCaseNamesWhatADroppedFileIs) {
  // Only the last extension of the last path part counts: in /a.shp/readme the dot belongs to the
  // folder, /a/shp has no dot, and tank.bmp.gz ends in gz.
  const std::pair<const char*, DropKind> cases[] = {
      {"/a/units.shp", DropKind::kShp},    {"/a/UNITS.SHP", DropKind::kShp},
      {"/a/tank.bmp", DropKind::kPicture}, {"/a/Tank.PNG", DropKind::kPicture},
      {"/a/game.pal", DropKind::kPalette}, {"/a/notes.txt", DropKind::kNone},
      {"/a/shp", DropKind::kNone},         {"/a.shp/readme", DropKind::kNone},
      {"/a/tank.bmp.gz", DropKind::kNone},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(DropKindOf(path), kind) << path;
}

TEST(StartArguments, OfTheTwoAfterTheProgramAShpNameIsTheFileAndTheOtherThePalette) {
  const std::string program = (fs::current_path() / "bin" / "kestrup").string();
  const std::string bin = DirWithSeparator(program);
  // The sprite file is expected as a full path from the current folder, while the palette is
  // expected just as typed.
  const std::string here = (fs::current_path() / "a.shp").string();
  struct Case {
    std::vector<std::string> args;
    std::string shp;
    std::string palette;
  };
  const Case cases[] = {
      {{program}, "", ""},
      {{program, "a.shp"}, here, ""},
      {{program, "game.pal", "a.shp"}, here, "game.pal"},
      {{program, "a.shp", "game.pal"}, here, "game.pal"},
      {{program, "A.SHP"}, (fs::current_path() / "A.SHP").string(), ""},
      // A second of one kind, and anything after the first two, is not looked at.
      {{program, "a.shp", "b.shp"}, here, ""},
      {{program, "one.pal", "two.pal", "a.shp"}, "", "one.pal"},
  };
  for (const Case& c : cases) {
    const StartArguments start = ReadStartArguments(c.args);
    EXPECT_EQ(start.programDir, bin);
    EXPECT_EQ(start.shpFile, c.shp) << c.args.size();
    EXPECT_EQ(start.paletteFile, c.palette) << c.args.size();
  }
  EXPECT_EQ(ReadStartArguments({}).programDir, "");
}

TEST(HelpFile, IsLookedForBesideTheProgramThenInTheDataFolderThenHere) {
  TempDir dir;
  const fs::path bin = dir.path() / "bin";
  const fs::path share = dir.path() / "share" / "kestrup";
  fs::create_directories(bin);
  fs::create_directories(share);
  const std::string programDir = bin.string() + "/";
  EXPECT_EQ(FindHelpFile(kHelpFileName, programDir), "");
  // The data folder copy is written first, because once a copy lies beside the program it wins and
  // would hide this step.
  dir.Write("share/kestrup/Kestrup.hlp", {'<', 'p', '>'});
  EXPECT_EQ(FindHelpFile(kHelpFileName, programDir), (share / "Kestrup.hlp").string());
  dir.Write("bin/Kestrup.hlp", {'<', 'p', '>'});
  EXPECT_EQ(FindHelpFile(kHelpFileName, programDir), (bin / "Kestrup.hlp").string());
}

TEST(ScratchFolder, IsTheProgramsFolderWhenItTakesFilesElseTheUsersOwn) {
  TempDir dir;
  const std::string programDir = dir.Path("");
  EXPECT_EQ(ScratchFolder(programDir, dir.Path("user")), programDir);
  // An empty program folder gives an empty answer; the user's folder is not used instead.
  EXPECT_EQ(ScratchFolder("", dir.Path("user")), "");
  const std::string missing = dir.Path("no/such/folder/");
  const std::string user = dir.Path("user");
  EXPECT_EQ(ScratchFolder(missing, user), user + static_cast<char>(fs::path::preferred_separator));
  // Nothing above made this folder, so the call itself must have created it.
  EXPECT_TRUE(fs::is_directory(user));
  // No probe file is left behind.
  EXPECT_TRUE(fs::is_empty(user));
}

TEST(WholeNumber, IsDecimalDigitsWithASignWithin32Bits) {
  // The limits are tried from both sides: 2147483647 is the last value taken, 2147483648 has the
  // same number of digits but no longer fits, and -2147483648 still does.
  const std::pair<const char*, std::optional<int32_t>> strict[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"+7", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"++1", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"12a", std::nullopt},
      {" 5", std::nullopt},
  };
  for (const auto& [text, value] : strict) EXPECT_EQ(ParseWholeNumber(text), value) << text;
  // With the second argument true, blanks around the number are allowed, but blanks alone or
  // between digits still give no number.
  EXPECT_EQ(ParseWholeNumber(" 5\t", true), 5);
  EXPECT_EQ(ParseWholeNumber("  ", true), std::nullopt);
  EXPECT_EQ(ParseWholeNumber("5 5", true), std::nullopt);
  EXPECT_EQ(NotWholeNumberMessage("New Left", "x1"),
            "New Left holds \"x1\", which is not a whole number.");
}

}  // namespace
}  // namespace kestrup::testing
