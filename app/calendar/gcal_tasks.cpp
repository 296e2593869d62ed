// One list's scheduled tasks made to agree with their calendar events: each
// open linked task has one live event, changes on either side merge against
// the base stored on the event, completed and removed tasks let go of theirs,
// and done or moved occurrences travel between the series and the task.
#include <algorithm>

#include "base/clock.h"
#include "base/uncaught.h"
#include "calendar/gcal.h"
#include "calendar/gcal_model.h"
#include "platform/http_io.h"
#include "tasks/calendar_link.h"
#include "tasks/task_fields.h"
#include "text/styled_text.h"

namespace {

using stored_json::Object;
using stored_json::Value;

// The key of the link and issue tables. _sweep takes the text before the first slash as the
// document id, so that id must not contain one.
QString taskKey(const QString& docId, const QString& taskId) { return docId + u'/' + taskId; }

QString privateText(const Value& event, QStringView name) {
  return stored_json::stringOr(stored_json::memberOf(CalendarSync::_private(event), name));
}

bool isHistory(const Value& event) { return privateText(event, u"qenHist") == u"1"; }

// Keeps an absent field apart from one stored as empty, which QHash::value would blur for the
// parsers.
std::optional<QString> fieldOf(const QHash<QString, QString>& fields, const QString& name) {
  const auto it = fields.constFind(name);
  return it == fields.cend() ? std::nullopt : std::optional(*it);
}

// True only for a rule that parses and ends by a count or a date. _reconcileList uses it to spare
// such history copies from deletion.
bool isFiniteSeries(const Value& event) {
  const std::optional<Recurrence> rule = Recurrence::parse(gcal_model::_recurrenceLines(event).join(u'\n'));
  return rule && (rule->rule.count || rule->rule.until);
}

// Records a real event. An entry with an empty id, as _reconcileTask also writes, says instead
// that no event was made for this signature.
CalendarEventLink linkOf(const Value& event, const QString& sig) {
  return {gcal_model::eventId(event), sig, stored_json::stringOr(event.member(u"htmlLink"))};
}

// Takes the list by value, so the caller's stays unchanged; a key that is not in it is not added.
gcal_model::SyncValues withValue(gcal_model::SyncValues values, const QString& key, const QString& value) {
  for (auto& entry : values)
    if (entry.first == key) entry.second = value;
  return values;
}

// A base holds hashes, not values; this builds one in the same form as a decoded base, for
// mergePlan to compare against.
gcal_model::Base hashesOf(const gcal_model::SyncValues& values) {
  gcal_model::Base out;
  for (const auto& [key, value] : values) out.insert(key, gcal_model::syncHash(value));
  return out;
}

// Brings the local fields up to what _writeTask has just stored; an existing key is overwritten.
void merge(QHash<QString, QString>& fields, const gcal_model::FieldUpdates& updates) {
  for (auto it = updates.cbegin(); it != updates.cend(); ++it) fields.insert(it.key(), it.value());
}

// UTC text ends in Z, and the API requires an offset in the time limits of a query.
QString utcText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

}  // namespace

// Uses the calendar's default reminders, so _reconcileList has to store them before it starts on
// the tasks. Without a noEmail callback the flag is false.
GcalNotify CalendarSync::_notifyFor(const QString& docId, const QString& taskId) {
  return {noEmail ? noEmail(docId, taskId) : false, _calendarReminders};
}

