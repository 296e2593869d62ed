/*
 * Turns the repository's due and reminder triggers of the last 30 days into a stored, capped log
 * of entries, and keeps that log in step with the marks held in the synchronised state. Timers and
 * change listeners set up by start() lead through _scanSoon and _scanWhenIdle to a scan in slices,
 * or straight to scan(); both gather triggers first and hand them to _scanWith, which changes the
 * log. Everything shares one static State, loaded from KV on first use, so an entry point calls
 * _ensureLoaded before it reads entries. Marks go to the repository before _save, because
 * _applySyncedState later takes the read flags from there.
 */
#include "calendar/notification_center.h"

#include <algorithm>
#include <cmath>

#include "base/service_resets.h"
#include "base/uncaught.h"
#include "bridge/qen.h"
#include "platform/kv_io.h"
#include "repo/repo_calendar.h"
#include "repo/tiles_shown.h"

namespace {

using stored_json::Object;
using stored_json::Value;

constexpr qint64 kMsPerMinute = 60000;

// One kind of mark for the synchronised state.
NotifSyncChanges changesOf(QStringList NotifSyncChanges::*marks, QStringList ids) {
  // The member pointer picks the one list that is filled; the others stay empty, so a single
  // helper serves read, unread and cleared marks.
  NotifSyncChanges out;
  out.*marks = std::move(ids);
  return out;
}

NotifSyncChanges loggedChanges(Object logged) {
  NotifSyncChanges out;
  out.logged = std::move(logged);
  return out;
}

// Whole minutes, the rest cut off: 125000 ms gives 2. Two moments of one task and kind within the
// same minute therefore share an entry id.
qint64 minuteOfMs(qint64 ms) { return ms / kMsPerMinute; }

// The last "/" part of an id as a minute; 0 when it is no integer.
qint64 minuteOfId(const QString& id) {
  // For "d/t/reminder/2" the part after the last slash gives 2. Without a slash lastIndexOf is -1,
  // so the whole id is tried as a number.
  bool ok = false;
  const qint64 minute = id.mid(id.lastIndexOf(u'/') + 1).toLongLong(&ok);
  return ok ? minute : 0;
}

// Takes a null pointer, so a member lookup can be passed in directly. NaN and infinities give
// nothing, and the clamp keeps the cast inside the range of qint64, where it would otherwise be
// undefined. A stored 1.9 becomes 1.
std::optional<qint64> truncatedNumber(const Value* value) {
  const double* number = value ? value->asNumber() : nullptr;
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return qint64(std::clamp(std::trunc(*number), -9.2e18, 9.2e18));
}

const QString* textOf(const Value* value) { return value ? value->asString() : nullptr; }

}  // namespace

// ---- entries ----

void NotificationEntry::writeJson(stored_json::Writer& w) const {
  // The keys must stay the same as those fromJson looks up: it needs all nine, and an entry
  // lacking one is skipped at the next load.
  w.beginObject();
  w.key(u"id").string(id).key(u"docId").string(docId).key(u"taskId").string(taskId);
  w.key(u"listTitle").string(listTitle).key(u"name").string(name).key(u"kind").string(kind);
  w.key(u"body").string(body).key(u"atMs").integer(atMs).key(u"read").boolean(read);
  w.endObject();
}

QString NotificationEntry::toJson() const {
  stored_json::Writer w;
  writeJson(w);
  return w.text();
}

// Strict reading: a missing member or one of the wrong type rejects the whole entry, so no
// half-filled entry reaches the log.
std::optional<NotificationEntry> NotificationEntry::fromJson(const Value& value) {
  if (!value.asObject()) return std::nullopt;
  NotificationEntry out;
  const std::pair<const char16_t*, QString*> texts[] = {
      {u"id", &out.id},     {u"docId", &out.docId}, {u"taskId", &out.taskId}, {u"listTitle", &out.listTitle},
      {u"name", &out.name}, {u"kind", &out.kind},   {u"body", &out.body}};
  for (const auto& [name, field] : texts) {
    const QString* text = textOf(value.member(name));
    if (!text) return std::nullopt;
    *field = *text;
  }
  const std::optional<qint64> at = truncatedNumber(value.member(u"atMs"));
  const Value* read = value.member(u"read");
  // Tests whether a boolean is there, not its value; an entry with read = false passes.
  if (!at || !read || !read->asBool()) return std::nullopt;
  out.atMs = *at;
  out.read = *read->asBool();
  return out;
}

