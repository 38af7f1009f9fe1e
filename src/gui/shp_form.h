// The Shp Image window: the picture that showing, the collage, the palette and the conversion
// draw on.
#pragma once

#include <QWidget>
#include <string>

#include "app/main_view.h"

namespace kestrup {

class TImage;
class TZoomView;

class TShpForm : public QWidget, public ViewerView {
  Q_OBJECT
 public:
  explicit TShpForm(QWidget* parent = nullptr);

  // 640 x 480 (the canvas), shown at 1x to 8x in the scrolling view that fills the window.
  TImage* ShpImage;
  TZoomView* ShpImageView;

  Canvas& Picture() override;
  // Shows the window with this title, raised; the first time beside the main window.
  void Present(const std::string& title) override;

 private:
  bool placed_ = false;
};

}  // namespace kestrup
