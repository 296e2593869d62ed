/*
 * Keeps tile widgets only for the rows near the viewport and runs one drag at a time over them.
 * startDragRecognizer arms a long press and, for a mouse, a drag recognizer; the one that fires
 * creates the DragInfo, whose callbacks lead to _onDragUpdate, _onDragEnd and _onDragCancel.
 * Pointer moves, finished auto-scroll steps and the band timer all go through updateDragTarget,
 * which chooses between a drop onto a tile and a move of the gap. _dragReset clears the drag state
 * but parks the recognizers and the DragInfo, since it may run inside their callbacks.
 */
#include "reorderable_grid/reorderable_grid_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "kit/scroll_behavior.h"
#include "ui/drag_gestures.h"
#include "ui/scroll_view.h"
#include "ui/tap_gestures.h"

using namespace reorderable_grid;

namespace {

constexpr qint64 kBandDwellMs = 200;
// 16 ms more than the dwell, so that the timer's call finds the dwell time over even when the
// pointer rests and sends no further moves.
constexpr qint64 kBandRecheckMs = 216;

// What the carried tile looked like when it was lifted.
class Picture : public QWidget {
 public:
  explicit Picture(QPixmap pixmap) : pixmap_(std::move(pixmap)) {
    // Device pixels to logical ones: a 300x200 pixmap at ratio 2 gives a 150x100 widget.
    resize((QSizeF(pixmap_.size()) / pixmap_.devicePixelRatio()).toSize());
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(rect(), pixmap_); }

 private:
  QPixmap pixmap_;
};

// A mouse carries a tile as soon as it has moved by the platform's drag distance.
class MouseTileDrag : public ui::PanGestureRecognizer {
 protected:
  bool hasSufficientGlobalDistanceToAccept(ui::PointerDevice, QPointF delta) const override {
    return std::hypot(delta.x(), delta.y()) >= QApplication::startDragDistance();
  }
};

}  // namespace

// The scrolled content: as tall as all rows, holding only the tiles near the viewport.
class ReorderableWrapperWidget::Body : public QWidget {
 public:
  explicit Body(ReorderableWrapperWidget* grid) : grid_(grid) {}
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // Laid out afresh for the asked width, as the grid's layout_ holds only for the current one.
    const GridLayout layout = layoutFor(grid_->params_.gridDelegate, width, grid_->params_.padding);
    return int(std::ceil(layout.contentHeight(grid_->params_.itemCount)));
  }
  QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

 private:
  ReorderableWrapperWidget* grid_;
};

ReorderableWrapperWidget* ReorderableGridView::builder(ReorderableGridParams params, QWidget* parent) {
  return new ReorderableWrapperWidget(std::move(params), parent);
}

ReorderableWrapperWidget::ReorderableWrapperWidget(ReorderableGridParams params, QWidget* parent)
    : ui::View(parent),
      params_(std::move(params)),
      autoScrollTicker_([this](qint64 ms) { autoScrollTick(ms); }) {
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  body_ = new Body(this);
  scroll_->setContent(body_);
  AppScrollBehavior().copyWith({.physics = DocPagePhysics::topLevel()}).apply(scroll_);
  keep(scroll_->changes().listen([this] { buildVisible(); }));
  _bandTimer.setCallback([this] {
    if (dragInfo_) updateDragTarget();
  });
}

ReorderableWrapperWidget::~ReorderableWrapperWidget() {
  // Disposed mid-drag: the drag ends without callbacks.
  _cancelBand();
  autoScrollTicker_.stop();
  if (dragInfo_) dragInfo_->dispose();
  if (keyFilterInstalled_) qApp->removeEventFilter(this);
  // Deleted here, while the grid's members still exist; QWidget would delete its children only
  // after them. The loop needs a copy because unRegisterItem erases from registrationOrder_.
  const auto items = registrationOrder_;
  for (auto* item : items) delete item;
}

ReorderableWrapperWidget* ReorderableWrapperWidget::of(QWidget* context) {
  for (QWidget* w = context; w; w = w->parentWidget())
    if (auto* grid = dynamic_cast<ReorderableWrapperWidget*>(w)) return grid;
  return nullptr;
}

