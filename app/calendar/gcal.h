#pragma once
// CalendarSync mirrors the scheduled tasks of every task list that syncs
// into events on the user's primary Google calendar. One pass runs at a
// time; requests that come in while it runs cause one more pass. Its sources
// are split by concern:
//   gcal.cpp           triggers, coalescing and the pass
//   gcal_requests.cpp  the Calendar API requests, errors, sweep and defaults
//   gcal_links.cpp     the per-account event-link table and retired marks
//   gcal_identity.cpp  stable event ids, creation and letting go of events
//   gcal_tasks.cpp     a list's tasks reconciled with their events
//   gcal_birthdays.cpp birthday tasks as the calendar's yearly birthdays
#include <QCoro/QCoroTask>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "base/clock.h"
#include "base/observable.h"
#include "base/ordered_map.h"
#include "base/shared_task.h"
#include "base/stored_json.h"
#include "calendar/gcal_model.h"
#include "repo/google_links.h"
#include "tasks/schedule.h"
#include "tasks/task_sort.h"

// One entry of the event-link table: the task's event, the signature of its
// synced values at the last sync and the event's web link.
struct CalendarEventLink {
  QString id;  // empty: the task stays without an event while sig holds
  QString sig;
  QString url;
  bool operator==(const CalendarEventLink&) const = default;
};

// Task key (document id + "/" + task id) to its link, in insertion order.
using CalendarLinkTable = OrderedMap<QString, CalendarEventLink>;
// Task key to the done mark under which its event was retired.
using CalendarRetired = OrderedMap<QString, QString>;

// How calendar sync reads and writes the repository.
class CalendarTaskStore {
 public:
  virtual ~CalendarTaskStore() = default;
  virtual GoogleLinks googleLinks(const QString& docId) = 0;
  virtual void setGoogleLinks(const QString& docId,
                              const QList<std::pair<QString, std::optional<GoogleLink>>>& changes) = 0;
  virtual QStringList googleLinkDocs() = 0;
  virtual std::function<std::optional<bool>(const QString&)> listGoneTest() = 0;
  virtual bool isViewOnly(const QString& docId) = 0;
  virtual QCoro::Task<> taskSetField(QString docId, QString taskId, QString key, QString value) = 0;
  virtual QCoro::Task<> housekeeping(std::function<QCoro::Task<>()> action) = 0;
};

class CalendarSync {
 public:
  // ---- errors of a request ----
  // 409: the id is taken.
  class Conflict : public std::runtime_error {
   public:
    Conflict() : std::runtime_error("calendar conflict") {}
  };
  // The Calendar API is switched off for the app's project.
  class SetupError : public std::runtime_error {
   public:
    explicit SetupError(const QString& message)
        : std::runtime_error(message.toStdString()), message(message) {}
    QString message;
  };
  // The token was refused (401), or lacks the calendar permission (403).
  class AuthError : public std::runtime_error {
   public:
    explicit AuthError(bool scopeMissing)
        : std::runtime_error(scopeMissing ? "calendar permission missing" : "calendar token rejected"),
          scopeMissing(scopeMissing) {}
    bool scopeMissing;
  };
  // Any other answer that is not accepted; reads "Bad state: " + message.
  class RequestError : public std::runtime_error {
   public:
    explicit RequestError(const QString& message)
        : std::runtime_error((QStringLiteral("Bad state: ") + message).toStdString()), message(message) {}
    QString message;
  };

  struct Listing {
    std::optional<QList<ReminderSpec>> defaults;
    std::vector<stored_json::Value> items;
    std::optional<QString> tz;
  };

  // One list's reconciliation steps; set by the reconciliation of task and
  // birthday events. Given a token, each awaits its work for the list.
  using ReconcileList = std::function<QCoro::Task<>(QString token, QString docId, QList<TaskRow> tasks,
                                                    bool listOn, CalendarLinkTable& links, QString account)>;
  using ReconcileBirthdays =
      std::function<QCoro::Task<>(QString token, QString docId, QList<TaskRow> tasks, bool listOn)>;
  using RetireBirthdays = std::function<QCoro::Task<>(QString token, QString docId)>;

  static constexpr qint64 kPeriodMs = 120'000;
  static constexpr qint64 kEditNudgeMs = 8'000;
  static constexpr qint64 kResumeNudgeMs = 1'000;
  static constexpr qint64 kSweepEveryMs = 1'800'000;
  static constexpr int kProbeBudget = 40;

  static inline const QString kLinksKey = QStringLiteral("qen:gcalLinks");
  static inline const QString kRetiredKey = QStringLiteral("qen:gcalRetired");