// Sorts the listed events by task, settles on one live event per task, reconciles each task and
// only then cleans up what belongs to none. A failing task is recorded and the others go on; the
// first such error is thrown at the very end.
QCoro::Task<> CalendarSync::_reconcileList(QString token, QString docId, QList<TaskRow> tasks,
                                           bool listDefault, CalendarLinkTable& links, QString account) {
  const bool writable = !store->isViewOnly(docId);
  auto listing = _listEvents(token, docId);
  const Listing listed = co_await listing;
  // A listing without a time zone leaves the known one in place, while the reminders are replaced
  // even by nothing.
  if (listed.tz) _calendarTz = listed.tz;
  _calendarReminders = listed.defaults;

  OrderedMap<QString, std::vector<Value>> candidates;
  OrderedMap<QString, std::vector<Value>> history;
  Instances instances;
  for (const Value& item : listed.items) {
    // Comes before the cancelled test on purpose: a cancelled occurrence is a removed date that
    // exceptionsOf and _cancelDone need, while a cancelled whole event is merely gone.
    if (const Value* series = item.member(u"recurringEventId"); series && series->asString()) {
      instances[*series->asString()].push_back(item);
      continue;
    }
    if (stored_json::stringOr(item.member(u"status")) == u"cancelled") continue;
    const Object priv = _private(item);
    const Value* owner = stored_json::memberOf(priv, u"qenTask");
    if (!owner || !owner->asString()) continue;
    OrderedMap<QString, std::vector<Value>>& table = isHistory(item) ? history : candidates;
    std::vector<Value> events =
        table.find(*owner->asString()) ? *table.find(*owner->asString()) : std::vector<Value>{};
    events.push_back(item);
    table.set(*owner->asString(), std::move(events));
  }

  OrderedMap<QString, Value> live;
  for (const auto& [taskId, events] : candidates) {
    // Several live events can carry the same task id, so one is picked before the tasks are
    // reconciled.
    const CalendarEventLink* link = links.find(taskKey(docId, taskId));
    auto pick = _pickLive(token, events, link ? std::optional(*link) : std::nullopt,
                          stableEventId(account, docId, taskId));
    const std::optional<Value> chosen = co_await pick;
    if (chosen) live.set(taskId, *chosen);
  }

  QSet<QString> ids;
  for (const TaskRow& task : tasks) ids.insert(task.id);
  // The slash belongs to the prefix, so "d1/" does not match "d10/t3". The tables hold other lists
  // too, and their keys must not count as gone.
  const QString prefix = docId + u'/';
  const auto gone = [&](const QString& key) {
    return key.startsWith(prefix) && !ids.contains(key.mid(prefix.size()));
  };
  QHash<QString, QString> issues = taskIssues.value();
  for (const QString& k : issues.keys())
    if (gone(k)) issues.remove(k);

  QSet<QString> kept;
  std::exception_ptr firstError;
  for (const TaskRow& task : tasks) {
    const QString key = taskKey(docId, task.id);
    const Value* listedCopy = live.find(task.id);
    const std::vector<Value>* copies = history.find(task.id);
    std::optional<QString> adopted;
    std::exception_ptr error;
    try {
      auto step = _reconcileTask(token, docId, task, listedCopy ? std::optional(*listedCopy) : std::nullopt,
                                 copies ? *copies : std::vector<Value>{}, instances, listDefault, links,
                                 account, writable);
      adopted = co_await step;
    } catch (const AuthError&) {
      // A rejected token or a switched-off API would fail every further task as well. The type
      // must also reach a caller such as _authRetried unchanged. The cleanup below is skipped in
      // that case.
      throw;
    } catch (const SetupError&) {
      throw;
    } catch (...) {
      error = std::current_exception();
    }
    // A history copy taken up as the task's event; noting it keeps the cleanup from deleting it.
    if (adopted) kept.insert(*adopted);
    if (!error) {
      // A birthday keeps what its own reconciliation recorded.
      if (SchedKind::of(task.fields).isEmpty()) issues.remove(key);
      continue;
    }
    const QString text = uncaught::errorText(error);
    _debugLine(QStringLiteral("calendar sync failed for task ") + task.id + QStringLiteral(": ") + text);
    issues.insert(key, issueText(text));
    if (!firstError) firstError = error;
  }
  if (issues != taskIssues.value()) taskIssues.set(issues);

  // Events whose task has left the list. Those of tasks still present were handled in the loop
  // above, even where that failed.
  for (const auto& [taskId, event] : live) {
    if (ids.contains(taskId)) continue;
    auto retire = _retire(token, event, false);
    co_await retire;
  }
  for (const auto& [taskId, copies] : history)
    for (const Value& copy : copies) {
      // Kept are copies a task has taken up, those with guests and series that end by themselves.
      // The rest are deleted without mail to anyone.
      if (kept.contains(gcal_model::eventId(copy)) || _hasGuests(copy) || isFiniteSeries(copy)) continue;
      auto remove = _req(token, QStringLiteral("DELETE"),
                         _eventAddress(gcal_model::eventId(copy)) + QStringLiteral("?sendUpdates=none"));
      co_await remove;
    }
  // Comes after the retiring: if that throws, the links are still there for the next pass.
  for (const QString& key : links.keys())
    if (gone(key)) links.remove(key);
  // Held back until the cleanup is done, so the caller still learns that the pass was incomplete.
  if (firstError) std::rethrow_exception(firstError);
}