void ReorderableWrapperWidget::layoutChildren() {
  scroll_->setGeometry(rect());
  // Needs the scroll view's new width, and must come before buildVisible, which places the tiles
  // by layout_.
  layout_ = layoutFor(params_.gridDelegate, scroll_->width(), params_.padding);
  body_->resize(scroll_->width(), body_->heightForWidth(scroll_->width()));
  buildVisible();
}

void ReorderableWrapperWidget::reload(std::optional<int> itemCount) {
  if (itemCount) params_.itemCount = *itemCount;
  // With every tile gone, buildVisible has none to reuse and asks itemBuilder again for each index
  // in range. layout_ can stay: it does not depend on the item count.
  const auto items = registrationOrder_;
  for (auto* item : items) delete item;
  body_->resize(scroll_->width(), body_->heightForWidth(scroll_->width()));
  buildVisible();
}

void ReorderableWrapperWidget::setCacheExtent(double extent) {
  params_.cacheExtent = extent;
  buildVisible();
}

void ReorderableWrapperWidget::buildVisible() {
  if (!params_.itemBuilder || scroll_->height() <= 0) return;
  const double cache = params_.cacheExtent.value_or(ReorderableGridView::kDefaultCacheExtent);
  // With pixels 1000, height 600 and a cache of 250, tiles are kept from 750 to 1850. Those
  // outside are deleted, those inside keep their widget and are only placed again.
  const double top = scroll_->pixels() - cache;
  const double bottom = scroll_->pixels() + scroll_->height() + cache;
  const auto [begin, end] = layout_.indexRange(top, bottom, params_.itemCount);
  const auto items = registrationOrder_;
  for (auto* item : items)
    if (item->index() < begin || item->index() >= end) delete item;
  for (int i = begin; i < end; ++i) {
    ReorderableItemView* item = itemAt(i);
    if (!item) {
      item = new ReorderableItemView(this, i, params_.itemBuilder(i), body_);
      item->show();
    }
    item->place(layout_.cellRect(i));
  }
}

// ---- registration

void ReorderableWrapperWidget::registerItem(ReorderableItemView* item) {
  __items[item->index()] = item;
  if (std::find(registrationOrder_.begin(), registrationOrder_.end(), item) == registrationOrder_.end())
    registrationOrder_.push_back(item);
  // A carried tile that comes back into the cache area stays hidden.
  if (dragInfo_ && __dragIndex == item->index()) item->setDragging(true);
}

void ReorderableWrapperWidget::unRegisterItem(int index, ReorderableItemView* item) {
  auto it = __items.find(index);
  // Another tile may have registered under this index since; its entry must stay.
  if (it != __items.end() && it->second == item) __items.erase(it);
  std::erase(registrationOrder_, item);
}

ReorderableItemView* ReorderableWrapperWidget::itemAt(int index) const {
  auto it = __items.find(index);
  return it == __items.end() ? nullptr : it->second;
}

QPointF ReorderableWrapperWidget::getPosByIndex(int index) const {
  ReorderableItemView* item = itemAt(std::max(index, 0));
  // A tile that is not built gives (0, 0), which looks like a real position, so getOffsetInDrag
  // checks containsByIndex first.
  if (!item) return {};
  return mapFromGlobal(body_->mapToGlobal(item->cell().topLeft()));
}

QPointF ReorderableWrapperWidget::getOffsetInDrag(int index) const {
  if (!dragInfo_ || !__dragIndex || !__dropIndex) return {};
  const auto neighbour = shiftNeighbour(*__dragIndex, *__dropIndex, index);
  if (!neighbour || !containsByIndex(*neighbour) || !containsByIndex(index)) return {};
  // The way from this tile's cell to its neighbour's: from x 100 to x 0 in the same row gives
  // (-100, 0).
  return getPosByIndex(*neighbour) - getPosByIndex(index);
}

// ---- starting a drag

void ReorderableWrapperWidget::retireRecognizer() {
  if (recognizer) retired_.push_back(std::move(recognizer));
  if (mouseRecognizer_) retired_.push_back(std::move(mouseRecognizer_));
}

