/*
 * Keeps Google Calendar events in step with the task lists. The periodic timer, document changes,
 * a return to the foreground and direct callers all lead to syncNow(), which runs one loop at a
 * time and turns requests made meanwhile into a further pass. A pass loads the account's link
 * table and retired marks, sweeps when due, cleans up after gone lists, reconciles each list
 * through replaceable hooks, and then saves. The coalescing flags live in state() and can change
 * at any co_await.
 */
#include "calendar/gcal.h"

#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>

#include "base/clock.h"
#include "base/service_resets.h"
#include "base/uncaught.h"
#include "platform/app_env_io.h"
#include "platform/storage_io.h"
#include "repo/repo.h"
#include "repo/repo_calendar.h"
#include "tasks/calendar_link.h"

namespace {

using Pause = std::function<QCoro::Task<>()>;

QCoro::Task<> nextTurn() { co_await Clock::delay(0); }

// The pass yields to a busy UI as the sync pass does; without the shell's pause it only yields a turn.
Pause calendarBreather() {
  // Repo::syncBreather is a factory: it is called once per pass, and the pause it returns is
  // awaited before each list.
  if (Repo::syncBreather) return Repo::syncBreather();
  return nextTurn;
}

// The default store, forwarding to Repo. _ensureDefaults() installs it only when no other store is
// set.
class RepoTaskStore : public CalendarTaskStore {
 public:
  GoogleLinks googleLinks(const QString& docId) override { return Repo::googleLinks(docId); }
  void setGoogleLinks(const QString& docId,
                      const QList<std::pair<QString, std::optional<GoogleLink>>>& changes) override {
    Repo::setGoogleLinks(docId, changes);
  }
  QStringList googleLinkDocs() override { return Repo::googleLinkDocs(); }
  std::function<std::optional<bool>(const QString&)> listGoneTest() override {
    return Repo::calendarListGoneTest();
  }
  bool isViewOnly(const QString& docId) override { return Repo::isViewOnly(docId); }
  // What a pass writes into a task came from its event: open lists are told as of a merge.
  QCoro::Task<> taskSetField(QString docId, QString taskId, QString key, QString value) override {
    return Repo::taskMergeField(std::move(docId), std::move(taskId), std::move(key), std::move(value));
  }
  QCoro::Task<> housekeeping(std::function<QCoro::Task<>()> action) override {
    return Repo::housekeeping(std::move(action));
  }
};

// Keys have the form list id, slash, task id: "L1/t7" gives "L1". A list id must therefore contain
// no slash.
QString docOfKey(const QString& key) { return key.section(u'/', 0, 0); }

// [event id, web link] per key, the part of the table that views show.
QString linkSnapshot(const CalendarLinkTable& links) {
  // Taken before and after a pass; linksRevision moves only when the two texts differ, so a change
  // to other parts of a link does not stir the views.
  stored_json::Writer w;
  w.beginObject();
  for (const auto& [key, link] : links) w.key(key).beginArray().string(link.id).string(link.url).endArray();
  w.endObject();
  return w.text();
}

bool hasKeyOfList(const CalendarLinkTable& links, const QString& docId) {
  // The slash belongs to the prefix: without it, list "ab" would also match the keys of list
  // "abc".
  const QString prefix = docId + u'/';
  for (const auto& [key, link] : links) {
    if (key.startsWith(prefix)) return true;
  }
  return false;
}

}  // namespace

// Built at the first call. resetForTests() assigns a new value to the same object, so references
// to it stay valid.
CalendarSync::State& CalendarSync::state() {
  static State s;
  return s;
}

// Seeded once, at the first use; resetForTests() does not seed it again.
std::mt19937& CalendarSync::_rand() {
  static std::mt19937 generator(std::random_device{}());
  return generator;
}

void CalendarSync::resetForTests() {
  State& s = state();
  s.listeners.clear();
  s.settingsListener.cancel();
  s.timer.reset();
  s.nudgeTimer.reset();
  s = State{};
  needsReconnect.set(false);
  setupIssue.set(std::nullopt);
  lastResult.set(QString());
  linksRevision.set(0);
  taskIssues.set({});
  // The store and the hooks must be emptied before _ensureDefaults(), which fills only empty ones;
  // a test's replacement would otherwise stay in place.
  store.reset();
  noEmail = {};
  reconcileList = {};
  reconcileBirthdays = {};
  retireBirthdays = {};
  _ensureDefaults();
  debugLog = {};
  _retired.clear();
  _probeBudget = kProbeBudget;
  _overLong = 0;
  _birthdayEvents.reset();
  _lastSweepMs.reset();
  _calendarTz.reset();
  _calendarReminders.reset();
}

