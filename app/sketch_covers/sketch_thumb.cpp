#include "sketch_covers/sketch_thumb.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <algorithm>
#include <cmath>

#include "base/app_dirs.h"
#include "base/off_thread.h"
#include "base/service_resets.h"
#include "pdf/pdf_js_io.h"
#include "platform/file_io.h"
#include "platform/fs_keys.h"
#include "platform/kv_io.h"
#include "platform/storage_io.h"
#include "repo/doc_preview.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "repo/repo_notes.h"
#include "repo/tiles_shown.h"
#include "share/share_models.h"
#include "sketch_covers/cover_file.h"
#include "ui/route.h"
#include "ui/ui_idle.h"

// ---- disk cache ----

namespace {

struct DiskState {
  bool looked = false;
  std::optional<QString> dir;  // none when it cannot be had
  quint64 writes = 0;
};

DiskState& disk() {
  static DiskState s;
  return s;
}

// The directory, looked up (and made) once per process.
std::optional<QString> thumbsDir() {
  DiskState& s = disk();
  if (!s.looked) {
    s.looked = true;
    const QString dir = app_dirs::cacheDir() + QStringLiteral("/qen_thumbs");
    if (QDir().mkpath(dir)) s.dir = dir;
  }
  return s.dir;
}

const char* const kAttachmentsRefreshed = "qen:coverAtts1";

}  // namespace

QString ThumbCache::pathOf(const QString& key) {
  const std::optional<QString> dir = thumbsDir();
  return dir ? *dir + u'/' + fs_keys::boundedFsKey(key) : QString();
}

// The files are read and written on the program's file writer, in the order
// asked, so that a read sees the writes before it; the paths are decided here.
QCoro::Task<> ThumbCache::write(QString key, QByteArray bytes) {
  const std::optional<QString> dir = thumbsDir();
  if (!dir) co_return;
  const QString temp = *dir + QStringLiteral("/#w%1-").arg(++disk().writes) + fs_keys::boundedFsKey(key);
  const QString path = pathOf(key);
  try {
    QCoro::Task<> writing = file_io::writeAtomicOnWriter(path, temp, bytes);
    co_await std::move(writing);
  } catch (...) {
    // A cover that is not written is made again later.
  }
}

QCoro::Task<std::optional<QByteArray>> ThumbCache::read(QString key) {
  if (!thumbsDir()) co_return std::nullopt;
  const QString path = pathOf(key);
  auto bytes = std::make_shared<std::optional<QByteArray>>();
  const std::function<void()> reading = [path, bytes] { *bytes = file_io::readAll(path); };
  try {
    QCoro::Task<> done = file_io::onWriter(reading);
    co_await std::move(done);
  } catch (...) {
    co_return std::nullopt;
  }
  const std::optional<QByteArray> read = *bytes;
  co_return read;
}

QCoro::Task<bool> ThumbCache::has(QString key) {
  if (!thumbsDir()) co_return false;
  const QString path = pathOf(key);
  auto found = std::make_shared<bool>(false);
  const std::function<void()> looking = [path, found] { *found = QFile::exists(path); };
  try {
    QCoro::Task<> done = file_io::onWriter(looking);
    co_await std::move(done);
  } catch (...) {
    co_return false;
  }
  const bool exists = *found;
  co_return exists;
}

QCoro::Task<> ThumbCache::remove(QString key) {
  if (!thumbsDir()) co_return;
  const QString path = pathOf(key);
  const std::function<void()> removing = [path] { file_io::removeFile(path); };
  try {
    QCoro::Task<> done = file_io::onWriter(removing);
    co_await std::move(done);
  } catch (...) {
    // A file that cannot be deleted is written over later.
  }
}

int ThumbCache::pngWidth(const QByteArray& bytes) {
  if (bytes.size() < 24 || !bytes.startsWith("\x89PNG")) return 0;
  const auto b = [&](int i) { return quint32(quint8(bytes[i])); };
  return int(b(16) << 24 | b(17) << 16 | b(18) << 8 | b(19));
}

void ThumbCache::resetForTests() { disk() = DiskState{}; }

// ---- the store ----

namespace {

// Held while the first pass waits for the home's first tiles.
Subscription& firstTilesOnce() {
  static Subscription subscription;
  return subscription;
}

// The bulk pool, its threads made at the lowest priority: covers are drawn behind what the user does.
QThreadPool& coverPool() {
  static const bool lowered = [] {
    off_thread::bulkPool().setThreadPriority(QThread::LowestPriority);
    return true;
  }();
  Q_UNUSED(lowered);
  return off_thread::bulkPool();
}

qint64 bytesOf(const QImage& image) { return qint64(image.width()) * image.height() * 4; }

std::optional<QByteArray> encodePng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
    return std::nullopt;
  return bytes;
}

