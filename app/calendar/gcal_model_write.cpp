// Writing a task's event from the pushed values, and reading the pulled
// values, the guests' answers and a series' moved instances back into the
// task's fields.
#include <QtCore/QRegularExpression>
#include <algorithm>

#include "calendar/gcal_model.h"

namespace gcal_model {

using stored_json::Array;
using stored_json::Object;
using stored_json::Value;

namespace {

// Drops each member of that name and does nothing when there is none, so callers need not test for
// it first.
void removeMember(Object& members, QStringView name) {
  std::erase_if(members, [name](const stored_json::Member& m) { return m.first == name; });
}

// Returns a copy, empty for a null pointer or a value that is not an object. Edits to it reach the
// source only when the caller sets the result back.
Object objectOr(const Value* value) { return value && value->asObject() ? *value->asObject() : Object{}; }

QString fieldOf(const QHash<QString, QString>& fields, const char* name) {
  return fields.value(QLatin1String(name));
}

// One end of a timed event: the time in UTC with its zone name, when known.
Value timedEnd(const QDateTime& time, const std::optional<QString>& zone) {
  Object end{{QStringLiteral("dateTime"), Value(time.toUTC().toString(Qt::ISODateWithMs))}};
  // The time itself is already fixed in UTC. The zone name tells the calendar in which zone to
  // expand a repeating event, so that it keeps its local hour across clock changes.
  if (zone) end.emplace_back(QStringLiteral("timeZone"), Value(*zone));
  return Value(std::move(end));
}

void writeTime(Object& body, const TaskSchedule& schedule, const QHash<QString, QString>& fields,
               const std::optional<QString>& calendarZone) {
  // The event starts where the series starts, not at the occurrence the task is currently on.
  const QDateTime start = schedule.seriesStart;
  if (schedule.allDay) {
    // Whole days, rounded down and at least one: 4320 minutes give 3 days, 2000 give 1, and a
    // missing duration counts as one day. The end date is exclusive, so a one-day event on the
    // 10th ends on the 11th.
    const int days = std::max(1, schedule.dur.value_or(1440) / 1440);
    stored_json::setMember(body, QStringLiteral("start"), _dayValue(start));
    stored_json::setMember(body, QStringLiteral("end"),
                           _dayValue(schedule::localDateTime(start.date().addDays(days))));
  } else {
    // The task's own zone wins over the calendar's. With neither, the ends are written without a
    // zone name.
    const QString own = fieldOf(fields, "tz").trimmed();
    const std::optional<QString> zone = own.isEmpty() ? calendarZone : std::optional(own);
    stored_json::setMember(body, QStringLiteral("start"), timedEnd(start, zone));
    stored_json::setMember(body, QStringLiteral("end"),
                           timedEnd(start.addSecs(qint64(taskEventMinutes(schedule)) * 60), zone));
  }
  // The body began as a copy of the event, so a task that no longer repeats must have the old rule
  // taken out.
  if (!schedule.recurrence) {
    removeMember(body, u"recurrence");
    return;
  }
  Array lines;
  for (const QString& line : schedule.recurrence->gcalLines(schedule.allDay)) lines.emplace_back(line);
  stored_json::setMember(body, QStringLiteral("recurrence"), Value(std::move(lines)));
}

// The attendees for the extras' guests: the account's own and resource
// entries kept, a guest's earlier entry (its answer) kept for its address.
Value attendeesFor(const Value& event, const GcalExtras& extras) {
  // Keyed by lower-case address so that a guest is matched whatever the letter case. If an address
  // occurs twice, the later entry wins.
  QHash<QString, Value> byEmail;
  Array kept, resources;
  if (const Value* attendees = event.member(u"attendees"); attendees && attendees->asArray())
    for (const Value& a : *attendees->asArray()) {
      if (!a.asObject()) continue;
      byEmail.insert(stored_json::memberText(a, u"email").toLower(), a);
      // A resource lands in both lists, the account's own entry only in the first. Which list is
      // used depends on whether the task has guests.
      if (stored_json::boolOr(a.member(u"self"), false) || stored_json::boolOr(a.member(u"resource"), false))
        kept.push_back(a);
      if (stored_json::boolOr(a.member(u"resource"), false)) resources.push_back(a);
    }
  Array wanted;
  for (const GcalGuest& guest : extras.guests) {
    // Starting from the earlier entry keeps its answer and other members. A newly added guest
    // starts from an empty object and gets just the address and the optional flag.
    Object entry =
        objectOr(byEmail.contains(guest.email.toLower()) ? &byEmail[guest.email.toLower()] : nullptr);
    stored_json::setMember(entry, QStringLiteral("email"), Value(guest.email));
    stored_json::setMember(entry, QStringLiteral("optional"), Value(guest.optional));
    wanted.emplace_back(std::move(entry));
  }
  // Without guests only the resources stay, so the account's own entry goes too and the event
  // stops being a meeting with attendees.
  if (wanted.empty()) return Value(std::move(resources));
  kept.insert(kept.end(), wanted.begin(), wanted.end());
  return Value(std::move(kept));
}

// Looks for a conference in the event as read and edits only the body. An existing conference is
// left alone, so pushing again does not ask for a second call.
void writeMeet(Object& body, const Value& event, const GcalExtras& extras, const QString& requestId) {
  if (extras.meet) {
    if (eventConference(event)) return;
    Object request{{QStringLiteral("requestId"), Value(requestId)},
                   {QStringLiteral("conferenceSolutionKey"),
                    Value(Object{{QStringLiteral("type"), Value(QStringLiteral("hangoutsMeet"))}})}};
    stored_json::setMember(body, QStringLiteral("conferenceData"),
                           Value(Object{{QStringLiteral("createRequest"), Value(std::move(request))}}));
    return;
  }
  // A null clears the conference on a full update.
  if (event.member(u"conferenceData"))
    stored_json::setMember(body, QStringLiteral("conferenceData"), Value());
  removeMember(body, u"hangoutLink");
}

// Works from the outside in on copies, then sets them back from the inside out. Shared properties
// and private ones under other names therefore survive; the last two calls are what bring the
// changes into the body.
void writePrivate(Object& body, const QString& docId, const QString& taskId, const QString& base) {
  Object properties = objectOr(stored_json::memberOf(body, u"extendedProperties"));
  Object own = objectOr(stored_json::memberOf(properties, u"private"));
  stored_json::setMember(own, QStringLiteral("qenDoc"), Value(docId));
  stored_json::setMember(own, QStringLiteral("qenTask"), Value(taskId));
  stored_json::setMember(own, QStringLiteral("qenBase"), Value(base));
  removeMember(own, u"qenHist");
  stored_json::setMember(properties, QStringLiteral("private"), Value(std::move(own)));
  stored_json::setMember(body, QStringLiteral("extendedProperties"), Value(std::move(properties)));
}

QString localText(const EventTime& when) { return schedule::isoMinute(when.start); }

// Rewrites the time and repeat fields together, since they are only meaningful as a set. An event
// without a readable time changes none of them.
void pullTime(FieldUpdates& out, const Value& event, const TaskSchedule& schedule,
              const QHash<QString, QString>& fields) {
  const std::optional<EventTime> when = eventWhen(event);
  if (!when) return;
  const QString repeat = repeatFromEvent(_recurrenceLines(event), when->start);
  out.insert(QStringLiteral("allDay"), when->allDay ? QStringLiteral("1") : QString());
  QString duration;
  // An all-day event gets a duration only from two days (2880 minutes) up, as one day is the
  // default. A timed event of 0 minutes leaves the field empty if it was empty, but writes "0"
  // over an earlier duration.
  if (when->allDay ? when->minutes >= 2880 : (!fieldOf(fields, "dur").isEmpty() || when->minutes != 0))
    duration = QString::number(when->minutes);
  out.insert(QStringLiteral("dur"), duration);
  out.insert(QStringLiteral("repeat"), repeat);
  // Without a rule the event's start is the deadline itself, and leftovers of an earlier series
  // are cleared.
  if (repeat.isEmpty()) {
    out.insert(QStringLiteral("deadline"), localText(*when));
    out.insert(QStringLiteral("rstart"), QString());
    out.insert(QStringLiteral("rexc"), QString());
    return;
  }
  out.insert(QStringLiteral("rstart"), localText(*when));
  // Exceptions are keyed by the slots of the series, which may just have changed, so the old ones
  // are not carried over.
  out.insert(QStringLiteral("rexc"), QString());
  // Lays the updates gathered so far over the current fields to get the schedule as it will be.
  // The deadline is not among them yet, so the series start stands in for it until the real
  // occurrence is worked out.
  QHash<QString, QString> next = fields;
  for (auto it = out.cbegin(); it != out.cend(); ++it) next.insert(it.key(), it.value());
  next.insert(QStringLiteral("deadline"), localText(*when));
  // If the combined fields make no schedule, the deadline falls back to the series start.
  const std::optional<TaskSchedule> moved = TaskSchedule::fromFields(next);
  // The task stays on the occurrence it was at.
  const QDateTime due = moved ? schedule::resnapOccurrence(*moved, schedule.currentGrid()) : when->start;
  out.insert(QStringLiteral("deadline"), schedule::isoMinute(due));
}

// Begins with the task's extras and replaces just the parts whose keys are pulled, so the caller
// can compare the result with the original to see whether anything changed.
GcalExtras pulledExtras(const Value& event, const QStringList& pull, const GcalExtras& extras,
                        const QString& accountEmail) {
  GcalExtras out = extras;
  if (pull.contains(u"color")) out.color = stored_json::memberText(event, u"colorId");
  // An event that blocks time stays at the default if the task was at the default, and becomes
  // "busy" otherwise. So "free" turns into "busy", while an empty choice is not made explicit by a
  // mere read.
  if (pull.contains(u"busy"))
    out.busy = stored_json::memberText(event, u"transparency") == u"transparent" ? QStringLiteral("free")
               : extras.busy.isEmpty()                                           ? QString()
                                                                                 : QStringLiteral("busy");
  if (pull.contains(u"vis")) {
    const QString vis = stored_json::memberText(event, u"visibility");
    out.vis = vis == u"default" ? QString() : vis;
  }
  if (pull.contains(u"guests")) {
    // The list is rebuilt from the event, so guests it no longer has disappear from the task.
    out.guests.clear();
    for (const Value& a : guestAttendees(event))
      out.guests.push_back(
          {stored_json::memberText(a, u"email"), stored_json::boolOr(a.member(u"optional"), false),
           stored_json::memberText(a, u"responseStatus"), stored_json::memberText(a, u"displayName")});
  }
  if (pull.contains(u"meet")) {
    const std::optional<Conference> conference = eventConference(event);
    out.meet = conference.has_value();
    out.meetUrl = conference ? conference->link : QString();
    out.confName = conference ? conference->name : QString();
  }
  if (pull.contains(u"perm")) {
    const QString perm = _permOfEvent(event);
    // Modifying needs an explicit "m1", while inviting and seeing hold unless denied by "i0" or
    // "s0". A code without these marks thus gives the same permissions as the default extras.
    out.canModify = perm.contains(u"m1");
    out.canInvite = !perm.contains(u"i0");
    out.canSee = !perm.contains(u"s0");
  }
  // The account is recorded as organizer only when there are guests or a call and no organizer is
  // known. An organizer already recorded is kept.
  if (out.hasOrgContent() && out.org.isEmpty()) out.org = accountEmail.toLower();
  return out;
}

}  // namespace

QString _pulledReminderField(const Value& event, const TaskSchedule& schedule) {
  // Reminders outside 0 to 40320 minutes (28 days) cannot come back from the calendar, so they are
  // collected here to outlive the pull. A task with 10 and 50000 that pulls an event with 30 ends
  // with 30 and 50000.
  QList<ReminderSpec> setAside;
  for (const ReminderSpec& r : schedule.reminders)
    if (r.minutes < 0 || r.minutes > 40320) setAside.push_back(r);
  const std::optional<QList<ReminderSpec>> reminders = eventReminders(event);
  return reminders ? schedule::formatReminders(*reminders + setAside, true) : QString();
}

// "e30,p10" becomes an e-mail at 30 minutes and a popup at 10; a token that does not start with
// "e" counts as a popup. "none" gives an empty override list with the defaults switched off, which
// silences the event.
Value _remindersBody(const QString& form) {
  if (form == u"default") return Value(Object{{QStringLiteral("useDefault"), Value(true)}});
  Array overrides;
  if (form != u"none")
    for (const QString& token : form.split(u',', Qt::SkipEmptyParts)) {
      const QString method = token.startsWith(u'e') ? QStringLiteral("email") : QStringLiteral("popup");
      overrides.emplace_back(Object{{QStringLiteral("method"), Value(method)},
                                    {QStringLiteral("minutes"), Value(double(token.mid(1).toInt()))}});
    }
  return Value(
      Object{{QStringLiteral("useDefault"), Value(false)}, {QStringLiteral("overrides"), Value(overrides)}});
}

Value buildEvent(const Value& event, const QString& base, const std::optional<QString>& timeZone,
                 const QString& docId, const QStringList& push, const GcalExtras& extras,
                 const QString& conferenceRequestId, const GcalNotify& notify, const TaskSchedule& schedule,
                 const QHash<QString, QString>& fields, const QString& taskId) {
  // Copying the event first means that keys not pushed go out with the values the calendar already
  // has. The event itself stays unchanged, and the attendee and conference steps still read the
  // earlier state from it.
  Object body = objectOr(&event);
  // These members are maintained by the calendar service and are not the application's to send
  // back.
  for (const QStringView key : {u"etag", u"kind", u"htmlLink", u"created", u"updated"})
    removeMember(body, key);
  // Either key rewrites both the time and the rule, because the rule counts from the start that is
  // written with it.
  if (push.contains(u"when") || push.contains(u"rec")) writeTime(body, schedule, fields, timeZone);
  const auto [description, summary] = splitTaskText(fieldOf(fields, "notes"), fieldOf(fields, "title"));
  // An event is not sent without a title: a task with an empty heading goes out as "Task".
  if (push.contains(u"title"))
    stored_json::setMember(body, QStringLiteral("summary"),
                           Value(summary.isEmpty() ? QStringLiteral("Task") : summary));
  if (push.contains(u"desc")) stored_json::setMember(body, QStringLiteral("description"), Value(description));
  if (push.contains(u"loc"))
    stored_json::setMember(body, QStringLiteral("location"), Value(fieldOf(fields, "location").trimmed()));
  if (push.contains(u"rem"))
    stored_json::setMember(body, QStringLiteral("reminders"),
                           _remindersBody(_remCanonTask(schedule, notify)));
  if (push.contains(u"color")) {
    // No colour is expressed by leaving the member out, which on a full update returns the event
    // to the calendar's own colour.
    if (extras.color.isEmpty())
      removeMember(body, u"colorId");
    else
      stored_json::setMember(body, QStringLiteral("colorId"), Value(extras.color));
  }
  // Both "busy" and the empty default go out as "opaque"; the event alone cannot tell them apart,
  // which is why pulling looks at the task's earlier choice.
  if (push.contains(u"busy"))
    stored_json::setMember(
        body, QStringLiteral("transparency"),
        Value(extras.busy == u"free" ? QStringLiteral("transparent") : QStringLiteral("opaque")));
  if (push.contains(u"vis"))
    stored_json::setMember(body, QStringLiteral("visibility"),
                           Value(extras.vis.isEmpty() ? QStringLiteral("default") : extras.vis));
  if (push.contains(u"guests"))
    stored_json::setMember(body, QStringLiteral("attendees"), attendeesFor(event, extras));
  if (push.contains(u"perm")) {
    stored_json::setMember(body, QStringLiteral("guestsCanModify"), Value(extras.canModify));
    stored_json::setMember(body, QStringLiteral("guestsCanInviteOthers"), Value(extras.canInvite));
    stored_json::setMember(body, QStringLiteral("guestsCanSeeOtherGuests"), Value(extras.canSee));
  }
  if (push.contains(u"meet")) writeMeet(body, event, extras, conferenceRequestId);
  // Done whatever was pushed, so that even an event with no changed values carries the current
  // base and the link to its task.
  writePrivate(body, docId, taskId, base);
  return Value(std::move(body));
}

// Returns only fields to be written; keys not pulled add nothing. The schedule and fields must be
// the task's state before the pull, because the current occurrence, the set-aside reminders and
// the unpulled half of the text are taken from them.
FieldUpdates pullUpdates(const Value& event, const QStringList& pull, const GcalExtras& extras,
                         const QString& accountEmail, const TaskSchedule& schedule,
                         const QHash<QString, QString>& fields) {
  FieldUpdates out;
  if (pull.contains(u"when") || pull.contains(u"rec")) pullTime(out, event, schedule, fields);
  if (pull.contains(u"title") || pull.contains(u"desc")) {
    // None means "leave this part alone", while an empty text means the event's part is empty and
    // is to be taken over.
    const std::optional<QString> summary =
        pull.contains(u"title") ? std::optional(_oneLine(stored_json::memberText(event, u"summary")))
                                : std::nullopt;
    const std::optional<QString> desc =
        pull.contains(u"desc") ? std::optional(_eventDesc(event)) : std::nullopt;
    // Title and description go through one call because they can share a single task field, where
    // separate updates would overwrite each other.
    const FieldUpdates texts = textUpdates(fieldOf(fields, "notes"), summary, fieldOf(fields, "title"), desc);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) out.insert(it.key(), it.value());
  }
  if (pull.contains(u"loc"))
    out.insert(QStringLiteral("location"), stored_json::memberText(event, u"location").trimmed());
  if (pull.contains(u"rem")) out.insert(QStringLiteral("reminder"), _pulledReminderField(event, schedule));
  const QString encoded = pulledExtras(event, pull, extras, accountEmail).encode();
  // Comparing the encoded texts avoids writing the field when the pull made no difference to what
  // is stored.
  if (encoded != extras.encode()) out.insert(QStringLiteral("gcalX"), encoded);
  return out;
}