void CalendarSync::_ensureDefaults() {
  if (!store) store = std::make_shared<RepoTaskStore>();
  if (!reconcileList) reconcileList = &CalendarSync::_reconcileList;
  if (!reconcileBirthdays) reconcileBirthdays = &CalendarSync::_reconcileBirthdays;
  if (!retireBirthdays) retireBirthdays = &CalendarSync::_retireBirthdays;
  if (!noEmail) {
    // Looks the account up at each call, not when the hook is installed, so a change of account is
    // followed.
    noEmail = [](const QString& docId, const QString& taskId) {
      return Repo::gcalNoEmailFor(docId, taskId, account().value_or(QString()));
    };
  }
}

// ---- small rules ----

std::optional<QString> CalendarSync::account() {
  // Lower case makes the tables loaded for the account independent of how the address was typed.
  // The result can be an empty text as well as absent, and _pass() checks for both.
  const std::optional<DriveAccount> saved = storage_io::loadDriveAccount();
  if (!saved) return std::nullopt;
  return saved->email.toLower();
}

// Only a gcalSync member holding the boolean true switches a list on; empty, unparsable or
// non-object settings count as off.
bool CalendarSync::listSyncEnabledIn(const QString& settings) {
  if (settings.isEmpty()) return false;
  const std::optional<stored_json::Value> parsed = stored_json::parse(settings);
  if (!parsed || !parsed->asObject()) return false;
  const stored_json::Value* on = parsed->member(u"gcalSync");
  return on && on->asBool() && *on->asBool();
}

QCoro::Task<bool> CalendarSync::listSyncEnabled(QString docId) {
  const QString settings = co_await Repo::taskListSettings(docId);
  co_return listSyncEnabledIn(settings);
}

// Shortens an error for display. A JSON body such as {"error": {"message": "Not found"}} becomes
// "Not found", while text without a message member is kept whole. The first "Bad state: " (11
// characters) is cut out wherever it stands, and anything over 140 characters ends in an ellipsis.
QString CalendarSync::issueText(const QString& errorText) {
  static const QRegularExpression message(QStringLiteral("\"message\"\\s*:\\s*\"([^\"]+)\""));
  QString text = errorText;
  if (const QRegularExpressionMatch found = message.match(text); found.hasMatch()) text = found.captured(1);
  if (const qsizetype at = text.indexOf(QStringLiteral("Bad state: ")); at >= 0) text.remove(at, 11);
  if (text.size() <= 140) return text;
  return text.first(140) + QStringLiteral("…");
}

// ---- triggers and coalescing ----

void CalendarSync::start() {
  // Can be called again: timers and listeners are set up only when absent, so a repeated call just
  // asks for another sync.
  State& s = state();
  _ensureDefaults();
  if (!s.timer) {
    s.timer = std::make_unique<Timer>([] { uncaught::launch(syncNow()); });
    s.timer->startPeriodic(kPeriodMs);
  }
  if (s.listeners.empty()) {
    s.listeners.push_back(
        Repo::changes.listenAll(doc_change::kRemote, [](const DocChangeBatch&) { _onDocUpdates(); }));
    s.listeners.push_back(Repo::localEdits.listen([](int) { _onDocUpdates(); }));
  }
  if (!s.lifecycle) {
    // No handle is kept for the foreground callback, so this flag is what prevents a second
    // registration.
    s.lifecycle = true;
    AppEnv::onForeground([] { _nudge(kResumeNudgeMs); });
  }
  uncaught::launch(syncNow());
}

void CalendarSync::_onDocUpdates() { _nudge(kEditNudgeMs); }

// One timer for both delays: the latest change or resume decides.
void CalendarSync::_nudge(qint64 ms) {
  State& s = state();
  if (!s.nudgeTimer) s.nudgeTimer = std::make_unique<Timer>([] { uncaught::launch(syncNow()); });
  s.nudgeTimer->start(ms);
}

bool CalendarSync::syncing() { return state().running.has_value(); }

