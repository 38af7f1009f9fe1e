/*
 * Keeps the help document's name and the program's folder, and searches for the document anew at
 * each HelpJump. HelpJump passes the path found to ShowDocument, which loads it or puts a message
 * in the browser, then brings the window forward. SetHelpFile has to come before HelpJump, or the
 * message is all the user gets.
 */
#include "platform/help_viewer.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/places.h"
#include "platform/std_text.h"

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
  // With no name set the search is skipped, and the empty path makes ShowDocument name
  // kHelpFileName in its message.
  if (helpFile_.isEmpty()) return {};
  return FromStd(FindHelpFile(ToStd(helpFile_), ToStd(programDir_)));
}

void THelpViewer::HelpJump(const QString& topic) { ShowDocument(ResolvedHelpFile(), topic); }

void THelpViewer::ShowDocument(const QString& path, const QString& topic) {
  if (path.isEmpty()) {
    browser_->clear();
    browser_->setPlainText(QString("Cannot find the help file \"%1\".")
                               .arg(helpFile_.isEmpty() ? QString(kHelpFileName) : helpFile_));
  } else {
    // The document is HTML whatever its extension says; the fragment scrolls to the topic.
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(topic);
    browser_->setSource(url, QTextDocument::HtmlResource);
  }
  // Reached in both cases, so the message too is seen when the window was hidden or behind others.
  show();
  raise();
  activateWindow();
}

}  // namespace kestrup
