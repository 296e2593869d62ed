/*
 * Paints a PDF page from two layers: a bitmap of the whole page and, over it, a patch rendered for
 * the visible part. Construction and parameter changes ask the cache for the base and start a
 * delay timer, whose callback decides whether a patch is needed. Results arrive in coroutines that
 * hold only a weak reference to the object, so one that comes after destruction is dropped. Patch
 * results must also match a generation number, and scaled copies must match the base they were
 * made from. Painting uses whatever has arrived and itself starts the worker that scales a base of
 * the wrong size.
 */
#include "screens/sketch/canvas/pdf_background.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QtEndian>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>

#include "base/uncaught.h"

namespace {

// The first factor is widened before the multiplication, so 50,000 by 50,000 pixels gives
// 2,500,000,000 instead of overflowing 32 bits.
qint64 areaOf(const PdfPixelRegion& region) { return qint64(region.width) * region.height; }

// Reads four bytes without a length check, so the caller must first know that they are there.
qint32 le32At(const QByteArray& bytes, int at) { return qFromLittleEndian<qint32>(bytes.constData() + at); }

// The cache's own BMP form: a 54-byte header, then 32-bit top-down pixels, opaque (a page is drawn on
// white, a scan is a JPEG): wrapped as such, so that painting one is a copy of its rows, not a blend.
QImage wrapBmp(const QByteArray& bytes) {
  // The length is tested first because the header reads after it rely on it.
  if (bytes.size() < pdf_js_io::kBmpHeaderSize || le32At(bytes, 10) != pdf_js_io::kBmpHeaderSize) return {};
  const int width = le32At(bytes, 18);
  // A top-down BMP stores its height negated: -1414 becomes 1414. A bottom-up file turns negative
  // here and is refused below, which leaves it to Qt's decoder in _decode.
  const int height = -le32At(bytes, 22);
  const int bits = qFromLittleEndian<quint16>(bytes.constData() + 28);
  if (bits != 32 || width <= 0 || height <= 0) return {};
  // Widened before multiplying. A page of 1000 by 1414 needs 5,656,000 bytes after the header; a
  // truncated file is refused, as the image would read past its end.
  if (bytes.size() < pdf_js_io::kBmpHeaderSize + qsizetype(width) * height * 4) return {};
  // The image reads the pixels in place and keeps the bytes alive while it lives.
  auto* kept = new QByteArray(bytes);
  const auto* pixels = reinterpret_cast<const uchar*>(kept->constData() + pdf_js_io::kBmpHeaderSize);
  // Rows of 32-bit pixels need no padding, hence the stride of width * 4. Qt runs the cleanup
  // function when the last image sharing these pixels goes, which frees the held byte array.
  return QImage(
      pixels, width, height, width * 4, QImage::Format_RGB32,
      [](void* held) { delete static_cast<QByteArray*>(held); }, kept);
}

}  // namespace

PdfBackground::PdfBackground(QWidget* page, Params params, std::function<void()> repaint)
    : page_(page),
      params_(std::move(params)),
      repaint_(std::move(repaint)),
      self_(std::make_shared<PdfBackground*>(this)) {
  patchTimer_.setCallback([this] { _refreshPatch(); });
  // With a bitmap in the cache this calls repaint_ before the constructor returns, so the callback
  // must cope with that.
  _request();
  _schedulePatch();
}

PdfBackground::~PdfBackground() {
  // Goes first, so that a wait resuming from here on fails to lock its weak pointer and leaves the
  // members alone.
  self_.reset();
  patchTimer_.stop();
  _release();
  _dropPatch();
}

QImage PdfBackground::_decode(const QByteArray& bytes) {
  if (pdf_js_io::_isBmp(bytes)) {
    QImage wrapped = wrapBmp(bytes);
    if (!wrapped.isNull()) return wrapped;
  }
  QImage image;
  if (!image.loadFromData(bytes)) return {};
  return image;
}

