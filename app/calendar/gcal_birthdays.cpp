// Birthday tasks mirrored as yearly birthday events of the calendar: linked
// to a matching birthday that already exists (a contact's) or created, four
// values merged both ways, and the link kept in the list's own overlay.

#include "base/clock.h"
#include "base/uncaught.h"
#include "calendar/gcal.h"
#include "calendar/gcal_model.h"
#include "platform/http_io.h"
#include "tasks/calendar_link.h"

using stored_json::Array;
using stored_json::Object;
using stored_json::Value;

namespace gcal_model {

namespace {

// An untitled birthday still needs a summary in the calendar, so the word goes in only when a
// request body is built. _birthdayCanon undoes it on reading: an empty task title becomes
// "Birthday" in the event, comes back as an empty string and so compares equal.
QString titleOr(const SyncValues& values) {
  const QString title = valueOf(values, QStringLiteral("title"));
  return title.isEmpty() ? QStringLiteral("Birthday") : title;
}

}  // namespace

// The match is on the exact word after _oneLine, so "birthday" in lower case stays a real title.
// Both sides of the merge must pass through here, otherwise the word added by titleOr would look
// like a calendar edit.
QString _birthdayCanon(const QString& text) {
  const QString line = _oneLine(text);
  return line == u"Birthday" ? QString() : line;
}

// The task's half of the comparison. Keys and text forms must stay identical to those of
// birthdayEventValues, because the two sets are compared as strings key by key.
SyncValues birthdayTaskValues(const QHash<QString, QString>& fields, const TaskSchedule& schedule,
                              const GcalExtras& extras, const GcalNotify& notify) {
  // A field that is absent gives nullopt, while one that is stored empty gives an empty string, so
  // splitTaskText can tell the two apart.
  const auto field = [&fields](const char* name) {
    const auto it = fields.constFind(QLatin1String(name));
    return it == fields.cend() ? std::nullopt : std::optional<QString>(*it);
  };
  return {{QStringLiteral("when"), QStringLiteral("D|") + schedule::dateKey(schedule.seriesStart)},
          {QStringLiteral("title"), _birthdayCanon(splitTaskText(field("notes"), field("title")).second)},
          {QStringLiteral("rem"), _remCanonTask(schedule, notify)},
          {QStringLiteral("color"), extras.color}};
}

// An event without a readable start gets an empty "when". That can't equal the task's value, which
// starts with "D|" in every case.
SyncValues birthdayEventValues(const Value& event) {
  const std::optional<EventTime> when = eventWhen(event);
  return {{QStringLiteral("when"), when ? QStringLiteral("D|") + schedule::dateKey(when->start) : QString()},
          {QStringLiteral("title"), _birthdayCanon(stored_json::stringOr(event.member(u"summary")))},
          {QStringLiteral("rem"), remCanonEvent(event)},
          {QStringLiteral("color"), stored_json::stringOr(event.member(u"colorId"))}};
}

bool isBirthdayEvent(const Value& event) {
  return stored_json::stringOr(event.member(u"eventType")) == u"birthday";
}

// True when the date belongs to a contact or to the account's own profile. _reconcileBirthday then
// doesn't send a date to the event and lets the task follow it instead.
bool birthdayDateLocked(const Value& event) {
  const Value* properties = event.member(u"birthdayProperties");
  if (!properties || !properties->asObject()) return false;
  return !stored_json::stringOr(properties->member(u"contact")).isEmpty() ||
         stored_json::stringOr(properties->member(u"type")) == u"self";
}

// A plain yearly rule starting on 29 February would occur in leap years only. BYMONTHDAY=-1 means
// the last day of February, so 2024 gives the 29th and 2025 the 28th. _reconcileBirthday compares
// this exact text with the event's own rule, so a change in its spelling makes existing events
// look different.
QString birthdayRule(const QDateTime& date) {
  return date.date().month() == 2 && date.date().day() == 29
             ? QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1")
             : QStringLiteral("RRULE:FREQ=YEARLY");
}

// Builds a complete all-day event. Any time of day in the date is dropped first, and the end is
// the day after the start: 12 May runs until 13 May, since the end of an all-day event is
// exclusive.
Value birthdayInsertBody(const SyncValues& values, const QDateTime& date) {
  const QDateTime day = schedule::localDateTime(date.date());
  Object body{{QStringLiteral("eventType"), Value(QStringLiteral("birthday"))},
              {QStringLiteral("start"), _dayValue(day)},
              {QStringLiteral("end"), _dayValue(schedule::addDays(day, 1))},
              {QStringLiteral("recurrence"), Value(Array{Value(birthdayRule(day))})},
              {QStringLiteral("visibility"), Value(QStringLiteral("private"))},
              {QStringLiteral("transparency"), Value(QStringLiteral("transparent"))},
              {QStringLiteral("summary"), Value(titleOr(values))}};
  const QString color = valueOf(values, QStringLiteral("color"));
  // A new event has no colour to clear, so an empty one is simply left out, unlike in
  // birthdayPatchBody.
  if (!color.isEmpty()) body.emplace_back(QStringLiteral("colorId"), Value(color));
  body.emplace_back(QStringLiteral("reminders"), _remindersBody(valueOf(values, QStringLiteral("rem"))));
  // With this type and no contact, birthdayDateLocked answers false, so the date of an event made
  // here can still be changed from the task.
  body.emplace_back(QStringLiteral("birthdayProperties"),
                    Value(Object{{QStringLiteral("type"), Value(QStringLiteral("birthday"))}}));
  return Value(std::move(body));
}

// Holds only the members named in keys, since a PATCH leaves everything it doesn't mention as it
// is. The recurrence is not among them, so a caller may pass "when" only if the new date keeps the
// same yearly rule.
Value birthdayPatchBody(const QStringList& keys, const SyncValues& values, const QDateTime& date) {
  const QDateTime day = schedule::localDateTime(date.date());
  Object body;
  // Start and end move together, otherwise the event would span the wrong number of days or end
  // before it begins.
  if (keys.contains(u"when")) {
    body.emplace_back(QStringLiteral("start"), _dayValue(day));
    body.emplace_back(QStringLiteral("end"), _dayValue(schedule::addDays(day, 1)));
  }
  if (keys.contains(u"title")) body.emplace_back(QStringLiteral("summary"), Value(titleOr(values)));
  if (keys.contains(u"color")) {
    // A null clears the colour.
    const QString color = valueOf(values, QStringLiteral("color"));
    body.emplace_back(QStringLiteral("colorId"), color.isEmpty() ? Value() : Value(color));
  }
  if (keys.contains(u"rem"))
    body.emplace_back(QStringLiteral("reminders"), _remindersBody(valueOf(values, QStringLiteral("rem"))));
  return Value(std::move(body));
}

// Translates the chosen calendar values into task fields and returns them without writing; a key
// that isn't listed leaves its fields untouched. The caller stores the result and also applies it
// to its own copy of the fields.
FieldUpdates birthdayPullUpdates(const Value& event, const QStringList& keys, const GcalExtras& extras,
                                 const QDateTime& now, const TaskSchedule& schedule,
                                 const QHash<QString, QString>& fields) {
  FieldUpdates out;
  if (keys.contains(u"when"))
    if (const std::optional<EventTime> when = eventWhen(event)) {
      // A pulled date rewrites the schedule fields and empties rexc and rdone as well, so nothing
      // they held for the old date carries over to the new one.
      for (const auto& [key, value] : schedule::birthdayFields(when->start, now)) out.insert(key, value);
      out.insert(QStringLiteral("rexc"), QString());
      out.insert(QStringLiteral("rdone"), QString());
    }
  if (keys.contains(u"title")) {
    // The summary is passed on without _birthdayCanon, so the default word can reach the task's
    // text. That does no harm to the comparison, because birthdayTaskValues reduces it to an empty
    // title again.
    const FieldUpdates texts = textUpdates(fields.value(QStringLiteral("notes")),
                                           _oneLine(stored_json::stringOr(event.member(u"summary"))),
                                           fields.value(QStringLiteral("title")), std::nullopt);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) out.insert(it.key(), it.value());
  }
  if (keys.contains(u"rem")) out.insert(QStringLiteral("reminder"), _pulledReminderField(event, schedule));
  if (keys.contains(u"color")) {
    // The colour shares the gcalX field with the other extras, so it is replaced in a copy and the
    // whole is encoded again. An unchanged encoding is not reported, which avoids a needless
    // write.
    const QString encoded =
        extras.copyWith({.color = stored_json::stringOr(event.member(u"colorId"))}).encode();
    if (encoded != extras.encode()) out.insert(QStringLiteral("gcalX"), encoded);
  }
  return out;
}

}  // namespace gcal_model

