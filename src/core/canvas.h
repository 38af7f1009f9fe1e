// The drawing surface the painters use. Colours are packed as red + green * 256 + blue * 65536.
// The GUI backs it with its picture control, the CLI and the tests with RgbCanvas.
#pragma once

#include <cstdint>
#include <vector>

#include "working_state.h"

namespace kestrup {

inline constexpr uint32_t kAqua = 0 + 255 * 256 + 255 * 65536;
inline constexpr uint32_t kSilver = 192 + 192 * 256 + 192 * 65536;

inline uint32_t PackColor(const Rgb& c) { return c.r + c.g * 256u + c.b * 65536u; }
inline Rgb UnpackColor(uint32_t packed) {
  return Rgb{static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
             static_cast<uint8_t>(packed >> 16)};
}

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // A pixel outside the canvas is not drawn.
  virtual void SetPixel(int x, int y, uint32_t packed) = 0;
  // A pixel outside the canvas reads as 0 (black).
  virtual uint32_t GetPixel(int x, int y) const = 0;
  // Brings the picture up to date on screen; nothing for an in-memory canvas.
  virtual void Update() {}

  // Fills left <= x < right, top <= y < bottom with the brush colour, clipped to the canvas.
  void SetBrushColor(uint32_t packed) { brush_ = packed; }
  void FillRect(int left, int top, int right, int bottom);

  void SetPenWidth(int width) { penWidth_ = width; }
  void SetPenColor(uint32_t packed) { pen_ = packed; }
  void MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
  }
  // Draws from the pen's point to (x, y) without the end point, and moves the pen there.
  void LineTo(int x, int y);

 protected:
  // Fills an already clipped rectangle; canvases with a faster way may override it.
  virtual void FillClipped(int left, int top, int right, int bottom, uint32_t packed);

 private:
  uint32_t brush_ = 0xFFFFFF;
  uint32_t pen_ = 0;
  int penWidth_ = 1;
  int penX_ = 0;
  int penY_ = 0;
};

// A canvas held in memory, one packed colour per pixel.
class RgbCanvas : public Canvas {
 public:
  RgbCanvas(int width, int height, uint32_t fill = 0);
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetPixel(int x, int y, uint32_t packed) override {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[y * width_ + x] = packed;
  }
  uint32_t GetPixel(int x, int y) const override {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) return pixels_[y * width_ + x];
    return 0;
  }
  const std::vector<uint32_t>& pixels() const { return pixels_; }

 protected:
  void FillClipped(int left, int top, int right, int bottom, uint32_t packed) override;

 private:
  int width_;
  int height_;
  std::vector<uint32_t> pixels_;
};

}  // namespace kestrup
