/*
 * Wraps a fixed-size canvas in a zooming view that fills a top-level window, and hands that canvas
 * out through Picture for others to draw on.
 */
#include "shp_form.h"

#include <QVBoxLayout>

#include "core/shp_format.h"
#include "forms.h"
#include "main_form.h"
#include "platform/image_control.h"
#include "platform/std_text.h"
#include "platform/window_place.h"
#include "platform/zoom_view.h"

namespace kestrup {

TShpForm::TShpForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("ShpForm");
  setWindowTitle("Shp Image");
  move(-2, -1);
  // 640 x 480 at first; the user may enlarge it for a zoomed picture.
  resize(kFrameWidth, kFrameHeight);
  ShpImage = new TImage(kFrameWidth, kFrameHeight);
  ShpImage->setObjectName("ShpImage");
  ShpImageView = new TZoomView(ShpImage, this);
  ShpImageView->setObjectName("ShpImageView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ShpImageView);
}

Canvas& TShpForm::Picture() { return *ShpImage; }

void TShpForm::Present(const std::string& title) {
  setWindowTitle(FromStd(title));
  // Placed once only, so later calls leave the window where the user moved it. While MainForm is
  // null, placed_ stays false and the next call tries again.
  if (!placed_ && MainForm != nullptr) {
    PlaceBeside(this, MainForm, 0);
    placed_ = true;
  }
  show();
  raise();
}

}  // namespace kestrup
