/*
 * Loads, decodes and caches images, and paints them cropped in views. A load first tries the held
 * images, then the back-off, then a running load of the same id and size step, and only then reads
 * and decodes. A success is held and announced through the revision, at which views still without
 * pixels look in the cache again. The cache is one static state shared by every caller.
 */
#include "screens/sketch/sketch_images.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <QtCore/QBuffer>
#include <QtCore/QHash>
#include <QtGui/QImageReader>
#include <algorithm>
#include <list>

#include "base/clock.h"
#include "base/shared_task.h"
#include "platform/file_io.h"
#include "platform/media_store_io.h"

namespace {

struct Held {
  QString id;
  QImage image;
  bool whole;  // decoded at its own size: big enough for anything
};
using HeldList = std::list<Held>;  // least recently used first

// The last wait is kept so that the next failure can double it.
struct Failure {
  qint64 retryAtMs;
  qint64 waitMs;
};

struct CacheState {
  HeldList held;
  // Iterators into a std::list stay valid when other nodes are moved or erased, so the index needs
  // updating only for the entry that goes.
  QHash<QString, HeldList::iterator> index;
  // The sum of sizeInBytes over held; whatever adds or removes an entry must adjust it.
  qint64 bytes = 0;
  QHash<QString, SharedTask<std::optional<QImage>>> loading;  // by id and size step
  QHash<QString, Failure> failures;
  Notifier revision;
};

CacheState& state() {
  static CacheState s;
  return s;
}

// The longer side a load decodes to; 0 for the image's own size.
int stepOf(QSize shown) {
  // A longer side of 300 gives (300 + 255) / 256 * 256 = 512, while exactly 256 stays 256.
  if (shown.isEmpty()) return 0;
  const int longer = std::max(shown.width(), shown.height());
  return (longer + SketchImageCache::kSizeStep - 1) / SketchImageCache::kSizeStep *
         SketchImageCache::kSizeStep;
}

// An image decoded to 512 serves a request for 400 (step 512) but not one for 600 (step 768). Step
// 0 asks for the image's own size, which only a whole one satisfies.
bool bigEnough(const Held& held, QSize shown) {
  if (held.whole) return true;
  const int step = stepOf(shown);
  return step > 0 && std::max(held.image.width(), held.image.height()) >= step;
}

void touch(HeldList::iterator it) {
  CacheState& s = state();
  // Relinks the node at the most recently used end; no pixels are copied and the index's iterator
  // still holds.
  s.held.splice(s.held.end(), s.held, it);
}

void hold(const QString& id, const QImage& image, bool whole) {
  CacheState& s = state();
  // An older decode of the same id goes first, so an id has one entry and its bytes are counted
  // once. The size is read before the node is erased.
  if (const auto it = s.index.constFind(id); it != s.index.cend()) {
    s.bytes -= (*it)->image.sizeInBytes();
    s.held.erase(*it);
    s.index.erase(it);
  }
  s.held.push_back({id, image, whole});
  s.index.insert(id, std::prev(s.held.end()));
  s.bytes += image.sizeInBytes();
  // The newest image stays even when it alone is over the budget.
  while (s.bytes > SketchImageCache::budgetBytes && s.held.size() > 1) {
    s.bytes -= s.held.front().image.sizeInBytes();
    s.index.remove(s.held.front().id);
    s.held.pop_front();
  }
}

// Repeated failures wait 2, 4, 8, 16, 32, 64 and then 120 seconds.
void failed(const QString& id) {
  CacheState& s = state();
  const auto previous = s.failures.constFind(id);
  const qint64 wait = previous == s.failures.cend()
                          ? SketchImageCache::kFirstRetryMs
                          : std::min(previous->waitMs * 2, SketchImageCache::kLastRetryMs);
  s.failures.insert(id, {Clock::monotonicMs() + wait, wait});
}

// Decodes to fit a square of `step` pixels, or at the image's own size.
std::optional<std::pair<QImage, bool>> decode(const QByteArray& bytes, int step) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize natural = reader.size();
  bool whole = true;
  // A 4000 by 3000 image at step 512 decodes to 512 by 384. When the reader can't tell the size,
  // the image is decoded whole.
  if (step > 0 && natural.isValid() && std::max(natural.width(), natural.height()) > step) {
    reader.setScaledSize(natural.scaled(step, step, Qt::KeepAspectRatio));
    whole = false;
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return std::make_pair(std::move(image), whole);
}

QCoro::Task<std::optional<QImage>> loadNow(QString id, int step) {
  std::optional<QByteArray> bytes;
  try {
    // A read that throws counts as missing bytes, so the code below still removes the loading
    // entry and starts the back-off.
    bytes = co_await SketchImageCache::read(id);
  } catch (const std::exception&) {
    bytes.reset();
  }
  auto decoded = bytes ? decode(*bytes, step) : std::nullopt;
  CacheState& s = state();
  // Must be built like the key in load, or finished loads would stay in the table.
  s.loading.remove(id + u'@' + QString::number(step));
  if (!decoded) {
    failed(id);
    co_return std::nullopt;
  }
  s.failures.remove(id);
  hold(id, decoded->first, decoded->second);
  // Comes after hold, so that listeners already find the image in the cache.
  s.revision.notify();
  co_return decoded->first;
}

QCoro::Task<std::optional<QByteArray>> readMedia(QString id) {
  const QString path = co_await MediaStore::fileForKey(id);
  co_return file_io::readAll(path);
}

}  // namespace

