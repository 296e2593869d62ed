// The committed ink's bake on a page canvas. A change of what the ink shows
// is drawn into a new bake at once; a change of the page's size (a zoom)
// shows the old bake stretched until a view bake, once the size has held for
// a moment, draws it anew at full resolution in slices that yield to the
// frames, one page at a time. Where the 4096-pixel cap would lower the
// resolution the view bake gives way to plain vectors, and a heavy page is
// never baked at once: at rest it comes in slices, and while the view scrolls
// it waits for its view bake.
//
// A heavy page is rastered on the ink's workers, whole, while the UI thread
// only composes: until the raster lands the bake shown before stays (stretched
// after a zoom), or there is none, and strokes added since it began are
// painted over it as vectors. When it lands, what changed while it ran (a
// stroke, an erase, the strokes read again) is drawn again over its own area,
// or, for much, the page is rastered anew.
//
// A light page's view bake goes band by band on the UI thread, each drawn with
// the strokes that cross it and clipped to it: first the part of the page in
// view, then its row, then rows above and below it by turns. An edit while it
// runs (a stroke, an erase) is drawn over its own area at once, and the band
// under way starts again, so the bake always shows the ink as it stands.
//
// Where nothing lies between the paper and the ink, the two are painted as one
// picture composed from their layers, which follows each change drawn into
// the bake in place over that change's pixels only: a frame blends the page
// once, as an empty page does. The pictures of all canvases keep within a
// budget: beyond it those of pages out of view go, the least recently painted
// first, so that a long sketchpad at a high zoom holds few.
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <algorithm>
#include <cmath>

#include <unordered_set>

#include "base/off_thread.h"
#include "base/uncaught.h"
#include "ink/ink_bands.h"
#include "ink/ink_bounds.h"
#include "ink/ink_paint.h"
#include "pdf/pdf_js_io.h"
#include "screens/sketch/canvas/ink_bake_cache.h"
#include "screens/sketch/canvas/page_canvas.h"
#include "sketch_model/paper_painter.h"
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

// The bands of a sliced bake: the view's rows, each with the rest of its row beside it, then rows below
// and above it by turns. Rows are short, so that listing the strokes across one fits in a slice, and
// so that a row of a page at 100 % stays in the processor's cache while its strokes are laid.
QList<QRect> bandsAround(const QRect& view, QSize pixels) {
  constexpr int kRow = 128;
  const QRect page(QPoint(0, 0), pixels);
  QList<QRect> bands;
  for (int top = view.top(); top <= view.bottom(); top += kRow) {
    const int height = std::min(kRow, view.bottom() + 1 - top);
    bands.append({QRect(view.left(), top, view.width(), height), QRect(0, top, view.left(), height),
                  QRect(view.right() + 1, top, pixels.width() - view.right() - 1, height)});
  }
  for (int below = view.bottom() + 1, above = view.top(); below < pixels.height() || above > 0;) {
    if (below < pixels.height()) {
      bands.append(QRect(0, below, pixels.width(), kRow) & page);
      below += kRow;
    }
    if (above > 0) {
      bands.append(QRect(0, above - kRow, pixels.width(), kRow) & page);
      above -= kRow;
    }
  }
  bands.removeIf([](const QRect& r) { return r.isEmpty(); });
  return bands;
}

// A painter on the bake in its own pixels, clipped to `pixels`, drawing in page units of the given scale.
struct BakePainter {
  QImage& image;
  double ratio;
  std::optional<QPainter> painter;

  BakePainter(QImage& bake, const QRegion& pixels, double scale)
      : image(bake), ratio(bake.devicePixelRatio()) {
    image.setDevicePixelRatio(1);
    painter.emplace(&image);
    painter->setClipRegion(pixels);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->scale(scale, scale);
  }
  ~BakePainter() {
    painter.reset();
    image.setDevicePixelRatio(ratio);
  }
  void clear(const QRegion& pixels) {
    painter->save();
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Clear);
    for (const QRect& r : pixels) painter->fillRect(r, Qt::transparent);
    painter->restore();
  }
};

