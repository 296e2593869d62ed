// Calendar sync against a loopback Calendar API: the request errors, the
// listings and the sweep, letting go of events, the link tables, and the
// engine's passes over the real repository.
#include "calendar/gcal.h"

#include "calendar/gcal_model.h"
#include "endless_replies.h"
#include "fake_calendar.h"
#include "fake_drive.h"
#include "platform/app_env_io.h"
#include "platform/http_io_stand_in.h"
#include "repo/repo_calendar.h"
#include "repo_sync_test.h"
#include "until.h"

namespace {

using stored_json::Object;
using stored_json::Value;

// The parse result is dereferenced without a check, so the text has to be valid JSON. Use it for
// literals in the tests, not for text whose form is in question.
Value parsedJson(const char* text) { return *stored_json::parse(QString::fromUtf8(text)); }
// Adds a second precondition to parsedJson: the top level has to be a JSON object, because the
// result of asObject is dereferenced as well.
Object object(const char* text) { return *parsedJson(text).asObject(); }

// ---- rules without the network ----

TEST(CalendarRules, IssueText) {
  // One character over the limit of 140. The text of exactly 140 comes back unchanged, while this
  // one is cut to 140 and then gets the ellipsis, so the longest result has 141 characters.
  const QString long141(141, u'x');
  const struct {
    QString error, issue;
  } cases[] = {
      // Google's error body inside a request error: its first message.
      {"Bad state: calendar PUT 400: {\"error\":{\"message\":\"Invalid start "
       "time.\",\"x\":{\"message\":\"b\"}}}",
       "Invalid start time."},
      {"Bad state: calendar GET 500: oops", "calendar GET 500: oops"},
      {"\"message\": \"\" then Bad state: x", "\"message\": \"\" then x"},
      {QString(140, u'y'), QString(140, u'y')},
      {long141, QString(140, u'x') + QStringLiteral("…")},
  };
  // The first case holds two messages and the outer one, which comes first, wins over the nested
  // "b". In the third the message is empty, so it is not taken; the whole text stays and loses
  // just its "Bad state: ", even though that stands in the middle.
  for (const auto& c : cases) EXPECT_EQ(CalendarSync::issueText(c.error), c.issue) << c.error.toStdString();
}

TEST(CalendarRules, ListSwitch) {
  EXPECT_TRUE(CalendarSync::listSyncEnabledIn("{\"gcalSync\":true}"));
  // The switch is on for the JSON boolean true and nothing looser: the string "true", the number
  // 1, an array, broken JSON, empty text and a missing key all read as off and raise no error.
  for (const char* off : {"", "[]", "{\"gcalSync\":\"true\"}", "{\"gcalSync\":1}", "{", "{\"other\":true}"})
    EXPECT_FALSE(CalendarSync::listSyncEnabledIn(QString::fromUtf8(off))) << off;
}

TEST(CalendarRules, StableIdsAreSha1InBase32Hex) {
  // The expected id is written out in full so that a change to the hashed text or the alphabet
  // shows up here. The sync finds a task's event by deriving this id again, so another result
  // would lose touch with events that already exist. The length follows from SHA-1: 160 bits at 5
  // bits a character give 32 characters, and the prefix "qen" makes 35.
  const QString id = CalendarSync::stableEventId("ada@example.com", "doc1", "task1");
  EXPECT_EQ(id, "qenp7p24vlmk2hpvbna9r2i00b5b2essgnv");
  EXPECT_EQ(id.size(), 35);
  // A later generation keeps the hash and appends its number, so the id of generation 2 ends in
  // "g2". That gives the same task a fresh event id when the old one can no longer be used.
  EXPECT_EQ(CalendarSync::stableEventId("ada@example.com", "doc1", "task1", 2), id + "g2");
  EXPECT_NE(CalendarSync::stableEventId("ada@example.com", "doc1", "task2"), id);
  // Request ids share the prefix but are not derived from a task: two calls in a row have to
  // differ.
  const QString request = CalendarSync::_requestId();
  EXPECT_TRUE(request.startsWith("qen"));
  EXPECT_NE(CalendarSync::_requestId(), request);
}

TEST(CalendarRules, BaseAndReminderForms) {
  // The base stores hashes in place of values. The hash of "none" returns in the sweep test, where
  // an event whose reminders were taken away must carry "rem=ada7afdb".
  EXPECT_EQ(gcal_model::syncHash(""), "811c9dc5");
  EXPECT_EQ(gcal_model::syncHash("none"), "ada7afdb");
  EXPECT_EQ(gcal_model::encodeBase({{"when", ""}}), "when=811c9dc5");
  // The pairs are written in key order, whatever order they were given in. The second argument
  // replaces the value of a key and is written as it stands, without hashing: b becomes "x" and
  // not the hash of "none".
  EXPECT_EQ(gcal_model::encodeBase({{"b", "none"}, {"a", ""}}, {{"b", "x"}}), "a=811c9dc5;b=x");
  // Decoding splits at ";" and then at the first "=" of each part. "=2" has no key and "b" has no
  // "=", so both are dropped, while "c=3=4" keeps the rest of its text, "3=4", as the value.
  const gcal_model::Base decoded = gcal_model::decodeBase(QStringLiteral("a=1;=2;b;c=3=4"));
  EXPECT_EQ(decoded, (gcal_model::Base{{"a", "1"}, {"c", "3=4"}}));
  EXPECT_EQ(gcal_model::remCanonEvent(parsedJson("{}")), "default");
  EXPECT_EQ(gcal_model::remCanonEvent(parsedJson("{\"reminders\":{\"useDefault\":true}}")), "default");
  EXPECT_EQ(gcal_model::remCanonEvent(parsedJson("{\"reminders\":{\"useDefault\":false,\"overrides\":[]}}")),
            "none");
  // The canonical form does not depend on the order of the overrides in the event: email comes
  // first here, yet the popup leads the result. Minutes are cut to whole numbers, so 10.7 becomes
  // 10.
  EXPECT_EQ(gcal_model::remCanonEvent(
                parsedJson("{\"reminders\":{\"useDefault\":false,\"overrides\":[{\"method\":"
                           "\"email\",\"minutes\":30},{\"method\":\"popup\",\"minutes\":10.7}]}}")),
            "p10,e30");
  // An event that says nothing about reminders falls back on the calendar's defaults, so it counts
  // as having some. The answer is false when the defaults are switched off and there are no
  // overrides.
  EXPECT_TRUE(CalendarSync::_hasOwnReminders(parsedJson("{}")));
  EXPECT_TRUE(CalendarSync::_hasOwnReminders(
      parsedJson("{\"reminders\":{\"useDefault\":false,\"overrides\":[{}]}}")));
  EXPECT_FALSE(CalendarSync::_hasOwnReminders(parsedJson("{\"reminders\":{\"useDefault\":false}}")));
  // A second attendee beside the account's own entry makes this an event with guests. In the next
  // check neither the booked resource nor the attendee with an empty address counts. The sweep
  // depends on this answer, since it keeps events with guests and deletes the others.
  EXPECT_TRUE(CalendarSync::_hasGuests(
      parsedJson("{\"attendees\":[{\"email\":\"me@x\",\"self\":true},{\"email\":\"b@x\"}]}")));
  EXPECT_FALSE(CalendarSync::_hasGuests(
      parsedJson("{\"attendees\":[{\"email\":\"r@x\",\"resource\":true},{\"email\":\"\"}]}")));
}

TEST(CalendarRules, SetupMessageTakesTheFirstActivationLink) {
  // The first detail has metadata but no link, so the search has to go on to the second instead of
  // giving up.
  const QString withLink = CalendarSync::_setupMessage(
      "{\"error\":{\"details\":[{\"metadata\":{}},{\"metadata\":{\"activationUrl\":\"https://act/2\"}}]}}");
  const QStringList lines = withLink.split(u'\n');
  // The message has a fixed layout of eight lines, and the indexes below rely on it: the link
  // stands on the sixth line, the next step on the seventh.
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines[5], "1. Open https://act/2");
  EXPECT_EQ(lines[6], "2. Click \"Enable\".");
  for (const char* body :
       {"not json", "{\"error\":{\"details\":[3,{\"metadata\":{\"activationUrl\":\"https://a\"}}]}}",
        "{\"error\":\"x\"}"}) {
    EXPECT_TRUE(CalendarSync::_setupMessage(QString::fromUtf8(body))
                    .split(u'\n')[5]
                    .startsWith("1. Open https://console.cloud.google.com/"))
        << body;
  }
}