NotificationEntry NotificationEntry::copyWith(std::optional<QString> newListTitle,
                                              std::optional<QString> newName,
                                              std::optional<bool> newRead) const {
  // An empty optional keeps the present value. Id, task and time can't be changed here, so a copy
  // still matches its id.
  NotificationEntry out = *this;
  if (newListTitle) out.listTitle = *newListTitle;
  if (newName) out.name = *newName;
  if (newRead) out.read = *newRead;
  return out;
}

// The short keys are the ones _adoptLogged reads back. Id and read mark are left out: the id is
// the key this object is stored under, and read marks travel in a list of their own.
Value NotificationEntry::loggedObject() const {
  return Value(Object{{QStringLiteral("d"), Value(docId)},
                      {QStringLiteral("t"), Value(taskId)},
                      {QStringLiteral("k"), Value(kind)},
                      {QStringLiteral("l"), Value(listTitle)},
                      {QStringLiteral("n"), Value(name)},
                      {QStringLiteral("b"), Value(body)},
                      {QStringLiteral("a"), Value(double(atMs))}});
}

// ---- state ----

namespace {

// Held while scans wait for the home's first tiles.
Subscription& tilesWait() {
  // Lives outside State, so replacing the State does not end it; resetForTests cancels it by
  // itself.
  static Subscription subscription;
  return subscription;
}

// Counts resets, so that a scan in slices across one stops there.
quint64& resets() {
  // Kept out of State on purpose: assigning a new State would set it back to zero, and a suspended
  // scan could no longer tell that a reset took place.
  static quint64 count = 0;
  return count;
}

}  // namespace

NotificationCenter::State& NotificationCenter::state() {
  static State s;
  return s;
}

// Counts rather than flags, because these guards nest: a synchronised change applied from a
// destructor opens a guard of its own.
NotificationCenter::Busy::Busy() { ++state().busy; }

NotificationCenter::Busy::~Busy() {
  State& s = state();
  // The outermost guard alone applies what was put off. The flag is cleared before the call, since
  // _applySyncedState creates another Busy whose destructor comes back here and would otherwise
  // call it again without end.
  if (--s.busy == 0 && std::exchange(s.applyPending, false)) _applySyncedState();
}

// Clears memory only; what KV holds stays and is read again at the next use, because the new State
// has loaded = false. Raising the reset count makes a scan suspended between slices stop instead
// of writing into the new State.
void NotificationCenter::resetForTests() {
  State& s = state();
  s.listeners.clear();
  s.periodic.reset();
  s.soonTimer.reset();
  tilesWait().cancel();
  ++resets();
  s = State{};
  revision.set(0);
  pendingTap.set(std::nullopt);
  runWhenIdle = {};
}

QString NotificationCenter::entryId(const QString& docId, const QString& taskId, const QString& kind,
                                    qint64 atMs) {
  // For example "d", "t", "reminder" and 125000 give "d/t/reminder/2". The same trigger found by a
  // later scan gets the same id, which is how duplicates are recognised.
  return docId + u'/' + taskId + u'/' + kind + u'/' + QString::number(minuteOfMs(atMs));
}

bool NotificationCenter::_newestFirst(const NotificationEntry& a, const NotificationEntry& b) {
  // The id breaks ties, so entries with equal times keep one fixed order whatever order they were
  // added in.
  return a.atMs != b.atMs ? a.atMs > b.atMs : a.id < b.id;
}

// The result is compared as text with the stored one by _dropSuperseded, so a change in any field
// value counts as a new schedule.
QString NotificationCenter::scheduleSignature(const QString& docId, const QString& taskId) {
  stored_json::Writer w;
  w.beginObject();
  for (const auto& [key, value] : Repo::liveTaskSchedule(docId, taskId)) w.key(key).string(value);
  w.endObject();
  return w.text();
}

void NotificationCenter::_ensureLoaded() {
  State& s = state();
  if (s.loaded) return;
  // Set before the loads, so the stores are read once even when a load finds nothing usable. The
  // time of loading also counts as the first moment awake.
  s.loaded = true;
  s.awakeSinceMs = Clock::nowMs();
  _load();
  _loadGone();
  _loadScheds();
}

