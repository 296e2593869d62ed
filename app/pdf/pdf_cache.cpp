// The render cache of the PDF layer: open documents by media id, the render
// queue and the two bitmap caches.
#include <QtCore/QCoreApplication>
#include <QtCore/QtEndian>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <algorithm>
#include <cmath>

#include "base/service_resets.h"
#include "base/uncaught.h"
#include "pdf/pdf_js_io.h"

namespace {

// The override wins when set, then the focused window, then the first top-level one; without a
// window the ratio is 1. The same page width can therefore fall into another bucket when the focus
// moves to a screen with a different ratio.
double devicePixelRatio() {
  if (pdf_js_io::_devicePixelRatio) return pdf_js_io::_devicePixelRatio();
  const QWindow* window = QGuiApplication::focusWindow();
  if (!window && !QGuiApplication::topLevelWindows().isEmpty())
    window = QGuiApplication::topLevelWindows().first();
  return window ? window->devicePixelRatio() : 1.0;
}

// Page 3 of "a" in bucket 768 gives "a:3:768". _dropRenders finds a document's bitmaps by the part
// up to the first colon after the id, so the id must stay in front.
QString pageKey(const QString& docId, int page, int bucket) {
  return docId + u':' + QString::number(page) + u':' + QString::number(bucket);
}

}  // namespace

// Takes effect once; later calls are ignored. The result is stored and the waiters are moved to a
// local list before the first one resumes, because a resumed coroutine runs right here and may
// come back to this request.
void PdfRenderReq::complete(std::optional<QByteArray> bytes) {
  if (done) return;
  done = true;
  result = std::move(bytes);
  const auto waiting = std::move(waiters);
  for (auto handle : waiting) handle.resume();
}

// A handle made from a cache hit has no request and answers at once. Otherwise the caller is
// suspended until complete resumes it, and the awaiter's own reference keeps the request alive if
// the handle goes first. Several callers can wait on one request, each receiving a copy.
QCoro::Task<std::optional<QByteArray>> PdfRenderHandle::future() const {
  if (!req_) {
    // A copy: a member named in co_return would be moved from.
    const std::optional<QByteArray> cachedBytes = bytes;
    co_return cachedBytes;
  }
  struct Awaiter {
    std::shared_ptr<PdfRenderReq> req;
    bool await_ready() const noexcept { return req->done; }
    void await_suspend(std::coroutine_handle<> waiting) { req->waiters.push_back(waiting); }
    std::optional<QByteArray> await_resume() const { return req->result; }
  };
  Awaiter awaiter{req_};
  std::optional<QByteArray> result = co_await awaiter;
  co_return result;
}

// A handle counts down once, however often this is called. At zero the request is not removed
// here: a queued one is dropped when _pump reaches it, a started one is checked in _run once its
// document is open, and one already drawing finishes.
void PdfRenderHandle::release() {
  if (!req_ || released_) return;
  released_ = true;
  req_->refs = std::max(0, req_->refs - 1);
  if (req_->refs == 0) PdfCache::_letGo(*req_);
}

// Rounds to a few fixed widths, so that small changes of size reuse one bitmap. The pixel ratio
// counts for at most 2: a page 400 wide at ratio 3 needs 800 pixels and gets 1152. A thumbnail
// gets 512 at ratio 1 (384 pixels) and 768 at ratio 1.5 (576 pixels).
int PdfCache::bucketFor(bool thumb, double width) {
  const double ratio = std::min(devicePixelRatio(), 2.0);
  if (thumb) return ratio * 384 <= 512 ? 512 : 768;
  const double w = width * ratio;
  if (w <= 700) return 768;
  if (w <= 1100) return 1152;
  return 1600;
}

std::optional<QByteArray> PdfCache::cached(const QString& docId, int page, double width, bool thumb) {
  OrderedMap<QString, QByteArray>& map = thumb ? _thumbs : _full;
  const QString key = pageKey(docId, page, bucketFor(thumb, width));
  const QByteArray* hit = map.find(key);
  if (!hit) return std::nullopt;
  // Copied before the removal, since hit points into the map. Taking the entry out and setting it
  // again makes it the newest, and store evicts from the oldest end.
  QByteArray bytes = *hit;
  map.remove(key);
  map.set(key, bytes);
  return bytes;
}

