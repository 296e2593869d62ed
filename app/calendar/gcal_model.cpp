/*
 * Turns a task and a calendar event into the same list of keyed, canonical texts and decides for
 * each key which side gives way. taskSyncValues and eventSyncValues build the two lists, and
 * mergePlan compares their hashes with the base last agreed on, which encodeBase and decodeBase
 * turn into text and back. Both builders must spell equal content alike, or an unchanged field
 * would show up as a difference. GcalExtras holds the calendar-only settings of a task as compact
 * JSON, and feeds the task's list. The signatures at the end serve the earlier format. Nothing
 * here keeps state between calls beyond constant patterns and the default record.
 */
#include "calendar/gcal_model.h"

#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cmath>

using stored_json::Value;

// ---- calendar extras ----

std::optional<GcalGuest> GcalGuest::fromJson(const Value& value) {
  // An entry that is not an object, or whose address is blank after trimming, yields no guest.
  const stored_json::Object* members = value.asObject();
  if (!members) return std::nullopt;
  stored_json::MemberReader read(*members);
  GcalGuest guest;
  guest.email = read.text(u"e").value_or(QString()).trimmed();
  if (guest.email.isEmpty()) return std::nullopt;
  // Both the number 1 and true mean optional; any other value, such as 2 or "1", does not. toJson
  // writes the number form.
  const Value* optional = value.member(u"o");
  guest.optional = optional && ((optional->asNumber() && *optional->asNumber() == 1) ||
                                (optional->asBool() && *optional->asBool()));
  guest.status = read.text(u"s").value_or(QString());
  guest.name = read.text(u"n").value_or(QString());
  return guest;
}

void GcalGuest::toJson(stored_json::Writer& out) const {
  out.beginObject().key(u"e").string(email);
  if (optional) out.key(u"o").integer(1);
  if (!status.isEmpty()) out.key(u"s").string(status);
  if (!name.isEmpty()) out.key(u"n").string(name);
  out.endObject();
}

// A change that is set but empty clears its field, while an unset one keeps the old value. The
// address carries over unchanged.
GcalGuest GcalGuest::copyWith(const Changes& changes) const {
  GcalGuest out = *this;
  if (changes.name) out.name = *changes.name;
  if (changes.optional) out.optional = *changes.optional;
  if (changes.status) out.status = *changes.status;
  return out;
}

const GcalExtras& GcalExtras::defaults() {
  static const GcalExtras record;
  return record;
}

namespace {

// A string member, or empty; a member of another type fails the read.
QString textOr(stored_json::MemberReader& read, QStringView name) {
  // A wrong type also gives empty text here; only read.failed(), which parse checks at its end,
  // tells it from a missing member.
  return read.text(name).value_or(QString());
}

// Whether a guest's texts are texts where present.
bool guestTextsRead(const stored_json::Object& guest) {
  stored_json::MemberReader read(guest);
  // The texts are dropped on purpose: the reads are made for the failure they leave in the reader.
  for (const QStringView name : {u"e", u"s", u"n"}) read.text(name);
  return !read.failed();
}

}  // namespace

// Reading is all or nothing for the named members: text that does not parse, a root that is not an
// object or one member of the wrong type gives the full defaults, not a half-filled record.
GcalExtras GcalExtras::parse(const std::optional<QString>& text) {
  const QString trimmed = text.value_or(QString()).trimmed();
  if (trimmed.isEmpty()) return defaults();
  const std::optional<Value> root = stored_json::parse(trimmed);
  const stored_json::Object* members = root ? root->asObject() : nullptr;
  if (!members) return defaults();
  stored_json::MemberReader read(*members);
  GcalExtras out;
  const QString perm = read.has(u"p") ? textOr(read, u"p") : QStringLiteral("m0i1s1");
  // Modifying needs an explicit "m1", while inviting and seeing are lost only by an explicit "i0"
  // or "s0". A bare "m1" therefore grants all three.
  out.canModify = perm.contains(u"m1");
  out.canInvite = !perm.contains(u"i0");
  out.canSee = !perm.contains(u"s0");
  if (const Value* guests = root->member(u"g")) {
    if (!guests->asArray()) return defaults();
    for (const Value& entry : *guests->asArray()) {
      // A guest object with a wrongly typed text voids the whole record, whereas an entry that is
      // no object or has no address is merely skipped by fromJson below.
      if (const stored_json::Object* guest = entry.asObject(); guest && !guestTextsRead(*guest))
        return defaults();
      if (std::optional<GcalGuest> guest = GcalGuest::fromJson(entry)) out.guests.push_back(*guest);
    }
  }
  out.meet = read.isTrue(u"meet");
  out.meetUrl = textOr(read, u"url");
  out.confName = textOr(read, u"conf");
  out.color = textOr(read, u"color");
  out.busy = textOr(read, u"busy");
  out.vis = textOr(read, u"vis");
  // Lower case here matches the lowered account address that isOrganizer compares it with.
  out.org = textOr(read, u"org").toLower();
  if (read.failed()) return defaults();
  return out;
}