// Regions are comparable only at the same full page size, since their pixels differ at another
// zoom. Shared edges count as inside: left 100, width 400 holds left 150, width 350, as both end
// at 500.
bool PdfBackground::contains(const PdfPixelRegion& outer, const PdfPixelRegion& inner) {
  return outer.fullWidth == inner.fullWidth && outer.fullHeight == inner.fullHeight &&
         inner.left >= outer.left && inner.top >= outer.top &&
         inner.left + inner.width <= outer.left + outer.width &&
         inner.top + inner.height <= outer.top + outer.height;
}

double PdfBackground::devicePixelRatio() const { return page_ ? page_->devicePixelRatioF() : 1.0; }

// ---- the base bitmap ----

void PdfBackground::_release() {
  if (pageHandle_) pageHandle_->release();
  pageHandle_.reset();
}

void PdfBackground::showBase(const QByteArray& bytes, bool settled) {
  QImage image = _decode(bytes);
  // Bytes that cannot be decoded leave the previous bitmap and settled_ as they were.
  if (image.isNull()) return;
  baseWidth_ = image.width();
  base_ = std::move(image);
  settled_ = settled;
  if (repaint_) repaint_();
}

void PdfBackground::_request() {
  _release();
  // Noted before the cache is asked, so that setParams can tell a later change of the revision and
  // ask again while the base is unsettled.
  revisionSeen_ = PdfCache::mediaRevision.value();
  if (std::optional<QByteArray> full = PdfCache::cachedShown(params_.pdfId, params_.page, params_.width)) {
    showBase(*full, true);
    // settled_ is false whenever this method is entered, so it is true here only if the cached
    // bytes could be decoded. Otherwise the render is requested as usual.
    if (settled_) return;
  }
  // A thumbnail only fills an empty page; it never replaces a bitmap already shown, even one of
  // another width.
  if (base_.isNull()) {
    if (std::optional<QByteArray> thumb = PdfCache::cached(params_.pdfId, params_.page, params_.width, true))
      showBase(*thumb, false);
  }
  // No thumbnail is rendered for the wait: it would cost nearly what the page costs, beside it.
  pageHandle_ = PdfCache::requestShown(params_.pdfId, params_.page, params_.width, params_.aspect);
  awaitBase(*pageHandle_);
}

void PdfBackground::awaitBase(PdfRenderHandle handle) {
  // Captures nothing and takes all it needs as parameters: the coroutine frame keeps those across
  // the wait, while captures would go with the closure when awaitBase returns.
  auto arrives = [](std::weak_ptr<PdfBackground*> self, PdfRenderHandle waited) -> QCoro::Task<> {
    QCoro::Task<std::optional<QByteArray>> future = waited.future();
    const std::optional<QByteArray> bytes = co_await std::move(future);
    const std::shared_ptr<PdfBackground*> alive = self.lock();
    if (!alive || !bytes) co_return;
    (*alive)->showBase(*bytes, true);
  };
  uncaught::launch(arrives(self_, std::move(handle)));
}

void PdfBackground::setParams(Params params) {
  const Params old = std::exchange(params_, std::move(params));
  // Another page: nothing shown so far may stay, so both layers are emptied, and the repaint shows
  // white if the cache had nothing.
  if (old.pdfId != params_.pdfId || old.page != params_.page) {
    base_ = QImage();
    baseWidth_ = 0;
    settled_ = false;
    _dropPatch();
    _request();
    if (repaint_) repaint_();
  } else if (PdfCache::bucketFor(false, old.width) != PdfCache::bucketFor(false, params_.width) ||
             PdfCache::shownWidth(params_.width) > baseWidth_ + 1) {
    // The bitmap is from another width bucket or too narrow, with one pixel allowed for rounding.
    // It stays on show, stretched, until the new one arrives.
    settled_ = false;
    _request();
  } else if (!settled_ && PdfCache::mediaRevision.value() != revisionSeen_) {
    _request();
  }
  _schedulePatch();
}