PdfRenderHandle PdfCache::request(const QString& docId, int page, double width, std::optional<double> aspect,
                                  bool thumb) {
  if (std::optional<QByteArray> hit = cached(docId, page, width, thumb))
    return PdfRenderHandle(std::move(*hit));
  auto req = std::make_shared<PdfRenderReq>();
  req->width = bucketFor(thumb, width);
  req->key = pageKey(docId, page, req->width);
  req->docId = docId;
  req->page = page;
  req->thumb = thumb;
  req->aspect = aspect;
  return enqueue(std::move(req));
}

// The pixels needed, rounded up and kept between 1 and the bucket. The small subtraction stops a
// rounding error such as 600.0000001 from becoming 601. At ratio 2, a width of 300 gives 600,
// while 1000 gives 2000 and is cut to 1600.
int PdfCache::shownWidth(double width) {
  const double across = width * std::min(devicePixelRatio(), 2.0);
  return std::clamp(int(std::ceil(across - 1e-6)), 1, bucketFor(false, width));
}

// A bitmap under the bucket's key may have been drawn narrower than the bucket. One 400 pixels
// wide in bucket 768 is no hit when 600 are needed. The width is read from byte 18 of the BMP
// header; bytes that are not a BMP, or are shorter than its header, are returned unchecked.
std::optional<QByteArray> PdfCache::cachedShown(const QString& docId, int page, double width) {
  std::optional<QByteArray> hit = cached(docId, page, width);
  if (!hit || !pdf_js_io::_isBmp(*hit) || hit->size() < pdf_js_io::kBmpHeaderSize) return hit;
  if (qFromLittleEndian<qint32>(hit->constData() + 18) < shownWidth(width)) return std::nullopt;
  return hit;
}

PdfRenderHandle PdfCache::requestShown(const QString& docId, int page, double width,
                                       std::optional<double> aspect) {
  if (std::optional<QByteArray> hit = cachedShown(docId, page, width))
    return PdfRenderHandle(std::move(*hit));
  auto req = std::make_shared<PdfRenderReq>();
  req->width = bucketFor(false, width);
  req->drawWidth = shownWidth(width);
  // Keyed by the bucket and not by the drawn width, so it can join a pending request for that
  // bucket, and its bitmap replaces a narrower one in the cache.
  req->key = pageKey(docId, page, req->width);
  req->docId = docId;
  req->page = page;
  req->aspect = aspect;
  return enqueue(std::move(req));
}

// A region is never looked up or stored in the bitmap caches; equal regions share a render only
// while one is pending. The ":r" keeps its key apart from the bucket keys.
PdfRenderHandle PdfCache::requestRegion(const QString& docId, int page, PdfPixelRegion region) {
  auto req = std::make_shared<PdfRenderReq>();
  req->key = docId + u':' + QString::number(page) + QStringLiteral(":r") + region.key();
  req->docId = docId;
  req->page = page;
  req->region = region;
  return enqueue(std::move(req));
}

// Holds at most one pending request per key. A second asker adds a reference and receives the
// pending request, and the one it brought is discarded.
PdfRenderHandle PdfCache::enqueue(std::shared_ptr<PdfRenderReq> req) {
  if (const auto joined = _pending.constFind(req->key); joined != _pending.cend()) {
    PdfRenderReq& pending = **joined;
    pending.refs += 1;
    // Wanted again after it gave its turn up: it takes one again.
    if (pending.started && !pending.holdsTurn) {
      // This can lift the running count above the limit in _pump, which then starts nothing new
      // until enough turns have ended.
      pending.holdsTurn = true;
      ++_running;
    }
    // Drawn as wide as its widest asker wants (the bucket's width for any that asked for the bucket).
    if (pending.drawWidth > 0)
      pending.drawWidth = req->drawWidth > 0 ? std::max(pending.drawWidth, req->drawWidth) : 0;
    return PdfRenderHandle(*joined);
  }
  _pending.insert(req->key, req);
  _queue.append(req);
  _pump();
  return PdfRenderHandle(req);
}

