// Pictures: a device-independent bitmap in memory that the core's painters draw into through its
// Canvas, and the child window that shows one at 1x to 8x without smoothing, with scroll bars.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/canvas.h"

namespace kestrup::win32 {

// A width x height picture, 32 bits a pixel, top row first. Drawing into it changes memory only;
// Update shows it in the window it is bound to at once.
class DibPicture : public Canvas {
 public:
  DibPicture(int width, int height, uint32_t packedFill);

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetPixel(int x, int y, uint32_t packed) override {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) bits_[Index(x, y)] = ToBgr(packed);
  }
  uint32_t GetPixel(int x, int y) const override {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) return FromBgr(bits_[Index(x, y)]);
    return 0;
  }
  // Repaints the bound window now (nothing while it is hidden or unbound).
  void Update() override;

  // The window that shows this picture.
  void Bind(HWND window) { window_ = window; }
  // Copies a picture of the same size, given as 0x00RRGGBB values top row first.
  void Assign(const std::vector<uint32_t>& bgr);
  const uint32_t* Bits() const { return bits_.data(); }
  const BITMAPINFO& Info() const { return info_; }

  static uint32_t ToBgr(uint32_t packed) {
    return ((packed & 0xFF) << 16) | (packed & 0xFF00) | ((packed >> 16) & 0xFF);
  }
  static uint32_t FromBgr(uint32_t bgr) { return ToBgr(bgr); }

 protected:
  void FillClipped(int left, int top, int right, int bottom, uint32_t packed) override;

 private:
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }

  int width_;
  int height_;
  std::vector<uint32_t> bits_;
  BITMAPINFO info_{};
  HWND window_ = nullptr;
};

// What a picture window tells its owner: a left click (or a double click) at a picture pixel.
using PixelClick = std::function<void(int x, int y, bool twice)>;

inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 8;

// Registers the picture window class; once, before the first picture window.
void RegisterPictureClass(HINSTANCE instance);

// A child window showing `picture` at its top-left corner. A scrolling one has scroll bars, zooms
// with Ctrl+wheel, Ctrl+plus, Ctrl+minus and Ctrl+0 and its right-click menu, and scrolls with the
// wheel and the arrows.
HWND CreatePictureWindow(HWND parent, int id, DibPicture* picture, bool scrolling, int x, int y,
                         int width, int height);
void SetPictureClick(HWND window, PixelClick onClick);
// Shows the picture `zoom` times enlarged (kept within 1..8), keeping the picture point under
// `anchor` (client coordinates) where it is.
void SetPictureZoom(HWND window, int zoom, POINT anchor = {0, 0});
int PictureZoom(HWND window);

}  // namespace kestrup::win32
