/*
 * Rasterises SVG resources through RenderSvg, which the button, icon and splash functions call
 * with their own size, format and background; DisabledGlyph instead repaints a finished pixmap.
 */
#include "artwork.h"

#include <QPainter>
#include <QSvgRenderer>

namespace kestrup {

namespace {

// The SVG resource drawn to fill an image of `size` over `background`; only the background when
// the resource is missing.
QImage RenderSvg(const QString& resource, QSize size, QImage::Format format, QColor background) {
  QImage image(size, format);
  // A new QImage has uninitialised pixels, so it is filled before the drawing is blended over it.
  image.fill(background);
  QSvgRenderer renderer(resource);
  if (renderer.isValid()) {
    QPainter painter(&image);
    renderer.render(&painter);
  }
  return image;
}

}  // namespace

QPixmap ButtonGlyph(const QString& name) {
  return QPixmap::fromImage(RenderSvg(":/art/" + name + ".svg", QSize(32, 32),
                                      QImage::Format_ARGB32_Premultiplied, Qt::transparent));
}

QPixmap DisabledGlyph(const QPixmap& glyph) {
  // Alpha is not premultiplied here, so the grey levels below can be stored without scaling them
  // by it.
  QImage grey = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < grey.height(); ++y) {
    for (int x = 0; x < grey.width(); ++x) {
      const QRgb p = grey.pixel(x, y);
      // Lightened grey keeps the motif readable but plainly inactive.
      const int g = 128 + qGray(p) / 2;
      // Black (0) becomes 128 and white (255) stays 255; alpha is kept, so the transparent
      // surroundings remain transparent.
      grey.setPixel(x, y, qRgba(g, g, g, qAlpha(p)));
    }
  }
  QPainter painter(&grey);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(96, 96, 96), 2.5));
  // Fixed coordinates: the stroke fits a 32 x 32 glyph, from bottom left to top right.
  painter.drawLine(QPointF(3, 29), QPointF(29, 3));
  painter.end();
  return QPixmap::fromImage(grey);
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addPixmap(
        QPixmap::fromImage(RenderSvg(":/desktop/kestrup.svg", QSize(size, size),
                                     QImage::Format_ARGB32_Premultiplied, Qt::transparent)));
  }
  return icon;
}

QImage SplashPicture() {
  return RenderSvg(":/art/splash.svg", QSize(300, 200), QImage::Format_RGB888, Qt::white);
}

}  // namespace kestrup
