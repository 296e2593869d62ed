#pragma once
// Sketchpad covers for the home and folder tiles: a memory cache (unwatched
// covers kept under a byte limit), a disk cache of covers drawn at the size
// the tiles show them, the exchange of full-size PNG covers with Google Drive
// through the repository, renders in idle time, a quick provisional cover
// while the real one cannot be made, and a background pass that brings Drive
// covers to disk and warms memory.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/observable.h"
#include "repo/doc_changes.h"
#include "sketch_covers/sketch_cover.h"

// A shown cover; two are the same when they hold the same image object.
struct SketchCover {
  QImage image;
  friend bool operator==(const SketchCover& a, const SketchCover& b) {
    return a.image.cacheKey() == b.image.cacheKey();
  }
};
using CoverValue = Observable<std::optional<SketchCover>>;

// The disk cache: one file per sketchpad in "qen_thumbs" of the cache
// directory, named by the file-safe key of its id: a cover file of the local
// form, or a PNG as Drive gave it (and as older versions wrote). Failures are
// quiet.
class ThumbCache {
 public:
  static QCoro::Task<> write(QString key, QByteArray bytes);
  static QCoro::Task<std::optional<QByteArray>> read(QString key);
  static QCoro::Task<bool> has(QString key);
  static QCoro::Task<> remove(QString key);
  // The width field of a PNG header; 0 for anything else.
  static int pngWidth(const QByteArray& bytes);
  static QString pathOf(const QString& key);
  static void resetForTests();
};

class SketchThumbStore {
 public:
  static constexpr int kIgnoredBelow = 480;
  static constexpr int kFinalFrom = 1500;
  static constexpr qint64 kUnwatchedBudget = 96LL * 1024 * 1024;
  static constexpr qint64 kWarmBudget = 72LL * 1024 * 1024;
  static constexpr qint64 kFirstBackfillMs = 4000;
  static constexpr qint64 kActivityBackfillMs = 20000;
  static constexpr qint64 kDriveRetryMs = 5000;
  static constexpr qint64 kUnresolvedRetryMs = 60000;

  // Once at start-up, before the repository starts; later calls do nothing.
  static void bind();
  // Every watch is paired with one unwatch; all watchers of a sketchpad share one value.
  static CoverValue& watch(const QString& id, const CoverSource& source);
  static void unwatch(const QString& id);
  static void prefetch(const QString& id, const CoverSource& source);
  // A tile shows the cover this many pixels across: a cover shown narrower is drawn again.
  static void showAt(const QString& id, int width);
  // The width a cover of the sketchpad is drawn at: what its tiles asked, else what the last tile
  // asked, else the default width.
  static int widthFor(const QString& id);
  // The image halved n times, cached per sketchpad.
  static QImage reduced(const QString& id, const QImage& image, int n);
  // After the sketchpad was edited here.
  static void regenerate(const QString& id);
  // Forgets the sketchpad's cover (the repository's purge hook).
  static void remove(const QString& id);

  // Whether the user only views a sketchpad shared with them: from the share
  // store, installed by bind unless a test installed its own.
  static inline std::function<bool(const QString& id)> viewerShare;
  static bool sharedAsViewer(const QString& id);

  // What tests look at.
  static bool isDone(const QString& id) { return done_.contains(id); }
  static bool isWaitingForDrive(const QString& id) { return waitDrive_.contains(id); }
  static bool isUnresolved(const QString& id) { return unresolved_.contains(id); }
  static bool isInflight(const QString& id) { return inflight_.contains(id); }
  static bool onDisk(const QString& id) { return onDisk_.contains(id); }
  static std::optional<QImage> memoryCover(const QString& id);
  static bool backfillRunning() { return backfillRunning_; }
  // Covers being painted on workers whose results have not come back.
  static int drawsUnderWay() { return drawsUnderWay_; }
  // Covers painted since the reset, and the widest of them.
  static int coversDrawn() { return coversDrawn_; }
  static int widestDrawn() { return widestDrawn_; }
  // Nothing resolves, renders or waits to run.
  static bool quiet();
  static bool backfillArmed();
  static qint64 unwatchedBytes();
  // The home's tile size times the screen's scale: covers drawn before any tile told its width.
  static int defaultWidth();
  static void resetForTests();