// A changed page is drawn again with what it holds now, a few times at most; a page that keeps
// changing is left to the next pass.
constexpr int kDrawAttempts = 3;

}  // namespace

bool SketchThumbStore::sharedAsViewer(const QString& id) {
  const std::optional<ShareInfo> share = ShareStore::infoFor(id);
  return share && share->myRole == ShareRole::viewer;
}

int SketchThumbStore::defaultWidth() {
  if (defaultWidth_ == 0) {
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    defaultWidth_ =
        std::clamp(int(std::ceil(storage_io::loadTileExtent() * ratio)), 1, sketch_cover::kFullWidth);
  }
  return defaultWidth_;
}

void SketchThumbStore::bind() {
  if (bound_) return;
  bound_ = true;
  Repo::onDocPurged = [](const QString& id) { remove(id); };
  subscriptions_.push_back(Repo::changes.listenAll(
      doc_change::kRemote, [](const DocChangeBatch& changes) { onDocUpdates(changes); }));
  subscriptions_.push_back(Repo::listenNotices(
      {&Repo::notices.account, &Repo::notices.shares, &Repo::notices.contents}, [] { onActivity(); }));
  subscriptions_.push_back(PdfCache::mediaRevision.listen([](int) { onPdfArrived(); }));
  if (!viewerShare) viewerShare = &SketchThumbStore::sharedAsViewer;
  // The first pass keeps off the way to the home's first tiles.
  static const std::function<void()> scheduleFirst = [] {
    if (!Repo::waitingForTiles()) {
      scheduleBackfill(kFirstBackfillMs);
      return;
    }
    firstTilesOnce() = Repo::tilesShown.listen([](bool shown) {
      if (!shown) return;
      firstTilesOnce().cancel();  // the running call keeps this listener alive
      scheduleBackfill(kFirstBackfillMs);
    });
  };
  if (Repo::ready.value()) {
    scheduleFirst();
  } else {
    // Armed once, when the repository first turns ready; the listener then goes.
    readyOnce_ = Repo::ready.listen([](bool ready) {
      if (!ready) return;
      readyOnce_.cancel();  // the running call keeps this listener alive
      scheduleFirst();
    });
  }
}

std::optional<QImage> SketchThumbStore::memoryCover(const QString& id) {
  for (const auto& [key, image] : mem_)
    if (key == id) return image;
  return std::nullopt;
}

CoverValue& SketchThumbStore::watch(const QString& id, const CoverSource& source) {
  std::optional<QImage> inMemory;
  for (auto it = mem_.begin(); it != mem_.end(); ++it)
    if (it->first == id) {
      inMemory = it->second;
      mem_.splice(mem_.end(), mem_, it);  // the most recent
      break;
    }
  Watched& entry = watched_[id];
  if (!entry.cover) {
    entry.cover = std::make_shared<CoverValue>();
    if (inMemory) entry.cover->set(SketchCover{*inMemory});
  }
  ++entry.count;
  CoverValue& value = *entry.cover;
  hydrate(id, source);
  return value;
}

void SketchThumbStore::unwatch(const QString& id) {
  auto it = watched_.find(id);
  if (it == watched_.end()) return;
  if (it->count <= 1) {
    watched_.erase(it);
    evictUnwatched();
  } else {
    --it->count;
  }
}

void SketchThumbStore::showAt(const QString& id, int width) {
  if (width <= 0) return;
  const int need = std::min(width, sketch_cover::kFullWidth);
  tileWidth_ = need;
  wakeWidthWaiters();
  int& wanted = wanted_[id];
  if (need <= wanted) return;
  wanted = need;
  redrawIfNarrow(id);
}

int SketchThumbStore::widthFor(const QString& id) {
  if (const auto it = wanted_.constFind(id); it != wanted_.constEnd()) return *it;
  return tileWidth_ > 0 ? tileWidth_ : defaultWidth();
}

