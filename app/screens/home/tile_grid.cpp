/*
 * A scrolling, reorderable grid of document tiles, followed by skeleton tiles for pending entries.
 * The owner pushes state in through the setters: new lists or a new theme key reload the grid
 * view, a new tile extent or padding rebuilds it, and selection and drop target go straight to the
 * tiles already built. The grid view asks build for a tile by index, which also reads that tile's
 * content and queues its neighbours. Taps, drags and drops come back through the callbacks, with
 * skeletons filtered out. The constructor creates the grid view, which later calls rely on.
 */
#include "screens/home/tile_grid.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <limits>

#include "base/doc_kinds.h"
#include "kit/scroll_room.h"
#include "kit/tile_buttons.h"
#include "reorderable_grid/reorderable_grid_view.h"
#include "repo/repo_docs.h"
#include "screens/home/doc_tile.h"
#include "sketch_covers/sketch_preview.h"
#include "ui/after_frame.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/scroll_view.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

constexpr double kSpacing = 10;

}  // namespace

SkeletonTile::SkeletonTile(bool glyph, QWidget* parent) : QWidget(parent), glyph_(glyph) {
  // The press falls through to the grid, whose tap handler recognises the skeleton by its
  // position.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SkeletonTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor on = ui::Theme::of(this).colors.onSurface;
  QColor fill = on, edge = on, glyph = on;
  fill.setAlphaF(0.05);
  edge.setAlphaF(0.08);
  glyph.setAlphaF(0.22);
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
  if (glyph_) {
    const QPointF c = QRectF(rect()).center();
    icons::paint(p, icons::cloudDownload, QRectF(c.x() - 14, c.y() - 14, 28, 28), glyph);
  }
}

TileGrid::TileGrid(AppThemeKey key, Callbacks callbacks, QWidget* parent)
    : View(parent), key_(key), callbacks_(std::move(callbacks)) {
  // A scrollbar for the mouse, none for touch.
  TouchScrollbarsOff::mark(this);
  // Joins the arena after the tiles' own taps, so it wins only where no tile lies.
  auto* detector = new ui::GestureDetector(this);
  auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  auto onSkeleton = std::make_shared<bool>(false);
  // onTap is given no position, so what was hit is worked out here and handed over in the shared
  // flag; this has to run first.
  tap->onTapUp = [this, onSkeleton](const ui::PointerEvent& event) {
    const QPoint at = event.localPosition(this).toPoint();
    // Skeletons let the press through, yet a tap on one does nothing.
    *onSkeleton = false;
    for (QWidget* w : findChildren<QWidget*>())
      if (dynamic_cast<SkeletonTile*>(w) && w->isVisible() &&
          QRect(w->mapTo(this, QPoint()), w->size()).contains(at))
        *onSkeleton = true;
  };
  tap->onTap = [this, onSkeleton] {
    if (!*onSkeleton && callbacks_.onTapEmpty) callbacks_.onTapEmpty();
  };
  rebuild();
}

namespace {

reorderable_grid::GridDelegate delegateOf(double extent) {
  reorderable_grid::GridDelegate delegate;
  delegate.maxCrossAxisExtent = extent;
  delegate.mainAxisSpacing = kSpacing;
  delegate.crossAxisSpacing = kSpacing;
  return delegate;
}

}  // namespace

int TileGrid::tilesInView() const {
  if (width() <= 0 || height() <= 0) return 0;
  const auto layout = reorderable_grid::layoutFor(delegateOf(extent_), width(), padding_);
  // Laid out from scroll position 0 with no limit on the item count, so the result depends on the
  // grid's size and not on how many tiles it holds.
  return layout.indexRange(0, height(), std::numeric_limits<int>::max()).second;
}

