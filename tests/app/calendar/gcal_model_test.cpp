// The calendar event model without the network: the task's calendar extras,
// the sync values of a task and of an event, and the three-way merge plan.
#include "calendar/gcal_model.h"
#include "gcal_model_kit.h"

#include <gtest/gtest.h>

namespace {

using stored_json::Value;
using namespace gcal_model;
using gcal_model_kit::json;
using gcal_model_kit::scheduleOf;

// ---- extras ----

TEST(GcalExtras, DefaultsReadAndWriteAsEmpty) {
  // The texts fail in different ways: blank, an empty object, a list instead of an object, broken
  // JSON, a url that is a number, a "g" that is not a list, and a guest whose name is a number.
  // The last must still equal the defaults, so not even that guest's address may survive.
  for (const char* text :
       {"", "   ", "{}", "[1]", "{", "{\"url\":5}", "{\"g\":{}}", "{\"g\":[{\"e\":\"a@b\",\"n\":3}]}"}) {
    const GcalExtras extras = GcalExtras::parse(QString::fromUtf8(text));
    EXPECT_EQ(extras, GcalExtras::defaults()) << text;
    EXPECT_TRUE(extras.isDefault()) << text;
  }
  EXPECT_EQ(GcalExtras::parse(std::nullopt), GcalExtras::defaults());
  // The defaults encode to an empty string, not to "{}". Both forms are in the loop above, so
  // either reads back as the defaults.
  EXPECT_EQ(GcalExtras::defaults().encode(), "");
  // The code is three letter and digit pairs: m for canModify, i for canInvite and s for canSee.
  // By default guests may invite and see each other but not change the event.
  EXPECT_EQ(GcalExtras::defaults().permCode(), "m0i1s1");
}

// One flag that differs from m0i1s1 is enough to write the whole code, and the other members stay
// out because they still hold their defaults.
TEST(GcalExtras, PermissionsWriteOnlyTheirCode) {
  EXPECT_EQ(GcalExtras().copyWith({.canModify = true}).encode(), "{\"p\":\"m1i1s1\"}");
  EXPECT_EQ(GcalExtras().copyWith({.canSee = false}).encode(), "{\"p\":\"m0i1s0\"}");
  // A shortened code is accepted: "m1" sets canModify, and the missing i and s pairs keep their
  // defaults of 1.
  const GcalExtras onlyModify = GcalExtras::parse(QStringLiteral("{\"p\":\"m1\"}"));
  EXPECT_TRUE(onlyModify.canModify);
  EXPECT_TRUE(onlyModify.canInvite);
  EXPECT_TRUE(onlyModify.canSee);
}

TEST(GcalExtras, EveryFieldRoundTripsInItsOrder) {
  // The text is compared as a whole at the end, so its member order is the order encode must keep.
  // Bob has only an address, which shows that an unset optional flag, answer and name are left out
  // rather than written empty.
  const QString text = QStringLiteral(
      "{\"g\":[{\"e\":\"ada@example.com\",\"o\":1,\"s\":\"accepted\",\"n\":\"Ada\"},{\"e\":\"bob@example."
      "com\"}],"
      "\"meet\":true,\"url\":\"https://meet.google.com/x\",\"conf\":\"Google Meet\",\"color\":\"5\","
      "\"busy\":\"free\",\"vis\":\"private\",\"p\":\"m1i0s1\",\"org\":\"ada@example.com\"}");
  const GcalExtras extras = GcalExtras::parse(text);
  ASSERT_EQ(extras.guests.size(), 2);
  EXPECT_EQ(extras.guests[0], (GcalGuest{"ada@example.com", true, "accepted", "Ada"}));
  // The code m1i0s1 reads as modify on, invite off and see on, so two of the three flags differ
  // from the defaults.
  EXPECT_TRUE(extras.meet && extras.canModify && !extras.canInvite && extras.canSee);
  EXPECT_TRUE(extras.hasOrgContent());
  EXPECT_EQ(extras.encode(), text);
}

TEST(GcalExtras, GuestsAndOrganizer) {
  const GcalExtras extras =
      GcalExtras::parse(QStringLiteral("{\"g\":[{\"e\":\"   \"},{\"e\":\" cy@example.com "
                                       "\",\"o\":true},{\"e\":\"dee@example.com\",\"o\":\"1\"}],"
                                       "\"meet\":1,\"org\":\"ADA@Example.com\"}"));
  ASSERT_EQ(extras.guests.size(), 2) << "the blank address is dropped";
  EXPECT_EQ(extras.guests[0].email, "cy@example.com");
  EXPECT_TRUE(extras.guests[0].optional);
  EXPECT_FALSE(extras.guests[1].optional) << "an \"o\" that is neither 1 nor true is not set";
  // A number does not switch meet on, although a guest's "o" accepts both 1 and true.
  EXPECT_FALSE(extras.meet);
  EXPECT_EQ(extras.org, "ada@example.com");
  EXPECT_TRUE(extras.isOrganizer(QStringLiteral("Ada@EXAMPLE.com")));
  EXPECT_FALSE(extras.isOrganizer(QStringLiteral("bob@example.com")));
  // Extras that name no organizer accept whichever address is asked about, so code that depends on
  // isOrganizer also runs for a task whose org is unset.
  EXPECT_TRUE(GcalExtras().isOrganizer(QStringLiteral("bob@example.com")));
  // The first guest was read with "o":true and is written with "o":1, so reading and writing again
  // settles on one form.
  EXPECT_TRUE(extras.encode().startsWith("{\"g\":[{\"e\":\"cy@example.com\",\"o\":1},"));
  // copyWith replaces only the fields named in its argument. The trimmed address and the optional
  // flag must come through the rename unchanged.
  const GcalGuest renamed = extras.guests[0].copyWith({.name = QStringLiteral("Cy")});
  EXPECT_EQ(renamed.email, "cy@example.com");
  EXPECT_EQ(renamed.name, "Cy");
  EXPECT_TRUE(renamed.optional);
}

TEST(GcalExtras, NotifyFlipsBack) {
  // Flipping inverts noEmail. Two flips must compare equal to the start, so the list of default
  // reminders has to survive both.
  const GcalNotify notify{true, QList<ReminderSpec>{{10, true}}};
  EXPECT_FALSE(notify.flipped().noEmail);
  EXPECT_EQ(notify.flipped().flipped(), notify);
}

// ---- texts ----

TEST(GcalModelTexts, TaskTextSplitsIntoDescriptionAndSummary) {
  // When notes hold text they become the summary and the whole title becomes the description. When
  // notes are null or empty, the title's first line is the summary and its other lines the
  // description. A line break inside notes, with the spaces after it, becomes one space:
  // "heading\n  broken" gives "heading broken".
  const struct {
    std::optional<QString> notes, title;
    QString description, summary;
  } cases[] = {
      {"  Call Ada ", "first line\nsecond line", "first line\nsecond line", "Call Ada"},
      {std::nullopt, "Buy milk\r\n    and bread   ", "and bread", "Buy milk"},
      {"", "one line only", "", "one line only"},
      {std::nullopt, std::nullopt, "", ""},
      {"heading\n  broken", "", "", "heading broken"},
  };
  for (const auto& c : cases) {
    const auto [description, summary] = splitTaskText(c.notes, c.title);
    EXPECT_EQ(description, c.description) << c.title.value_or("-").toStdString();
    EXPECT_EQ(summary, c.summary) << c.title.value_or("-").toStdString();
  }
  // "Task" is what an event body gets as summary when the task has no texts. Reading it as empty
  // keeps such a task equal to its own event.
  EXPECT_EQ(_summaryCanon(QStringLiteral("Task")), "");
}

TEST(GcalModelTexts, MarkupBecomesText) {
  // Text without a tag is returned as it stands, entities included. Once there is a tag, &amp; has
  // to be decoded before &lt;: "&amp;lt;" turns into "&lt;" and then into "<". Runs of blank lines
  // shrink to one, list items become bullets whatever the tag's case or attributes, and a
  // character number beyond Unicode's range stays as written.
  const struct {
    QString html, text;
  } cases[] = {
      {"a &amp;lt; b, no tags", "a &amp;lt; b, no tags"},
      {"<p>a &amp;lt; b</p>", "a < b"},
      {"<b>x</b>\n\n\n\ny", "x\n\ny"},
      {"<ul><LI class=x>one</li><li>two</li></ul>", "\u2022 one\n\u2022 two"},
      {"<i>A</i>&#66;&#99999999;&nbsp;&quot;&#39;&apos;<br/>end", "AB&#99999999; \"''\nend"},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlToText(c.html), c.text) << c.html.toStdString();
}

TEST(GcalModelTexts, TheEarlierFormatsFooterAloneReadsAsNoDescription) {
  EXPECT_EQ(_eventDesc(json("{\"description\":\"Glimmer:Down \u2014 synced task\"}")), "");
  // Only the footer on its own counts as no description. With a further line after it the text is
  // kept whole, footer line included.
  EXPECT_EQ(_eventDesc(json("{\"description\":\"Glimmer:Down \u2014 synced\\nmore\"}")),
            "Glimmer:Down \u2014 synced\nmore");
  EXPECT_EQ(_eventDesc(json("{\"description\":\"<p>Plan</p>\"}")), "Plan");
  // The description alone does not mark an event as overwritten. The event must also carry the
  // private qenBase property, which the second event lacks.
  EXPECT_TRUE(
      isLegacyOverwrite(json("{\"description\":\"Glimmer:Down \u2014 x\","
                             "\"extendedProperties\":{\"private\":{\"qenBase\":\"\"}}}")));
  EXPECT_FALSE(isLegacyOverwrite(json("{\"description\":\"Glimmer:Down \u2014 x\"}")));
}

// ---- time, reminders, guests ----

TEST(GcalModelWhen, TaskAndEventTimes) {
  // A timed value is T, the start cut to the minute and the length in minutes. Without a duration
  // the length is 0, so seconds and milliseconds in the deadline cannot make two sides differ.
  EXPECT_EQ(valueOf(taskSyncValues({{"deadline", "2026-12-14T09:30:00.000"}},
                                   scheduleOf({{"deadline", "2026-12-14T09:30:00.000"}}), {}, {}, false),
                    "when"),
            "T|2026-12-14T09:30|0");
  // An all-day event lasts at least one day: no duration and 100 minutes both give 1440, while
  // 2880 stays as it is.
  const struct {
    QString dur;
    int minutes;
  } allDay[] = {{"", 1440}, {"100", 1440}, {"2880", 2880}};
  for (const auto& c : allDay)
    EXPECT_EQ(taskEventMinutes(scheduleOf({{"deadline", "2026-12-14"}, {"allDay", "1"}, {"dur", c.dur}})),
              c.minutes)
        << c.dur.toStdString();
  // For an all-day value the last part counts days, not minutes: 2880 / 1440 = 2.
  EXPECT_EQ(_whenCanon(schedule::localDateTime(QDate(2026, 12, 14)), true, 2880), "D|2026-12-14|2");

  // An end before the start gives a length of 0, not minus 60, and the start is still usable.
  const std::optional<EventTime> backwards = eventWhen(json(
      "{\"start\":{\"dateTime\":\"2026-12-14T10:00:00\"},\"end\":{\"dateTime\":\"2026-12-14T09:00:00\"}}"));
  ASSERT_TRUE(backwards);
  EXPECT_EQ(backwards->minutes, 0);
  // A missing end counts as one day. An end date is exclusive, so in the next check the 14th to
  // the 17th is 3 days.
  EXPECT_EQ(valueOf(eventSyncValues(json("{\"start\":{\"date\":\"2026-12-14\"}}"), false), "when"),
            "D|2026-12-14|1");
  EXPECT_EQ(
      valueOf(eventSyncValues(json("{\"start\":{\"date\":\"2026-12-14\"},\"end\":{\"date\":\"2026-12-17\"}}"),
                              false),
              "when"),
      "D|2026-12-14|3");
  // A missing start, a start that is not an object and a day that does not exist all give no time,
  // and the repeat value is then empty instead of failing.
  for (const char* unreadable : {"{}", "{\"start\":5}", "{\"start\":{\"date\":\"2026-02-30\"}}"}) {
    EXPECT_FALSE(eventWhen(json(unreadable))) << unreadable;
    EXPECT_EQ(valueOf(eventSyncValues(json(unreadable), false), "rec"), "") << unreadable;
  }
}

TEST(GcalModelReminders, TaskReminderForms) {
  const QList<ReminderSpec> defaults{{15, false}, {60, true}};
  // The flag in a ReminderSpec marks an email. With noEmail set, emails turn into popups, so the
  // defaults give "p15,p60" and "e10,10" shrinks to a single p10. Defaults that are not loaded
  // fall back to p30, or p420 for an all-day task. 40321 is one minute over four weeks (28 * 1440
  // = 40320) and is dropped, and of six reminders the first five stay.
  const struct {
    QHash<QString, QString> fields;
    bool noEmail;
    bool defaultsLoaded;
    QString rem;
  } cases[] = {
      {{{"deadline", "2026-12-14T09:00"}}, false, false, "default"},
      {{{"deadline", "2026-12-14"}, {"allDay", "1"}}, true, false, "p420"},
      {{{"deadline", "2026-12-14T09:00"}}, true, true, "p15,p60"},
      {{{"deadline", "2026-12-14T09:00"}}, true, false, "p30"},
      {{{"deadline", "2026-12-14T09:00"}, {"reminder", "-"}}, false, false, "none"},
      {{{"deadline", "2026-12-14T09:00"}, {"reminder", "e10,10"}}, true, false, "p10"},
      {{{"deadline", "2026-12-14T09:00"}, {"reminder", "e10,10"}}, false, false, "p10,e10"},
      {{{"deadline", "2026-12-14T09:00"}, {"reminder", "40321"}}, false, false, "none"},
      {{{"deadline", "2026-12-14T09:00"}, {"reminder", "1,2,3,4,5,6"}}, false, false, "p1,p2,p3,p4,p5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(_remCanonTask(scheduleOf(c.fields),
                            GcalNotify{c.noEmail, c.defaultsLoaded ? std::optional(defaults) : std::nullopt}),
              c.rem)
        << c.fields.value("reminder").toStdString();
  // Switching the defaults off without listing overrides means no reminders, while an event that
  // says nothing about reminders follows the calendar's defaults.
  EXPECT_EQ(remCanonEvent(json("{\"reminders\":{\"useDefault\":false}}")), "none");
  EXPECT_EQ(remCanonEvent(json("{}")), "default");
  // The result is ordered by minutes, so the email at 30 moves behind the popup at 10. The entry
  // that is not an object and the one with text for minutes are skipped. An entry without a method
  // counts as a popup, and 10.7 becomes 10.
  EXPECT_EQ(
      calendarDefaultReminders(json("{\"defaultReminders\":[{\"method\":\"email\",\"minutes\":30},"
                                    "\"x\",{\"method\":\"popup\",\"minutes\":\"10\"},{\"minutes\":10.7}]}")),
      (QList<ReminderSpec>{{10, false}, {30, true}}));
}

TEST(GcalModelGuests, GuestsMeetAndPermissions) {
  // Own entry, room, blank address and non-object are left out of the guests value. The rest is
  // trimmed, lowercased and sorted, with "?" after an optional guest, so the order in which the
  // event lists people does not register as a change.
  const Value event = json(
      "{\"attendees\":[{\"email\":\" Cy@Example.COM \",\"optional\":true},{\"email\":\"me@x\",\"self\":true},"
      "{\"email\":\"room@x\",\"resource\":true},{\"email\":\"\"},\"x\",{\"email\":\"ada@x\"}],"
      "\"guestsCanModify\":true,\"guestsCanSeeOtherGuests\":false,"
      "\"conferenceData\":{\"createRequest\":{\"requestId\":\"r\"}}}");
  const SyncValues values = eventSyncValues(event, true);
  EXPECT_EQ(valueOf(values, "guests"), "ada@x,cy@example.com?");
  // A call that has only been requested already counts as a meeting, though it has no link yet.
  // Otherwise a task that had just asked for one would look different from its event.
  EXPECT_EQ(valueOf(values, "meet"), "1");
  EXPECT_EQ(valueOf(values, "perm"), "m1i1s0");
  // A key added to the set that is compared without guests must raise this number.
  EXPECT_EQ(eventSyncValues(event, false).size(), 9);
  const std::optional<Conference> pending = eventConference(event);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->name, "Google Meet");
  EXPECT_EQ(pending->link, "");
  // A failed request is not a conference, unlike the pending one above.
  EXPECT_FALSE(
      eventConference(json("{\"conferenceData\":{\"createRequest\":{\"status\":{\"statusCode\":"
                           "\"failure\"}}}}")));
  const std::optional<Conference> hangout = eventConference(json("{\"hangoutLink\":\"https://meet/x\"}"));
  ASSERT_TRUE(hangout);
  EXPECT_EQ(hangout->link, "https://meet/x");
  // An event without permission members gives the same code as GcalExtras::defaults(), so an
  // untouched task and event agree.
  EXPECT_EQ(_permOfEvent(json("{}")), "m0i1s1");
}