// ---- the patch ----

void PdfBackground::_schedulePatch() { patchTimer_.start(kPatchDelayMs); }

void PdfBackground::_dropPatch() {
  // Makes awaitPatch discard a render still under way, whatever its handle yields after the
  // release.
  ++patchGeneration_;
  if (patchHandle_) patchHandle_->release();
  patchHandle_.reset();
  pendingRegion_.reset();
  patch_ = QImage();
  patchRegion_.reset();
}

std::optional<std::pair<PdfPixelRegion, PdfPixelRegion>> PdfBackground::_visibleRegion() const {
  QWidget* page = page_;
  if (!page || !page->isVisible()) return std::nullopt;
  QWidget* window = page->window();
  const QSizeF size(params_.width, params_.width * params_.aspect);
  // Written as negated comparisons so that NaN is refused as well as zero and negative sizes.
  if (!(size.width() > 0) || !(size.height() > 0)) return std::nullopt;
  const double r = devicePixelRatio();
  const QRectF pageRect(QPointF(page->mapTo(window, QPoint(0, 0))), size);
  QRectF visible = pageRect & QRectF(window->rect());
  // Every enclosing view clips what it shows of the page.
  for (QWidget* around = page->parentWidget(); around && around != window; around = around->parentWidget())
    visible &= QRectF(QPointF(around->mapTo(window, QPoint(0, 0))), QSizeF(around->size()));
  if (visible.width() < 1 || visible.height() < 1) return std::nullopt;
  const int fullWidth = int(std::lround(pageRect.width() * r));
  const int fullHeight = int(std::lround(pageRect.height() * r));
  if (fullWidth <= 0 || fullHeight <= 0) return std::nullopt;
  // The scale comes from the rounded size, not from r, so that the page's far edge falls on the
  // last pixel. A width of 333.3 at ratio 1.5 gives 499.95, rounded to 500, and a scale of 500 /
  // 333.3.
  const double sx = fullWidth / pageRect.width();
  const double sy = fullHeight / pageRect.height();
  const auto regionOf = [&](const QRectF& rect) {
    const auto edge = [](double v, double scale, int full, bool up) {
      // Near edges round down and far edges up, so partly covered pixels are included: 10.4 to
      // 20.2 at scale 2 becomes 20 to 41, a width of 21. The clamp keeps the region on the page.
      return std::clamp(int(up ? std::ceil(v * scale) : std::floor(v * scale)), 0, full);
    };
    const int left = edge(rect.left() - pageRect.left(), sx, fullWidth, false);
    const int top = edge(rect.top() - pageRect.top(), sy, fullHeight, false);
    const int right = edge(rect.right() - pageRect.left(), sx, fullWidth, true);
    const int bottom = edge(rect.bottom() - pageRect.top(), sy, fullHeight, true);
    return PdfPixelRegion{fullWidth, fullHeight, left, top, right - left, bottom - top};
  };
  const PdfPixelRegion shown = regionOf(visible);
  // The limit itself still passes: 4096 by 3072 is exactly 12,582,912 pixels.
  if (shown.width <= 0 || shown.height <= 0 || areaOf(shown) > kMaxPatchPixels) return std::nullopt;
  const QRectF around = visible.adjusted(-kPatchMargin, -kPatchMargin, kPatchMargin, kPatchMargin) & pageRect;
  PdfPixelRegion wanted = regionOf(around);
  // The margin is given up when it alone breaks the limit; the visible part has already passed it.
  if (areaOf(wanted) > kMaxPatchPixels) wanted = shown;
  return std::make_pair(shown, wanted);
}