void NotificationCenter::_load() {
  State& s = state();
  s.entries.clear();
  const std::optional<QString> stored = KV::get(kLogKey);
  if (!stored) return;
  const std::optional<Value> parsed = stored_json::parse(*stored);
  const stored_json::Array* items = parsed ? parsed->asArray() : nullptr;
  if (!items) return;
  // Collected apart and moved in at the end, so an early return leaves the log empty rather than
  // partly filled. A single object that fromJson rejects is just left out.
  QList<NotificationEntry> out;
  for (const Value& item : *items) {
    // One element that is no object makes the whole log unreadable.
    if (!item.asObject()) return;
    if (auto entry = NotificationEntry::fromJson(item)) out.push_back(std::move(*entry));
  }
  s.entries = std::move(out);
}

void NotificationCenter::_loadGone() {
  State& s = state();
  s.gone.clear();
  // A missing key reads as an empty list. Elements that are no strings are passed over.
  const std::optional<Value> parsed = stored_json::parse(KV::get(kGoneKey).value_or(QStringLiteral("[]")));
  const stored_json::Array* ids = parsed ? parsed->asArray() : nullptr;
  if (!ids) return;
  for (const Value& id : *ids) {
    if (const QString* text = id.asString()) s.gone.insert(*text);
  }
}

void NotificationCenter::_loadScheds() {
  State& s = state();
  s.scheds.clear();
  s.schedOrder.clear();
  const std::optional<Value> parsed = stored_json::parse(KV::get(kSchedKey).value_or(QStringLiteral("{}")));
  const Object* map = parsed ? parsed->asObject() : nullptr;
  if (!map) return;
  for (const auto& [key, value] : *map) {
    const QString* text = value.asString();
    if (!text) continue;
    // With a repeated key the order keeps its first place while the map takes the last value, so
    // schedOrder holds each key once.
    if (!s.scheds.contains(key)) s.schedOrder.push_back(key);
    s.scheds.insert(key, *text);
  }
}

void NotificationCenter::_storeGone() {
  // A QSet has no fixed order; sorting makes equal sets give equal stored text.
  QStringList ids = state().gone.values();
  std::ranges::sort(ids);
  stored_json::Writer w;
  w.beginArray();
  for (const QString& id : ids) w.string(id);
  w.endArray();
  KV::set(kGoneKey, w.text());
}

void NotificationCenter::_storeScheds() {
  const State& s = state();
  stored_json::Writer w;
  w.beginObject();
  // Writes the keys of schedOrder alone, so it must name the same keys as scheds: one missing from
  // it would be lost at the next load.
  for (const QString& key : s.schedOrder) w.key(key).string(s.scheds.value(key));
  w.endObject();
  KV::set(kSchedKey, w.text());
}

// The common end of a change to the log. Old entries go first, then the sort puts the newest in
// front, so that cutting to 150 removes the oldest. An entry exactly at the cutoff stays.
void NotificationCenter::_save() {
  State& s = state();
  const qint64 cutoff = Clock::nowMs() - kWindowMs;
  s.entries.removeIf([cutoff](const NotificationEntry& e) { return e.atMs < cutoff; });
  std::ranges::stable_sort(s.entries, &_newestFirst);
  if (s.entries.size() > kMaxEntries) s.entries.resize(kMaxEntries);
  stored_json::Writer w;
  w.beginArray();
  for (const NotificationEntry& entry : s.entries) entry.writeJson(w);
  w.endArray();
  KV::set(kLogKey, w.text());
  Repo::notifSyncPrune(cutoff);
  // Raised last, so that a listener that reads the feed again finds it already trimmed, sorted and
  // stored.
  revision.set(revision.value() + 1);
}

// ---- reading ----

QList<NotificationEntry> NotificationCenter::entries() {
  _ensureLoaded();
  const State& s = state();
  // Entries of gone tasks are hidden, not deleted. _refreshLive works the set out anew each time,
  // so an entry shows again if its task comes back.
  if (s.gone.isEmpty()) return s.entries;
  QList<NotificationEntry> out;
  for (const NotificationEntry& entry : s.entries) {
    if (!s.gone.contains(entry.id)) out.push_back(entry);
  }
  return out;
}

int NotificationCenter::unreadCount() {
  _ensureLoaded();
  const State& s = state();
  return int(std::ranges::count_if(
      s.entries, [&](const NotificationEntry& e) { return !e.read && !s.gone.contains(e.id); }));
}

// ---- marks ----

void NotificationCenter::markRead(const QString& id) {
  _ensureLoaded();
  Busy busy;
  State& s = state();
  const auto it = std::ranges::find(s.entries, id, &NotificationEntry::id);
  // An unknown id or an entry already read ends here, without a store write or a new revision.
  if (it == s.entries.end() || it->read) return;
  *it = it->copyWith(std::nullopt, std::nullopt, true);
  // Must be recorded as well as set on the entry: _applySyncedState makes an entry unread when the
  // synchronised read marks lack its id.
  Repo::notifSyncAdd(changesOf(&NotifSyncChanges::read, {id}));
  _save();
}