QCoro::Task<> CalendarSync::syncNow(std::optional<QString> first) {
  // A request during a running loop sets again and waits for that same loop, so the caller returns
  // only after the further pass, unless a pass throws. Naming a list also sets preempt, which ends
  // the current pass before its next list.
  State& s = state();
  if (first) s.first.insert(*first);
  if (s.running) {
    s.again = true;
    if (first) s.preempt = true;
    // Copied because the loop clears s.running at its end, while callers are still waiting on the
    // task.
    const SharedTask<> running = *s.running;
    co_await running;
    co_return;
  }
  // finished is a parameter and not a capture: parameters live in the coroutine's frame, whereas
  // captures live in the lambda object.
  const auto loop = [](std::shared_ptr<bool> finished) -> QCoro::Task<> {
    std::exception_ptr error;
    try {
      co_await _loop();
    } catch (...) {
      error = std::current_exception();
    }
    *finished = true;
    // Cleared before the error is rethrown, so a failed loop does not keep later calls from
    // starting a new one.
    state().running.reset();
    if (error) std::rethrow_exception(error);
  };
  auto finished = std::make_shared<bool>(false);
  const SharedTask<> running(loop(finished));
  // A loop that ended before its first wait has already cleared the slot.
  if (!*finished) s.running = running;
  co_await running;
}

QCoro::Task<> CalendarSync::_loop() {
  State& s = state();
  do {
    // Cleared before the pass, not after it: a request that arrives during the pass must survive
    // to the loop condition.
    s.again = false;
    s.preempt = false;
    co_await _pass();
  } while (s.again);
}

void CalendarSync::_syncWhenSettingsKnown() {
  State& s = state();
  if (s.awaitingSettings) return;
  s.awaitingSettings = true;
  // The listener stays through notifications until the account settings are known, then cancels
  // itself and starts the sync that was put off. awaitingSettings keeps passes in between from
  // adding further listeners.
  s.settingsListener = Repo::tilePrefsChecked.listen([](int) {
    if (!Repo::accountSettingsKnown()) return;
    State& st = state();
    st.awaitingSettings = false;
    st.settingsListener.cancel();
    uncaught::launch(syncNow());
  });
}

// ---- the pass ----