// A final cover narrower than its tiles now show is drawn again at their width; one under way takes
// the width when it is drawn, and is looked at again when it ends.
void SketchThumbStore::redrawIfNarrow(const QString& id) {
  if (!done_.contains(id) || inflight_.contains(id)) return;
  const std::optional<QImage> shown = memoryCover(id);
  if (!shown || shown->width() >= wanted_.value(id, 0)) return;
  const std::optional<CoverSource> source = srcOf(id);
  if (!source) return;
  done_.remove(id);
  QCoro::Task<> started = start(id, *source, ResolveFlags{true, true, false});
  Q_UNUSED(started);
}

void SketchThumbStore::prefetch(const QString& id, const CoverSource& source) {
  for (auto it = mem_.begin(); it != mem_.end(); ++it)
    if (it->first == id) {
      mem_.splice(mem_.end(), mem_, it);
      return;
    }
  hydrate(id, source);
}

QImage SketchThumbStore::reduced(const QString& id, const QImage& image, int n) {
  if (n < 1) return image;
  Reduced& entry = reduced_[id];
  if (entry.src != image.cacheKey()) entry = Reduced{image.cacheKey(), {}};
  if (auto it = entry.levels.find(n); it != entry.levels.end()) return *it;
  const QImage above = n == 1 ? image : reduced(id, image, n - 1);
  QImage half(std::max(1, above.width() / 2), std::max(1, above.height() / 2),
              QImage::Format_ARGB32_Premultiplied);
  half.fill(Qt::transparent);
  {
    QPainter p(&half);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // cheap filtering, as for a small tile
    p.drawImage(QRectF(half.rect()), above);
  }
  reduced_[id].levels.insert(n, half);
  return half;
}

void SketchThumbStore::remove(const QString& id) {
  mem_.remove_if([&](const auto& entry) { return entry.first == id; });
  reduced_.remove(id);
  done_.insert(id);
  waitDrive_.remove(id);
  unresolved_.remove(id);
  QCoro::Task<> gone = ThumbCache::remove(id);
  Q_UNUSED(gone);
  if (auto it = watched_.find(id); it != watched_.end()) it->cover->set(std::nullopt);
}

QCoro::Task<> SketchThumbStore::whenIdle(bool strict) {
  auto state = std::make_shared<ui::RouteFuture::State>();
  UiIdle::run([state] { ui::RouteFuture::complete(state, {}); }, strict ? 3'600'000 : 3000);
  co_await ui::RouteFuture(state);
}

void SketchThumbStore::hydrate(const QString& id, const CoverSource& source) {
  const bool inMemory = memoryCover(id).has_value();
  if (unresolved_.contains(id) && !inMemory) {
    QCoro::Task<> provisional = renderProvisional(id, source);
    Q_UNUSED(provisional);
    return;
  }
  if (done_.contains(id) || inflight_.contains(id)) return;
  if (waitDrive_.contains(id) || unresolved_.contains(id)) return;  // left to the retries
  QCoro::Task<> started = start(id, source, {});
  Q_UNUSED(started);
}

QCoro::Task<> SketchThumbStore::start(QString id, CoverSource source, ResolveFlags flags) {
  const quint64 epoch = epoch_;
  inflight_.insert(id);
  try {
    QCoro::Task<> run = resolve(id, source, flags);
    co_await std::move(run);
    ensureCurrent(epoch);
  } catch (...) {
    // A later retry or watch tries again.
  }
  if (epoch != epoch_) co_return;
  inflight_.remove(id);
  redrawIfNarrow(id);
}