void NotificationCenter::markUnread(const QString& id) {
  _ensureLoaded();
  Busy busy;
  State& s = state();
  const auto it = std::ranges::find(s.entries, id, &NotificationEntry::id);
  if (it == s.entries.end() || !it->read) return;
  *it = it->copyWith(std::nullopt, std::nullopt, false);
  // The counterpart of the read mark; without it the next _applySyncedState would turn the entry
  // back to read.
  Repo::notifSyncAdd(changesOf(&NotifSyncChanges::unread, {id}));
  _save();
}

void NotificationCenter::markAllRead() {
  _ensureLoaded();
  Busy busy;
  State& s = state();
  QStringList ids;
  for (NotificationEntry& entry : s.entries) {
    // Hidden entries keep their unread state, so one that returns later still counts as unread.
    if (entry.read || s.gone.contains(entry.id)) continue;
    entry = entry.copyWith(std::nullopt, std::nullopt, true);
    ids.push_back(entry.id);
  }
  if (ids.isEmpty()) return;
  Repo::notifSyncAdd(changesOf(&NotifSyncChanges::read, ids));
  _save();
}

void NotificationCenter::dismiss(const QString& id) {
  _ensureLoaded();
  Busy busy;
  state().entries.removeIf([&](const NotificationEntry& e) { return e.id == id; });
  // Recorded even when the log has no such entry. The cleared id keeps later scans from logging
  // the same trigger again and _adoptLogged from bringing the entry back.
  Repo::notifSyncAdd(changesOf(&NotifSyncChanges::cleared, {id}));
  _save();
}

// ---- start and scheduling ----

void NotificationCenter::start() {
  _ensureLoaded();
  State& s = state();
  // A second call would add every listener again.
  if (s.started) return;
  s.started = true;
  // At start-up the home's first tiles go first.
  if (Repo::waitingForTiles()) {
    _scanWhenIdle();
  } else {
    scan();
  }
  if (!s.periodic) {
    s.periodic = std::make_unique<Timer>([] { _scanWhenIdle(); });
    s.periodic->startPeriodic(kPeriodMs);
  }
  // Document changes, local edits and readiness lead to a scan after a short wait, while account
  // and settings notices only apply the synchronised state, which needs no walk over the lists.
  s.listeners.push_back(
      Repo::changes.listenAll(doc_change::kRemote, [](const DocChangeBatch&) { _scanSoon(); }));
  s.listeners.push_back(Repo::localEdits.listen([](int) { _scanSoon(); }));
  s.listeners.push_back(Repo::ready.listen([](bool) { _scanSoon(); }));
  s.listeners.push_back(
      Repo::listenNotices({&Repo::notices.account, &Repo::notices.settings}, [] { _applySyncedState(); }));
  s.listeners.push_back(Repo::tilePrefsChecked.listen([](int) {
    _applySyncedState();
    // A scan that was not fresh held some triggers back. Now that the check is done, another scan
    // can log them; after a fresh one there is nothing to catch up on.
    if (state().lastScanFresh) return;
    // While the lists' rows are read off the UI thread, a scan now would read the lists itself.
    if (Repo::waitingForTiles() || Repo::_listRowsReading()) {
      _scanWhenIdle();
    } else {
      scan();
    }
  }));
}

bool NotificationCenter::quiet() {
  const State& s = state();
  return s.lastScanAtMs && !s.idleQueued && !(s.soonTimer && s.soonTimer->isActive());
}

void NotificationCenter::_scanSoon() {
  State& s = state();
  // One timer is made and then started again by each call, so a burst of edits does not queue a
  // timer per edit.
  if (!s.soonTimer) {
    s.soonTimer = std::make_unique<Timer>([] {
      // Pen input in the last 2.5 s puts the scan off by another step.
      if (Repo::_inkQuiet())
        _scanWhenIdle();
      else
        _scanSoon();
    });
  }
  s.soonTimer->start(kSoonMs);
}

