// A scrolling grid of tiles that the user rearranges by holding a tile for
// 500 ms and dragging it, or with the mouse by dragging it at once: the tiles between its old place and the
// gap slide aside, the grid scrolls by itself at its top and bottom edges, and a drag ends as a reorder or,
// where the owner allows the pair, as a drop onto a tile. The grid changes no data; the owner updates its
// list and calls reload().
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "reorderable_grid/grid_maths.h"
#include "ui/animation.h"
#include "ui/pointer_event.h"
#include "ui/ticker.h"
#include "ui/view.h"

namespace ui {
class GestureRecognizer;
class OverlayEntry;
class ScrollView;
}  // namespace ui

class ReorderableWrapperWidget;
class ReorderableItemView;

// Builds the floating copy of the carried tile from its index and a picture of it.
struct DragWidgetBuilderV2 {
  std::function<QWidget*(int index, QWidget* child)> builder;
};

struct ReorderableGridParams {
  DragWidgetBuilderV2 dragWidgetBuilder;
  reorderable_grid::GridDelegate gridDelegate;
  std::function<QWidget*(int index)> itemBuilder;
  int itemCount = 0;
  std::function<void(int dragIndex)> onDragStart;
  std::function<void(int dragIndex, QPointF position, QPointF delta)> onDragUpdate;
  std::function<void(int fromIndex, int toIndex)> onReorder;
  QMarginsF padding;
  std::optional<double> cacheExtent;  // none: 250 px
  bool dragEnabled = true;
  std::function<bool(int dragIndex, int targetIndex)> canDropOnItem;
  std::function<void(int dragIndex, std::optional<int> targetIndex)> onDropTargetChanged;
  std::function<void(int dragIndex, int targetIndex)> onDropOnItem;
};

class ReorderableGridView {
 public:
  static constexpr qint64 kHoldMs = 500;
  static constexpr double kDefaultCacheExtent = 250;
  static ReorderableWrapperWidget* builder(ReorderableGridParams params, QWidget* parent = nullptr);
};

// One running drag: the carried tile's geometry and the pointer, and the proxy
// in the window's overlay.
class DragInfo {
 public:
  struct Callbacks {
    std::function<void(DragInfo&, QPointF position, QPointF delta)> onUpdate;
    std::function<void(DragInfo&)> onEnd;
    std::function<void(DragInfo&)> onCancel;
  };
  DragInfo(ReorderableItemView& item, QPointF globalPosition, QWidget* proxyContent, Callbacks callbacks);
  ~DragInfo();

  void startDrag();
  void update(QPointF delta);
  void end();
  void cancel();
  void dispose();

  int index = 0;
  QSizeF itemSize;
  QPointF dragOffset;  // the grab point inside the tile
  double dragExtent = 0;
  QSizeF dragSize;
  QPointF position;  // the pointer, global
  bool _disposed = false;
  bool _autoScrolling = false;

  // The proxy's top-left, global.
  QPointF proxyTopLeft() const { return position - dragOffset; }
  QWidget* proxy() const;

 private:
  void placeProxy();
  Callbacks callbacks_;
  QPointer<QWidget> window_;
  std::shared_ptr<ui::OverlayEntry> _overlayEntry;
};

// One tile: its child at its cell, shifted out of the way of the gap.
class ReorderableItemView : public QWidget {
 public:
  static constexpr qint64 kShiftMs = 250;
  ReorderableItemView(ReorderableWrapperWidget* grid, int index, QWidget* child, QWidget* parent);
  ~ReorderableItemView() override;

  int index() const { return index_; }
  QWidget* child() const { return child_; }
  bool dragging() const { return dragging_; }
  void setDragging(bool dragging);
  QPointF offset() const;
  // Moves its cell and its shift; called by the grid's layout.
  void place(QRectF cell);
  QRectF cell() const { return cell_; }

  void updateForGap();
  void resetShift();

 private:
  void onPointer(const ui::PointerEvent& event);
  void applyOffset();