QCoro::Task<> SketchThumbStore::resolve(QString id, CoverSource source, ResolveFlags flags) {
  const quint64 epoch = epoch_;
  int shownWidth = 0;  // of a PNG cover shown that is not final
  bool stale = false;  // a cover of the local form is shown that is out of date or too narrow
  if (!flags.skipDisk) {
    QCoro::Task<std::optional<QByteArray>> readDisk = ThumbCache::read(id);
    const std::optional<QByteArray> bytes = co_await std::move(readDisk);
    ensureCurrent(epoch);
    source = currentSource(id, std::move(source));
    if (bytes && cover_file::isCoverFile(*bytes)) {
      if (std::optional<cover_file::Read> local = cover_file::decode(*bytes)) {
        // As wide as a tile of it asked: one that asks for more later has it drawn again.
        if (local->stamp == cover_file::stampOf(source) && local->image.width() >= wanted_.value(id, 0)) {
          settle(id, std::move(local->image));
          co_return;
        }
        insertMem(id, std::move(local->image));
        stale = true;
      }
    } else if (const int width = bytes ? ThumbCache::pngWidth(*bytes) : 0; width >= kIgnoredBelow) {
      if (std::optional<QImage> image = decodeForDisplay(id, *bytes, width)) {
        if (width >= kFinalFrom) {
          // A full-size cover of before, or one from Drive: kept from now on in the local form.
          settle(id, *image);
          QCoro::Task<> keep = keepLocal(id, std::move(*image), source);
          co_await std::move(keep);
          co_return;
        }
        insertMem(id, std::move(*image));
        shownWidth = width;
      }
    }
  }
  // A changed page is drawn here: a Drive cover may predate the change.
  if (flags.renderFirst || stale) {
    QCoro::Task<bool> fresh = render(id, source, false);
    const bool made = co_await std::move(fresh);
    ensureCurrent(epoch);
    if (made) co_return;
  }
  if (Repo::driveConnected()) {
    QCoro::Task<std::optional<QByteArray>> fetch = Repo::fetchSketchCover(id);
    const std::optional<QByteArray> remote = co_await std::move(fetch);
    ensureCurrent(epoch);
    const int remoteWidth = remote ? ThumbCache::pngWidth(*remote) : 0;
    if (remoteWidth >= kIgnoredBelow && remoteWidth > shownWidth) {
      if (std::optional<QImage> image = decodeForDisplay(id, *remote, remoteWidth)) {
        insertMem(id, *image);
        if (remoteWidth >= kFinalFrom) {
          finish(id);
          QCoro::Task<> keep = keepLocal(id, std::move(*image), source);
          co_await std::move(keep);
          co_return;
        }
        QCoro::Task<> keep = ThumbCache::write(id, *remote);
        co_await std::move(keep);
        ensureCurrent(epoch);
      }
    }
  }
  if (!flags.renderFirst && !stale) {
    QCoro::Task<bool> fresh = render(id, source, flags.upload);
    const bool made = co_await std::move(fresh);
    ensureCurrent(epoch);
    if (made) co_return;
  }
  // Drive may have the cover this device cannot draw (its PDF is elsewhere).
  if (Repo::driveConnected())
    unresolved_.insert(id);
  else
    waitDrive_.insert(id);
  if (!memoryCover(id) && watched_.contains(id)) {
    QCoro::Task<> provisional = renderProvisional(id, source);
    co_await std::move(provisional);
    ensureCurrent(epoch);
  }
}

// A cover decoded from a PNG goes to disk in the local form, stamped with the source it stands for.
QCoro::Task<> SketchThumbStore::keepLocal(QString id, QImage image, CoverSource source) {
  const quint64 epoch = epoch_;
  const QByteArray stamp = cover_file::stampOf(source);
  std::function<std::optional<QByteArray>()> work = [image = std::move(image), stamp] {
    return cover_file::encode(image, stamp);
  };
  QCoro::Task<std::optional<QByteArray>> job = off_thread::run(std::move(work), coverPool());
  const std::optional<QByteArray> bytes = co_await std::move(job);
  ensureCurrent(epoch);
  if (!bytes) co_return;
  QCoro::Task<> keep = ThumbCache::write(id, *bytes);
  co_await std::move(keep);
  ensureCurrent(epoch);
}

// What the cover shows is read here; the painting and the encoding are done on a worker, so the UI
// thread only starts the job and takes its result. The cover is painted at the width its tiles show;
// the full-size one only when it is to go to Drive.
QCoro::Task<std::optional<SketchThumbStore::Drawn>> SketchThumbStore::draw(QString id, CoverSource source,
                                                                           bool allowMissingPdf,
                                                                           bool forDrive) {
  const int width = widthFor(id);
  const int gatherWidth = forDrive ? sketch_cover::kFullWidth : width;
  QCoro::Task<std::optional<sketch_cover::CoverParts>> gather =
      sketch_cover::gatherCover(source, allowMissingPdf, id, gatherWidth);
  std::optional<sketch_cover::CoverParts> parts = co_await std::move(gather);
  if (!parts) co_return std::nullopt;
  const QByteArray stamp = cover_file::stampOf(source);
  std::function<Drawn()> work = [parts = std::move(*parts), width, forDrive, stamp]() mutable {
    std::optional<QByteArray> png;
    if (forDrive) png = encodePng(sketch_cover::paintCover(parts));
    parts.width = width;
    const QImage image = sketch_cover::paintCover(parts);
    return Drawn{.image = image, .local = cover_file::encode(image, stamp), .png = std::move(png)};
  };
  const quint64 epoch = epoch_;
  ++drawsUnderWay_;
  coversDrawn_ += forDrive ? 2 : 1;
  widestDrawn_ = std::max(widestDrawn_, gatherWidth);
  QCoro::Task<Drawn> job = off_thread::run(std::move(work), coverPool());
  Drawn drawn = co_await std::move(job);
  if (epoch == epoch_) --drawsUnderWay_;
  co_return drawn;
}