void NotificationCenter::_scanWhenIdle() {
  State& s = state();
  if (Repo::waitingForTiles()) {
    // Repeated calls during the wait share one listener, so the tiles' arrival starts one scan.
    if (!tilesWait().active()) {
      tilesWait() = Repo::tilesShown.listen([](bool shown) {
        if (!shown) return;
        tilesWait().cancel();  // the running call keeps this listener alive
        _scanWhenIdle();
      });
    }
    return;
  }
  // The lists' rows that the load left are read off the UI thread while the scan waits its turn.
  Repo::_listRowsRead();
  if (s.idleQueued) return;
  // Set before the scan is handed over. Without runWhenIdle it starts at once and may end inside
  // that call, clearing the flag; setting it afterwards would leave it on and block every later
  // idle scan.
  s.idleQueued = true;
  // A scan in slices ends its queued turn itself.
  std::function<void()> scanNow = [] { uncaught::launch(_scanInSlices()); };
  if (runWhenIdle) {
    runWhenIdle(std::move(scanNow));
  } else {
    scanNow();
  }
}

bool NotificationCenter::_syncedFresh() {
  // The check must be no older than the last waking. After a long gap awakeSinceMs moves forward,
  // so a check made before it no longer counts.
  const std::optional<qint64> checked = Repo::_tilePrefsCheckedAt();
  return checked && *checked >= state().awakeSinceMs;
}

// ---- the scan ----

struct NotificationCenter::Found {
  ReminderTrigger trigger;
  qint64 atMs = 0;
  QString id;
};

// A trigger can make an entry of a scan at nowMs when it falls in the last 30 days.
std::optional<NotificationCenter::Found> NotificationCenter::_foundInWindow(const ReminderTrigger& trigger,
                                                                            qint64 nowMs) {
  const qint64 atMs = trigger.at.toMSecsSinceEpoch();
  // The start of the window is excluded and its end included: a trigger exactly 30 days old is
  // dropped, one due at nowMs is taken.
  if (atMs <= nowMs - kWindowMs || atMs > nowMs) return std::nullopt;
  return Found{trigger, atMs, entryId(trigger.docId, trigger.taskId, trigger.kind, atMs)};
}

// Walks to the end in one go and blocks until done; _scanInSlices does the same work with pauses.
void NotificationCenter::scan() {
  const qint64 nowMs = Clock::nowMs();
  QList<Found> found;
  TriggerWalk walk = Repo::_reminderTriggers(QDateTime::fromMSecsSinceEpoch(nowMs), std::nullopt,
                                             TriggerSpan{nowMs - kWindowMs, nowMs});
  while (const std::optional<ReminderTrigger> trigger = walk.next()) {
    if (std::optional<Found> one = _foundInWindow(*trigger, nowMs)) found.push_back(std::move(*one));
  }
  _scanWith(nowMs, found);
}

QCoro::Task<> NotificationCenter::_scanInSlices() {
  const quint64 reset = resets();
  co_await Repo::_listRowsRead();
  // Returns without touching idleQueued: after a reset the flag belongs to the new State, where
  // another scan may already have set it.
  if (reset != resets()) co_return;
  // Taken once, after the wait for the rows, so that all slices test against the same window
  // however long the walk lasts.
  const qint64 nowMs = Clock::nowMs();
  QList<Found> found;
  Stopwatch slice;
  const auto sliceOver = [&slice] { return slice.elapsedMs() >= kSliceMs; };
  // Making the walk (a look at every document's folders) counts in its first slice.
  TriggerWalk walk = Repo::_reminderTriggers(QDateTime::fromMSecsSinceEpoch(nowMs), std::nullopt,
                                             TriggerSpan{nowMs - kWindowMs, nowMs});
  while (true) {
    // Between slices, and before the log when the walk's end used up the slice.
    if (sliceOver()) {
      // Gives the event loop a turn. Anything may have happened meanwhile, a reset included, hence
      // the check right after it.
      co_await Clock::delay(0);
      if (reset != resets()) co_return;
      slice.reset();
    }
    if (walk.ended()) break;
    const std::optional<ReminderTrigger> trigger = walk.next(sliceOver);
    // No trigger means that the slice ran out or the walk ended; the head of the loop tells the
    // two apart.
    if (!trigger) continue;
    if (std::optional<Found> one = _foundInWindow(*trigger, nowMs)) found.push_back(std::move(*one));
  }
  // Cleared before the log is changed, so that a scan asked for from here on is queued rather than
  // swallowed.
  state().idleQueued = false;
  _scanWith(nowMs, found);
}