  // ---- the engine ----
  static void start();
  static QCoro::Task<> syncNow(std::optional<QString> first = std::nullopt);
  // Whether a pass runs now (or is about to run again).
  static bool syncing();
  static QCoro::Task<bool> listSyncEnabled(QString docId);
  static bool listSyncEnabledIn(const QString& settings);
  static std::optional<QString> account();
  // A completed task's "completed_date", else "1".
  static QString _doneMark(const TaskRow& task);
  static QString issueText(const QString& errorText);
  // A line of the calendar's debug log.
  static void _debugLine(const QString& line);

  static inline Observable<bool> needsReconnect{false};
  static inline Observable<std::optional<QString>> setupIssue{};
  static inline Observable<QString> lastResult{};
  static inline Observable<int> linksRevision{0};
  static inline Observable<QHash<QString, QString>> taskIssues{};

  static inline std::shared_ptr<CalendarTaskStore> store;
  static inline std::function<bool(const QString& docId, const QString& taskId)> noEmail;
  static inline ReconcileList reconcileList;
  static inline ReconcileBirthdays reconcileBirthdays;
  static inline RetireBirthdays retireBirthdays;
  // Where the debug lines go; qDebug when unset.
  static inline std::function<void(const QString&)> debugLog;

  static std::mt19937& _rand();
  static inline CalendarRetired _retired;
  static inline int _probeBudget = kProbeBudget;
  static inline int _overLong = 0;
  static inline std::optional<std::vector<stored_json::Value>> _birthdayEvents;
  static inline std::optional<qint64> _lastSweepMs;
  static inline std::optional<QString> _calendarTz;
  static inline std::optional<QList<ReminderSpec>> _calendarReminders;

  // ---- requests ----
  // Google's APIs host in front of "/calendar/v3"; tests point it at a fake.
  static QString& apiHost();
  static QString eventsUrl();
  // The address of one event; an id of a shape Calendar never gives throws url_ids::RefusedId.
  static QString _eventAddress(const QString& eventId);
  // Whether a listed item is an event whose id can be asked for; one of another shape is logged and left out.
  static bool _listable(const stored_json::Value& item);
  static QCoro::Task<std::optional<stored_json::Value>> _req(
      QString token, QString method, QString url, std::optional<stored_json::Value> body = std::nullopt,
      bool allowMissing = false);
  static QCoro::Task<QString> _authRetried(QString token, std::function<QCoro::Task<>(QString)> action);
  static QCoro::Task<std::optional<stored_json::Value>> _getEvent(QString token, QString eventId);
  static QCoro::Task<Listing> _listEvents(QString token, QString docId);
  static QCoro::Task<QSet<QString>> _sweep(QString token, CalendarLinkTable& links,
                                           std::function<std::optional<bool>(const QString&)> goneTest);
  static stored_json::Object _private(const stored_json::Value& event);
  static QString _setupMessage(const QString& body);
  static QCoro::Task<std::optional<QList<ReminderSpec>>> loadCalendarDefaults();
  static std::optional<QString> itemUrl(const QString& docId, const QString& taskId);
  static std::optional<QString> eventUrl(const QString& docId, const QString& taskId);
  // The calendar's default reminders of a listing's "defaultReminders".
  static std::optional<QList<ReminderSpec>> calendarDefaultReminders(const stored_json::Value* value);

  // ---- link tables ----
  static CalendarLinkTable _loadLinks(const QString& account);
  static void _saveLinks(const QString& account, const CalendarLinkTable& links);
  static CalendarRetired _loadRetired(const QString& account);
  static void _saveRetired(const QString& account, const CalendarRetired& retired);
  static QString retiredJson(const CalendarRetired& retired);

