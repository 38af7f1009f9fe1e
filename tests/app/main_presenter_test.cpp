// The main window's behaviour against a fake view: the edit road, Bignew.shp's question, the
// warnings of damaged files, the image number's range, the collage pick and the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/places.h"
#include "app_fixture.h"
#include "core/bmp_file.h"
#include "core/program_text.h"
#include "core/shp_load.h"
#include "support/cli_runner.h"
#include "support/shp_images.h"

namespace kestrup::testing {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::RunCli;

// Reads four bytes, lowest first, as a signed number: 04 00 00 00 gives 4. The top byte is widened
// to unsigned before its shift, as a value of 0x80 or more moved up by 24 does not fit an int. The
// caller makes sure that at + 3 lies inside the bytes.
int32_t LongAt(const Bytes& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                              static_cast<uint32_t>(b[at + 3]) << 24);
}

// Starts each test with units.shp loaded and nothing shown yet: three images of 4 x 3, 6 x 4 and 5
// x 5 pixels. AppTest::SetUp goes first, because it moves to the fresh folder and starts the
// presenter that Load needs.
class EditRoad : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    shp_ = dir_.Write("units.shp", EditRoadImages());
    Load(shp_);
  }
  std::string Big() const { return dir_.Path("Bignew.shp"); }
  std::string shp_;
};

TEST_F(EditRoad, LoadingEnablesShowingAndShowingPaintsTheImageAndEnablesTheSaves) {
  EXPECT_EQ(view_.pathLabel, EditingCaption(shp_));
  EXPECT_TRUE(MemoHas("3 Icons"));
  EXPECT_TRUE(view_.enabled[Action::kShow]);
  EXPECT_FALSE(view_.enabled[Action::kExportImage]);
  EXPECT_EQ(view_.rangeMax, 3);
  ShowImage(1);
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_TRUE(MemoHas("cols 4, lines 3"));
  EXPECT_EQ(view_.shp.title, "Shp Image - units.shp #1");
  // Index 20 of the built-in palette inside the frame, aqua outside.
  EXPECT_EQ(view_.shp.picture.GetPixel(3, 2), PackColor(state_->FullPal[20]));
  // Image 1 is 4 columns wide, so x = 3 above is its last column and x = 4 the first one outside.
  EXPECT_EQ(view_.shp.picture.GetPixel(4, 0), kAqua);
  EXPECT_TRUE(view_.enabled[Action::kExportImage]);
  EXPECT_TRUE(view_.enabled[Action::kSaveView]);
}

TEST_F(EditRoad, AConvertedExportReplacesItsImageInBignewAndTheMemoSaysWhatChanged) {
  ConvertImage(2);
  ASSERT_TRUE(view_.errors.empty()) << view_.errors[0].message;
  EXPECT_TRUE(view_.enabled[Action::kConvert]);
  EXPECT_TRUE(view_.enabled[Action::kReplace]);
  EXPECT_TRUE(MemoHas("Wrote " + dir_.Path("New_shp.sdf")));
  EXPECT_TRUE(MemoHas("Wrote " + dir_.Path("New_shp.shp")));
  EXPECT_TRUE(MemoHas("Picture image2.bmp, 6 x 4"));
  main_.Replace();
  ASSERT_TRUE(view_.errors.empty()) << view_.errors[0].message;
  EXPECT_TRUE(MemoHas("Wrote " + Big()));
  EXPECT_TRUE(MemoHas("Replaced image #2"));
  EXPECT_TRUE(view_.questions.empty());
  // The unchanged image comes back with the same pixels from Bignew.shp.
  std::vector<uint32_t> before;
  // ConvertImage left image 2 in the shp picture; its 6 x 4 pixels are read now, before loading
  // Bignew.shp and showing from it paints over them.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) before.push_back(view_.shp.picture.GetPixel(x, y));
  Load(Big());
  ShowImage(2);
  std::vector<uint32_t> after;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) after.push_back(view_.shp.picture.GetPixel(x, y));
  EXPECT_EQ(after, before);
}

