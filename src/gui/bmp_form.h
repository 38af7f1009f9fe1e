// The Bmp Image window: the picture a loaded bitmap is drawn on.
#pragma once

#include <QWidget>

namespace kestrup {

class TImage;
class TZoomView;

class TBmpForm : public QWidget {
  Q_OBJECT
 public:
  explicit TBmpForm(QWidget* parent = nullptr);

  // 640 x 480 (the canvas), shown at 1x to 8x in the scrolling view that fills the window.
  TImage* BmpImage;
  TZoomView* BmpImageView;
};

}  // namespace kestrup
