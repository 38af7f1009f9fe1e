// The main window's behaviour: one method for each thing the user does, over a MainView that a
// face implements. It keeps what the window remembers between actions (the enabled actions, the
// options, what the last conversion was for, the collage's tiles, the folders), so that the
// working state holds only what the core needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/main_view.h"
#include "core/conversion_target.h"
#include "core/painters.h"
#include "core/status.h"
#include "core/working_state.h"

namespace kestrup {

class MainPresenter {
 public:
  MainPresenter(WorkingState& state, MainView& view);

  // The program's start: the scratch paths, the start palette (ticks "Use Full Pal" when it
  // reads; a missing or unreadable one is not reported) and the shp file to load once every
  // window exists (LoadStartShpFile). Disables what AtStart disables.
  void Start(const std::vector<std::string>& arguments);
  // Loads the shp file named at the start, if any, as "Load shp File" would.
  void LoadStartShpFile();

  // The buttons.
  void LoadShp();
  void Show();
  void Collage();
  void ShowPalette();
  void LoadPalette();
  void ExportImage();
  void SaveView();
  void LoadPicture();
  void Convert();
  void Replace();
  void Append();
  void Stop();
  void Help();
  void About();
  void HeaderFix();

  // The file behind a dialog's answer or a drop.
  void LoadShpPath(const std::string& path);
  void LoadPicturePath(const std::string& path);
  void LoadPalettePath(const std::string& path);
  // A dropped file, taken by its kind; false when it is none the window takes.
  bool Drop(const std::string& path);

  // A click (`twice`: a double click) at a pixel of the Shp Image picture: on an image of the
  // collage shown there, picks its number (and shows it, when twice); elsewhere nothing.
  void Pick(int x, int y, bool twice);
  // One step of the image number within its range (the up-down's arrows).
  void StepImage(bool up);
  // Enter in the image number's edit: shows the image when Show is enabled.
  void NumberEntered();
  // A check box changed.
  void SetOption(Option option, bool checked);

  // The image number the edit holds, or the refusal of what it holds: "No image #N" for a whole
  // number outside the range (1 to the loaded file's count; without a file, 1 to 3000), which
  // the edit keeps as typed. Text that is no whole number gives way to the number last shown.
  Status ImageNumber(int* number);
  // The same, but text that is no whole number is refused too ("The image number holds "x1",
  // which is not a whole number."): for a write, which must not fall back on another image.
  Status TypedImageNumber(int* number);

  bool OptionChecked(Option option) const;
  const EnabledActions& Enabled() const { return enabled_; }
  const std::string& PathLabel() const { return pathLabel_; }
  // The painters' hooks: the view's messages, and whether Stop Process was clicked.
  PaintHooks Hooks() const;
  // A sink adding each report line of the core to the memo.
  ReportSink MemoSink() const;
  // Adds "Wrote <full path>".
  void ReportWritten(const std::string& path);
  MainView& View() { return view_; }
  WorkingState& State() { return state_; }

 private:
  // Enables what `event` enables, in the view too.
  void Note(AppEvent event);
  // Shows a failure in the error box, `detail` beneath; true when `status` is one.
  bool Fails(const Status& status, const std::string& detail = {});
  // Presents the Shp Image viewer, its title naming `what` it shows.
  void ShowShpViewer(const std::string& what);
  void ClearShpPicture();
  // Asks where to save a picture, a bitmap unless another is chosen, from the picture folder;
  // the answer's folder becomes the picture folder. Nothing when the dialog is cancelled.
  std::optional<std::string> AskPictureSavePath(const char* title, const char* filter);
  // Shows `number` in the edit and remembers it as the last number shown.
  void SetNumber(int number);
  // "name.shp #N" for image N of the loaded file.
  std::string ImageTitle(int number) const;
  // Loads a shp file; one that does not open leaves the loaded file, its label and tables as they
  // were. True when its tables were read.
  bool LoadShpKeepingOnFailure(const std::string& path);
  // Before Replace and Append write Bignew.shp beside the loaded file: when it exists already and
  // is not the loaded file, asks whether to apply the change to it (it is then loaded), to
  // overwrite it, or to cancel; false for cancel, or when loading it fails.
  bool ReadyToRewrite();

  WorkingState& state_;
  MainView& view_;
  EnabledActions enabled_ = EnabledActions::AtStart();
  bool options_[3] = {false, false, false};
  std::string pathLabel_ = "Editing: ?";
  std::string startShpFile_;
  // The image number's largest value: the loaded file's image count (at least 1).
  int rangeMax_ = 1;
  int lastNumber_ = 1;
  // The folder the palette dialog starts in: the last one a palette came from.
  std::string paletteDir_;
  // The last picture read, as its dialog proposes it again.
  std::string pictureName_;
  // Where the images of the collage in the Shp Image picture lie; empty once anything else is
  // drawn there.
  std::vector<CollageTile> collageTiles_;
  // What the last conversion was for; nothing before one.
  std::optional<ConvertedFor> convertedFor_;
};

// The text of the About box: four lines, the first two naming the program, the second ending
// with the version.
std::string AboutText();

}  // namespace kestrup
