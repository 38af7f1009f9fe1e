#include "platform/help_viewer.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrup {

THelpViewer::THelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window), browser_(new QTextBrowser) {
  setObjectName("HelpViewer");
  setWindowTitle("Kestrup Help");
  browser_->setObjectName("HelpBrowser");
  browser_->setOpenExternalLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(560, 480);
}

void THelpViewer::keyPressEvent(QKeyEvent* event) {
  // The browser leaves Escape to its window.
  if (event->key() == Qt::Key_Escape) {
    close();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void THelpViewer::SetHelpFile(const QString& fileName, const QString& programDir) {
  helpFile_ = fileName;
  programDir_ = programDir;
}

QString THelpViewer::ResolvedHelpFile() const {
  if (helpFile_.isEmpty()) return {};
  const QFileInfo given(helpFile_);
  QStringList candidates;
  if (given.isAbsolute()) {
    candidates << helpFile_;
  } else {
    if (!programDir_.isEmpty()) {
      // Beside the program in the build tree; in the data folder once installed (bin/ and
      // share/kestrup/ under one prefix).
      candidates << QDir(programDir_).filePath(helpFile_)
                 << QDir(programDir_).filePath("../share/kestrup/" + helpFile_);
    }
    candidates << QDir::current().filePath(helpFile_);
  }
  for (const QString& c : candidates) {
    if (QFileInfo(c).isFile()) return QFileInfo(c).absoluteFilePath();
  }
  return {};
}

void THelpViewer::HelpJump(const QString& topic) {
  const QString path = ResolvedHelpFile();
  if (path.isEmpty()) {
    browser_->clear();
    browser_->setPlainText(QString("Cannot find the help file \"%1\".").arg(helpFile_));
  } else {
    // The document is HTML whatever its extension says; the fragment scrolls to the topic.
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(topic);
    browser_->setSource(url, QTextDocument::HtmlResource);
  }
  show();
  raise();
  activateWindow();
}

}  // namespace kestrup