// Replace, then Add: the second write asks what to do with the Bignew.shp the first one left.
TEST_F(EditRoad, ASecondChangeAsksWhetherToApplyItToBignewAndKeepsBothWhenAsked) {
  ConvertImage(2);
  main_.Replace();
  const Bytes replaced = ReadFileBytes(Big());
  ConvertImage(3);
  view_.answers = {0};  // "Apply to Bignew.shp"
  main_.Append();
  ASSERT_EQ(view_.questions.size(), 1u);
  const Question& q = view_.questions[0];
  EXPECT_EQ(q.text,
            "Bignew.shp already exists. Apply this change to it, keeping its earlier "
            "changes?");
  EXPECT_EQ(q.buttons, (std::vector<std::string>{"Apply to Bignew.shp", "Overwrite", "Cancel"}));
  EXPECT_EQ(q.cancelButton, 2);
  ASSERT_TRUE(view_.errors.empty()) << view_.errors[0].message;
  // Bignew.shp is the loaded file now, and holds both changes.
  EXPECT_EQ(view_.pathLabel, EditingCaption(Big()));
  EXPECT_EQ(state_->ShpFileName, Big());
  EXPECT_TRUE(MemoHas("Appended image #4"));
  EXPECT_TRUE(MemoHas("Editing Bignew.shp with its earlier changes"));
  EXPECT_EQ(view_.numberText, "3") << "the number the change was for stays";
  const Bytes both = ReadFileBytes(Big());
  EXPECT_EQ(LongAt(both, 4), 4);
  EXPECT_EQ(view_.rangeMax, 4);
  // Image 2 is still the replaced one: its record bytes are those of the first write.
  const size_t at = static_cast<size_t>(LongAt(replaced, 16));
  const size_t end = static_cast<size_t>(LongAt(replaced, 24));
  const size_t atBoth = static_cast<size_t>(LongAt(both, 16));
  ASSERT_LE(atBoth + (end - at), both.size());
  EXPECT_TRUE(std::equal(replaced.begin() + at, replaced.begin() + end, both.begin() + atBoth));
  // The appended image names the block of the image it was converted for.
  EXPECT_EQ(LongAt(both, 8 + 3 * 8 + 4), state_->PaletteOffsets[3]);
  EXPECT_GT(state_->PaletteOffsets[3], 0);
}

TEST_F(EditRoad, OverwriteStartsBignewAfreshAndCancelWritesNothing) {
  ConvertImage(2);
  main_.Replace();
  const Bytes replaced = ReadFileBytes(Big());
  view_.answers = {2};  // "Cancel"
  main_.Append();
  EXPECT_EQ(ReadFileBytes(Big()), replaced);
  EXPECT_FALSE(MemoHas("Appended image #4"));
  view_.answers = {1};  // "Overwrite"
  main_.Append();
  ASSERT_TRUE(view_.errors.empty()) << view_.errors[0].message;
  // Unlike Apply, Overwrite leaves units.shp as the loaded file, so the new Bignew.shp holds its
  // three images and the one added, four in all.
  EXPECT_EQ(state_->ShpFileName, shp_);
  const Bytes fresh = ReadFileBytes(Big());
  EXPECT_EQ(LongAt(fresh, 4), 4);
  // Image 2 is the loaded file's again.
  const Bytes original = ReadFileBytes(shp_);
  EXPECT_EQ(LongAt(fresh, 16) - LongAt(fresh, 8), LongAt(original, 16) - LongAt(original, 8));
  EXPECT_TRUE(MemoHas("Appended image #4"));
}

