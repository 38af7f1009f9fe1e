#include "artwork.h"

#include <algorithm>
#include <cmath>

namespace kestrup::win32 {

namespace {

// The pixels of a bitmap resource as 32-bit values top row first, or empty.
std::vector<uint32_t> BitmapPixels(const std::wstring& name, int* width, int* height) {
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap == nullptr) return {};
  DIBSECTION dib{};
  std::vector<uint32_t> pixels;
  if (GetObjectW(bitmap, sizeof(dib), &dib) == sizeof(dib)) {
    const int w = dib.dsBm.bmWidth;
    const int h = std::abs(dib.dsBm.bmHeight);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    HDC dc = GetDC(nullptr);
    if (dib.dsBm.bmBitsPixel == 32 && dib.dsBm.bmBits != nullptr) {
      // Read the bits directly: GetDIBits may drop the alpha byte.
      const auto* src = static_cast<const uint32_t*>(dib.dsBm.bmBits);
      const bool bottomUp = dib.dsBmih.biHeight > 0;
      for (int y = 0; y < h; ++y) {
        const int from = bottomUp ? h - 1 - y : y;
        std::copy_n(src + static_cast<ptrdiff_t>(from) * w, w,
                    pixels.begin() + static_cast<ptrdiff_t>(y) * w);
      }
    } else {
      GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
    }
    ReleaseDC(nullptr, dc);
    *width = w;
    *height = h;
  }
  DeleteObject(bitmap);
  return pixels;
}

uint32_t Alpha(uint32_t p) { return p >> 24; }

}  // namespace

Glyph LoadGlyph(const std::wstring& name) {
  int w = 0;
  int h = 0;
  Glyph glyph{BitmapPixels(name, &w, &h)};
  if (w != kGlyphSize || h != kGlyphSize) glyph.pixels.clear();
  return glyph;
}

Glyph DisabledGlyph(const Glyph& glyph) {
  Glyph grey = glyph;
  for (uint32_t& p : grey.pixels) {
    const uint32_t r = (p >> 16) & 0xFF;
    const uint32_t g = (p >> 8) & 0xFF;
    const uint32_t b = p & 0xFF;
    // Lightened grey keeps the motif readable but plainly inactive.
    const uint32_t v = 128 + (r * 11 + g * 16 + b * 5) / 32 / 2;
    p = (p & 0xFF000000u) | (v << 16) | (v << 8) | v;
  }
  if (grey.Empty()) return grey;
  // The strike from the lower left to the upper right, 2.5 pixels wide, smoothed at its edges.
  const double x0 = 3, y0 = 29, x1 = 29, y1 = 3;
  const double length = std::hypot(x1 - x0, y1 - y0);
  for (int y = 0; y < kGlyphSize; ++y) {
    for (int x = 0; x < kGlyphSize; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double t = ((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / (length * length);
      if (t < 0 || t > 1) continue;
      const double d = std::abs((px - x0) * (y1 - y0) - (py - y0) * (x1 - x0)) / length;
      const double cover = std::clamp(1.25 + 0.5 - d, 0.0, 1.0);
      if (cover <= 0) continue;
      uint32_t& p = grey.pixels[static_cast<size_t>(y * kGlyphSize + x)];
      const double a = Alpha(p) / 255.0;
      const double outA = cover + a * (1 - cover);
      auto mix = [&](uint32_t channel) {
        const double under = ((p >> channel) & 0xFF) * a * (1 - cover);
        return static_cast<uint32_t>(std::lround((96 * cover + under) / outA)) << channel;
      };
      p = (static_cast<uint32_t>(std::lround(outA * 255)) << 24) | mix(16) | mix(8) | mix(0);
    }
  }
  return grey;
}

void DrawGlyph(HDC dc, int x, int y, const Glyph& glyph, COLORREF background) {
  if (glyph.Empty()) return;
  const uint32_t br = GetRValue(background), bg = GetGValue(background), bb = GetBValue(background);
  std::vector<uint32_t> out(glyph.pixels.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t p = glyph.pixels[i];
    const uint32_t a = Alpha(p);
    auto blend = [&](uint32_t fore, uint32_t back) {
      return (fore * a + back * (255 - a) + 127) / 255;
    };
    out[i] = (blend((p >> 16) & 0xFF, br) << 16) | (blend((p >> 8) & 0xFF, bg) << 8) |
             blend(p & 0xFF, bb);
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kGlyphSize;
  info.bmiHeader.biHeight = -kGlyphSize;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, x, y, kGlyphSize, kGlyphSize, 0, 0, 0, kGlyphSize, out.data(), &info,
                    DIB_RGB_COLORS);
}

std::vector<uint32_t> LoadSplash(int* width, int* height) {
  std::vector<uint32_t> pixels = BitmapPixels(L"splash", width, height);
  for (uint32_t& p : pixels) p &= 0x00FFFFFF;
  return pixels;
}

}  // namespace kestrup::win32