  // ---- identity and letting go ----
  // An event made or revived now (fresh), or a live copy of the task found
  // under one of its ids.
  struct Creation {
    stored_json::Value event;
    bool fresh = false;
  };
  static QString stableEventId(const QString& account, const QString& docId, const QString& taskId,
                               int generation = 0);
  static QString _requestId();
  static bool _isLiveCopyOf(const stored_json::Value& event, const QString& taskId);
  static bool _hasOwnReminders(const stored_json::Value& event);
  static bool _hasGuests(const stored_json::Value& event);
  static QCoro::Task<> _retire(QString token, stored_json::Value event, bool force, bool silence = false);
  static QCoro::Task<> _appDelete(QString token, stored_json::Value event, bool tellGuests);
  static QCoro::Task<> _detach(QString token, stored_json::Value event, bool silence = false);
  // None when the task is to stay without an event: the user deleted it and
  // the task has not changed since.
  static QCoro::Task<std::optional<Creation>> _createIdempotent(
      QString token, QString account, QString docId, QString taskId, QHash<QString, QString> fields,
      TaskSchedule schedule, GcalExtras extras, gcal_model::SyncValues want, bool organizer,
      GcalNotify notify, std::optional<QString> avoidId = std::nullopt,
      std::optional<gcal_model::SyncValues> unchangedAs = std::nullopt);
  static QCoro::Task<std::optional<stored_json::Value>> _pickLive(QString token,
                                                                  std::vector<stored_json::Value> candidates,
                                                                  std::optional<CalendarEventLink> link,
                                                                  QString stableId);
  static QDateTime _lastOccurrence(const stored_json::Value& event);
  static QCoro::Task<std::optional<stored_json::Value>> _stableLiveEvent(QString token, QString account,
                                                                         QString docId, QString taskId);

  // ---- task events ----
  // Series event id to its occurrences, cancelled ones included.
  using Instances = QHash<QString, std::vector<stored_json::Value>>;
  struct Plan {
    gcal_model::Base base;
    QStringList pull;
    QStringList push;
    bool needsWrite = false;
  };
  static QCoro::Task<> _reconcileList(QString token, QString docId, QList<TaskRow> tasks, bool listDefault,
                                      CalendarLinkTable& links, QString account);
  static QCoro::Task<std::optional<QString>> _reconcileTask(QString token, QString docId, TaskRow task,
                                                            std::optional<stored_json::Value> listed,
                                                            std::vector<stored_json::Value> history,
                                                            Instances& instances, bool listDefault,
                                                            CalendarLinkTable& links, QString account,
                                                            bool writable);
  static Plan _plan(const stored_json::Value& event, const QHash<QString, QString>& fields,
                    const TaskSchedule& schedule, const gcal_model::SyncValues& want, bool organizer,
                    const CalendarEventLink* link, bool writable, const Instances& instances,
                    const QString& flippedRem);
  static gcal_model::Base _legacyBase(const QHash<QString, QString>& fields, const stored_json::Value& event,
                                      const gcal_model::SyncValues& want,
                                      const gcal_model::SyncValues& eventValues,
                                      const CalendarEventLink* link);
  static QCoro::Task<> _cancelDone(QString token, stored_json::Value event, QHash<QString, QString> fields,
                                   TaskSchedule schedule, Instances& instances);
  static QCoro::Task<std::optional<stored_json::Value>> _instanceAt(QString token, QString eventId,
                                                                    QDateTime slot, QString slotKey,
                                                                    bool allDay);
  static QCoro::Task<> _writeTask(QString docId, QString taskId, QHash<QString, QString> fields,
                                  gcal_model::FieldUpdates updates);
  static QCoro::Task<std::optional<GcalExtras>> _refreshExtras(QString docId, QString taskId,
                                                               stored_json::Value event, GcalExtras extras);
  static GcalNotify _notifyFor(const QString& docId, const QString& taskId);

  // ---- birthday events ----
  // Task id to its new birthday link, or none for a removal.
  using BirthdayChanges = OrderedMap<QString, std::optional<GoogleLink>>;
  static QCoro::Task<> _reconcileBirthdays(QString token, QString docId, QList<TaskRow> tasks,
                                           bool listDefault);
  static QCoro::Task<> _reconcileBirthday(QString token, TaskRow task, std::optional<GoogleLink> link,
                                          bool listDefault, bool writable, BirthdayChanges& changes,
                                          QSet<QString>& claimed, QString docId);
  static QCoro::Task<std::vector<stored_json::Value>> _birthdays(QString token);
  static QCoro::Task<> _retireBirthdays(QString token, QString docId);
  static QCoro::Task<> _deleteBirthday(QString token, QString eventId);

  static void resetForTests();

 private:
  static void _ensureDefaults();
  static QCoro::Task<> _loop();
  static QCoro::Task<> _pass();
  static void _onDocUpdates();
  static void _nudge(qint64 ms);
  static void _syncWhenSettingsKnown();

  struct State {
    OrderedSet<QString> first;
    std::unique_ptr<Timer> timer;
    std::unique_ptr<Timer> nudgeTimer;
    bool lifecycle = false;
    std::optional<SharedTask<>> running;
    bool again = false;
    bool preempt = false;
    bool awaitingSettings = false;
    Subscription settingsListener;
    std::vector<Subscription> listeners;
  };
  static State& state();
};