TEST_F(EditRoad, ANumberOutsideTheFileIsRefusedAndTheEditKeepsWhatWasTyped) {
  // With three images loaded, 4 is the first number past the end and 0 the last one before the
  // start.
  for (const char* typed : {"40", "0", "4", "-1"}) {
    view_.errors.clear();
    view_.numberText = typed;
    const int presented = view_.shp.presented;
    main_.NumberEntered();
    ASSERT_EQ(view_.errors.size(), 1u) << typed;
    EXPECT_EQ(view_.errors[0].message, NoImageLine(std::stoi(typed)));
    EXPECT_EQ(view_.numberText, typed);
    EXPECT_EQ(view_.shp.presented, presented);
  }
  // Text that is no number gives way to the number last shown, which is shown.
  view_.errors.clear();
  view_.numberText = " 3 ";
  main_.Show();
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_TRUE(MemoHas("cols 5, lines 5"));
  view_.memo.clear();
  view_.numberText = "2x";
  main_.Show();
  EXPECT_TRUE(view_.errors.empty());
  // Image 3 was the last one shown, so "2x" is replaced by 3, not read as 2.
  EXPECT_EQ(view_.numberText, "3");
  EXPECT_TRUE(MemoHas("cols 5, lines 5"));
  // The arrows stay inside the range.
  main_.StepImage(true);
  EXPECT_EQ(view_.numberText, "3");
  view_.numberText = "1";
  main_.StepImage(false);
  EXPECT_EQ(view_.numberText, "1");
  main_.StepImage(true);
  EXPECT_EQ(view_.numberText, "2");
}

TEST_F(EditRoad, AClickOnACollageImagePicksItsNumberAndADoubleClickShowsIt) {
  main_.Collage();
  EXPECT_TRUE(MemoHas("Last #3"));
  EXPECT_TRUE(view_.enabled[Action::kSaveView]);
  EXPECT_FALSE(view_.enabled[Action::kExportImage]);
  // The first image lies at the top-left corner; far down there is none.
  main_.Pick(600, 470, false);
  EXPECT_EQ(view_.numberText, "1");
  // Finds the second image by its colour, so the test does not depend on the collage's spacing:
  // the first pixel of row 2 with colour 12 is on that image. Without one, secondX stays -1 and
  // the assertion ends the test.
  int secondX = -1;
  for (int x = 0; x < 200 && secondX < 0; ++x)
    if (view_.shp.picture.GetPixel(x, 2) == PackColor(state_->FullPal[12])) secondX = x;
  ASSERT_GE(secondX, 0);
  main_.Pick(secondX, 2, false);
  EXPECT_EQ(view_.numberText, "2");
  main_.Pick(0, 0, true);
  EXPECT_EQ(view_.numberText, "1");
  EXPECT_TRUE(MemoHas("cols 4, lines 3"));
  // Once anything else is drawn there, the collage's places pick nothing.
  main_.Pick(secondX, 2, false);
  EXPECT_EQ(view_.numberText, "1");
}

TEST_F(EditRoad, AStoppedCollageSaysWhereItStopped) {
  // Stop is called from inside ProcessMessages, as a click handled there would be, so the collage
  // is still running when it arrives. It stops at the second run, which is image 2.
  view_.onMessages = [this] {
    if (view_.messageRuns == 2) main_.Stop();
  };
  main_.Collage();
  EXPECT_TRUE(MemoHas("Stopped at image #2"));
  EXPECT_FALSE(MemoHas("Last #3"));
  EXPECT_FALSE(view_.enabled[Action::kSaveView]);
}

TEST_F(EditRoad, TheOpenDialogsStartWithANameOfTheirOwnKindAndTheLastFolderUsed) {
  ConvertImage(1);
  Load(shp_);
  // A reference into requests can go stale when the next dialog adds to the vector, so shpRequest
  // and exportRequest are used up before LoadPalette runs.
  const FileRequest& shpRequest = view_.requests.back();
  EXPECT_EQ(shpRequest.name, "units.shp");
  EXPECT_EQ(shpRequest.filter, kShpOpenFilter);
  const FileRequest& exportRequest = view_.requests[1];
  EXPECT_EQ(exportRequest.defaultExt, "bmp");
  EXPECT_EQ(exportRequest.kind, FileRequest::Kind::kSave);
  EXPECT_TRUE(exportRequest.overwritePrompt);
  fs::create_directories(dir_.path() / "pals");
  const std::string pal =
      dir_.Write("pals/game.pal", {'J', 'A', 'S',  'C', '-',  'P', 'A', 'L', '\n', '0', '1',
                                   '0', '0', '\n', '1', '\n', '1', ' ', '2', ' ',  '3', '\n'});
  WithPath(pal, [&] { main_.LoadPalette(); });
  EXPECT_EQ(view_.requests.back().startDir, dir_.Path(""));
  EXPECT_TRUE(MemoHas("Palette game.pal, 1 colours"));
  // No path is scripted, so this dialog is cancelled; it runs to record its start folder, and the
  // palette loaded before stays in use.
  main_.LoadPalette();
  EXPECT_EQ(view_.requests.back().startDir, dir_.Path("pals/"));
  EXPECT_EQ(state_->FullPal[0], (Rgb{1, 2, 3}));
}

