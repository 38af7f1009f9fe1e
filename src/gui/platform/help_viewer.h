// The help viewer: a window showing the help document at a topic. It reports a missing help file
// itself, in its own window.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace kestrup {

class THelpViewer : public QWidget {
  Q_OBJECT
 public:
  explicit THelpViewer(QWidget* parent = nullptr);

  // The help document; a bare file name is looked for as FindHelpFile looks for it.
  void SetHelpFile(const QString& fileName, const QString& programDir);
  QString HelpFile() const { return helpFile_; }
  // The full path of the help document found, or empty when there is none.
  QString ResolvedHelpFile() const;

  // Shows the window at the topic whose anchor is `topic`, or the "cannot find" text when the
  // help document does not exist.
  void HelpJump(const QString& topic);
  // Shows the window with the document at `path` (a full path; empty: the "cannot find" text) at
  // the topic.
  void ShowDocument(const QString& path, const QString& topic);

  QTextBrowser* Browser() const { return browser_; }

 protected:
  // Escape closes the viewer.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString helpFile_;
  QString programDir_;
  QTextBrowser* browser_;
};

}  // namespace kestrup
