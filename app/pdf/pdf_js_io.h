#pragma once
// Every contact with the PDF engines: opening PDF bytes as documents, page
// sizes, rendering a page or a pixel region of one to an in-memory BMP, PNG
// for the places that need it, the text of a page with its characters' boxes,
// and the page-image checks of the export. Qt Pdf renders; poppler reads text.
// Pages are numbered from 1 here.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <atomic>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/observable.h"
#include "base/ordered_map.h"
#include "base/shared_task.h"
#include "pdf/pdf_intake.h"
#include "pdf/pdf_text.h"

class QBuffer;
class QFile;
class QThreadPool;
class QPdfDocument;
namespace poppler {
class document;
}

// One open engine document; closing it (or dropping the last handle) closes the engine document and
// the text engine's. A close asked for while a worker reads the engine waits for the last reader to finish.
class PdfJsDoc {
 public:
  // Held on the UI thread for as long as a worker reads the engine.
  class Reading {
   public:
    explicit Reading(std::shared_ptr<PdfJsDoc> doc);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    std::shared_ptr<PdfJsDoc> doc_;
  };

  // scans: the pages that are one JPEG each, in page order; mapped: the file the bytes are mapped from;
  // checks: the checks of the pages whose streams were not measured when the bytes were, over bytes.
  PdfJsDoc(std::unique_ptr<QBuffer> bytes, std::unique_ptr<QPdfDocument> doc,
           std::vector<pdf_intake::PageScan> scans = {}, std::unique_ptr<QFile> mapped = {},
           std::unique_ptr<pdf_intake::PageChecks> checks = {});
  ~PdfJsDoc();
  PdfJsDoc(const PdfJsDoc&) = delete;
  PdfJsDoc& operator=(const PdfJsDoc&) = delete;

  int pageCount() const;
  // Width and height in PDF points; empty for a page outside the document.
  QSizeF pageSize(int page) const;
  // Whether the engine knows the page's size: this engine reads every size when it opens.
  bool pageLoaded(int page) const;
  QPdfDocument* engine() const { return doc_.get(); }
  // The page's JPEG when the page is a scan and nothing else; none otherwise or once closed.
  std::optional<QByteArray> scanJpeg(int page) const;
  // Whether the engine may draw the page or read its text: its streams are measured on the first ask
  // (on the worker that asks). A page past a budget refuses the document: no page is drawn from then on.
  bool pageChecked(int page) const;
  // What a page check refused the document for; none until one has.
  std::optional<QString> refusal() const;
  // The page's text with a box per character in page units, read from the same bytes by the text
  // engine (poppler), which gives every box of a page in one pass where the render engine gives one
  // per call; it shares no lock with the renders. For a worker thread: reads of a document take
  // turns. Empty for a closed document or a page outside it.
  PdfPageTextPtr readText(int page);
  void close();
  int readers() const { return readers_; }

 private:
  void closeNow();

  std::unique_ptr<QFile> mapped_;
  std::unique_ptr<QBuffer> bytes_;
  std::unique_ptr<QPdfDocument> doc_;
  std::vector<pdf_intake::PageScan> scans_;
  std::unique_ptr<pdf_intake::PageChecks> checks_;  // reads bytes_ in place
  mutable std::atomic<pdf_intake::Problem> refused_{pdf_intake::Problem::none};
  std::mutex textTurn_;
  std::unique_ptr<poppler::document> text_;  // opened on the first read, over bytes_
  int readers_ = 0;
  bool closeWanted_ = false;
};
using PdfJsDocPtr = std::shared_ptr<PdfJsDoc>;

// A pixel rectangle of a page rendered at a full size.
struct PdfPixelRegion {
  int fullWidth = 0;
  int fullHeight = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  // "120x170:4,6,30x20"
  QString key() const;
  bool operator==(const PdfPixelRegion&) const = default;
};

// A PDF the program does not open, with what is wrong with it: what() reads "PDF could not be opened: "
// and the reason ("it has too many pages (more than 5000)").
class PdfRefused : public std::runtime_error {
 public:
  explicit PdfRefused(const std::string& reason);
  QString reason() const { return QString::fromStdString(reason_); }

 private:
  std::string reason_;
};