namespace {

// Live here doesn't promise an event: a suppressed link has an empty id and still passes, so
// callers test the id before they delete anything.
bool isLiveBirthdayLink(const GoogleLink& link) { return !link.gone && link.k == u"bday"; }

// An empty optional in the result stands for a link to be removed.
QList<std::pair<QString, std::optional<GoogleLink>>> changeList(
    const CalendarSync::BirthdayChanges& changes) {
  QList<std::pair<QString, std::optional<GoogleLink>>> out;
  for (const auto& [taskId, link] : changes) out.push_back({taskId, link});
  return out;
}

// Leaves sup and gone at their defaults, so storing this link in place of a suppressed one also
// ends the suppression.
GoogleLink birthdayLink(const QString& id, const QString& base, const QString& url) {
  GoogleLink link;
  link.k = QStringLiteral("bday");
  link.id = id;
  link.base = base;
  link.url = url;
  return link;
}

}  // namespace

// A failure is thrown to the caller. Callers record the link's removal only after this returns, so
// the link of an event that could not be deleted is kept.
QCoro::Task<> CalendarSync::_deleteBirthday(QString token, QString eventId) {
  auto remove =
      _req(token, QStringLiteral("DELETE"), _eventAddress(eventId) + QStringLiteral("?sendUpdates=none"));
  co_await remove;
}

