#pragma once
// The calendar event model: a task and a Google Calendar event reduced to the
// same comparable values, their hashes kept inside the event as the base of
// the last agreement, and the three-way plan of what to push and what to
// pull. Also the task's calendar extras ("gcalX") and its e-mail choice.
// Nothing here does input or output or keeps state.
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "base/stored_json.h"
#include "tasks/schedule.h"

// One guest of a task's event.
struct GcalGuest {
  QString email{};  // never empty
  bool optional = false;
  QString status{};  // the guest's answer as the calendar reports it
  QString name{};

  struct Changes {
    std::optional<QString> name = std::nullopt;
    std::optional<bool> optional = std::nullopt;
    std::optional<QString> status = std::nullopt;
  };

  // None unless the value is an object with a non-blank "e".
  static std::optional<GcalGuest> fromJson(const stored_json::Value& value);
  void toJson(stored_json::Writer& out) const;
  GcalGuest copyWith(const Changes& changes) const;
  bool operator==(const GcalGuest&) const = default;
};

// The event details a task carries beyond its own columns, stored in its
// field "gcalX" as compact JSON (the empty text at the defaults).
struct GcalExtras {
  QList<GcalGuest> guests;
  bool meet = false;
  QString meetUrl;
  QString confName;
  QString color;  // "1" to "11"; empty for the calendar's own colour
  QString busy;   // "free", "busy", or empty for the calendar's default
  QString vis;    // the calendar's visibility name; empty for "default"
  bool canModify = false;
  bool canInvite = true;
  bool canSee = true;
  QString org;  // the organizing account's address, lower-case

  struct Changes {
    std::optional<QList<GcalGuest>> guests = std::nullopt;
    std::optional<bool> meet = std::nullopt;
    std::optional<QString> meetUrl = std::nullopt, confName = std::nullopt, color = std::nullopt,
                           busy = std::nullopt, vis = std::nullopt;
    std::optional<bool> canModify = std::nullopt, canInvite = std::nullopt, canSee = std::nullopt;
    std::optional<QString> org = std::nullopt;
  };

  // The record at its defaults, which every empty or unreadable field gives.
  static const GcalExtras& defaults();
  // Unreadable or wrongly typed content reads as the defaults.
  static GcalExtras parse(const std::optional<QString>& text);
  QString encode() const;
  // "m", "i" and "s", each followed by 1 or 0.
  QString permCode() const;
  bool isDefault() const;
  // Guests or a Meet call: what only the organizer can run.
  bool hasOrgContent() const;
  bool isOrganizer(const QString& accountEmail) const;
  GcalExtras copyWith(const Changes& changes) const;
  bool operator==(const GcalExtras&) const = default;
};

// A task's choice that its event sends no e-mail reminders, with the
// calendar's default reminders (none until they are loaded).
struct GcalNotify {
  bool noEmail = false;
  std::optional<QList<ReminderSpec>> defaults;

  GcalNotify flipped() const { return {!noEmail, defaults}; }
  bool operator==(const GcalNotify&) const = default;
};

