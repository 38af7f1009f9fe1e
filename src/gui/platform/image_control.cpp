#include "platform/image_control.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace kestrup {

QRgb ToQRgb(uint32_t packed) {
  const Rgb c = UnpackColor(packed);
  return qRgb(c.r, c.g, c.b);
}

uint32_t FromQRgb(QRgb rgb) {
  return PackColor(Rgb{static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)),
                       static_cast<uint8_t>(qBlue(rgb))});
}

TImage::TImage(int width, int height, QWidget* parent)
    : QWidget(parent), picture_(width, height, QImage::Format_RGB32) {
  picture_.fill(Qt::white);
  resize(width, height);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImage::SetPixel(int x, int y, uint32_t packed) {
  if (x < 0 || y < 0 || x >= picture_.width() || y >= picture_.height()) return;
  picture_.setPixel(x, y, ToQRgb(packed));
}

uint32_t TImage::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= picture_.width() || y >= picture_.height()) return 0;
  return FromQRgb(picture_.pixel(x, y));
}

void TImage::Update() {
  if (isVisible()) repaint();
}

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture.convertToFormat(QImage::Format_RGB32);
  update();
}

void TImage::FillClipped(int left, int top, int right, int bottom, uint32_t packed) {
  QPainter painter(&picture_);
  painter.fillRect(QRect(left, top, right - left, bottom - top), QColor(ToQRgb(packed)));
}

void TImage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The area beyond a smaller picture shows the window's own background.
  painter.fillRect(event->rect(), palette().window());
  painter.drawImage(0, 0, picture_);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Clicked();
  }
  QWidget::mouseReleaseEvent(event);
}

}  // namespace kestrup