QString GcalExtras::encode() const {
  // The default record becomes an empty string, which parse turns back into defaults().
  if (isDefault()) return {};
  stored_json::Writer out;
  out.beginObject();
  if (!guests.isEmpty()) {
    out.key(u"g").beginArray();
    for (const GcalGuest& guest : guests) guest.toJson(out);
    out.endArray();
  }
  if (meet) out.key(u"meet").boolean(true);
  const std::pair<QStringView, const QString*> texts[] = {
      {u"url", &meetUrl}, {u"conf", &confName}, {u"color", &color}, {u"busy", &busy}, {u"vis", &vis}};
  for (const auto& [key, value] : texts)
    if (!value->isEmpty()) out.key(key).string(*value);
  // The code is written only when it differs from "m0i1s1", the value parse assumes when "p" is
  // absent. The two literals and the one in isDefault must stay equal.
  if (permCode() != u"m0i1s1") out.key(u"p").string(permCode());
  if (!org.isEmpty()) out.key(u"org").string(org);
  out.endObject();
  return out.text();
}

// With modifying allowed and the other two left on, this gives "m1i1s1". _permOfEvent builds the
// same form, so the two can be compared as text.
QString GcalExtras::permCode() const {
  return QStringLiteral("m%1i%2s%3").arg(int(canModify)).arg(int(canInvite)).arg(int(canSee));
}

bool GcalExtras::isDefault() const {
  return guests.isEmpty() && !meet && meetUrl.isEmpty() && color.isEmpty() && busy.isEmpty() &&
         vis.isEmpty() && permCode() == u"m0i1s1" && org.isEmpty();
}

bool GcalExtras::hasOrgContent() const { return !guests.isEmpty() || meet; }

bool GcalExtras::isOrganizer(const QString& accountEmail) const {
  // A record without an organizer counts as the account's own.
  return org.isEmpty() || org == accountEmail.toLower();
}

GcalExtras GcalExtras::copyWith(const Changes& c) const {
  GcalExtras out = *this;
  if (c.guests) out.guests = *c.guests;
  if (c.meet) out.meet = *c.meet;
  if (c.meetUrl) out.meetUrl = *c.meetUrl;
  if (c.confName) out.confName = *c.confName;
  if (c.color) out.color = *c.color;
  if (c.busy) out.busy = *c.busy;
  if (c.vis) out.vis = *c.vis;
  if (c.canModify) out.canModify = *c.canModify;
  if (c.canInvite) out.canInvite = *c.canInvite;
  if (c.canSee) out.canSee = *c.canSee;
  if (c.org) out.org = *c.org;
  return out;
}

