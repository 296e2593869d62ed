// A task's family of stable event ids, and the ways of letting go of an
// event: deleting it as the app, or detaching it as a history copy.
#include <QtCore/QCryptographicHash>

#include "calendar/gcal.h"
#include "calendar/gcal_model.h"

namespace {

using stored_json::Object;
using stored_json::Value;

// What a silenced event's "reminders" holds.
Value silencedReminders() {
  // Both members are needed: without useDefault set to false, the calendar's default reminders
  // would apply. _hasOwnReminders recognises this shape as silenced.
  return Value(Object{{QStringLiteral("useDefault"), Value(false)},
                      {QStringLiteral("overrides"), Value(stored_json::Array{})}});
}

Value privateBody(Object priv) { return Value(Object{{QStringLiteral("private"), Value(std::move(priv))}}); }

}  // namespace

// The same account, list and task give the same id on every device and every run, so a repeated
// creation collides with the first instead of adding a second event. SHA-1 gives 160 bits, which
// is exactly 32 characters of 5 bits with none left over, 35 with the prefix. Generation 0 has no
// suffix; generation 2 appends "g2". The alphabet and the added letters stay within 0-9 and a-v,
// which Calendar accepts in ids.
QString CalendarSync::stableEventId(const QString& account, const QString& docId, const QString& taskId,
                                    int generation) {
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuv";
  // The separators keep neighbouring parts apart: "a" with "bc" doesn't hash like "ab" with "c".
  const QByteArray digest =
      QCryptographicHash::hash((account + u'|' + docId + u'|' + taskId).toUtf8(), QCryptographicHash::Sha1);
  QString out = QStringLiteral("qen");
  quint32 buffer = 0;
  int bits = 0;
  for (const char byte : digest) {
    // Old bits may run off the top of the buffer, because at most 4 unused ones wait here. The
    // first byte gives one character and leaves 3 bits; the second makes 11, gives two characters
    // and leaves 1.
    buffer = (buffer << 8) | quint8(byte);
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out += QLatin1Char(kAlphabet[(buffer >> bits) & 0x1f]);
    }
  }
  if (generation > 0) out += u'g' + QString::number(generation);
  return out;
}

// Unlike the event id, this should differ on each call. The clock value and a draw from 0 to
// 1073741823 are joined as text, not added up.
QString CalendarSync::_requestId() {
  std::uniform_int_distribution<qint64> draw(0, (qint64(1) << 30) - 1);
  return QStringLiteral("qen") + QString::number(Clock::nowMs() * 1000) + QString::number(draw(_rand()));
}

// Live excludes cancelled events, single occurrences of a series and copies that _detach has
// marked as history. An event without the task's mark is not a copy at all.
bool CalendarSync::_isLiveCopyOf(const Value& event, const QString& taskId) {
  if (stored_json::stringOr(event.member(u"status")) == u"cancelled" || event.member(u"recurringEventId"))
    return false;
  const Object priv = _private(event);
  const Value* task = stored_json::memberOf(priv, u"qenTask");
  return task && task->asString() && *task->asString() == taskId &&
         stored_json::stringOr(stored_json::memberOf(priv, u"qenHist")) != u"1";
}

// Anything short of explicit silence counts as having reminders: a missing "reminders" object, a
// missing useDefault or one that is true all answer true. With useDefault false, missing or empty
// overrides answer false.
bool CalendarSync::_hasOwnReminders(const Value& event) {
  const Value* reminders = event.member(u"reminders");
  if (!reminders || !reminders->asObject()) return true;
  const Value* useDefault = reminders->member(u"useDefault");
  if (!useDefault || !useDefault->asBool() || *useDefault->asBool()) return true;
  const Value* overrides = reminders->member(u"overrides");
  return overrides && !(overrides->asArray() && overrides->asArray()->empty());
}

bool CalendarSync::_hasGuests(const Value& event) { return !gcal_model::guestAttendees(event).empty(); }

// Without guests the event can go. With guests it is kept as a history copy unless force is set,
// in which case the deletion notifies them. The silence flag matters only on the detaching path.
QCoro::Task<> CalendarSync::_retire(QString token, Value event, bool force, bool silence) {
  const bool guests = _hasGuests(event);
  if (!guests || force) {
    co_await _appDelete(token, event, guests);
    co_return;
  }
  co_await _detach(token, event, silence);
}

