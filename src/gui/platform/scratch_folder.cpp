/*
 * Looks for a writable folder by creating a real temporary file in each candidate; the system's
 * temporary folder is the last resort and is returned without a probe.
 */
#include "platform/scratch_folder.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace kestrup {

namespace {

QString WithSeparator(const QString& dir) {
  const QString native = QDir::toNativeSeparators(QDir(dir).absolutePath());
  // A root such as "/" already ends with a separator and gets no second one.
  return native.endsWith(QDir::separator()) ? native : native + QDir::separator();
}

}  // namespace

bool FolderTakesFiles(const QString& dir) {
  QTemporaryFile probe(
      QDir(dir.isEmpty() ? QDir::currentPath() : dir).filePath("kestrup-write-check-XXXXXX"));
  return probe.open();
}

QString ScratchFolder(const QString& programDir) {
  if (FolderTakesFiles(programDir)) return programDir.isEmpty() ? QString() : programDir;
  const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  // mkpath comes before the probe, which cannot create a file in a missing folder.
  if (!perUser.isEmpty() && QDir().mkpath(perUser) && FolderTakesFiles(perUser))
    return WithSeparator(perUser);
  return WithSeparator(QDir::tempPath());
}

}  // namespace kestrup