// ---- against the loopback Calendar API ----

class CalendarTest : public RepoSyncTest {
 protected:
  // CalendarSync keeps its state in statics, which outlive a test, so what the previous test left
  // is cleared first. The host and the log are set after the reset, so that it cannot undo them.
  CalendarTest() {
    CalendarSync::resetForTests();
    CalendarSync::apiHost() = calendar.host();
    CalendarSync::debugLog = [this](const QString& line) { log.push_back(line); };
  }
  // The host is static too. Without putting it back, later tests in the same process would still
  // be pointed at the loopback server of this fixture, which is gone by then.
  ~CalendarTest() override {
    CalendarSync::resetForTests();
    CalendarSync::apiHost() = QStringLiteral("https://www.googleapis.com");
  }

  template <typename T>
  std::shared_ptr<TaskOutcome<T>> run(QCoro::Task<T>&& task) {
    // The task is moved in and driven to its end before this returns, so a caller may pass a
    // coroutine that refers to its own locals.
    return runUntilDone(std::move(task));
  }
  // Runs a pass to its end, the manual clock moving in small steps for the
  // pauses it takes between lists; its requests take real time on a busy machine.
  std::shared_ptr<TaskOutcome<void>> pass(std::optional<QString> first = std::nullopt) {
    // The pass is started and watched, not awaited, because it sleeps on the manual clock and
    // would never wake unless the loop below moves that clock. The 30,000 ms are the limit for the
    // whole wait.
    auto outcome = watch(CalendarSync::syncNow(std::move(first)));
    EXPECT_TRUE(until([&] { return outcome->done; }, 30'000,
                      [&] {
                        // Open requests are answered before the clock moves, so a slow reply does
                        // not look to the pass like time going by. The pass may end during this
                        // wait, which is why done is looked at again before the clock is advanced.
                        awaitRequests();
                        if (!outcome->done) advance(50, 50);
                      }));
    // The outcome is returned even if the wait ran out, in which case the test already counts as
    // failed. Callers look at succeeded() themselves.
    return outcome;
  }
  // The error's text of a request, or "ok".
  std::string outcomeOf(const QString& method, const QString& url, bool allowMissing = false) {
    // Turns a request's result or its exception into one word or the error's text, so that a table
    // can compare them as strings. "none" means the request succeeded without a value; it is not
    // an error.
    const auto outcome = run(CalendarSync::_req("ya29.drive", method, url, std::nullopt, allowMissing));
    if (outcome->succeeded()) return outcome->value->has_value() ? "value" : "none";
    try {
      // Handlers are tried from top to bottom, so the one for std::exception has to stay last.
      // Further up it would also take any of the special kinds that derive from it, and the table
      // would see a text in place of the kind.
      std::rethrow_exception(outcome->error);
    } catch (const CalendarSync::Conflict&) {
      return "conflict";
    } catch (const CalendarSync::SetupError&) {
      return "setup";
    } catch (const CalendarSync::AuthError& e) {
      return e.scopeMissing ? "auth-scope" : "auth";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  void answerWith(int status, const QString& body) {
    // Status and body are captured by value, since the function is called long after answerWith
    // has returned. It gives this same answer to each request until intercept is replaced or
    // cleared.
    calendar.intercept = [status, body](const FakeRequest&) { return FakeResponse::json(status, body); };
  }

  static QString makeDoc(const QString& kind, const QString& title) {
    const QString id = repo::newId();
    qen::createDoc(id, kind, repo::nowMs());
    qen::setDocTitle(id, title, repo::nowMs());
    return id;
  }
  template <typename T>
  T get(QCoro::Task<T> task) {
    const auto outcome = runUntilDone(std::move(task));
    // This check records a failure but does not stop, and ASSERT cannot be used in a function that
    // returns a value. The throw below is what ends the test when there is nothing to return.
    EXPECT_TRUE(outcome->succeeded()) << errorText(outcome->error);
    if (!outcome->value) throw std::runtime_error("the operation did not complete");
    return *outcome->value;
  }
  // The ASSERT leaves this helper and not the test that called it. After a failed operation the
  // test is marked as failed but runs on.
  void await(QCoro::Task<> task) { ASSERT_TRUE(runUntilDone(std::move(task))->succeeded()); }

  FakeCalendar calendar;
  QStringList log;
};

TEST_F(CalendarTest, RequestStatusesBecomeTheirErrorKinds) {
  const QString one = CalendarSync::eventsUrl() + "/e1";
  const struct {
    int status;
    const char* body;
    const char* method;
    // Lets 404 and 410 come back as an empty result instead of an error. A DELETE gets the same
    // treatment without the flag, since an event that is already gone is what it wanted; a plain
    // GET with 404 stays an error.
    bool allowMissing;
    std::string outcome;
  } cases[] = {
      {409, "{}", "POST", false, "conflict"},
      {404, "{}", "GET", true, "none"},
      {410, "{}", "PATCH", true, "none"},
      {404, "gone", "GET", false, "Bad state: calendar GET 404: gone"},
      {404, "{}", "DELETE", false, "none"},
      {410, "{}", "DELETE", false, "none"},
      // A switched-off API is told apart before the permission texts.
      {403, "accessNotConfigured insufficientPermissions", "GET", false, "setup"},
      {401, "SERVICE_DISABLED", "GET", false, "setup"},
      {403, "insufficientPermissions", "GET", false, "auth-scope"},
      {403, "ACCESS_TOKEN_SCOPE_INSUFFICIENT", "GET", false, "auth-scope"},
      {403, "Request had insufficient authentication scopes.", "GET", false, "auth-scope"},
      // The scope texts count only in a 403.
      {401, "insufficient authentication scopes", "GET", false, "auth"},
      {403, "rateLimitExceeded", "GET", false, "Bad state: calendar GET 403: rateLimitExceeded"},
      {429, "slow down", "GET", false, "Bad state: calendar GET 429: slow down"},
      {503, "", "PUT", false, "Bad state: calendar PUT 503: "},
      {200, "", "GET", false, "none"},
      {200, "{\"id\":\"e1\"}", "GET", false, "value"},
  };
  // The same URL serves all cases, so the outcome depends on status, body, method and flag alone.
  // A 403 that matches none of the known texts, such as rateLimitExceeded, stays a plain request
  // error and asks for neither a new sign-in nor a setup step.
  for (const auto& c : cases) {
    answerWith(c.status, QString::fromUtf8(c.body));
    EXPECT_EQ(outcomeOf(QString::fromLatin1(c.method), one, c.allowMissing), c.outcome)
        << c.status << " " << c.body << " " << c.method;
  }
}

TEST_F(CalendarTest, AReplyWithoutEndIsCutAtItsCap) {
  // The reply comes in chunks of 256 KiB, so the cap is reached while data is still arriving. The
  // request has to give up there, as waiting for the end of the body would not finish.
  calendar.intercept = [](const FakeRequest&) {
    return std::optional(FakeResponse::streaming({QByteArray(256 * 1024, 'x')}));
  };
  // The request is started but not waited for; the helper receives the running outcome together
  // with the cap it has to be cut at.
  const auto outcome =
      watch(CalendarSync::_req("ya29.drive", "GET", CalendarSync::eventsUrl(), std::nullopt, false));
  fakes::expectCutAtCap(calendar.http, outcome, http_io::kMaxBodyBytes);
}

TEST_F(CalendarTest, RequestsCarryTheTokenAndOnlyGoToHttpsOrLoopback) {
  const QString id = calendar.add(object("{\"summary\":\"S\"}"));
  const auto event = run(CalendarSync::_getEvent("ya29.drive", id));
  ASSERT_TRUE(event->succeeded());
  ASSERT_TRUE(event->value->has_value());
  EXPECT_EQ(stored_json::stringOr((*event->value)->member(u"summary")), "S");
  EXPECT_EQ(calendar.http.requests.back().header("Authorization"), "Bearer ya29.drive");
  // A GET carries no body, so it must not announce a type for one.
  EXPECT_FALSE(calendar.http.requests.back().hasHeader("Content-Type"));
  // A missing event is an empty value and not an error: _getEvent lets the 404 through, and its
  // callers have to check for a value.
  const auto missing = run(CalendarSync::_getEvent("ya29.drive", "nope"));
  EXPECT_FALSE(missing->value->has_value());
  // Plain http to any host but the loopback is refused, because the bearer token would travel
  // readable in the header. The loopback exception is what allows these tests to talk to the fake
  // server.
  EXPECT_EQ(outcomeOf("GET", "http://calendar.example.com/calendar/v3"),
            "Bad state: calendar GET refused: not an https address");
}

TEST_F(CalendarTest, OneRetryWithAFreshToken) {
  startConnected();
  int runs = 0;
  QStringList tokens;
  // The closure holds runs and tokens by reference and is itself used by the coroutine after its
  // first suspension, so it is kept in a named variable that outlives the runs. The token is taken
  // by value for the same reason: a reference might not survive until the coroutine resumes.
  const auto action = [&](QString token) -> QCoro::Task<> {
    ++runs;
    tokens.push_back(token);
    co_await CalendarSync::_req(token, "GET", CalendarSync::eventsUrl());
  };
  // The repository hands out the same token again: no second run.
  const auto same = run(CalendarSync::_authRetried("ya29.drive", action));
  EXPECT_TRUE(same->succeeded());
  // Now the server rejects the token and the repository has nothing newer than "ya29.drive". A
  // second run with the same token would be rejected again, so the error goes straight to the
  // caller after one run.
  calendar.acceptedTokens = {"other"};
  runs = 0;
  const auto refused = run(CalendarSync::_authRetried("ya29.drive", action));
  EXPECT_TRUE(refused->failed());
  EXPECT_EQ(runs, 1);
  // A stale token is retried once with the repository's token.
  calendar.acceptedTokens = {"ya29.drive"};
  runs = 0;
  const auto retried = run(CalendarSync::_authRetried("stale", action));
  ASSERT_TRUE(retried->succeeded()) << errorText(retried->error);
  // The token that worked is returned, not the one passed in, so that the caller can go on with it
  // and does not run into the same rejection on its next request.
  EXPECT_EQ(*retried->value, "ya29.drive");
  EXPECT_EQ(runs, 2);
}

TEST_F(CalendarTest, AListingReadsEveryPageOfTheListsEventsDeletedOnesIncluded) {
  // Six of the seven events belong to list "L", the cancelled one included. At two a page that
  // makes three requests, and the last one carries the page token "4", the number of events
  // already read.
  calendar.pageSize = 2;
  for (int i = 0; i < 5; ++i)
    calendar.add(object("{\"extendedProperties\":{\"private\":{\"qenDoc\":\"L\",\"qenTask\":\"t\"}}}"));
  calendar.add(object("{\"status\":\"cancelled\",\"extendedProperties\":{\"private\":{\"qenDoc\":\"L\"}}}"));
  calendar.add(object("{\"extendedProperties\":{\"private\":{\"qenDoc\":\"other\"}}}"));
  const auto listing = run(CalendarSync::_listEvents("ya29.drive", "L"));
  ASSERT_TRUE(listing->succeeded());
  EXPECT_EQ(listing->value->items.size(), 6u);
  EXPECT_EQ(listing->value->tz, "Europe/London");
  ASSERT_TRUE(listing->value->defaults);
  EXPECT_EQ(listing->value->defaults->size(), 1);
  EXPECT_EQ(calendar.http.requests.size(), 3);
  // The server does the filtering by list, through the private property. The event of the list
  // "other" therefore never reaches the client, and does not add a page.
  EXPECT_EQ(calendar.http.requests[0].queryValue("privateExtendedProperty"), "qenDoc=L");
  EXPECT_EQ(calendar.http.requests[2].queryValue("pageToken"), "4");
}

TEST_F(CalendarTest, TheSweepRetiresTheEventsOfGoneListsAndReportsLiveOnes) {
  startConnected();
  const QString gone = makeDoc("tasklist", "Gone");
  const QString live = makeDoc("tasklist", "Live");
  await(Repo::trashDoc(gone));
  // Builds an event as the sync would have left it, with list, task and base in its private
  // properties. The extra text is put behind these properties and has to start with a comma.
  const auto event = [&](const QString& doc, const char* extra) {
    return calendar.add(object(("{\"extendedProperties\":{\"private\":{\"qenDoc\":\"" + doc.toStdString() +
                                "\",\"qenTask\":\"t\",\"qenBase\":\"rem=00000000;title=1\"}}" + extra + "}")
                                   .c_str()));
  };
  const QString plain = event(gone, "");
  const QString guests =
      event(gone, ",\"attendees\":[{\"email\":\"b@x\"}],\"reminders\":{\"useDefault\":true}");
  const QString instance = event(gone, ",\"recurringEventId\":\"s\"");
  const QString liveOne = event(live, "");
  // This list id is unknown to the repository, neither in the trash nor alive. The sweep must not
  // take "unknown" for "gone": it leaves the event and its link alone and does not report the list
  // either.
  event("not-here", "");
  CalendarLinkTable links;
  links.set(gone + "/t", {plain, "sig", ""});
  links.set(live + "/t", {liveOne, "sig", ""});
  links.set("not-here/t", {"x", "sig", ""});

  // The table is changed in place: links of events that were let go of are removed from it. The
  // test for gone lists is passed in, and lists that are alive come back as the result.
  const auto swept = run(CalendarSync::_sweep("ya29.drive", links, Repo::calendarListGoneTest()));
  ASSERT_TRUE(swept->succeeded()) << errorText(swept->error);
  EXPECT_EQ(*swept->value, QSet<QString>{live});
  EXPECT_EQ(links.keys(), (QList<QString>{live + "/t", "not-here/t"}));
  // Without guests: marked as deleted by the app, then deleted.
  const Value* deleted = calendar.event(plain);
  EXPECT_EQ(stored_json::stringOr(deleted->member(u"status")), "cancelled");
  // The three properties from the event's creation, qenDoc, qenTask and qenBase, are still there,
  // and qenGone is the fourth. Adding the mark must not wipe the others.
  EXPECT_EQ(CalendarSync::_private(*deleted).size(), 4u);
  EXPECT_EQ(stored_json::stringOr(stored_json::memberOf(CalendarSync::_private(*deleted), u"qenGone")), "1");
  // With guests: a history copy, quietly: no reminders, the base's "rem" rebased.
  const Value* kept = calendar.event(guests);
  EXPECT_EQ(stored_json::stringOr(kept->member(u"status")), "confirmed");
  const Object priv = CalendarSync::_private(*kept);
  EXPECT_EQ(stored_json::stringOr(stored_json::memberOf(priv, u"qenHist")), "1");
  // Taking the reminders away changes the event, so the base is moved along to the hash of "none".
  // With the old value the app's own change would look like one the user made. The title's part is
  // left as it was.
  EXPECT_EQ(stored_json::stringOr(stored_json::memberOf(priv, u"qenBase")), "rem=ada7afdb;title=1");
  EXPECT_EQ(gcal_model::remCanonEvent(*kept), "none");
  // Recurring instances are left to their series.
  EXPECT_EQ(stored_json::stringOr(calendar.event(instance)->member(u"status")), "confirmed");
  // Five events were added and one was deleted. The history copy, the recurring instance, the
  // event of the live list and that of the unknown list remain.
  EXPECT_EQ(calendar.liveIds().size(), 4);
}

// Calendar and Drive share one host, as on Google's: an event id that climbs
// out of its event's address would name the user's Drive files.
TEST_F(CalendarTest, AnEventIdFromAReplyNeverLeadsToARequestOutsideItsEvent) {
  startConnected();
  FakeDrive::File kept;
  kept.name = QStringLiteral("backup.zip");
  const QString backup = drive.add(kept);
  // Requests from connecting are dropped here, because the loop at the end holds each recorded
  // request against the short list of allowed paths.
  drive.http.requests.clear();
  // Calendar paths are handed to the fake calendar, while anything else falls through to the fake
  // Drive. A request that left the calendar would thus really reach the backup file, just as it
  // would on the shared host.
  drive.intercept = [this](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.path.startsWith(u"/calendar/")) return calendar.handle(request);
    return std::nullopt;
  };
  CalendarSync::apiHost() = drive.host();
  const QString gone = makeDoc("tasklist", "Gone");
  await(Repo::trashDoc(gone));
  const auto event = [&](const QString& id) {
    return calendar.add(object(("{\"id\":\"" + id.toStdString() + "\",\"extendedProperties\":{\"private\":{" +
                                "\"qenDoc\":\"" + gone.toStdString() + "\",\"qenTask\":\"t\"}}}")
                                   .c_str()));
  };
  // An event's address has five path segments before the id, from "calendar" to "events". Six
  // steps up therefore end at the root, and the remainder would name the backup in Drive: a DELETE
  // meant for the event would delete the file.
  const QString hostile = event("../../../../../../drive/v3/files/" + backup);
  const QString plain = event("ev9");
  CalendarLinkTable links;

  const auto swept = run(CalendarSync::_sweep("ya29.drive", links, Repo::calendarListGoneTest()));
  ASSERT_TRUE(swept->succeeded()) << errorText(swept->error);
  ASSERT_TRUE(drive.file(backup));
  EXPECT_FALSE(drive.file(backup)->trashed);
  EXPECT_EQ(stored_json::stringOr(calendar.event(plain)->member(u"status")), "cancelled")
      << "the rest is swept";
  // The event with the climbing id is passed over and stays as it was. It neither fails the sweep
  // nor stops it from reaching the other event.
  EXPECT_EQ(stored_json::stringOr(calendar.event(hostile)->member(u"status")), "confirmed");
  const QString events = QStringLiteral("/calendar/v3/calendars/primary/events");
  ASSERT_FALSE(drive.http.requests.isEmpty());
  for (const FakeRequest& request : drive.http.requests) {
    const QString path = request.path;
    // Two paths are allowed: the listing and the address of the ordinary event. The check is on
    // the paths requested, so it also catches a stray request that happened to do no harm to the
    // file.
    EXPECT_TRUE(path == events || path == events + u'/' + plain)
        << request.method.toStdString() << ' ' << request.target.toStdString();
  }
}

TEST_F(CalendarTest, LetGoOfEvents) {
  const QString single = calendar.add(object("{\"attendees\":[{\"email\":\"b@x\"}]}"));
  // Forcing deletes, telling the guests.
  ASSERT_TRUE(run(CalendarSync::_retire("ya29.drive", *calendar.event(single), true))->succeeded());
  // In the sweep an event with a guest is kept as a copy. With the last argument set to true it is
  // deleted after all, and then the guests have to hear about it, hence "all".
  EXPECT_EQ(calendar.http.requests.back().queryValue("sendUpdates"), "all");
  EXPECT_EQ(stored_json::stringOr(calendar.event(single)->member(u"status")), "cancelled");
  // Deleting what is already gone is no error; detaching it is.
  EXPECT_TRUE(
      run(CalendarSync::_appDelete("ya29.drive", parsedJson("{\"id\":\"missing\"}"), false))->succeeded());
  EXPECT_TRUE(run(CalendarSync::_detach("ya29.drive", parsedJson("{\"id\":\"missing\"}")))->failed());
  // A detach without silence keeps reminders and base.
  const QString other = calendar.add(object(
      "{\"reminders\":{\"useDefault\":true},\"extendedProperties\":{\"private\":{\"qenBase\":\"rem=1\"}}}"));
  ASSERT_TRUE(run(CalendarSync::_detach("ya29.drive", *calendar.event(other)))->succeeded());
  // Reminders and base have to be changed together or not at all. Here neither is touched: the
  // event still uses the defaults and the base is still "rem=1".
  EXPECT_EQ(gcal_model::remCanonEvent(*calendar.event(other)), "default");
  EXPECT_EQ(stored_json::stringOr(
                stored_json::memberOf(CalendarSync::_private(*calendar.event(other)), u"qenBase")),
            "rem=1");
}

TEST_F(CalendarTest, LinkTablesPerAccount) {
  CalendarLinkTable links;
  links.set("d/1", {"ev1", "s1", "https://l/1"});
  // An empty id is a valid entry. It records that the task has no event and is not to get one for
  // now, so it has to survive saving and loading.
  links.set("d/2", {"", "s2", ""});
  CalendarSync::_saveLinks("a@x", links);
  // The text is compared in full because it is the stored format. An empty url is left out, while
  // an empty id is written, since its presence carries a meaning.
  EXPECT_EQ(KV::get("qen:gcalLinks:a@x"),
            "{\"d/1\":{\"id\":\"ev1\",\"sig\":\"s1\",\"url\":\"https://l/1\"},\"d/"
            "2\":{\"id\":\"\",\"sig\":\"s2\"}}");
  const CalendarLinkTable back = CalendarSync::_loadLinks("a@x");
  EXPECT_EQ(back.keys(), links.keys());
  EXPECT_EQ(*back.find("d/1"), *links.find("d/1"));
  EXPECT_EQ(*back.find("d/2"), *links.find("d/2"));
  EXPECT_TRUE(CalendarSync::_loadLinks("b@x").isEmpty()) << "each account has its own table";

  // Damaged text gives an empty or shorter table and no error. An entry that is not an object,
  // like the 3 under "a", is skipped; a null id still makes an entry. An id of the wrong type
  // stops the reading there, so "c" is lost although it is well formed, while "a" stays.
  const struct {
    const char* stored;
    QList<QString> keys;
  } cases[] = {
      {"[]", {}},
      {"{", {}},
      {"{\"a\":3,\"b\":{\"id\":null}}", {"b"}},
      // A field of another kind ends the reading.
      {"{\"a\":{\"id\":\"1\"},\"b\":{\"id\":2},\"c\":{\"id\":\"3\"}}", {"a"}},
  };
  for (const auto& c : cases) {
    KV::set("qen:gcalLinks:c@x", QString::fromUtf8(c.stored));
    EXPECT_EQ(CalendarSync::_loadLinks("c@x").keys(), c.keys) << c.stored;
  }
  // Values that are not strings are turned into their JSON text instead of being dropped: 5
  // becomes "5" and null becomes "null". The key matters most, because it marks a task whose event
  // was already let go of.
  KV::set("qen:gcalRetired:a@x", "{\"d/1\":\"2026-01-02\",\"d/2\":5,\"d/3\":true,\"d/4\":null}");
  const CalendarRetired retired = CalendarSync::_loadRetired("a@x");
  EXPECT_EQ(CalendarSync::retiredJson(retired),
            "{\"d/1\":\"2026-01-02\",\"d/2\":\"5\",\"d/3\":\"true\",\"d/4\":\"null\"}");
}

TEST_F(CalendarTest, EventAndItemLinks) {
  // The link tables are kept per account, so looking up a url needs a stored session to know whose
  // table to read. That is also why the url is gone at the end, once the account has been cleared,
  // though the table itself was not touched.
  saveSession();
  start();
  CalendarLinkTable links;
  links.set("d/1", {"ev1", "s", "https://l/1"});
  links.set("d/2", {"", "s", ""});
  CalendarSync::_saveLinks("ada@example.com", links);
  EXPECT_EQ(CalendarSync::eventUrl("d", "1"), "https://l/1");
  EXPECT_EQ(CalendarSync::eventUrl("d", "2"), std::nullopt);
  const QString list = makeDoc("tasklist", "B");
  Repo::setGoogleLinks(list, {{"t1", GoogleLink{"bday", "ev", "", "", "", "", "https://b", 0, false}},
                              {"t2", GoogleLink{"bday", "", "", "", "", "", "https://b", 0, false}}});
  EXPECT_EQ(CalendarSync::itemUrl(list, "t1"), "https://b");
  // The link of t2 still has its url but no id, and the id decides: without an event there is
  // nothing to open.
  EXPECT_EQ(CalendarSync::itemUrl(list, "t2"), std::nullopt);
  // An empty optional removes the link of that task; the other tasks in the list keep theirs.
  Repo::setGoogleLinks(list, {{"t1", std::nullopt}});
  EXPECT_EQ(CalendarSync::itemUrl(list, "t1"), std::nullopt);
  storage_io::clearDriveAccount();
  EXPECT_EQ(CalendarSync::eventUrl("d", "1"), std::nullopt);
}

TEST_F(CalendarTest, CalendarDefaultsAreFetchedOnce) {
  startConnected();
  calendar.defaultReminders = "[{\"method\":\"email\",\"minutes\":30},{\"minutes\":\"x\"},{\"minutes\":10}]";
  const auto first = run(CalendarSync::loadCalendarDefaults());
  ASSERT_TRUE(first->succeeded());
  ASSERT_TRUE(first->value->has_value());
  // The entry whose minutes are text is dropped. The one without a method counts as a popup, which
  // this form writes without a letter, and the email gets its "e". So three entries give "10,e30".
  EXPECT_EQ(schedule::formatReminders(**first->value, false), "10,e30");
  EXPECT_EQ(CalendarSync::_calendarTz, "Europe/London");
  run(CalendarSync::loadCalendarDefaults());
  // The second call is answered from what the first one kept, so the count of requests stays at
  // one.
  EXPECT_EQ(calendar.http.requests.size(), 1);
}

// ---- the engine ----

class CalendarEngineTest : public CalendarTest {
 protected:
  void SetUp() override {
    startConnected();
    // A pass does nothing as long as the settings are not known to have been read, so without this
    // none of the tests below would see a visit.
    Repo::_markTilePrefsChecked();
    list_ = makeDoc("tasklist", "Chores");
    await(Repo::taskSetListSettings(list_, "{\"gcalSync\":true}"));
    task_ = get(Repo::taskAdd(list_, std::nullopt, false));
    await(Repo::taskSetField(list_, task_, "deadline", "2026-03-04T10:00"));
    // The sweep of a first pass is not what these tests look at.
    CalendarSync::_lastSweepMs = Clock::nowMs();
    // Replaces the work on a single list with a record of the visit. These tests are about which
    // lists a pass takes, in what order and when; the calendar sees no requests from a visit
    // unless a test's step makes one.
    CalendarSync::reconcileList = [this](QString token, QString docId, QList<TaskRow> tasks, bool listOn,
                                         CalendarLinkTable& links, QString account) -> QCoro::Task<> {
      visits.push_back(docId);
      (void)tasks;
      (void)listOn;
      (void)links;
      (void)account;
      // The visit is recorded before step runs. A test can therefore hold a pass inside a list and
      // already see that list in visits, or make the visit fail by letting step throw.
      if (step) co_await step(token, docId);
    };
    // The sync that connecting started is over before the tests start the calendar sync.
    ASSERT_TRUE(pumpUntil([] { return Repo::_state._driveGate.isDone(); }));
  }
  // Steps the manual clock. After each step the Drive work it started (the push after an edit, a poll)
  // runs to its end before time moves on, so that a change it pulls, which the calendar sync counts as
  // an edit, lands at the same time on the clock however slowly the loopback replies come.
  void advance(qint64 ms, qint64 stepMs = 500) {
    for (qint64 done = 0; done < ms; done += stepMs) {
      awaitRequests();
      // The last step is shortened to what is left, so the clock moves by exactly ms: 1200 in
      // steps of 500 goes 500, 500, 200. Tests that measure a delay depend on this.
      clock.advance(std::min(stepMs, ms - done));
      pump(10);
      ASSERT_TRUE(pumpUntil([] { return Repo::_state._driveGate.isDone(); })) << "Drive work still running";
    }
  }
  // Lets started passes run: the manual clock moves in small steps.
  void runFor(int steps = 40) {
    // The default of 40 steps moves the clock by 2 seconds; the 4 steps some tests use make 200
    // ms, enough to bring a pass into its first list.
    for (int i = 0; i < steps; ++i) advance(50, 50);
  }