// The cover of the page as it is when the drawing ends: one drawn from a page that changed meanwhile
// is drawn again, never kept.
QCoro::Task<std::optional<SketchThumbStore::Drawn>> SketchThumbStore::drawCurrent(QString id,
                                                                                  CoverSource source,
                                                                                  bool allowMissingPdf,
                                                                                  bool forDrive) {
  const quint64 epoch = epoch_;
  CoverSource wanted = currentSource(id, std::move(source));
  for (int attempt = 0; attempt < kDrawAttempts; ++attempt) {
    QCoro::Task<std::optional<Drawn>> job = draw(id, wanted, allowMissingPdf, forDrive);
    std::optional<Drawn> drawn = co_await std::move(job);
    ensureCurrent(epoch);
    if (!drawn) co_return std::nullopt;
    const std::optional<CoverSource> now = srcOf(id);
    if (!now || *now == wanted) co_return drawn;
    wanted = *now;
  }
  co_return std::nullopt;
}

// Drawn at the tiles' width for the screen and the disk; with upload, and Drive connected, the
// full-size PNG that other devices take as final goes to Drive as well.
QCoro::Task<bool> SketchThumbStore::render(QString id, CoverSource source, bool upload) {
  const quint64 epoch = epoch_;
  QCoro::Task<> idle = whenIdle();
  co_await std::move(idle);
  ensureCurrent(epoch);
  QCoro::Task<> width = untilATileToldAWidth(epoch);
  co_await std::move(width);
  ensureCurrent(epoch);
  const bool forDrive = upload && Repo::driveConnected();
  QCoro::Task<std::optional<Drawn>> job = drawCurrent(id, source, false, forDrive);
  std::optional<Drawn> drawn = co_await std::move(job);
  ensureCurrent(epoch);
  if (!drawn) co_return false;
  settle(id, std::move(drawn->image));
  if (drawn->local) {
    QCoro::Task<> keep = ThumbCache::write(id, *drawn->local);
    co_await std::move(keep);
    ensureCurrent(epoch);
  }
  if (drawn->png) {
    QCoro::Task<> push = Repo::pushSketchCover(id, *drawn->png);
    co_await std::move(push);
    ensureCurrent(epoch);
  }
  co_return true;
}

// Before the home's first tiles are shown, a cover waits for a tile to tell the width tiles show covers
// at, so that one the grid prefetched, or one whose view is not placed yet, is not drawn at the stored
// tile size.
QCoro::Task<> SketchThumbStore::untilATileToldAWidth(quint64 epoch) {
  while (epoch == epoch_ && tileWidth_ == 0 && Repo::waitingForTiles()) {
    auto woken = std::make_shared<ui::RouteFuture::State>();
    const auto wake = [woken] { ui::RouteFuture::complete(woken, {}); };
    widthWaiters_.push_back(wake);
    const Subscription shown = Repo::tilesShown.listen([wake](bool) { wake(); });
    co_await ui::RouteFuture(woken);
  }
}

void SketchThumbStore::wakeWidthWaiters() {
  for (const std::function<void()>& wake : std::exchange(widthWaiters_, {})) wake();
}

QCoro::Task<> SketchThumbStore::renderProvisional(QString id, CoverSource source) {
  const quint64 epoch = epoch_;
  if (provisionalRendering_.contains(id)) co_return;
  provisionalRendering_.insert(id);
  try {
    QCoro::Task<> idle = whenIdle();
    co_await std::move(idle);
    ensureCurrent(epoch);
    QCoro::Task<std::optional<Drawn>> job = drawCurrent(id, source, true, false);
    std::optional<Drawn> drawn = co_await std::move(job);
    ensureCurrent(epoch);
    if (drawn && !done_.contains(id)) insertMem(id, std::move(drawn->image));
  } catch (...) {
  }
  if (epoch == epoch_) provisionalRendering_.remove(id);
}

std::optional<QImage> SketchThumbStore::decodeForDisplay(const QString& id, const QByteArray& bytes,
                                                         int width) {
  return sketch_cover::decodeAtMost(bytes, std::min(width, widthFor(id)));
}

