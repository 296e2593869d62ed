/*
 * Runs DriveAuth's Google sign-in, token refresh, account lookup and sign-out against a fake
 * Google and token broker, with a fake browser that either follows the consent URL or stops there
 * so that the test can play its part. The fixture points DriveAuth's static settings at the fakes
 * and keeps credentials in memory, so a test can compare what a session holds, what was stored and
 * which requests went out. Timeouts and expiries follow a clock that the tests advance by hand,
 * while socket traffic is real and is awaited by polling a condition. Log messages land in one
 * shared list, read both to look for tokens in it and to count failed broker attempts. A derived
 * fixture starts from a nearly expired session for the refresh tests.
 */
#include "drive/drive_auth_io.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/socket.h>
#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include "endless_replies.h"
#include "fake_google_oauth.h"
#include "memory_credentials.h"
#include "platform/credentials.h"
#include "platform/kv_io.h"
#include "platform/storage_io.h"
#include "service_test.h"
#include "until.h"

namespace {

using fakes::finish;

// A Qt message handler is a plain function and cannot reach a fixture, so the list lives at
// namespace scope. The fixture constructor empties it, which keeps the counts of one test out of
// the next.
QStringList logged;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message) { logged.append(message); }

// The default member initialisers run before the constructor body, so vault and google exist when
// the body uses them. auth is also built by then; it still meets the fakes because the settings
// and the browser are static and not held by the object.
class DriveAuthTest : public ServiceTest {
 protected:
  DriveAuthTest() {
    // The outcome is checked without running the event loop in between, so both initialisations
    // have to complete before watch returns.
    EXPECT_TRUE(watch(KV::init())->succeeded());
    EXPECT_TRUE(
        watch(storage_io::initCredentials(std::make_unique<MemoryCredentialBackend>(vault)))->succeeded());
    DriveAuth::settings() = google.settings();
    auto owned = std::make_unique<FakeBrowser>();
    // Taken before the move, which leaves owned null. DriveAuth owns the browser from then on, so
    // this pointer is only for use while that browser stays installed.
    browser = owned.get();
    DriveAuth::setBrowser(std::move(owned));
    logged.clear();
    // Qt returns the handler that was active before, and the destructor puts it back.
    previousHandler = qInstallMessageHandler(keepMessage);
  }
  ~DriveAuthTest() override {
    // Done first, so that anything logged during the reset goes to the former handler and not into
    // the list.
    qInstallMessageHandler(previousHandler);
    DriveAuth::resetForTests();
  }

  // Starts an interactive sign-in whose browser stops on the consent page;
  // the test then plays the browser's part.
  std::shared_ptr<TaskOutcome<QString>> startWithoutBrowser() {
    browser->follow = false;
    auto outcome = watch(auth.signIn());
    // consent() reads the first opened URL, so returning earlier would give empty parameters. The
    // wait ends at once if a URL is already there: a test that starts a second sign-in must clear
    // the list first.
    until([&] { return !browser->opened.isEmpty(); });
    return outcome;
  }
  // value(0) gives an empty URL when nothing was opened, so a lookup then yields an empty string
  // instead of an out-of-range access.
  QUrlQuery consentQuery() const { return QUrlQuery(browser->opened.value(0)); }
  QString consent(const QString& name) const {
    // Full decoding turns a redirect such as http%3A%2F%2Flocalhost back into plain text, so that
    // it can be compared or opened directly.
    return consentQuery().queryItemValue(name, QUrl::FullyDecoded);
  }
  // A request to the loopback listener as the browser would send it.
  void visitListener(const QString& query) {
    // The page arrives later, so the wait is for the count to grow past its value before the
    // visit. A refused connection is recorded too, as a page with status 0, which lets the same
    // helper show that the listener is closed. The redirect URI ends in a slash, so the argument
    // may be a path or a query.
    const qsizetype before = browser->pages->size();
    browser->visit(QUrl(consent(QStringLiteral("redirect_uri")) + query));
    until([&] { return browser->pages->size() > before; });
  }

  // Tests call this before looking at the vault, so that pending credential writes have finished.
  // A failed ASSERT leaves only this helper, and the calling test goes on.
  void saved() { ASSERT_TRUE(finish(Credentials::flush())->succeeded()); }

  // The backend gets the same state object through a shared pointer, so its writes can be read
  // here without going through Credentials.
  std::shared_ptr<MemoryCredentialState> vault = std::make_shared<MemoryCredentialState>();
  FakeGoogleOAuth google;
  FakeBrowser* browser = nullptr;
  DriveAuth auth{QStringLiteral("client-1")};
  QtMessageHandler previousHandler = nullptr;
};