// These pixels of a flat picture composed from its layers: the paper, the text over it, the ink on top.
// On an opaque picture the paper's edge pixels that it covers in part lie over its own colour.
void composeFlatPicture(QImage& flat, const QImage& paper, const QImage& text, const QImage& ink,
                        const QColor& paperColor, const QRegion& pixels) {
  QPainter c(&flat);
  const bool opaque = !flat.hasAlphaChannel();
  for (const QRect& r : pixels) {
    c.setCompositionMode(QPainter::CompositionMode_Source);
    if (opaque) {
      c.fillRect(r, paperColor);
      c.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    c.drawImage(r, paper, r);
    c.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!text.isNull()) c.drawImage(r, text, r);
    c.drawImage(r, ink, r);
  }
}

// The rows of an image from top to bottom (exclusive) as an image of their own, reading its pixels.
QImage rowsOf(const QImage& image, int top, int bottom) {
  if (image.isNull()) return {};
  return QImage(image.constBits() + top * image.bytesPerLine(), image.width(), bottom - top,
                image.bytesPerLine(), image.format());
}

}  // namespace

void PageCanvas::_composeFlatRows(RasterLayers& layers, const QImage& ink, int top, int bottom) {
  // Each band's rows are painted through images of their own: the lanes draw the ink's other rows
  // meanwhile, which a painter on the whole images would reach.
  QImage& whole = layers.flat;
  QImage flat(whole.bits() + top * whole.bytesPerLine(), whole.width(), bottom - top, whole.bytesPerLine(),
              whole.format());
  composeFlatPicture(flat, rowsOf(layers.paper, top, bottom), rowsOf(layers.text, top, bottom),
                     rowsOf(ink, top, bottom), layers.paperColor, QRegion(flat.rect()));
}

double PageCanvas::bakeScale(QSizeF pageSize, double ratio) {
  const double longer = std::max(pageSize.width(), pageSize.height());
  return longer > 0 ? std::min(ratio, kMaxBakeSide / longer) : ratio;
}

double PageCanvas::layerScale(QSizeF pageSize, double ratio) {
  const double pixels = pageSize.width() * pageSize.height() * ratio * ratio;
  return pixels > kMaxLayerPixels ? ratio * std::sqrt(kMaxLayerPixels / pixels) : ratio;
}

// Where the painter maps the page onto whole pixels at the picture's size, the pixels the page covers
// whole are copied as they are: the painter's stretch of the picture by the page's fraction of a pixel
// costs far more under the page's rounded clip. It still draws the fraction, the last row and column.
void PageCanvas::drawPagePicture(QPainter& p, QSizeF size, const QImage& picture) {
  const QRectF page(QPointF(0, 0), size);
  const QTransform device = p.deviceTransform();
  const QSize whole(int(std::floor(size.width())), int(std::floor(size.height())));
  const bool copies = picture.devicePixelRatio() == 1 && device.type() <= QTransform::TxTranslate &&
                      device.dx() == std::round(device.dx()) && device.dy() == std::round(device.dy()) &&
                      picture.size() == bakePixels(size, 1) && !whole.isEmpty();
  if (!copies) {
    p.drawImage(page, picture, QRectF(picture.rect()));
    return;
  }
  p.drawImage(QPointF(0, 0), picture, QRectF(QPointF(0, 0), QSizeF(whole)));
  if (QSizeF(whole) == size) return;
  p.save();
  const QRect reach(0, 0, int(std::ceil(size.width())), int(std::ceil(size.height())));
  p.setClipRegion(QRegion(reach) - QRegion(QRect(QPoint(0, 0), whole)), Qt::IntersectClip);
  p.drawImage(page, picture, QRectF(picture.rect()));
  p.restore();
}

bool PageCanvas::heavy(const ink::PageStrokes& strokes) {
  qsizetype points = 0;
  for (const InkStrokePtr& s : strokes) {
    points += s->pts.size();
    if (points > kHeavyPoints) return true;
  }
  return false;
}

