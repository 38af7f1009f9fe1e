#include "shp_form.h"

#include <QVBoxLayout>

#include "core/shp_format.h"
#include "platform/image_control.h"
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

}  // namespace kestrup