void ReorderableWrapperWidget::startDragRecognizer(int index, const ui::PointerEvent& down) {
  // The index may also be left from a press that never became a drag, as the end and cancel
  // handlers do nothing without a dragInfo_.
  if (__dragIndex) _dragReset();
  // Recognizers retired earlier are no longer inside any of their callbacks.
  retired_.clear();
  __dragIndex = index;
  if (mouseRecognizer_) retired_.push_back(std::move(mouseRecognizer_));
  mouseDrag_ = false;
  // A mouse may also carry the tile at once; whichever comes first wins.
  if (down.device == ui::PointerDevice::Mouse) startMouseDrag(down);
  startHold(down);
}

void ReorderableWrapperWidget::startHold(const ui::PointerEvent& down) {
  auto hold = std::make_unique<ui::LongPressGestureRecognizer>(ReorderableGridView::kHoldMs);
  ui::LongPressGestureRecognizer* current = hold.get();
  // The raw pointer is only compared, never followed. Once this recognizer is retired or replaced,
  // its late callbacks fail the test and change nothing.
  auto isCurrent = [this, current] { return recognizer.get() == current; };
  hold->onLongPressStart = [this, isCurrent](const ui::PointerEvent& e) {
    if (!isCurrent()) return;
    mouseDrag_ = false;
    _onDragStart(e.globalPosition);
  };
  hold->onLongPressMoveUpdate = [this, isCurrent](const ui::PointerEvent& e) {
    if (!isCurrent() || !dragInfo_) return;
    // The step is worked out from the last position, which _onDragStart sets first: from (100,
    // 200) to (104, 195) it is (4, -5).
    const QPointF delta = e.globalPosition - lastPointer_;
    lastPointer_ = e.globalPosition;
    dragInfo_->update(delta);
  };
  hold->onLongPressEnd = [this, isCurrent](const ui::PointerEvent&) {
    if (isCurrent() && dragInfo_) dragInfo_->end();
  };
  hold->onLongPressCancel = [this, isCurrent] {
    if (isCurrent() && dragInfo_) dragInfo_->cancel();
  };
  recognizer = std::move(hold);
  recognizer->addPointer(down);
}

void ReorderableWrapperWidget::startMouseDrag(const ui::PointerEvent& down) {
  auto drag = std::make_unique<MouseTileDrag>();
  MouseTileDrag* current = drag.get();
  auto isCurrent = [this, current] { return mouseRecognizer_.get() == current; };
  drag->onStart = [this, isCurrent](const ui::DragStartDetails& start) {
    if (!isCurrent()) return;
    // Set before _onDragStart, so that the owner's onDragStart already reads the right
    // mouseDrag().
    mouseDrag_ = true;
    _onDragStart(start.globalPosition);
  };
  drag->onUpdate = [this, isCurrent](const ui::DragUpdateDetails& update) {
    if (!isCurrent() || !dragInfo_) return;
    lastPointer_ = update.globalPosition;
    dragInfo_->update(update.delta);
  };
  drag->onEnd = [this, isCurrent](const ui::DragEndDetails&) {
    if (isCurrent() && dragInfo_) dragInfo_->end();
  };
  drag->onCancel = [this, isCurrent] {
    if (isCurrent() && dragInfo_) dragInfo_->cancel();
  };
  mouseRecognizer_ = std::move(drag);
  mouseRecognizer_->addPointer(down);
}

void ReorderableWrapperWidget::_onDragStart(QPointF globalPosition) {
  if (!__dragIndex) return;
  const int index = *__dragIndex;
  if (params_.onDragStart) params_.onDragStart(index);
  ReorderableItemView* item = itemAt(index);
  // The owner's callback has just run and may have reloaded the tiles or ended the drag, so the
  // tile is looked up after it and the index checked again.
  if (!item || !__dragIndex || *__dragIndex != index) return;
  __dropIndex = index;
  lastPointer_ = globalPosition;
  QWidget* picture = new Picture(item->grab());
  QWidget* proxy =
      params_.dragWidgetBuilder.builder ? params_.dragWidgetBuilder.builder(index, picture) : picture;
  DragInfo::Callbacks callbacks{[this](DragInfo& info, QPointF position, QPointF delta) {
                                  if (dragInfo_.get() == &info) _onDragUpdate(position, delta);
                                },
                                [this](DragInfo& info) {
                                  if (dragInfo_.get() == &info) _onDragEnd();
                                },
                                [this](DragInfo& info) {
                                  if (dragInfo_.get() == &info) _onDragCancel();
                                }};
  dragInfo_ = std::make_unique<DragInfo>(*item, globalPosition, proxy, std::move(callbacks));
  if (!keyFilterInstalled_) {
    // Installed on the application, so Escape is seen whichever widget has the focus. The filter
    // stays until the destructor and passes events on while no drag runs.
    qApp->installEventFilter(this);
    keyFilterInstalled_ = true;
  }
  // startDrag: hide the carried tile, find the target, show the proxy, check the edges.
  item->setDragging(true);
  updateDragTarget();
  dragInfo_->startDrag();
  _scrollIfNeed();
}

