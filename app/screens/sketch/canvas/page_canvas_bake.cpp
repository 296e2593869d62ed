// The committed ink's bake on a page canvas. A change of what the ink shows
// is drawn into a new bake at once; a change of the page's size (a zoom)
// shows the old bake stretched until a view bake, once the size has held for
// a moment, draws it anew at full resolution in slices that yield to the
// frames, one page at a time. Where the 4096-pixel cap would lower the
// resolution the view bake gives way to plain vectors, and a heavy page is
// never baked at once: at rest it comes in slices, and while the view scrolls
// it waits for its view bake.
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "base/uncaught.h"
#include "ink/ink_bounds.h"
#include "ink/ink_paint.h"
#include "pdf/pdf_js_io.h"
#include "screens/sketch/canvas/ink_bake_cache.h"
#include "screens/sketch/canvas/page_canvas.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "ui/ui_idle.h"

namespace {

QSize bakePixels(QSizeF size, double scale) {
  return {int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale))};
}

QImage emptyBake(QSize pixels, double scale) {
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

double PageCanvas::bakeScale(QSizeF pageSize, double ratio) {
  const double longer = std::max(pageSize.width(), pageSize.height());
  return longer > 0 ? std::min(ratio, kMaxBakeSide / longer) : ratio;
}

double PageCanvas::layerScale(QSizeF pageSize, double ratio) {
  const double pixels = pageSize.width() * pageSize.height() * ratio * ratio;
  return pixels > kMaxLayerPixels ? ratio * std::sqrt(kMaxLayerPixels / pixels) : ratio;
}

bool PageCanvas::heavy(const InkStrokeList& strokes) {
  qsizetype points = 0;
  for (const InkStrokePtr& s : strokes) {
    points += s->pts.size();
    if (points > kHeavyPoints) return true;
  }
  return false;
}

bool PageCanvas::_adoptBake(QSizeF size, double scale) {
  if (!erased_.isEmpty() || !selection_.lifted().isEmpty() || ink_.strokes().isEmpty()) return false;
  std::optional<QImage> adopted = InkBakeCache::adopt(ink_.strokes(), size, bakePixels(size, scale));
  if (!adopted) return false;
  inkImage_ = *adopted;
  bakedSize_ = size;
  baked_ = ink_.strokes();
  bakePartial_ = false;
  return true;
}

bool PageCanvas::_bakeNow(QSizeF size, double scale) {
  if (ink_.strokes().isEmpty()) {
    _dropBake();
    return true;
  }
  if (_adoptBake(size, scale)) return true;
  if (PdfCache::scrolling && heavy(ink_.strokes())) {
    _dropBake();
    _wantViewBake(size);
    return false;
  }
  // Only the whole page is kept among the recent bakes, not one with strokes hidden or lifted.
  const bool whole = erased_.isEmpty() && selection_.lifted().isEmpty();
  if (whole && (inkImage_.isNull() || bakePartial_) && heavy(ink_.strokes())) {
    // A heavy page from scratch comes in slices that each leave the frame its time, the first one now;
    // an edit while it comes goes on in slices.
    viewBakeSeen_ = size;
    if (!_bakeSlice(size, UiIdle::busy() ? kSliceBusyUs : kSliceIdleUs, scale)) _wantViewBake(size);
    return true;
  }
  QImage image = emptyBake(bakePixels(size, scale), scale);
  if (image.isNull()) {
    _dropBake();
    return true;
  }
  QPainter c(&image);
  c.setRenderHint(QPainter::Antialiasing);
  ink::paintInk(c, _shownStrokes(), size.width(), nullptr, true);
  c.end();
  inkImage_ = image;
  bakedSize_ = size;
  baked_ = whole ? ink_.strokes() : InkStrokeList();
  bakePartial_ = false;
  // The size baked for counts as seen, so that a zoom from here waits for the size to hold.
  viewBakeSeen_ = size;
  if (whole && !ink_.strokes().isEmpty()) InkBakeCache::remember(inkImage_, ink_.strokes(), size);
  return true;
}

void PageCanvas::_dropBake() {
  inkImage_ = QImage();
  baked_.clear();
  bakePartial_ = false;
}

bool PageCanvas::_bakeInPlace() const {
  return !inkDirty_ && !inkImage_.isNull() && !bakePartial_ && bakedSize_ == pageSize();
}

void PageCanvas::_paintInk(QPainter& p) {
  const QSizeF size = pageSize();
  const qreal ratio = devicePixelRatioF();
  const double scale = bakeScale(size, ratio);
  // A bake of another shape (the page turned) cannot stand in, stretched, for this one.
  if (!inkImage_.isNull() &&
      std::abs(bakedSize_.height() * size.width() - size.height() * bakedSize_.width()) >
          1e-6 * size.width() * size.width())
    inkDirty_ = true;
  if (inkDirty_) {
    inkDirty_ = false;
    if (!_bakeNow(size, scale)) return;
  } else if (inkImage_.isNull() && !input_.live() && !ink_.strokes().isEmpty() && scale >= ratio - 0.01) {
    if (!_bakeNow(size, scale)) return;
  }
  const bool hidden = !erased_.isEmpty() || !selection_.lifted().isEmpty();
  if (inkImage_.isNull()) {
    // At zooms where the cap would blur a bake, and while a stroke is drawn on a page without one.
    ink::paintInk(p, ink::highlightsFirst(_shownStrokes()), params_.pageWidth);
    if (!ink_.strokes().isEmpty() && !hidden) _wantViewBake(size);
    return;
  }
  if (bakedSize_ != size || bakePartial_) _wantViewBake(size);
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRectF(QPointF(0, 0), size), inkImage_, QRectF(inkImage_.rect()));
  p.restore();
  // The strokes a partial bake does not hold yet; on a heavy page only those added since it began, the
  // rest waiting for their slices.
  if (bakePartial_) {
    const InkStrokeList& strokes = ink_.strokes();
    const qsizetype from = heavy(strokes) ? std::max(baked_.size(), bakeSetOut_) : baked_.size();
    if (from < strokes.size()) ink::paintInk(p, ink::highlightsFirst(strokes.mid(from)), params_.pageWidth);
  }
}

