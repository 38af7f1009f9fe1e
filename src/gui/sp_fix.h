// The Steel Panthers header fix window.
#pragma once

#include <QWidget>

namespace kestrup {

class TSPFix : public QWidget {
  Q_OBJECT
 public:
  explicit TSPFix(QWidget* parent = nullptr);

 public slots:
  // Runs each time the window becomes the active window.
  void FormActivate();

 protected:
  void changeEvent(QEvent* event) override;
};

}  // namespace kestrup