  // Runs inside each visit with the token and the list's id. Left empty, a visit ends at once and
  // counts as a success.
  std::function<QCoro::Task<>(QString, QString)> step;
  QStringList visits;
  QString list_;
  QString task_;
};

TEST_F(CalendarEngineTest, APassVisitsTheListsThatNeedWork) {
  const QString idle = makeDoc("tasklist", "No dates");
  get(Repo::taskAdd(idle, std::nullopt, false));
  const QString second = makeDoc("tasklist", "Second");
  await(Repo::taskSetListSettings(second, "{\"gcalSync\":true}"));
  const QString t = get(Repo::taskAdd(second, std::nullopt, false));
  await(Repo::taskSetField(second, t, "deadline", "2026-03-05T10:00"));
  const auto outcome = pass(second);
  ASSERT_TRUE(outcome->succeeded());
  // The list asked for first comes first; a list with nothing to do costs nothing.
  EXPECT_EQ(visits, (QStringList{second, list_}));
  EXPECT_EQ(CalendarSync::lastResult.value(), "");
  // The visits are only recorded here, so any request would come from the pass itself. It must
  // decide from local data which lists need work.
  EXPECT_TRUE(calendar.http.requests.isEmpty());
}

TEST_F(CalendarEngineTest, APassWithoutDriveOrSettingsDoesNothing) {
  CalendarSync::lastResult.set("before");
  // Both are put back to the state before the settings were read, undoing what SetUp did.
  Repo::_state._tilePrefsMod.clear();
  Repo::tilePrefsChecked.set(0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pass()->succeeded());
  EXPECT_TRUE(visits.isEmpty());
  EXPECT_EQ(CalendarSync::lastResult.value(), "before");
  EXPECT_EQ(Repo::tilePrefsChecked.listenerCount(), 1) << "one settings listener however many passes";
  // Known settings start one sync.
  Repo::_markTilePrefsChecked();
  runFor();
  EXPECT_EQ(visits, QStringList{list_});
  // The listener removes itself once it has started its sync. If it stayed, each later change of
  // the settings would start another.
  EXPECT_EQ(Repo::tilePrefsChecked.listenerCount(), 0);
}

TEST_F(CalendarEngineTest, RequestsDuringAPassCauseOneMorePass) {
  bool hold = true;
  // Keeps the visit open until hold is cleared. It waits on the manual clock, so clearing hold is
  // not enough: the test has to move time on with runFor before the pass continues.
  step = [&](QString, QString) -> QCoro::Task<> {
    while (hold) co_await Clock::delay(10);
  };
  auto first = watch(CalendarSync::syncNow());
  runFor(4);
  ASSERT_EQ(visits.size(), 1);
  auto a = watch(CalendarSync::syncNow());
  auto b = watch(CalendarSync::syncNow());
  auto c = watch(CalendarSync::syncNow());
  hold = false;
  runFor();
  // The three requests share the one pass that follows, and each of them ends with it. One visit
  // from the held pass and one from the shared pass make the two below; a pass for each request
  // would make four.
  EXPECT_TRUE(first->done && a->done && b->done && c->done);
  EXPECT_EQ(visits.size(), 2);
}

TEST_F(CalendarEngineTest, AListAskedForCutsTheRunningPassShort) {
  const QString other = makeDoc("tasklist", "Other");
  await(Repo::taskSetListSettings(other, "{\"gcalSync\":true}"));
  const QString t = get(Repo::taskAdd(other, std::nullopt, false));
  await(Repo::taskSetField(other, t, "deadline", "2026-03-05T10:00"));
  bool hold = true;
  step = [&](QString, QString) -> QCoro::Task<> {
    while (hold) co_await Clock::delay(10);
  };
  // The pass is asked to begin with list_, so that it is held there while the other list has not
  // had its turn.
  auto first = watch(CalendarSync::syncNow(list_));
  runFor(4);
  ASSERT_EQ(visits, QStringList{list_});
  auto asked = watch(CalendarSync::syncNow(other));
  hold = false;
  runFor();
  ASSERT_TRUE(asked->done && first->done);
  // The cut pass never reached the other list; the next one starts with it.
  EXPECT_EQ(visits, (QStringList{list_, other, list_}));
}

TEST_F(CalendarEngineTest, FailuresEndInTheirResultTexts) {
  const QString second = makeDoc("tasklist", "Second");
  await(Repo::taskSetListSettings(second, "{\"gcalSync\":true}"));
  const QString t = get(Repo::taskAdd(second, std::nullopt, false));
  await(Repo::taskSetField(second, t, "deadline", "2026-03-05T10:00"));
  // Only the second list makes a request; it is visited after the first.
  step = [second](QString token, QString docId) -> QCoro::Task<> {
    // The first list ends without an error in each case, so the result below has to come from the
    // second list. It also shows that one list's failure does not depend on the order of the
    // others.
    if (docId == second) co_await CalendarSync::_req(token, "GET", CalendarSync::eventsUrl());
  };
  CalendarRetired retired;
  // A mark for a list this device does not visit. It shows when marks are cleared up: not after a
  // failed pass, which may not have seen everything, but after a clean one.
  retired.set("elsewhere/x", "1");
  CalendarSync::_saveRetired("ada@example.com", retired);
  const struct {
    int status;
    const char* body;
    QString result;
    bool reconnect;
    bool setup;
  } cases[] = {
      {500, "down", "Sync failed for \"Second\": Bad state: calendar GET 500: down", false, false},
      {403, "insufficientPermissions", "Calendar permission missing from this sign-in.", true, false},
      // The first list synced without an error in this pass: the reconnect prompt goes.
      {403, "accessNotConfigured", "Calendar API disabled in the app's Cloud project.", false, true},
      // The same token again from the repository: no retry, the pass ends.
      {401, "{}", "Google rejected the session token — will retry next pass.", false, false},
  };
  // The cases build on one another, since needsReconnect and setupIssue carry over between passes.
  // The second case sets the first of these and the third clears it; the third sets the other and
  // the fourth clears that.
  for (const auto& c : cases) {
    visits.clear();
    answerWith(c.status, QString::fromUtf8(c.body));
    ASSERT_TRUE(pass(list_)->succeeded());
    EXPECT_EQ(CalendarSync::lastResult.value(), c.result);
    EXPECT_EQ(visits, (QStringList{list_, second})) << c.status;
    EXPECT_EQ(CalendarSync::needsReconnect.value(), c.reconnect) << c.body;
    EXPECT_EQ(CalendarSync::setupIssue.value().has_value(), c.setup) << c.body;
    if (c.setup) {
      EXPECT_TRUE(CalendarSync::setupIssue.value()->startsWith("Google Calendar is switched off"));
    }
  }
  // The log names the list by its id, while the result shown to the user names it by its title.
  EXPECT_TRUE(log.contains("calendar sync failed for " + second + ": Bad state: calendar GET 500: down"));
  // Marks of lists that were not visited outlive passes that did not end well.
  EXPECT_TRUE(CalendarSync::_loadRetired("ada@example.com").contains("elsewhere/x"));
  // A clean pass drops those marks.
  calendar.intercept = {};
  ASSERT_TRUE(pass()->succeeded());
  EXPECT_EQ(CalendarSync::lastResult.value(), "");
  EXPECT_FALSE(CalendarSync::_loadRetired("ada@example.com").contains("elsewhere/x"));
  // The task data is untouched by any of it.
  EXPECT_EQ(get(Repo::taskField(list_, task_, "deadline")), "2026-03-04T10:00");
}

class NoTokenEngine : public DriveSyncEngine {
 public:
  // Stands for a session that exists but has no token to give. An empty value is an answer and not
  // an error, so the pass has to handle it itself.
  QCoro::Task<std::optional<QString>> accessToken() override { co_return std::nullopt; }
};

TEST_F(CalendarEngineTest, WithoutATokenThePassEnds) {
  Repo::_syncEngine = std::make_shared<NoTokenEngine>();
  // Without a time for the last sweep, one is due in this pass. The missing token has to end the
  // pass before that time is noted, or the sweep would be put off though it did not take place.
  CalendarSync::_lastSweepMs.reset();
  ASSERT_TRUE(pass()->succeeded());
  EXPECT_TRUE(visits.isEmpty());
  EXPECT_EQ(CalendarSync::lastResult.value(), "No Google access token (session needs a reconnect).");
  EXPECT_FALSE(CalendarSync::_lastSweepMs) << "a sweep without a token is not counted";
}

TEST_F(CalendarEngineTest, StartSyncsAtOnceThenOnTimersEditsAndResume) {
  CalendarSync::start();
  runFor(4);
  ASSERT_EQ(visits.size(), 1);
  // Edits at 0, 3 and 6 s: one sync 8 s after the last.
  for (int i = 0; i < 3; ++i) {
    Repo::_touch(list_);
    advance(3000, 500);
  }
  // 9 seconds have passed since the first edit. If the first edit's delay of 8 seconds still
  // counted, a sync would have run by now, so this shows that each edit starts the wait anew.
  EXPECT_EQ(visits.size(), 1);
  // The last edit was made at 6 s and the loop ended at 9 s, so 3000 ms of its delay are over.
  // This step goes to 7500 ms after the edit, just short of 8000; the 1000 ms after it go past
  // that.
  advance(8000 - 3000 - 500, 500);
  EXPECT_EQ(visits.size(), 1);
  advance(1000, 500);
  EXPECT_EQ(visits.size(), 2);
  // Back in the foreground: 1 s later.
  AppEnv::_didChangeState(AppLifecycle::resumed);
  advance(1000, 500);
  EXPECT_EQ(visits.size(), 3);
  // One full period brings exactly one more pass, so the earlier syncs for edits and resume have
  // left no second timer running.
  advance(CalendarSync::kPeriodMs, 1000);
  EXPECT_EQ(visits.size(), 4);
}

}  // namespace