TEST(GcalModelValues, ATaskAndItsEventAgree) {
  // The fields are chosen to need conversion: the title splits into "Dentist" and the description,
  // the location is trimmed, 09:30 plus 45 minutes ends at 10:15, and "free" matches the event's
  // "transparent".
  const QHash<QString, QString> fields{{"title", "Dentist\nBring the card"},    {"location", " Main St 1 "},
                                       {"deadline", "2026-12-14T09:30:00.000"}, {"dur", "45"},
                                       {"repeat", "RRULE:FREQ=WEEKLY"},         {"reminder", "10"}};
  const GcalExtras extras =
      GcalExtras().copyWith({.color = QStringLiteral("5"), .busy = QStringLiteral("free")});
  const SyncValues task = taskSyncValues(fields, scheduleOf(fields), extras, {}, false);
  const Value event = json(
      "{\"summary\":\"Dentist\",\"description\":\"Bring the card\",\"location\":\"Main St 1\","
      "\"start\":{\"dateTime\":\"2026-12-14T09:30:00\"},\"end\":{\"dateTime\":\"2026-12-14T10:15:00\"},"
      "\"recurrence\":[\"RRULE:FREQ=WEEKLY\"],\"reminders\":{\"useDefault\":false,\"overrides\":"
      "[{\"method\":\"popup\",\"minutes\":10}]},\"colorId\":\"5\",\"transparency\":\"transparent\"}");
  EXPECT_EQ(task, eventSyncValues(event, false));
  EXPECT_EQ(combinedSig(task), combinedSig(eventSyncValues(event, false)));
  // The base is empty here, so equal values alone must be enough for an empty plan.
  const MergePlan plan = mergePlan(task, eventSyncValues(event, false), {}, true);
  EXPECT_TRUE(plan.pull.isEmpty() && plan.push.isEmpty());
}