// Brings one task and its event together: find the event, let it go or create it, plan the merge,
// pull into the task, push to the event, record the link. The result is the id of a history copy
// that was taken up, otherwise nothing.
QCoro::Task<std::optional<QString>> CalendarSync::_reconcileTask(
    QString token, QString docId, TaskRow task, std::optional<Value> listed, std::vector<Value> history,
    Instances& instances, bool listDefault, CalendarLinkTable& links, QString account, bool writable) {
  const QString key = taskKey(docId, task.id);
  // A copy of the link as it was before this pass. The table entry changes below, while _plan must
  // compare with the signature of the previous sync.
  const std::optional<CalendarEventLink> link =
      links.find(key) ? std::optional(*links.find(key)) : std::nullopt;
  QHash<QString, QString> fields = task.fields;
  const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(fields);
  std::optional<QString> result;

  if (writable && !fields.value(QStringLiteral("gcal")).isEmpty()) {
    const QString doc = docId;
    const QString id = task.id;
    auto clear = store->housekeeping(
        [doc, id]() { return store->taskSetField(doc, id, QStringLiteral("gcal"), QString()); });
    co_await clear;
  }

  std::optional<Value> event = listed;
  bool fromListing = listed.has_value();
  // The link leads to an event that the listing did not offer; it counts only if it is still a
  // live copy of this very task.
  if (!event && link && !link->id.isEmpty()) {
    auto get = _getEvent(token, link->id);
    std::optional<Value> got = co_await get;
    if (got && _isLiveCopyOf(*got, task.id)) event = std::move(got);
  }

  if (task.completed) {
    const QString mark = _doneMark(task);
    const QString* retired = _retired.find(key);
    // A finished task without a known event is searched for once per done mark; the mark stored in
    // _retired stops later passes from asking again. _probeBudget limits these searches. When it
    // is used up no mark is stored, so a later pass can still search.
    if (!event && (!retired || *retired != mark)) {
      if (_probeBudget < 1) {
        links.remove(key);
        co_return std::nullopt;
      }
      --_probeBudget;
      auto search = _stableLiveEvent(token, account, docId, task.id);
      event = co_await search;
    }
    if (event) {
      auto retire = _retire(token, *event, false, true);
      co_await retire;
    }
    for (const Value& copy : history) {
      if (!_hasGuests(copy) || !_hasOwnReminders(copy)) continue;
      auto detach = _detach(token, copy, true);
      co_await detach;
    }
    links.remove(key);
    // Set only after all requests went through, so a failure above leaves the task to be tried
    // again.
    _retired.set(key, mark);
    co_return std::nullopt;
  }

  const bool linked = calendar_link::taskLinkEnabled(fieldOf(fields, QStringLiteral("gcalOn")), listDefault);
  // A task without a schedule, with linking off or of a special kind such as a birthday keeps no
  // event.
  if (!schedule || !linked || !SchedKind::of(fields).isEmpty()) {
    if (event) {
      auto retire = _retire(token, *event, true);
      co_await retire;
    }
    links.remove(key);
    co_return std::nullopt;
  }

  // A task that lasts longer than it repeats cannot be one series.
  if (schedule->selfOverlap()) {
    // Only the counter moves here; unlike the cases above, an existing event and its link stay as
    // they are.
    ++_overLong;
    co_return std::nullopt;
  }
  const GcalExtras extras = GcalExtras::parse(fieldOf(fields, QStringLiteral("gcalX")));
  const bool organizer = extras.isOrganizer(account);
  const GcalNotify notify = _notifyFor(docId, task.id);
  const gcal_model::SyncValues want =
      gcal_model::taskSyncValues(fields, *schedule, extras, notify, organizer);
  // The same values with the reminders worked out under the flipped notify setting. They let a
  // difference that comes from that setting alone be told from a change of the task.
  const gcal_model::SyncValues wantFlipped =
      withValue(want, QStringLiteral("rem"), gcal_model::_remCanonTask(*schedule, notify.flipped()));

  // With no live event, the most recently updated history copy that has guests is taken up again
  // instead of a new event being made. The timestamps share one UTC format, so comparing them as
  // text orders them by time.
  if (!event && !history.empty()) {
    std::vector<Value> withGuests;
    std::copy_if(history.begin(), history.end(), std::back_inserter(withGuests), &CalendarSync::_hasGuests);
    std::stable_sort(withGuests.begin(), withGuests.end(), [](const Value& a, const Value& b) {
      return stored_json::stringOr(a.member(u"updated")) > stored_json::stringOr(b.member(u"updated"));
    });
    if (!withGuests.empty()) {
      event = withGuests.front();
      result = gcal_model::eventId(*event);
    }
  }

  if (!event) {
    const QString sig = gcal_model::combinedSig(want);
    // An empty id with a matching signature means no event was made for these values before, so
    // none is tried until the task changes. The flipped and the older signature, known by its bar,
    // match too, and the entry is then rewritten with the current one.
    const bool declined = link && link->id.isEmpty() &&
                          (link->sig == sig || link->sig == gcal_model::combinedSig(wantFlipped) ||
                           (link->sig.contains(u'|') && link->sig == gcal_model::legacyTaskSig(fields)));
    if (declined) {
      links.set(key, {QString(), sig, QString()});
      co_return std::nullopt;
    }
    auto create = _createIdempotent(token, account, docId, task.id, fields, *schedule, extras, want,
                                    organizer, notify, std::nullopt, wantFlipped);
    const std::optional<Creation> created = co_await create;
    // Nothing created is recorded as an empty link. A fresh event already holds the task's values,
    // so the work ends there; one that existed before goes on into the merge below.
    if (!created) {
      links.set(key, {QString(), sig, QString()});
      co_return std::nullopt;
    }
    if (created->fresh) {
      links.set(key, linkOf(created->event, sig));
      if (organizer && writable) {
        auto refresh = _refreshExtras(docId, task.id, created->event, extras);
        co_await refresh;
      }
      co_return std::nullopt;
    }
    event = created->event;
  }

  const QString flippedRem = gcal_model::valueOf(wantFlipped, QStringLiteral("rem"));
  const CalendarEventLink* linkNow = link ? &*link : nullptr;
  Plan plan = _plan(*event, fields, *schedule, want, organizer, linkNow, writable, instances, flippedRem);
  // The listing may be out of date by now, so a planned change first fetches the event. With the
  // same etag the plan stands; otherwise it is made again from the fetched copy, and the listed
  // occurrences no longer count as current.
  if (plan.needsWrite && fromListing) {
    auto get = _getEvent(token, gcal_model::eventId(*event));
    std::optional<Value> fetched = co_await get;
    // Gone or changed hands since the listing: the next pass sees it anew.
    if (!fetched || !_isLiveCopyOf(*fetched, task.id)) co_return std::nullopt;
    if (stored_json::stringOr(fetched->member(u"etag")) != stored_json::stringOr(event->member(u"etag"))) {
      event = std::move(fetched);
      fromListing = false;
      plan = _plan(*event, fields, *schedule, want, organizer, linkNow, writable, instances, flippedRem);
    }
  }

  // The task is written before the event. If this fails, the base on the event has not moved and
  // the next pass sees the same change again.
  if (!plan.pull.isEmpty()) {
    const gcal_model::FieldUpdates updates =
        gcal_model::pullUpdates(*event, plan.pull, extras, account, *schedule, fields);
    auto write = _writeTask(docId, task.id, fields, updates);
    co_await write;
    merge(fields, updates);
  }
  TaskSchedule schedule2 = TaskSchedule::fromFields(fields).value_or(*schedule);

  const bool series = !gcal_model::_recurrenceLines(*event).isEmpty();
  // Runs before the exceptions are read, because it marks finished occurrences as cancelled in
  // instances.
  if (schedule2.recurrence && series) {
    auto cancel = _cancelDone(token, *event, fields, schedule2, instances);
    co_await cancel;
  }

  std::optional<QString> exCanon;
  // The occurrences come from the listing, so they are compared only while the event is the listed
  // copy. Otherwise exCanon stays empty and the old hash is carried over further down.
  if (schedule2.recurrence && fromListing) {
    const gcal_model::Exceptions ex =
        gcal_model::exceptionsOf(instances.value(gcal_model::eventId(*event)), schedule2.allDay);
    exCanon = gcal_model::exceptionsCanon(ex);
    const bool changed =
        plan.base.value(QStringLiteral("x")) != gcal_model::syncHash(*exCanon) || plan.pull.contains(u"when");
    const QString rexc = gcal_model::encodeExceptions(ex, Clock::now());
    if (changed && writable && rexc != fields.value(QStringLiteral("rexc"))) {
      // The new exceptions go into a trial copy first, so that the deadline can follow the current
      // slot to where it was moved. Without an occurrence for the slot, the slot's own time is
      // used. For an all-day task the time of day is dropped.
      QHash<QString, QString> next = fields;
      next.insert(QStringLiteral("rexc"), rexc);
      const std::optional<TaskSchedule> moved = TaskSchedule::fromFields(next);
      const QDateTime grid = schedule2.currentGrid();
      const QDateTime due = (moved ? moved->occurrenceForSlot(grid) : std::nullopt).value_or(grid);
      const QString deadline =
          schedule::isoMinute(schedule2.allDay ? schedule::localDateTime(due.date()) : due);
      const gcal_model::FieldUpdates updates{{QStringLiteral("rexc"), rexc},
                                             {QStringLiteral("deadline"), deadline}};
      auto write = _writeTask(docId, task.id, fields, updates);
      co_await write;
      merge(fields, updates);
      if (std::optional<TaskSchedule> reread = TaskSchedule::fromFields(fields)) schedule2 = *reread;
    }
  }

  // Parsed again, since a pull may have changed the stored extras.
  GcalExtras extras2 = GcalExtras::parse(fieldOf(fields, QStringLiteral("gcalX")));
  if (organizer && writable) {
    auto refresh = _refreshExtras(docId, task.id, *event, extras2);
    if (std::optional<GcalExtras> newer = co_await refresh) extras2 = *newer;
  }
  fields.insert(QStringLiteral("gcalX"), extras2.encode());

  // Computed after the pulls, so it can differ from want; the base, the signature and the event
  // are all made from these values.
  const gcal_model::SyncValues final =
      gcal_model::taskSyncValues(fields, schedule2, extras2, notify, organizer);
  QStringList push = plan.push;
  // Reminders the task cannot hold as the calendar had them go back in the task's form.
  if (plan.pull.contains(u"rem") &&
      gcal_model::valueOf(final, QStringLiteral("rem")) !=
          gcal_model::valueOf(gcal_model::eventSyncValues(*event, organizer), QStringLiteral("rem")))
    push.push_back(QStringLiteral("rem"));

  // The exceptions go into the base but not into final: link signatures are made without them, and
  // _plan compares with such a signature.
  gcal_model::SyncValues baseValues = final;
  gcal_model::Base carried;
  if (exCanon)
    baseValues.push_back({QStringLiteral("x"), *exCanon});
  else if (schedule2.recurrence && plan.base.contains(QStringLiteral("x")))
    carried.insert(QStringLiteral("x"), plan.base.value(QStringLiteral("x")));
  const QString newBase = gcal_model::encodeBase(baseValues, carried);

  // Even with nothing to push, the base has to move on, or a change just pulled would look new in
  // the next pass. A history copy is written too, so that it becomes the live event.
  if (!push.isEmpty() || newBase != privateText(*event, u"qenBase") || isHistory(*event)) {
    if (push.contains(u"rec") && series && !schedule2.recurrence) {
      // A series that became a single event: it is replaced under the next id.
      auto remove = _appDelete(token, *event, organizer && _hasGuests(*event));
      co_await remove;
      auto create = _createIdempotent(token, account, docId, task.id, fields, schedule2, extras2, final,
                                      organizer, notify, gcal_model::eventId(*event));
      const std::optional<Creation> created = co_await create;
      if (!created) {
        links.set(key, {QString(), gcal_model::combinedSig(final), QString()});
        co_return result;
      }
      event = created->event;
    } else {
      // PUT replaces the whole event, so the body is built from the current event together with
      // the pushed keys.
      const Value body = gcal_model::buildEvent(*event, newBase, _calendarTz, docId, push, extras2,
                                                _requestId(), notify, schedule2, fields, task.id);
      static const QStringList kTold{"when", "rec", "title", "desc", "loc", "guests", "meet"};
      // Mail goes out only if the account organizes the event, there are guests before or after
      // the change, and the change matters to them. Looking at both sides covers guests just
      // removed. A pushed "when" gives "all" when there are guests, a pushed "rem" alone gives
      // "none".
      const bool tell = organizer && (_hasGuests(*event) || _hasGuests(body)) &&
                        std::ranges::any_of(kTold, [&](const QString& k) { return push.contains(k); });
      const QString url = _eventAddress(gcal_model::eventId(*event)) +
                          QStringLiteral("?conferenceDataVersion=1&sendUpdates=") +
                          (tell ? QStringLiteral("all") : QStringLiteral("none"));
      auto put = _req(token, QStringLiteral("PUT"), url, body);
      std::optional<Value> answer = co_await put;
      // After an empty answer the body just sent stands in for the event.
      event = answer ? std::move(*answer) : body;
    }
  }
  // The signature of the agreed values; the next pass can tell by it that the task has not
  // changed.
  links.set(key, linkOf(*event, gcal_model::combinedSig(final)));
  co_return result;
}