// ---- a list's tasks and their events, through whole passes ----

class CalendarTasksTest : public CalendarTest {
 protected:
  // Unlike the engine tests, this leaves reconcileList alone, so passes do their real work against
  // the fake calendar. The sweep is marked as just done, which keeps its requests out of the calls
  // the tests count.
  void SetUp() override {
    startConnected();
    Repo::_markTilePrefsChecked();
    CalendarSync::_lastSweepMs = Clock::nowMs();
    list_ = makeDoc("tasklist", "Chores");
    await(Repo::taskSetListSettings(list_, "{\"gcalSync\":true}"));
    task_ = get(Repo::taskAdd(list_, std::nullopt, false));
    set("title", "Dentist");
    set("deadline", "2026-03-04T10:00");
  }
  void set(const char* name, const QString& value) { await(Repo::taskSetField(list_, task_, name, value)); }
  QString field(const char* name) {
    for (const TaskRow& t : get(Repo::loadTasks(list_)))
      if (t.id == task_) return t.fields.value(QString::fromLatin1(name));
    // A text no field would hold, so that a missing task does not pass for a task whose field is
    // empty.
    return "<no task>";
  }
  // Derives the id the way the sync does, from account, list, task and generation, so that the
  // tests can look up an event without going through the link table.
  QString stable(int generation = 0) { return CalendarSync::stableEventId(kEmail, list_, task_, generation); }
  std::optional<CalendarEventLink> link() {
    const CalendarLinkTable links = CalendarSync::_loadLinks(kEmail);
    const CalendarEventLink* entry = links.find(list_ + u'/' + task_);
    // Returns a copy, because the entry belongs to the table loaded here, which ends with this
    // function. No value means there is no entry; an entry with an empty id is something else, a
    // task whose event was declined.
    return entry ? std::optional(*entry) : std::nullopt;
  }
  QString eventText(const QString& id, const char* name) {
    const Value* event = calendar.event(id);
    return event ? stored_json::stringOr(event->member(QString::fromLatin1(name))) : QStringLiteral("<none>");
  }
  // The calls of a pass that change the calendar.
  QStringList passWrites() {
    // Earlier requests are dropped first, so the result holds the calls of this pass alone. An
    // empty list means that the pass at most read from the calendar.
    calendar.http.requests.clear();
    EXPECT_TRUE(pass()->succeeded()) << CalendarSync::lastResult.value().toStdString();
    QStringList out;
    for (const QString& call : calendar.calls())
      if (!call.startsWith("GET")) out.push_back(call);
    return out;
  }
  // An edit made in the calendar by the user.
  void editInCalendar(const QString& id, const char* patch) {
    // The patch goes straight to the API and does not touch the event's stored base. The next pass
    // compares event and base, finds them different and takes that as the user's change.
    ASSERT_TRUE(run(CalendarSync::_req("ya29.drive", "PATCH", CalendarSync::eventsUrl() + u'/' + id,
                                       parsedJson(patch)))
                    ->succeeded());
  }

