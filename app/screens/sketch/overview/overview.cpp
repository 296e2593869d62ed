/*
 * Loads, caches and paints the small picture of one page. The PageThumb constructor starts loads
 * of the page text, the PDF picture and the stroke stamp, which may finish in any order. Ink needs
 * both the stamp and a widget size, so whichever comes second lets _bakeInk go ahead; it asks
 * ThumbInk::get, which serves the image from the shared cache, joins a bake under way or starts
 * one. Coroutines hold a weak pointer to self_ and lock it after a wait before they touch the
 * thumbnail. The results land in members that paintEvent stacks as paper, PDF, ink and text.
 */
#include "screens/sketch/overview/overview.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <algorithm>
#include <cmath>

#include "base/service_resets.h"
#include "base/uncaught.h"
#include "ink/ink.h"
#include "ink/ink_paint.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/sketch/canvas/ink_bake_cache.h"
#include "screens/sketch/canvas/pdf_background.h"
#include "ui/after_frame.h"
#include "ui/theme.h"
#include "ui/ui_idle.h"

// ---- the ink cache ----

namespace {

// Counts four bytes a pixel, so a 240 by 340 image weighs 326400 bytes and about 102 of them fit
// in kBudget.
qint64 bytesOf(const QImage& image) { return qint64(image.width()) * image.height() * 4; }

// The whole image into the whole target, with bilinear filtering.
QImage drawnInto(const QImage& image, QSize target) {
  QImage out(target, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(out.rect()), image);
  return out;
}

}  // namespace

std::optional<QImage> ThumbInk::take(const QString& key) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it)
    if (it->first == key) {
      // A hit moves to the back of the list, which keeps the least recently used at the front;
      // splice relinks the node without copying the image.
      cache_.splice(cache_.end(), cache_, it);
      return cache_.back().second;
    }
  return std::nullopt;
}

void ThumbInk::put(const QString& key, const QImage& image) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it)
    if (it->first == key) {
      // An entry being replaced gives its bytes back first, or bytes_ would count the key twice.
      bytes_ -= bytesOf(it->second);
      cache_.erase(it);
      break;
    }
  cache_.emplace_back(key, image);
  bytes_ += bytesOf(image);
  // The newest entry stays, even alone over the budget.
  while (bytes_ > kBudget && cache_.size() > 1) {
    bytes_ -= bytesOf(cache_.front().second);
    cache_.pop_front();
  }
}

QCoro::Task<std::optional<QImage>> ThumbInk::get(QString key, Make make) {
  if (std::optional<QImage> hit = take(key)) co_return hit;
  if (!pending_.contains(key)) {
    // The key and maker come in as parameters because the coroutine frame keeps copies of those,
    // while the lambda object itself may be gone when the bake resumes. The bakeWith copy also
    // keeps the maker's captures alive while its coroutine runs.
    auto bake = [](QString bakeKey, Make bakeWith) -> QCoro::Task<> {
      try {
        QCoro::Task<std::optional<QImage>> making = bakeWith();
        const std::optional<QImage> image = co_await std::move(making);
        if (image) put(bakeKey, *image);
      } catch (...) {
        // The entry leaves pending_ on failure too, so a later get of the key starts a new bake
        // instead of joining the failed one.
        pending_.remove(bakeKey);
        throw;
      }
      pending_.remove(bakeKey);
    };
    SharedTask<> started(bake(key, make));
    // A bake that finished without suspending has already run its pending_.remove, so inserting it
    // now would leave an entry that nothing takes out.
    if (!started.isDone()) pending_.insert(key, started);
  }
  if (const auto running = pending_.constFind(key); running != pending_.cend()) {
    // Copied out of the hash, since the bake removes its entry before the wait ends.
    const SharedTask<> waiting = *running;
    co_await waiting;
  }
  co_return take(key);
}

QImage ThumbInk::shrink(const QImage& image, QSizeF size, double ratio) {
  const QSize target(std::max(int(std::lround(size.width() * ratio)), 1),
                     std::max(int(std::lround(size.height() * ratio)), 1));
  // Halving in steps keeps detail that one large bilinear reduction would skip: 1000 by 1400 for a
  // 240 by 340 target goes to 500 by 700, then 250 by 350, and the last draw makes 240 by 340.
  QImage working = image;
  while (working.width() >= 2 * target.width() && working.height() >= 2 * target.height())
    working = drawnInto(
        working, QSize(int(std::lround(working.width() / 2.0)), int(std::lround(working.height() / 2.0))));
  QImage out = drawnInto(working, target);
  out.setDevicePixelRatio(ratio);
  return out;
}

void ThumbInk::resetForTests() {
  cache_.clear();
  pending_.clear();
  bytes_ = 0;
}

namespace {
[[maybe_unused]] const bool joinedThumbInkResets = ServiceResets::join("ThumbInk", &ThumbInk::resetForTests);
}  // namespace

// ---- the thumbnail ----