// ---- merge plan ----

TEST(GcalModelMerge, ThreeWayPlan) {
  // The base holds hashes of the last synced values rather than the values, so the cases hash
  // their base text with the same syncHash that the plan compares against.
  const auto hash = [](const char* v) { return syncHash(QString::fromUtf8(v)); };
  // Without a base, a task value at its default gives way to the event, and any other is pushed.
  // With a base, the side that changed wins, and the task wins if both did. Where pulling is not
  // allowed, a change made only in the event is overwritten by a push. Equal values need nothing,
  // even when both have left the base.
  const struct {
    const char* key;
    const char* task;
    const char* event;
    std::optional<const char*> base;
    bool pullAllowed;
    QStringList pull, push;
  } cases[] = {
      {"rem", "default", "p10", std::nullopt, true, {"rem"}, {}},
      {"rem", "default", "p10", std::nullopt, false, {}, {"rem"}},
      {"vis", "private", "default", std::nullopt, true, {}, {"vis"}},
      {"loc", "new", "old", "old", true, {}, {"loc"}},
      {"loc", "old", "new", "old", true, {"loc"}, {}},
      {"loc", "old", "new", "old", false, {}, {"loc"}},
      {"loc", "mine", "theirs", "old", true, {}, {"loc"}},
      {"loc", "same", "same", "old", true, {}, {}},
  };
  for (const auto& c : cases) {
    Base base;
    if (c.base) base.insert(c.key, hash(*c.base));
    const MergePlan plan = mergePlan({{c.key, c.task}}, {{c.key, c.event}}, base, c.pullAllowed);
    EXPECT_EQ(plan.pull, c.pull) << c.key << " " << c.task << " " << c.event;
    EXPECT_EQ(plan.push, c.push) << c.key << " " << c.task << " " << c.event;
  }
  // Time and repeat rule travel together; a push of either wins.
  const Base base{{"when", hash("t0")}, {"rec", hash("r0")}};
  // Taken singly, "when" changed only in the event and would be pulled, while "rec" changed only
  // in the task and would be pushed. As a pair both are pushed, so the event's t2 is given up.
  const MergePlan mixed =
      mergePlan({{"when", "t0"}, {"rec", "r1"}}, {{"when", "t2"}, {"rec", "r0"}}, base, true);
  EXPECT_TRUE(mixed.pull.isEmpty());
  EXPECT_EQ(mixed.push, QStringList({"when", "rec"}));
  // Here only the event's time changed, yet the unchanged "rec" joins the pull.
  const MergePlan pulled =
      mergePlan({{"when", "t0"}, {"rec", "r0"}}, {{"when", "t2"}, {"rec", "r0"}}, base, true);
  EXPECT_EQ(pulled.pull, QStringList({"when", "rec"}));
  EXPECT_TRUE(pulled.push.isEmpty());
}

