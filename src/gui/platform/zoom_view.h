// A scrolling view of a picture control at 1x to 8x: Ctrl+plus, Ctrl+minus and Ctrl+0, Ctrl with
// the mouse wheel, and a right-click menu. Only the view scales; the picture keeps its pixels.
#pragma once

#include <QScrollArea>

class QMenu;

namespace kestrup {

class TImage;

class TZoomView : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kMinZoom = 1;
  static constexpr int kMaxZoom = 8;

  // Takes `image` into the view; the shortcuts work while the view's window is active.
  explicit TZoomView(TImage* image, QWidget* parent = nullptr);

  int Zoom() const;
  // Shows the picture `zoom` times enlarged (kept within 1..8), keeping the picture point at
  // `anchor` (viewport coordinates; the view's top-left corner when not given) where it is.
  void SetZoom(int zoom);
  void SetZoom(int zoom, QPoint anchor);

  // The right-click menu, built afresh with the current level ticked; the caller owns it.
  QMenu* CreateZoomMenu(QWidget* parent);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  TImage* image_;
};

}  // namespace kestrup