std::function<QCoro::Task<std::optional<QByteArray>>(QString)> SketchImageCache::read = readMedia;
qint64 SketchImageCache::budgetBytes = SketchImageCache::kDefaultBudgetBytes;

QCoro::Task<std::optional<QImage>> SketchImageCache::load(QString mediaId, QSize shown) {
  // Held images are tried before the back-off, so an earlier failure doesn't hide one that is big
  // enough. The back-off itself goes by id, whatever the size.
  if (auto image = cached(mediaId, shown)) co_return image;
  CacheState& s = state();
  if (const auto failure = s.failures.constFind(mediaId);
      failure != s.failures.cend() && Clock::monotonicMs() < failure->retryAtMs)
    co_return std::nullopt;
  const int step = stepOf(shown);
  const QString key = mediaId + u'@' + QString::number(step);
  if (const auto pending = s.loading.constFind(key); pending != s.loading.cend()) {
    // Copied out of the table because loadNow removes the entry while this coroutine waits, which
    // would leave the iterator dangling.
    const SharedTask<std::optional<QImage>> shared = *pending;
    co_return co_await shared;
  }
  // If the load finishes at once, its removal from the table has already run, and an entry
  // inserted afterwards would stay.
  const SharedTask<std::optional<QImage>> started(loadNow(mediaId, step));
  // A load that finished at once has nothing left to share.
  if (!started.isDone()) s.loading.insert(key, started);
  co_return co_await started;
}

std::optional<QImage> SketchImageCache::cached(const QString& mediaId, QSize shown) {
  CacheState& s = state();
  const auto it = s.index.constFind(mediaId);
  if (it == s.index.cend() || !bigEnough(**it, shown)) return std::nullopt;
  // Looking an image up counts as use and puts off its eviction.
  touch(*it);
  return (*it)->image;
}

Notifier& SketchImageCache::revision() { return state().revision; }

qint64 SketchImageCache::bytesHeld() { return state().bytes; }

// The revision is left alone, so existing listeners stay registered.
void SketchImageCache::reset() {
  CacheState& s = state();
  s.held.clear();
  s.index.clear();
  s.bytes = 0;
  s.loading.clear();
  s.failures.clear();
  read = readMedia;
  budgetBytes = kDefaultBudgetBytes;
}

namespace sketch_images {

// A 100 by 60 image gets 4.8; from a shorter side of 125 on, the radius stays 10.
double sketchImageRadius(QSizeF size) { return std::min(0.08 * std::min(size.width(), size.height()), 10.0); }

QRectF croppedSource(QSize imageSize, const std::array<double, 4>& crop) {
  const double iw = imageSize.width(), ih = imageSize.height();
  const QRectF source(QPointF(crop[0] * iw, crop[1] * ih), QPointF(iw * (1 - crop[2]), ih * (1 - crop[3])));
  return source.left() < source.right() && source.top() < source.bottom() ? source : QRectF();
}

void paintCroppedImage(QPainter& canvas, const QImage& image, const std::array<double, 4>& crop,
                       const QRectF& target) {
  const QRectF source = croppedSource(image.size(), crop);
  if (source.isEmpty() || target.isEmpty()) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath rounded;
  const double radius = sketchImageRadius(target.size());
  rounded.addRoundedRect(target, radius, radius);
  // Intersecting keeps a clip the caller has set; the save and restore around it undo clip and
  // hints.
  canvas.setClipPath(rounded, Qt::IntersectClip);
  canvas.drawImage(target, image, source);
  canvas.restore();
}

}  // namespace sketch_images