  QString list_;
  QString task_;
};

TEST_F(CalendarTasksTest, ALinkedTaskGetsItsEventAndChangesFlowBothWays) {
  const QString events = "/calendar/v3/calendars/primary/events";
  EXPECT_EQ(passWrites(), QStringList{"POST " + events});
  ASSERT_TRUE(calendar.event(stable()));
  EXPECT_EQ(eventText(stable(), "summary"), "Dentist");
  ASSERT_TRUE(link());
  EXPECT_EQ(link()->id, stable());
  EXPECT_EQ(link()->url, eventText(stable(), "htmlLink"));
  EXPECT_TRUE(passWrites().isEmpty()) << "nothing changed: the listing is all";

  editInCalendar(stable(), "{\"summary\":\"Dentist at 10\",\"location\":\" Main St \"}");
  // The values flow from the event to the task, but a write is still needed: the base has to match
  // the new values, or the next pass would see the same difference again.
  EXPECT_EQ(passWrites(), QStringList{"PUT " + events + "/" + stable()}) << "the new base is stored";
  EXPECT_EQ(field("title"), "Dentist at 10");
  // The blanks around the location are removed on the way into the task.
  EXPECT_EQ(field("location"), "Main St");

  set("title", "Dentist moved");
  set("deadline", "2026-03-05T11:00");
  EXPECT_EQ(passWrites(), QStringList{"PUT " + events + "/" + stable()});
  EXPECT_EQ(eventText(stable(), "summary"), "Dentist moved");
  const Value* start = calendar.event(stable())->member(u"start");
  // The deadline is local time while the event holds the same instant in UTC with milliseconds, so
  // the expected text is worked out in the same way.
  EXPECT_EQ(stored_json::stringOr(start->member(u"dateTime")),
            schedule::localDateTime(QDate(2026, 3, 5), 11).toUTC().toString(Qt::ISODateWithMs));
  EXPECT_EQ(field("title"), "Dentist moved") << "the task's own change is not pulled back";
  EXPECT_TRUE(passWrites().isEmpty());
}

