/*
 * Shows a bitmap held in memory in a child window, enlarged by a whole factor, and turns clicks
 * back into picture pixels. The window's state hangs on GWLP_USERDATA: WM_NCCREATE stores it there
 * and WM_NCDESTROY deletes it. Scroll and zoom requests both end in ScrollTo, which stores the
 * wanted position, has UpdateScrollBars bound it and asks for a repaint. The class must be
 * registered before a window is created, and a picture must outlive its window, which keeps a bare
 * pointer to it.
 */
#include "picture.h"

#include <windowsx.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "text.h"

namespace kestrup::win32 {

namespace {

constexpr const wchar_t* kPictureClass = L"KestrupPicture";
constexpr int kLineStep = 16;

struct PictureState {
  DibPicture* picture = nullptr;
  bool scrolling = false;
  // Stays within kMinZoom..kMaxZoom, as SetPictureZoom clamps it; Click divides by it, so it must
  // not become 0.
  int zoom = 1;
  // Scroll positions count enlarged pixels, not picture pixels: at zoom 4 a scrollX of 40 hides
  // ten picture columns.
  int scrollX = 0;
  int scrollY = 0;
  PixelClick onClick;
  // Set while WM_SIZE runs UpdateScrollBars, so that the WM_SIZE its bars cause is not handled
  // again.
  bool sizing = false;
};

// Null before WM_NCCREATE and after WM_NCDESTROY. The window must be a picture window, because its
// user data is cast unchecked.
PictureState* StateOf(HWND window) {
  return reinterpret_cast<PictureState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Scroll bars only where the zoomed picture does not fit, and scroll positions kept inside what
// it leaves to scroll.
void UpdateScrollBars(HWND window, PictureState& s) {
  if (!s.scrolling) return;
  // The window has no border, so its outer size is the client area plus the bars, and it stays the
  // same whichever bars are showing now.
  RECT outer;
  GetWindowRect(window, &outer);
  const int contentW = s.picture->Width() * s.zoom;
  const int contentH = s.picture->Height() * s.zoom;
  int viewW = outer.right - outer.left;
  int viewH = outer.bottom - outer.top;
  bool needH = contentW > viewW;
  bool needV = contentH > viewH;
  // One bar takes room that may make the other needed too.
  if (needH && !needV) needV = contentH > viewH - GetSystemMetrics(SM_CYHSCROLL);
  // With 17-pixel bars, a 185 x 300 picture in a 190 x 110 window needs the vertical bar; that
  // leaves 173 pixels of width, so the horizontal one is needed too. The view is then 173 x 93,
  // and the positions reach 12 and 207.
  if (needV && !needH) needH = contentW > viewW - GetSystemMetrics(SM_CXVSCROLL);
  if (needH) viewH -= GetSystemMetrics(SM_CYHSCROLL);
  if (needV) viewW -= GetSystemMetrics(SM_CXVSCROLL);
  s.scrollX = needH ? std::clamp(s.scrollX, 0, contentW - viewW) : 0;
  s.scrollY = needV ? std::clamp(s.scrollY, 0, contentH - viewH) : 0;
  SCROLLINFO info{sizeof(info), SIF_ALL, 0, 0, 0, 0, 0};
  // nMax is the last pixel, not the size. With nPage as the view width the thumb stops at nMax -
  // nPage + 1, which is contentW - viewW, the same limit as the clamp above.
  info.nMax = needH ? contentW - 1 : 0;
  info.nPage = needH ? static_cast<UINT>(viewW) : 0;
  info.nPos = s.scrollX;
  SetScrollInfo(window, SB_HORZ, &info, TRUE);
  info.nMax = needV ? contentH - 1 : 0;
  info.nPage = needV ? static_cast<UINT>(viewH) : 0;
  info.nPos = s.scrollY;
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  ShowScrollBar(window, SB_HORZ, needH);
  ShowScrollBar(window, SB_VERT, needV);
}

// Must cover the whole client area, picture or face colour, because WM_ERASEBKGND paints nothing.
void Paint(HWND window, const PictureState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  const DibPicture& p = *s.picture;
  const int w = p.Width() * s.zoom;
  const int h = p.Height() * s.zoom;
  // Nearest neighbour: every picture pixel becomes a zoom x zoom square of its own colour.
  SetStretchBltMode(dc, COLORONCOLOR);
  // The whole enlarged picture is drawn, shifted left and up by the scroll position; the device
  // context clips what falls outside.
  StretchDIBits(dc, -s.scrollX, -s.scrollY, w, h, 0, 0, p.Width(), p.Height(), p.Bits(), &p.Info(),
                DIB_RGB_COLORS, SRCCOPY);
  // Beyond the picture, the window's face colour.
  RECT client;
  GetClientRect(window, &client);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  // A picture 100 wide at zoom 2 in a client area 300 wide leaves a strip from 200 to 300. Where
  // the picture reaches the edge the rectangle is empty or reversed, and the tests below skip it.
  RECT right{w - s.scrollX, 0, client.right, client.bottom};
  RECT below{0, h - s.scrollY, client.right, client.bottom};
  if (right.left < right.right) FillRect(dc, &right, face);
  if (below.top < below.bottom) FillRect(dc, &below, face);
  EndPaint(window, &ps);
}

// Takes positions outside the range, so callers can add or subtract a step without checking;
// UpdateScrollBars clamps them before the repaint.
void ScrollTo(HWND window, PictureState& s, int x, int y) {
  s.scrollX = x;
  s.scrollY = y;
  UpdateScrollBars(window, s);
  InvalidateRect(window, nullptr, FALSE);
}

// The result may lie outside the range, since ScrollTo bounds it. Requests that move nothing, such
// as the end of a drag, return pos.
int NewScrollPos(HWND window, int bar, WPARAM request, int pos) {
  SCROLLINFO info{sizeof(info), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(window, bar, &info);
  const int page = static_cast<int>(info.nPage);
  switch (LOWORD(request)) {
    case SB_LINEUP:
      return pos - kLineStep;
    case SB_LINEDOWN:
      return pos + kLineStep;
    case SB_PAGEUP:
      return pos - page;
    case SB_PAGEDOWN:
      return pos + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // Read from SCROLLINFO because the request's high word has only 16 bits: a picture 10000
      // pixels high at zoom 8 scrolls past 65535.
      return info.nTrackPos;
    case SB_TOP:
      return 0;
    case SB_BOTTOM:
      return info.nMax;
    default:
      return pos;
  }
}

// Ctrl with plus, minus or 0 zooms; the arrows and Page keys scroll. True when the key was used.
bool ZoomOrScrollKey(HWND window, PictureState& s, WPARAM key) {
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (ctrl && (key == VK_OEM_PLUS || key == VK_ADD)) {
    // May ask for one level too many; SetPictureZoom clamps it, finds no change and returns.
    // Without an anchor the top-left corner stays in place.
    SetPictureZoom(window, s.zoom + 1);
  } else if (ctrl && (key == VK_OEM_MINUS || key == VK_SUBTRACT)) {
    SetPictureZoom(window, s.zoom - 1);
  } else if (ctrl && (key == '0' || key == VK_NUMPAD0)) {
    SetPictureZoom(window, 1);
  } else if (s.scrolling && key == VK_LEFT) {
    ScrollTo(window, s, s.scrollX - kLineStep, s.scrollY);
  } else if (s.scrolling && key == VK_RIGHT) {
    ScrollTo(window, s, s.scrollX + kLineStep, s.scrollY);
  } else if (s.scrolling && key == VK_UP) {
    ScrollTo(window, s, s.scrollX, s.scrollY - kLineStep);
  } else if (s.scrolling && key == VK_DOWN) {
    ScrollTo(window, s, s.scrollX, s.scrollY + kLineStep);
  } else {
    return false;
  }
  return true;
}

// Undoes Paint's shift first and its enlargement second: at zoom 4 with scrollX 40, a click at x 7
// is column (7 + 40) / 4 = 11. A click beside a small picture gives coordinates beyond its size,
// so the handler has to check them.
void Click(HWND window, const PictureState& s, LPARAM where, bool twice) {
  if (!s.onClick) return;
  const int x = (GET_X_LPARAM(where) + s.scrollX) / s.zoom;
  const int y = (GET_Y_LPARAM(where) + s.scrollY) / s.zoom;
  // What the click's handler throws is shown in the same box as a window handler's.
  try {
    s.onClick(x, y, twice);
  } catch (const std::exception& e) {
    MessageBoxW(window, Widen(e.what()).c_str(), L"Kestrup", MB_OK | MB_ICONERROR);
  }
}

LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PictureState* s = StateOf(window);
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // The default handler's result lets the creation go on; returning 0 here would cancel it.
    return DefWindowProcW(window, message, wParam, lParam);
  }
  if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_NCDESTROY:
      // Cleared before the delete, so that a later message finds no state instead of a freed one.
      // The picture is unbound too, which turns its Update into a no-op.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (s->picture != nullptr) s->picture->Bind(nullptr);
      delete s;
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(window, *s);
      return 0;
    case WM_SIZE:
      // Showing or hiding a bar sizes the window again; the outer size decides, so once is enough.
      if (!s->sizing) {
        s->sizing = true;
        UpdateScrollBars(window, *s);
        s->sizing = false;
      }
      return 0;
    case WM_HSCROLL:
      ScrollTo(window, *s, NewScrollPos(window, SB_HORZ, wParam, s->scrollX), s->scrollY);
      return 0;
    case WM_VSCROLL:
      ScrollTo(window, *s, s->scrollX, NewScrollPos(window, SB_VERT, wParam, s->scrollY));
      return 0;
    case WM_MOUSEWHEEL: {
      // A window without scrolling leaves the wheel to DefWindowProcW, which passes it on to the
      // parent.
      if (!s->scrolling) break;
      const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      if ((GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) != 0) {
        // Wheel messages carry screen coordinates, unlike the button messages, so the anchor is
        // converted first.
        POINT anchor{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(window, &anchor);
        SetPictureZoom(window, s->zoom + (delta > 0 ? 1 : -1), anchor);
      } else {
        // One notch is a delta of 120 and moves 120 * 3 * 16 / 120 = 48 pixels. Multiplying before
        // dividing keeps the smaller deltas of fine wheels: 40 gives 16.
        ScrollTo(window, *s, s->scrollX, s->scrollY - delta * 3 * kLineStep / WHEEL_DELTA);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (ZoomOrScrollKey(window, *s, wParam)) return 0;
      break;
    case WM_GETDLGCODE:
      // In a dialog-style message loop the arrows would otherwise move the focus to another
      // control.
      return s->scrolling ? DLGC_WANTARROWS : 0;
    case WM_LBUTTONDOWN:
      if (s->scrolling) SetFocus(window);
      Click(window, *s, lParam, false);
      return 0;
    case WM_CONTEXTMENU: {
      if (!s->scrolling) break;
      // The zoom levels, the current one ticked; from the keyboard, at the window's corner.
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Two forms of one point: at stays in screen coordinates for the menu, anchor is in client
      // coordinates for the zoom.
      POINT anchor = at;
      if (at.x == -1 && at.y == -1) {
        at = {0, 0};
        anchor = at;
        ClientToScreen(window, &at);
      } else {
        ScreenToClient(window, &anchor);
      }
      HMENU menu = CreatePopupMenu();
      for (int zoom = kMinZoom; zoom <= kMaxZoom; ++zoom) {
        const std::wstring text = std::to_wstring(zoom) + L"x";
        AppendMenuW(menu, MF_STRING | (zoom == s->zoom ? MF_CHECKED : 0),
                    static_cast<UINT_PTR>(zoom), text.c_str());
      }
      const int chosen =
          TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
      DestroyMenu(menu);
      // The item ids are the zoom levels themselves, so the returned id is the new zoom; 0 means
      // that the menu was dismissed.
      if (chosen >= kMinZoom) SetPictureZoom(window, chosen, anchor);
      return 0;
    }
    // A double click arrives as WM_LBUTTONDOWN and then this message, so the handler is called
    // with twice false first and then with true.
    case WM_LBUTTONDBLCLK:
      Click(window, *s, lParam, true);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

DibPicture::DibPicture(int width, int height, uint32_t packedFill)
    : width_(width),
      height_(height),
      bits_(static_cast<size_t>(width) * static_cast<size_t>(height), ToBgr(packedFill)) {
  info_.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info_.bmiHeader.biWidth = width;
  // Negative: the rows run from the top, as the canvas counts them.
  info_.bmiHeader.biHeight = -height;
  info_.bmiHeader.biPlanes = 1;
  // At four bytes a pixel each row already ends on the 4-byte boundary a bitmap requires, so the
  // rows lie in bits_ without padding, as Index assumes.
  info_.bmiHeader.biBitCount = 32;
  info_.bmiHeader.biCompression = BI_RGB;
}

void DibPicture::Update() {
  if (window_ == nullptr || !IsWindowVisible(window_)) return;
  InvalidateRect(window_, nullptr, FALSE);
  // Sends WM_PAINT directly, so the picture shows even if the caller does not return to its
  // message loop.
  UpdateWindow(window_);
}

// Input of another length is ignored and the old pixels stay. Nothing is repainted until Update is
// called.
void DibPicture::Assign(const std::vector<uint32_t>& bgr) {
  if (bgr.size() == bits_.size()) bits_ = bgr;
}

// The right and bottom edges are exclusive: left 2 and right 5 fill columns 2, 3 and 4. Unlike
// SetPixel this checks no bounds, so the rectangle must already lie inside the picture.
void DibPicture::FillClipped(int left, int top, int right, int bottom, uint32_t packed) {
  const uint32_t value = ToBgr(packed);
  for (int y = top; y < bottom; ++y) {
    std::fill_n(bits_.begin() + static_cast<std::ptrdiff_t>(Index(left, y)), right - left, value);
  }
}

void RegisterPictureClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // Without this style Windows sends no WM_LBUTTONDBLCLK.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = PictureProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kPictureClass;
  RegisterClassExW(&wc);
}

HWND CreatePictureWindow(HWND parent, int id, DibPicture* picture, bool scrolling, int x, int y,
                         int width, int height) {
  auto state = std::make_unique<PictureState>();
  // Set before CreateWindowExW, because messages sent during creation, such as WM_SIZE, already
  // use them.
  state->picture = picture;
  state->scrolling = scrolling;
  const DWORD style =
      WS_CHILD | WS_VISIBLE | (scrolling ? WS_HSCROLL | WS_VSCROLL | WS_TABSTOP : 0);
  HWND window = CreateWindowExW(0, kPictureClass, L"", style, x, y, width, height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), state.get());
  if (window == nullptr) return nullptr;
  // From here on the window owns the state, and WM_NCDESTROY deletes it.
  state.release();
  picture->Bind(window);
  // The style starts with both bars; this hides those the picture does not need.
  UpdateScrollBars(window, *StateOf(window));
  return window;
}

void SetPictureClick(HWND window, PixelClick onClick) {
  if (PictureState* s = StateOf(window)) s->onClick = std::move(onClick);
}

void SetPictureZoom(HWND window, int zoom, POINT anchor) {
  PictureState* s = StateOf(window);
  if (s == nullptr) return;
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == s->zoom) return;
  // The picture point under the anchor stays under it.
  const int px = (s->scrollX + anchor.x) / s->zoom;
  const int py = (s->scrollY + anchor.y) / s->zoom;
  s->zoom = zoom;
  // From zoom 2, scrollX 10 and anchor 30, px is 20; at zoom 4 the new position is 80 - 30 = 50,
  // and (50 + 30) / 4 is 20 again. Near the picture's edges the clamp in ScrollTo wins and the
  // point may shift.
  ScrollTo(window, *s, px * zoom - anchor.x, py * zoom - anchor.y);
}

int PictureZoom(HWND window) {
  const PictureState* s = StateOf(window);
  return s == nullptr ? 1 : s->zoom;
}

}  // namespace kestrup::win32
