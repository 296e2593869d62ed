// Writing a task's event and reading an event back into the task, without
// the network.
#include <gtest/gtest.h>

#include "calendar/gcal_model.h"
#include "gcal_model_kit.h"

namespace {

using stored_json::Value;
using namespace gcal_model;
using gcal_model_kit::json;
using gcal_model_kit::scheduleOf;

// Comparing written JSON checks the type and member order along with the value, which is why
// expected strings carry their own quotes.
QString text(const Value& value) { return stored_json::Writer().value(value).text(); }

// Follows a dotted path through nested objects and stops at the first name that is missing.
// "<absent>" keeps a missing member apart from one that is null, which prints as "null"; the tests
// for clearing a call rely on that. A name that itself contains a dot cannot be reached.
QString member(const Value& value, const char* path) {
  const Value* at = &value;
  for (const QString& name : QString::fromLatin1(path).split(u'.')) {
    at = at->member(name);
    if (!at) return QStringLiteral("<absent>");
  }
  return text(*at);
}

// Pushing this whole list is what build does by default, so a test that passes its own list is
// checking what happens to the values left out of it.
const QStringList kAllKeys{"when",  "rec",  "title", "desc",   "loc",  "rem",
                           "color", "busy", "vis",   "guests", "meet", "perm"};

// The fixed arguments reappear in the expected bodies: "when=1" as qenBase, "doc1" as qenDoc,
// "task1" as qenTask and "req1" as the id of a call request. The zone is the fallback for tasks
// that have none of their own.
Value build(const QHash<QString, QString>& fields, const QStringList& push = kAllKeys,
            const char* event = "{}", const GcalExtras& extras = {},
            const std::optional<QString>& zone = QStringLiteral("Europe/Berlin")) {
  return buildEvent(json(event), QStringLiteral("when=1"), zone, QStringLiteral("doc1"), push, extras,
                    QStringLiteral("req1"), {}, scheduleOf(fields), fields, QStringLiteral("task1"));
}

// ---- building the body ----

TEST(GcalEventBody, AllDayEndsDaysLater) {
  // The end date is exclusive, so a single day on the 14th ends on the 15th and 2880 minutes end
  // on the 16th. 100 minutes are less than a day and are raised to one.
  const struct {
    QString dur, end;
  } cases[] = {{"", "\"2026-12-15\""}, {"2880", "\"2026-12-16\""}, {"100", "\"2026-12-15\""}};
  for (const auto& c : cases) {
    const Value body = build({{"deadline", "2026-12-14"}, {"allDay", "1"}, {"dur", c.dur}});
    EXPECT_EQ(member(body, "start.date"), "\"2026-12-14\"");
    EXPECT_EQ(member(body, "end.date"), c.end) << c.dur.toStdString();
    EXPECT_EQ(member(body, "recurrence"), "<absent>");
  }
}

TEST(GcalEventBody, TimedEventsInUtcWithTheirZone) {
  const QDateTime start = schedule::localDateTime(QDate(2026, 12, 14), 9, 30);
  // The expected text is computed from the local start, so the test holds in whatever zone the
  // machine runs. The task's own zone does not shift the instant; it is only named, trimmed, in
  // timeZone.
  const QString utc = u'"' + start.toUTC().toString(Qt::ISODateWithMs) + u'"';
  const Value own = build({{"deadline", "2026-12-14T09:30"}, {"dur", "45"}, {"tz", " America/New_York "}});
  EXPECT_EQ(member(own, "start.dateTime"), utc);
  EXPECT_TRUE(member(own, "start.dateTime").endsWith("Z\""));
  EXPECT_EQ(member(own, "start.timeZone"), "\"America/New_York\"");
  EXPECT_EQ(member(own, "end.dateTime"),
            u'"' + start.addSecs(45 * 60).toUTC().toString(Qt::ISODateWithMs) + u'"');
  // A zone of blanks counts as none, so the fallback passed by build is used.
  const Value blankZone = build({{"deadline", "2026-12-14T09:30"}, {"tz", "   "}});
  EXPECT_EQ(member(blankZone, "start.timeZone"), "\"Europe/Berlin\"");
  EXPECT_EQ(member(blankZone, "end"), member(blankZone, "start")) << "no duration: it ends as it starts";
  // With neither a task zone nor a fallback the member is left out, not written empty.
  const Value noZone = build({{"deadline", "2026-12-14T09:30"}}, kAllKeys, "{}", {}, std::nullopt);
  EXPECT_EQ(member(noZone, "start.timeZone"), "<absent>");
  // The task stores the short name "weekly", which has to become a rule for the event. The check
  // looks for the rule inside the list and leaves the rest of the text open.
  const Value weekly = build({{"deadline", "2026-12-14T09:30"}, {"repeat", "weekly"}});
  EXPECT_TRUE(member(weekly, "recurrence").contains("RRULE:FREQ=WEEKLY"))
      << member(weekly, "recurrence").toStdString();
}

TEST(GcalEventBody, TextsRemindersAndLooks) {
  // The deadline is the only thing this task says about itself besides reminders, place and looks,
  // so the summary needs its placeholder and the description is written empty.
  const Value body =
      build({{"deadline", "2026-12-14T09:30"}, {"reminder", "e10,30"}, {"location", " Here "}}, kAllKeys,
            "{}", GcalExtras().copyWith({.color = QStringLiteral("5"), .busy = QStringLiteral("free")}));
  EXPECT_EQ(member(body, "summary"), "\"Task\"") << "a task without texts";
  EXPECT_EQ(member(body, "description"), "\"\"");
  EXPECT_EQ(member(body, "location"), "\"Here\"");
  EXPECT_EQ(member(body, "reminders"),
            "{\"useDefault\":false,\"overrides\":[{\"method\":\"email\",\"minutes\":10},"
            "{\"method\":\"popup\",\"minutes\":30}]}");
  EXPECT_EQ(member(body, "colorId"), "\"5\"");
  EXPECT_EQ(member(body, "transparency"), "\"transparent\"");
  EXPECT_EQ(member(body, "visibility"), "\"default\"");
  // "default" and "none" are the two canonical values without minutes. "none" has to write an
  // empty override list, since useDefault alone would not say that there are no reminders.
  EXPECT_EQ(text(_remindersBody("default")), "{\"useDefault\":true}");
  EXPECT_EQ(text(_remindersBody("none")), "{\"useDefault\":false,\"overrides\":[]}");
}

TEST(GcalEventBody, OnlyPushedValuesChangeAndThePrivatePropertiesAlwaysDo) {
  const char* event =
      "{\"etag\":\"e\",\"kind\":\"k\",\"updated\":\"u\",\"summary\":\"Theirs\",\"colorId\":\"3\","
      "\"extendedProperties\":{\"private\":{\"qenHist\":\"1\",\"other\":\"x\"},\"shared\":{\"s\":\"1\"}}}";
  // The title differs on both sides but only "loc" is pushed, so the event's summary and color
  // must stay. The members etag and updated describe the stored event and are dropped from the
  // body.
  const Value body = build({{"deadline", "2026-12-14T09:30"}, {"title", "Mine"}}, {"loc"}, event);
  EXPECT_EQ(member(body, "summary"), "\"Theirs\"");
  EXPECT_EQ(member(body, "colorId"), "\"3\"");
  EXPECT_EQ(member(body, "etag"), "<absent>");
  EXPECT_EQ(member(body, "updated"), "<absent>");
  // The private properties are rewritten whatever is pushed: qenHist goes, the foreign entry
  // "other" stays, and the three qen values are added. Shared properties pass through.
  EXPECT_EQ(member(body, "extendedProperties"),
            "{\"private\":{\"other\":\"x\",\"qenDoc\":\"doc1\",\"qenTask\":\"task1\",\"qenBase\":\"when=1\"},"
            "\"shared\":{\"s\":\"1\"}}");
  // The task has no color, so pushing it removes the event's member. A birthday patch writes null
  // for the same purpose because it sends only the changed members.
  EXPECT_EQ(member(build({{"deadline", "2026-12-14T09:30"}}, {"color"}, event), "colorId"), "<absent>");
}

TEST(GcalEventBody, GuestsKeepTheirAnswers) {
  // Ada's address differs in case from the task's, so her answer survives only if guests are
  // matched without regard to case. The last entry is not an object and has to disappear.
  const char* event =
      "{\"attendees\":[{\"email\":\"me@x\",\"self\":true},{\"email\":\"room@x\",\"resource\":true},"
      "{\"email\":\"Ada@X\",\"responseStatus\":\"accepted\"},\"junk\"]}";
  const GcalExtras guests =
      GcalExtras().copyWith({.guests = QList<GcalGuest>{{"ada@x", true, "", ""}, {"bob@x", false, "", ""}}});
  // The own entry and the room come first and are kept. Ada keeps her answer but takes the task's
  // spelling and optional flag, and Bob is new and has no answer.
  EXPECT_EQ(member(build({{"deadline", "2026-12-14T09:30"}}, {"guests"}, event, guests), "attendees"),
            "[{\"email\":\"me@x\",\"self\":true},{\"email\":\"room@x\",\"resource\":true},"
            "{\"email\":\"ada@x\",\"responseStatus\":\"accepted\",\"optional\":true},"
            "{\"email\":\"bob@x\",\"optional\":false}]");
  // Once the task has no guests, the own entry goes as well, and the room, which is not a guest,
  // stays.
  EXPECT_EQ(member(build({{"deadline", "2026-12-14T09:30"}}, {"guests"}, event), "attendees"),
            "[{\"email\":\"room@x\",\"resource\":true}]");
}

TEST(GcalEventBody, MeetIsAskedForOrCleared) {
  const QHash<QString, QString> task{{"deadline", "2026-12-14T09:30"}};
  EXPECT_EQ(
      member(build(task, {"meet"}, "{}", GcalExtras().copyWith({.meet = true})), "conferenceData"),
      "{\"createRequest\":{\"requestId\":\"req1\",\"conferenceSolutionKey\":{\"type\":\"hangoutsMeet\"}}}");
  const char* withCall =
      "{\"hangoutLink\":\"h\",\"conferenceData\":{\"conferenceSolution\":{\"name\":\"Meet\"}}}";
  // Asking again would replace a call that people may already have the link to, so no
  // createRequest is written over existing conference data.
  EXPECT_EQ(member(build(task, {"meet"}, withCall, GcalExtras().copyWith({.meet = true})), "conferenceData"),
            "{\"conferenceSolution\":{\"name\":\"Meet\"}}")
      << "an existing call stays";
  // Null is the explicit request to remove the call. Leaving the member out would not ask for
  // that.
  const Value cleared = build(task, {"meet"}, withCall);
  EXPECT_EQ(member(cleared, "conferenceData"), "null");
  EXPECT_EQ(member(cleared, "hangoutLink"), "<absent>");
  // There is no conference data to clear here, so no null is written, but the old link is still
  // taken out.
  const Value neverHad = build(task, {"meet"}, "{\"hangoutLink\":\"h\"}");
  EXPECT_EQ(member(neverHad, "conferenceData"), "<absent>");
  EXPECT_EQ(member(neverHad, "hangoutLink"), "<absent>");
}

// ---- reading back ----

FieldUpdates pulled(const char* event, const QStringList& pull, const QHash<QString, QString>& fields,
                    const GcalExtras& extras = {}) {
  // The account address is given in mixed case on purpose, as the organizer stored in the extras
  // is expected in lower case.
  return pullUpdates(json(event), pull, extras, QStringLiteral("Ada@X"), scheduleOf(fields), fields);
}

TEST(GcalEventPull, TimesAndRepeats) {
  const QHash<QString, QString> timed{{"deadline", "2026-12-10T08:00"}};
  const FieldUpdates day =
      pulled("{\"start\":{\"date\":\"2026-12-14\"},\"end\":{\"date\":\"2026-12-15\"}}", {"when"}, timed);
  // Pulling the time alone rewrites the repeat fields too, because both travel together. The event
  // has no rule, so repeat, series start and exceptions are emptied, and one day is the default
  // length of an all-day task, so the duration is empty.
  EXPECT_EQ(day, (FieldUpdates{{"allDay", "1"},
                               {"dur", ""},
                               {"repeat", ""},
                               {"deadline", "2026-12-14T00:00:00.000"},
                               {"rstart", ""},
                               {"rexc", ""}}));
  const char* zeroLength =
      "{\"start\":{\"dateTime\":\"2026-12-14T09:00:00\"},\"end\":{\"dateTime\":\"2026-12-14T09:00:00\"}}";
  // A length of zero looks like no duration. A task without one is left empty, but one that had 30
  // minutes gets an explicit "0".
  EXPECT_EQ(pulled(zeroLength, {"when"}, timed).value("dur"), "");
  EXPECT_EQ(pulled(zeroLength, {"when"}, {{"deadline", "2026-12-10T08:00"}, {"dur", "30"}}).value("dur"),
            "0");
  // Both keys are asked for, yet without a readable start nothing is returned, so the task keeps
  // its deadline and repeat rule.
  EXPECT_TRUE(pulled("{\"start\":{}}", {"when", "rec"}, timed).isEmpty())
      << "no readable time, no time fields";

  const QDateTime monday = schedule::localDateTime(QDate(2026, 12, 14), 9);
  // A rule is turned back into a short name where one fits. The monthly rule on the 30th stays as
  // rule text.
  EXPECT_EQ(repeatFromEvent({"RRULE:FREQ=WEEKLY"}, monday), "weekly");
  const QDateTime thirtieth = schedule::localDateTime(QDate(2026, 11, 30), 9);
  EXPECT_EQ(repeatFromEvent({"RRULE:FREQ=MONTHLY"}, thirtieth), "RRULE:FREQ=MONTHLY");
  EXPECT_EQ(repeatFromEvent({}, monday), "");

  // A weekly series pulled into a task that stands on a later occurrence stays there.
  const char* series =
      "{\"start\":{\"dateTime\":\"2026-12-07T09:00:00\"},\"end\":{\"dateTime\":\"2026-12-07T10:00:00\"},"
      "\"recurrence\":[\"RRULE:FREQ=WEEKLY\"]}";
  // Only "rec" is pulled, but the new time comes with it. The series starts on 7 December at 09:00
  // and the task stands on the 21st at 08:00, so the start of the series moves to 09:00 on the
  // 7th, while the deadline keeps its day and takes the new hour. The length from 09:00 to 10:00
  // gives 60.
  const FieldUpdates moved =
      pulled(series, {"rec"},
             {{"deadline", "2026-12-21T08:00"}, {"repeat", "weekly"}, {"rstart", "2026-12-07T08:00"}});
  EXPECT_EQ(moved.value("repeat"), "weekly");
  EXPECT_EQ(moved.value("rstart"), "2026-12-07T09:00:00.000");
  EXPECT_EQ(moved.value("deadline"), "2026-12-21T09:00:00.000");
  EXPECT_EQ(moved.value("dur"), "60");
}

TEST(GcalEventPull, Texts) {
  // A null summary or description means that part is not pulled. With notes, the summary goes into
  // notes and the description into the title; without them, they replace the title's first line
  // and the rest. Texts that differ only in outer spaces give no update, and a blank description
  // removes the line break too, leaving "First".
  const struct {
    QString notes;
    std::optional<QString> summary;
    QString title;
    std::optional<QString> desc;
    FieldUpdates updates;
  } cases[] = {
      {"Call", "Call Ada", "body", std::nullopt, {{"notes", "Call Ada"}}},
      {"Call", std::nullopt, "old body", "new body", {{"title", "new body"}}},
      {"Call", std::nullopt, " same ", "same", {}},
      {"", std::nullopt, "First\r\nrest", "other", {{"title", "First\nother"}}},
      {"", std::nullopt, "First\nrest", "  ", {{"title", "First"}}},
      {"", "New", "First\nrest", std::nullopt, {{"title", "New\nrest"}}},
      {"", std::nullopt, "First\nrest", "rest", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(textUpdates(c.notes, c.summary, c.title, c.desc), c.updates) << c.title.toStdString();
  // Both texts land in the title because the task has no notes. The break in the summary becomes a
  // space, giving "A b", and the markup is reduced to "x" on the next line.
  EXPECT_EQ(pulled("{\"summary\":\" A\\n b \",\"description\":\"<p>x</p>\"}", {"title", "desc"},
                   {{"deadline", "2026-12-14"}, {"title", "old"}}),
            (FieldUpdates{{"title", "A b\nx"}}));
}

TEST(GcalEventPull, RemindersKeepWhatNeverReachesTheCalendar) {
  const QHash<QString, QString> task{{"deadline", "2026-12-14T09:00"}, {"reminder", "10"}};
  // The fallback "?" tells an update that empties the field from no update at all. Empty means the
  // calendar's defaults, while "-" in the next check means no reminders.
  EXPECT_EQ(pulled("{}", {"rem"}, task).value("reminder", "?"), "");
  EXPECT_EQ(
      pulled("{\"reminders\":{\"useDefault\":false,\"overrides\":[]}}", {"rem"}, task).value("reminder"),
      "-");
  // A negative count lies after the start, and the event lists no reminder for it. An empty list
  // must therefore not be read as the user having removed it.
  EXPECT_EQ(pulled("{\"reminders\":{\"useDefault\":false,\"overrides\":[]}}", {"rem"},
                   {{"deadline", "2026-12-14"}, {"allDay", "1"}, {"reminder", "-540"}})
                .value("reminder"),
            "-540");
  EXPECT_EQ(
      pulled("{\"reminders\":{\"useDefault\":false,\"overrides\":[{\"method\":\"email\",\"minutes\":5}]}}",
             {"rem"}, task)
          .value("reminder"),
      "e5");
}

TEST(GcalEventPull, ExtrasFollowThePulledKeys) {
  const char* event =
      "{\"colorId\":\"7\",\"transparency\":\"opaque\",\"visibility\":\"default\",\"guestsCanModify\":true,"
      "\"attendees\":[{\"email\":\"bob@x\",\"optional\":true,\"responseStatus\":\"tentative\","
      "\"displayName\":\"Bob\"}],"
      "\"hangoutLink\":\"https://meet/x\"}";
  // Six pulled keys end up in one gcalX text. The old "free" becomes "busy" since the event is
  // opaque, the default visibility is not written, and the organizer is the account's address.
  const FieldUpdates updates =
      pulled(event, {"color", "busy", "vis", "guests", "meet", "perm"}, {{"deadline", "2026-12-14"}},
             GcalExtras().copyWith({.busy = QStringLiteral("free")}));
  EXPECT_EQ(updates.value("gcalX"),
            "{\"g\":[{\"e\":\"bob@x\",\"o\":1,\"s\":\"tentative\",\"n\":\"Bob\"}],\"meet\":true,"
            "\"url\":\"https://meet/x\",\"conf\":\"Google Meet\",\"color\":\"7\",\"busy\":\"busy\","
            "\"p\":\"m1i1s1\",\"org\":\"ada@x\"}");
  // A pull whose values match the stored extras gives no update, so the task is not written again.
  EXPECT_FALSE(pulled("{}", {"vis"}, {{"deadline", "2026-12-14"}}).contains("gcalX")) << "nothing changed";
}

TEST(GcalEventPull, RefreshedAnswersAndCall) {
  const GcalExtras extras = GcalExtras().copyWith(
      {.guests = QList<GcalGuest>{{"Ada@X", false, "needsAction", "Ada"}, {"cy@x", false, "", ""}},
       .meet = true});
  // Ada is matched without regard to case and takes only the new answer, keeping her spelling and
  // name. The other guest is missing from the event and still stays in the list.
  const std::optional<GcalExtras> refreshed =
      refreshedExtras(json("{\"attendees\":[{\"email\":\"ada@x\",\"responseStatus\":\"accepted\"}],"
                           "\"hangoutLink\":\"https://m\"}"),
                      extras);
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed->guests[0], (GcalGuest{"Ada@X", false, "accepted", "Ada"}));
  EXPECT_EQ(refreshed->guests[1], extras.guests[1]);
  EXPECT_EQ(refreshed->meetUrl, "https://m");
  // The event brings neither answers nor a call, so there is no result, and the stored link is not
  // cleared.
  EXPECT_FALSE(refreshedExtras(json("{}"), GcalExtras().copyWith({.meetUrl = QStringLiteral("https://m")})));
}

TEST(GcalEventExceptions, MovedAndCancelledInstances) {
  // Of the five instances two are exceptions: the cancelled one, with an empty target, and the one
  // moved to the 22nd. The others start at their original time, have no original time to be filed
  // under, or give no new start.
  const std::vector<Value> instances{
      json("{\"originalStartTime\":{\"dateTime\":\"2026-12-14T09:00:00\"},\"status\":\"cancelled\"}"),
      json("{\"originalStartTime\":{\"dateTime\":\"2026-12-21T09:00:00\"},\"start\":{\"dateTime\":"
           "\"2026-12-22T10:00:00\"}}"),
      json("{\"originalStartTime\":{\"dateTime\":\"2026-12-28T09:00:00\"},\"start\":{\"dateTime\":"
           "\"2026-12-28T09:00:00\"}}"),
      json("{\"start\":{\"dateTime\":\"2026-12-29T09:00:00\"}}"),
      json("{\"originalStartTime\":{\"dateTime\":\"2027-01-04T09:00:00\"}}"),
  };
  const Exceptions exceptions = exceptionsOf(instances, false);
  EXPECT_EQ(exceptions, (Exceptions{{"2026-12-14T09:00", ""}, {"2026-12-21T09:00", "2026-12-22T10:00"}}));
  // The canonical text joins slot and target with ">", so a cancelled slot ends in a bare ">".
  EXPECT_EQ(exceptionsCanon(exceptions), "2026-12-14T09:00>,2026-12-21T09:00>2026-12-22T10:00");
  // For an all-day series the slot is the date alone, without a time.
  EXPECT_EQ(instanceSlotKey(json("{\"originalStartTime\":{\"date\":\"2026-12-14\"}}"), true), "2026-12-14");

  const QDateTime now = schedule::localDateTime(QDate(2026, 12, 16), 12);
  // Sixty days before 16 December is 17 October, so the entry of the 16th is dropped and those of
  // the 17th stay. The one at 09:00 is more than sixty full days before noon, which shows that the
  // limit goes by day and not by hour.
  Exceptions many{{"2026-10-16", ""}, {"2026-10-17", ""}, {"2026-10-17T09:00", "2026-10-18T09:00"}};
  EXPECT_EQ(encodeExceptions(many, now), "{\"2026-10-17\":\"\",\"2026-10-17T09:00\":\"2026-10-18T09:00\"}");
  // The 150 new days all lie at or after the current one, and with the two entries kept above that
  // makes 152, so the count of 100 below comes from the size limit and not from age.
  for (int i = 0; i < 150; ++i) many.insert(schedule::dateKey(now.addDays(i)), QString());
  const std::optional<Value> written = stored_json::parse(encodeExceptions(many, now));
  ASSERT_TRUE(written && written->asObject());
  EXPECT_EQ(written->asObject()->size(), 100);
  // When age removes the last entry the result is an empty string, not "{}".
  EXPECT_EQ(encodeExceptions({{"2020-01-01", ""}}, now), "");
}

}  // namespace