void TileGrid::rebuild() {
  // The scroll position goes with the old view, so it is read before the delete and applied once
  // the new view has its geometry. On the first call grid_ is null, and deleting it does nothing.
  const double scroll = grid_ ? grid_->scrollView()->pixels() : 0;
  delete grid_;
  ReorderableGridParams p;
  p.gridDelegate = delegateOf(extent_);
  p.padding = padding_;
  p.cacheExtent = cacheExtent_;
  // A long press serves either dragging or the callback, so setting onLongPress turns dragging
  // off.
  p.dragEnabled = !callbacks_.onLongPress;
  p.itemCount = int(arranged_.size() + pending_.size());
  p.itemBuilder = [this](int index) { return build(index); };
  p.onDragStart = [this](int) { gate_.start(); };
  p.onDragUpdate = [this](int, QPointF, QPointF delta) { gate_.move(delta); };
  p.onReorder = [this](int from, int to) {
    const int n = int(arranged_.size());
    if (from >= n) return;
    if (from == to) {
      // A mouse drag let go where it started changes nothing.
      const bool held = !grid_->mouseDrag() && !gate_.moved();
      if (held && callbacks_.onHeldInPlace) callbacks_.onHeldInPlace(arranged_[from]);
      return;
    }
    // Slots after the tiles belong to skeletons: with 5 tiles and 2 pending, a drop on slot 6 is
    // reported as 4, the last tile.
    if (callbacks_.onReorder) callbacks_.onReorder(from, std::min(to, n - 1));
  };
  p.canDropOnItem = [this](int from, int to) {
    const int n = int(arranged_.size());
    if (from >= n || to >= n || from == to) return false;
    if (callbacks_.dragAllowed && !callbacks_.dragAllowed()) return false;
    return arranged_[to].summary.kind == doc_kinds::kFolder;
  };
  p.onDropTargetChanged = [this](int, std::optional<int> target) {
    std::optional<QString> id;
    // A skeleton under the drag is reported as no target, the same as leaving a folder.
    if (target && *target < arranged_.size()) id = arranged_[*target].summary.id;
    if (callbacks_.onDropTarget) callbacks_.onDropTarget(id);
  };
  p.onDropOnItem = [this](int from, int to) {
    const int n = int(arranged_.size());
    if (from < n && to < n && callbacks_.onDropOnFolder) callbacks_.onDropOnFolder(from, to);
  };
  grid_ = ReorderableGridView::builder(std::move(p), this);
  grid_->setGeometry(rect());
  grid_->show();
  if (scroll > 0) grid_->scrollView()->jumpTo(scroll);
}

QWidget* TileGrid::build(int index) {
  if (index >= arranged_.size()) return new SkeletonTile(true);
  // Comes first so that the preview copied into the args carries the content and not just the
  // head.
  readContent(index);
  readNearAfterFrame(index);
  // The covers of the tiles about to scroll into view are started now.
  sketch_preview::prefetchSketchCovers(arranged_, index);
  const DocPreview& preview = arranged_[index];
  DocTile::Args args;
  args.preview = preview;
  args.themeKey = key_;
  const QString id = preview.summary.id;
  // The closures keep the id and not the preview, since setTiles may replace the list while the
  // tile exists. The preview is looked up at the tap, and a document no longer listed is ignored.
  args.onTap = [this, id](Qt::KeyboardModifiers modifiers) {
    const DocPreview* p = previewOf(id);
    if (!p) return;
    const bool selects = modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
    if (selects && callbacks_.onSelectClick)
      callbacks_.onSelectClick(*p, modifiers);
    else if (callbacks_.onTap)
      callbacks_.onTap(*p);
  };
  if (callbacks_.onContextMenu)
    args.onSecondaryTap = [this, id] {
      if (const DocPreview* p = previewOf(id)) callbacks_.onContextMenu(*p, tileOf(id));
    };
  args.caption = callbacks_.caption;
  if (callbacks_.onLongPress)
    args.onLongPress = [this, id] {
      for (const DocPreview& p : arranged_)
        if (p.summary.id == id) return callbacks_.onLongPress(p);
    };
  args.selected = selected_.contains(id);
  args.dropTarget = dropTarget_ == id;
  auto* tile = new DocTile(std::move(args));
  tile->setObjectName(id);
  return tile;
}

