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
  return Value(Object{{QStringLiteral("useDefault"), Value(false)},
                      {QStringLiteral("overrides"), Value(stored_json::Array{})}});
}

Value privateBody(Object priv) { return Value(Object{{QStringLiteral("private"), Value(std::move(priv))}}); }

QString eventIdOf(const Value& event) { return stored_json::stringOr(event.member(u"id")); }

}  // namespace

QString CalendarSync::stableEventId(const QString& account, const QString& docId, const QString& taskId,
                                    int generation) {
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuv";
  const QByteArray digest =
      QCryptographicHash::hash((account + u'|' + docId + u'|' + taskId).toUtf8(), QCryptographicHash::Sha1);
  QString out = QStringLiteral("qen");
  quint32 buffer = 0;
  int bits = 0;
  for (const char byte : digest) {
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

QString CalendarSync::_requestId() {
  std::uniform_int_distribution<qint64> draw(0, (qint64(1) << 30) - 1);
  return QStringLiteral("qen") + QString::number(Clock::nowMs() * 1000) + QString::number(draw(_rand()));
}

bool CalendarSync::_isLiveCopyOf(const Value& event, const QString& taskId) {
  if (stored_json::stringOr(event.member(u"status")) == u"cancelled" || event.member(u"recurringEventId"))
    return false;
  const Object priv = _private(event);
  const Value* task = stored_json::memberOf(priv, u"qenTask");
  return task && task->asString() && *task->asString() == taskId &&
         stored_json::stringOr(stored_json::memberOf(priv, u"qenHist")) != u"1";
}

bool CalendarSync::_hasOwnReminders(const Value& event) {
  const Value* reminders = event.member(u"reminders");
  if (!reminders || !reminders->asObject()) return true;
  const Value* useDefault = reminders->member(u"useDefault");
  if (!useDefault || !useDefault->asBool() || *useDefault->asBool()) return true;
  const Value* overrides = reminders->member(u"overrides");
  return overrides && !(overrides->asArray() && overrides->asArray()->empty());
}

bool CalendarSync::_hasGuests(const Value& event) { return !gcal_model::guestAttendees(event).empty(); }

QCoro::Task<> CalendarSync::_retire(QString token, Value event, bool force, bool silence) {
  const bool guests = _hasGuests(event);
  if (!guests || force) {
    co_await _appDelete(token, event, guests);
    co_return;
  }
  co_await _detach(token, event, silence);
}

QCoro::Task<> CalendarSync::_appDelete(QString token, Value event, bool tellGuests) {
  // The mark tells a later creation that the app, not the user, deleted it.
  Object priv = _private(event);
  stored_json::setMember(priv, QStringLiteral("qenGone"), Value(QStringLiteral("1")));
  const QString url = eventsUrl() + u'/' + eventIdOf(event);
  Value body(Object{{QStringLiteral("extendedProperties"), privateBody(std::move(priv))}});
  co_await _req(token, QStringLiteral("PATCH"), url, std::move(body), true);
  const QString query = tellGuests ? QStringLiteral("?sendUpdates=all") : QStringLiteral("?sendUpdates=none");
  co_await _req(token, QStringLiteral("DELETE"), url + query);
}

QCoro::Task<> CalendarSync::_detach(QString token, Value event, bool silence) {
  Object priv = _private(event);
  stored_json::setMember(priv, QStringLiteral("qenHist"), Value(QStringLiteral("1")));
  if (silence) {
    const Value* stored = stored_json::memberOf(priv, u"qenBase");
    gcal_model::Base base = gcal_model::decodeBase(
        stored && stored->asString() ? std::optional(*stored->asString()) : std::nullopt);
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
  co_await _req(token, QStringLiteral("PATCH"), eventsUrl() + u'/' + eventIdOf(event),
                Value(std::move(body)));
}