bool PageCanvas::_adoptBake(QSizeF size, double scale) {
  if (!erased_.isEmpty() || !selection_.lifted().isEmpty() || ink_.strokes().isEmpty()) return false;
  std::optional<QImage> adopted = InkBakeCache::adopt(ink_.strokes().list(), size, bakePixels(size, scale));
  if (!adopted) return false;
  _dropBake();
  inkImage_ = *adopted;
  bakedSize_ = size;
  baked_ = ink_.strokes().list();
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
  if (heavy(ink_.strokes())) {
    // A heavy page is rastered on the workers; the bake shown until then stays.
    viewBakeSeen_ = size;
    _startRaster(size, scale);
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
  _dropBake();
  inkImage_ = image;
  bakedSize_ = size;
  baked_ = whole ? ink_.strokes().list() : InkStrokeList();
  // The size baked for counts as seen, so that a zoom from here waits for the size to hold.
  viewBakeSeen_ = size;
  if (whole && !ink_.strokes().isEmpty()) InkBakeCache::remember(inkImage_, ink_.strokes().list(), size);
  return true;
}

void PageCanvas::_dropBake() {
  raster_.reset();
  inkImage_ = QImage();
  baked_.clear();
  bakePartial_ = false;
  bakeBands_.clear();
  bakeDone_ = QRegion();
  bakeFresh_ = QRegion();
  bandList_.clear();
  bandOrder_.clear();
  bandNext_ = -1;
}

bool PageCanvas::_bakeInPlace() const {
  return !inkDirty_ && !inkImage_.isNull() && bakedSize_ == pageSize();
}

bool PageCanvas::_settleBake() {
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
    return _bakeNow(size, scale);
  }
  if (inkImage_.isNull() && !input_.live() && !ink_.strokes().isEmpty() && scale >= ratio - 0.01)
    return _bakeNow(size, scale);
  return true;
}

// The bake at its own size pixel for pixel, or stretched to the page's size until one for it is made.
void PageCanvas::_drawBake(QPainter& p, QSizeF size) const {
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (bakedSize_ == size)
    drawPagePicture(p, size, inkImage_);
  else
    p.drawImage(QRectF(QPointF(0, 0), size), inkImage_, QRectF(inkImage_.rect()));
  p.restore();
}

void PageCanvas::_paintInk(QPainter& p) {
  const QSizeF size = pageSize();
  const bool hidden = !erased_.isEmpty() || !selection_.lifted().isEmpty();
  if (raster_) {
    // Until the raster lands: the bake shown before, if any, and what was added since it began.
    if (!inkImage_.isNull()) _drawBake(p, size);
    if (const InkStrokeList added = _addedSinceRaster(); !added.isEmpty())
      ink::paintInk(p, ink::highlightsFirst(added), params_.pageWidth);
    return;
  }
  if (inkImage_.isNull()) {
    // At zooms where the cap would blur a bake, and while a stroke is drawn on a page without one.
    ink::paintInk(p, ink::highlightsFirst(_shownStrokes()), params_.pageWidth);
    if (!ink_.strokes().isEmpty() && !hidden) _wantViewBake(size);
    return;
  }
  if (bakedSize_ != size || bakePartial_) _wantViewBake(size);
  _drawBake(p, size);
  // Where a partial bake has not reached yet the ink is painted as vectors; on a heavy page it waits for
  // its slices.
  if (bakePartial_ && !heavy(ink_.strokes())) {
    const double ratio = inkImage_.devicePixelRatio();
    const QRegion left = QRegion(inkImage_.rect()) - bakeDone_;
    p.save();
    p.setClipRegion(QTransform::fromScale(size.width() / bakedSize_.width() / ratio,
                                          size.height() / bakedSize_.height() / ratio)
                        .map(left));
    ink::paintInk(p, ink::highlightsFirst(_shownStrokes()), params_.pageWidth);
    p.restore();
  }
}

bool PageCanvas::_flatUsable() {
  if (pdf_ || inkImage_.isNull() || bakePartial_ || bakedSize_ != pageSize()) return false;
  if (paperImage_.size() != inkImage_.size() ||
      (!textImage_.isNull() && textImage_.size() != inkImage_.size()))
    return false;
  for (const PageImage& image : params_.settings.images)
    if (!image.front) return false;
  return !glow();
}