// Compares task, event and base and decides what goes which way. It sends and stores nothing, so
// the caller can run it again on a newer copy of the event.
CalendarSync::Plan CalendarSync::_plan(const Value& event, const QHash<QString, QString>& fields,
                                       const TaskSchedule& schedule, const gcal_model::SyncValues& want,
                                       bool organizer, const CalendarEventLink* link, bool writable,
                                       const Instances& instances, const QString& flippedRem) {
  const gcal_model::SyncValues eventValues = gcal_model::eventSyncValues(event, organizer);
  const QString storedBase = privateText(event, u"qenBase");
  Plan plan;
  plan.base = gcal_model::decodeBase(storedBase);
  // False when the base had to be made up. The link's signature is then not used to turn pushes
  // into pulls.
  bool sound = true;
  if (plan.base.isEmpty()) {
    plan.base = _legacyBase(fields, event, want, eventValues, link);
    sound = false;
  } else if (gcal_model::isLegacyOverwrite(event)) {
    // Every difference counts as a change of the task.
    plan.base = hashesOf(eventValues);
    sound = false;
  }
  gcal_model::MergePlan merged = gcal_model::mergePlan(want, eventValues, plan.base, writable);
  // The task has not changed since this device last synced it: what differs changed in the calendar.
  if (sound && writable && !merged.push.isEmpty() && link && !link->id.isEmpty() &&
      link->sig == gcal_model::combinedSig(want)) {
    // A push of title and a pull of loc become a pull of both and no push. Reminders equal to the
    // flipped form are taken out, since there the notify setting differs and not the calendar.
    QStringList pull = merged.push + merged.pull;
    if (gcal_model::valueOf(eventValues, QStringLiteral("rem")) == flippedRem)
      pull.removeAll(QStringLiteral("rem"));
    merged = {pull, {}};
  }
  plan.pull = merged.pull;
  plan.push = merged.push;
  gcal_model::SyncValues baseValues = want;
  if (schedule.recurrence)
    baseValues.push_back(
        {QStringLiteral("x"), gcal_model::exceptionsCanon(gcal_model::exceptionsOf(
                                  instances.value(gcal_model::eventId(event)), schedule.allDay))});
  // Also true when no field differs but the stored base is out of date, for instance after an
  // occurrence was moved. It only decides whether a listed event is fetched again; whether to
  // write is settled after the pull.
  plan.needsWrite = !plan.push.isEmpty() || !plan.pull.isEmpty() || isHistory(event) ||
                    gcal_model::encodeBase(baseValues) != storedBase;
  return plan;
}

