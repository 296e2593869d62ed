#include "sketch_model/page_image_cache.h"

#include <QtCore/QBuffer>
#include <QtCore/QHash>
#include <QtGui/QImageReader>
#include <algorithm>
#include <list>

#include "base/clock.h"
#include "base/picture_scale.h"
#include "base/service_resets.h"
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

struct Failure {
  qint64 retryAtMs;
  qint64 waitMs;
};

struct CacheState {
  HeldList held;
  // List iterators survive splicing and the removal of other entries, so they can be kept here.
  QHash<QString, HeldList::iterator> index;
  // Sum of sizeInBytes() over held; each change to the list has to adjust it.
  qint64 bytes = 0;
  QHash<QString, SharedTask<std::optional<QImage>>> loading;  // by id and size step
  // By id alone, so a failure at one size holds back loads at the others.
  QHash<QString, Failure> failures;
  Notifier revision;
  quint64 epoch = 0;  // counts the resets
};

CacheState& state() {
  static CacheState s;
  return s;
}

// The longer side a load decodes to; 0 for the image's own size.
int stepOf(QSize shown) {
  if (shown.isEmpty()) return 0;
  const int longer = std::max(shown.width(), shown.height());
  // Rounds up: 300 gives 555 / 256 = 2 steps, 512 pixels, while 256 stays 256.
  return (longer + SketchImageCache::kSizeStep - 1) / SketchImageCache::kSizeStep *
         SketchImageCache::kSizeStep;
}

bool bigEnough(const Held& held, QSize shown) {
  if (held.whole) return true;
  const int step = stepOf(shown);
  // Compared with the step, not with shown: an image scaled to 512 serves requests up to 512, and
  // 513 asks for 768. Step 0 needs a whole image.
  return step > 0 && std::max(held.image.width(), held.image.height()) >= step;
}

void touch(HeldList::iterator it) {
  CacheState& s = state();
  s.held.splice(s.held.end(), s.held, it);
}

void hold(const QString& id, const QImage& image, bool whole) {
  CacheState& s = state();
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

void failed(const QString& id) {
  CacheState& s = state();
  const auto previous = s.failures.constFind(id);
  // Successive failures wait 2, 4, 8, 16, 32, 64 and then 120 seconds.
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
  const bool whole = step <= 0 || !natural.isValid() || std::max(natural.width(), natural.height()) <= step;
  // A picture with a colour map is read whole and scaled in full colour: the reader's own scaling of a
  // 1-bit picture keeps one bit a pixel and drops its colours.
  const QImage::Format format = reader.imageFormat();
  const bool colourMap =
      format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
  const bool readSmall = !whole && !colourMap;
  if (readSmall) reader.setScaledSize(natural.scaled(step, step, Qt::KeepAspectRatio));
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (!whole && !readSmall) image = picture_scale::scaled(image, QSize(step, step), Qt::KeepAspectRatio);
  return std::make_pair(std::move(image), whole);
}

QCoro::Task<std::optional<QImage>> loadNow(QString id, int step) {
  const quint64 epoch = state().epoch;
  std::optional<QByteArray> bytes;
  try {
    bytes = co_await SketchImageCache::read(id);
  } catch (const std::exception&) {
    bytes.reset();
  }
  // A reset meanwhile (tests) forgot this load: its result goes nowhere.
  if (epoch != state().epoch) co_return std::nullopt;
  auto decoded = bytes ? decode(*bytes, step) : std::nullopt;
  CacheState& s = state();
  s.loading.remove(id + u'@' + QString::number(step));
  if (!decoded) {
    failed(id);
    co_return std::nullopt;
  }
  s.failures.remove(id);
  hold(id, decoded->first, decoded->second);
  // Comes after hold(), so that a listener asking cached() finds the new image.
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
  if (auto image = cached(mediaId, shown)) co_return image;
  CacheState& s = state();
  if (const auto failure = s.failures.constFind(mediaId);
      failure != s.failures.cend() && Clock::monotonicMs() < failure->retryAtMs)
    co_return std::nullopt;
  const int step = stepOf(shown);
  const QString key = mediaId + u'@' + QString::number(step);
  if (const auto pending = s.loading.constFind(key); pending != s.loading.cend()) {
    // A copy, because loadNow() removes the table's entry before this wait ends.
    const SharedTask<std::optional<QImage>> shared = *pending;
    co_return co_await shared;
  }
  // May run to its end right here; its removal from loading then comes before any insert, and an
  // entry added afterwards would stay.
  const SharedTask<std::optional<QImage>> started(loadNow(mediaId, step));
  // A load that finished at once has nothing left to share.
  if (!started.isDone()) s.loading.insert(key, started);
  co_return co_await started;
}

std::optional<QImage> SketchImageCache::cached(const QString& mediaId, QSize shown) {
  CacheState& s = state();
  const auto it = s.index.constFind(mediaId);
  if (it == s.index.cend() || !bigEnough(**it, shown)) return std::nullopt;
  touch(*it);
  return (*it)->image;
}

Notifier& SketchImageCache::revision() { return state().revision; }

qint64 SketchImageCache::bytesHeld() { return state().bytes; }

void SketchImageCache::reset() {
  CacheState& s = state();
  s.held.clear();
  s.index.clear();
  s.bytes = 0;
  s.loading.clear();
  s.failures.clear();
  // A load still waiting then returns without touching the tables, where a newer load may already
  // stand under the same key.
  ++s.epoch;
  read = readMedia;
  budgetBytes = kDefaultBudgetBytes;
}

namespace {
[[maybe_unused]] const bool joinedSketchImageCacheResets =
    ServiceResets::join("SketchImageCache", &SketchImageCache::reset);
}  // namespace