QString PageThumb::inkKey(const QString& docId, const QString& stamp, QSizeF size, double ratio) {
  return docId + u'|' + stamp + u'|' + QString::number(size.width()) + u'x' + QString::number(size.height()) +
         u'@' + QString::number(ratio);
}

QString PageThumb::shownText(const QString& text) {
  static const QRegularExpression marks(QStringLiteral("[*_#]"));
  return QString(text).remove(marks);
}

PageThumb::PageThumb(Fields fields, QWidget* parent)
    : ui::View(parent), fields_(std::move(fields)), self_(std::make_shared<PageThumb*>(this)) {
  // Gathered before the loads start, because a QCoro task runs at once up to its first suspension
  // and _loadText puts the page text in front of these boxes.
  QStringList boxes;
  for (const PageTextBox& box : fields_.settings.texts)
    if (!box.md.trimmed().isEmpty()) boxes.append(box.md);
  text_ = boxes.join(u'\n');
  uncaught::launch(_loadInk());
  uncaught::launch(_loadText());
  _requestPdfThumb();
}

PageThumb::~PageThumb() {
  // Dropped first, so a coroutine that resumes from here on fails to lock its weak pointer.
  self_.reset();
  if (pdfHandle_) pdfHandle_->release();
}

void PageThumb::setFields(Fields fields) {
  fields_ = std::move(fields);
  // Asked again at most once for a media revision, as _requestPdfThumb records the revision it
  // used; without that, repeated calls would repeat the request for a missing PDF.
  if (pdfThumb_.isNull() && fields_.settings.pdfId && PdfCache::mediaRevision.value() != mediaRev_)
    _requestPdfThumb();
  update();
}

double PageThumb::ratio() const { return std::min(devicePixelRatioF(), kMaxRatio); }

QCoro::Task<> PageThumb::_loadText() {
  const std::weak_ptr<PageThumb*> self = self_;
  const QString doc = fields_.docId;
  const int page = fields_.index;
  const QString text = co_await Repo::sketchPageText(doc, page);
  const std::shared_ptr<PageThumb*> alive = self.lock();
  if (!alive || text.trimmed().isEmpty()) co_return;
  PageThumb* thumb = *alive;
  thumb->text_ = thumb->text_.isEmpty() ? text : text + u'\n' + thumb->text_;
  thumb->update();
}

void PageThumb::_requestPdfThumb() {
  if (pdfHandle_) pdfHandle_->release();
  pdfHandle_.reset();
  mediaRev_ = PdfCache::mediaRevision.value();
  const PageSettings& s = fields_.settings;
  if (!s.pdfId) return;
  PdfRenderHandle handle = PdfCache::request(*s.pdfId, s.pdfPage, kPdfWidth, s.pdfAspect, true);
  if (handle.bytes) {
    // Bytes already at hand need no handle and no update call here: the constructor runs before
    // the first paint, and setFields updates on its own.
    pdfThumb_ = PdfBackground::_decode(*handle.bytes);
    return;
  }
  pdfHandle_ = handle;
  auto arrives = [](std::weak_ptr<PageThumb*> self, PdfRenderHandle waited) -> QCoro::Task<> {
    QCoro::Task<std::optional<QByteArray>> future = waited.future();
    const std::optional<QByteArray> bytes = co_await std::move(future);
    const std::shared_ptr<PageThumb*> alive = self.lock();
    if (!alive || !bytes) co_return;
    QImage image = PdfBackground::_decode(*bytes);
    if (image.isNull()) co_return;
    (*alive)->pdfThumb_ = std::move(image);
    (*alive)->update();
  };
  uncaught::launch(arrives(self_, handle));
}

QCoro::Task<> PageThumb::_loadInk() {
  const std::weak_ptr<PageThumb*> self = self_;
  const QString doc = fields_.docId;
  const int page = fields_.index;
  co_await UiIdle::yieldSlice();
  if (self.expired()) co_return;
  const QString stamp = co_await Repo::sketchPageStamp(doc, page);
  const std::shared_ptr<PageThumb*> alive = self.lock();
  // A page without strokes gets no ink and is never read.
  if (!alive || stamp.startsWith(QStringLiteral("0:"))) co_return;
  (*alive)->stamp_ = stamp;
  uncaught::launch((*alive)->_bakeInk());
}

void PageThumb::resizeEvent(QResizeEvent* event) {
  ui::View::resizeEvent(event);
  _noteInkSize(QSizeF(size()));
}

void PageThumb::_noteInkSize(QSizeF size) {
  if (!(size.width() > 0) || !(size.height() > 0) || inkSize_ == size) return;
  inkSize_ = size;
  // Ink of the old size is dropped at once and the new bake waits a frame, so several resizes
  // within one frame lead to one bake, of the last size.
  ink_.reset();
  auto later = [](std::weak_ptr<PageThumb*> self) -> QCoro::Task<> {
    co_await ui::afterNextFrame();
    if (const std::shared_ptr<PageThumb*> alive = self.lock()) uncaught::launch((*alive)->_bakeInk());
  };
  uncaught::launch(later(self_));
}