  // Runs one backfill pass now.
  static QCoro::Task<> backfill();

 private:
  struct Watched {
    int count = 0;
    std::shared_ptr<CoverValue> cover;
  };
  struct Reduced {
    qint64 src = 0;
    QHash<int, QImage> levels;
  };
  // A cover painted and encoded on a worker at the width its tiles show: its bytes for the disk
  // (none when they could not be made), and the full-size PNG for Drive only when asked for.
  struct Drawn {
    QImage image;
    std::optional<QByteArray> local;
    std::optional<QByteArray> png;
  };
  struct ResolveFlags {
    bool renderFirst = false;
    bool skipDisk = false;
    bool upload = true;
  };

  // Thrown where work resumes after a reset (tests) forgot what it was for; the work ends without
  // touching the new state.
  struct ResetMeanwhile {};
  static void ensureCurrent(quint64 epoch);

  static QCoro::Task<> whenIdle(bool strict = false);
  static void hydrate(const QString& id, const CoverSource& source);
  static QCoro::Task<> start(QString id, CoverSource source, ResolveFlags flags);
  static QCoro::Task<> resolve(QString id, CoverSource source, ResolveFlags flags);
  static QCoro::Task<std::optional<Drawn>> draw(QString id, CoverSource source, bool allowMissingPdf,
                                                bool forDrive);
  static QCoro::Task<std::optional<Drawn>> drawCurrent(QString id, CoverSource source, bool allowMissingPdf,
                                                       bool forDrive);
  static QCoro::Task<bool> render(QString id, CoverSource source, bool upload);
  static QCoro::Task<> untilATileToldAWidth(quint64 epoch);
  static void wakeWidthWaiters();
  static QCoro::Task<> renderProvisional(QString id, CoverSource source);
  static std::optional<QImage> decodeForDisplay(const QString& id, const QByteArray& bytes, int width);
  static QCoro::Task<std::optional<QImage>> decodeOnWorker(QByteArray bytes, int width);
  static QCoro::Task<> keepLocal(QString id, QImage image, CoverSource source);
  static void redrawIfNarrow(const QString& id);
  static void insertMem(const QString& id, QImage image);
  static void settle(const QString& id, QImage image);
  static void finish(const QString& id);
  static void evictUnwatched();
  static void retry(const QString& id, qint64 gapMs);
  static std::optional<CoverSource> srcOf(const QString& id);
  static CoverSource currentSource(const QString& id, CoverSource given);
  static void onActivity();
  static void onPdfArrived();
  static void onDocUpdates(const DocChangeBatch& changes);
  static QCoro::Task<> regenerateTask(QString id);

  static void scheduleBackfill(qint64 afterMs = kFirstBackfillMs);
  static QCoro::Task<bool> backfillOne(QString id);
  static QCoro::Task<> refreshAttachmentCovers();
  static QCoro::Task<> warmUp();

  static inline QHash<QString, Watched> watched_{};
  static inline std::list<std::pair<QString, QImage>> mem_{};  // least recently used first
  static inline QHash<QString, Reduced> reduced_{};
  static inline QSet<QString> done_{}, inflight_{}, waitDrive_{}, unresolved_{}, provisionalRendering_{};
  static inline QHash<QString, qint64> lastRetryMs_{};
  static inline int defaultWidth_ = 0;
  static inline QHash<QString, int> wanted_{};
  static inline int tileWidth_ = 0;
  static inline std::vector<std::function<void()>> widthWaiters_{};  // wake the covers waiting for a width
  static inline int coversDrawn_ = 0;
  static inline int widestDrawn_ = 0;
  static inline bool bound_ = false;
  static inline QSet<QString> onDisk_{};
  static inline bool backfillRunning_ = false;
  static inline std::unique_ptr<Timer> backfillTimer_{};
  static inline std::vector<Subscription> subscriptions_{};
  static inline Subscription readyOnce_{};
  static inline int drawsUnderWay_ = 0;
  static inline quint64 epoch_ = 0;  // counts the resets
};