// A disk cover of either form, decoded on a worker; a PNG at most width pixels wide.
QCoro::Task<std::optional<QImage>> SketchThumbStore::decodeOnWorker(QByteArray bytes, int width) {
  std::function<std::optional<QImage>()> work = [bytes, width]() -> std::optional<QImage> {
    if (cover_file::isCoverFile(bytes)) {
      std::optional<cover_file::Read> local = cover_file::decode(bytes);
      if (!local) return std::nullopt;
      return std::move(local->image);
    }
    return sketch_cover::decodeAtMost(bytes, width);
  };
  QCoro::Task<std::optional<QImage>> job = off_thread::run(std::move(work), coverPool());
  std::optional<QImage> image = co_await std::move(job);
  co_return image;
}

void SketchThumbStore::insertMem(const QString& id, QImage image) {
  mem_.remove_if([&](const auto& entry) { return entry.first == id; });
  mem_.emplace_back(id, image);
  reduced_.remove(id);
  evictUnwatched();
  if (auto it = watched_.find(id); it != watched_.end()) it->cover->set(SketchCover{image});
}

void SketchThumbStore::settle(const QString& id, QImage image) {
  insertMem(id, std::move(image));
  finish(id);
}

void SketchThumbStore::finish(const QString& id) {
  done_.insert(id);
  waitDrive_.remove(id);
  unresolved_.remove(id);
}

qint64 SketchThumbStore::unwatchedBytes() {
  qint64 sum = 0;
  for (const auto& [id, image] : mem_)
    if (!watched_.contains(id)) sum += bytesOf(image);
  return sum;
}

void SketchThumbStore::evictUnwatched() {
  qint64 excess = unwatchedBytes() - kUnwatchedBudget;
  for (auto it = mem_.begin(); it != mem_.end() && excess > 0;) {
    if (watched_.contains(it->first)) {
      ++it;
      continue;
    }
    excess -= bytesOf(it->second);
    reduced_.remove(it->first);
    done_.remove(it->first);  // the next watch resolves it again from disk
    it = mem_.erase(it);
  }
}

void SketchThumbStore::retry(const QString& id, qint64 gapMs) {
  if (done_.contains(id) || inflight_.contains(id)) return;
  const qint64 now = Clock::nowMs();
  if (now - lastRetryMs_.value(id, 0) < gapMs) return;
  lastRetryMs_[id] = now;
  waitDrive_.remove(id);
  unresolved_.remove(id);
  if (std::optional<CoverSource> source = srcOf(id)) {
    QCoro::Task<> started = start(id, *source, {});
    Q_UNUSED(started);
  }
}

std::optional<CoverSource> SketchThumbStore::srcOf(const QString& id) {
  if (!Repo::ready.value()) return std::nullopt;
  std::optional<DocPreview> preview = Repo::docPreview(id);
  if (!preview) return std::nullopt;
  return CoverSource::of(*preview);
}

// A tile's preview may come from the start index, which holds no strokes: the cover is checked and drawn
// against the page as the repository holds it.
CoverSource SketchThumbStore::currentSource(const QString& id, CoverSource given) {
  std::optional<CoverSource> now = srcOf(id);
  return now ? *std::move(now) : std::move(given);
}

void SketchThumbStore::onActivity() {
  if (!backfillRunning_ && !backfillArmed()) scheduleBackfill(kActivityBackfillMs);
  if (Repo::driveConnected())
    for (const QString& id : QSet<QString>(waitDrive_)) retry(id, kDriveRetryMs);
  for (const QString& id : QSet<QString>(unresolved_)) retry(id, kUnresolvedRetryMs);
}

void SketchThumbStore::onPdfArrived() {
  for (const QString& id : QSet<QString>(unresolved_)) retry(id, kDriveRetryMs);
}

void SketchThumbStore::onDocUpdates(const DocChangeBatch& changes) {
  for (const QString& id : changes.keys()) {
    const bool handled = done_.contains(id) || unresolved_.contains(id) || waitDrive_.contains(id) ||
                         memoryCover(id).has_value();
    if (!handled || inflight_.contains(id)) continue;
    const std::optional<CoverSource> source = srcOf(id);
    if (!source) continue;
    done_.remove(id);
    // Rendered and written here, not pushed: the device that changed it pushes its own.
    QCoro::Task<> started = start(id, *source, ResolveFlags{true, true, false});
    Q_UNUSED(started);
  }
}