TEST_F(CalendarTasksTest, AnEventTheUserDeletedStaysDeletedUntilTheTaskChanges) {
  passWrites();
  // Deleted directly, without the mark qenGone that the app leaves on its own deletions. The
  // missing mark is what makes this a deletion by the user, one the sync has to respect.
  ASSERT_TRUE(run(CalendarSync::_req("ya29.drive", "DELETE", CalendarSync::eventsUrl() + u'/' + stable()))
                  ->succeeded());
  EXPECT_EQ(passWrites().size(), 1) << "the create finds the deleted event and declines";
  EXPECT_TRUE(passWrites().isEmpty()) << "then the declined link costs nothing";
  ASSERT_TRUE(link());
  // The entry stays with an empty id instead of being removed. Without it the task would look new,
  // and each pass would try to create its event again.
  EXPECT_EQ(link()->id, "");
  EXPECT_EQ(eventText(stable(), "status"), "cancelled");

  set("title", "Dentist, rebooked");
  passWrites();
  EXPECT_EQ(eventText(stable(), "status"), "confirmed") << "revived under the same id";
  EXPECT_EQ(eventText(stable(), "summary"), "Dentist, rebooked");
  EXPECT_EQ(link()->id, stable());
}

TEST_F(CalendarTasksTest, CompletedAndRemovedTasksLetGoOfTheirEvents) {
  const QString other = get(Repo::taskAdd(list_, std::nullopt, false));
  await(Repo::taskSetField(list_, other, "deadline", "2026-03-06T09:00"));
  passWrites();
  const QString otherId = CalendarSync::stableEventId(kEmail, list_, other);
  ASSERT_TRUE(calendar.event(otherId));

  // Two ways for a task to need no event any more: it is done, or it no longer exists. Both have
  // to end with the event deleted and the link dropped.
  await(Repo::taskSetCompleted(list_, task_, true));
  await(Repo::taskRemove(list_, other));
  passWrites();
  EXPECT_EQ(eventText(stable(), "status"), "cancelled");
  EXPECT_EQ(stored_json::stringOr(
                CalendarSync::_private(*calendar.event(stable())).empty()
                    ? nullptr
                    : stored_json::memberOf(CalendarSync::_private(*calendar.event(stable())), u"qenGone")),
            "1");
  EXPECT_EQ(eventText(otherId, "status"), "cancelled");
  EXPECT_FALSE(link());
  EXPECT_TRUE(CalendarSync::_loadLinks(kEmail).isEmpty());
  // The completed task is still in its list, so the link's absence alone would not tell that its
  // event was dealt with. This mark does, and the check below shows that the next pass no longer
  // touches the event.
  EXPECT_TRUE(CalendarSync::_loadRetired(kEmail).contains(list_ + u'/' + task_));
  calendar.http.requests.clear();
  ASSERT_TRUE(pass()->succeeded());
  for (const QString& call : calendar.calls()) EXPECT_FALSE(call.contains(stable())) << call.toStdString();
}