// ---- the earlier format ----

TEST(GcalModelLegacy, Signatures) {
  // An all-day start is read as nine o'clock, and only popup minutes enter the signature, so the
  // email at 5 is missing from it.
  EXPECT_EQ(legacyEventSig(json("{\"summary\":\" Trip \",\"start\":{\"date\":\"2026-12-14\"},\"reminders\":"
                                "{\"overrides\":[{\"method\":\"email\",\"minutes\":5},{\"method\":\"popup\","
                                "\"minutes\":30}]}}")),
            "Trip|2026-12-14T09:00:00.000|30");
  // An event without a start gets a fixed date in the year 2000, and overrides do not count while
  // useDefault is true. A task without a deadline leaves its date part empty instead, as the next
  // check shows.
  EXPECT_EQ(legacyEventSig(json("{\"summary\":\"x\",\"reminders\":{\"useDefault\":true,\"overrides\":"
                                "[{\"method\":\"popup\",\"minutes\":30}]}}")),
            "x|2000-01-01T00:00:00.000|");
  EXPECT_EQ(legacyTaskSig({{"title", " Trip "}}), "Trip||");
  EXPECT_EQ(legacyTaskSig({{"title", "Trip"}, {"deadline", "2026-12-14T09:00"}, {"reminder", "30"}}),
            "Trip|2026-12-14T09:00:00.000|30");
}

}  // namespace