// The order matters: entries from other devices are adopted first, so that the live and schedule
// checks cover them too, and the found triggers are compared with the log only after that.
void NotificationCenter::_scanWith(qint64 nowMs, const QList<Found>& found) {
  _ensureLoaded();
  Busy busy;
  State& s = state();
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
  // The periodic scan comes every 30 s, so a gap above 120 s is taken as sleep. A gap of 125000 ms
  // makes nowMs the new waking time. This must come before _syncedFresh, which compares with that
  // time.
  if (s.lastScanAtMs && nowMs - *s.lastScanAtMs > kWakeGapMs) s.awakeSinceMs = nowMs;
  s.lastScanAtMs = nowMs;
  const bool fresh = _syncedFresh();
  s.lastScanFresh = fresh;
  const qint64 awakeMs = nowMs - s.awakeSinceMs;
  bool seenOk = false;
  qint64 seenAt = KV::get(kSeenAtKey).value_or(QString()).toLongLong(&seenOk);
  // A missing or unreadable value counts as 0, so no trigger after 1970 is held back for being
  // older than the last fresh scan.
  if (!seenOk) seenAt = 0;
  const qint64 cutoff = nowMs - kWindowMs;
  const NotifSyncState synced = Repo::notifSyncState();

  bool changed = false;
  if (_adoptLogged(synced)) {
    // Adopted entries were appended at the end; the sort makes the last entry the oldest again,
    // which the test for a full log relies on.
    std::ranges::stable_sort(s.entries, &_newestFirst);
    changed = true;
  }
  if (_refreshLive()) changed = true;
  if (_dropSuperseded(now)) changed = true;

  QSet<QString> known;
  for (const NotificationEntry& entry : s.entries) known.insert(entry.id);
  Object logged;
  for (const auto& [trigger, atMs, id] : found) {
    if (atMs <= cutoff || atMs > nowMs) continue;
    if (synced.cleared.contains(id) || known.contains(id)) continue;
    // In a full log, a trigger no newer than the last entry would be cut off again by _save.
    if (s.entries.size() >= kMaxEntries && atMs <= s.entries.back().atMs) continue;
    // Until the synchronised state is known, only what is newer than the last
    // fresh scan is logged, and nothing right after waking.
    if (!fresh && (atMs <= seenAt || awakeMs <= kSettleMs)) continue;
    // The read mark comes from the synchronised state, so a moment already read on another device
    // does not turn up as unread here.
    NotificationEntry entry{
        id,           trigger.docId, trigger.taskId, trigger.listTitle,       trigger.name,
        trigger.kind, trigger.body,  atMs,           synced.read.contains(id)};
    known.insert(id);
    logged.emplace_back(id, entry.loggedObject());
    s.entries.push_front(std::move(entry));
    changed = true;
  }

  std::optional<qint64> oldest;
  // With 150 or more synchronised entries, local ones no newer than the oldest there are not sent.
  // If that oldest minute is 1000, an entry of minute 1000 is skipped and one of 1001 is sent. A
  // malformed id counts as minute 0 and so lifts this limit for present-day entries.
  if (qsizetype(synced.entries.size()) >= kMaxEntries) {
    for (const auto& [id, value] : synced.entries) {
      const qint64 minute = minuteOfId(id);
      oldest = oldest ? std::min(*oldest, minute) : minute;
    }
  }
  for (const NotificationEntry& entry : s.entries) {
    if (oldest && minuteOfMs(entry.atMs) <= *oldest) continue;
    // Sends what the log has and the synchronised state lacks, such as entries logged earlier;
    // those just found are in `logged` already and must not be added twice.
    if (stored_json::memberOf(synced.entries, entry.id) || stored_json::memberOf(logged, entry.id)) continue;
    logged.emplace_back(entry.id, entry.loggedObject());
  }
  if (!logged.empty()) Repo::notifSyncAdd(loggedChanges(std::move(logged)));
  // Moves on fresh scans only. Triggers that a scan held back stay in the walk's window, and a
  // later fresh scan, which ignores this mark, can still log them.
  if (fresh) KV::set(kSeenAtKey, QString::number(nowMs));
  if (changed) _save();
}