// Takes the newest request first, so the pages asked for last come before older ones. With nothing
// running and no scrolling, pages 1 to 5 asked for in order start as 1 and 2 at once, then 5, 4
// and 3 as turns come free.
void PdfCache::_pump() {
  const int limit = scrolling ? 1 : 2;
  while (_running < limit && !_queue.isEmpty()) {
    const std::shared_ptr<PdfRenderReq> req = _queue.takeLast();
    if (req->refs <= 0) {
      // Out of the pending map before its waiters resume, so that one asking for the page again
      // gets a new request instead of this finished one.
      _pending.remove(req->key);
      req->complete(std::nullopt);
      continue;
    }
    ++_running;
    req->started = true;
    req->holdsTurn = true;
    uncaught::launch(_run(req));
  }
}

// Only a render still waiting for its document gives up its turn; a drawing in progress keeps it
// to the end. The request stays pending, so enqueue can still revive it.
void PdfCache::_letGo(PdfRenderReq& req) {
  if (!req.holdsTurn || req.drawing || req.done) return;
  req.holdsTurn = false;
  --_running;
  _pump();
}

// The render's turn ends, unless it gave it up when it was let go of.
void PdfCache::_endTurn(PdfRenderReq& req) {
  if (!req.holdsTurn) return;
  req.holdsTurn = false;
  --_running;
}

// Compares the shutdown count after its waits: once it differs, the counters and maps were cleared
// and must not be touched, and the request ends empty. A failure while opening or drawing also
// becomes an empty result, so waiters see no exception.
QCoro::Task<> PdfCache::_run(std::shared_ptr<PdfRenderReq> req) {
  const quint64 shutdowns = _shutdowns;
  // Starts on a later turn, so that the requests of this turn are all queued first.
  co_await Clock::delay(0);
  if (shutdowns != _shutdowns) {
    req->complete(std::nullopt);
    co_return;
  }
  // While this count stands, _reapRetired leaves the document's retired versions open.
  _activeRenders[req->docId] += 1;
  std::optional<QByteArray> result;
  PdfJsDocPtr drawnFrom;
  try {
    const PdfJsDocPtr doc = co_await _doc(req->docId);
    drawnFrom = doc;
    // Let go of while its document opened (a page scrolled past), or the cache shut down: not drawn.
    if (req->refs <= 0 || shutdowns != _shutdowns) {
      result.reset();
    } else if (doc && req->region) {
      // Set before the wait, so that a release during drawing does not free the turn.
      req->drawing = true;
      result = co_await pdf_js_io::_renderPdfPageRegionBmp(doc, req->page, *req->region);
    } else if (doc) {
      req->drawing = true;
      // Read only now, so that askers who joined while the document was opening count towards the
      // width. Zero stands for the whole bucket.
      const int across = req->drawWidth > 0 ? req->drawWidth : req->width;
      result = co_await pdf_js_io::_renderPdfPageBmp(doc, req->page, req->aspect, across);
    }
  } catch (...) {
    result.reset();
  }
  // The cache shut down meanwhile: what it counts and keeps now belongs to the renders since.
  if (shutdowns != _shutdowns) {
    drawnFrom.reset();
    req->complete(std::nullopt);
    co_return;
  }
  if (!result && drawnFrom) _tellRefusal(req->docId, drawnFrom->refusal());
  drawnFrom.reset();
  if (--_activeRenders[req->docId] <= 0) {
    _activeRenders.remove(req->docId);
    _reapRetired(req->docId);
  }
  if (result && !req->region) {
    if (req->thumb)
      store(_thumbs, req->key, *result, kThumbMaxEntries, kThumbMaxBytes);
    else
      store(_full, req->key, *result, kFullMaxEntries, kFullMaxBytes);
  }
  // The bitmap is stored, the key freed and the turn ended before the waiters resume: one that
  // asks again at once finds the cache and the counts up to date.
  _pending.remove(req->key);
  _endTurn(*req);
  req->complete(std::move(result));
  _pump();
}