namespace gcal_model {

namespace {

// A member of another type is treated as missing, so callers need only a null check before reading
// inside it.
const Value* objectMember(const Value& value, QStringView name) {
  const Value* member = value.member(name);
  return member && member->asObject() ? member : nullptr;
}

// True only for an explicit false. An absent member or another type is not false, which suits
// flags that are on by default.
bool isFalse(const Value* value) { return value && value->asBool() && !*value->asBool(); }

// The reminder overrides of an object as tokens ("e" + minutes for e-mail).
QString reminderTokens(const Value* list) {
  QStringList tokens;
  if (!list || !list->asArray()) return {};
  for (const Value& entry : *list->asArray()) {
    const Value* minutes = entry.asObject() ? entry.member(u"minutes") : nullptr;
    // Infinity and NaN have no integer value, so such entries are dropped before the cast.
    if (!minutes || !minutes->asNumber() || !std::isfinite(*minutes->asNumber())) continue;
    const QString count = QString::number(qint64(std::trunc(*minutes->asNumber())));
    // An e-mail at 30 minutes and a popup at 10 give "e30,10", the text handed to
    // schedule::parseReminders.
    tokens.push_back(stored_json::stringOr(entry.member(u"method")) == u"email" ? u'e' + count : count);
  }
  return tokens.join(u',');
}

// Unlike the tokens above, popups carry a letter too, as in "e30,p10". The list's order is kept,
// so it is part of the comparison.
QString reminderCanon(const QList<ReminderSpec>& reminders) {
  QStringList parts;
  for (const ReminderSpec& r : reminders)
    parts.push_back(QChar(r.email ? u'e' : u'p') + QString::number(r.minutes));
  return parts.join(u',');
}

const QRegularExpression& legacyFooter() {
  // The pattern spans the whole text: the footer must be its single line, and a description with
  // anything before or after that line does not match.
  static const QRegularExpression re(QStringLiteral("^Glimmer:Down \u2014 [^\\n]*\\z"));
  return re;
}

// The event's time of a legacy signature: its local date-time, or 09:00 on
// its date, or midnight of 1 January 2000.
QDateTime legacyStart(const Value& event) {
  const Value* start = objectMember(event, u"start");
  if (start) {
    if (const QString* at = start->member(u"dateTime") ? start->member(u"dateTime")->asString() : nullptr)
      if (std::optional<QDateTime> time = schedule::readIso(*at)) return *time;
    if (const QString* date = start->member(u"date") ? start->member(u"date")->asString() : nullptr)
      if (std::optional<QDateTime> time = schedule::readIso(*date + QStringLiteral("T09:00:00")))
        return *time;
  }
  // Also reached when the start holds texts that cannot be read, so a signature has a time in
  // every case.
  return schedule::localDateTime(QDate(2000, 1, 1));
}

}  // namespace

// ---- texts ----

QString _oneLine(const QString& text) {
  // The blanks around a break go with it, and several breaks in a row shrink to one space: "A \n\n
  // B" becomes "A B".
  static const QRegularExpression breaks(QStringLiteral("\\s*\\n\\s*"));
  return QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
}

QString _summaryCanon(const QString& text) {
  const QString line = _oneLine(text);
  // "Task" counts as no title, so an event with that summary equals a task without one.
  return line == u"Task" ? QString() : line;
}

// Returns the description first and the summary second. When notes has text, it is the summary and
// the whole title is the description. Otherwise the title is cut at its first line break: "Buy
// milk\n2 litres" gives "2 litres" and "Buy milk".
std::pair<QString, QString> splitTaskText(const std::optional<QString>& notes,
                                          const std::optional<QString>& title) {
  const QString heading = notes.value_or(QString()).trimmed();
  const QString body =
      QString(title.value_or(QString())).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (!heading.isEmpty()) return {body.trimmed(), _oneLine(heading)};
  const qsizetype brk = body.indexOf(u'\n');
  if (brk < 0) return {QString(), _oneLine(body)};
  return {body.mid(brk + 1).trimmed(), _oneLine(body.left(brk))};
}

QString htmlToText(const QString& text) {
  using RE = QRegularExpression;
  static const RE anyTag(QStringLiteral("<[a-zA-Z/][^>]*>"));
  // Text without a tag is taken as plain and returned untouched, so even "&amp;" in it stays as
  // written.
  if (!anyTag.match(text).hasMatch()) return text;
  static const RE lineBreak(QStringLiteral("<br\\s*/?>"), RE::CaseInsensitiveOption);
  static const RE blockEnd(QStringLiteral("</(p|div|li|h\\d|tr)>"), RE::CaseInsensitiveOption);
  static const RE item(QStringLiteral("<li[^>]*>"), RE::CaseInsensitiveOption);
  static const RE tag(QStringLiteral("<[^>]+>"));
  static const RE numeric(QStringLiteral("&#(\\d+);"));
  static const RE manyBreaks(QStringLiteral("\\n{3,}"));
  QString out = text;
  // Tags that carry layout are replaced before the general pattern strips the rest; the other way
  // round, breaks and bullets would be lost. "<ul><li>a</li><li>b</li></ul>" ends as two bulleted
  // lines.
  out.replace(lineBreak, QStringLiteral("\n")).replace(blockEnd, QStringLiteral("\n"));
  out.replace(item, QStringLiteral("\u2022 ")).replace(tag, QString());
  const std::pair<const char*, const char*> entities[] = {{"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
                                                          {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"},
                                                          {"&nbsp;", " "}};
  // Entities are decoded after the tags are gone, so an escaped "&lt;b&gt;" survives as the
  // visible text "<b>" rather than being stripped as a tag.
  for (const auto& [entity, character] : entities)
    out.replace(QLatin1String(entity), QLatin1String(character));
  QString decoded;
  qsizetype from = 0;
  // The matches run over out, which stays unchanged while decoded grows, so the captured positions
  // remain valid. Each round copies the text since the last match, and the tail is added after the
  // loop.
  for (auto it = numeric.globalMatch(out); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    decoded += QStringView(out).mid(from, match.capturedStart() - from);
    bool ok = false;
    // Digits too large for the type clear ok, and the reference is then kept as text.
    const uint code = match.capturedView(1).toUInt(&ok);
    // A code that names no character stays as it was written.
    const bool valid = ok && code <= 0x10FFFF && !QChar::isSurrogate(code);
    decoded += valid ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1) : match.captured();
    from = match.capturedEnd();
  }
  decoded += QStringView(out).mid(from);
  return decoded.replace(manyBreaks, QStringLiteral("\n\n")).trimmed();
}

QString _rawDesc(const Value& event) {
  const QString description =
      stored_json::memberText(event, u"description").replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return htmlToText(description).trimmed();
}

QString _eventDesc(const Value& event) {
  const QString raw = _rawDesc(event);
  // A description made up of the footer alone counts as empty, so it is not taken for text of the
  // user's own.
  return legacyFooter().match(raw).hasMatch() ? QString() : raw;
}

// ---- time ----

int taskEventMinutes(const TaskSchedule& schedule) {
  // All-day lengths are cut to whole days and are at least one: 3000 minutes give 2880, and 600
  // give 1440. A timed task without a duration has length 0.
  if (schedule.allDay) return schedule.dur ? std::max(1, *schedule.dur / 1440) * 1440 : 1440;
  return schedule.dur.value_or(0);
}

QString _whenCanon(const QDateTime& start, bool allDay, int minutes) {
  // The leading letter keeps an all-day entry apart from a timed one at midnight. The last part
  // counts days here and minutes below, so 2880 becomes 2.
  if (allDay) return QStringLiteral("D|%1|%2").arg(schedule::dateKey(start)).arg(std::max(1, minutes / 1440));
  return QStringLiteral("T|%1|%2").arg(schedule::minuteKey(start)).arg(minutes);
}

Value _dayValue(const QDateTime& day) {
  return Value(stored_json::Object{{QStringLiteral("date"), Value(schedule::dateKey(day))}});
}

QString eventId(const Value& event) { return stored_json::memberText(event, u"id"); }

// An unreadable start gives nullopt, while a missing or unreadable end only falls back to one day
// or zero minutes. A date member decides the all-day case: if it cannot be read, dateTime is not
// tried.
std::optional<EventTime> eventWhen(const Value& event) {
  const Value* start = objectMember(event, u"start");
  if (!start) return std::nullopt;
  const Value* end = objectMember(event, u"end");
  if (const Value* date = start->member(u"date")) {
    const std::optional<QDateTime> day =
        date->asString() ? schedule::readIso(*date->asString()) : std::nullopt;
    if (!day) return std::nullopt;
    // The end date of a calendar event is exclusive, so 1 May to 3 May is two days, or 2880
    // minutes. An end on or before the start still counts as one day.
    int days = 1;
    if (const Value* endDate = end ? end->member(u"date") : nullptr; endDate && endDate->asString())
      if (std::optional<QDateTime> last = schedule::readIso(*endDate->asString()))
        days = schedule::daysBetween(*day, *last);
    return EventTime{true, std::max(1, days) * 1440, schedule::localDateTime(day->date())};
  }
  const Value* at = start->member(u"dateTime");
  const std::optional<QDateTime> from =
      at && at->asString() ? schedule::readIso(*at->asString()) : std::nullopt;
  if (!from) return std::nullopt;
  // Only full minutes count, so 90 seconds give 1, and an end before the start gives 0.
  int minutes = 0;
  if (const Value* endAt = end ? end->member(u"dateTime") : nullptr; endAt && endAt->asString())
    if (std::optional<QDateTime> to = schedule::readIso(*endAt->asString()))
      minutes = int(std::max<qint64>(0, from->secsTo(*to) / 60));
  return EventTime{false, minutes, *from};
}

// ---- reminders ----

std::optional<QList<ReminderSpec>> eventReminders(const Value& event) {
  // No value means that the calendar's defaults apply, while an empty list means that the event
  // has no reminders. Callers must keep the two apart, as remCanonEvent does with "default" and
  // "none".
  const Value* reminders = objectMember(event, u"reminders");
  if (!reminders || stored_json::boolOr(reminders->member(u"useDefault"), false)) return std::nullopt;
  return schedule::parseReminders(reminderTokens(reminders->member(u"overrides")));
}

QString remCanonEvent(const Value& event) {
  const std::optional<QList<ReminderSpec>> reminders = eventReminders(event);
  if (!reminders) return QStringLiteral("default");
  if (reminders->isEmpty()) return QStringLiteral("none");
  return reminderCanon(*reminders);
}

QString _remCanonTask(const TaskSchedule& schedule, const GcalNotify& notify) {
  QList<ReminderSpec> source = schedule.reminders;
  // A task without reminders of its own is settled in this order: switched off gives "none", then
  // "default" if e-mail is permitted, and otherwise a written-out list that passes through the
  // same filter as the task's own.
  if (source.isEmpty()) {
    if (schedule.remindersNone) return QStringLiteral("none");
    if (!notify.noEmail) return QStringLiteral("default");
    // The calendar's defaults may hold e-mail reminders, so they are spelled out.
    if (schedule.allDay)
      source = {ReminderSpec{420, false}};
    else
      source = notify.defaults.value_or(QList<ReminderSpec>{ReminderSpec{30, false}});
  }
  QList<ReminderSpec> kept;
  for (ReminderSpec r : source) {
    // Google Calendar accepts 0 to 40320 minutes and at most five overrides. Entries out of range
    // are dropped before the cut to five, so they take no place from usable ones.
    if (r.minutes < 0 || r.minutes > 40320) continue;
    // Clearing the e-mail flag must come before the duplicate check: with noEmail set, an e-mail
    // and a popup both at 30 minutes then merge into one "p30".
    if (notify.noEmail) r.email = false;
    if (!kept.contains(r)) kept.push_back(r);
  }
  if (kept.isEmpty()) return QStringLiteral("none");
  return reminderCanon(kept.mid(0, 5));
}

QList<ReminderSpec> calendarDefaultReminders(const Value& response) {
  return schedule::parseReminders(reminderTokens(response.member(u"defaultReminders")));
}

// ---- guests, Meet and permissions ----

std::vector<Value> guestAttendees(const Value& event) {
  std::vector<Value> out;
  const Value* attendees = event.member(u"attendees");
  if (!attendees || !attendees->asArray()) return out;
  for (const Value& a : *attendees->asArray()) {
    // The account's own entry and booked resources such as rooms are not guests. A missing flag
    // counts as false.
    if (!a.asObject() || stored_json::boolOr(a.member(u"self"), false) ||
        stored_json::boolOr(a.member(u"resource"), false))
      continue;
    if (stored_json::memberText(a, u"email").isEmpty()) continue;
    out.push_back(a);
  }
  return out;
}

bool eventHasGuests(const Value& event) { return !guestAttendees(event).empty(); }

// Lower case and sorting make the result independent of spelling and of the order of the guests.
// The "?" of an optional guest is part of the entry, so changing that flag alone changes the text.
QString _guestsCanon(const QList<std::pair<QString, bool>>& guests) {
  QStringList entries;
  for (const auto& [email, optional] : guests)
    entries.push_back(email.trimmed().toLower() + (optional ? QStringLiteral("?") : QString()));
  std::sort(entries.begin(), entries.end());
  return entries.join(u',');
}

// Missing flags take the calendar's defaults: guests may not modify, but may invite others and see
// each other. An event with none of them gives "m0i1s1".
QString _permOfEvent(const Value& event) {
  return QStringLiteral("m%1i%2s%3")
      .arg(int(stored_json::boolOr(event.member(u"guestsCanModify"), false)))
      .arg(int(!isFalse(event.member(u"guestsCanInviteOthers"))))
      .arg(int(!isFalse(event.member(u"guestsCanSeeOtherGuests"))));
}

std::optional<Conference> eventConference(const Value& event) {
  if (const Value* data = objectMember(event, u"conferenceData")) {
    Conference conference;
    if (const Value* points = data->member(u"entryPoints"); points && points->asArray())
      for (const Value& point : *points->asArray())
        if (point.asObject() && stored_json::memberText(point, u"entryPointType") == u"video") {
          // The first video entry point wins, even when its address is empty.
          conference.link = stored_json::memberText(point, u"uri");
          break;
        }
    if (const Value* solution = objectMember(*data, u"conferenceSolution"))
      conference.name = stored_json::memberText(*solution, u"name");
    // A requested conference counts as pending while its status or code is missing, and so as
    // present before it has a link. With a code such as "success" but no link or name, only
    // hangoutLink is left to try.
    bool pending = false;
    if (const Value* request = objectMember(*data, u"createRequest")) {
      const Value* status = request->member(u"status");
      const Value* code = status ? status->member(u"statusCode") : nullptr;
      pending = !status || !code || stored_json::stringOr(code) == u"pending";
    }
    if (!conference.link.isEmpty() || !conference.name.isEmpty() || pending) {
      if (conference.name.isEmpty()) conference.name = QStringLiteral("Google Meet");
      return conference;
    }
  }
  const QString hangout = stored_json::memberText(event, u"hangoutLink");
  if (!hangout.isEmpty()) return Conference{QStringLiteral("Google Meet"), hangout};
  return std::nullopt;
}

// ---- sync values ----

SyncValues taskSyncValues(const QHash<QString, QString>& fields, const TaskSchedule& schedule,
                          const GcalExtras& extras, const GcalNotify& notify, bool organizerFields) {
  const auto field = [&fields](const char* name) -> std::optional<QString> {
    const auto it = fields.constFind(QLatin1String(name));
    return it == fields.cend() ? std::nullopt : std::optional<QString>(*it);
  };
  const auto [description, summary] = splitTaskText(field("notes"), field("title"));
  // The keys must match those of eventSyncValues: mergePlan walks the task's list, and a key the
  // event lacks reads as empty there.
  SyncValues values{
      {QStringLiteral("when"), _whenCanon(schedule.seriesStart, schedule.allDay, taskEventMinutes(schedule))},
      {QStringLiteral("rec"),
       schedule.recurrence ? schedule.recurrence->canonical(schedule.seriesStart) : QString()},
      {QStringLiteral("title"), _summaryCanon(summary)},
      {QStringLiteral("desc"), description},
      {QStringLiteral("loc"), field("location").value_or(QString()).trimmed()},
      {QStringLiteral("rem"), _remCanonTask(schedule, notify)},
      {QStringLiteral("color"), extras.color},
      {QStringLiteral("busy"), extras.busy == u"free" ? QStringLiteral("free") : QStringLiteral("busy")},
      {QStringLiteral("vis"), extras.vis.isEmpty() ? QStringLiteral("default") : extras.vis},
  };
  // Both builders need the same organizerFields value for one comparison. If only the task's list
  // had these keys, the event's guests, meeting and permissions would all look empty.
  if (organizerFields) {
    QList<std::pair<QString, bool>> guests;
    for (const GcalGuest& g : extras.guests) guests.push_back({g.email, g.optional});
    values.push_back({QStringLiteral("guests"), _guestsCanon(guests)});
    values.push_back({QStringLiteral("meet"), extras.meet ? QStringLiteral("1") : QString()});
    values.push_back({QStringLiteral("perm"), extras.permCode()});
  }
  return values;
}

SyncValues eventSyncValues(const Value& event, bool organizerFields) {
  const std::optional<EventTime> when = eventWhen(event);
  // The rule is made canonical against the event's start, so without a readable start the repeat
  // stays empty too.
  const QString repeat =
      when ? schedule::canonicalRepeat(_recurrenceLines(event).join(u'\n'), when->start) : QString();
  const QString visibility = stored_json::memberText(event, u"visibility");
  SyncValues values{
      {QStringLiteral("when"), when ? _whenCanon(when->start, when->allDay, when->minutes) : QString()},
      {QStringLiteral("rec"), repeat},
      {QStringLiteral("title"), _summaryCanon(stored_json::memberText(event, u"summary"))},
      {QStringLiteral("desc"), _eventDesc(event)},
      {QStringLiteral("loc"), stored_json::memberText(event, u"location").trimmed()},
      {QStringLiteral("rem"), remCanonEvent(event)},
      {QStringLiteral("color"), stored_json::memberText(event, u"colorId")},
      {QStringLiteral("busy"), stored_json::memberText(event, u"transparency") == u"transparent"
                                   ? QStringLiteral("free")
                                   : QStringLiteral("busy")},
      {QStringLiteral("vis"), event.member(u"visibility") ? visibility : QStringLiteral("default")},
  };
  if (organizerFields) {
    QList<std::pair<QString, bool>> guests;
    for (const Value& g : guestAttendees(event))
      guests.push_back(
          {stored_json::memberText(g, u"email"), stored_json::boolOr(g.member(u"optional"), false)});
    values.push_back({QStringLiteral("guests"), _guestsCanon(guests)});
    // A conference of any provider counts, not just its link, so one still being created already
    // gives "1".
    values.push_back({QStringLiteral("meet"), eventConference(event) ? QStringLiteral("1") : QString()});
    values.push_back({QStringLiteral("perm"), _permOfEvent(event)});
  }
  return values;
}

QStringList _recurrenceLines(const Value& event) {
  QStringList lines;
  if (const Value* recurrence = event.member(u"recurrence"); recurrence && recurrence->asArray())
    for (const Value& line : *recurrence->asArray())
      lines.push_back(line.asString() ? *line.asString() : stored_json::jsonText(line));
  return lines;
}

// A missing key cannot be told from an empty value; the first entry wins if a key occurs twice.
QString valueOf(const SyncValues& values, const QString& key) {
  for (const auto& [k, v] : values)
    if (k == key) return v;
  return {};
}

// Tells whether a value is what a side has when nothing was chosen. For keys not named here, such
// as title or loc, only empty text is neutral.
bool neutralSyncValue(const QString& key, const QString& value) {
  if (value.isEmpty()) return true;
  if (key == u"rem" || key == u"vis") return value == u"default";
  if (key == u"busy") return value == u"busy";
  if (key == u"perm") return value == u"m0i1s1";
  return false;
}

// ---- hashes, base and plan ----

QString syncHash(const QString& text) {
  // This is 32-bit FNV-1a over the UTF-8 bytes, with the product wrapping by design. Bases hold
  // these hashes, so another algorithm would make every stored one disagree.
  quint32 hash = 0x811c9dc5u;
  for (const char byte : text.toUtf8()) {
    // The cast matters where char is signed: a byte above 127 would otherwise be sign-extended and
    // alter the upper bits.
    hash ^= quint8(byte);
    hash *= 0x01000193u;
  }
  return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

// The given hashes are inserted last and replace those computed from values, so a caller can hold
// a key at an earlier agreed state. Values go in as hashes, so a ";" or "=" in a title cannot
// split the pairs.
QString encodeBase(const SyncValues& values, const Base& hashes) {
  Base all;
  for (const auto& [key, value] : values) all.insert(key, syncHash(value));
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
    // Skips pieces without "=" or with nothing before it. No text gives an empty base, under which
    // mergePlan treats each key as never agreed.
    if (at < 1) continue;
    out.insert(piece.first(at), piece.mid(at + 1));
  }
  return out;
}

QString combinedSig(const SyncValues& values) {
  // Sorting by key makes the hash independent of the order in which the values were listed.
  QMap<QString, QString> sorted;
  for (const auto& [key, value] : values) sorted.insert(key, value);
  QStringList pairs;
  for (auto it = sorted.cbegin(); it != sorted.cend(); ++it) pairs.push_back(it.key() + u'=' + it.value());
  return syncHash(pairs.join(u'\n'));
}

// The task wins unless a pull is clearly due. With a base colour of "5", an event now at "7" is
// pulled if the task still has "5", but a task at "6" is pushed over it. Without pullAllowed, each
// difference is a push.
MergePlan mergePlan(const SyncValues& task, const SyncValues& event, const Base& base, bool pullAllowed) {
  MergePlan plan;
  for (const auto& [key, taskValue] : task) {
    const QString eventValue = valueOf(event, key);
    const QString taskHash = syncHash(taskValue);
    const QString eventHash = syncHash(eventValue);
    if (taskHash == eventHash) continue;
    const auto agreed = base.constFind(key);
    bool pull = false;
    // With no agreed hash, nobody can say which side changed, so an event value is pulled only
    // into an untouched field: an empty location takes "Room 2", while two different filled ones
    // end in a push.
    if (agreed == base.cend())
      pull = pullAllowed && neutralSyncValue(key, taskValue) && !neutralSyncValue(key, eventValue);
    else if (eventHash != *agreed)
      pull = pullAllowed && taskHash == *agreed;
    (pull ? plan.pull : plan.push).push_back(key);
  }
  // Time and repeat rule travel together, and a push of either wins.
  const QStringList pair{QStringLiteral("when"), QStringLiteral("rec")};
  const auto holdsEither = [&pair](const QStringList& keys) {
    return keys.contains(pair[0]) || keys.contains(pair[1]);
  };
  QStringList* into = holdsEither(plan.push) ? &plan.push : holdsEither(plan.pull) ? &plan.pull : nullptr;
  if (into) {
    // Both keys leave both lists before the pair goes to the front, so neither appears twice. Push
    // {rec} with pull {when, title} becomes push {when, rec} with pull {title}.
    for (const QString& key : pair) {
      plan.push.removeAll(key);
      plan.pull.removeAll(key);
    }
    *into = pair + *into;
  }
  return plan;
}

// ---- the earlier format ----

bool isLegacyOverwrite(const Value& event) {
  const Value* properties = objectMember(event, u"extendedProperties");
  const Value* own = properties ? objectMember(*properties, u"private") : nullptr;
  // Both signs are needed: the private property, and a description that is still the bare footer.
  // An event whose description was since rewritten does not qualify.
  return own && own->member(u"qenBase") && legacyFooter().match(_rawDesc(event)).hasMatch();
}

QString legacyEventSig(const Value& event) {
  QString minutes;
  if (const Value* reminders = objectMember(event, u"reminders");
      reminders && !stored_json::boolOr(reminders->member(u"useDefault"), false))
    if (const Value* overrides = reminders->member(u"overrides"); overrides && overrides->asArray())
      for (const Value& entry : *overrides->asArray())
        if (entry.asObject() && stored_json::memberText(entry, u"method") == u"popup") {
          if (const Value* m = entry.member(u"minutes"); m && m->asNumber() && std::isfinite(*m->asNumber()))
            minutes = QString::number(qint64(std::trunc(*m->asNumber())));
          // The first popup ends the search even if its minutes are unusable, which leaves the
          // last part of the signature empty.
          break;
        }
  return stored_json::memberText(event, u"summary").trimmed() + u'|' +
         schedule::isoMinute(legacyStart(event)) + u'|' + minutes;
}

// Joins the same three parts in the same order as legacyEventSig. A missing or unreadable deadline
// leaves the middle part empty instead of using a fallback date.
QString legacyTaskSig(const QHash<QString, QString>& fields) {
  const std::optional<QDateTime> deadline = schedule::readIso(fields.value(QStringLiteral("deadline")));
  const std::optional<int> reminder = schedule::readInt(fields.value(QStringLiteral("reminder")));
  return fields.value(QStringLiteral("title")).trimmed() + u'|' +
         (deadline ? schedule::isoMinute(*deadline) : QString()) + u'|' +
         (reminder ? QString::number(*reminder) : QString());
}

}  // namespace gcal_model
