// What the user can do in the main window, and which of it is enabled after what: one table that
// every face follows.
#pragma once

#include <array>
#include <cstddef>

namespace kestrup {

// The actions of the main window, one a button.
enum class Action {
  kLoadShp,      // "Load shp File"
  kShow,         // "Show Image #"
  kExportImage,  // "Save shp image as bitmap"
  kLoadPicture,  // "Load bitmap from disk"
  kConvert,      // "Convert bmp to shp"
  kReplace,      // "Replace Image # with new shp image"
  kAppend,       // "Add image to end of shp file"
  kLoadPalette,  // "Load a color palette"
  kShowPalette,  // "Display current palette"
  kCollage,      // "View collage"
  kSaveView,     // "Save shp collage as bmp"
  kHelp,         // "Help !"
  kAbout,        // "About Kestrup"
  kStop,         // "Stop Process"
  kHeaderFix,    // "Fix Header for Steel Panthers"
};
inline constexpr size_t kActionCount = 15;

// The letter that with Ctrl runs an action from anywhere in the main window (Ctrl+O loads a shp
// file), or 0 for an action without one: O load, S save the image, L load a picture, K convert,
// R replace, E add to the end.
constexpr char ShortcutLetter(Action action) {
  switch (action) {
    case Action::kLoadShp:
      return 'O';
    case Action::kExportImage:
      return 'S';
    case Action::kLoadPicture:
      return 'L';
    case Action::kConvert:
      return 'K';
    case Action::kReplace:
      return 'R';
    case Action::kAppend:
      return 'E';
    default:
      return 0;
  }
}

// A button of the main window: what it does, its control name, its hint (before a '|' the short
// hint a tooltip shows) and the top-left corner of its designed place.
struct MainButton {
  Action action;
  const char* name;
  const char* hint;
  int left;
  int top;
};
// Every button of the main window is this many pixels square.
inline constexpr int kButtonSize = 41;
// The buttons, one an action, in the order of the actions.
inline constexpr std::array<MainButton, kActionCount> kMainButtons = {{
    {Action::kLoadShp, "LoadShpBtn", "Load shp File|Load a shp file for Editing or Viewing", 24,
     24},
    {Action::kShow, "ShowBtn", "Show Image #", 72, 24},
    {Action::kExportImage, "WriteBmpBtn", "Save shp image as bitmap", 120, 24},
    {Action::kLoadPicture, "LoadBmpBtn", "Load bitmap from disk", 168, 24},
    {Action::kConvert, "CvtBmpBtn", "Convert bmp to shp", 216, 24},
    {Action::kReplace, "InsertBtn", "Replace Image # with new shp image", 264, 24},
    {Action::kAppend, "AddBtn", "Add image to end of shp file", 312, 24},
    {Action::kLoadPalette, "LoadPalBtn", "Load a color palette", 24, 176},
    {Action::kShowPalette, "ViewPalBtn", "Display current palette", 72, 176},
    {Action::kCollage, "CollageBtn", "View collage", 120, 176},
    {Action::kSaveView, "SaveCollageBtn", "Save shp collage as bmp", 168, 176},
    {Action::kHelp, "HelpBtn", "Help !", 216, 176},
    {Action::kAbout, "AboutBtn", "About Kestrup", 264, 176},
    {Action::kStop, "CancelBtn", "Stop Process", 312, 176},
    {Action::kHeaderFix, "SPFixBtn", "Fix Header for Steel Panthers", 320, 96},
}};

// The button of `action`.
constexpr const MainButton& ButtonFor(Action action) {
  return kMainButtons[static_cast<size_t>(action)];
}

// What happens in the main window that can enable actions.
enum class AppEvent {
  kShpLoaded,        // a shp file's tables were read
  kPaletteLoaded,    // a palette file was read (at the start, from the dialog or by a drop)
  kImageShown,       // an image was decoded and painted
  kCollageFinished,  // a collage reached its closing line
  kPaletteShown,     // the palette grid was drawn
  kPictureLoaded,    // a picture was read for converting
  kConverted,        // a conversion wrote both its record and its one-image file
};

// Which actions are enabled. Once enabled, an action stays enabled: what it needs stays there.
class EnabledActions {
 public:
  // At the start: everything but Show, Collage, the two saves, Convert, Replace, Append and the
  // palette view.
  static EnabledActions AtStart();

  // The set after `event`: loading a shp file enables Show, Collage and the palette view; a
  // palette file the palette view; a shown image both saves; a finished collage or the palette
  // grid the view's save; a loaded picture Convert; a conversion Replace and Append.
  EnabledActions After(AppEvent event) const;

  bool operator[](Action action) const { return on_[static_cast<size_t>(action)]; }
  bool operator==(const EnabledActions&) const = default;

 private:
  std::array<bool, kActionCount> on_{};
};

}  // namespace kestrup
