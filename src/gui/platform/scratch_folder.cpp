/*
 * Lets QString callers use the app level's folder functions, converting paths both ways and
 * supplying Qt's per-user data folder as the fallback.
 */
#include "platform/scratch_folder.h"

#include <QStandardPaths>

#include "app/places.h"
#include "platform/std_text.h"

namespace kestrup {

bool FolderTakesFiles(const QString& dir) { return FolderTakesFiles(ToStd(dir)); }

QString ScratchFolder(const QString& programDir) {
  const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  return FromStd(ScratchFolder(ToStd(programDir), ToStd(perUser)));
}

}  // namespace kestrup