// Reads the calendar's birthdays once and answers later calls from _birthdayEvents. Callers get a
// copy, so they can go on iterating while the cache grows.
QCoro::Task<std::vector<Value>> CalendarSync::_birthdays(QString token) {
  if (_birthdayEvents) co_return *_birthdayEvents;
  std::vector<Value> out;
  QString page;
  // Bounds the paging: 20 pages of up to 2500 entries allow 50,000 at most, even if the server
  // keeps sending page tokens.
  for (int pages = 0; pages < 20; ++pages) {
    QString url = eventsUrl() + QStringLiteral("?eventTypes=birthday&maxResults=2500&showDeleted=false");
    if (!page.isEmpty()) url += QStringLiteral("&pageToken=") + http_io::percentEncoded(page);
    auto get = _req(token, QStringLiteral("GET"), url);
    const std::optional<Value> answer = co_await get;
    // Entries with a recurringEventId are single occurrences; only the series itself may be
    // linked, as a change to one occurrence would leave the other years alone.
    if (const Value* items = answer ? answer->member(u"items") : nullptr; items && items->asArray())
      for (const Value& item : *items->asArray())
        if (_listable(item) && stored_json::stringOr(item.member(u"status")) != u"cancelled" &&
            !item.member(u"recurringEventId") && gcal_model::isBirthdayEvent(item))
          out.push_back(item);
    page = answer ? stored_json::stringOr(answer->member(u"nextPageToken")) : QString();
    if (page.isEmpty()) break;
  }
  // Filled only after the loop, so a request that throws halfway leaves no partial list behind for
  // later calls.
  _birthdayEvents = out;
  co_return out;
}