bool ReorderableWrapperWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && dragInfo_ &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    dragInfo_->cancel();
    // Consumed, so that the Escape that ends a drag does nothing else as well.
    return true;
  }
  return ui::View::eventFilter(watched, event);
}

// ---- moving

void ReorderableWrapperWidget::_onDragUpdate(QPointF position, QPointF delta) {
  if (!__dragIndex || !dragInfo_) return;
  if (params_.onDragUpdate) params_.onDragUpdate(*__dragIndex, position, delta);
  updateDragTarget();
  // The calls above may have ended the drag, hence the second test. During an auto-scroll step the
  // edges are left to autoScrollTick.
  if (dragInfo_ && !dragInfo_->_autoScrolling) _scrollIfNeed();
}

std::optional<ReorderableWrapperWidget::Slot> ReorderableWrapperWidget::_slotUnderDrag() const {
  if (!dragInfo_) return std::nullopt;
  // The centre of the carried tile decides, not the pointer: pointer (300, 400), grab point (20,
  // 30) and size 100x80 give (330, 410).
  const QPointF probe = dragInfo_->position - dragInfo_->dragOffset +
                        QPointF(dragInfo_->dragSize.width(), dragInfo_->dragSize.height()) / 2;
  for (auto* item : registrationOrder_) {
    // The cell does not move while its tile slides aside, so a slide cannot change the slot under
    // a resting pointer.
    const QRectF cell = item->cell();
    if (cell.isEmpty()) continue;
    const QPointF local = body_->mapFromGlobal(probe) - cell.topLeft();
    if (strictlyInside(local, cell.size())) return Slot{local, cell.size(), item->index()};
  }
  return std::nullopt;
}

void ReorderableWrapperWidget::updateDragTarget() {
  if (!dragInfo_ || !__dragIndex || !__dropIndex) return;
  const int d = *__dragIndex, g = *__dropIndex;
  const auto slot = _slotUnderDrag();
  // Over no cell the gap stays where it was, so a release here still reorders to the last
  // __dropIndex.
  if (!slot) {
    _cancelBand();
    _setDropOn(std::nullopt);
    return;
  }
  const int s = slot->index;
  // Slot and tile numbers can differ once tiles have slid aside: the gap moves to slot s, but a
  // drop goes onto tile t.
  const int t = tileInSlot(d, g, s);
  if (t == d) {
    _cancelBand();
    _setDropOn(std::nullopt);
    return;
  }
  if (params_.canDropOnItem && params_.canDropOnItem(d, t)) {
    if (dropDistance(slot->local, slot->size) < dropLimit(_dropOn == t)) {
      _cancelBand();
      _setDropOn(t);
      return;
    }
    _setDropOn(std::nullopt);
    const qint64 now = Clock::monotonicMs();
    // Outside the drop distance the gap waits, or the tile would slide away before the carried one
    // could reach it. Entering slot 4 at 1000 ms starts the wait, a move at 1150 changes nothing,
    // and the timer at 1216 moves the gap. Another slot starts the wait anew.
    if (_bandSlot != s) {
      _bandSlot = s;
      _bandSince = now;
      _bandTimer.start(kBandRecheckMs);
    } else if (_bandSince && now - *_bandSince >= kBandDwellMs) {
      _cancelBand();
      _moveGapTo(s);
    }
    return;
  }
  // No drop is possible on this tile, so the gap follows at once.
  _cancelBand();
  _setDropOn(std::nullopt);
  _moveGapTo(s);
}