// Drops the oldest entries until both limits hold, but keeps the last one even when it alone is
// over the byte limit. With a limit of 100 bytes, entries of 50 and 40 followed by one of 30 make
// 120, so the 50 goes and 70 remain.
void PdfCache::store(OrderedMap<QString, QByteArray>& map, const QString& key, QByteArray bytes,
                     int maxEntries, qsizetype maxBytes) {
  map.set(key, std::move(bytes));
  qsizetype total = 0;
  for (const auto& [k, v] : map) total += v.size();
  while (map.size() > 1 && (map.size() > maxEntries || total > maxBytes)) {
    const auto& [oldest, value] = *map.begin();
    total -= value.size();
    // A copy, because the reference points into the entry being removed.
    const QString gone = oldest;
    map.remove(gone);
  }
}

// Callers share one opening per document. A failed opening yields a null document, with the
// reason, if there is one, left in the shared refusal.
QCoro::Task<PdfJsDocPtr> PdfCache::_doc(QString docId) {
  auto open = _docs.find(docId);
  if (open == _docs.end()) {
    auto refusal = std::make_shared<std::optional<QString>>();
    // The id and the refusal are parameters, not captures: a coroutine's frame keeps its
    // parameters, while captures would die with the lambda.
    auto opening = [](QString id,
                      std::shared_ptr<std::optional<QString>> refused) -> QCoro::Task<PdfJsDocPtr> {
      try {
        co_return co_await pdf_js_io::_openStoredPdf(id);
      } catch (...) {
        *refused = pdf_js_io::refusalReason(std::current_exception());
        co_return PdfJsDocPtr();
      }
    };
    closeAtExit();
    open =
        _docs.emplace(docId, Opening{SharedTask<PdfJsDocPtr>(opening(docId, refusal)), ++_openings, refusal})
            .first;
  }
  // Copied before the wait, since the map entry may be erased or replaced meanwhile. The sequence
  // number then tells whether the entry is still this opening, so a newer one is not erased for an
  // older failure.
  const SharedTask<PdfJsDocPtr> task = open->second.task;
  const quint64 seq = open->second.seq;
  PdfJsDocPtr doc = co_await task;
  if (!doc) {
    const auto now = _docs.find(docId);
    if (now != _docs.end() && now->second.seq == seq) {
      // A refused one stays refused until its media changes, and one given up on for its time until a
      // screen showing it opens again; a missing one is tried anew by the next request (the media may
      // have arrived).
      const std::optional<QString> refused = *now->second.refusal;
      if (!refused)
        _docs.erase(now);
      else
        _tellRefusal(docId, refused);
    }
  }
  co_return doc;
}

// Puts an already open document in place of the current one. Unlike invalidate, it leaves the
// bitmaps cached under the id alone.
void PdfCache::adopt(const QString& docId, PdfJsDocPtr doc) {
  closeAtExit();
  _retire(docId);
  auto ready = [](PdfJsDocPtr opened) -> QCoro::Task<PdfJsDocPtr> { co_return opened; };
  _docs.insert_or_assign(docId, Opening{SharedTask<PdfJsDocPtr>(ready(std::move(doc))), ++_openings});
  mediaRevision.set(mediaRevision.value() + 1);
}

void PdfCache::invalidate(const QString& docId) {
  _retire(docId);
  _dropRenders(docId);
  mediaRevision.set(mediaRevision.value() + 1);
}

void PdfCache::_dropRenders(const QString& docId) {
  // With the colon, dropping "a1" does not touch the pages of "a12".
  const QString prefix = docId + u':';
  for (OrderedMap<QString, QByteArray>* map : {&_full, &_thumbs})
    for (const QString& key : map->keys())
      if (key.startsWith(prefix)) map->remove(key);
}

// A document refused at its opening or by a page check once shown: told once, its pages dropped.
void PdfCache::_tellRefusal(const QString& docId, const std::optional<QString>& reason) {
  if (!reason) return;
  _refusals.insert(docId, *reason);
  // Once told, a further refusal only updates the stored reason, without dropping pages or raising
  // the revision again.
  if (_refusalsTold.contains(docId)) return;
  _refusalsTold.insert(docId);
  _dropRenders(docId);
  mediaRevision.set(mediaRevision.value() + 1);
  // The same pair again after its media changed is told again.
  const std::pair<QString, QString> told{docId, *reason};
  if (refused.value() == told)
    refused.notify();
  else
    refused.set(told);
}

