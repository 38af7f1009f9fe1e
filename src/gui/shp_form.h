// The Shp Image window: the picture that showing, the collage, the palette and the conversion
// draw on.
#pragma once

#include <QWidget>

namespace kestrup {

class TImage;
class TZoomView;

class TShpForm : public QWidget {
  Q_OBJECT
 public:
  explicit TShpForm(QWidget* parent = nullptr);

  // 640 x 480 (the canvas), shown at 1x to 8x in the scrolling view that fills the window.
  TImage* ShpImage;
  TZoomView* ShpImageView;
};

}  // namespace kestrup