void ReorderableWrapperWidget::_setDropOn(std::optional<int> target) {
  if (target == _dropOn) return;
  // Stored before the callback, so the owner reads the new dropOn() inside it. The test above
  // keeps repeated moves over one target silent.
  _dropOn = target;
  if (__dragIndex && params_.onDropTargetChanged) params_.onDropTargetChanged(*__dragIndex, target);
}

void ReorderableWrapperWidget::_cancelBand() {
  _bandTimer.stop();
  _bandSlot.reset();
  _bandSince.reset();
}

void ReorderableWrapperWidget::_moveGapTo(int slot) {
  if (__dropIndex == slot) return;
  __dropIndex = slot;
  const auto items = registrationOrder_;
  for (auto* item : items) item->updateForGap();
}

// ---- auto-scroll

void ReorderableWrapperWidget::_scrollIfNeed() {
  if (!dragInfo_ || dragInfo_->_disposed || dragInfo_->_autoScrolling) return;
  const QPointF viewTop = scroll_->mapToGlobal(QPointF(0, 0));
  // The carried tile's own edges count, not the pointer: pointer y 500, grabbed 30 px down, with
  // an extent of 80 spans 470 to 550.
  const double y = dragInfo_->position.y() - dragInfo_->dragOffset.y();
  const ui::ScrollMetrics m = scroll_->metrics();
  const auto target = autoScrollTarget(y, y + dragInfo_->dragExtent, viewTop.y(), scroll_->height(), m.pixels,
                                       m.minExtent, m.maxExtent);
  if (!target) return;
  // Blocks further steps until autoScrollTick has finished this one.
  dragInfo_->_autoScrolling = true;
  autoScrollFrom_ = m.pixels;
  autoScrollTo_ = *target;
  autoScrollTicker_.start();
}

void ReorderableWrapperWidget::autoScrollTick(qint64 elapsedMs) {
  // Capped at 1, so a late tick lands exactly on the target. Halfway in time, a step from 300 to
  // 340 stands at 320.
  const double f = std::min(1.0, double(elapsedMs) / kAutoScrollMs);
  scroll_->jumpTo(autoScrollFrom_ + (autoScrollTo_ - autoScrollFrom_) * f);
  if (f < 1) return;
  autoScrollTicker_.stop();
  if (!dragInfo_ || dragInfo_->_disposed) return;
  dragInfo_->_autoScrolling = false;
  // The content has moved under a pointer that may be resting, so the target is looked up again,
  // with a zero delta. Steps follow one another until autoScrollTarget gives none.
  _onDragUpdate(dragInfo_->position, {});
  _scrollIfNeed();
}

// ---- ending

void ReorderableWrapperWidget::_onDragEnd() {
  if (!__dragIndex) return;
  if (_dropOn && params_.onDropOnItem) {
    params_.onDropOnItem(*__dragIndex, *_dropOn);
  } else {
    // A release during the dwell counts as if the wait were over: the tile goes to the slot it was
    // waiting on.
    if (_bandSlot) __dropIndex = *_bandSlot;
    // Also called when the gap is at the tile's own place, so the owner must accept equal indices.
    if (params_.onReorder && __dropIndex) params_.onReorder(*__dragIndex, *__dropIndex);
  }
  // Last, so that the owner's callbacks still read dragIndex() and dropIndex().
  _dragReset();
}

void ReorderableWrapperWidget::_onDragCancel() {
  _dragReset();
  update();
}

void ReorderableWrapperWidget::_dragReset() {
  _cancelBand();
  autoScrollTicker_.stop();
  if (_dropOn) {
    // Needs __dragIndex, so it comes before the index is cleared below.
    if (__dragIndex && params_.onDropTargetChanged) params_.onDropTargetChanged(*__dragIndex, std::nullopt);
    _dropOn.reset();
  }
  if (__dragIndex) {
    // The carried tile may have been scrolled out of the cache area and deleted.
    if (auto* item = itemAt(*__dragIndex)) item->setDragging(false);
    __dragIndex.reset();
    __dropIndex.reset();
    for (auto* item : registrationOrder_) item->resetShift();
  }
  retireRecognizer();
  if (dragInfo_) {
    dragInfo_->dispose();
    // Kept until the next drag: this may run inside one of its callbacks.
    disposedInfo_ = std::move(dragInfo_);
  }
}
