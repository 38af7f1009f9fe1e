// The Bmp Image window: the picture a loaded bitmap is drawn on.
#pragma once

#include <QWidget>
#include <string>

#include "app/main_view.h"

namespace kestrup {

class TImage;
class TZoomView;

class TBmpForm : public QWidget, public ViewerView {
  Q_OBJECT
 public:
  explicit TBmpForm(QWidget* parent = nullptr);

  // 640 x 480 (the canvas), shown at 1x to 8x in the scrolling view that fills the window.
  TImage* BmpImage;
  TZoomView* BmpImageView;

  Canvas& Picture() override;
  // Shows the window with this title, raised; the first time beside the main window.
  void Present(const std::string& title) override;

 private:
  bool placed_ = false;
};

}  // namespace kestrup
