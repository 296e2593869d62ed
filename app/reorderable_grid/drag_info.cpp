/*
 * Carries the picture of a lifted tile in the window's overlay and tracks where the pointer has
 * taken it. The proxy stays hidden until startDrag; an update then adds its delta, calls back and
 * moves the picture. Ending, cancelling and disposing all set _disposed, after which updates and
 * further endings do nothing.
 */
#include "reorderable_grid/reorderable_grid_view.h"
#include "ui/overlay.h"

DragInfo::DragInfo(ReorderableItemView& item, QPointF globalPosition, QWidget* proxyContent,
                   Callbacks callbacks)
    : index(item.index()),
      itemSize(item.cell().size()),
      callbacks_(std::move(callbacks)),
      window_(item.window()) {
  const QPointF cellTopLeft = item.parentWidget()->mapToGlobal(item.cell().topLeft());
  // The grab point within the cell: a press at (320, 210) on a cell at (300, 200) gives (20, 10).
  dragOffset = globalPosition - cellTopLeft;
  dragExtent = itemSize.height();
  dragSize = itemSize;
  position = globalPosition;
  proxyContent->resize(itemSize.toSize());
  proxyContent->setAttribute(Qt::WA_TransparentForMouseEvents);
  _overlayEntry = ui::Overlay::of(window_).insert(proxyContent);
  proxyContent->hide();
}

DragInfo::~DragInfo() { dispose(); }

QWidget* DragInfo::proxy() const { return _overlayEntry ? _overlayEntry->widget() : nullptr; }

void DragInfo::startDrag() {
  placeProxy();
  if (QWidget* p = proxy()) p->show();
}

void DragInfo::placeProxy() {
  QWidget* p = proxy();
  if (!p || !window_) return;
  p->move(window_->mapFromGlobal(proxyTopLeft()).toPoint());
  p->raise();
}

void DragInfo::update(QPointF delta) {
  if (_disposed) return;
  position += delta;
  if (callbacks_.onUpdate) callbacks_.onUpdate(*this, position, delta);
  placeProxy();
}

void DragInfo::end() {
  if (_disposed) return;
  if (callbacks_.onEnd) callbacks_.onEnd(*this);
  // Written after the callback, which may already have disposed this object, so the owner must
  // keep it alive until end returns.
  _disposed = true;
}

void DragInfo::cancel() {
  if (_disposed) return;
  if (callbacks_.onCancel) callbacks_.onCancel(*this);
  _disposed = true;
}

void DragInfo::dispose() {
  _disposed = true;
  if (_overlayEntry && _overlayEntry->isMounted()) _overlayEntry->remove();
  _overlayEntry.reset();
}