void SketchThumbStore::regenerate(const QString& id) {
  if (Repo::isDemoDoc(id)) {
    done_.remove(id);
    if (std::optional<CoverSource> source = srcOf(id)) {
      QCoro::Task<> provisional = renderProvisional(id, *source);
      Q_UNUSED(provisional);
    }
    return;
  }
  done_.remove(id);
  inflight_.insert(id);
  QCoro::Task<> run = regenerateTask(id);
  Q_UNUSED(run);
}

QCoro::Task<> SketchThumbStore::regenerateTask(QString id) {
  const quint64 epoch = epoch_;
  try {
    bool made = false;
    if (std::optional<CoverSource> source = srcOf(id)) {
      QCoro::Task<bool> fresh = render(id, *source, true);
      made = co_await std::move(fresh);
      ensureCurrent(epoch);
    }
    if (!made) {
      QCoro::Task<> wait = Clock::delay(3000);
      co_await std::move(wait);
      ensureCurrent(epoch);
      if (std::optional<CoverSource> source = srcOf(id)) {
        QCoro::Task<bool> again = render(id, *source, true);
        co_await std::move(again);
        ensureCurrent(epoch);
      }
    }
  } catch (...) {
  }
  if (epoch == epoch_) inflight_.remove(id);
}

// ---- backfill and warm-up ----

bool SketchThumbStore::quiet() {
  return inflight_.isEmpty() && provisionalRendering_.isEmpty() && drawsUnderWay_ == 0 && !backfillRunning_ &&
         !backfillArmed();
}

bool SketchThumbStore::backfillArmed() { return backfillTimer_ && backfillTimer_->isActive(); }

void SketchThumbStore::scheduleBackfill(qint64 afterMs) {
  if (!backfillTimer_) backfillTimer_ = std::make_unique<Timer>();
  backfillTimer_->setCallback([] {
    QCoro::Task<> pass = backfill();
    Q_UNUSED(pass);
  });
  backfillTimer_->start(afterMs);
}

// Covers are drawn when a tile asks for one, not for the whole store: the pass only brings to disk the
// final covers other devices keep on Drive.
QCoro::Task<> SketchThumbStore::backfill() {
  const quint64 epoch = epoch_;
  if (backfillRunning_ || !Repo::ready.value()) co_return;
  backfillRunning_ = true;
  try {
    const QStringList ids = Repo::sketchDocIds();
    for (const QString& id : ids) {
      if (onDisk_.contains(id) || inflight_.contains(id)) continue;
      QCoro::Task<bool> exists = ThumbCache::has(id);
      const bool present = co_await std::move(exists);
      ensureCurrent(epoch);
      if (present) {
        onDisk_.insert(id);
        continue;
      }
      if (!Repo::driveConnected()) continue;
      QCoro::Task<> idle = whenIdle(true);
      co_await std::move(idle);
      ensureCurrent(epoch);
      QCoro::Task<bool> one = backfillOne(id);
      const bool made = co_await std::move(one);
      ensureCurrent(epoch);
      if (made) onDisk_.insert(id);
    }
    QCoro::Task<> refresh = refreshAttachmentCovers();
    co_await std::move(refresh);
    ensureCurrent(epoch);
    QCoro::Task<> warm = warmUp();
    co_await std::move(warm);
    ensureCurrent(epoch);
  } catch (...) {
    // The next armed pass goes on where covers are still missing.
  }
  if (epoch == epoch_) backfillRunning_ = false;
}

// The Drive cover, kept on disk as it came; it is turned into the local form when a tile shows it.
QCoro::Task<bool> SketchThumbStore::backfillOne(QString id) {
  const quint64 epoch = epoch_;
  const std::optional<CoverSource> source = srcOf(id);
  if (!source || !Repo::driveConnected()) co_return false;
  QCoro::Task<std::optional<QByteArray>> fetch = Repo::fetchSketchCover(id);
  const std::optional<QByteArray> remote = co_await std::move(fetch);
  ensureCurrent(epoch);
  if (!remote || ThumbCache::pngWidth(*remote) < kFinalFrom) co_return false;
  QCoro::Task<> keep = ThumbCache::write(id, *remote);
  co_await std::move(keep);
  ensureCurrent(epoch);
  if (watched_.contains(id) && !done_.contains(id)) {
    waitDrive_.remove(id);
    unresolved_.remove(id);
    if (!inflight_.contains(id)) {
      QCoro::Task<> started = start(id, *source, {});
      Q_UNUSED(started);
    }
  }
  co_return true;
}

