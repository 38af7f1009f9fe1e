/*
 * Builds a top-level window, even under a parent, filled by a zoom view over a fixed-size canvas
 * that Picture hands out for drawing.
 */
#include "bmp_form.h"

#include <QVBoxLayout>

#include "core/shp_format.h"
#include "forms.h"
#include "main_form.h"
#include "platform/image_control.h"
#include "platform/std_text.h"
#include "platform/window_place.h"
#include "platform/zoom_view.h"

namespace kestrup {

TBmpForm::TBmpForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("BmpForm");
  setWindowTitle("Bmp Image");
  move(11, 25);
  // 640 x 480 at first; the user may enlarge it for a zoomed picture.
  resize(kFrameWidth, kFrameHeight);
  BmpImage = new TImage(kFrameWidth, kFrameHeight);
  BmpImage->setObjectName("BmpImage");
  BmpImageView = new TZoomView(BmpImage, this);
  BmpImageView->setObjectName("BmpImageView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(BmpImageView);
}

Canvas& TBmpForm::Picture() { return *BmpImage; }

void TBmpForm::Present(const std::string& title) {
  setWindowTitle(FromStd(title));
  // Placing happens once, so later calls leave the window where the user moved it; while MainForm
  // is null the flag stays false and the next call tries again.
  if (!placed_ && MainForm != nullptr) {
    PlaceBeside(this, MainForm, 1);
    placed_ = true;
  }
  show();
  raise();
}

}  // namespace kestrup
