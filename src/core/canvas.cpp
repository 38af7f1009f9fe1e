#include "canvas.h"

#include <algorithm>
#include <cstdlib>

namespace kestrup {

void Canvas::FillRect(int left, int top, int right, int bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, Width());
  bottom = std::min(bottom, Height());
  if (left < right && top < bottom) FillClipped(left, top, right, bottom, brush_);
}

void Canvas::FillClipped(int left, int top, int right, int bottom, uint32_t packed) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) SetPixel(x, y, packed);
}

void Canvas::LineTo(int x, int y) {
  // Bresenham from the pen's point; the end point itself is left out, as the platform's LineTo
  // does. Pen widths above 1 are drawn as a square of that size around each point.
  int x0 = penX_, y0 = penY_;
  const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  const int half = (penWidth_ - 1) / 2;
  while (x0 != x || y0 != y) {
    for (int oy = -half; oy < penWidth_ - half; ++oy)
      for (int ox = -half; ox < penWidth_ - half; ++ox) SetPixel(x0 + ox, y0 + oy, pen_);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  MoveTo(x, y);
}

RgbCanvas::RgbCanvas(int width, int height, uint32_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * height_, fill) {}

void RgbCanvas::FillClipped(int left, int top, int right, int bottom, uint32_t packed) {
  for (int y = top; y < bottom; ++y)
    std::fill(pixels_.begin() + y * width_ + left, pixels_.begin() + y * width_ + right, packed);
}

}  // namespace kestrup
