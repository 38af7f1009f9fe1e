// The shared open and save dialogs. Each command sets what it needs and runs the dialog; whatever
// it does not set keeps the value it had after the last run.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace kestrup {

enum class FileDialogKind { Open, Save };

class TFileDialog : public QObject {
  Q_OBJECT
 public:
  TFileDialog(FileDialogKind kind, const QString& name, QObject* parent = nullptr);

  // "text|pattern|text|pattern", patterns separated by ';' (e.g. "Bitmaps (*.bmp)|*.BMP").
  QString Filter;
  QString InitialDir;
  // Before a run: the name proposed; after a run that was not cancelled: the chosen path.
  QString FileName;
  // Added to a typed name that has no extension (without the dot, e.g. "bmp").
  QString DefaultExt;
  QString Title;
  // Save dialog only: ask before a chosen existing file is replaced.
  bool OverwritePrompt = false;

  // Runs the dialog modally over `parent`. True when a file was chosen (then FileName holds its
  // full path); false when the user cancelled (FileName unchanged).
  bool Execute(QWidget* parent);

  FileDialogKind Kind() const { return kind_; }

  // Users get the platform's own dialogs; the window tests switch to Qt's, which they can
  // answer. Nothing but the tests sets this.
  static void UseQtDialogs(bool qtDialogs);

 private:
  FileDialogKind kind_;
};

// The Qt name filters for a "text|pattern|..." filter: one entry per pair, its patterns matched
// regardless of letter case by the dialog; "*.*" matches every file as it does on Windows. A text
// that ends with its own "(...)" has it replaced by the patterns really used.
QStringList TranslateFilter(const QString& filter);

}  // namespace kestrup