TEST_F(EditRoad, APngLoadsAsAPictureAndAPngNameSavesAPng) {
  ShowImage(2);
  const std::string png = dir_.Path("image2.png");
  WithPath(png, [&] { main_.ExportImage(); });
  const Bytes bytes = ReadFileBytes(png);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8),
            (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  EXPECT_TRUE(main_.Drop(png));
  ASSERT_TRUE(view_.errors.empty()) << view_.errors[0].message;
  EXPECT_TRUE(view_.enabled[Action::kConvert]);
  EXPECT_EQ(view_.bmp.title, "Bmp Image - image2.png");
  // In image 2, (1, 1) is the first pixel of the box and has colour 2; (0, 0) lies outside the box
  // and is exported as entry 255 of the export palette.
  EXPECT_EQ(view_.bmp.picture.GetPixel(1, 1), PackColor(state_->FullPal[2]));
  EXPECT_EQ(view_.bmp.picture.GetPixel(0, 0), PackColor(ExportPalette(*state_)[255]));
  EXPECT_FALSE(main_.Drop(dir_.Path("notes.txt")));
}

// The CLI's append and the window's Add name one palette for a picture converted for the last
// image: that image's block.
TEST_F(EditRoad, AddAndTheCommandLinesAppendNameThePaletteTheyConvertedFor) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows tests start no programs";
#endif
  ConvertImage(3);
  main_.Append();
  ASSERT_TRUE(view_.errors.empty()) << view_.errors[0].message;
  const std::string cliOut = dir_.Path("cli.shp");
  const CliResult r = RunCli({"append", shp_, dir_.Path("image3.bmp"), "-o", cliOut});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Here units.shp is still the loaded file, so PaletteOffsets holds its offsets from before the
  // table grew, and the comparisons add 8. After "Apply to Bignew.shp" the offsets are those of
  // the new file and need no 8.
  const int32_t block = state_->PaletteOffsets[3];
  ASSERT_GT(block, 0);
  // The table grows by one entry of 8 bytes, and the block with everything behind it.
  EXPECT_EQ(LongAt(ReadFileBytes(Big()), 8 + 3 * 8 + 4), block + 8);
  EXPECT_EQ(LongAt(ReadFileBytes(cliOut), 8 + 3 * 8 + 4), block + 8);
  // Converted for the full palette, the new image names no block.
  view_.checkedOptions.clear();
  main_.SetOption(Option::kFullPalette, true);
  ConvertImage(3);
  // The first Append left a Bignew.shp, so this one asks; Overwrite starts from the three loaded
  // images again, which makes the new one number 4 and keeps its entry at the same place.
  view_.answers = {1};
  main_.Append();
  EXPECT_EQ(LongAt(ReadFileBytes(Big()), 8 + 3 * 8 + 4), 0);
}

class DamagedFiles : public AppTest {};