TEST_F(CalendarTasksTest, ASeriesWhoseRepeatIsRemovedBecomesASingleEventUnderTheNextId) {
  set("repeat", "weekly");
  passWrites();
  ASSERT_FALSE(calendar.event(stable())->member(u"recurrence") == nullptr);
  set("repeat", "");
  passWrites();
  // The series is not changed into a single event. It is deleted, and since it still occupies its
  // id, the single event is made under generation 1; the link then follows to the new id.
  EXPECT_EQ(eventText(stable(), "status"), "cancelled");
  ASSERT_TRUE(calendar.event(stable(1)));
  EXPECT_EQ(calendar.event(stable(1))->member(u"recurrence"), nullptr);
  EXPECT_EQ(link()->id, stable(1));
}

// The fields the schedule dialog stores for a meeting every Monday and Thursday in another zone with a
// notification 10 minutes before: its event, then the event moved in the calendar and the task after it.
TEST_F(CalendarTasksTest, AWeeklyScheduleInAnotherZoneBecomesItsEventAndFollowsTheEventWhenMoved) {
  set("deadline", "2026-03-05T10:00");  // a Thursday
  set("rstart", "2026-03-05T10:00");
  set("repeat", "RRULE:FREQ=WEEKLY;BYDAY=MO,TH");
  set("reminder", "10");
  set("tz", "America/New_York");
  EXPECT_EQ(passWrites(), QStringList{"POST /calendar/v3/calendars/primary/events"});
  const Value* event = calendar.event(stable());
  ASSERT_TRUE(event);
  QStringList recurrence;
  // A missing or malformed recurrence leaves the list empty, so that the comparison fails with a
  // readable message and the test does not crash.
  if (const Value* lines = event->member(u"recurrence"); lines && lines->asArray())
    for (const Value& line : *lines->asArray()) recurrence.push_back(stored_json::stringOr(&line));
  EXPECT_EQ(recurrence, QStringList{"RRULE:FREQ=WEEKLY;BYDAY=MO,TH"});
  for (const char16_t* end : {u"start", u"end"}) {
    ASSERT_TRUE(event->member(end));
    EXPECT_EQ(stored_json::stringOr(event->member(end)->member(u"timeZone")), "America/New_York");
  }
  // The zone goes into timeZone only and does not shift the time: the start is still the instant
  // of the task's local 10:00.
  EXPECT_EQ(stored_json::stringOr(event->member(u"start")->member(u"dateTime")),
            schedule::localDateTime(QDate(2026, 3, 5), 10).toUTC().toString(Qt::ISODateWithMs));
  EXPECT_EQ(gcal_model::remCanonEvent(*event), "p10") << "one popup 10 minutes before, not the defaults";

  // The user drags the series to Monday 9 March at 09:30 in the calendar.
  const QString moved = schedule::localDateTime(QDate(2026, 3, 9), 9, 30).toUTC().toString(Qt::ISODateWithMs);
  // Start and end are moved to the same instant in one patch, so the event does not pass through a
  // state in which it ends before it starts.
  const QString at = "{\"dateTime\":\"" + moved + "\",\"timeZone\":\"America/New_York\"}";
  editInCalendar(stable(), ("{\"start\":" + at + ",\"end\":" + at + "}").toUtf8().constData());
  passWrites();
  // The move changes the start of the series as well as the deadline. The rule stays as it is,
  // since the new day, a Monday, is already one of its days. Pulled times are written with seconds
  // and milliseconds, unlike the shorter form the test stored.
  const struct {
    const char* name;
    QString value;
  } expected[] = {
      {"rstart", "2026-03-09T09:30:00.000"},
      {"deadline", "2026-03-09T09:30:00.000"},
      {"repeat", "RRULE:FREQ=WEEKLY;BYDAY=MO,TH"},
      {"reminder", "10"},
      {"tz", "America/New_York"},
  };
  for (const auto& e : expected) EXPECT_EQ(field(e.name), e.value) << e.name;
  EXPECT_TRUE(passWrites().isEmpty()) << "task and event agree";

  // Pending changes are written out before the restart, so the second round of checks reads what
  // was stored and not what was in memory.
  await(Repo::flush());
  restart();
  for (const auto& e : expected) EXPECT_EQ(field(e.name), e.value) << e.name << " after a reopen";
}