TEST_F(DriveAuthTest, BrowserSignInExchangesTheCodeWithItsVerifierAndKeepsTheTokensInTheCredentialStore) {
  const auto outcome = finish(auth.signIn());
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);

  const QString token = *outcome->value;
  EXPECT_TRUE(google.liveAccessTokens.contains(token));
  EXPECT_EQ(auth.accessToken, token);
  // The reply's lifetime of 3599 seconds times 1000. The equality is exact because nothing has
  // moved the clock since the sign-in began.
  EXPECT_EQ(auth.expiresAt, clock.wallMs() + 3'599'000);
  ASSERT_TRUE(auth.refreshToken);
  EXPECT_TRUE(google.liveRefreshTokens.contains(*auth.refreshToken));
  saved();
  // One entry holds both the token and its expiry, parted by a line feed: a token T that expires
  // at 5000 is stored as T, a line feed and 5000. Changing this form would break the reading of
  // entries already saved.
  EXPECT_EQ(vault->entries.value("qen:driveToken"), token + '\n' + QString::number(*auth.expiresAt));
  EXPECT_EQ(vault->entries.value("qen:driveRefreshToken"), *auth.refreshToken);
  EXPECT_EQ(KV::get("qen:driveScopes"), DriveAuth::kScopes.join(u' '));
  // The granted scopes may go to the general key-value store, but the access token must not turn
  // up under any of its keys.
  for (const QString& key : KV::keys()) EXPECT_FALSE(KV::get(key)->contains(token)) << key.toStdString();

  // The request to Google, parameter by parameter.
  QStringList names;
  // Names are compared as a list in URL order, so an added, dropped or moved parameter fails here.
  // login_hint is absent because no address was given.
  for (const auto& [name, value] : consentQuery().queryItems()) names.append(name);
  EXPECT_EQ(names,
            QStringList({"response_type", "client_id", "redirect_uri", "scope", "access_type", "prompt",
                         "include_granted_scopes", "state", "code_challenge", "code_challenge_method"}));
  const QString redirect = consent("redirect_uri");
  EXPECT_TRUE(QRegularExpression("^http://localhost:\\d+/$").match(redirect).hasMatch())
      << redirect.toStdString();
  EXPECT_EQ(consent("client_id"), "client-1");
  EXPECT_EQ(
      consent("scope"),
      "https://www.googleapis.com/auth/drive.file https://www.googleapis.com/auth/calendar.events "
      "https://www.googleapis.com/auth/userinfo.email https://www.googleapis.com/auth/userinfo.profile");
  EXPECT_EQ(consent("access_type"), "offline");
  EXPECT_EQ(consent("prompt"), "consent");
  EXPECT_EQ(consent("state").size(), 32);
  // A SHA-256 digest has 256 bits; at 6 bits a character, unpadded base64url needs 42.67, rounded
  // up to 43.
  EXPECT_EQ(consent("code_challenge").size(), 43);
  EXPECT_EQ(consent("code_challenge_method"), "S256");

  // The exchange went to the primary broker with the same redirect URI and
  // the verifier behind the challenge (the fake refuses any other).
  const auto exchanges = google.requestsTo("/primary/api/oauth/token");
  ASSERT_EQ(exchanges.size(), 1);
  EXPECT_EQ(exchanges[0].header("Content-Type"), "application/json");
  const auto body = stored_json::parse(QString::fromUtf8(exchanges[0].body));
  ASSERT_TRUE(body);
  EXPECT_EQ(stored_json::stringOr(body->member(u"redirect_uri")), redirect);
  const QString verifier = stored_json::stringOr(body->member(u"code_verifier"));
  EXPECT_EQ(verifier.size(), 64);
  // Hashing the verifier from the exchange must give the challenge that the consent URL carried,
  // which ties the two requests to one sign-in.
  EXPECT_EQ(DriveAuth::codeChallenge(verifier), consent("code_challenge"));

  // The browser was shown the page, and the listener is closed afterwards. The browser reads the page on
  // a network thread of its own, so the sign-in may be done before the browser has it.
  ASSERT_TRUE(until([&] { return !browser->pages->isEmpty(); }));
  ASSERT_EQ(browser->pages->size(), 1);
  EXPECT_EQ(browser->pages->at(0).first, 200);
  EXPECT_TRUE(browser->pages->at(0).second.contains("<title>Signed in</title>"));
  EXPECT_TRUE(browser->pages->at(0).second.contains("You can close this tab and return to Marrowleaf."));
  visitListener(QStringLiteral("?state=x"));
  EXPECT_EQ(browser->pages->last().first, 0);  // connection refused
  // The collected log covers the whole sign-in, as the handler was installed before it began.
  for (const QString& line : logged) EXPECT_FALSE(line.contains(token)) << line.toStdString();
}