void TileGrid::readContent(int index) {
  DocPreview& preview = arranged_[index];
  if (preview.contentRead) return;
  // If the read gives nothing, the head stays as it is and a later call tries again.
  if (std::optional<DocPreview> read = Repo::docPreview(preview.summary.id)) preview = *std::move(read);
}

// The content of the heads among the tiles within the covers' prefetch reach, read after the frame, so
// that the tiles built for it are shown first.
void TileGrid::readNearAfterFrame(int index) {
  // An empty range, first above last, means nothing is queued, hence the reset to 0 and -1 below.
  // Tiles 10 and 14 built in one frame share one pass, from 10 less the reach to 14 plus the
  // reach.
  const bool queued = nearFirst_ <= nearLast_;
  const int first = std::max(0, index - sketch_preview::kPrefetchReach);
  const int last = index + sketch_preview::kPrefetchReach;
  nearFirst_ = queued ? std::min(nearFirst_, first) : first;
  nearLast_ = queued ? std::max(nearLast_, last) : last;
  if (queued) return;
  ui::afterNextFrame(this, [this] {
    // Clamped here and not when queued, as setTiles may have shortened the list in between.
    const int end = std::min(int(arranged_.size()) - 1, nearLast_);
    for (int i = nearFirst_; i <= end; ++i) readContent(i);
    nearFirst_ = 0;
    nearLast_ = -1;
  });
}

// The pointer leads into arranged_, so it must not be kept past the next change of the list.
const DocPreview* TileGrid::previewOf(const QString& id) const {
  for (const DocPreview& p : arranged_)
    if (p.summary.id == id) return &p;
  return nullptr;
}

void TileGrid::setTiles(QList<DocPreview> arranged, QStringList pending) {
  arranged_ = std::move(arranged);
  pending_ = std::move(pending);
  grid_->reload(int(arranged_.size() + pending_.size()));
}

void TileGrid::setSelection(const QSet<QString>& selected) {
  // Stored for tiles built later, which read it in build; the loop updates those that exist now.
  selected_ = selected;
  for (DocTile* tile : tiles()) tile->setSelected(selected_.contains(tile->args().preview.summary.id));
}

void TileGrid::setDropTarget(const std::optional<QString>& id) {
  dropTarget_ = id;
  for (DocTile* tile : tiles()) tile->setDropTarget(id == tile->args().preview.summary.id);
}

void TileGrid::setTileExtent(double extent) {
  if (extent_ == extent) return;
  extent_ = extent;
  rebuild();
}

void TileGrid::setThemeKey(AppThemeKey key) {
  if (key_ == key) return;
  key_ = key;
  // Tiles receive the key through their args in build, so a change needs them built again.
  grid_->reload(int(arranged_.size() + pending_.size()));
}

void TileGrid::setPadding(QMarginsF padding) {
  if (padding_ == padding) return;
  padding_ = padding;
  rebuild();
}

void TileGrid::setCacheExtent(double extent) {
  if (cacheExtent_ == extent) return;
  cacheExtent_ = extent;
  // A grown extent builds the tiles it reaches; those built already stay.
  if (grid_) {
    grid_->setCacheExtent(extent);
  } else {
    rebuild();
  }
}

QList<DocTile*> TileGrid::tiles() const {
  // Views without a meta-object of their own: findChildren would match every widget.
  QList<DocTile*> out;
  for (QWidget* w : findChildren<QWidget*>())
    if (auto* tile = dynamic_cast<DocTile*>(w)) out.append(tile);
  return out;
}

// Searches the tiles built at the moment, so a listed document too far out of view gives null;
// onContextMenu may therefore be handed a null tile.
DocTile* TileGrid::tileOf(const QString& id) const {
  for (DocTile* tile : tiles())
    if (tile->args().preview.summary.id == id) return tile;
  return nullptr;
}

void TileGrid::layoutChildren() { grid_->setGeometry(rect()); }
