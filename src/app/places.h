// The rules about files that every face shares: the dialogs' filters, what a dropped file is,
// where scratch files and the help document are, and what the start arguments name.
#pragma once

#include <string>
#include <vector>

namespace kestrup {

// The dialogs' filters, "text|pattern|..." as FileRequest takes them.
inline constexpr const char* kShpOpenFilter = "shp files (*.shp)| *.SHP| All files\t(*.*)|*.*";
inline constexpr const char* kPaletteOpenFilter = "Paintshop pal (*.pal)|*.PAL|All files (*.*)|*.*";
inline constexpr const char* kPictureOpenFilter =
    "Pictures (*.bmp;*.png)|*.BMP;*.PNG|Windows Bitmap (*.bmp)|*.BMP|PNG picture (*.png)|*.PNG";
inline constexpr const char* kImageSaveFilter =
    "Bitmaps (*.bmp)|*.BMP|PNG pictures (*.png)|*.PNG|All files (*.*)|*.*";
inline constexpr const char* kViewSaveFilter =
    "Windows Bitmaps (*.bmp)|*.BMP|PNG pictures (*.png)|*.PNG|All files (*.*)|*.*";

// The help document's name.
inline constexpr const char* kHelpFileName = "Kestrup.hlp";

// What a file dropped on the main window is, told by its extension in any letter case: a shp
// file (.shp), a picture to convert (.bmp, .png) or a palette (.pal); anything else is not taken.
enum class DropKind { kNone, kShp, kPicture, kPalette };
DropKind DropKindOf(const std::string& path);

// What the program was started with: arguments[0] is the program's path; of the next two, one
// whose name ends in ".shp" (any letter case) is a shp file to load once every window exists, the
// other a palette file. Further arguments are not looked at; a second of one kind is ignored.
struct StartArguments {
  std::string programDir;   // the program's folder, ending with its separator; empty for none
  std::string shpFile;      // as given, made absolute; empty for none
  std::string paletteFile;  // as given; empty for none
};
StartArguments ReadStartArguments(const std::vector<std::string>& arguments);

// True when a new file can be made in `dir` (empty: the current folder): tried with a real file,
// removed at once, so the answer holds for whoever runs the program.
bool FolderTakesFiles(const std::string& dir);

// The folder for the scratch files ("New_shp.sdf", "~temp.shp"), ending with its separator:
// `programDir` when it takes files (an empty `programDir`, the current folder, gives ""), else
// `userDir` (created when needed) when it takes files, else the system's temporary folder.
std::string ScratchFolder(const std::string& programDir, const std::string& userDir);

// The help document: `fileName` in `programDir`, else in the data folder beside it
// (`programDir`/../share/kestrup/), else in the current folder; empty when none exists.
std::string FindHelpFile(const std::string& fileName, const std::string& programDir);

}  // namespace kestrup
