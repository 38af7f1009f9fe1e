#include "platform/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace kestrup {

namespace {

bool forceQtDialogs = false;

// The patterns of one filter entry as Qt wants them: blank-separated, "*.*" as "*".
QString QtPatterns(const QString& patterns) {
  QStringList out;
  for (const QString& raw : patterns.split(';', Qt::SkipEmptyParts)) {
    const QString p = raw.trimmed();
    if (p.isEmpty()) continue;
    out << (p == "*.*" ? QString("*") : p);
  }
  return out.isEmpty() ? QString("*") : out.join(' ');
}

// The text of a filter entry without tabs and without a trailing "(...)" of its own.
QString QtFilterText(const QString& text) {
  QString t = text;
  t.replace('\t', ' ');
  static const QRegularExpression trailingParens(R"(\s*\([^()]*\)\s*$)");
  t.remove(trailingParens);
  return t.trimmed();
}

}  // namespace

QStringList TranslateFilter(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList result;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    result << QtFilterText(parts[i]) + " (" + QtPatterns(parts[i + 1]) + ")";
  }
  // A lone text without a pattern still offers every file.
  if (parts.size() % 2 == 1 && !parts.last().trimmed().isEmpty()) {
    result << QtFilterText(parts.last()) + " (*)";
  }
  return result;
}

TFileDialog::TFileDialog(FileDialogKind kind, const QString& name, QObject* parent)
    : QObject(parent), kind_(kind) {
  setObjectName(name);
}

void TFileDialog::UseQtDialogs(bool qtDialogs) { forceQtDialogs = qtDialogs; }

bool TFileDialog::Execute(QWidget* parent) {
  QFileDialog dialog(parent, Title);
  dialog.setObjectName(objectName());
  dialog.setOption(QFileDialog::DontUseNativeDialog, forceQtDialogs);
  // Letter case is ignored in the patterns, as the files come from a system that ignores it.
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  if (kind_ == FileDialogKind::Open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
  }
  const QStringList filters = TranslateFilter(Filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!DefaultExt.isEmpty()) dialog.setDefaultSuffix(DefaultExt);

  const QFileInfo proposed(FileName);
  QString dir = InitialDir;
  if (dir.isEmpty() && !FileName.isEmpty() && proposed.isAbsolute()) dir = proposed.path();
  dialog.setDirectory(dir.isEmpty() ? QDir::currentPath() : dir);
  if (!FileName.isEmpty()) dialog.selectFile(proposed.fileName());

  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  FileName = QDir::toNativeSeparators(chosen.first());
  return true;
}

}  // namespace kestrup
