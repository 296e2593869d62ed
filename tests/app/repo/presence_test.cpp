// The presence beacon against a loopback share service: one answered
// beacon per run, three attempts at most, nothing without a token.
#include "repo/presence.h"
#include "fake_http_server.h"
#include "repo_sync_test.h"
#include "share/share_client.h"

namespace {

// Points the share service's base address at a loopback server for the length of one test. The
// address outlives the fixture, so the destructor puts the old one back.
class PresenceTest : public RepoSyncTest {
 protected:
  // The handler reads status as each request arrives, so a test can change the reply between
  // pings.
  PresenceTest() : beacons([this](const FakeRequest& request) { return answer(request); }) {
    savedBase = share_api::baseAddress();
    share_api::baseAddress() = beacons.base();
  }
  ~PresenceTest() override { share_api::baseAddress() = savedBase; }

  // The quotes in the name make the request body show that JSON escaping works.
  static std::optional<DriveAccount> ada() {
    return DriveAccount{kEmail, QStringLiteral("Ada \"the first\""), {}};
  }
  // Pings and waits for the beacon to settle; a held request waits for the clock.
  void ping() {
    const auto done = watch(Presence::ping(ada()));
    // Two things can end this wait: the beacon settles, with or without a request, or the server
    // starts holding a new one.
    pumpUntil([&] { return done->done || held > heldBefore; });
    // Catching up here makes the next ping wait for a new held request instead of stopping at an
    // old one.
    heldBefore = held;
    if (!done->done) {
      // Only the manual clock can end a held request, by moving past its timeout.
      clock.advance(Presence::kTimeoutMs);
      pumpUntil([&] { return done->done; });
    }
    // A beacon that is rejected or times out must still finish without an error for its caller.
    ASSERT_TRUE(done->succeeded());
  }

  FakeResponse answer(const FakeRequest&) {
    if (status == 0) {
      ++held;
      return FakeResponse::never();
    }
    return FakeResponse::json(status, "{}");
  }

  int status = 200;  // 0: never answered
  int held = 0;
  int heldBefore = 0;
  FakeHttpServer beacons;
  QString savedBase;
};

TEST_F(PresenceTest, OneAnsweredBeaconPerRunWithTheAccountDeviceAndLanguage) {
  startConnected();
  ping();
  ASSERT_EQ(beacons.requests.size(), 1);
  const FakeRequest& sent = beacons.requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/api/presence");
  EXPECT_EQ(sent.header("authorization"), "Bearer ya29.drive");
  EXPECT_EQ(sent.header("content-type"), "application/json");
  // Turns a locale name such as en_US into en-US, the form the beacon sends.
  const QString lang = QLocale::system().name().replace(u'_', u'-');
  EXPECT_EQ(QString::fromUtf8(sent.body),
            R"({"name":"Ada \"the first\"","version":"20261121.02","platform":"windows","form":")" +
                Presence::_formFactor() + R"(","lang":")" + lang + R"("})");
  EXPECT_TRUE(Presence::_done);
  ping();
  EXPECT_EQ(beacons.requests.size(), 1);
}

TEST_F(PresenceTest, ARejectedBeaconEndsTheRunAndTimeOutsUseUpThreeAttempts) {
  startConnected();
  status = 500;
  ping();
  ping();
  // A 500 is still an answer, so it sets _done and the second ping sends nothing.
  EXPECT_EQ(beacons.requests.size(), 1);
  EXPECT_TRUE(Presence::_done);

  // Starts a new run, as _done would otherwise block the pings below. The server keeps its request
  // list, so the count goes on from 1.
  Presence::resetForTests();
  status = 0;
  // The fourth ping finds the three attempts used up and sends nothing: 1 + 3 = 4 requests.
  for (int i = 0; i < 4; ++i) ping();
  EXPECT_EQ(beacons.requests.size(), 4);  // the rejected one and three held ones
  EXPECT_EQ(Presence::_attempts, 3);
  EXPECT_FALSE(Presence::_done);
  EXPECT_FALSE(Presence::_inFlight);
}

TEST_F(PresenceTest, NobodySignedInSendsNothingAndCostsNoAttempt) {
  start();
  // ping passes an account here too, so an account alone is not enough to send a beacon.
  ping();
  EXPECT_TRUE(beacons.requests.isEmpty());
  EXPECT_EQ(Presence::_attempts, 0);
  EXPECT_FALSE(Presence::_inFlight);
}

TEST_F(PresenceTest, ASyncRunSendsTheBeacon) {
  startConnected();
  syncOk();
  ASSERT_TRUE(pumpUntil([&] { return Presence::_done; }));
  EXPECT_EQ(beacons.requests.size(), 1);
  // The name is "Ada" and not the quoted one from ada(), so the sync run supplies its own account.
  EXPECT_TRUE(QString::fromUtf8(beacons.requests[0].body).startsWith(R"({"name":"Ada",)"));
}

TEST(PresenceFormFactor, TheShorterSideDecides) {
  struct Case {
    std::optional<QSizeF> size;
    const char* form;
  };
  // The sizes sit on both sides of the limits: a shorter side of 599 is a phone, 600 and 1099 are
  // tablets, 1100 is a desktop. A missing or NaN size counts as a desktop, even though the other
  // side is 500.
  const QList<Case> cases = {
      {QSizeF(1280, 800), "tablet"},  {QSizeF(800, 1280), "tablet"},     {QSizeF(1100, 1920), "desktop"},
      {QSizeF(2000, 1099), "tablet"}, {QSizeF(599, 900), "phone"},       {QSizeF(600, 600), "tablet"},
      {std::nullopt, "desktop"},      {QSizeF(qQNaN(), 500), "desktop"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Presence::_formFactorOf(c.size), c.form)
        << (c.size ? c.size->width() : -1) << "x" << (c.size ? c.size->height() : -1);
  }
  EXPECT_EQ(Presence::_platform(), "windows");
}

}  // namespace