void PageCanvas::_wantViewBake(QSizeF size) {
  viewSize_ = size;
  _queueViewBake();
}

void PageCanvas::_queueViewBake() {
  if (viewBakeQueued_) return;
  viewBakeQueued_ = true;
  ui::afterNextFrame(this, [this] { _tryViewBake(); });
}

void PageCanvas::_tryViewBake() {
  if (bakeOwner_ == this) bakeOwner_ = nullptr;
  if (!isVisible()) {
    viewBakeQueued_ = false;
    return;
  }
  const std::optional<QSizeF> size = viewSize_;
  const bool changed = viewBakeSeen_ && size && *viewBakeSeen_ != *size;
  viewBakeSeen_ = size;
  ui::Route* route = ui::Navigator::routeOf(this);
  const bool entering = route && !route->animation().isCompleted();
  if (entering || input_.drawing() || input_.live() || changed) {
    viewBakeTimer_.start(kViewBakeWaitMs);
    return;
  }
  const auto stop = [this](bool repaint) {
    viewBakeQueued_ = false;
    if (bakeOwner_ == this) bakeOwner_ = nullptr;
    if (repaint) update();
  };
  if (!size) return stop(false);
  const double ratio = devicePixelRatioF();
  const double scale = bakeScale(*size, ratio);
  const bool current = !inkImage_.isNull() && bakedSize_ == *size && !bakePartial_ &&
                       inkImage_.size() == bakePixels(*size, scale);
  if (current || ink_.strokes().isEmpty() || !erased_.isEmpty() || !selection_.lifted().isEmpty())
    return stop(false);
  if (scale < ratio - 0.01) {
    // The cap would lower the resolution: the ink is painted as vectors at this zoom.
    const bool had = !inkImage_.isNull();
    _dropBake();
    return stop(had);
  }
  if (_adoptBake(*size, scale)) return stop(true);
  if (bakeOwner_ && bakeOwner_->isVisible()) {
    uncaught::launch(_viewBakeAfterYield());
    return;
  }
  bakeOwner_ = this;
  if (!_bakeSlice(*size, UiIdle::busy() ? kSliceBusyUs : kSliceIdleUs, scale)) {
    update();
    uncaught::launch(_viewBakeAfterYield());
    return;
  }
  stop(true);
}

QCoro::Task<> PageCanvas::_viewBakeAfterYield() {
  QPointer<PageCanvas> self(this);
  co_await UiIdle::yieldSlice();
  if (self) self->_tryViewBake();
}

bool PageCanvas::_bakeSlice(QSizeF size, qint64 budgetUs, double scale) {
  const QSize pixels = bakePixels(size, scale);
  if (pixels.isEmpty()) return true;
  const InkStrokeList& strokes = ink_.strokes();
  const bool intact =
      baked_.size() <= strokes.size() && std::equal(baked_.cbegin(), baked_.cend(), strokes.cbegin());
  const bool resume = !inkImage_.isNull() && inkImage_.size() == pixels && bakedSize_ == size && intact;
  const qsizetype from = resume ? baked_.size() : 0;
  // Resumed, the bake is drawn on in place; its copy among the recent bakes, if any, stays as it was.
  QImage image = resume ? std::exchange(inkImage_, QImage()) : emptyBake(pixels, scale);
  if (!resume) bakeSetOut_ = strokes.size();
  if (image.isNull()) {
    _dropBake();
    return true;
  }
  QPainter c(&image);
  c.setRenderHint(QPainter::Antialiasing);
  const qsizetype next = ink::paintInkSlice(c, strokes, from, budgetUs, size.width());
  c.end();
  inkImage_ = image;
  // Each slice adds what it drew, so that a heavy page is not copied whole slice after slice.
  if (next == strokes.size()) {
    baked_ = strokes;
  } else {
    if (!resume) baked_.clear();
    baked_.append(strokes.sliced(from, next - from));
  }
  bakedSize_ = size;
  bakePartial_ = next < strokes.size();
  if (bakePartial_) return false;
  InkBakeCache::remember(inkImage_, baked_, size);
  return true;
}

void PageCanvas::_bakeOn(const InkStrokePtr& stroke) {
  // A see-through stroke is drawn under the ink already there.
  if (!_bakeInPlace()) {
    inkDirty_ = true;
    update();
    return;
  }
  QPainter c(&inkImage_);
  c.setRenderHint(QPainter::Antialiasing);
  ink::paintInk(c, {stroke}, params_.pageWidth, nullptr, true);
  c.end();
  if (erased_.isEmpty() && selection_.lifted().isEmpty()) {
    baked_ = ink_.strokes();
    InkBakeCache::remember(inkImage_, ink_.strokes(), pageSize());
  }
  const QRectF b = ink::strokeBounds(stroke);
  const double w = params_.pageWidth;
  update(QRectF(b.topLeft() * w, b.size() * w).adjusted(-2, -2, 2, 2).toAlignedRect() |
         liveDirty_.toAlignedRect());
}