namespace {

constexpr QRgb kFrameBlue = 0xFF1E88E5;
constexpr QRgb kFrameCrop = 0xFFE58A00;
constexpr QRgb kPlaceholder = 0x11000000;

// An outlined picture: a frame with a sun and a hill, size pixels across.
void paintImageIcon(QPainter& p, QPointF centre, double size) {
  // Inset by 1.5 on each side so the pen's width stays within size: 20 gives a frame of 17.
  const QRectF frame(centre - QPointF(size / 2, size / 2) + QPointF(1.5, 1.5), QSizeF(size - 3, size - 3));
  p.setPen(QPen(QColor(0, 0, 0, 0x66), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame, 2, 2);
  p.drawEllipse(QPointF(frame.left() + frame.width() * 0.33, frame.top() + frame.height() * 0.33), 1.6, 1.6);
  QPolygonF hill{{frame.left(), frame.bottom() - frame.height() * 0.2},
                 {frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.45},
                 {frame.right(), frame.bottom()}};
  p.drawPolyline(hill);
}

}  // namespace

PageImageView::PageImageView(PageImage image, QWidget* parent) : ui::View(parent), image_(std::move(image)) {
  keep(SketchImageCache::revision().listen([this] {
    // Any newly decoded image triggers this, so a view whose own load failed gets another try
    // here.
    if (!pixels_) resolve();
  }));
  resolve();
}

void PageImageView::resolve() {
  // The cache counts device pixels, so the logical size is scaled by the screen's ratio.
  const QSize shown = (QSizeF(size()) * devicePixelRatioF()).toSize();
  if (auto held = SketchImageCache::cached(image_.id, shown)) {
    pixels_ = std::move(held);
    update();
    return;
  }
  // Nobody awaits the load; it delivers through pixels_, and loading_ keeps a second one from
  // starting meanwhile.
  if (!loading_) {
    QCoro::Task<> load = loadPixels();
    Q_UNUSED(load);
  }
}

QCoro::Task<> PageImageView::loadPixels() {
  loading_ = true;
  const QPointer<ui::View> alive = guard();
  const QSize shown = (QSizeF(size()) * devicePixelRatioF()).toSize();
  QCoro::Task<std::optional<QImage>> load = SketchImageCache::load(image_.id, shown);
  std::optional<QImage> loaded = co_await std::move(load);
  // The view may have been destroyed during the wait, so no member may be touched before this
  // test.
  if (!alive) co_return;
  loading_ = false;
  // The revision's listener may have set the pixels already, since loadNow notifies before the
  // load returns.
  if (loaded && !pixels_) {
    pixels_ = std::move(loaded);
    update();
  }
}

void PageImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF area(rect());
  if (pixels_) {
    sketch_images::paintCroppedImage(p, *pixels_, image_.crop, area);
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(kPlaceholder));
  p.drawRoundedRect(area, 8, 8);
  paintImageIcon(p, area.center(), 20);
}

PageImageFrame::PageImageFrame(QWidget* parent) : ui::View(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PageImageFrame::set(const QRectF& box, bool cropMode, bool hittable) {
  if (box == box_ && cropMode == cropMode_ && hittable == hittable_) return;
  box_ = box;
  cropMode_ = cropMode;
  hittable_ = hittable;
  // The attribute is the reverse of hittable; the constructor sets it to match the initial false.
  setAttribute(Qt::WA_TransparentForMouseEvents, !hittable);
  update();
}

void PageImageFrame::paintEvent(QPaintEvent*) {
  if (box_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(cropMode_ ? kFrameCrop : kFrameBlue), 2));
  p.setBrush(Qt::NoBrush);
  // The same radius as the painted image's, so that the frame follows its rounded corners.
  const double radius = sketch_images::sketchImageRadius(box_.size());
  p.drawRoundedRect(box_, radius, radius);
}