namespace gcal_model {

// Key to value, in the order of the keys "when", "rec", "title", "desc",
// "loc", "rem", "color", "busy", "vis" and, for an organizer, "guests",
// "meet" and "perm".
using SyncValues = QList<std::pair<QString, QString>>;
// Key to hash; its text is "key=hash" pairs by sorted key, joined by ";".
using Base = QMap<QString, QString>;

struct EventTime {
  bool allDay = false;
  int minutes = 0;
  QDateTime start;  // local midnight of the date when all-day
};

struct Conference {
  QString name;
  QString link;
};

// Keys whose task value goes to the event, and keys whose event value comes
// back to the task, each in the order of the task values.
struct MergePlan {
  QStringList pull;
  QStringList push;
};

SyncValues taskSyncValues(const QHash<QString, QString>& fields, const TaskSchedule& schedule,
                          const GcalExtras& extras, const GcalNotify& notify, bool organizerFields);
SyncValues eventSyncValues(const stored_json::Value& event, bool organizerFields);
// The value of a key; empty when the values lack it.
QString valueOf(const SyncValues& values, const QString& key);

// 32-bit FNV-1a of the UTF-8 bytes, eight lower-case hex digits.
QString syncHash(const QString& text);
// Hashes every value and lays hashes over the result.
QString encodeBase(const SyncValues& values, const Base& hashes = {});
Base decodeBase(const std::optional<QString>& text);
// One hash over all values, stored as a task's last synchronised signature.
QString combinedSig(const SyncValues& values);
MergePlan mergePlan(const SyncValues& task, const SyncValues& event, const Base& base, bool pullAllowed);
bool neutralSyncValue(const QString& key, const QString& value);

// (description, summary) of a task's heading line and body.
std::pair<QString, QString> splitTaskText(const std::optional<QString>& notes,
                                          const std::optional<QString>& title);
QString htmlToText(const QString& text);
// The event's id; empty when it has none.
QString eventId(const stored_json::Value& event);
std::optional<EventTime> eventWhen(const stored_json::Value& event);
std::optional<Conference> eventConference(const stored_json::Value& event);
bool eventHasGuests(const stored_json::Value& event);
int taskEventMinutes(const TaskSchedule& schedule);
// The calendar's default reminders from a response carrying "defaultReminders".
QList<ReminderSpec> calendarDefaultReminders(const stored_json::Value& response);

// Events written by the earlier format of the application.
bool isLegacyOverwrite(const stored_json::Value& event);
QString legacyEventSig(const stored_json::Value& event);
QString legacyTaskSig(const QHash<QString, QString>& fields);

// The event's own reminders; none when it uses the calendar's defaults.
std::optional<QList<ReminderSpec>> eventReminders(const stored_json::Value& event);
// "default", "none", or the reminders as "e"/"p" + minutes joined by ",".
QString remCanonEvent(const stored_json::Value& event);
// The attendees that are neither the user nor a resource and have an e-mail.
std::vector<stored_json::Value> guestAttendees(const stored_json::Value& event);

// ---- writing an event and reading it back ----

// Task field name to new text; a field not named stays as it is.
using FieldUpdates = QMap<QString, QString>;
// Slot key of an occurrence to the slot it moved to, or empty when cancelled.
using Exceptions = QMap<QString, QString>;

// The insert or full-update body of a task's event: the pushed values
// written over the event as last read (an empty object for a new one), with
// the private properties that tie it to its task.
stored_json::Value buildEvent(const stored_json::Value& event, const QString& base,
                              const std::optional<QString>& timeZone, const QString& docId,
                              const QStringList& push, const GcalExtras& extras,
                              const QString& conferenceRequestId, const GcalNotify& notify,
                              const TaskSchedule& schedule, const QHash<QString, QString>& fields,
                              const QString& taskId);
// The "reminders" object of a reminder form.
stored_json::Value _remindersBody(const QString& form);
// The task field updates of the pulled values.
FieldUpdates pullUpdates(const stored_json::Value& event, const QStringList& pull, const GcalExtras& extras,
                         const QString& accountEmail, const TaskSchedule& schedule,
                         const QHash<QString, QString>& fields);
FieldUpdates textUpdates(const QString& notes, const std::optional<QString>& summary, const QString& title,
                         const std::optional<QString>& desc);
// A plain repeat word where one means the same rule, else the calendar's lines.
QString repeatFromEvent(const QStringList& lines, const QDateTime& start);
// The extras with the guests' answers and the conference of the event; none when nothing changed.
std::optional<GcalExtras> refreshedExtras(const stored_json::Value& event, const GcalExtras& extras);
std::optional<QString> instanceSlotKey(const stored_json::Value& instance, bool allDay);
Exceptions exceptionsOf(const std::vector<stored_json::Value>& instances, bool allDay);
QString exceptionsCanon(const Exceptions& exceptions);
// The "rexc" text: slots of the last 60 days and later, at most 100.
QString encodeExceptions(const Exceptions& exceptions, const QDateTime& now);

// ---- birthday events ----

// "when", "title", "rem" and "color" of a birthday task and of a birthday event.
SyncValues birthdayTaskValues(const QHash<QString, QString>& fields, const TaskSchedule& schedule,
                              const GcalExtras& extras, const GcalNotify& notify);
SyncValues birthdayEventValues(const stored_json::Value& event);
// The one-line title, "Birthday" counting as none.
QString _birthdayCanon(const QString& text);
bool isBirthdayEvent(const stored_json::Value& event);
// A contact's or the user's own birthday, whose date is never changed here.
bool birthdayDateLocked(const stored_json::Value& event);
// Yearly; a 29 February birthday falls on the last day of February.
QString birthdayRule(const QDateTime& date);
stored_json::Value birthdayInsertBody(const SyncValues& values, const QDateTime& date);
stored_json::Value birthdayPatchBody(const QStringList& keys, const SyncValues& values,
                                     const QDateTime& date);
FieldUpdates birthdayPullUpdates(const stored_json::Value& event, const QStringList& keys,
                                 const GcalExtras& extras, const QDateTime& now, const TaskSchedule& schedule,
                                 const QHash<QString, QString>& fields);

// The forms the event writing and the birthday events share.
// An all-day event's start or end: the date of the day alone.
stored_json::Value _dayValue(const QDateTime& day);
QString _oneLine(const QString& text);
QString _summaryCanon(const QString& text);
QString _whenCanon(const QDateTime& start, bool allDay, int minutes);
QString _rawDesc(const stored_json::Value& event);
QString _eventDesc(const stored_json::Value& event);
QString _remCanonTask(const TaskSchedule& schedule, const GcalNotify& notify);
// The event's reminders in a "reminder" field, after them the task's own that
// the calendar cannot hold (below 0 or above 40320 minutes).
QString _pulledReminderField(const stored_json::Value& event, const TaskSchedule& schedule);
QString _guestsCanon(const QList<std::pair<QString, bool>>& guests);
QString _permOfEvent(const stored_json::Value& event);
// The entries of "recurrence", each as text.
QStringList _recurrenceLines(const stored_json::Value& event);

}  // namespace gcal_model
