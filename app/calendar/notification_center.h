#pragma once
// The in-app feed of scheduled tasks: every due or reminder moment of the
// last 30 days becomes one entry, logged once, with a read mark. The log, the
// marks and the cleared ids also travel in the account's synchronised
// settings, so that the user's other devices see the same feed.
#include <QCoro/QCoroTask>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/observable.h"
#include "base/stored_json.h"

struct NotifSyncState;
struct ReminderTrigger;

struct NotificationEntry {
  QString id;  // docId/taskId/kind/minute
  QString docId;
  QString taskId;
  QString listTitle;
  QString name;
  QString kind;  // "deadline" or "reminder"
  QString body;
  qint64 atMs = 0;
  bool read = false;

  bool operator==(const NotificationEntry&) const = default;

  // The object of "qen:notifLog".
  QString toJson() const;
  void writeJson(stored_json::Writer& writer) const;
  static std::optional<NotificationEntry> fromJson(const stored_json::Value& value);
  NotificationEntry copyWith(std::optional<QString> listTitle, std::optional<QString> name,
                             std::optional<bool> read) const;
  // The logged-entry object of the synchronised state.
  stored_json::Value loggedObject() const;
  // docId/taskId
  QString taskKey() const { return docId + u'/' + taskId; }
};

// A request to open a document, served by the home's tap consumer.
struct NotificationTap {
  QString docId;
  std::optional<QString> taskId;
  bool operator==(const NotificationTap&) const = default;
};

class NotificationCenter {
 public:
  static constexpr qsizetype kMaxEntries = 150;
  static constexpr qint64 kWindowMs = 30LL * 24 * 3600 * 1000;
  static constexpr qint64 kPeriodMs = 30'000;
  static constexpr qint64 kSoonMs = 600;
  static constexpr qint64 kWakeGapMs = 120'000;
  static constexpr qint64 kSettleMs = 45'000;
  // The longest run of a scan put off until the UI is quiet before it gives the event loop a turn.
  static constexpr qint64 kSliceMs = 4;

  static inline const QString kLogKey = QStringLiteral("qen:notifLog");
  static inline const QString kGoneKey = QStringLiteral("qen:notifGone");
  static inline const QString kSchedKey = QStringLiteral("qen:notifSched");
  static inline const QString kSeenAtKey = QStringLiteral("qen:notifSeenAt");

  static void start();
  static void scan();
  // A scan has run since the start and none is due, queued or running.
  static bool quiet();
  // Runs a scan the feed put off until the UI is quiet; set by the shell, without it the scan runs at once.
  static inline std::function<void(std::function<void()>)> runWhenIdle;

  // The feed without the entries whose task or list is gone.
  static QList<NotificationEntry> entries();
  static int unreadCount();
  static void markRead(const QString& id);
  static void markUnread(const QString& id);
  static void markAllRead();
  static void dismiss(const QString& id);

  static inline Observable<int> revision{0};
  static inline Observable<std::optional<NotificationTap>> pendingTap{};

  // The id of a trigger: docId/taskId/kind/whole minutes since the epoch.
  static QString entryId(const QString& docId, const QString& taskId, const QString& kind, qint64 atMs);
  // The schedule signature of a task as the repository reads it now.
  static QString scheduleSignature(const QString& docId, const QString& taskId);
  // Feed order: newest first, equal times by id.
  static bool _newestFirst(const NotificationEntry& a, const NotificationEntry& b);

  // Forgets everything loaded and every timer and listener (tests).
  static void resetForTests();

 private:
  static void _ensureLoaded();
  static void _load();
  static void _loadGone();
  static void _loadScheds();
  static void _save();
  static bool _adoptLogged(const NotifSyncState& state);
  static bool _refreshLive();
  static bool _dropSuperseded(const QDateTime& now);
  static void _applySyncedState();
  static void _scanSoon();
  static void _scanWhenIdle();
  // The walk over every list in slices of kSliceMs, then the scan of what it found.
  static QCoro::Task<> _scanInSlices();
  // A trigger in a scan's window with its time and entry id, worked out as the walk gives it.
  struct Found;
  static std::optional<Found> _foundInWindow(const ReminderTrigger& trigger, qint64 nowMs);
  static void _scanWith(qint64 nowMs, const QList<Found>& found);
  static bool _syncedFresh();
  static void _storeGone();
  static void _storeScheds();

  // While a scan or a mark runs, a revision notice waits for its end.
  struct Busy {
    Busy();
    ~Busy();
  };

  struct State {
    bool loaded = false;
    QList<NotificationEntry> entries;
    QSet<QString> gone;
    QStringList schedOrder;
    QHash<QString, QString> scheds;
    qint64 awakeSinceMs = 0;
    std::optional<qint64> lastScanAtMs;
    bool lastScanFresh = false;
    bool started = false;
    std::unique_ptr<Timer> periodic;
    std::unique_ptr<Timer> soonTimer;
    bool idleQueued = false;
    std::vector<Subscription> listeners;
    int busy = 0;
    bool applyPending = false;
  };
  static State& state();
};

// Operating-system reminders; this platform has none.
class Reminders {
 public:
  static constexpr bool supported = false;
  static void refreshPermission() {}
  static void withdrawTasks(const QSet<QString>& taskKeys) { (void)taskKeys; }
};