// The order matters: the mark has to be on the event before the deletion, because
// _createIdempotent reads it from the cancelled event. The other private properties are copied
// along with it.
QCoro::Task<> CalendarSync::_appDelete(QString token, Value event, bool tellGuests) {
  // The mark tells a later creation that the app, not the user, deleted it.
  Object priv = _private(event);
  stored_json::setMember(priv, QStringLiteral("qenGone"), Value(QStringLiteral("1")));
  const QString url = _eventAddress(gcal_model::eventId(event));
  Value body(Object{{QStringLiteral("extendedProperties"), privateBody(std::move(priv))}});
  co_await _req(token, QStringLiteral("PATCH"), url, std::move(body), true);
  const QString query = tellGuests ? QStringLiteral("?sendUpdates=all") : QStringLiteral("?sendUpdates=none");
  co_await _req(token, QStringLiteral("DELETE"), url + query);
}

// The event stays in the calendar, but the qenHist mark makes _isLiveCopyOf reject it from now on.
// Its link to the task remains readable in the other private properties.
QCoro::Task<> CalendarSync::_detach(QString token, Value event, bool silence) {
  Object priv = _private(event);
  stored_json::setMember(priv, QStringLiteral("qenHist"), Value(QStringLiteral("1")));
  if (silence) {
    const Value* stored = stored_json::memberOf(priv, u"qenBase");
    gcal_model::Base base = gcal_model::decodeBase(
        stored && stored->asString() ? std::optional(*stored->asString()) : std::nullopt);
    // An empty base has no hashes to compare, so it is left alone. Otherwise only the "rem" hash
    // is replaced, computed from the event as it will look once silenced, and the hashes of the
    // other values are kept.
    if (!base.isEmpty()) {
      // A later merge must not take the removed reminders for a calendar edit.
      Object silencedEvent = *event.asObject();
      stored_json::setMember(silencedEvent, QStringLiteral("reminders"), silencedReminders());
      base.insert(QStringLiteral("rem"),
                  gcal_model::syncHash(gcal_model::remCanonEvent(Value(silencedEvent))));
      stored_json::setMember(priv, QStringLiteral("qenBase"), Value(gcal_model::encodeBase({}, base)));
    }
  }
  Object body{{QStringLiteral("extendedProperties"), privateBody(std::move(priv))}};
  if (silence) body.emplace_back(QStringLiteral("reminders"), silencedReminders());
  co_await _req(token, QStringLiteral("PATCH"), _eventAddress(gcal_model::eventId(event)),
                Value(std::move(body)));
}

namespace {

// Whether a stored base holds the hash of every value.
bool baseMatches(const gcal_model::Base& base, const gcal_model::SyncValues& values) {
  // Extra keys in the base are ignored. That matters for "x", which _createIdempotent adds to the
  // base of a recurring task but not to the wanted values.
  for (const auto& [key, value] : values) {
    const auto it = base.constFind(key);
    if (it == base.cend() || *it != gcal_model::syncHash(value)) return false;
  }
  return true;
}

bool isSeries(const Value& event) { return !gcal_model::_recurrenceLines(event).isEmpty(); }

QString sendUpdates(bool tell) {
  return QStringLiteral("?sendUpdates=") + (tell ? QStringLiteral("all") : QStringLiteral("none"));
}

// Stands for a start that can't be read, so that such an event doesn't raise the latest start in
// _pickLive.
QDateTime farPast() { return schedule::localDateTime(QDate(2000, 1, 1)); }

QDateTime startOf(const Value& event) {
  const std::optional<gcal_model::EventTime> when = gcal_model::eventWhen(event);
  return when ? when->start : farPast();
}

std::optional<QString> storedBase(const Object& priv) {
  const Value* base = stored_json::memberOf(priv, u"qenBase");
  return base && base->asString() ? std::optional(*base->asString()) : std::nullopt;
}

}  // namespace