// Makes up a base for an event that stores none. If the link says the task is as last synced while
// the event differs, the base is the task's values and each difference counts as the calendar's.
// Otherwise it is the event's values and each difference counts as the task's.
gcal_model::Base CalendarSync::_legacyBase(const QHash<QString, QString>& fields, const Value& event,
                                           const gcal_model::SyncValues& want,
                                           const gcal_model::SyncValues& eventValues,
                                           const CalendarEventLink* link) {
  const QString taskSig = gcal_model::legacyTaskSig(fields);
  if (taskSig != gcal_model::legacyEventSig(event) && link && link->sig == taskSig &&
      !gcal_model::isLegacyOverwrite(event))
    return hashesOf(want);
  return hashesOf(eventValues);
}

// Deletes the occurrences of a series whose slots the task lists as done. A series with guests is
// left alone. The outcome is also put into instances, which the caller reads next.
QCoro::Task<> CalendarSync::_cancelDone(QString token, Value event, QHash<QString, QString> fields,
                                        TaskSchedule schedule, Instances& instances) {
  const QStringList done = schedule::doneSlots(fieldOf(fields, QStringLiteral("rdone")));
  if (done.isEmpty() || _hasGuests(event)) co_return;
  const QString seriesId = gcal_model::eventId(event);
  if (!instances.contains(seriesId)) instances.insert(seriesId, {});
  for (const QString& slot : done) {
    const std::optional<QDateTime> time = schedule::readIso(slot);
    // A done slot that the present schedule no longer has is passed over.
    if (!time || !schedule.hasSlot(*time)) continue;
    std::optional<Value> occurrence;
    for (const Value& instance : instances[seriesId])
      if (gcal_model::instanceSlotKey(instance, schedule.allDay) == slot) occurrence = instance;
    // The listing holds only changed or removed occurrences, so a regular one has to be asked for.
    // One found already cancelled is remembered and not deleted again.
    if (!occurrence) {
      auto find = _instanceAt(token, seriesId, *time, slot, schedule.allDay);
      occurrence = co_await find;
      if (!occurrence) continue;
      if (stored_json::stringOr(occurrence->member(u"status")) == u"cancelled") {
        instances[seriesId].push_back(*occurrence);
        continue;
      }
    } else if (stored_json::stringOr(occurrence->member(u"status")) == u"cancelled") {
      continue;
    }
    const QString id = gcal_model::eventId(*occurrence);
    auto remove =
        _req(token, QStringLiteral("DELETE"), _eventAddress(id) + QStringLiteral("?sendUpdates=none"));
    co_await remove;
    // The exceptions of the same task then see the occurrence as deleted.
    std::vector<Value>& list = instances[seriesId];
    std::erase_if(list, [&id](const Value& v) { return gcal_model::eventId(v) == id; });
    // The entry is replaced by a copy that keeps its other members, so it can still be matched to
    // its slot, with the status set as the API would report it.
    Object cancelled = occurrence->asObject() ? *occurrence->asObject() : Object{};
    stored_json::setMember(cancelled, QStringLiteral("status"), Value(QStringLiteral("cancelled")));
    list.emplace_back(std::move(cancelled));
  }
}