void PdfBackground::_refreshPatch() {
  if (!page_) return;
  const auto regions = _visibleRegion();
  if (!regions) {
    // Repaints only if there was something to drop.
    if (patchRegion_ || pendingRegion_) {
      _dropPatch();
      if (repaint_) repaint_();
    }
    return;
  }
  const auto& [shown, wanted] = *regions;
  // A shown patch is drawn again where the page now lies.
  if (!patch_.isNull() && repaint_) repaint_();
  // The patch on show still covers the view, so a request under way, perhaps for a place since
  // scrolled away from, is cancelled.
  if (patchRegion_ && contains(*patchRegion_, shown)) {
    ++patchGeneration_;
    if (patchHandle_) patchHandle_->release();
    patchHandle_.reset();
    pendingRegion_.reset();
    return;
  }
  // A render under way that will cover the view is left to finish; small scrolls within its margin
  // do not restart it.
  if (pendingRegion_ && contains(*pendingRegion_, shown)) return;
  // A settled base as wide as the page's device pixels, give or take one, is already as sharp as a
  // patch would be.
  if (settled_ && std::abs(baseWidth_ - shown.fullWidth) <= 1) {
    if (patchRegion_ || pendingRegion_) {
      _dropPatch();
      if (repaint_) repaint_();
    }
    return;
  }
  // Outdates the earlier request before the new one starts. The old patch stays in place until the
  // new one has been decoded.
  const int generation = ++patchGeneration_;
  if (patchHandle_) patchHandle_->release();
  pendingRegion_ = wanted;
  patchHandle_ = PdfCache::requestRegion(params_.pdfId, params_.page, wanted);
  awaitPatch(*patchHandle_, generation, wanted);
}

void PdfBackground::awaitPatch(PdfRenderHandle handle, int generation, PdfPixelRegion region) {
  auto arrives = [](std::weak_ptr<PdfBackground*> self, PdfRenderHandle waited, int started,
                    PdfPixelRegion asked) -> QCoro::Task<> {
    QCoro::Task<std::optional<QByteArray>> future = waited.future();
    const std::optional<QByteArray> bytes = co_await std::move(future);
    const std::shared_ptr<PdfBackground*> alive = self.lock();
    if (!alive) co_return;
    PdfBackground* background = *alive;
    // Must come before the resets below, which would otherwise clear the handle and region of a
    // newer request.
    if (background->patchGeneration_ != started) co_return;
    background->patchHandle_.reset();
    background->pendingRegion_.reset();
    QImage image = bytes ? _decode(*bytes) : QImage();
    // On failure the request is already cleared, so a later refresh can ask again, and the earlier
    // patch is kept.
    if (image.isNull()) co_return;
    background->patch_ = std::move(image);
    background->patchRegion_ = asked;
    if (background->repaint_) background->repaint_();
  };
  uncaught::launch(arrives(self_, std::move(handle), generation, region));
}

// ---- painting ----

bool PdfBackground::patchShown() const {
  if (patch_.isNull() || !patchRegion_) return false;
  if (base_.isNull()) return true;
  if (patchRegion_->fullWidth == int(std::lround(params_.width * devicePixelRatio()))) return true;
  // A patch from another zoom is shown only if it is no coarser than the base: with a full width
  // of 800 it covers a base 700 wide but not one 1200 wide.
  return baseWidth_ <= patchRegion_->fullWidth + 1;
}