QCoro::Task<> CalendarSync::_pass() {
  State& s = state();
  _ensureDefaults();
  // The early exits from here to the settings check come before anything is loaded, so they leave
  // the saved tables and lastResult as they were.
  if (!Repo::driveConnected()) co_return;
  const std::optional<QString> who = account();
  if (!who || who->isEmpty()) co_return;
  if (!Repo::accountSettingsKnown()) {
    _syncWhenSettingsKnown();
    co_return;
  }

  CalendarLinkTable links = _loadLinks(*who);
  _retired = _loadRetired(*who);
  // These texts must be taken before any step changes the tables; finish() compares against them
  // to decide whether to save the marks and notify the views.
  const QString retiredBefore = retiredJson(_retired);
  const QString snapshotBefore = linkSnapshot(links);
  QSet<QString> visited;
  _overLong = 0;
  _probeBudget = kProbeBudget;
  QString result;
  bool cutShort = false;

  // The finishing steps run however the pass ends.
  const auto finish = [&] {
    // Links are saved even after an error, so those recorded before a failing list are not lost.
    _saveLinks(*who, links);
    // A pass with an error text or cut short may not have reached every list, so the marks of
    // unvisited lists are kept then.
    if (result.isEmpty() && !cutShort) {
      // Keys are collected first and removed afterwards, because removing while iterating would
      // disturb the iteration.
      QStringList stale;
      for (const auto& [key, mark] : _retired) {
        if (!visited.contains(docOfKey(key))) stale.push_back(key);
      }
      for (const QString& key : stale) _retired.remove(key);
    }
    if (retiredJson(_retired) != retiredBefore) _saveRetired(*who, _retired);
    if (linkSnapshot(links) != snapshotBefore) linksRevision.set(linksRevision.value() + 1);
    // Set only after the clean-up above, which needs an empty result: over-long tasks are a
    // notice, not a failed pass.
    if (result.isEmpty() && _overLong > 0)
      result = QString::number(_overLong) +
               QStringLiteral(
                   " linked task(s) last longer than they repeat and are not synced — open each one's "
                   "date to fix it.");
    lastResult.set(result);
  };

  // Held back so that finish() runs first; rethrown after it, the error ends _loop() and reaches
  // the callers waiting on it.
  std::exception_ptr unexpected;
  try {
    // The test answers true, false or nothing. Every use compares with true, so a list whose state
    // is unknown is not treated as gone.
    const auto goneTest = store->listGoneTest();
    const qint64 nowMs = Clock::nowMs();
    std::optional<QString> token;
    bool tokenTried = false;
    // Once obtained, the token serves the rest of the pass; after a failure the next step that
    // needs one asks again.
    const auto takeToken = [&]() -> QCoro::Task<> {
      if (token) co_return;
      tokenTried = true;
      token = co_await Repo::googleAccessToken();
    };
    QSet<QString> swept;

    if (Repo::ready.value()) {
      // Due at the first chance after start or reset, when the interval has passed, or at once
      // when a linked list is known to be gone.
      bool due = !_lastSweepMs || nowMs - *_lastSweepMs >= kSweepEveryMs;
      for (const auto& [key, link] : links) {
        if (!due && goneTest(docOfKey(key)) == true) due = true;
      }
      if (due) {
        co_await takeToken();
        if (token) {
          try {
            swept = co_await _sweep(*token, links, goneTest);
            // Recorded only on success, so a sweep that failed or had no token is still due at the
            // next pass.
            _lastSweepMs = nowMs;
          } catch (...) {
            _debugLine(QStringLiteral("calendar sweep failed: ") +
                       uncaught::errorText(std::current_exception()));
            swept.clear();
          }
        }
      }
    }

    _birthdayEvents.reset();
    for (const QString& id : store->googleLinkDocs()) {
      if (goneTest(id) != true) continue;
      const GoogleLinks docLinks = store->googleLinks(id);
      // Becomes true with the first link not marked gone. A list whose links are all marked needs
      // neither token nor request.
      bool live = false;
      for (const auto& [taskId, link] : docLinks) live = live || !link.gone;
      if (!live) continue;
      co_await takeToken();
      if (!token) break;
      if (!retireBirthdays) continue;
      try {
        const auto step = retireBirthdays(*token, id);
        co_await step;
      } catch (...) {
        // A failure here is only logged, so the remaining gone lists are still cleaned up and the
        // pass goes on.
        _debugLine(QStringLiteral("birthday cleanup failed for ") + id + QStringLiteral(": ") +
                   uncaught::errorText(std::current_exception()));
      }
    }

    const QList<DocSummary> lists = co_await Repo::taskListTargets();
    // Taken and cleared with no co_await in between, so a list requested later in the pass is kept
    // for the next one.
    const QList<QString> firstIds = s.first.values();
    s.first.clear();
    const Pause breather = calendarBreather();
    // Requested lists go first and both groups keep their order: targets A, B, C with C requested
    // become C, A, B.
    QList<DocSummary> order;
    for (const DocSummary& list : lists) {
      if (firstIds.contains(list.id)) order.push_back(list);
    }
    for (const DocSummary& list : lists) {
      if (!firstIds.contains(list.id)) order.push_back(list);
    }

    for (const DocSummary& list : order) {
      // Checked only between lists, so a list being reconciled is finished first. The call that
      // set preempt also set again, so another pass follows.
      if (s.preempt) {
        cutShort = true;
        break;
      }
      const QString id = list.id;
      if (Repo::isDemoDoc(id) || goneTest(id) == true) continue;
      co_await breather();
      const QList<TaskRow> tasks = co_await Repo::loadTasks(id);
      const bool listOn = co_await listSyncEnabled(id);
      visited.insert(id);

      QSet<QString> completed;
      for (const TaskRow& task : tasks) {
        if (task.completed) completed.insert(task.id);
      }
      // Drops the marks of this list's tasks that are no longer completed or no longer exist. If
      // t7 is reopened, its mark goes, and completing it later counts as new.
      const QString prefix = id + u'/';
      QStringList dropped;
      for (const auto& [key, mark] : _retired) {
        if (key.startsWith(prefix) && !completed.contains(key.mid(prefix.size()))) dropped.push_back(key);
      }
      for (const QString& key : dropped) _retired.remove(key);

      bool pendingRetire = false;
      int eventTasks = 0;
      int birthdayTasks = 0;
      bool legacyField = false;
      for (const TaskRow& task : tasks) {
        const bool hasDue = !task.fields.value(QStringLiteral("deadline")).isEmpty();
        // An absent field stays nullopt, apart from one present but empty, so that
        // taskLinkEnabled() can tell them from each other.
        const std::optional<QString> gcalOn = task.fields.contains(QStringLiteral("gcalOn"))
                                                  ? std::optional(task.fields.value(QStringLiteral("gcalOn")))
                                                  : std::nullopt;
        const bool linked = calendar_link::taskLinkEnabled(gcalOn, listOn);
        // Stands before the completed check, so that the field on a completed task also makes the
        // list count as having links.
        if (!task.fields.value(QStringLiteral("gcal")).isEmpty()) legacyField = true;
        if (task.completed) {
          // A completed task needs work only until its mark matches. One completed again with
          // another date has a different mark and is handled once more.
          const QString* mark = _retired.find(prefix + task.id);
          if (hasDue && linked && (!mark || *mark != _doneMark(task))) pendingRetire = true;
          continue;
        }
        if (!hasDue || !linked) continue;
        if (SchedKind::of(task.fields).isEmpty())
          ++eventTasks;
        else
          ++birthdayTasks;
      }
      const bool hasLinks = hasKeyOfList(links, id) || legacyField;
      // Leftover links count even with no task left to sync, because only a reconcile can take
      // them away. The same holds for birthday links below.
      const bool doTasks = eventTasks > 0 || hasLinks || pendingRetire || swept.contains(id);
      bool bdayLink = false;
      for (const auto& [taskId, link] : store->googleLinks(id)) {
        if (!link.gone && link.k == u"bday") bdayLink = true;
      }
      const bool doBirthdays = birthdayTasks > 0 || bdayLink;
      if (!doTasks && !doBirthdays) continue;

      // Asked for only once a list has work, so a pass with nothing to do and no cleanup requests
      // no token.
      co_await takeToken();
      if (!token) {
        result = QStringLiteral("No Google access token (session needs a reconnect).");
        break;
      }
      const QString who2 = *who;
      // The token is an argument because _authRetried() supplies it and hands back the one to go
      // on with. tasks and id are copied, while links is shared by reference, so finish() saves
      // what the hooks change.
      const auto reconcile = [&, tasks, listOn, id, who2](QString t) -> QCoro::Task<> {
        if (doTasks && reconcileList) {
          const auto step = reconcileList(t, id, tasks, listOn, links, who2);
          co_await step;
        }
        if (doBirthdays && reconcileBirthdays) {
          const auto step = reconcileBirthdays(t, id, tasks, listOn);
          co_await step;
        }
      };
      try {
        const auto retried = _authRetried(*token, reconcile);
        token = co_await retried;
        // One list that goes through is enough to withdraw both earlier warnings.
        needsReconnect.set(false);
        setupIssue.set(std::nullopt);
      } catch (const SetupError& e) {
        // Setup and sign-in errors would meet every other list too, so they end the loop; the
        // general handler below lets it go on.
        setupIssue.set(e.message);
        result = QStringLiteral("Calendar API disabled in the app's Cloud project.");
        break;
      } catch (const AuthError& e) {
        // Only a missing permission asks the user to reconnect; another rejection leaves that flag
        // alone.
        if (e.scopeMissing) {
          needsReconnect.set(true);
          result = QStringLiteral("Calendar permission missing from this sign-in.");
        } else {
          result = QStringLiteral("Google rejected the session token — will retry next pass.");
        }
        break;
      } catch (...) {
        const QString error = uncaught::errorText(std::current_exception());
        _debugLine(QStringLiteral("calendar sync failed for ") + id + QStringLiteral(": ") + error);
        // The loop continues with the next list, and a later failure replaces this text, so
        // lastResult names the last list that failed.
        result = QStringLiteral("Sync failed for \"") + list.title + QStringLiteral("\": ") + error;
      }
    }
    (void)tokenTried;
  } catch (...) {
    unexpected = std::current_exception();
  }
  finish();
  if (unexpected) std::rethrow_exception(unexpected);
}

void CalendarSync::_debugLine(const QString& line) {
  if (debugLog)
    debugLog(line);
  else
    qDebug().noquote() << line;
}

// A completion without a date gets "1", so the mark is never empty and still changes if a date
// appears later.
QString CalendarSync::_doneMark(const TaskRow& task) {
  const QString date = task.fields.value(QStringLiteral("completed_date"));
  return date.isEmpty() ? QStringLiteral("1") : date;
}

namespace {
// The initialiser registers the reset during static initialisation; the variable itself is never
// read.
[[maybe_unused]] const bool joinedCalendarSyncResets =
    ServiceResets::join("CalendarSync", &CalendarSync::resetForTests);
}  // namespace