// Tries the task's ids in order until one can be used. A free id gets the new event; a taken one
// is examined and either respected as deleted by the user, revived, returned as already present,
// or passed over for the next generation. No value means the event should stay deleted. The flag
// in the result is true for an event created or revived here and false for one that was found.
QCoro::Task<std::optional<CalendarSync::Creation>> CalendarSync::_createIdempotent(
    QString token, QString account, QString docId, QString taskId, QHash<QString, QString> fields,
    TaskSchedule schedule, GcalExtras extras, gcal_model::SyncValues want, bool organizer, GcalNotify notify,
    std::optional<QString> avoidId, std::optional<gcal_model::SyncValues> unchangedAs) {
  QStringList keys;
  for (const auto& entry : want) keys.push_back(entry.first);
  gcal_model::SyncValues baseValues = want;
  // Recorded with an empty value for recurring tasks only, so it is part of the stored base but
  // not of the keys handed to buildEvent.
  if (schedule.recurrence) baseValues.push_back({QStringLiteral("x"), QString()});
  const Value body =
      gcal_model::buildEvent(Value(Object{}), gcal_model::encodeBase(baseValues), _calendarTz, docId, keys,
                             extras, _requestId(), notify, schedule, fields, taskId);
  // Guests are notified only if there are some and the user is the organizer. Calendar ignores
  // conference data in a request unless conferenceDataVersion is 1.
  const QString query =
      QStringLiteral("?conferenceDataVersion=1&sendUpdates=") +
      (organizer && !extras.guests.isEmpty() ? QStringLiteral("all") : QStringLiteral("none"));
  for (int generation = 0; generation <= 5; ++generation) {
    const QString id = stableEventId(account, docId, taskId, generation);
    // Lets the caller rule out one particular id, so the family continues with the next
    // generation.
    if (avoidId && *avoidId == id) continue;
    Object withId = *body.asObject();
    stored_json::setMember(withId, QStringLiteral("id"), Value(id));
    // Carries the conflict out of the handler, since C++ doesn't allow co_await inside a catch
    // block and the lookup below needs one.
    bool taken = false;
    try {
      auto post = _req(token, QStringLiteral("POST"), eventsUrl() + query, Value(withId));
      std::optional<Value> made = co_await post;
      co_return Creation{made.value_or(Value()), true};
    } catch (const Conflict&) {
      taken = true;
    }
    if (!taken) continue;
    auto get = _getEvent(token, id);
    const std::optional<Value> found = co_await get;
    if (!found) continue;
    const Object priv = _private(*found);
    if (stored_json::stringOr(found->member(u"status")) == u"cancelled") {
      const gcal_model::Base base = gcal_model::decodeBase(storedBase(priv));
      // A cancelled event without the mark from _appDelete was not removed through that path and
      // counts as the user's deletion. It is respected only while the stored base still matches
      // the wanted values or those in unchangedAs; an edited task may bring its event back.
      const bool byUser = stored_json::stringOr(stored_json::memberOf(priv, u"qenGone")) != u"1";
      // The user deleted it and the task has not changed since: it stays deleted.
      if (byUser && !base.isEmpty() &&
          (baseMatches(base, want) || (unchangedAs && baseMatches(base, *unchangedAs))))
        co_return std::nullopt;
      // A single event is not turned into a series or the other way round; the next generation is
      // used instead.
      if (isSeries(*found) != schedule.recurrence.has_value()) continue;
      Object revived = withId;
      // The PUT replaces the whole event with a body built from an empty one, so the old qenGone
      // mark is not carried over.
      stored_json::setMember(revived, QStringLiteral("status"), Value(QStringLiteral("confirmed")));
      std::optional<Value> answer;
      bool failed = false;
      try {
        auto put = _req(token, QStringLiteral("PUT"), _eventAddress(id) + query, Value(std::move(revived)));
        answer = co_await put;
      } catch (const AuthError&) {
        throw;
      } catch (const SetupError&) {
        throw;
      } catch (...) {
        failed = true;
      }
      // Any other failure to revive is not final, as a later generation may still be free.
      if (failed) continue;
      co_return Creation{answer.value_or(Value()), true};
    }
    // The id is in use by an event of this same task, for instance after an earlier request whose
    // answer was lost, so it is adopted instead of duplicated.
    if (stored_json::stringOr(stored_json::memberOf(priv, u"qenTask")) == taskId)
      co_return Creation{*found, false};
  }
  // All six ids were unusable. The body goes out without an id, and the server assigns one.
  auto post = _req(token, QStringLiteral("POST"), eventsUrl() + query, body);
  std::optional<Value> made = co_await post;
  co_return Creation{made.value_or(Value()), true};
}

