#pragma once
// The pieces of the calendar event model that identity and retirement use:
// the hash of a text, the stored base of hashes, the event's reminder form
// and its guests.
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <optional>
#include <vector>

#include "base/stored_json.h"
#include "tasks/schedule.h"

namespace gcal_model {

// 32-bit FNV-1a of the UTF-8 bytes, eight lower-case hex digits.
QString syncHash(const QString& text);
// Key to hash; its text is "key=hash" pairs by sorted key, joined by ";".
using Base = QMap<QString, QString>;
// Hashes every value and lays hashes over the result.
QString encodeBase(const QMap<QString, QString>& values, const Base& hashes = {});
Base decodeBase(const std::optional<QString>& text);

// The event's own reminders; none when it uses the calendar's defaults.
std::optional<QList<ReminderSpec>> eventReminders(const stored_json::Value& event);
// "default", "none", or the reminders as "e"/"p" + minutes joined by ",".
QString remCanonEvent(const stored_json::Value& event);
// The attendees that are neither the user nor a resource and have an e-mail.
std::vector<stored_json::Value> guestAttendees(const stored_json::Value& event);

}  // namespace gcal_model
