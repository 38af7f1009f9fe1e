#include "bmp_form.h"

#include "core/shp_format.h"
#include "platform/image_control.h"

namespace kestrup {

TBmpForm::TBmpForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("BmpForm");
  setWindowTitle("Bmp Image");
  move(11, 25);
  setFixedSize(kFrameWidth, kFrameHeight);
  BmpImage = new TImage(kFrameWidth, kFrameHeight, this);
  BmpImage->setObjectName("BmpImage");
  BmpImage->setGeometry(0, 0, kFrameWidth, kFrameHeight);
}

}  // namespace kestrup