void PdfBackground::paint(QPainter& painter) {
  const QSizeF size(params_.width, params_.width * params_.aspect);
  const double r = devicePixelRatio();
  const QSize device(int(std::lround(size.width() * r)), int(std::lround(size.height() * r)));
  // Drawn at the page's pixels (its height may round the other way): its rows copied as they are, one to
  // each row of the page's pixels, and only the row it may leave white filled.
  if (!base_.isNull() && base_.width() == device.width() && std::abs(base_.height() - device.height()) <= 1) {
    // With a base of 1414 rows on a page of 1415 device rows, 1414 are copied and the last is
    // filled white.
    const int rows = std::min(base_.height(), device.height());
    painter.drawImage(QRectF(0, 0, base_.width() / r, rows / r), base_, QRectF(0, 0, base_.width(), rows));
    if (rows / r < size.height())
      painter.fillRect(QRectF(0, rows / r, size.width(), size.height() - rows / r), Qt::white);
    if (patchShown()) paintPatch(painter, size);
    return;
  }
  painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
  if (!base_.isNull()) {
    // The copy is valid only for this size and this very bitmap; a new base has another cache key.
    if (scaled_.size() == device && scaledFrom_ == base_.cacheKey()) {
      painter.drawImage(QRectF(QPointF(0, 0), size), scaled_);
    } else {
      // Stretched as it is until its copy at the page's pixels, made on a worker, is ready.
      painter.save();
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRectF(QPointF(0, 0), size), base_);
      painter.restore();
      scaleOffThread(device, r);
    }
  }
  if (patchShown()) paintPatch(painter, size);
}

void PdfBackground::scaleOffThread(QSize device, double ratio) {
  // Painting may come round many times while the worker runs; the same job is not started twice.
  if (scaling_ && scaling_->first == base_.cacheKey() && scaling_->second == device) return;
  scaling_ = std::make_pair(base_.cacheKey(), device);
  auto scale = [](std::weak_ptr<PdfBackground*> self, QImage source, QSize target,
                  double pixelRatio) -> QCoro::Task<> {
    const qint64 from = source.cacheKey();
    const QImage image = source;
    const QSize size = target;
    // Works on its own copies and touches no member, as it runs on another thread while the object
    // may change or go.
    const auto work = [image, size] {
      return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    QFuture<QImage> scaling = QtConcurrent::run(work);
    QImage scaled = co_await scaling;
    const std::shared_ptr<PdfBackground*> alive = self.lock();
    if (!alive) co_return;
    PdfBackground* background = *alive;
    // A result for a replaced base or an outdated size is dropped, and scaling_ is left to the job
    // it now describes.
    if (background->base_.cacheKey() != from || !background->scaling_ ||
        background->scaling_->second != target)
      co_return;
    background->scaling_.reset();
    scaled.setDevicePixelRatio(pixelRatio);
    background->scaled_ = std::move(scaled);
    background->scaledFrom_ = from;
    if (background->repaint_) background->repaint_();
  };
  uncaught::launch(scale(self_, base_, device, ratio));
}

// Needs patchRegion_ to be set, which patchShown() has established for both calls in paint.
void PdfBackground::paintPatch(QPainter& painter, QSizeF size) const {
  const PdfPixelRegion& g = *patchRegion_;
  const double w = size.width(), h = size.height();
  // Maps patch pixels to logical ones as fractions of the page: left 300 of 1200 on a page 600
  // wide lands at 150. This holds at any zoom.
  QRectF dest(g.left * w / g.fullWidth, g.top * h / g.fullHeight, g.width * w / g.fullWidth,
              g.height * h / g.fullHeight);
  const double r = devicePixelRatio();
  painter.save();
  if (page_ && g.fullWidth == int(std::lround(w * r)) && g.fullHeight == int(std::lround(h * r))) {
    // The patch fits the present zoom: it lands exactly on device pixels.
    const QPointF inWindow = page_->mapTo(page_->window(), painter.worldTransform().map(dest.topLeft()));
    const QPointF device = inWindow * r;
    // Moves the corner to the nearest whole device pixel of the window: 100.4 goes to 100, which
    // at ratio 2 is a shift of -0.2 logical pixels.
    const QPointF snapped(std::round(device.x()), std::round(device.y()));
    dest.translate((snapped - device) / r);
    // Sized from the patch's own pixels, so that each covers one device pixel and needs no
    // smoothing, which would blur the text.
    dest.setSize(QSizeF(patch_.size()) / r);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  } else {
    // A patch from another zoom is stretched to fit, so it is smoothed until its replacement
    // arrives.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  }
  painter.drawImage(dest, patch_);
  painter.restore();
}