namespace pdf_js_io {

// An open that takes longer is given up on: the bytes are checked and the engine opens them on a worker
// of off_thread::intakePool().
inline constexpr qint64 kOpenTimeLimitMs = 20'000;
// The reason of an open given up on for its time.
inline constexpr char kTookTooLong[] = "it took too long to open";
// Whole-page renders are made smaller, keeping the page's aspect, to stay within this many pixels; a
// region of more is not drawn.
inline constexpr qint64 kMaxRenderPixels = qint64(4096) * 4096;
// The size of a whole-page render `width` pixels wide at the aspect (height over width), within
// kMaxRenderPixels and at least a pixel each way.
QSize _boundedRenderSize(int width, double aspect);
// The reason of a refused PDF ("it has no pages"), or none for another failure.
std::optional<QString> refusalReason(std::exception_ptr failure);
// The text with ": " and the reason after it for a refused PDF; the text alone for another failure.
QString withReason(const QString& text, std::exception_ptr failure);
// "Could not open that PDF", with ": " and the reason after it when there is one: what a PDF the
// program does not open is told with wherever it is shown.
QString couldNotOpen(const std::optional<QString>& reason);
// Tests: runs on the worker before the bytes are checked, to hold an open under way.
inline std::function<void()> _beforeOpenCheck;

// The device pixel ratio of the application's window (1 without one); replaceable in tests.
inline std::function<double()> _devicePixelRatio;

// Opens a copy of the bytes off the UI thread: they are checked (pdf/pdf_intake.h) before the engine
// sees them, and the engine's page count and sizes after; a PDF refused, or one the engine cannot open
// or that takes longer than kOpenTimeLimitMs, throws PdfRefused with what is wrong.
QCoro::Task<PdfJsDocPtr> openPdf(QByteArray bytes);
// The PDF stored in the local media store, its file mapped rather than read, so that what the open
// and the first page do not touch is never read; none when the store has no such media.
QCoro::Task<PdfJsDocPtr> _openStoredPdf(QString mediaId);
// Height over width.
QCoro::Task<double> pdfPageAspect(PdfJsDocPtr doc, int page);
// The fallback while the page's size is not loaded yet, else height over width.
double _pageAspect(const PdfJsDoc& doc, int page, std::optional<double> fallback = std::nullopt);

// The page's text with a box per character in page units; a page without text
// gives an empty one. The text engine is read on the text worker.
QCoro::Task<PdfPageTextPtr> pdfPageTextContent(PdfJsDocPtr doc, int page);
// The one worker thread that reads page texts, one at a time, so that however many pages ask for their
// text the renders never wait behind them for a worker of the global pool.
QThreadPool* _textWorker();

// The whole page `width` pixels wide (height from the page's aspect, `aspect` as its fallback).
QCoro::Task<QByteArray> _renderPdfPageBmp(PdfJsDocPtr doc, int page, std::optional<double> aspect, int width);
// Only the region's pixels are drawn, however large its full size.
QCoro::Task<QByteArray> _renderPdfPageRegionBmp(PdfJsDocPtr doc, int page, PdfPixelRegion region);
// A BMP file of 32-bit top-down pixels in blue, green, red, alpha order, the pixels copied. The cache's
// bitmaps are opaque (alpha 0xFF), and are shown as such.
QByteArray _bmpFromBgra(const QByteArray& pixels, int width, int height);
QCoro::Task<QByteArray> renderPdfPagePng(PdfJsDocPtr doc, int page, int width);

bool _isBmp(const QByteArray& bytes);
bool _isPngOrJpeg(const QByteArray& bytes);
// BMP bytes as PNG (none when the encoder gives nothing); other bytes unchanged.
QCoro::Task<std::optional<QByteArray>> _asPng(std::optional<QByteArray> bytes);
// This platform cannot crop: a crop with an inset above 0 gives none; PNG and JPEG pass unchanged.
QCoro::Task<std::optional<QByteArray>> cropImageBytes(QByteArray bytes, QList<double> crop);

inline constexpr int kBmpHeaderSize = 54;

}  // namespace pdf_js_io

// One render waiting in the cache's queue or running; its result is none when
// the document is missing, the render failed or nobody wanted it any more.
struct PdfRenderReq {
  QString key;
  QString docId;
  int page = 1;
  int width = 0;      // the width bucket; 0 for a region
  int drawWidth = 0;  // the pixels drawn across when fewer than the bucket's
  bool thumb = false;
  std::optional<double> aspect;
  std::optional<PdfPixelRegion> region;
  int refs = 1;
  bool started = false;    // taken from the queue
  bool holdsTurn = false;  // counted among the renders running
  bool drawing = false;    // its document open, the engine drawing it

  bool done = false;
  std::optional<QByteArray> result;
  std::vector<std::coroutine_handle<>> waiters;
  void complete(std::optional<QByteArray> bytes);
};

// What a request gives: the bytes straight from the cache, or the pending render.
class PdfRenderHandle {
 public:
  PdfRenderHandle() = default;
  explicit PdfRenderHandle(QByteArray cachedBytes) : bytes(std::move(cachedBytes)) {}
  explicit PdfRenderHandle(std::shared_ptr<PdfRenderReq> req) : req_(std::move(req)) {}

  std::optional<QByteArray> bytes;
  // Completes with the bitmap, or none; never fails.
  QCoro::Task<std::optional<QByteArray>> future() const;
  // This holder no longer wants the result; a render nobody wants is dropped before it starts.
  void release();
  bool pending() const { return req_ && !req_->done; }

