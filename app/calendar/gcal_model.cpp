#include "calendar/gcal_model.h"

#include <cmath>

namespace gcal_model {

using stored_json::Value;

QString syncHash(const QString& text) {
  quint32 hash = 0x811c9dc5u;
  for (const char byte : text.toUtf8()) {
    hash ^= quint8(byte);
    hash *= 0x01000193u;
  }
  return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

QString encodeBase(const QMap<QString, QString>& values, const Base& hashes) {
  Base all;
  for (auto it = values.cbegin(); it != values.cend(); ++it) all.insert(it.key(), syncHash(it.value()));
  for (auto it = hashes.cbegin(); it != hashes.cend(); ++it) all.insert(it.key(), it.value());
  QStringList pairs;
  for (auto it = all.cbegin(); it != all.cend(); ++it) pairs.push_back(it.key() + u'=' + it.value());
  return pairs.join(u';');
}

Base decodeBase(const std::optional<QString>& text) {
  Base out;
  if (!text) return out;
  for (const QString& piece : text->split(u';')) {
    const qsizetype at = piece.indexOf(u'=');
    if (at < 1) continue;
    out.insert(piece.first(at), piece.mid(at + 1));
  }
  return out;
}

std::optional<QList<ReminderSpec>> eventReminders(const Value& event) {
  const Value* reminders = event.member(u"reminders");
  if (!reminders || !reminders->asObject()) return std::nullopt;
  const Value* useDefault = reminders->member(u"useDefault");
  if (useDefault && useDefault->asBool() && *useDefault->asBool()) return std::nullopt;
  QStringList tokens;
  if (const Value* overrides = reminders->member(u"overrides"); overrides && overrides->asArray()) {
    for (const Value& entry : *overrides->asArray()) {
      const Value* minutes = entry.asObject() ? entry.member(u"minutes") : nullptr;
      if (!minutes || !minutes->asNumber() || !std::isfinite(*minutes->asNumber())) continue;
      const QString count = QString::number(qint64(std::trunc(*minutes->asNumber())));
      tokens.push_back(stored_json::stringOr(entry.member(u"method")) == u"email" ? u'e' + count : count);
    }
  }
  return schedule::parseReminders(tokens.join(u','));
}

QString remCanonEvent(const Value& event) {
  const std::optional<QList<ReminderSpec>> reminders = eventReminders(event);
  if (!reminders) return QStringLiteral("default");
  if (reminders->isEmpty()) return QStringLiteral("none");
  QStringList parts;
  for (const ReminderSpec& r : *reminders)
    parts.push_back((r.email ? u'e' : u'p') + QString::number(r.minutes));
  return parts.join(u',');
}

std::vector<Value> guestAttendees(const Value& event) {
  std::vector<Value> out;
  const Value* attendees = event.member(u"attendees");
  if (!attendees || !attendees->asArray()) return out;
  for (const Value& a : *attendees->asArray()) {
    if (!a.asObject()) continue;
    if (stored_json::boolOr(a.member(u"self"), false) || stored_json::boolOr(a.member(u"resource"), false))
      continue;
    if (stored_json::stringOr(a.member(u"email")).isEmpty()) continue;
    out.push_back(a);
  }
  return out;
}

}  // namespace gcal_model