TEST_F(DamagedFiles, LoadingWarnsOfAFileThatEndsInsideItsTableOrIsNoShpFile) {
  Bytes cut = BuildShp(SolidImages(36, 4, 4));
  // A table for 36 images ends at 8 + 36 * 8 = 296, so 100 bytes stop inside it.
  cut.resize(100);
  Load(dir_.Write("cut.shp", cut));
  EXPECT_TRUE(MemoHas("36 Icons"));
  EXPECT_TRUE(
      MemoHas("Warning: the file ends at byte 100, inside the table of 36 images: it is "
              "damaged or not a shp file."))
      << view_.MemoText();
  const Bytes bmp = Bmp24({{{1, 2, 3}, {4, 5, 6}}});
  Load(dir_.Write("picture.bmp", bmp));
  EXPECT_TRUE(MemoHas("0 Icons"));
  EXPECT_TRUE(MemoHas("Warning: the file names no images, yet holds " + std::to_string(bmp.size()) +
                      " bytes: it is damaged or not a shp file."))
      << view_.MemoText();
  Load(dir_.Write("whole.shp", EditRoadImages()));
  EXPECT_EQ(view_.memo.size(), 4u) << view_.MemoText();
}

TEST_F(DamagedFiles, AFileThatDoesNotOpenLeavesTheLoadedOneAndSaysWhy) {
  const std::string shp = dir_.Write("units.shp", EditRoadImages());
  Load(shp);
  const std::string label = view_.pathLabel;
  Load(dir_.Path("gone.shp"));
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0].message, "Could not open file " + dir_.Path("gone.shp") + ".");
  EXPECT_EQ(view_.errors[0].detail, "No such file or directory");
  EXPECT_EQ(view_.pathLabel, label);
  // Showing image 3 proves that the failed load left the data of units.shp usable, not just the
  // label.
  ShowImage(3);
  EXPECT_EQ(view_.errors.size(), 1u);
  EXPECT_TRUE(MemoHas("cols 5, lines 5"));
}

// Leaves the call of Start to the test, where AppTest makes it in SetUp, so that the arguments can
// differ. The state and the view are declared before main_, which is built from them.
class Start : public ::testing::Test {
 protected:
  TempDir dir_;
  std::unique_ptr<WorkingState> state_ = std::make_unique<WorkingState>();
  FakeMainView view_;
  MainPresenter main_{*state_, view_};
};

TEST_F(Start, ThePaletteArgumentTicksFullPalAndTheShpFileLoadsOnceTheWindowsExist) {
  const std::string pal =
      dir_.Write("game.pal", {'J', 'A', 'S',  'C', '-',  'P', 'A', 'L', '\n', '0', '1',
                              '0', '0', '\n', '1', '\n', '9', ' ', '8', ' ',  '7', '\n'});
  const std::string shp = dir_.Write("units.shp", EditRoadImages());
  main_.Start({dir_.Path("kestrup"), shp, pal});
  EXPECT_TRUE(view_.checkedOptions[Option::kFullPalette]);
  EXPECT_TRUE(main_.OptionChecked(Option::kFullPalette));
  EXPECT_TRUE(view_.enabled[Action::kShowPalette]);
  // Start has not loaded units.shp yet; that waits for LoadStartShpFile.
  EXPECT_FALSE(view_.enabled[Action::kShow]);
  EXPECT_EQ(state_->NewImagePath, dir_.Path("New_shp.sdf"));
  EXPECT_EQ(state_->TempShpPath, dir_.Path("~temp.shp"));
  main_.LoadStartShpFile();
  EXPECT_EQ(state_->ShpFileName, shp);
  EXPECT_TRUE(view_.enabled[Action::kShow]);
}

TEST_F(Start, AMissingPaletteIsNotReportedAndEnablesNothing) {
  main_.Start({dir_.Path("kestrup"), dir_.Path("none.pal")});
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_FALSE(view_.enabled[Action::kShowPalette]);
  EXPECT_FALSE(view_.checkedOptions[Option::kFullPalette]);
  for (size_t i = 0; i < kActionCount; ++i) {
    const auto a = static_cast<Action>(i);
    // Asked before operator[], which would add a false entry for an action the presenter had not
    // set.
    ASSERT_TRUE(view_.enabled.count(a)) << i;
    EXPECT_EQ(view_.enabled[a], EnabledActions::AtStart()[a]) << i;
  }
  // No shp file was named at the start, so there is nothing to load and no error to show.
  main_.LoadStartShpFile();
  EXPECT_TRUE(view_.errors.empty());
}

}  // namespace
}  // namespace kestrup::testing
