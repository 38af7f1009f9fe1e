#include "shp_form.h"

#include "core/shp_format.h"
#include "platform/image_control.h"

namespace kestrup {

TShpForm::TShpForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("ShpForm");
  setWindowTitle("Shp Image");
  move(-2, -1);
  setFixedSize(kFrameWidth, kFrameHeight);
  ShpImage = new TImage(kFrameWidth, kFrameHeight, this);
  ShpImage->setObjectName("ShpImage");
  ShpImage->setGeometry(0, 0, kFrameWidth, kFrameHeight);
}

}  // namespace kestrup