// Runs every birthday task of one list, then cleans up links whose task is gone. The tasks passed
// in must be the complete list, because a linked task missing from it counts as deleted and loses
// its event. One task's ordinary error doesn't stop the others; it is noted and thrown at the end.
QCoro::Task<> CalendarSync::_reconcileBirthdays(QString token, QString docId, QList<TaskRow> tasks,
                                                bool listDefault) {
  const bool writable = !store->isViewOnly(docId);
  const GoogleLinks links = store->googleLinks(docId);
  BirthdayChanges changes;
  QSet<QString> claimed;
  // Ids already linked are reserved before any task runs. Otherwise an unlinked task early in the
  // list could match an event that belongs to a later one with the same date and title.
  for (const auto& [taskId, link] : links)
    if (isLiveBirthdayLink(link) && !link.id.isEmpty()) claimed.insert(link.id);
  QHash<QString, QString> issues = taskIssues.value();
  std::exception_ptr firstError;
  std::exception_ptr fatal;
  try {
    QSet<QString> ids;
    for (const TaskRow& task : tasks) {
      // Recorded before the filter below, so that tasks skipped there still count as present in
      // the cleanup loop.
      ids.insert(task.id);
      const GoogleLink* link = links.find(task.id);
      const bool birthdayLink = link && isLiveBirthdayLink(*link);
      // A task that is no longer a birthday but still has a live link goes through as well, since
      // that is how its event gets removed.
      if (SchedKind::of(task.fields) != u"bday" && !birthdayLink) continue;
      const QString key = docId + u'/' + task.id;
      std::exception_ptr error;
      try {
        auto step = _reconcileBirthday(token, task, link ? std::optional(*link) : std::nullopt, listDefault,
                                       writable, changes, claimed, docId);
        co_await step;
      } catch (const AuthError&) {
        // Login and setup errors don't concern a single task, so they leave the loop and reach the
        // outer handler, which also skips the cleanup of orphaned links.
        throw;
      } catch (const SetupError&) {
        throw;
      } catch (...) {
        error = std::current_exception();
      }
      if (!error) {
        // A task that went through loses the issue left by an earlier run.
        issues.remove(key);
        continue;
      }
      const QString text = uncaught::errorText(error);
      _debugLine(QStringLiteral("birthday sync failed for task ") + task.id + QStringLiteral(": ") + text);
      issues.insert(key, issueText(text));
      if (!firstError) firstError = error;
    }
    // Links whose task has left the list. An error while deleting here is treated as fatal and
    // ends the loop, but the removals recorded before it are still stored.
    for (const auto& [taskId, link] : links) {
      if (ids.contains(taskId) || !isLiveBirthdayLink(link)) continue;
      if (!link.id.isEmpty()) {
        auto remove = _deleteBirthday(token, link.id);
        co_await remove;
      }
      changes.set(taskId, std::nullopt);
    }
  } catch (...) {
    fatal = std::current_exception();
  }
  // What was done is kept, also when the list ended early.
  if (!changes.isEmpty()) store->setGoogleLinks(docId, changeList(changes));
  if (issues != taskIssues.value()) taskIssues.set(issues);
  // Thrown only after links and issues are stored. A fatal error takes precedence over the first
  // task error.
  if (fatal) std::rethrow_exception(fatal);
  if (firstError) std::rethrow_exception(firstError);
}

