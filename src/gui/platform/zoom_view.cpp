/*
 * Scrolls an image control and changes its zoom from shortcuts, a context menu or Ctrl with the
 * wheel. These routes end in the SetZoom that takes an anchor, which clamps the zoom, resizes the
 * image and then moves the scroll bars to hold the picture point under the anchor in place. The
 * image itself stores the zoom. CreateZoomMenu finds the constructor's shortcut actions by object
 * name, so the names in both places must match.
 */
#include "platform/zoom_view.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

#include "platform/image_control.h"

namespace kestrup {

namespace {

// Adds a window-wide shortcut action to `view` that runs `step`.
template <class Step>
void AddShortcut(TZoomView* view, const QString& name, const QList<QKeySequence>& keys, Step step) {
  auto* action = new QAction(name, view);
  action->setObjectName(name);
  action->setShortcuts(keys);
  action->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(action, &QAction::triggered, view, step);
  // A shortcut works only for an action added to a widget; being the action's parent is not
  // enough.
  view->addAction(action);
}

}  // namespace

TZoomView::TZoomView(TImage* image, QWidget* parent) : QScrollArea(parent), image_(image) {
  setFrameShape(QFrame::NoFrame);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWidgetResizable(false);
  setWidget(image);
  setBackgroundRole(QPalette::Window);
  // Ctrl+plus on keyboards where plus needs Shift, and Ctrl+= where it does not.
  AddShortcut(this, "ZoomIn", {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
              [this] { SetZoom(Zoom() + 1); });
  AddShortcut(this, "ZoomOut", {QKeySequence::ZoomOut}, [this] { SetZoom(Zoom() - 1); });
  AddShortcut(this, "ActualSize", {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { SetZoom(1); });
}

int TZoomView::Zoom() const { return image_->Zoom(); }

// The painters draw from the top-left corner, so that is the corner that stays put.
void TZoomView::SetZoom(int zoom) { SetZoom(zoom, QPoint(0, 0)); }

void TZoomView::SetZoom(int zoom, QPoint anchor) {
  const int next = std::clamp(zoom, kMinZoom, kMaxZoom);
  const int before = Zoom();
  if (next == before) return;
  // The picture point under the anchor, in picture pixels (fractions kept).
  const QPointF picturePoint =
      QPointF(anchor + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value())) /
      before;
  image_->SetZoom(next);
  // With anchor 100 and scroll 60 at zoom 2, the picture point is 80; at zoom 3 the scroll becomes
  // 80 * 3 - 100 = 140. setValue limits the result to the scroll range.
  const QPointF scrolled = picturePoint * next - QPointF(anchor);
  horizontalScrollBar()->setValue(qRound(scrolled.x()));
  verticalScrollBar()->setValue(qRound(scrolled.y()));
}

QMenu* TZoomView::CreateZoomMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName("ZoomMenu");
  const std::pair<const char*, const char*> steps[] = {
      {"ZoomIn", "Zoom in"}, {"ZoomOut", "Zoom out"}, {"ActualSize", "Actual size"}};
  for (const auto& [name, label] : steps) {
    QAction* shortcut = findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
    QAction* item = menu->addAction(label);
    item->setShortcuts(shortcut->shortcuts());
    // The item triggers the shortcut's own action, so menu and keys run the same step.
    connect(item, &QAction::triggered, shortcut, &QAction::trigger);
  }
  menu->addSeparator();
  for (int z = kMinZoom; z <= kMaxZoom; ++z) {
    QAction* item = menu->addAction(QString("%1x").arg(z));
    item->setCheckable(true);
    item->setChecked(z == Zoom());
    // z is captured by value, as the loop is over when the item is triggered.
    connect(item, &QAction::triggered, this, [this, z] { SetZoom(z); });
  }
  return menu;
}

void TZoomView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QScrollArea::wheelEvent(event);
    return;
  }
  // A standard wheel notch is 120: a delta of 240 gives two steps, while 60 truncates to none and
  // is accepted without zooming or scrolling.
  const int steps = event->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
  // The scroll area hands on the viewport's wheel events in viewport coordinates.
  if (steps != 0) SetZoom(Zoom() + steps, event->position().toPoint());
  event->accept();
}

void TZoomView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CreateZoomMenu(this);
  // popup returns at once and the menu outlives this method, so it deletes itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

}  // namespace kestrup