// Only documents that ran out of time are forgotten and opened anew by the next request. The
// others keep their refusal, which _doc tells again when they are next asked for. The revision
// rises once, however many were forgotten.
void PdfCache::tellRefusalsAgain() {
  _refusalsTold.clear();
  bool forgotten = false;
  for (auto open = _docs.begin(); open != _docs.end();) {
    const std::optional<QString>& refused = *open->second.refusal;
    if (refused && *refused == QLatin1String(pdf_js_io::kTookTooLong)) {
      _refusals.remove(open->first);
      open = _docs.erase(open);
      forgotten = true;
    } else {
      ++open;
    }
  }
  if (forgotten) mediaRevision.set(mediaRevision.value() + 1);
}

std::optional<QString> PdfCache::refusalOf(const QString& docId) {
  const auto refused = _refusals.constFind(docId);
  if (refused == _refusals.cend()) return std::nullopt;
  return *refused;
}

// Takes the document out of use without closing it, as renders may still draw from it. Its refusal
// goes too, so the next opening is judged afresh. Without an entry nothing changes.
void PdfCache::_retire(const QString& docId) {
  const auto open = _docs.find(docId);
  if (open == _docs.end()) return;
  _retired[docId].push_back(open->second.task);
  _docs.erase(open);
  _refusals.remove(docId);
  _refusalsTold.remove(docId);
  _reapRetired(docId);
}

// Called on retiring and when a document's last render ends, so whichever comes later closes it.
void PdfCache::_reapRetired(const QString& docId) {
  if (_activeRenders.contains(docId)) return;
  const auto retired = _retired.find(docId);
  if (retired == _retired.end()) return;
  const std::vector<SharedTask<PdfJsDocPtr>> tasks = std::move(retired->second);
  // Erased before any closing starts, so each retired task is closed once.
  _retired.erase(retired);
  for (const SharedTask<PdfJsDocPtr>& task : tasks) {
    auto closeWhenOpen = [](SharedTask<PdfJsDocPtr> opened) -> QCoro::Task<> {
      try {
        // A document can be retired while still opening, so its opening is awaited before the
        // close.
        const PdfJsDocPtr doc = co_await opened;
        if (doc) doc->close();
      } catch (...) {
      }
    };
    uncaught::launch(closeWhenOpen(task));
  }
}

// Each call starts the timer again. When it fires, the limit in _pump returns from one render to
// two, and the queue is pumped to fill the second turn.
void PdfCache::noteScrollActivity() {
  scrolling = true;
  if (!_scrollTimer) {
    _scrollTimer = std::make_unique<Timer>([] {
      scrolling = false;
      _pump();
    });
  }
  _scrollTimer->start(kScrollQuietMs);
}

void PdfCache::closeAtExit() {
  // The engine's documents must close while the application still stands.
  static const bool registered = [] {
    // The static's initialiser runs once, so the routine is added once however many documents
    // open. Qt calls it as the application object is destroyed.
    qAddPostRoutine(&PdfCache::shutdown);
    return true;
  }();
  Q_UNUSED(registered);
}

void PdfCache::shutdown() {
  // The renders under way end without their turns: they count down nothing after this.
  ++_shutdowns;
  // Without this, a render ending later would count the zeroed _running down to -1 and let one too
  // many start.
  for (const std::shared_ptr<PdfRenderReq>& req : std::as_const(_pending)) req->holdsTurn = false;
  _docs.clear();
  _retired.clear();
  _activeRenders.clear();
  _full.clear();
  _thumbs.clear();
  _pending.clear();
  _queue.clear();
  _running = 0;
  _refusalsTold.clear();
  _refusals.clear();
  scrolling = false;
  _scrollTimer.reset();
}

void PdfCache::resetForTests() {
  shutdown();
  pdf_js_io::_devicePixelRatio = {};
  pdf_js_io::_beforeOpenCheck = {};
}

namespace {
[[maybe_unused]] const bool joinedPdfCacheResets = ServiceResets::join("PdfCache", &PdfCache::resetForTests);
}  // namespace