QCoro::Task<> PageThumb::_bakeInk() {
  // Called when the stamp arrives and after a size change; it returns quietly until both are
  // known, and baking_ keeps a second run from starting beside the first.
  if (baking_ || ink_ || !stamp_ || !inkSize_) co_return;
  const std::weak_ptr<PageThumb*> self = self_;
  baking_ = true;
  const QSizeF size = *inkSize_;
  const double r = ratio();
  const QString key = inkKey(fields_.docId, *stamp_, size, r);
  const QString doc = fields_.docId;
  const int page = fields_.index;
  const auto shown = [self] { return !self.expired(); };
  const ThumbInk::Make make = [doc, page, size, r, shown]() -> QCoro::Task<std::optional<QImage>> {
    const QStringList texts = co_await Repo::sketchStrokes(doc, page);
    if (!shown()) co_return std::nullopt;
    const InkStroke::YieldSlice yieldSlice = [] { return UiIdle::yieldSlice(); };
    auto parse = InkStroke::parseSliced(texts, yieldSlice, shown, StrokeIntern::of(doc));
    const std::optional<InkStrokeList> strokes = co_await std::move(parse);
    if (!strokes || strokes->isEmpty() || !shown()) co_return std::nullopt;
    // A page open on the canvas a moment ago was baked there from these very strokes.
    if (const std::optional<QImage> recent = page_canvas::recentInkBake(*strokes))
      co_return ThumbInk::shrink(*recent, size, r);
    co_await UiIdle::yieldSlice();
    if (!shown()) co_return std::nullopt;
    auto baking = ink::bakeInkSliced(*strokes, size, shown, r, yieldSlice);
    std::optional<QImage> image = co_await std::move(baking);
    co_return image;
  };
  QCoro::Task<std::optional<QImage>> first = ThumbInk::get(key, make);
  std::optional<QImage> image = co_await std::move(first);
  // The first get may have joined a bake begun by another thumbnail with the same key, and that
  // one gives none when its thumbnail goes away halfway. While this thumbnail lives it asks once
  // more, now with its own maker unless yet another bake is running.
  if (!image && shown()) {
    QCoro::Task<std::optional<QImage>> again = ThumbInk::get(key, make);
    image = co_await std::move(again);
  }
  const std::shared_ptr<PageThumb*> alive = self.lock();
  if (!alive) co_return;
  PageThumb* thumb = *alive;
  thumb->baking_ = false;
  // If the size changed during the bake, say from 120 by 170 to 160 by 226, the image fits the old
  // size and is not shown; a new run bakes for the current one.
  if (thumb->inkSize_ == size) {
    if (image) {
      thumb->ink_ = std::move(image);
      thumb->update();
    }
    co_return;
  }
  uncaught::launch(thumb->_bakeInk());
}

void PageThumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath corners;
  corners.addRoundedRect(box, 10, 10);
  p.setClipPath(corners);
  const std::optional<QString>& bg = fields_.settings.bg;
  p.fillRect(box, bg ? ink::colorOf(*bg) : QColor::fromRgba(kDefaultPaper));
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!pdfThumb_.isNull()) p.drawImage(box, pdfThumb_);
  if (ink_) p.drawImage(box, *ink_);
  const QString text = shownText(text_);
  if (text.trimmed().isEmpty()) return;
  _paintText(p, text, box.adjusted(kTextInset, kTextInset, -kTextInset, -kTextInset));
}

// Lines kTextLineHeight apart, word-wrapped to the box; where they run past its bottom the last line
// fades out.
void PageThumb::_paintText(QPainter& p, const QString& text, const QRectF& inner) const {
  if (inner.width() <= 0 || inner.height() <= 0) return;
  const QFont font = ui::fontOf(this, kTextSize);
  const double line = kTextSize * kTextLineHeight;
  const qreal ratio = devicePixelRatioF();
  // The text gets its own transparent layer because the fade lowers the alpha of what is already
  // painted; done on p it would also fade the paper, PDF and ink.
  QImage layer((inner.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) return;
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  QPainter c(&layer);
  c.setRenderHint(QPainter::Antialiasing);
  c.setFont(font);
  c.setPen(QColor::fromRgba(kTextColor));
  const QFontMetricsF metrics(font);
  double top = 0;
  bool overflows = false;
  for (const QString& paragraph : text.split(u'\n')) {
    QTextLayout layout(paragraph, font);
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
      row.setLineWidth(inner.width());
      // Each line centred in its own height, as a taller line box spreads its leading.
      row.setPosition(QPointF(0, top + (line - metrics.height()) / 2));
      top += line;
    }
    layout.endLayout();
    layout.draw(&c, QPointF(0, 0));
    if (top > inner.height()) {
      overflows = true;
      break;
    }
  }
  if (overflows) {
    QLinearGradient fade(0, inner.height() - line, 0, inner.height());
    fade.setColorAt(0, Qt::black);
    fade.setColorAt(1, Qt::transparent);
    c.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    c.fillRect(QRectF(0, inner.height() - line, inner.width(), line), fade);
  }
  c.end();
  p.drawImage(inner.topLeft(), layer);
}