// A task holds its text in one of two layouts. With notes, the notes are the heading and the title
// is the description; without, the first line of the title is the heading and the rest the
// description. For "Buy milk\n2 litres" without notes, the summary "Buy bread" alone gives "Buy
// bread\n2 litres".
FieldUpdates textUpdates(const QString& notes, const std::optional<QString>& summary, const QString& title,
                         const std::optional<QString>& desc) {
  FieldUpdates out;
  QString body;
  QString against;
  if (!notes.trimmed().isEmpty()) {
    if (summary && *summary != notes) out.insert(QStringLiteral("notes"), *summary);
    if (!desc) return out;
    body = *desc;
    // Compared without outer blanks, so a description differing only in those does not rewrite the
    // title.
    against = title.trimmed();
  } else {
    // Without this a carriage return would stay at the end of the first line and be taken as part
    // of the heading.
    const QString text = QString(title).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const qsizetype brk = text.indexOf(u'\n');
    const QString first = summary ? *summary : text.left(brk < 0 ? text.size() : brk);
    const QString description = desc ? *desc : (brk < 0 ? QString() : text.mid(brk + 1));
    // A blank description adds no line break, so a plain one-line title stays one line.
    body = description.trimmed().isEmpty() ? first : first + u'\n' + description;
    against = title;
  }
  if (body != against) out.insert(QStringLiteral("title"), body);
  return out;
}

