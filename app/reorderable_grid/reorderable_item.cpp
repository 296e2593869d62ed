/*
 * Places one grid tile at its cell plus a shift that slides it clear of the gap during a drag. The
 * grid's layout supplies the cell through place(), while updateForGap() asks the grid for the
 * shift and animates towards it; both end in applyOffset(), which adds the two. A press is passed
 * to the grid, which owns the drag. The tile registers with the grid when built and unregisters
 * when destroyed.
 */
#include <algorithm>

#include "reorderable_grid/reorderable_grid_view.h"
#include "ui/curves.h"
#include "ui/pointer_router.h"

ReorderableItemView::ReorderableItemView(ReorderableWrapperWidget* grid, int index, QWidget* child,
                                         QWidget* parent)
    : QWidget(parent), _listState(grid), index_(index), child_(child) {
  if (child_) {
    child_->setParent(this);
    child_->show();
  }
  auto* detector = new ui::GestureDetector(this);
  detector->onPointer = [this](const ui::PointerEvent& e) { onPointer(e); };
  if (_listState) _listState->registerItem(this);
}

ReorderableItemView::~ReorderableItemView() {
  if (_listState) _listState->unRegisterItem(index_, this);
}

void ReorderableItemView::onPointer(const ui::PointerEvent& e) {
  if (e.phase != ui::PointerPhase::Down || !_listState || !_listState->dragEnabled()) return;
  _listState->startDragRecognizer(index_, e);
}

void ReorderableItemView::setDragging(bool dragging) {
  if (dragging_ == dragging) return;
  dragging_ = dragging;
  // The cell stays in the layout and shows nothing; the child stays built.
  if (child_) child_->setVisible(!dragging);
  update();
}

QPointF ReorderableItemView::offset() const {
  if (!_gapAnimation || !_gapAnimation->isAnimating()) return _targetOffset;
  const double t = ui::curves::easeInOut(_gapAnimation->value());
  return _startOffset + (_targetOffset - _startOffset) * t;
}

void ReorderableItemView::place(QRectF cell) {
  cell_ = cell;
  if (child_) child_->setGeometry(QRect(QPoint(), cell.size().toSize()));
  applyOffset();
}

void ReorderableItemView::applyOffset() {
  const QRectF shown = cell_.translated(offset());
  setGeometry(shown.toAlignedRect());
}

void ReorderableItemView::updateForGap() {
  if (!_listState || dragging_) return;
  const QPointF target = _listState->getOffsetInDrag(index_);
  if (target == _targetOffset) return;
  // Must run before _targetOffset changes, because offset() blends towards it. A tile at 50 on its
  // way from 0 to 100 that is sent back to 0 starts from 50 and doesn't jump.
  if (_gapAnimation && _gapAnimation->isAnimating()) _startOffset = offset();
  _targetOffset = target;
  if (!_gapAnimation || !_gapAnimation->isAnimating()) {
    _gapAnimation = std::make_unique<ui::AnimationController>(kShiftMs);
    gapSub_ = _gapAnimation->listen([this] { applyOffset(); });
    gapStatusSub_ = _gapAnimation->listenStatus([this](ui::AnimationStatus status) {
      if (status != ui::AnimationStatus::Completed) return;
      // The next shift starts where this one ended, since updateForGap() refreshes the start only
      // in mid-slide.
      _startOffset = _targetOffset;
      applyOffset();
    });
  }
  _gapAnimation->forward(0);
}

void ReorderableItemView::resetShift() {
  gapSub_.cancel();
  gapStatusSub_.cancel();
  _gapAnimation.reset();
  _startOffset = {};
  _targetOffset = {};
  applyOffset();
}
