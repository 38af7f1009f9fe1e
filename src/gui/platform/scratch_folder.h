// Where the scratch files ("New_shp.sdf", "~temp.shp") go: a folder the user can write, also
// when the program is installed where only the administrator can.
#pragma once

#include <QString>

namespace kestrup {

// The app level's FolderTakesFiles and ScratchFolder, with the per-user data folder of Qt.
// True when a new file can be made in `dir`: tried with a real file, removed at once, so the
// answer holds for whoever runs the program (read-only bits do not stop the administrator).
bool FolderTakesFiles(const QString& dir);

// The scratch folder, ending with its separator: `programDir` when it takes files (an empty
// `programDir` stands for the current folder and gives ""), else the per-user data folder
// (created when needed), else the system's temporary folder.
QString ScratchFolder(const QString& programDir);

}  // namespace kestrup