// Finds the occurrence of one slot by asking for the time around it, from one day before to two
// days after. For 10 May 09:00 UTC that is 9 May 09:00 to 12 May 09:00. The slot key then decides,
// since the window can hold several occurrences. A series that is gone gives nullopt.
QCoro::Task<std::optional<Value>> CalendarSync::_instanceAt(QString token, QString eventId, QDateTime slot,
                                                            QString slotKey, bool allDay) {
  const QString url = _eventAddress(eventId) + QStringLiteral("/instances?timeMin=") +
                      http_io::percentEncoded(utcText(slot.addSecs(-86400))) + QStringLiteral("&timeMax=") +
                      http_io::percentEncoded(utcText(slot.addSecs(172800))) +
                      QStringLiteral("&showDeleted=true&maxResults=250");
  auto get = _req(token, QStringLiteral("GET"), url, std::nullopt, true);
  const std::optional<Value> answer = co_await get;
  const Value* items = answer && answer->asObject() ? answer->member(u"items") : nullptr;
  if (!items || !items->asArray()) co_return std::nullopt;
  for (const Value& item : *items->asArray())
    if (_listable(item) && gcal_model::instanceSlotKey(item, allDay) == slotKey) co_return item;
  co_return std::nullopt;
}

// Stores the updates one field at a time. The fields passed in must still be those from before the
// update, because the old title is needed to move the styles; callers therefore merge only
// afterwards.
QCoro::Task<> CalendarSync::_writeTask(QString docId, QString taskId, QHash<QString, QString> fields,
                                       gcal_model::FieldUpdates updates) {
  for (auto it = updates.cbegin(); it != updates.cend(); ++it) {
    const QString styles = fields.value(task_fields::kTitleStyles);
    if (it.key() == task_fields::kTitle && !styles.isEmpty()) {
      // The spans follow the text change as they follow an edit in the editor.
      const QString title = fields.value(task_fields::kTitle);
      std::vector<StyleSpan> spans = StyleSpan::parseList(styles);
      // Clamped to the old title first, as the move works from positions in that text.
      styled_text::clampSpans(spans, title.size());
      styled_text::moveSpans(spans, title, it.value());
      const QString moved = StyleSpan::encodeList(spans);
      if (moved != styles) {
        auto write = store->taskSetField(docId, taskId, task_fields::kTitleStyles, moved);
        co_await write;
      }
    }
    auto write = store->taskSetField(docId, taskId, it.key(), it.value());
    co_await write;
  }
}

// Stores newer extras read from the event and returns them, so the caller can update its own copy.
// nullopt means there was nothing newer and nothing was written.
QCoro::Task<std::optional<GcalExtras>> CalendarSync::_refreshExtras(QString docId, QString taskId,
                                                                    Value event, GcalExtras extras) {
  const std::optional<GcalExtras> newer = gcal_model::refreshedExtras(event, extras);
  if (!newer) co_return std::nullopt;
  const QString doc = docId;
  const QString id = taskId;
  const QString encoded = newer->encode();
  auto write = store->housekeeping(
      [doc, id, encoded]() { return store->taskSetField(doc, id, QStringLiteral("gcalX"), encoded); });
  co_await write;
  co_return newer;
}