TEST_F(DriveAuthTest, EachSignInDrawsItsOwnStateAndVerifier) {
  ASSERT_TRUE(finish(auth.signIn())->succeeded());
  // The first argument asks for a silent sign-in, so false keeps this one interactive; the second
  // is the address to suggest to Google.
  ASSERT_TRUE(finish(auth.signIn(false, QStringLiteral("ada@example.com")))->succeeded());
  ASSERT_EQ(browser->opened.size(), 2);
  const QUrlQuery first(browser->opened[0]);
  const QUrlQuery second(browser->opened[1]);
  EXPECT_NE(first.queryItemValue("state"), second.queryItemValue("state"));
  EXPECT_NE(first.queryItemValue("code_challenge"), second.queryItemValue("code_challenge"));
  EXPECT_FALSE(first.hasQueryItem("login_hint"));
  // The hint is appended after the fixed parameters, and only when an address was passed.
  EXPECT_EQ(second.queryItems().last().first, "login_hint");
  EXPECT_EQ(second.queryItemValue("login_hint", QUrl::FullyDecoded), "ada@example.com");
}

TEST_F(DriveAuthTest, RequestsWithoutTheStateGetAnEmptyPageAndRestartTheWait) {
  const auto outcome = startWithoutBrowser();
  // Just inside the five-minute wait. Together with the second advance 598 seconds pass, so the
  // sign-in can only still be pending if a request in between started the wait again.
  clock.advance(299'000);
  // Three ways to miss the state: no query at all, a wrong state, and a code with no state. None
  // of them may end the sign-in, whether or not a code comes along.
  visitListener(QStringLiteral("favicon.ico"));
  visitListener(QStringLiteral("?code=attacker&state=forged"));
  visitListener(QStringLiteral("?code=attacker"));
  for (const auto& [status, page] : *browser->pages) {
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(page.isEmpty());
  }
  clock.advance(299'000);
  EXPECT_FALSE(outcome->done);

  // The real redirect, which carries the right state, must still be accepted after the stray
  // requests.
  browser->visit(browser->opened[0]);  // the user goes on to consent
  until([&] { return outcome->done; });
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  const auto exchanges = google.requestsTo("/primary/api/oauth/token");
  ASSERT_EQ(exchanges.size(), 1);
  EXPECT_FALSE(exchanges[0].body.contains("attacker"));
}

// Heap bytes in use, mapped blocks included.
qint64 heapInUse() {
  // mallinfo2 is a glibc call whose fields are size_t, so large heaps do not wrap as they do in
  // the int fields of mallinfo. Large blocks that malloc maps separately are counted in hblkhd,
  // not in uordblks, hence the sum.
  const struct mallinfo2 info = mallinfo2();
  return qint64(info.uordblks + info.hblkhd);
}

// Each round, a socket sends half a head that carries the sign-in's own
// state and a planted code and goes away; then another sends a whole request
// without the state. Were the first head kept, the second socket, made at the
// address the first had (as happens again and again here), would end the
// sign-in with the planted code; and each head not met again stays held.
TEST_F(DriveAuthTest, ABrowserThatLeavesMidRequestLeavesNothingForTheNextOne) {
  const auto outcome = startWithoutBrowser();
  const QUrl listener(consent(QStringLiteral("redirect_uri")));
  // The text ends after a header line, without the blank line that would finish the head, so the
  // listener keeps waiting for more. The 60 KiB of padding makes a head that stays held stand out
  // in the heap figures.
  const QByteArray half =
      "GET /?state=" + QUrl::toPercentEncoding(consent(QStringLiteral("state"))) +
      "&code=left-behind HTTP/1.1\r\nHost: localhost\r\nX-Pad: " + QByteArray(60 * 1024, 'p') + "\r\n";
  // A complete request with a wrong state: it gets an answer but must not end the sign-in.
  const QByteArray probe = "GET /?state=probe HTTP/1.1\r\nHost: localhost\r\n\r\n";
  // Sends bytes and waits for the listener to end the connection; a half
  // head is ended by this side's end of sending, which the listener sees
  // only after all that came before it.
  const auto send = [&](const QByteArray& bytes, bool endSending) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(listener.port()));
    // Refused, too, once a sign-in has ended.
    until([&] {
      return socket.state() == QAbstractSocket::ConnectedState ||
             socket.state() == QAbstractSocket::UnconnectedState;
    });
    // Once a sign-in has ended the connection is refused, and this fails at once instead of
    // writing to a dead socket.
    ASSERT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    socket.write(bytes);
    ASSERT_TRUE(until([&] { return socket.bytesToWrite() == 0; }));
    // The listener may already have closed the connection, and then there is no descriptor left to
    // shut down.
    if (endSending && socket.state() == QAbstractSocket::ConnectedState) {
      // Ends only the sending direction, so this socket can still notice when the listener closes
      // its side.
      ASSERT_EQ(::shutdown(int(socket.socketDescriptor()), SHUT_WR), 0);
    }
    // Waiting for the close makes sure the listener has dealt with this connection before the next
    // one is made.
    ASSERT_TRUE(until([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
  };
  constexpr int kRounds = 100;
  const qint64 before = heapInUse();
  // Stops early when the sign-in ends, since further connections would only be refused and hide
  // the failure reported below.
  for (int i = 0; i < kRounds && !outcome->done; ++i) {
    send(half, true);
    send(probe, false);
  }
  // Objects released with deleteLater are freed only when their event is delivered. Delivering
  // those events now keeps sockets that merely await deletion out of the heap figure.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(outcome->done) << "a gone socket's head answered for a later one";
  // A head is a little over 61,440 bytes, so 100 kept ones would add more than 6.1 million. The
  // limit is a quarter of that, about 1.5 million, which leaves room for unrelated growth.
  EXPECT_LT(heapInUse() - before, qint64(kRounds) * half.size() / 4) << "heads of gone sockets held";
  if (!outcome->done) browser->visit(browser->opened[0]);  // the user goes on to consent
  until([&] { return outcome->done; });
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  const auto exchanges = google.requestsTo("/primary/api/oauth/token");
  ASSERT_EQ(exchanges.size(), 1);
  EXPECT_FALSE(exchanges[0].body.contains("left-behind"));
}

TEST_F(DriveAuthTest, AnAbandonedSignInTimesOutAfterFiveQuietMinutes) {
  const auto outcome = startWithoutBrowser();
  // One millisecond short of the limit the sign-in is still pending, and the next millisecond ends
  // it, so the boundary itself counts as timed out.
  clock.advance(DriveAuth::kListenTimeoutMs - 1);
  EXPECT_FALSE(outcome->done);
  clock.advance(1);
  until([&] { return outcome->done; });
  ASSERT_TRUE(outcome->failed());
  EXPECT_EQ(errorText(outcome->error), "Google sign-in timed out");
  EXPECT_TRUE(google.requestsTo("/primary/api/oauth/token").isEmpty());
  // Even an answer with the right state comes too late: the listener went away with the timeout,
  // so the connection is refused.
  visitListener(QStringLiteral("?state=") + consent("state") + QStringLiteral("&code=late"));
  EXPECT_EQ(browser->pages->last().first, 0);
}

TEST_F(DriveAuthTest, RedirectAnswersThatEndTheSignInWithoutAnExchange) {
  struct Row {
    const char* why;
    const char* query;  // after the state
    const char* error;
  };
  // An error is looked at before a code, so a reply with both is a refusal. The last row has the
  // right state but neither an error nor a usable code; it ends with the timeout text although the
  // clock has not moved.
  const Row rows[] = {
      {"the user declined", "&error=access_denied", "Google sign-in was refused (access_denied)"},
      {"an error wins over a code", "&code=4/x&error=server_error",
       "Google sign-in was refused (server_error)"},
      {"an empty code is no answer", "&code=", "Google sign-in timed out"},
  };
  for (const Row& row : rows) {
    // Without this, the next round would not wait for its own URL and would send the state of the
    // row before, which the new listener does not accept.
    browser->opened.clear();
    // The rows share one DriveAuth, so a failed sign-in must leave it able to start another.
    const auto outcome = startWithoutBrowser();
    visitListener(QStringLiteral("?state=") + consent("state") + QString::fromLatin1(row.query));
    until([&] { return outcome->done; });
    ASSERT_TRUE(outcome->failed()) << row.why;
    EXPECT_EQ(errorText(outcome->error), row.error) << row.why;
    EXPECT_TRUE(browser->pages->last().second.contains("Signed in")) << row.why;
  }
  EXPECT_TRUE(google.requestsTo("/primary/api/oauth/token").isEmpty());
}

TEST_F(DriveAuthTest, ConsentRefusedAtGoogleReachesTheListenerAsARefusal) {
  // Here the refusal travels the whole way, from the consent page through the followed redirect,
  // and is not a query written by the test.
  google.refuseWith = QStringLiteral("access_denied");
  const auto outcome = finish(auth.signIn());
  ASSERT_TRUE(outcome->failed());
  EXPECT_EQ(errorText(outcome->error), "Google sign-in was refused (access_denied)");
}

TEST_F(DriveAuthTest, SignInThatCannotStartFailsWithItsOwnText) {
  browser->launchFails = true;
  auto outcome = finish(auth.signIn());
  ASSERT_TRUE(outcome->failed());
  EXPECT_EQ(errorText(outcome->error), "Could not open the browser for Google sign-in");

  // Holds a port for the rest of the test. Port 0 lets the system pick a free one, which the
  // sign-in is then told to use.
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
  DriveAuth::settings().loopbackPort = other.serverPort();
  browser->launchFails = false;
  outcome = finish(auth.signIn());
  ASSERT_TRUE(outcome->failed());
  // The text names the port that was asked for (5000 unless the setting moves it).
  EXPECT_EQ(
      errorText(outcome->error),
      QStringLiteral("Google sign-in needs local port %1, but something else is using it. Close the other "
                     "program and try again.")
          .arg(other.serverPort())
          .toStdString());
  // The one URL belongs to the first attempt. A sign-in that cannot listen stops before the
  // browser, because the redirect would have nowhere to arrive.
  EXPECT_EQ(browser->opened.size(), 1);

  // The port is still taken, yet the text differs: a silent sign-in with no session to use fails
  // before it needs the listener.
  outcome = finish(auth.signIn(true));
  ASSERT_TRUE(outcome->failed());
  EXPECT_EQ(errorText(outcome->error), "No silent Google session available");
}

TEST_F(DriveAuthTest, ExchangeRepliesTable) {
  struct Row {
    const char* why;
    std::optional<FakeResponse> reply;  // else the fake's own
    QString scope;
    QString expiresIn;
    const char* error;  // empty: success
    qint64 lifetimeMs;
  };
  // The third entry of kScopes is the e-mail scope, so this grant has Drive but lacks the
  // calendar.
  const QString onlyDrive = DriveAuth::kDriveFileScope + u' ' + DriveAuth::kScopes[2];
  // A grant without the calendar fails, and its error lists the scopes that were granted, not
  // those missing. A reply without any scope is accepted. Lifetimes are cut to whole seconds, so
  // 59.9 becomes 59 and then 59,000 ms; a missing one counts as 3600 seconds.
  const Row rows[] = {
      {"refused by the broker",
       FakeResponse::json(400, "{\"error\":\"invalid_grant\"}"),
       {},
       "3599",
       "Drive sign-in exchange failed (HTTP 400)",
       0},
      {"a 500 is not retried",
       FakeResponse::json(500, ""),
       {},
       "3599",
       "Drive sign-in exchange failed (HTTP 500)",
       0},
      {"no access token",
       FakeResponse::json(200, "{\"expires_in\":3599}"),
       {},
       "3599",
       "Drive sign-in exchange: malformed response",
       0},
      {"not JSON",
       FakeResponse::json(200, "<html>"),
       {},
       "3599",
       "Drive sign-in exchange: malformed response",
       0},
      {"calendar not granted", std::nullopt, onlyDrive, "3599",
       "DriveScopeInsufficient(https://www.googleapis.com/auth/drive.file "
       "https://www.googleapis.com/auth/userinfo.email)",
       0},
      {"no scope member is accepted", std::nullopt, QString(), "3599", "", 3'599'000},
      {"fractional lifetime is truncated", std::nullopt, DriveAuth::kScopes.join(u' '), "59.9", "", 59'000},
      {"no lifetime means an hour", std::nullopt, DriveAuth::kScopes.join(u' '), "", "", 3'600'000},
  };
  for (const Row& row : rows) {
    // A new session for each row, so an access token found after a failure could only come from
    // that row.
    DriveAuth session(QStringLiteral("client-1"));
    google.grantedScope = row.scope;
    google.expiresInJson = row.expiresIn;
    // Queued for the next broker request. Rows without a reply of their own let the fake answer
    // from the scope and lifetime set above.
    if (row.reply) google.brokerOverrides.push_back(*row.reply);
    // Clears what an earlier successful row saved, so that the row without a scope can show that
    // nothing was written.
    KV::remove("qen:driveScopes");
    const auto outcome = finish(session.signIn());
    if (*row.error) {
      ASSERT_TRUE(outcome->failed()) << row.why;
      EXPECT_EQ(errorText(outcome->error), row.error) << row.why;
      EXPECT_FALSE(session.accessToken) << row.why;
    } else {
      ASSERT_TRUE(outcome->succeeded()) << row.why << errorText(outcome->error);
      EXPECT_EQ(*session.expiresAt - clock.wallMs(), row.lifetimeMs) << row.why;
      EXPECT_EQ(KV::get("qen:driveScopes"), row.scope.isEmpty() ? std::nullopt : std::optional(row.scope))
          << row.why;
    }
  }
  // An HTTP answer is final even when it is a 500; the other base is not asked for a second
  // opinion.
  EXPECT_EQ(google.requestsTo("/second/api/oauth/token").size(), 0);
  saved();
  // The two entries are the access token and the refresh token, each overwritten by the later
  // successful rows.
  EXPECT_EQ(vault->entries.size(), 2);  // only the successful sign-ins wrote tokens
}

TEST_F(DriveAuthTest, WithoutARefreshTokenAStaleSessionCannotRenew) {
  google.issueRefreshToken = false;
  ASSERT_TRUE(finish(auth.signIn())->succeeded());
  EXPECT_FALSE(auth.refreshToken);
  saved();
  EXPECT_FALSE(vault->entries.contains("qen:driveRefreshToken"));
  // Lands exactly on the expiry less the margin, the first moment at which the token no longer
  // counts as fresh. With no refresh token, renewal has nothing to send and fails.
  clock.advance(3'599'000 - DriveAuth::kFreshMarginMs);
  const auto outcome = finish(auth.ensureFresh());
  ASSERT_TRUE(outcome->failed());
  EXPECT_EQ(errorText(outcome->error), "No silent Google session available");
}

TEST_F(DriveAuthTest, FreshnessIsStrictlyBeforeTheExpiryLessTheMargin) {
  const qint64 now = clock.wallMs();
  // Fresh means now < expiry - margin. With 120,000 ms left and the same margin the two sides are
  // equal, so the token is stale; one millisecond more makes it fresh. A missing token or a
  // missing expiry is stale even with no margin.
  EXPECT_FALSE(DriveAuth("c", "t", now + 120'000).isFresh(120'000));
  EXPECT_TRUE(DriveAuth("c", "t", now + 120'001).isFresh(120'000));
  EXPECT_FALSE(DriveAuth("c", std::nullopt, now + 999'000).isFresh(0));
  EXPECT_FALSE(DriveAuth("c", "t", std::nullopt).isFresh(0));
}

// Begins with an access token that has 60 seconds left, few enough for ensureFresh to renew it.
// The refresh token is put in three places: at the fake, so that it is honoured; in the store, so
// that its removal can be seen; and in the session that sends it.
class DriveRefreshTest : public DriveAuthTest {
 protected:
  DriveRefreshTest() {
    google.liveRefreshTokens.insert(QStringLiteral("1//saved"));
    storage_io::saveDriveRefreshToken(QStringLiteral("1//saved"));
    session.refreshToken = QStringLiteral("1//saved");
  }
  DriveAuth session{QStringLiteral("client-1"), QStringLiteral("ya29.old"),
                    ManualClock::kDefaultWallStartMs + 60'000};
};

TEST_F(DriveRefreshTest, AStaleTokenIsRefreshedThroughTheBrokerAndSaved) {
  // A value that no reply would contain, so an overwrite by the refresh would show.
  KV::set("qen:driveScopes", "earlier");
  const auto outcome = finish(session.ensureFresh());
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_NE(session.accessToken, "ya29.old");
  EXPECT_TRUE(google.liveAccessTokens.contains(*session.accessToken));
  EXPECT_EQ(session.expiresAt, clock.wallMs() + 3'599'000);
  EXPECT_EQ(session.refreshToken, "1//saved");
  saved();
  EXPECT_EQ(vault->entries.value("qen:driveToken"),
            *session.accessToken + '\n' + QString::number(*session.expiresAt));
  EXPECT_EQ(KV::get("qen:driveScopes"), "earlier");  // a refresh reply's scope is not kept
  const auto refreshes = google.requestsTo("/primary/api/oauth/refresh");
  ASSERT_EQ(refreshes.size(), 1);
  // The whole body is compared: the refresh token is the only thing sent to the broker.
  EXPECT_EQ(refreshes[0].body, "{\"refresh_token\":\"1//saved\"}");

  // Fresh now: no second refresh.
  ASSERT_TRUE(finish(session.ensureFresh())->succeeded());
  EXPECT_EQ(google.requestsTo("/primary/api/oauth/refresh").size(), 1);
}

TEST_F(DriveRefreshTest, RevokedRefreshTokenIsForgotten) {
  // The fake no longer knows the token, so the broker's answer is a revocation and not a passing
  // fault. Only then is the refresh token dropped, from the session and from the store; the old
  // access token stays in the session.
  google.liveRefreshTokens.clear();
  const auto outcome = finish(session.ensureFresh());
  ASSERT_TRUE(outcome->failed());
  EXPECT_EQ(errorText(outcome->error), "Drive refresh token revoked");
  EXPECT_FALSE(session.refreshToken);
  EXPECT_EQ(session.accessToken, "ya29.old");
  saved();
  EXPECT_FALSE(vault->entries.contains("qen:driveRefreshToken"));
}

TEST_F(DriveRefreshTest, RefreshRepliesTable) {
  struct Row {
    const char* why;
    FakeResponse reply;
    const char* error;  // empty: success
  };
  const QString calendarOnly = DriveAuth::kCalendarEventsScope;
  // A refresh insists on the Drive scope only, whereas a sign-in also needs the calendar. The
  // successful row has to stay last: it moves the expiry an hour ahead, and the loop resets only
  // the access token, so a row after it would count as fresh and send no request.
  const Row rows[] = {
      {"server trouble keeps the refresh token", FakeResponse::json(500, "oops"),
       "Drive token refresh failed (HTTP 500)"},
      {"no access token", FakeResponse::json(200, "{\"scope\":\"x\"}"),
       "Drive token refresh: malformed response"},
      {"drive access lost",
       FakeResponse::json(200, "{\"access_token\":\"a\",\"scope\":\"" + calendarOnly + "\"}"),
       "DriveScopeInsufficient(https://www.googleapis.com/auth/calendar.events)"},
      {"calendar may be missing on refresh",
       FakeResponse::json(200,
                          "{\"access_token\":\"ya29.new\",\"scope\":\"" + DriveAuth::kDriveFileScope + "\"}"),
       ""},
  };
  for (const Row& row : rows) {
    google.brokerOverrides.push_back(row.reply);
    session.accessToken = QStringLiteral("ya29.old");
    const auto outcome = finish(session.ensureFresh());
    if (*row.error) {
      ASSERT_TRUE(outcome->failed()) << row.why;
      EXPECT_EQ(errorText(outcome->error), row.error) << row.why;
      EXPECT_EQ(session.accessToken, "ya29.old") << row.why;
    } else {
      ASSERT_TRUE(outcome->succeeded()) << row.why << errorText(outcome->error);
      EXPECT_EQ(session.accessToken, "ya29.new") << row.why;
      // The reply names no lifetime, so the default of 3600 seconds applies here as it does at
      // sign-in.
      EXPECT_EQ(*session.expiresAt - clock.wallMs(), 3'600'000) << row.why;
    }
    EXPECT_EQ(session.refreshToken, "1//saved") << row.why;
  }
  EXPECT_EQ(google.requestsTo("/primary/api/oauth/refresh").size(), 4);  // one attempt each
  EXPECT_TRUE(google.requestsTo("/second/api/oauth/refresh").isEmpty());
}

// Over the socket, as the program reaches the broker.
TEST_F(DriveRefreshTest, ABrokerReplyWithoutEndIsCutAtItsCapAndNotTakenForAnUnreachableBroker) {
  // One endless reply for each possible try. Were the cut taken for a network failure, the retries
  // would meet endless replies too, and the request count below would show them.
  for (int attempt = 0; attempt < 4; ++attempt)  // as many as the broker is tried
    google.brokerOverrides.push_back(FakeResponse::streaming({QByteArray(256 * 1024, 'x')}));
  const auto outcome = watch(session.ensureFresh());
  fakes::expectCutAtCap(google.http, outcome, http_io::kMaxBodyBytes);
  EXPECT_EQ(google.requestsTo("/primary/api/oauth/refresh").size(), 1);
  EXPECT_EQ(session.accessToken, "ya29.old");
  EXPECT_EQ(session.refreshToken, "1//saved");
}

TEST_F(DriveRefreshTest, UnreachableBrokerIsTriedFourTimesAlternatingBasesWithGrowingWaits) {
  const QString primary = QStringLiteral("http://127.0.0.1:%1").arg(fakes::closedPort());
  // The base has a path of its own, to show that it is kept in front of the API path.
  const QString second = QStringLiteral("http://127.0.0.1:%1/b").arg(fakes::closedPort());
  DriveAuth::settings().brokerBases = {primary, second};
  const auto outcome = watch(session.ensureFresh());
  // The wait doubles after each failure, and the fourth failure has none after it, so the whole
  // series waits 5600 ms.
  for (const qint64 wait : {800, 1600, 3200}) {
    const qsizetype tried = logged.size();
    // Each failed attempt logs one line, which is how the test knows that the attempt is over
    // before it moves the clock.
    until([&] { return logged.size() == tried + 1; });  // that attempt failed
    clock.advance(wait - 1);
    EXPECT_EQ(logged.size(), tried + 1);
    clock.advance(1);
  }
  until([&] { return outcome->done; });
  ASSERT_TRUE(outcome->failed());
  // The outcome holds the exception as a pointer, and rethrowing it is the way to reach the typed
  // message. An exception of another type escapes this block and fails the test.
  try {
    std::rethrow_exception(outcome->error);
  } catch (const DriveNetworkUnreachable& error) {
    EXPECT_EQ(
        error.message,
        "The app could not reach 127.0.0.1 — it has no network right now. Check that Marrowleaf is allowed "
        "to "
        "use the network: some devices cut an app off while it is in the background, or under battery-saver "
        "/ data-saver restrictions.");
  }
  ASSERT_EQ(logged.size(), 4);
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Attempts 0 and 2 go to the primary base, 1 and 3 to the second.
    const QString base = attempt % 2 ? second : primary;
    const QString start =
        QStringLiteral("broker %1/api/oauth/refresh attempt %2 failed: ").arg(base).arg(attempt);
    EXPECT_TRUE(logged[attempt].startsWith(start)) << logged[attempt].toStdString();
    EXPECT_FALSE(logged[attempt].contains("1//saved")) << logged[attempt].toStdString();
  }
  EXPECT_EQ(session.refreshToken, "1//saved");
}

TEST_F(DriveRefreshTest, ABrokerThatAnswersOnTheSecondBaseEndsTheRetries) {
  DriveAuth::settings().brokerBases = {QStringLiteral("http://127.0.0.1:%1").arg(fakes::closedPort()),
                                       google.brokerBase(1)};
  const auto outcome = watch(session.ensureFresh());
  // The primary has failed once. Only after the first wait of 800 ms does the second base get its
  // request.
  until([&] { return logged.size() == 1; });
  clock.advance(800);
  until([&] { return outcome->done; });
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_EQ(google.requestsTo("/second/api/oauth/refresh").size(), 1);
}

TEST_F(DriveAuthTest, AccountAndGrantedScopesNeverThrow) {
  ASSERT_TRUE(finish(auth.signIn())->succeeded());
  auto account = finish(auth.fetchAccount());
  ASSERT_TRUE(account->succeeded());
  EXPECT_EQ(*account->value, (DriveAccount{"ada@example.com", "Ada", "https://p/a.png"}));
  EXPECT_EQ(google.requestsTo("/oauth2/v3/userinfo")[0].header("Authorization"),
            "Bearer " + auth.accessToken->toUtf8());

  auto scopes = finish(DriveAuth::fetchGrantedScopes(*auth.accessToken));
  // The outcome's value is itself an optional, empty when the scopes could not be learnt, hence
  // the double dereference below.
  EXPECT_EQ(*scopes->value, DriveAuth::kScopes.join(u' '));
  EXPECT_TRUE(DriveAuth::grantedIncludes(**scopes->value, DriveAuth::kCalendarEventsScope));
  // An unknown token gives an empty result and not a failed task, so callers need not handle an
  // exception here.
  scopes = finish(DriveAuth::fetchGrantedScopes(QStringLiteral("ya29.unknown")));
  EXPECT_EQ(*scopes->value, std::nullopt);

  DriveAuth rejected(QStringLiteral("c"), QStringLiteral("ya29.unknown"));
  account = finish(rejected.fetchAccount());
  EXPECT_EQ(*account->value, std::nullopt);
  EXPECT_TRUE(logged.contains("userinfo HTTP 401: {\"error\":\"invalid_token\"}"))
      << logged.join('\n').toStdString();
  // Without an access token the result is empty as well. The temporary lives to the end of the
  // full expression, long enough for finish to complete its task.
  EXPECT_EQ(*finish(DriveAuth(QStringLiteral("c")).fetchAccount())->value, std::nullopt);

  DriveAuth::settings().userInfoEndpoint =
      QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(fakes::closedPort()));
  EXPECT_EQ(*finish(auth.fetchAccount())->value, std::nullopt);
}

TEST_F(DriveAuthTest, ScopeSetsSplitAtAnyWhiteSpace) {
  // Runs of white space and blanks at either end yield no empty entries.
  EXPECT_EQ(DriveAuth::_scopeSet(QStringLiteral("  a\tb\n\nc ")), QSet<QString>({"a", "b", "c"}));
  EXPECT_TRUE(DriveAuth::_scopeSet(QString()).isEmpty());
  // The order and the separator do not matter, and the two profile scopes are not required: Drive
  // and calendar are enough.
  EXPECT_TRUE(
      DriveAuth::scopesSatisfied(DriveAuth::kCalendarEventsScope + "\n" + DriveAuth::kDriveFileScope));
  EXPECT_FALSE(DriveAuth::scopesSatisfied(DriveAuth::kDriveFileScope));
  // Scopes are compared as whole names, so a longer name that merely begins with the Drive scope
  // does not count.
  EXPECT_FALSE(DriveAuth::hasDriveScope(DriveAuth::kDriveFileScope + "x"));
  EXPECT_EQ(DriveAuth::completeAuthRedirect(), std::nullopt);
}

TEST_F(DriveAuthTest, SignOutForgetsTheSessionAndRevokesTheLongestLivedToken) {
  ASSERT_TRUE(finish(auth.signIn())->succeeded());
  // Copied first, because signing out clears it from the session.
  const QString refresh = *auth.refreshToken;
  ASSERT_TRUE(finish(auth.signOut())->succeeded());
  EXPECT_FALSE(auth.accessToken || auth.expiresAt || auth.refreshToken);
  // One revocation only, for the refresh token; the access token is not sent separately.
  EXPECT_EQ(google.revoked, QStringList{refresh});
  EXPECT_EQ(google.requestsTo("/revoke")[0].header("Content-Type"), "application/x-www-form-urlencoded");
  saved();
  EXPECT_FALSE(vault->entries.contains("qen:driveRefreshToken"));
  EXPECT_EQ(KV::get("qen:driveScopes"), std::nullopt);

  // In a form body a bare plus sign reads as a space, so the token arrives intact only if it is
  // percent-encoded.
  DriveAuth accessOnly(QStringLiteral("c"), QStringLiteral("ya29.a+b/c"));
  ASSERT_TRUE(finish(accessOnly.signOut())->succeeded());
  EXPECT_EQ(google.revoked.last(), "ya29.a+b/c");

  ASSERT_TRUE(finish(DriveAuth(QStringLiteral("c")).signOut())->succeeded());
  // Still the two requests from the sign-outs above: a session without tokens has nothing to
  // revoke.
  EXPECT_EQ(google.requestsTo("/revoke").size(), 2);

  // Revoking is done as far as possible: when the endpoint cannot be reached, the sign-out still
  // succeeds.
  DriveAuth::settings().revokeEndpoint =
      QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(fakes::closedPort()));
  EXPECT_TRUE(finish(DriveAuth(QStringLiteral("c"), QStringLiteral("t")).signOut())->succeeded());
}

}  // namespace