bool NotificationCenter::_adoptLogged(const NotifSyncState& synced) {
  State& s = state();
  // A stale state may lack clears made elsewhere, so nothing is adopted from it.
  if (synced.entries.empty() || !_syncedFresh()) return false;
  QSet<QString> known;
  for (const NotificationEntry& entry : s.entries) known.insert(entry.id);
  const qint64 cutoff = Clock::nowMs() - kWindowMs;
  bool added = false;
  for (const auto& [id, value] : synced.entries) {
    if (known.contains(id) || synced.cleared.contains(id) || !value.asObject()) continue;
    const std::optional<qint64> at = truncatedNumber(value.member(u"a"));
    // The same limit as in _save, which would otherwise remove the entry straight away.
    if (!at || *at < cutoff) continue;
    const QString* d = textOf(value.member(u"d"));
    const QString* t = textOf(value.member(u"t"));
    const QString* l = textOf(value.member(u"l"));
    const QString* n = textOf(value.member(u"n"));
    const QString* k = textOf(value.member(u"k"));
    const QString* b = textOf(value.member(u"b"));
    if (!d || !t || !l || !n || !k || !b) continue;
    if (s.entries.size() >= kMaxEntries && *at <= s.entries.back().atMs) continue;
    // Appended without regard to order; the callers sort, either directly or through _save.
    s.entries.push_back(NotificationEntry{id, *d, *t, *l, *n, *k, *b, *at, synced.read.contains(id)});
    known.insert(id);
    added = true;
  }
  return added;
}

bool NotificationCenter::_refreshLive() {
  State& s = state();
  // Made at the first entry: it reads every document's folders.
  std::function<std::optional<bool>(const QString&)> goneTest;
  QHash<QString, std::optional<bool>> goneOf;
  QHash<QString, std::optional<QSet<QString>>> idsOf;
  QHash<QString, QString> titleOf;
  const auto gone = [&](const QString& doc) {
    if (!goneTest) goneTest = Repo::listGoneTest();
    // An answer of "not known" is cached too, so each document is asked about once per call.
    if (!goneOf.contains(doc)) goneOf.insert(doc, goneTest(doc));
    return goneOf.value(doc);
  };
  // Returns a reference into the hash, good until the next insertion into idsOf; the loop below is
  // done with it before it asks for another document.
  const auto ids = [&](const QString& doc) -> const std::optional<QSet<QString>>& {
    if (!idsOf.contains(doc)) idsOf.insert(doc, Repo::liveTaskIds(doc));
    return *idsOf.constFind(doc);
  };
  const auto title = [&](const QString& doc) {
    if (!titleOf.contains(doc)) titleOf.insert(doc, Repo::docTitleOf(doc));
    return titleOf.value(doc);
  };

  bool changed = false;
  QSet<QString> newGone;
  for (NotificationEntry& entry : s.entries) {
    // An empty optional is not equal to true, so a list whose state is unknown goes on to the
    // check of its tasks instead of being hidden.
    if (gone(entry.docId) == true) {
      newGone.insert(entry.id);
      continue;
    }
    const std::optional<QSet<QString>>& live = ids(entry.docId);
    if (!live) {
      // A list not loaded here keeps the marks its entries had.
      if (s.gone.contains(entry.id)) newGone.insert(entry.id);
      continue;
    }
    if (!live->contains(entry.taskId) || qen::taskCompleted(entry.docId, entry.taskId)) {
      newGone.insert(entry.id);
      continue;
    }
    QString name = qen::taskField(entry.docId, entry.taskId, QStringLiteral("title")).value_or(QString());
    if (name.trimmed().isEmpty()) name = QStringLiteral("Task");
    // An empty title is taken as unknown: the entry keeps the one it has and does not count as
    // changed for it.
    const QString listTitle = title(entry.docId);
    if (name != entry.name || (!listTitle.isEmpty() && listTitle != entry.listTitle)) {
      entry = entry.copyWith(listTitle.isEmpty() ? entry.listTitle : listTitle, name, std::nullopt);
      changed = true;
    }
  }
  if (newGone == s.gone) return changed;
  // Only entries that became gone in this pass, which is why it is worked out before s.gone is
  // replaced.
  QSet<QString> withdrawn;
  for (const NotificationEntry& entry : s.entries) {
    if (newGone.contains(entry.id) && !s.gone.contains(entry.id)) withdrawn.insert(entry.taskKey());
  }
  s.gone = std::move(newGone);
  _storeGone();
  Reminders::withdrawTasks(withdrawn);
  // True even when entries merely came back: the visible feed differs, so the caller has to save
  // and raise the revision.
  return true;
}