  QPointer<ReorderableWrapperWidget> _listState;
  int index_;
  QWidget* child_;
  bool dragging_ = false;
  QRectF cell_;
  QPointF _startOffset;
  QPointF _targetOffset;
  std::unique_ptr<ui::AnimationController> _gapAnimation;
  Subscription gapSub_;
  Subscription gapStatusSub_;
};

// The grid and its drag logic.
class ReorderableWrapperWidget : public ui::View {
 public:
  explicit ReorderableWrapperWidget(ReorderableGridParams params, QWidget* parent = nullptr);
  ~ReorderableWrapperWidget() override;

  // The nearest enclosing grid of a widget.
  static ReorderableWrapperWidget* of(QWidget* context);

  ui::ScrollView* scrollView() const { return scroll_; }
  // Rebuilds the tiles (after the owner changed its list), with a new count when given.
  void reload(std::optional<int> itemCount = std::nullopt);
  void setDragEnabled(bool enabled) { params_.dragEnabled = enabled; }
  // Builds the items that come within the new extent and drops those beyond it; the others stay.
  void setCacheExtent(double extent);
  bool dragEnabled() const { return params_.dragEnabled; }
  const reorderable_grid::GridLayout& gridLayout() const { return layout_; }

  // The tiles' side of the protocol.
  void registerItem(ReorderableItemView* item);
  void unRegisterItem(int index, ReorderableItemView* item);
  void startDragRecognizer(int index, const ui::PointerEvent& down);
  bool containsByIndex(int index) const { return __items.count(index) > 0; }
  QPointF getPosByIndex(int index) const;
  QPointF getOffsetInDrag(int index) const;
  ReorderableItemView* itemAt(int index) const;

  // The drag as it stands, for tests and the owner.
  std::optional<int> dragIndex() const { return __dragIndex; }
  std::optional<int> dropIndex() const { return __dropIndex; }
  std::optional<int> dropOn() const { return _dropOn; }
  bool isDragging() const { return dragInfo_ != nullptr; }
  // The running drag was started by a mouse drag, not by a hold.
  bool mouseDrag() const { return mouseDrag_; }
  DragInfo* dragInfo() const { return dragInfo_.get(); }

  void updateDragTarget();

 protected:
  void layoutChildren() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Slot {
    QPointF local;
    QSizeF size;
    int index;
  };
  class Body;
  void buildVisible();
  void _onDragStart(QPointF globalPosition);
  void _onDragUpdate(QPointF position, QPointF delta);
  void _onDragEnd();
  void _onDragCancel();
  void _dragReset();
  std::optional<Slot> _slotUnderDrag() const;
  void _setDropOn(std::optional<int> target);
  void _cancelBand();
  void _moveGapTo(int slot);
  void _scrollIfNeed();
  void autoScrollTick(qint64 elapsedMs);
  void retireRecognizer();
  void startHold(const ui::PointerEvent& down);
  void startMouseDrag(const ui::PointerEvent& down);

  ReorderableGridParams params_;
  ui::ScrollView* scroll_ = nullptr;
  Body* body_ = nullptr;
  reorderable_grid::GridLayout layout_;

  std::optional<int> __dragIndex;
  std::optional<int> __dropIndex;
  std::optional<int> _dropOn;
  std::optional<int> _bandSlot;
  std::optional<qint64> _bandSince;
  Timer _bandTimer;
  std::map<int, ReorderableItemView*> __items;
  std::vector<ReorderableItemView*> registrationOrder_;
  std::unique_ptr<ui::GestureRecognizer> recognizer;
  std::unique_ptr<ui::GestureRecognizer> mouseRecognizer_;
  std::vector<std::unique_ptr<ui::GestureRecognizer>> retired_;
  bool mouseDrag_ = false;
  QPointF lastPointer_;
  std::unique_ptr<DragInfo> dragInfo_;
  std::unique_ptr<DragInfo> disposedInfo_;
  ui::Ticker autoScrollTicker_;
  double autoScrollFrom_ = 0;
  double autoScrollTo_ = 0;
  bool keyFilterInstalled_ = false;
};