// The rule and each plain word are made canonical against the same start, so lines that are
// written differently but mean the same still match. An empty canonical form counts as no repeat;
// a rule that matches no word is kept as the calendar's own lines.
QString repeatFromEvent(const QStringList& lines, const QDateTime& start) {
  const QString joined = lines.join(u'\n');
  const QString canonical = schedule::canonicalRepeat(joined, start);
  if (canonical.isEmpty()) return {};
  for (const char* word : {"daily", "weekly", "monthly", "yearly"}) {
    const bool byDate = qstrcmp(word, "monthly") == 0 || qstrcmp(word, "yearly") == 0;
    // Days 29 to 31 do not exist in every month, so for them the calendar's lines are kept. The
    // test looks only at the day number, so a yearly rule from 30 June is kept as lines too.
    if (byDate && start.date().day() > 28) continue;
    const std::optional<Recurrence> rule = Recurrence::parse(QString::fromLatin1(word));
    if (rule && rule->canonical(start) == canonical) return QString::fromLatin1(word);
  }
  return joined;
}

// Updates only answers, names and conference details. Guests are neither added nor removed and
// their optional flag stays, so this does not replace pulling "guests".
std::optional<GcalExtras> refreshedExtras(const Value& event, const GcalExtras& extras) {
  QHash<QString, Value> byEmail;
  for (const Value& a : guestAttendees(event))
    byEmail.insert(stored_json::memberText(a, u"email").toLower(), a);
  GcalExtras out = extras;
  for (GcalGuest& guest : out.guests) {
    const auto it = byEmail.constFind(guest.email.toLower());
    if (it == byEmail.cend()) continue;
    // A missing or non-text member keeps what the task already knows.
    if (const Value* status = it->member(u"responseStatus"); status && status->asString())
      guest.status = *status->asString();
    if (const Value* name = it->member(u"displayName"); name && name->asString())
      guest.name = *name->asString();
  }
  // A conference is refreshed only if the task already has one. Neither its appearance nor its
  // removal on the event is taken over here.
  if (out.meet)
    if (const std::optional<Conference> conference = eventConference(event)) {
      out.meetUrl = conference->link;
      out.confName = conference->name;
    }
  if (out.encode() == extras.encode()) return std::nullopt;
  return out;
}