 private:
  std::shared_ptr<PdfRenderReq> req_;
  bool released_ = false;
};

// The registry of open PDFs by media id and the one place pages are rendered:
// requests are joined by key, served newest first, two at a time (one while
// the views scroll), and kept in a page cache and a thumbnail cache.
class PdfCache {
 public:
  PdfCache() = delete;

  static int bucketFor(bool thumb, double width);
  static std::optional<QByteArray> cached(const QString& docId, int page, double width, bool thumb = false);
  static PdfRenderHandle request(const QString& docId, int page, double width, std::optional<double> aspect,
                                 bool thumb = false);
  // The device pixels across of a page shown `width` wide, within its bucket.
  static int shownWidth(double width);
  // A page for the screen: drawn at its shown width rather than its bucket's, so that it is shown as
  // drawn; a cached page of the bucket serves when it is at least that wide.
  static std::optional<QByteArray> cachedShown(const QString& docId, int page, double width);
  static PdfRenderHandle requestShown(const QString& docId, int page, double width,
                                      std::optional<double> aspect);
  static PdfRenderHandle requestRegion(const QString& docId, int page, PdfPixelRegion region);
  // The cache owns doc from now on; a document the id had is closed once its renders finished.
  static void adopt(const QString& docId, PdfJsDocPtr doc);
  static void invalidate(const QString& docId);
  // Called on every scroll step; renders fall to one at a time until 140 ms after the last.
  static void noteScrollActivity();
  static QCoro::Task<PdfJsDocPtr> _doc(QString docId);
  // Nobody wants the render any more: one still waiting for its document to open gives up its turn.
  static void _letGo(PdfRenderReq& req);

  static inline bool scrolling = false;
  static inline Observable<int> mediaRevision{0};
  // The last stored document refused, at its opening or by a page check once shown, told once until its
  // media changes: its id and the reason. Its rendered pages are dropped.
  static inline Observable<std::pair<QString, QString>> refused;  // id, reason
  // The refusals told so far are told again, to a screen just opened, as their pages are next asked for;
  // the opens given up on for their time are tried again.
  static void tellRefusalsAgain();
  // Why the stored document was refused, at its opening, for its time or by a page check; none for one
  // not refused (or not yet) and for missing media.
  static std::optional<QString> refusalOf(const QString& docId);

  static constexpr int kFullMaxEntries = 32;
  static constexpr qsizetype kFullMaxBytes = 96 << 20;
  static constexpr int kThumbMaxEntries = 700;
  static constexpr qsizetype kThumbMaxBytes = 64 << 20;
  static constexpr qint64 kScrollQuietMs = 140;

  // For tests: the renders running and the keys of the two caches, least recently used first.
  static int running() { return _running; }
  static QList<QString> fullKeys() { return _full.keys(); }
  static QList<QString> thumbKeys() { return _thumbs.keys(); }
  // Closes every document and empties the caches; also runs as the application ends.
  static void shutdown();
  static void resetForTests();

 private:
  static void closeAtExit();
  static PdfRenderHandle enqueue(std::shared_ptr<PdfRenderReq> req);
  static void _pump();
  static void _endTurn(PdfRenderReq& req);
  static QCoro::Task<> _run(std::shared_ptr<PdfRenderReq> req);
  static void _retire(const QString& docId);
  static void _dropRenders(const QString& docId);
  static void _tellRefusal(const QString& docId, const std::optional<QString>& reason);
  static void _reapRetired(const QString& docId);
  static void store(OrderedMap<QString, QByteArray>& map, const QString& key, QByteArray bytes,
                    int maxEntries, qsizetype maxBytes);

  // Each opening with its number, so that a failed one removes only itself, and why it was refused.
  struct Opening {
    SharedTask<PdfJsDocPtr> task;
    quint64 seq;
    std::shared_ptr<std::optional<QString>> refusal = std::make_shared<std::optional<QString>>();
  };
  static inline std::map<QString, Opening> _docs;
  static inline quint64 _openings = 0;
  static inline std::map<QString, std::vector<SharedTask<PdfJsDocPtr>>> _retired;
  static inline QHash<QString, int> _activeRenders;
  static inline OrderedMap<QString, QByteArray> _full;
  static inline OrderedMap<QString, QByteArray> _thumbs;
  static inline QHash<QString, std::shared_ptr<PdfRenderReq>> _pending;
  static inline QList<std::shared_ptr<PdfRenderReq>> _queue;
  static inline int _running = 0;
  static inline quint64 _shutdowns = 0;  // a render started before the last one leaves the state alone
  static inline QSet<QString> _refusalsTold;
  static inline QHash<QString, QString> _refusals;  // by id, the reason
  static inline std::unique_ptr<Timer> _scrollTimer;
};