// Settles one task in stages: remove the event if it is unwanted, otherwise fetch the linked one,
// stop if suppressed, or find or create one, then merge and send what still differs. Link results
// go only into changes, which the caller stores. Both changes and claimed are references and must
// outlive the awaited coroutine.
QCoro::Task<> CalendarSync::_reconcileBirthday(QString token, TaskRow task, std::optional<GoogleLink> link,
                                               bool listDefault, bool writable, BirthdayChanges& changes,
                                               QSet<QString>& claimed, QString docId) {
  if (link && link->gone) link.reset();
  // Another kind's event is not this code's to touch.
  if (link && link->k != u"bday" && !link->id.isEmpty()) co_return;
  QHash<QString, QString> fields = task.fields;
  const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(fields);
  const std::optional<QString> gcalOn = fields.contains(QStringLiteral("gcalOn"))
                                            ? std::optional(fields.value(QStringLiteral("gcalOn")))
                                            : std::nullopt;
  // Completing the task, changing its kind or switching the link off all end in the same removal
  // below.
  const bool wanted = schedule && !task.completed && SchedKind::of(fields) == u"bday" &&
                      calendar_link::taskLinkEnabled(gcalOn, listDefault);
  if (!wanted) {
    if (link && link->k == u"bday") {
      if (!link->id.isEmpty()) {
        auto remove = _deleteBirthday(token, link->id);
        co_await remove;
      }
      // Removing the link also forgets a suppression, so a task that is wanted again later starts
      // afresh with the search.
      changes.set(task.id, std::nullopt);
    }
    co_return;
  }
  const GcalExtras extras = GcalExtras::parse(fields.value(QStringLiteral("gcalX")));
  const GcalNotify notify{false, _calendarReminders};
  const gcal_model::SyncValues want = gcal_model::birthdayTaskValues(fields, *schedule, extras, notify);
  const QString sig = gcal_model::combinedSig(want);

  std::optional<Value> event;
  // Stays empty for an event found by search, as there is no earlier sync to tell which side has
  // changed.
  gcal_model::Base base;
  if (link && link->k == u"bday" && !link->id.isEmpty()) {
    auto get = _getEvent(token, link->id);
    event = co_await get;
    if (!event || stored_json::stringOr(event->member(u"status")) == u"cancelled" ||
        !gcal_model::isBirthdayEvent(*event)) {
      // Deleted in the calendar: it stays deleted while the task is as it is now.
      GoogleLink suppressed = *link;
      suppressed.id.clear();
      suppressed.base.clear();
      suppressed.url.clear();
      suppressed.sup = sig;
      changes.set(task.id, suppressed);
      co_return;
    }
    base = gcal_model::decodeBase(link->base);
  } else if (link && !link->sup.isEmpty() && link->sup == sig) {
    // The signature still equals the one stored when the event vanished. Once an edit to the date,
    // title, reminders or colour gives another signature, the task goes on to the search below.
    co_return;
  } else {
    auto list = _birthdays(token);
    const std::vector<Value> birthdays = co_await list;
    const QDate date = schedule->seriesStart.date();
    const QString title = gcal_model::valueOf(want, QStringLiteral("title"));
    for (const Value& candidate : birthdays) {
      if (claimed.contains(gcal_model::eventId(candidate))) continue;
      const std::optional<gcal_model::EventTime> when = gcal_model::eventWhen(candidate);
      // Only month and day count: an event starting on 12 May 1990 matches a task of 12 May 2024,
      // as the two may name different years.
      if (!when || when->start.date().month() != date.month() || when->start.date().day() != date.day())
        continue;
      const QString theirs =
          gcal_model::valueOf(gcal_model::birthdayEventValues(candidate), QStringLiteral("title"));
      // Canonical titles are compared, so an untitled task matches an event called "Birthday" but
      // none that carries a name.
      if (theirs.compare(title, Qt::CaseInsensitive) != 0) continue;
      event = candidate;
      break;
    }
    if (!event) {
      auto post = _req(token, QStringLiteral("POST"), eventsUrl(),
                       gcal_model::birthdayInsertBody(want, schedule->seriesStart));
      const std::optional<Value> answer = co_await post;
      const Value made = answer.value_or(Value());
      claimed.insert(gcal_model::eventId(made));
      // Keeps the cached list in step with the calendar, so later calls of _birthdays see the new
      // event without another request.
      if (_birthdayEvents) _birthdayEvents->push_back(made);
      changes.set(task.id, birthdayLink(gcal_model::eventId(made), gcal_model::encodeBase(want),
                                        stored_json::stringOr(made.member(u"htmlLink"))));
      co_return;
    }
    claimed.insert(gcal_model::eventId(*event));
    // The candidate may come from a list read some time ago, so the merge uses a fresh copy; if
    // none is returned, the listed one serves.
    auto get = _getEvent(token, gcal_model::eventId(*event));
    if (std::optional<Value> fresh = co_await get) event = std::move(fresh);
  }

  const gcal_model::SyncValues eventValues = gcal_model::birthdayEventValues(*event);
  gcal_model::MergePlan plan = gcal_model::mergePlan(want, eventValues, base, writable);
  // birthdayPullUpdates has no case for "rec". Left in, it could make the pull list non-empty and
  // cause a task write with nothing in it.
  plan.pull.removeAll(QStringLiteral("rec"));
  const bool locked = gcal_model::birthdayDateLocked(*event);
  // The event's date can't be changed, so a date edited in the task is turned round and the task
  // takes the event's. This needs a writable list; in a view-only one the date is just left out of
  // the changes below.
  if (locked && writable && plan.push.contains(u"when")) {
    plan.push.removeAll(QStringLiteral("when"));
    plan.pull.push_back(QStringLiteral("when"));
  }
  if (!plan.pull.isEmpty()) {
    const gcal_model::FieldUpdates updates =
        gcal_model::birthdayPullUpdates(*event, plan.pull, extras, Clock::now(), *schedule, fields);
    auto write = _writeTask(docId, task.id, fields, updates);
    co_await write;
    // The merged state is computed from this local copy, so it must match what was just written.
    for (auto it = updates.cbegin(); it != updates.cend(); ++it) fields.insert(it.key(), it.value());
  }
  const TaskSchedule schedule2 = TaskSchedule::fromFields(fields).value_or(*schedule);
  const gcal_model::SyncValues final = gcal_model::birthdayTaskValues(
      fields, schedule2, GcalExtras::parse(fields.value(QStringLiteral("gcalX"))), notify);

  // Compares the merged task with the event instead of relying on plan.push, so whatever still
  // differs after the pull is sent.
  QStringList changed;
  for (const QString& key :
       {QStringLiteral("when"), QStringLiteral("title"), QStringLiteral("rem"), QStringLiteral("color")})
    if (gcal_model::valueOf(final, key) != gcal_model::valueOf(eventValues, key) &&
        !(locked && key == u"when"))
      changed.push_back(key);
  if (!changed.isEmpty()) {
    const QDateTime day = schedule2.seriesStart;
    const QString rule = gcal_model::_recurrenceLines(*event).join(u'\n').trimmed();
    // From 12 May to 13 May the rule text stays the same and a patch is enough. From 29 February
    // to 1 March it differs, and birthdayPatchBody can't carry a recurrence.
    if (!changed.contains(u"when") || rule == gcal_model::birthdayRule(day)) {
      auto patch = _req(token, QStringLiteral("PATCH"), _eventAddress(gcal_model::eventId(*event)),
                        gcal_model::birthdayPatchBody(changed, final, day));
      if (std::optional<Value> answer = co_await patch) event = std::move(answer);
    } else {
      // The yearly rule itself changes (onto or away from 29 February): a new event.
      auto remove = _deleteBirthday(token, gcal_model::eventId(*event));
      co_await remove;
      auto post =
          _req(token, QStringLiteral("POST"), eventsUrl(), gcal_model::birthdayInsertBody(final, day));
      const std::optional<Value> answer = co_await post;
      event = answer.value_or(Value());
      claimed.insert(gcal_model::eventId(*event));
    }
  }
  QString url = stored_json::stringOr(event->member(u"htmlLink"));
  // An answer without an address for the event keeps the one already known.
  if (url.isEmpty() && link) url = link->url;
  // The merged values become the base against which the next run detects edits on either side. The
  // id is read from the event again because it may have been replaced above.
  const GoogleLink next = birthdayLink(gcal_model::eventId(*event), gcal_model::encodeBase(final), url);
  if (!link || !link->sameAs(next)) changes.set(task.id, next);
}

// Removes the birthday events of a whole list. The store is written once at the end, so a deletion
// that throws leaves the stored links as they were.
QCoro::Task<> CalendarSync::_retireBirthdays(QString token, QString docId) {
  BirthdayChanges removals;
  for (const auto& [taskId, link] : store->googleLinks(docId)) {
    if (!isLiveBirthdayLink(link)) continue;
    if (!link.id.isEmpty()) {
      auto remove = _deleteBirthday(token, link.id);
      co_await remove;
    }
    removals.set(taskId, std::nullopt);
  }
  if (!removals.isEmpty()) store->setGoogleLinks(docId, changeList(removals));
}
