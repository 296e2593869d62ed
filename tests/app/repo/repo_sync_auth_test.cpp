// The session, the authentication state, the gate, the error policy and the
// shown-offline flag.
#include "fake_google_oauth.h"
#include "platform/kv_io.h"
#include "repo_sync_test.h"

namespace {

// Checks how saved credentials, errors from Drive and the state of the connection turn into what
// Repo publishes: authState, driveConnected, the access token and the offline flag. The first
// tests seed storage_io directly or through saveSession and startConnected, then start or
// recompute and read the result. The RepoSignInTest group goes through beginDriveSignIn instead,
// with a fake Google whose live tokens decide what the fake Drive accepts. Saved values have to be
// in place before the step that reads them, so the order of lines in a test matters.
struct AuthRow {
  const char* name;
  bool signedOut;
  bool refreshToken;
  bool accessToken;
  // Empty means that no scopes are saved at all, which still counts as ready; saved scopes that
  // lack drive.file ask for permission instead.
  std::optional<QString> scopes;
  bool bypass;
  AuthGateState expected;
};

TEST_F(RepoSyncTest, AuthenticationStateFromWhatIsSaved) {
  const QString driveScope = DriveAuth::kDriveFileScope;
  const AuthRow rows[] = {
      {"nothing saved", false, false, false, std::nullopt, false, AuthGateState::needsSignIn},
      {"signed out with tokens", true, true, true, std::nullopt, false, AuthGateState::needsSignIn},
      {"refresh token only", false, true, false, std::nullopt, false, AuthGateState::ready},
      {"expired access token counts", false, false, true, std::nullopt, false, AuthGateState::ready},
      {"scopes without drive.file", false, true, false, QStringLiteral("openid email"), false,
       AuthGateState::needsPermission},
      {"scopes with drive.file", false, true, false, driveScope, false, AuthGateState::ready},
      {"bypass even when signed out", true, false, false, std::nullopt, true, AuthGateState::ready},
  };
  // The rows share one store, so each value is either written or cleared for every row; otherwise
  // a token from the row before would decide this one.
  for (const AuthRow& row : rows) {
    storage_io::saveDriveSignedOut(row.signedOut);
    if (row.refreshToken)
      storage_io::saveDriveRefreshToken(QStringLiteral("1//refresh"));
    else
      storage_io::clearDriveRefreshToken();
    // The token ran out one second ago. The gate still expects ready, because it asks whether a
    // credential is saved and not whether it works now.
    if (row.accessToken)
      storage_io::saveDriveToken(QStringLiteral("ya29.old"), Clock::nowMs() - 1000);
    else
      storage_io::clearDriveToken();
    if (row.scopes)
      storage_io::saveDriveScopes(*row.scopes);
    else
      storage_io::clearDriveScopes();
    if (row.bypass)
      KV::set(QStringLiteral("qen:devBypassAuth"), QStringLiteral("1"));
    else
      KV::remove(QStringLiteral("qen:devBypassAuth"));
    // Recomputed after the last write, so that the value read next belongs to this row.
    Repo::_recomputeAuthState();
    EXPECT_EQ(Repo::authState.value(), row.expected) << row.name;
  }
}

TEST_F(RepoSyncTest, AnAccountSwitchShowsUnknown) {
  saveSession();
  // The saved session alone would give ready; between begin and end the switch hides that behind
  // unknown.
  Repo::beginAccountSwitch();
  Repo::_recomputeAuthState();
  EXPECT_EQ(Repo::authState.value(), AuthGateState::unknown);
  Repo::endAccountSwitch();
  Repo::_recomputeAuthState();
  EXPECT_EQ(Repo::authState.value(), AuthGateState::ready);
}

TEST_F(RepoSyncTest, ATokenValidForLessThanTwoMinutesIsNotReusedAtStartUp) {
  // 100,000 ms is 100 seconds, short of the two minutes a token must have left to be reused.
  saveSession(100'000);
  start();
  ASSERT_TRUE(runUntilDone(Repo::startupAuth())->succeeded());
  // Without a refresh token the silent connect fails on this platform.
  EXPECT_FALSE(Repo::driveConnected());
  // The failed connect does not close the gate: a saved token is enough for ready, even while
  // driveConnected is false.
  EXPECT_EQ(Repo::authState.value(), AuthGateState::ready);
  EXPECT_TRUE(drive.http.requests.isEmpty());
}

TEST_F(RepoSyncTest, AValidSavedTokenConnectsBoundToTheStoreOwner) {
  startConnected();
  EXPECT_TRUE(Repo::driveConnected());
  EXPECT_EQ(Repo::sessionAccount.value(), kEmail);
  const auto token = runUntilDone(Repo::googleAccessToken());
  // The result is an optional inside an optional: the outer one says whether the call gave a
  // result, the inner one whether there is a token. value_or(std::nullopt) folds both into one.
  EXPECT_EQ(token->value.value_or(std::nullopt), QStringLiteral("ya29.drive"));
}

TEST_F(RepoSyncTest, NoAccessTokenForOtherClientsWhileTheAccountIsNotTheStoreOwner) {
  saveSession();
  // The documents on this device belong to another account than the session. Connecting still
  // works, but syncing and handing out the token must not.
  storage_io::saveStoreOwner(QStringLiteral("someone@else.com"));
  start();
  ASSERT_TRUE(*runUntilDone(Repo::tryAutoConnect())->value);
  EXPECT_TRUE(Repo::driveConnected());
  EXPECT_FALSE(Repo::_syncSafeNow());
  // The fallback "?" keeps a call that gave no result from passing as the expected answer, which
  // is a finished call with an empty token.
  EXPECT_EQ(runUntilDone(Repo::googleAccessToken())->value.value_or(QStringLiteral("?")), std::nullopt);
}

TEST_F(RepoSyncTest, AfterSignOutNoAutomaticReconnect) {
  startConnected();
  ASSERT_TRUE(runUntilDone(Repo::signOutDrive())->succeeded());
  EXPECT_FALSE(Repo::driveConnected());
  EXPECT_EQ(Repo::authState.value(), AuthGateState::needsSignIn);
  // A token good for another hour is put back, so the refusal below comes from the sign-out itself
  // and not from missing credentials.
  storage_io::saveDriveToken(QStringLiteral("ya29.drive"), Clock::nowMs() + 3'600'000);
  EXPECT_FALSE(*runUntilDone(Repo::tryAutoConnect())->value);
  // The local documents and their owner stay.
  EXPECT_EQ(storage_io::loadStoreOwner(), kEmail);
}

TEST_F(RepoSyncTest, GateRunsOperationsOneAfterAnotherAlsoAfterAFailure) {
  startConnected();
  QStringList order;
  // The first operation stops at a one-second delay inside the gate, which gives the second one
  // every chance to overtake it.
  auto first = watch(Repo::_drive<int>([&]() -> QCoro::Task<int> {
    order.append("first starts");
    co_await Clock::delay(1000);
    order.append("first fails");
    throw std::runtime_error("boom");
  }));
  auto second = watch(Repo::_drive<int>([&]() -> QCoro::Task<int> {
    order.append("second runs");
    co_return 2;
  }));
  // No time passes here, so the first operation is still at its delay and the second must not have
  // begun.
  pump();
  EXPECT_EQ(order, QStringList{"first starts"});
  advance(1000);
  pumpUntil([&] { return second->done; });
  EXPECT_EQ(order, (QStringList{"first starts", "first fails", "second runs"}));
  // The exception reaches the caller of the first operation only; the gate moves on and the second
  // still returns its own result.
  EXPECT_EQ(errorText(first->error), "boom");
  EXPECT_EQ(*second->value, 2);
}

TEST_F(RepoSyncTest, ErrorPolicySortsFailuresByTheirText) {
  struct Row {
    const char* text;
    bool full;
    bool consentLost;
    bool storeDropped;
    // How far syncHealth must go up because of this one error; the counter is compared by
    // difference since it is not reset between rows.
    int healthRise;
  };
  // The quota text outranks the status: the second row is a 401, yet it only marks Drive as full
  // and keeps the store. A missing scope is the one 403 here that drops the store, while a plain
  // 403 and an unknown host change none of the four values.
  const Row rows[] = {
      {"Drive 403: {\"reason\":\"storageQuotaExceeded\"}", true, false, false, 0},
      {"Drive 401: storageQuotaExceeded too", true, false, false, 0},
      {"Drive 403: ACCESS_TOKEN_SCOPE_INSUFFICIENT", false, true, true, 1},
      {"Drive 401: Invalid Credentials", false, false, true, 1},
      {"Drive 403: forbidden", false, false, false, 0},
      {"HostNotFoundError: Host not found", false, false, false, 0},
  };
  startConnected();
  for (const Row& row : rows) {
    // Both flags are cleared by hand, so a value left by the row before cannot pass for the effect
    // of this error.
    Repo::driveFull.set(false);
    Repo::reconsentNeeded.set(false);
    // A row that dropped the store would leave the next one disconnected, and its storeDropped
    // check would then say nothing about its own error.
    if (!Repo::driveConnected()) {
      ASSERT_TRUE(*runUntilDone(Repo::tryAutoConnect())->value);
    }
    const int health = Repo::syncHealth.value();
    Repo::_onDriveError(std::make_exception_ptr(DriveError(row.text)));
    EXPECT_EQ(Repo::driveFull.value(), row.full) << row.text;
    EXPECT_EQ(Repo::reconsentNeeded.value(), row.consentLost) << row.text;
    EXPECT_EQ(!Repo::driveConnected(), row.storeDropped) << row.text;
    EXPECT_EQ(Repo::syncHealth.value() - health, row.healthRise) << row.text;
    pump();
  }
}

TEST_F(RepoSyncTest, ARejectedTokenKeepsTheSessionAndTwoRejectionsTryOneReconnect) {
  startConnected();
  Repo::_onDriveError(std::make_exception_ptr(DriveError("Drive 401: expired")));
  // Only the store goes after a 401; the authorization object stays, so the session itself is not
  // over.
  EXPECT_TRUE(Repo::_state._driveAuth);
  const qint64 firstAttempt = Repo::_state._lastReconnectAttempt;
  EXPECT_GT(firstAttempt, 0);
  pump();
  // Ten seconds later a second rejection leaves the time of the last attempt as it was, which
  // shows that no further reconnect was recorded.
  advance(10'000);
  Repo::_onDriveError(std::make_exception_ptr(DriveError("Drive 401: expired")));
  pump();
  EXPECT_EQ(Repo::_state._lastReconnectAttempt, firstAttempt);
}

TEST_F(RepoSyncTest, NetworkDownShowsOfflineAtOnceAMissingStoreAfterFourSeconds) {
  startConnected();
  Repo::_recomputeAuthState();
  ASSERT_EQ(Repo::authState.value(), AuthGateState::ready);
  EXPECT_FALSE(Repo::isOffline());
  Repo::_setNetworkDown(true);
  EXPECT_TRUE(Repo::isOffline());
  Repo::_setNetworkDown(false);
  EXPECT_FALSE(Repo::isOffline());

  // A missing store is not reported at once, unlike a network that is down. At 3.5 seconds the
  // flag is still off, and at 4.5 seconds, past the limit of four, it is on.
  Repo::_setRemote(nullptr);
  EXPECT_FALSE(Repo::isOffline());
  advance(3500);
  EXPECT_FALSE(Repo::isOffline());
  advance(1000);
  EXPECT_TRUE(Repo::isOffline());

  // Signed out: the sign-in gate covers it, never the offline flag.
  Repo::authState.set(AuthGateState::needsSignIn);
  EXPECT_FALSE(Repo::isOffline());
  // Five seconds is longer than the four-second wait, so the flag would be back by now if only the
  // timer had been restarted.
  advance(5000);
  EXPECT_FALSE(Repo::isOffline());
}

}  // namespace

namespace {

class RepoSignInTest : public RepoSyncTest {
 protected:
  RepoSignInTest() {
    // The fake settings and browser go in before a test calls start, so the sign-in flow finds
    // them from its first step.
    DriveAuth::settings() = google.settings();
    auto owned = std::make_unique<FakeBrowser>();
    // Ownership moves to DriveAuth on the next line; the plain pointer is kept for the tests and
    // must not be deleted here.
    browser = owned.get();
    DriveAuth::setBrowser(std::move(owned));
    google.grantedScope = DriveAuth::kScopes.join(u' ');
    // Drive takes the tokens Google issued and has not revoked.
    drive.intercept = [this](const FakeRequest&) -> std::optional<FakeResponse> {
      // Copied again at each Drive request, so clearing the live tokens in a test takes effect at
      // the very next request. The empty return lets the fake Drive answer as usual.
      drive.acceptedTokens = google.liveAccessTokens;
      return std::nullopt;
    };
  }
  // DriveAuth holds the settings and the browser outside the fixture, so they are reset before the
  // next test can meet a fake that is already gone.
  ~RepoSignInTest() override { DriveAuth::resetForTests(); }

  FakeGoogleOAuth google;
  FakeBrowser* browser = nullptr;
};

TEST_F(RepoSignInTest, AFirstSignInMovesTheAnonymousDocumentsIntoTheAccountAndSyncsThem) {
  start();
  writeNote("before", "written before signing in");
  // Flushing puts the note into the store without an owner, which is the place the sign-in has to
  // move it from.
  await(Repo::flush());
  ASSERT_EQ(storage_io::loadStoreOwner(), std::nullopt);

  auto signIn = watch(Repo::beginDriveSignIn());
  pumpUntil([&] { return signIn->done; });
  ASSERT_TRUE(signIn->succeeded());
  EXPECT_EQ(Repo::lastSignInError, std::nullopt);
  pumpUntil([&] { return Repo::_syncSafeNow() && driveDoc("before"); });
  EXPECT_EQ(storage_io::loadStoreOwner(), "ada@example.com");
  EXPECT_EQ(Repo::authState.value(), AuthGateState::ready);
  EXPECT_TRUE(storedBytes("before", "ada@example.com"));
  // The anonymous copy must be gone, not just duplicated, or the same note would exist under two
  // owners.
  EXPECT_EQ(storedBytes("before"), std::nullopt);
  // The file can be on Drive before its content is, so the text is waited for separately.
  pumpUntil([&] { return driveText("before") == "written before signing in"; });
  EXPECT_EQ(driveText("before"), "written before signing in");
}

TEST_F(RepoSignInTest, AnAccessTokenRejectedBeforeItsExpiryIsRefreshedAtTheNextReconnect) {
  start();
  auto signIn = watch(Repo::beginDriveSignIn());
  pumpUntil([&] { return signIn->done; });
  ASSERT_TRUE(signIn->succeeded());
  pumpUntil([] { return Repo::_syncSafeNow(); });
  writeNote("kept", "one");
  syncOk();
  ASSERT_TRUE(storage_io::loadDriveRefreshToken());

  // Google no longer takes the access token although it has not expired.
  google.liveAccessTokens.clear();
  qen::noteSetText("kept", "two", repo::nowMs());
  Repo::_touch("kept");
  EXPECT_NE(syncFailure().find("Drive 401"), std::string::npos);
  pump();
  EXPECT_FALSE(Repo::driveConnected());
  // Losing the store does not ask the user to sign in again, since the saved refresh token can
  // still bring a new access token.
  EXPECT_EQ(Repo::authState.value(), AuthGateState::ready);
  EXPECT_TRUE(Repo::_state._remoteDirty.contains("kept"));

  // Counted beforehand because only the difference matters: the reconnect must refresh exactly
  // once instead of trusting the unexpired date.
  const qsizetype refreshes = google.requestsTo(QStringLiteral("/primary/api/oauth/refresh")).size();
  ASSERT_TRUE(*runUntilDone(Repo::tryAutoConnect())->value);
  EXPECT_EQ(google.requestsTo(QStringLiteral("/primary/api/oauth/refresh")).size(), refreshes + 1);
  syncOk();
  EXPECT_EQ(driveText("kept"), "two");
  EXPECT_FALSE(Repo::_state._remoteDirty.contains("kept"));
}

TEST_F(RepoSignInTest, ASignInTheCredentialStoreCannotKeepWorksAndIsToldOnce) {
  // Set before start, so that no write to the credential store can succeed during the run.
  credentials->failWrites = true;
  start();
  // Reads made while starting are left out of the count; what is checked later is the one ask that
  // the sign-in adds.
  const int asksAtStart = credentials->asks;
  auto signIn = watch(Repo::beginDriveSignIn());
  pumpUntil([&] { return signIn->done; });
  ASSERT_TRUE(signIn->succeeded());
  EXPECT_EQ(Repo::lastSignInError, std::nullopt);
  EXPECT_EQ(Repo::authState.value(), AuthGateState::ready);
  // The notice travels apart from the sign-in, which has already finished without an error of its
  // own.
  pumpUntil([] { return Repo::storageError.value().has_value(); });
  ASSERT_TRUE(Repo::storageError.value());
  const QString notice = *Repo::storageError.value();
  EXPECT_TRUE(notice.startsWith("Marrowleaf could not keep your sign-in on this device ("))
      << notice.toStdString();
  EXPECT_TRUE(notice.contains("read-only")) << notice.toStdString();
  EXPECT_EQ(credentials->asks, asksAtStart + 1) << "one refused write, then the store is not asked";

  // Closed by the user, it does not come back for the next token of the run.
  Repo::storageError.set(std::nullopt);
  storage_io::saveDriveToken(QStringLiteral("ya29.next"), repo::nowMs() + 3'600'000);
  pump();
  EXPECT_EQ(Repo::storageError.value(), std::nullopt);
  pumpUntil([] { return Repo::_syncSafeNow(); });
  EXPECT_TRUE(Repo::driveConnected()) << "the session works without the store";
}

TEST_F(RepoSignInTest, ARefusedSignInKeepsItsErrorAndStaysSignedOut) {
  start();
  google.refuseWith = QStringLiteral("access_denied");
  auto signIn = watch(Repo::beginDriveSignIn());
  pumpUntil([&] { return signIn->done; });
  // The refusal is not thrown: the call ends normally, and the reason is found in lastSignInError.
  ASSERT_TRUE(signIn->succeeded());
  ASSERT_TRUE(Repo::lastSignInError);
  EXPECT_FALSE(Repo::driveConnected());
  EXPECT_EQ(Repo::authState.value(), AuthGateState::needsSignIn);
}

}  // namespace

namespace {

// Each caller of the token (calendar sync, the share client) asks again; the
// second answer once came back empty.
TEST_F(RepoSyncTest, TheAccessTokenSurvivesBeingAskedTwice) {
  startConnected();
  for (int i = 0; i < 2; ++i) {
    const auto token = runUntilDone(Repo::googleAccessToken());
    // Checked first because the next line dereferences the result.
    ASSERT_TRUE(token->succeeded());
    EXPECT_EQ(*token->value, std::optional<QString>("ya29.drive")) << "call " << i;
  }
}

}  // namespace
