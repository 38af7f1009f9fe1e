/*
 * Turns bitmap resources into 32-bit pixel arrays, top row first, and paints the small ones on a
 * device context. BitmapPixels does the loading for both LoadGlyph, which insists on the glyph
 * size, and LoadSplash, which clears the top byte. DrawGlyph mixes the pixels with the background
 * colour itself, so GDI receives finished colours. A picture that fails to load travels on as an
 * empty vector.
 */
#include "artwork.h"

#include <algorithm>
#include <cmath>

#include "app/glyph.h"

namespace kestrup::win32 {

namespace {

// The pixels of a bitmap resource as 32-bit values top row first, or empty.
std::vector<uint32_t> BitmapPixels(const std::wstring& name, int* width, int* height) {
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap == nullptr) return {};
  DIBSECTION dib{};
  std::vector<uint32_t> pixels;
  // GetObjectW fills a whole DIBSECTION only for a DIB section; any other result leaves the pixels
  // empty and *width and *height untouched.
  if (GetObjectW(bitmap, sizeof(dib), &dib) == sizeof(dib)) {
    const int w = dib.dsBm.bmWidth;
    const int h = std::abs(dib.dsBm.bmHeight);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // The negative height asks for rows from the top down.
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
        // With h = 32 in a bottom-up bitmap, output row 0 is read from row 31.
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
  // After a failed load w and h are still 0, so this test covers that case too.
  if (w != kGlyphSize || h != kGlyphSize) glyph.pixels.clear();
  return glyph;
}

Glyph DisabledGlyph(const Glyph& glyph) {
  Glyph grey = glyph;
  MakeGlyphDisabled(grey.pixels);
  return grey;
}

void DrawGlyph(HDC dc, int x, int y, const Glyph& glyph, COLORREF background) {
  if (glyph.Empty()) return;
  const uint32_t br = GetRValue(background), bg = GetGValue(background), bb = GetBValue(background);
  std::vector<uint32_t> out(glyph.pixels.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t p = glyph.pixels[i];
    const uint32_t a = Alpha(p);
    // Adding 127 rounds to the nearest value: fore 200 over back 100 with a = 128 gives (25600 +
    // 12700 + 127) / 255 = 150. Alpha 255 yields fore and alpha 0 yields back.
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