QCoro::Task<> SketchThumbStore::refreshAttachmentCovers() {
  const quint64 epoch = epoch_;
  if (KV::get(QString::fromLatin1(kAttachmentsRefreshed))) co_return;
  const QStringList ids = Repo::sketchDocIds();
  for (const QString& id : ids) {
    if (Repo::isDemoDoc(id) || (viewerShare && viewerShare(id))) continue;
    // Only a cover kept on disk can be of the older drawing; any other is drawn afresh when a tile shows it.
    // So a first start, whose cache is empty, reads no sketchpad here.
    if (!onDisk_.contains(id)) {
      QCoro::Task<bool> exists = ThumbCache::has(id);
      const bool present = co_await std::move(exists);
      ensureCurrent(epoch);
      if (!present) continue;
    }
    const std::optional<DocPreview> preview = Repo::docPreview(id);
    const QString settings = preview ? preview->sketchSettings.value_or(QString()) : QString();
    if (!settings.contains(QStringLiteral("\"images\"")) && !settings.contains(QStringLiteral("\"audio\"")))
      continue;
    QCoro::Task<> idle = whenIdle(true);
    co_await std::move(idle);
    ensureCurrent(epoch);
    const std::optional<CoverSource> source = srcOf(id);
    if (!source || inflight_.contains(id)) continue;
    inflight_.insert(id);
    try {
      QCoro::Task<bool> fresh = render(id, *source, Repo::driveConnected());
      co_await std::move(fresh);
      ensureCurrent(epoch);
    } catch (...) {
      if (epoch == epoch_) inflight_.remove(id);
      throw;
    }
    inflight_.remove(id);
  }
  KV::set(QString::fromLatin1(kAttachmentsRefreshed), QStringLiteral("1"));
}

QCoro::Task<> SketchThumbStore::warmUp() {
  const quint64 epoch = epoch_;
  QStringList ids = Repo::sketchDocIds();
  std::stable_sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) {
    return Repo::docUpdatedMs(a).value_or(0) > Repo::docUpdatedMs(b).value_or(0);
  });
  for (const QString& id : ids) {
    if (unwatchedBytes() > kWarmBudget) co_return;
    if (memoryCover(id) || inflight_.contains(id)) continue;
    QCoro::Task<> idle = whenIdle(true);
    co_await std::move(idle);
    ensureCurrent(epoch);
    QCoro::Task<std::optional<QByteArray>> readDisk = ThumbCache::read(id);
    const std::optional<QByteArray> bytes = co_await std::move(readDisk);
    ensureCurrent(epoch);
    if (!bytes || memoryCover(id)) continue;
    // A cover of the local form is shown, and made final by the first watch that finds it current.
    const bool local = cover_file::isCoverFile(*bytes);
    const int width = local ? cover_file::widthOf(*bytes) : ThumbCache::pngWidth(*bytes);
    if (!local && width < kIgnoredBelow) continue;
    QCoro::Task<std::optional<QImage>> decode = decodeOnWorker(*bytes, std::min(width, widthFor(id)));
    std::optional<QImage> image = co_await std::move(decode);
    ensureCurrent(epoch);
    if (!image || memoryCover(id)) continue;
    insertMem(id, std::move(*image));
    if (!local && width >= kFinalFrom) finish(id);
  }
}

void SketchThumbStore::ensureCurrent(quint64 epoch) {
  if (epoch != epoch_) throw ResetMeanwhile();
}

void SketchThumbStore::resetForTests() {
  ++epoch_;
  watched_.clear();
  mem_.clear();
  reduced_.clear();
  done_.clear();
  inflight_.clear();
  waitDrive_.clear();
  unresolved_.clear();
  provisionalRendering_.clear();
  lastRetryMs_.clear();
  defaultWidth_ = 0;
  wanted_.clear();
  tileWidth_ = 0;
  wakeWidthWaiters();
  coversDrawn_ = 0;
  widestDrawn_ = 0;
  bound_ = false;
  onDisk_.clear();
  backfillRunning_ = false;
  drawsUnderWay_ = 0;
  backfillTimer_.reset();
  subscriptions_.clear();
  readyOnce_ = {};
  firstTilesOnce().cancel();
  viewerShare = {};
  ThumbCache::resetForTests();
}

namespace {
[[maybe_unused]] const bool joinedSketchThumbStoreResets =
    ServiceResets::join("SketchThumbStore", &SketchThumbStore::resetForTests);
}  // namespace