// Removes entries that a changed schedule no longer produces. If a deadline moves from 10:00 to
// 11:00, the signature differs and the 10:00 id is not among the present triggers, so that entry
// goes; a reminder whose time stayed keeps its id and remains.
bool NotificationCenter::_dropSuperseded(const QDateTime& now) {
  State& s = state();
  QStringList keys;
  QHash<QString, QList<qsizetype>> groups;
  // Groups hold positions in s.entries, so nothing may be added or removed until the loop over the
  // keys is done.
  for (qsizetype i = 0; i < s.entries.size(); ++i) {
    const QString key = s.entries[i].taskKey();
    if (!groups.contains(key)) keys.push_back(key);
    groups[key].push_back(i);
  }
  QHash<QString, std::optional<QSet<QString>>> idsOf;
  QStringList newOrder;
  QHash<QString, QString> newScheds;
  std::optional<QSet<QString>> current;
  QSet<QString> drop;
  for (const QString& key : keys) {
    const NotificationEntry& first = s.entries[groups.value(key).front()];
    if (!idsOf.contains(first.docId)) idsOf.insert(first.docId, Repo::liveTaskIds(first.docId));
    const std::optional<QSet<QString>>& ids = *idsOf.constFind(first.docId);
    if (!ids || !ids->contains(first.taskId)) {
      // A task that can't be read now keeps its old signature, so a change made meanwhile is still
      // noticed once it is readable again.
      if (s.scheds.contains(key)) {
        newOrder.push_back(key);
        newScheds.insert(key, s.scheds.value(key));
      }
      continue;
    }
    const QString sig = scheduleSignature(first.docId, first.taskId);
    newOrder.push_back(key);
    newScheds.insert(key, sig);
    const auto old = s.scheds.constFind(key);
    // Without a stored signature there is nothing to compare: the present one becomes the starting
    // point and no entry is dropped.
    if (old == s.scheds.cend() || *old == sig) continue;
    // Walking all the triggers is costly, so it is done at the first changed schedule and shared
    // by the rest.
    if (!current) {
      current.emplace();
      TriggerWalk walk = Repo::_reminderTriggers(now, std::nullopt);
      while (const std::optional<ReminderTrigger> t = walk.next())
        current->insert(entryId(t->docId, t->taskId, t->kind, t->at.toMSecsSinceEpoch()));
    }
    for (const qsizetype i : groups.value(key)) {
      if (!current->contains(s.entries[i].id)) drop.insert(s.entries[i].id);
    }
  }
  // The new map holds only tasks that still have entries, so signatures of the others fall away
  // here.
  if (newScheds != s.scheds) {
    s.scheds = std::move(newScheds);
    s.schedOrder = std::move(newOrder);
    _storeScheds();
  }
  if (drop.isEmpty()) return false;
  QSet<QString> withdrawn;
  QStringList cleared;
  for (const NotificationEntry& entry : s.entries) {
    if (!drop.contains(entry.id)) continue;
    withdrawn.insert(entry.taskKey());
    if (!cleared.contains(entry.id)) cleared.push_back(entry.id);
  }
  Reminders::withdrawTasks(withdrawn);
  s.entries.removeIf([&](const NotificationEntry& e) { return drop.contains(e.id); });
  // Marked as cleared so that _adoptLogged does not bring the dropped entries back from the
  // synchronised log.
  Repo::notifSyncAdd(changesOf(&NotifSyncChanges::cleared, cleared));
  return true;
}

void NotificationCenter::_applySyncedState() {
  State& s = state();
  // A notice that arrives during a scan or a mark must not change the entries being worked on; the
  // last Busy to end runs this again.
  if (s.busy > 0) {
    s.applyPending = true;
    return;
  }
  _ensureLoaded();
  Busy busy;
  const NotifSyncState synced = Repo::notifSyncState();
  bool changed = _adoptLogged(synced);
  // Adopted entries may belong to tasks that are completed or deleted here; this hides them before
  // the feed is announced.
  if (changed) _refreshLive();
  const qsizetype before = s.entries.size();
  s.entries.removeIf([&](const NotificationEntry& e) { return synced.cleared.contains(e.id); });
  if (s.entries.size() != before) changed = true;
  for (NotificationEntry& entry : s.entries) {
    // The synchronised marks win in both directions: an entry read here but not listed there
    // becomes unread.
    const bool read = synced.read.contains(entry.id);
    if (read == entry.read) continue;
    entry = entry.copyWith(std::nullopt, std::nullopt, read);
    changed = true;
  }
  if (changed) _save();
}

namespace {
// Initialised for its side effect, which registers the reset before any test needs it; the value
// itself is not read.
[[maybe_unused]] const bool joinedNotificationCenterResets =
    ServiceResets::join("NotificationCenter", &NotificationCenter::resetForTests);
}  // namespace