// Turns the task into an all-day yearly birthday. Its link to the calendar is then kept with the
// list's Google links in the repository and not in the link table of the other tasks, so
// birthdayLink takes the place of link here.
class CalendarBirthdaysTest : public CalendarTasksTest {
 protected:
  void SetUp() override {
    CalendarTasksTest::SetUp();
    set("title", "Ada Lovelace");
    set("gkind", "bday");
    set("deadline", "2026-12-10");
    set("allDay", "1");
    set("repeat", "yearly");
  }
  std::optional<GoogleLink> birthdayLink() {
    const GoogleLinks links = Repo::googleLinks(list_);
    const GoogleLink* link = links.find(task_);
    // An entry marked as gone counts as no link. As in link, a copy is returned because the table
    // is local to this function.
    return link && !link->gone ? std::optional(*link) : std::nullopt;
  }
};

TEST_F(CalendarBirthdaysTest, AContactsBirthdayIsLinkedAndKeepsItsDate) {
  // The contact's event differs from the task in the case of the name and in the year, 1815
  // against 2026. It has to be recognised all the same, by name and by month and day. The end date
  // is exclusive, so the 11th still makes it a single day.
  const QString contact = calendar.add(
      object("{\"eventType\":\"birthday\",\"summary\":\"ada lovelace\",\"start\":{\"date\":\"1815-12-10\"},"
             "\"end\":{\"date\":\"1815-12-11\"},\"recurrence\":[\"RRULE:FREQ=YEARLY\"],"
             "\"birthdayProperties\":{\"type\":\"birthday\",\"contact\":\"people/c1\"}}"));
  const QStringList writes = passWrites();
  // Other writes are allowed at this point; what must not happen is a create.
  for (const QString& call : writes) EXPECT_FALSE(call.startsWith("POST")) << "no second birthday is made";
  ASSERT_TRUE(birthdayLink());
  EXPECT_EQ(birthdayLink()->id, contact);
  EXPECT_EQ(field("rstart").left(10), "1815-12-10") << "the contact's date wins";
  EXPECT_EQ(stored_json::stringOr(calendar.event(contact)->member(u"start")->member(u"date")), "1815-12-10");
  EXPECT_TRUE(passWrites().isEmpty()) << "agreed values write nothing";
}

TEST_F(CalendarBirthdaysTest, ANewBirthdayIsMadeSuppressedWhenDeletedAndRemovedWhenDone) {
  passWrites();
  ASSERT_TRUE(birthdayLink());
  const QString id = birthdayLink()->id;
  ASSERT_TRUE(calendar.event(id));
  EXPECT_EQ(stored_json::stringOr(calendar.event(id)->member(u"eventType")), "birthday");
  EXPECT_EQ(eventText(id, "summary"), "Ada Lovelace");

  ASSERT_TRUE(
      run(CalendarSync::_req("ya29.drive", "DELETE", CalendarSync::eventsUrl() + u'/' + id))->succeeded());
  passWrites();
  ASSERT_TRUE(birthdayLink());
  EXPECT_EQ(birthdayLink()->id, "");
  // The link stays, without an id but with sup filled in. That is what holds back a new event
  // while the task is unchanged; a changed title lifts it, as the steps below show.
  EXPECT_FALSE(birthdayLink()->sup.isEmpty());
  EXPECT_TRUE(passWrites().isEmpty()) << "stays deleted while the task is unchanged";

  set("title", "Ada King");
  passWrites();
  ASSERT_TRUE(birthdayLink());
  const QString made = birthdayLink()->id;
  ASSERT_FALSE(made.isEmpty());
  EXPECT_EQ(eventText(made, "summary"), "Ada King");

  await(Repo::taskSetCompleted(list_, task_, true));
  passWrites();
  EXPECT_EQ(eventText(made, "status"), "cancelled");
  EXPECT_FALSE(birthdayLink());
}

TEST_F(CalendarBirthdaysTest, MovingOffTheLeapDayMakesANewEvent) {
  set("deadline", "2028-02-29");
  passWrites();
  const QString leap = birthdayLink()->id;
  // A plain yearly rule starting on 29 February would match leap years alone. The last day of
  // February, written as BYMONTHDAY=-1, exists each year: the 28th or the 29th.
  EXPECT_EQ(calendar.event(leap)->member(u"recurrence")->asArray()->front().asString()->toStdString(),
            "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1");
  set("deadline", "2028-03-01");
  passWrites();
  // The first of March needs the plain yearly rule, so the old event is not moved. It is deleted
  // and another one is made, and the link has to point to the new id.
  EXPECT_EQ(eventText(leap, "status"), "cancelled");
  const QString next = birthdayLink()->id;
  ASSERT_NE(next, leap);
  EXPECT_EQ(calendar.event(next)->member(u"recurrence")->asArray()->front().asString()->toStdString(),
            "RRULE:FREQ=YEARLY");
}