namespace {

// ---- birthday events ----

TEST(GcalBirthdays, ValuesRulesAndBodies) {
  // A plain yearly rule from 29 February would skip the years without that day. Naming the last
  // day of February gives the 28th in those years, and other dates need no such rule.
  const QDateTime leap = schedule::localDateTime(QDate(2028, 2, 29));
  EXPECT_EQ(birthdayRule(leap), "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1");
  EXPECT_EQ(birthdayRule(schedule::localDateTime(QDate(2028, 3, 1))), "RRULE:FREQ=YEARLY");
  EXPECT_EQ(_birthdayCanon(QStringLiteral(" Birthday ")), "");

  const QHash<QString, QString> fields{{"deadline", "2028-02-29"}, {"allDay", "1"}, {"gkind", "bday"}};
  // A birthday has just four values, and "when" carries no day count because the length is fixed
  // at one day.
  const SyncValues values = birthdayTaskValues(fields, scheduleOf(fields), {}, {false, std::nullopt});
  EXPECT_EQ(values, (SyncValues{{"when", "D|2028-02-29"}, {"title", ""}, {"rem", "default"}, {"color", ""}}));
  // The empty title is written as "Birthday", and the empty color is left out. The end is
  // exclusive, and 2028 is a leap year, so it falls on 1 March.
  EXPECT_EQ(
      stored_json::Writer().value(birthdayInsertBody(values, leap)).text(),
      "{\"eventType\":\"birthday\",\"start\":{\"date\":\"2028-02-29\"},\"end\":{\"date\":\"2028-03-01\"},"
      "\"recurrence\":[\"RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1\"],\"visibility\":\"private\","
      "\"transparency\":\"transparent\",\"summary\":\"Birthday\",\"reminders\":{\"useDefault\":true},"
      "\"birthdayProperties\":{\"type\":\"birthday\"}}");
  // A patch holds only the pushed keys. The empty color is sent as null here, because leaving it
  // out of a patch would keep the event's old color.
  EXPECT_EQ(stored_json::Writer().value(birthdayPatchBody({"title", "color"}, values, leap)).text(),
            "{\"summary\":\"Birthday\",\"colorId\":null}");
  EXPECT_EQ(birthdayEventValues(json("{\"summary\":\"Birthday\",\"start\":{\"date\":\"1990-02-28\"}}")),
            (SyncValues{{"when", "D|1990-02-28"}, {"title", ""}, {"rem", "default"}, {"color", ""}}));

  // The date is locked when a contact is linked or the type is something other than "birthday". A
  // blank contact does not lock it, and neither do missing properties.
  for (const auto& [event, locked] : std::vector<std::pair<const char*, bool>>{
           {"{\"birthdayProperties\":{\"contact\":\"people/c1\"}}", true},
           {"{\"birthdayProperties\":{\"type\":\"self\"}}", true},
           {"{\"birthdayProperties\":{\"type\":\"birthday\",\"contact\":\"\"}}", false},
           {"{}", false}})
    EXPECT_EQ(birthdayDateLocked(json(event)), locked) << event;
}

}  // namespace