void PageCanvas::_paintFlat(QPainter& p) {
  if (flat_.size() != inkImage_.size() || flatPaperKey_ != paperImage_.cacheKey() ||
      flatTextKey_ != textImage_.cacheKey() || flatInkKey_ != inkImage_.cacheKey()) {
    // Over opaque paper the picture is opaque too, and is copied to the frame rather than blended.
    const bool opaque = PaperPainter::paperColorOf(params_.settings).alpha() == 255;
    flat_ = QImage(inkImage_.size(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (flat_.isNull()) {
      _dropFlat();
      _paintPaper(p);
      _paintInk(p);
      return;
    }
    _composeFlat(QRegion(flat_.rect()));
    flatPaperKey_ = paperImage_.cacheKey();
    flatTextKey_ = textImage_.cacheKey();
    flatInkKey_ = inkImage_.cacheKey();
  }
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  drawPagePicture(p, pageSize(), flat_);
  p.restore();
  _holdFlat();
}

qint64 PageCanvas::flatBytes() {
  qint64 bytes = 0;
  for (const PageCanvas* c : std::as_const(flatHolders_)) bytes += c->flat_.sizeInBytes();
  return bytes;
}

void PageCanvas::_holdFlat() {
  flatHolders_.removeOne(this);
  flatHolders_.append(this);
  qint64 bytes = flatBytes();
  for (qsizetype i = 0; bytes > flatBudgetBytes && i < flatHolders_.size() - 1;) {
    PageCanvas* older = flatHolders_[i];
    if (!older->isVisible() || older->visibleRegion().isEmpty()) {
      bytes -= older->flat_.sizeInBytes();
      older->_dropFlat();
    } else {
      ++i;
    }
  }
}

void PageCanvas::_dropFlat() {
  flat_ = QImage();
  flatHolders_.removeOne(this);
}

void PageCanvas::_composeFlat(const QRegion& pixels) {
  composeFlatPicture(flat_, paperImage_, textImage_, inkImage_, PaperPainter::paperColorOf(params_.settings),
                     pixels);
}

void PageCanvas::_flatFollows(qint64 before, const QRegion& pixels) {
  if (flat_.isNull() || flatInkKey_ != before || flat_.size() != inkImage_.size()) return;
  _composeFlat(pixels & flat_.rect());
  flatInkKey_ = inkImage_.cacheKey();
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
  if (heavy(ink_.strokes())) {
    _startRaster(*size, scale);
    return stop(false);
  }
  if (bakeOwner_ && bakeOwner_->isVisible()) {
    uncaught::launch(_viewBakeAfterYield());
    return;
  }
  bakeOwner_ = this;
  if (!_bakeSlice(*size, UiIdle::busy() ? kSliceBusyUs : kSliceIdleUs, scale)) {
    // Only what the slice drew is painted again.
    const QRectF fresh = bakeFresh_.boundingRect();
    bakeFresh_ = QRegion();
    update(QRectF(fresh.topLeft() / scale, fresh.size() / scale).adjusted(-1, -1, 1, 1).toAlignedRect());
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
  // Strokes read again (another device's change) may differ anywhere: the slices start over.
  const bool resume = !inkDirty_ && bakePartial_ && inkImage_.size() == pixels && bakedSize_ == size;
  inkDirty_ = false;
  if (!resume) _planSlices(size, scale);
  if (inkImage_.isNull()) {
    _dropBake();
    return true;
  }
  bakedSize_ = size;
  const qint64 began = Clock::monotonicUs();
  while (!bakeBands_.isEmpty()) {
    if (bandNext_ < 0) _startBand(scale);
    const qint64 left = budgetUs - (Clock::monotonicUs() - began);
    if (left < 0) break;
    bakeFresh_ += bandClip_;
    BakePainter c(inkImage_, bandClip_, scale);
    bandNext_ = ink::paintInkSlice(*c.painter, bandList_, bandOrder_, bandNext_, left, size.width());
    if (bandNext_ < bandOrder_.size()) break;
    bakeDone_ += bandClip_;
    bakeBands_.removeFirst();
    bandList_.clear();
    bandOrder_.clear();
    bandNext_ = -1;
  }
  bakePartial_ = !bakeBands_.isEmpty();
  if (bakePartial_) return false;
  bakeDone_ = QRegion();
  const bool whole = erased_.isEmpty() && selection_.lifted().isEmpty();
  baked_ = whole ? ink_.strokes().list() : InkStrokeList();
  if (whole) InkBakeCache::remember(inkImage_, baked_, size);
  return true;
}

void PageCanvas::_planSlices(QSizeF size, double scale) {
  const QSize pixels = bakePixels(size, scale);
  // A heavy page's old bake of this size shows until its bands are drawn anew; a light page's ink is
  // painted as vectors where the bake has not reached.
  if (inkImage_.size() != pixels || !heavy(ink_.strokes())) inkImage_ = emptyBake(pixels, scale);
  baked_.clear();
  bakeDone_ = QRegion();
  bandList_.clear();
  bandOrder_.clear();
  bandNext_ = -1;
  const QRect page(QPoint(0, 0), pixels);
  const QRectF shown = visibleRegion().boundingRect();
  QRect view = QRectF(shown.topLeft() * scale, shown.size() * scale).toAlignedRect() & page;
  if (view.isEmpty()) view = QRect(0, 0, pixels.width(), std::min(pixels.height(), 1024));
  bakeBands_ = bandsAround(view, pixels);
  bakeFresh_ = QRegion(page);
  bakedSize_ = size;
  bakePartial_ = !inkImage_.isNull();
}

void PageCanvas::_startBand(double scale) {
  bandClip_ = QRegion(bakeBands_.front()) - bakeDone_;
  bandList_ = ink_.strokes().list();
  bandOrder_.clear();
  bandNext_ = 0;
  if (bandClip_.isEmpty()) return;
  BakePainter(inkImage_, bandClip_, scale).clear(bandClip_);
  bakeFresh_ += bandClip_;
  const double unit = scale * params_.pageWidth;
  const QRectF band = QRectF(bandClip_.boundingRect()).adjusted(-2, -2, 2, 2);
  const QRectF area(band.topLeft() / unit, band.size() / unit);
  bandOrder_ = ink_.meeting(area);
  if (!erased_.isEmpty() || !selection_.lifted().isEmpty())
    bandOrder_.removeIf([this](int i) { return erased_.contains(i) || selection_.lifted().contains(i); });
}

void PageCanvas::_startRaster(QSizeF size, double scale) {
  if (raster_ && raster_->size == size && raster_->scale == scale) return;
  const QSize pixels = bakePixels(size, scale);
  raster_.reset();
  if (pixels.isEmpty()) return;
  Raster raster;
  raster.id = ++rasterIds_;
  // With nothing hidden the page's own list is shared, not copied stroke by stroke.
  raster.strokes =
      erased_.isEmpty() && selection_.lifted().isEmpty() ? ink_.strokes().list() : _shownStrokes();
  raster.size = size;
  raster.scale = scale;
  raster.cancel = std::make_shared<std::atomic<bool>>(false);
  // Where the paper and the ink will be painted as one picture, the worker composes it too, from the
  // paper's and the text's layers as they are now; it is taken when they are still the same on landing.
  RasterLayers layers;
  bool flatToo = !pdf_ && paperImage_.size() == pixels &&
                 (textImage_.isNull() || textImage_.size() == pixels) && !glow();
  for (const PageImage& image : params_.settings.images) flatToo = flatToo && image.front;
  if (flatToo) {
    layers.paper = paperImage_;
    layers.text = textImage_;
    layers.paperColor = PaperPainter::paperColorOf(params_.settings);
  }
  auto work = [strokes = raster.strokes, pixels, scale, pageWidth = size.width(), cancel = raster.cancel,
               layers = std::move(layers)]() mutable {
    if (!layers.paper.isNull())
      layers.flat = QImage(pixels, layers.paperColor.alpha() == 255 ? QImage::Format_RGB32
                                                                    : QImage::Format_ARGB32_Premultiplied);
    // The picture is composed here band by band while the lanes draw the bands after.
    ink::BandDrawn composed;
    if (!layers.flat.isNull())
      composed = [&layers](const QImage& ink, int top, int bottom) {
        _composeFlatRows(layers, ink, top, bottom);
      };
    layers.ink =
        ink::rasterBands(strokes, pixels, scale, pageWidth, ink::bandLanes(), cancel.get(), composed);
    if (layers.ink.isNull()) layers.flat = QImage();
    return std::move(layers);
  };
  uncaught::launch(_awaitRaster(raster.id, off_thread::run(std::move(work))));
  raster_ = std::move(raster);
  // The bake shown stays until the raster lands, but no longer stands for the strokes as they are.
  baked_.clear();
  bakePartial_ = true;
  bakeBands_.clear();
  bakeDone_ = QRegion();
  bandList_.clear();
  bandOrder_.clear();
  bandNext_ = -1;
}

QCoro::Task<> PageCanvas::_awaitRaster(quint64 id, QCoro::Task<RasterLayers> raster) {
  QPointer<PageCanvas> self(this);
  QCoro::Task<RasterLayers> running = std::move(raster);
  RasterLayers made = co_await std::move(running);
  if (self) self->_landRaster(id, std::move(made));
}

InkStrokeList PageCanvas::_addedSinceRaster() const {
  if (!raster_) return {};
  // Asked for each frame: the page as it stands is compared without copying its list.
  if (erased_.isEmpty() && selection_.lifted().isEmpty() && ink_.strokes().list() == raster_->strokes)
    return {};
  const InkStrokeList shown = _shownStrokes();
  if (shown == raster_->strokes) return {};
  std::unordered_set<const InkStroke*> drawn;
  drawn.reserve(size_t(raster_->strokes.size()));
  for (const InkStrokePtr& s : raster_->strokes) drawn.insert(s.get());
  InkStrokeList added;
  for (const InkStrokePtr& s : shown)
    if (!drawn.contains(s.get())) added.append(s);
  return added;
}

void PageCanvas::_landRaster(quint64 id, RasterLayers made) {
  if (!raster_ || raster_->id != id) return;
  Raster done = std::move(*raster_);
  raster_.reset();
  // The list of the strokes drawn may hold the last references to many: it is let go on a pool thread.
  const auto letGo = qScopeGuard([&done] { uncaught::launch(off_thread::release(std::move(done.strokes))); });
  if (made.ink.isNull()) return;
  made.ink.setDevicePixelRatio(done.scale);
  inkImage_ = std::move(made.ink);
  // The flat picture made with it, where the layers it was made from are still those shown.
  if (!made.flat.isNull() && made.paper.cacheKey() == paperImage_.cacheKey() &&
      made.text.cacheKey() == textImage_.cacheKey() && made.flat.size() == inkImage_.size()) {
    flat_ = std::move(made.flat);
    flatPaperKey_ = paperImage_.cacheKey();
    flatTextKey_ = textImage_.cacheKey();
    flatInkKey_ = inkImage_.cacheKey();
    _holdFlat();
  }
  bakedSize_ = done.size;
  bakePartial_ = false;
  bakeFresh_ = QRegion();
  // What changed while the raster ran: the strokes it drew that are gone or hidden, and those added.
  const bool unchanged =
      erased_.isEmpty() && selection_.lifted().isEmpty() && ink_.strokes().list() == done.strokes;
  const InkStrokeList shown = unchanged ? done.strokes : _shownStrokes();
  QList<QRectF> changed;
  bool again = false;
  if (!unchanged && shown != done.strokes) {
    std::unordered_set<const InkStroke*> now, drawn;
    for (const InkStrokePtr& s : shown) now.insert(s.get());
    for (const InkStrokePtr& s : done.strokes) drawn.insert(s.get());
    InkStrokeList kept;
    for (const InkStrokePtr& s : done.strokes)
      if (now.contains(s.get()))
        kept.append(s);
      else
        changed.append(ink::strokeBounds(s));
    InkStrokeList keptNow;
    for (const InkStrokePtr& s : shown)
      if (drawn.contains(s.get()))
        keptNow.append(s);
      else
        changed.append(ink::strokeBounds(s));
    // Strokes that changed places, or many changes: the page is rastered anew.
    again = kept != keptNow || changed.size() > kRedrawnAfterRaster;
  }
  if (again) {
    // The image landed shows until the next one does.
    _startRaster(pageSize(), bakeScale(pageSize(), devicePixelRatioF()));
    update();
    return;
  }
  for (const QRectF& area : changed) _redrawPixels(_pixelsOf({area}, done.scale), done.scale);
  const bool whole = erased_.isEmpty() && selection_.lifted().isEmpty();
  baked_ = whole ? ink_.strokes().list() : InkStrokeList();
  if (whole && !ink_.strokes().isEmpty()) InkBakeCache::remember(inkImage_, baked_, done.size);
  if (bakedSize_ != pageSize()) _wantViewBake(pageSize());
  update();
}

QRegion PageCanvas::_pixelsOf(const QList<QRectF>& areas, double scale) const {
  // One rectangle round them all: a clip of one rectangle paints much faster than one of many.
  const double unit = scale * params_.pageWidth;
  if (areas.isEmpty()) return {};
  QRectF area = areas.front();
  for (const QRectF& a : areas) area = ink::unite(area, a);
  return QRectF(area.topLeft() * unit, area.size() * unit).adjusted(-2, -2, 2, 2).toAlignedRect() &
         inkImage_.rect();
}

void PageCanvas::_redrawPixels(const QRegion& pixels, double scale) {
  const double unit = scale * params_.pageWidth;
  const QRectF box = pixels.boundingRect();
  const QRectF area(box.topLeft() / unit, box.size() / unit);
  InkStrokeList touching;
  for (int i : ink_.meeting(area))
    if (!erased_.contains(i) && !selection_.lifted().contains(i)) touching.append(ink_.strokes()[i]);
  const qint64 before = inkImage_.cacheKey();
  {
    BakePainter c(inkImage_, pixels, scale);
    c.clear(pixels);
    ink::paintInk(*c.painter, touching, params_.pageWidth, nullptr, true);
  }
  _flatFollows(before, pixels);
  if (!bakePartial_) return;
  // The redrawn pixels are done; the band under way is drawn again without them.
  bakeDone_ += pixels;
  bandList_.clear();
  bandOrder_.clear();
  bandNext_ = -1;
}

void PageCanvas::_bakeOn(const InkStrokePtr& stroke) {
  // A see-through stroke is drawn under the ink already there.
  if (!_bakeInPlace()) {
    inkDirty_ = true;
    update();
    return;
  }
  const QRectF b = ink::strokeBounds(stroke);
  if (bakePartial_) {
    // Where the slices have not reached, or over a band under way, the stroke is drawn with the ink
    // around it, in its place among the strokes.
    const double scale = inkImage_.devicePixelRatio();
    _redrawPixels(_pixelsOf({b}, scale), scale);
  } else {
    const qint64 before = inkImage_.cacheKey();
    {
      QPainter c(&inkImage_);
      c.setRenderHint(QPainter::Antialiasing);
      ink::paintInk(c, {stroke}, params_.pageWidth, nullptr, true);
    }
    const double scale = inkImage_.devicePixelRatio();
    _flatFollows(before, _pixelsOf({b}, scale));
  }
  if (!bakePartial_ && erased_.isEmpty() && selection_.lifted().isEmpty()) {
    baked_ = ink_.strokes().list();
    InkBakeCache::remember(inkImage_, ink_.strokes().list(), pageSize());
  }
  const double w = params_.pageWidth;
  update(QRectF(b.topLeft() * w, b.size() * w).adjusted(-2, -2, 2, 2).toAlignedRect() |
         liveDirty_.toAlignedRect());
}
