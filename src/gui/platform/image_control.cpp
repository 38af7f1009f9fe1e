/*
 * Holds a picture in RGB32 and shows it magnified by a whole factor. Pixel and fill calls change
 * only the stored picture; the screen follows when Update repaints or Qt next paints the widget.
 * Painting multiplies picture coordinates by the zoom and mouse handling divides by it, so callers
 * work in picture pixels at any zoom.
 */
#include "platform/image_control.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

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
  // Qt then no longer erases the background, so paintEvent has to cover the whole damaged area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TImage::TImage(const QImage& picture, QWidget* parent)
    : QWidget(parent), picture_(picture.convertToFormat(QImage::Format_RGB32)) {
  resize(picture_.size());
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
  // repaint draws before it returns, so a long drawing loop shows its progress; update would wait
  // for the event loop.
  if (isVisible()) repaint();
}

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture.convertToFormat(QImage::Format_RGB32);
  update();
}

void TImage::SetZoom(int zoom) {
  zoom_ = std::max(zoom, 1);
  resize(picture_.size() * zoom_);
  update();
}

QPoint TImage::PixelAt(const QPointF& position) const {
  // At zoom 4, x = 11.7 is cut to 11 and gives pixel 2. The result can lie outside a picture
  // smaller than the control.
  return QPoint(static_cast<int>(position.x()) / zoom_, static_cast<int>(position.y()) / zoom_);
}

void TImage::FillClipped(int left, int top, int right, int bottom, uint32_t packed) {
  QPainter painter(&picture_);
  // Right and bottom are exclusive: left 2 and right 5 fill columns 2, 3 and 4.
  painter.fillRect(QRect(left, top, right - left, bottom - top), QColor(ToQRgb(packed)));
}

void TImage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The area beyond a smaller picture shows the window's own background.
  painter.fillRect(event->rect(), palette().window());
  if (zoom_ == 1) {
    painter.drawImage(0, 0, picture_);
    return;
  }
  // Only the picture pixels the damaged area shows, each drawn as a crisp square.
  const QRect damaged = event->rect();
  // At zoom 4, damaged columns 5 to 10 need picture columns 1 and 2, which are drawn over columns
  // 4 to 11.
  const QRect source = QRect(QPoint(damaged.left() / zoom_, damaged.top() / zoom_),
                             QPoint(damaged.right() / zoom_, damaged.bottom() / zoom_)) &
                       picture_.rect();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(source.topLeft() * zoom_, source.size() * zoom_), picture_, source);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  // A press dragged off the control before release counts as no click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Clicked();
    emit PixelClicked(PixelAt(event->position()));
  }
  QWidget::mouseReleaseEvent(event);
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit PixelDoubleClicked(PixelAt(event->position()));
  }
  QWidget::mouseDoubleClickEvent(event);
}

}  // namespace kestrup