// An event without a rule ends where it starts. For a rule without an end the walk stops after
// 5000 steps, about 13 years of a daily series, so the result is only a true last date for finite
// rules; _pickLive checks that first.
QDateTime CalendarSync::_lastOccurrence(const Value& event) {
  const std::optional<gcal_model::EventTime> when = gcal_model::eventWhen(event);
  if (!when) return farPast();
  const std::optional<Recurrence> rule = Recurrence::parse(gcal_model::_recurrenceLines(event).join(u'\n'));
  if (!rule) return when->start;
  QDateTime last = when->start;
  OccurrenceWalk walk = rule->occurrences(when->start);
  for (int i = 0; i < 5000; ++i) {
    const std::optional<QDateTime> next = walk.next();
    if (!next) break;
    last = *next;
  }
  return last;
}

// Reduces several copies of one task's event to a single one: finished series are detached, the
// rest ranked, the best kept and the others deleted. A lone candidate is returned untouched, and
// an empty list gives no value.
QCoro::Task<std::optional<Value>> CalendarSync::_pickLive(QString token, std::vector<Value> candidates,
                                                          std::optional<CalendarEventLink> link,
                                                          QString stableId) {
  if (candidates.size() == 1) co_return candidates.front();
  QDateTime latest = farPast();
  for (const Value& c : candidates) latest = std::max(latest, startOf(c));
  std::vector<Value> staying;
  for (const Value& c : candidates) {
    const std::optional<Recurrence> rule = Recurrence::parse(gcal_model::_recurrenceLines(c).join(u'\n'));
    const bool finite = rule && (rule->rule.count || rule->rule.until);
    // A daily series that ends on 10 March is detached if another copy starts on 1 April. An
    // endless series or a single event stays in the running, as does a series whose last date
    // equals the latest start.
    if (!finite || !(_lastOccurrence(c) < latest)) {
      staying.push_back(c);
      continue;
    }
    // A finite series that ended before another copy starts stays as history.
    auto detach = _detach(token, c);
    co_await detach;
  }
  if (staying.empty()) co_return std::nullopt;
  // The weights make the order strict: a stable id (4) outranks the linked id and a stored base
  // together (2 + 1). The prefix test accepts later generations too, as they only append a suffix.
  const auto rank = [&](const Value& event) {
    const QString id = gcal_model::eventId(event);
    return (id.startsWith(stableId) ? 4 : 0) + (link && !link->id.isEmpty() && id == link->id ? 2 : 0) +
           (stored_json::memberOf(_private(event), u"qenBase") ? 1 : 0);
  };
  std::stable_sort(staying.begin(), staying.end(), [&](const Value& a, const Value& b) {
    if (rank(a) != rank(b)) return rank(a) > rank(b);
    // On equal rank the most recently updated copy wins; these timestamps sort correctly as text.
    return stored_json::stringOr(a.member(u"updated")) > stored_json::stringOr(b.member(u"updated"));
  });
  // Starts at 1 because the first entry is the one returned. Each deletion notifies guests only if
  // that copy has some.
  for (size_t i = 1; i < staying.size(); ++i) {
    auto remove = _req(token, QStringLiteral("DELETE"),
                       _eventAddress(gcal_model::eventId(staying[i])) + sendUpdates(_hasGuests(staying[i])));
    co_await remove;
  }
  co_return staying.front();
}

// Looks the event up by its computed ids, without a search. The upper bound must match the one in
// _createIdempotent, or events of the last generations would not be found.
QCoro::Task<std::optional<Value>> CalendarSync::_stableLiveEvent(QString token, QString account,
                                                                 QString docId, QString taskId) {
  for (int generation = 0; generation <= 5; ++generation) {
    auto get = _getEvent(token, stableEventId(account, docId, taskId, generation));
    const std::optional<Value> event = co_await get;
    // Generations are used in order: a missing one ends the family.
    if (!event) co_return std::nullopt;
    // A generation that is cancelled or detached doesn't end the walk, since a later one may hold
    // the live event.
    if (_isLiveCopyOf(*event, taskId)) co_return event;
  }
  co_return std::nullopt;
}
