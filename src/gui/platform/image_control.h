// The picture control: a widget showing a QImage that is also the painters' canvas, so the core
// draws straight on what the user sees.
#pragma once

#include <QImage>
#include <QWidget>

#include "core/canvas.h"

namespace kestrup {

class TImage : public QWidget, public Canvas {
  Q_OBJECT
 public:
  // A picture of width x height pixels, filled with white.
  TImage(int width, int height, QWidget* parent = nullptr);
  // A control showing `picture`, of its size.
  explicit TImage(const QImage& picture, QWidget* parent = nullptr);

  int Width() const override { return picture_.width(); }
  int Height() const override { return picture_.height(); }
  void SetPixel(int x, int y, uint32_t packed) override;
  uint32_t GetPixel(int x, int y) const override;
  // Repaints the control on screen at once (nothing while it is hidden).
  void Update() override;

  // Replaces the picture; it is drawn at the control's top-left corner.
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }

  // Shows every picture pixel as a zoom x zoom square (nearest neighbour) and sizes the control
  // to match; the picture itself, and so the canvas, keeps its size.
  void SetZoom(int zoom);
  int Zoom() const { return zoom_; }

 signals:
  // A left click on the control.
  void Clicked();
  // A left click and a left double click, at the picture pixel under the mouse.
  void PixelClicked(QPoint pixel);
  void PixelDoubleClicked(QPoint pixel);

 protected:
  void FillClipped(int left, int top, int right, int bottom, uint32_t packed) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QPoint PixelAt(const QPointF& position) const;

  QImage picture_;
  int zoom_ = 1;
};

// The Qt colour of a packed red + green * 256 + blue * 65536 value, and back.
QRgb ToQRgb(uint32_t packed);
uint32_t FromQRgb(QRgb rgb);

}  // namespace kestrup