// The original start names the slot in the series and stays the same when the instance is moved,
// so it can serve as the key. All-day instances carry a date, timed ones a date and time; without
// a readable one there is no key.
std::optional<QString> instanceSlotKey(const Value& instance, bool allDay) {
  const Value* original = instance.member(u"originalStartTime");
  if (!original || !original->asObject()) return std::nullopt;
  const Value* at = original->member(u"date") ? original->member(u"date") : original->member(u"dateTime");
  const std::optional<QDateTime> time =
      at && at->asString() ? schedule::readIso(*at->asString()) : std::nullopt;
  if (!time) return std::nullopt;
  return schedule::occKey(*time, allDay);
}

Exceptions exceptionsOf(const std::vector<Value>& instances, bool allDay) {
  Exceptions out;
  for (const Value& instance : instances) {
    const std::optional<QString> slot = instanceSlotKey(instance, allDay);
    if (!slot) continue;
    // Checked before the time is read, because a cancelled instance need not carry a start of its
    // own.
    if (stored_json::memberText(instance, u"status") == u"cancelled") {
      out.insert(*slot, QString());
      continue;
    }
    const std::optional<EventTime> when = eventWhen(instance);
    if (!when) continue;
    const QString moved = schedule::occKey(when->start, allDay);
    // An instance that was edited but stays in its slot is no exception.
    if (moved != *slot) out.insert(*slot, moved);
  }
  return out;
}

// The map is sorted by slot, so equal exceptions give equal text. A moved slot reads "slot>new
// slot"; a cancelled one ends in ">".
QString exceptionsCanon(const Exceptions& exceptions) {
  QStringList pairs;
  for (auto it = exceptions.cbegin(); it != exceptions.cend(); ++it)
    pairs.push_back(it.key() + u'>' + it.value());
  return pairs.join(u',');
}

QString encodeExceptions(const Exceptions& exceptions, const QDateTime& now) {
  // 5184000 seconds are 60 days. The search below relies on slot keys sorting in time order as
  // text and comparing with a bare date key.
  const QString cutoff = schedule::dateKey(now.addSecs(-5184000));
  stored_json::Writer out;
  int written = 0;
  // Runs in ascending order, so when there are more than 100 the earliest ones from the cutoff on
  // are kept and the latest left out.
  for (auto it = exceptions.lowerBound(cutoff); it != exceptions.cend() && written < 100; ++it, ++written) {
    // The object is opened with the first entry, so that no exceptions give an empty field instead
    // of an empty object.
    if (written == 0) out.beginObject();
    out.key(it.key()).string(it.value());
  }
  if (written == 0) return {};
  out.endObject();
  return out.text();
}

}  // namespace gcal_model
