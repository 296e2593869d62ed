#include <gtest/gtest.h>

#include "built_paths.h"
#include "platform/app_env_io.h"
#include "repo_test.h"

namespace {

class RepoInitTest : public RepoTest {
 protected:
  // Puts "ready" and "bump" into the services' log as they happen.
  void logReadyAndBumps() {
    readyWatch = Repo::ready.listen([this](const bool& value) {
      if (value) services.log->append(QStringLiteral("ready"));
    });
    bumpWatch =
        Repo::notices.contents.listen([this](const int&) { services.log->append(QStringLiteral("bump")); });
  }

  Subscription readyWatch;
  Subscription bumpWatch;
};

TEST_F(RepoInitTest, StepsRunInOrderAndReadyComesLast) {
  logReadyAndBumps();
  start();
  EXPECT_EQ(*services.log,
            QStringList({"shares.listenRevision", "shares.setBridge", "shares.setInfoRefreshedHook",
                         "shares.load ", "shares.bindNamespace ", "ready", "bump"}));
  EXPECT_TRUE(Repo::ready.value());
  EXPECT_EQ(Repo::notices.contents.value(), 1);
  EXPECT_EQ(Repo::_docStore()->databaseName(), "qen-docs");
}

TEST_F(RepoInitTest, TheFirstBumpAlreadySeesEveryStoredDocument) {
  start();
  writeNote("a", "one");
  writeNote("b", "two");
  await(Repo::flush());
  Repo::resetForTests();
  services.install();

  QStringList seen;
  bool readyAtBump = false;
  const auto sub = Repo::notices.contents.listen([&](const int&) {
    if (!seen.isEmpty()) return;
    seen = qen::listDocIds();
    readyAtBump = Repo::ready.value();
  });
  start();
  seen.sort();
  EXPECT_EQ(seen, QStringList({"a", "b"}));
  EXPECT_TRUE(readyAtBump);
}

TEST_F(RepoInitTest, SecondInitReturnsAtOnceAndChangesNothing) {
  start();
  const QStringList before = *services.log;
  start();
  EXPECT_EQ(*services.log, before);
  EXPECT_EQ(Repo::notices.contents.value(), 1);
}

TEST_F(RepoInitTest, NativeFailureChangesNothingAndTheRetryLoadsTheLibrary) {
  qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_WRONG_HASH_DIR));
  const auto failed = watch(Repo::init());
  ASSERT_TRUE(failed->failed());
  EXPECT_NE(failureText(failed->error).find("content hash mismatch"), std::string::npos);
  EXPECT_FALSE(Repo::ready.value());
  EXPECT_TRUE(services.log->isEmpty());
  EXPECT_EQ(KV::get("qen:clientId"), std::nullopt);

  qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
  start();
  EXPECT_TRUE(Repo::ready.value());
  EXPECT_TRUE(KV::get("qen:clientId").has_value());
}

// A store directory that cannot be created fails the load, and with it the
// start; once the cause is gone the retry succeeds, and it must not load the
// native library twice, nor register a listener, a lifecycle hook or the
// poll timer a second time.
TEST_F(RepoInitTest, RetriedStartRegistersEveryListenerOnce) {
  QDir().mkpath(app_dirs::supportDir());
  QFile blocker(app_dirs::supportDir() + "/qen_store");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const auto failed = watch(Repo::init());
  ASSERT_TRUE(failed->failed());
  EXPECT_FALSE(Repo::ready.value());
  EXPECT_TRUE(Repo::_state._nativeReady);

  ASSERT_TRUE(QFile::remove(app_dirs::supportDir() + "/qen_store"));
  start();
  EXPECT_TRUE(Repo::ready.value());
  EXPECT_EQ(services.calls("shares.listenRevision").size(), 1);

  const int contentsBefore = Repo::notices.contents.value();
  services.shares->revision.set(7);
  // One notice of shares from the start, one from the share store; the documents' list has not changed.
  EXPECT_EQ(Repo::notices.shares.value(), 2);
  EXPECT_EQ(Repo::notices.contents.value(), contentsBefore);

  AppEnv::_didChangeState(AppLifecycle::paused);
  AppEnv::_didChangeState(AppLifecycle::resumed);
  EXPECT_EQ(services.calls("sync.autoSync").size(), 1);

  clock.advance(Repo::kPollIntervalMs);
  EXPECT_EQ(services.calls("sync."), QStringList({"sync.autoSync", "sync.pollRemote", "sync.shareTick"}));
}

// Each slot of the bridge that start-up hands to the share client.
TEST_F(RepoInitTest, ShareBridgeSlotsReachTheRepositoryAndTheSyncEngine) {
  KV::set("qen:driveAccount", "ann@example.com\nAnn\npic");
  services.sync->driveStore = true;
  services.sync->token = "token-1";
  start();
  const ShareBridge& bridge = services.shares->bridge;
  writeNote("n", "text");

  EXPECT_EQ(watch(bridge.accessToken())->value, std::optional<QString>("token-1"));
  EXPECT_EQ(bridge.savedAccount(), (DriveAccount{"ann@example.com", "Ann", "pic"}));
  EXPECT_TRUE(bridge.syncAllowed());
  EXPECT_TRUE(bridge.inkQuiet());
  Repo::noteInkActivity();
  EXPECT_FALSE(bridge.inkQuiet());
  EXPECT_EQ(bridge.exportDoc("n"), qen::docExport("n"));
  EXPECT_EQ(bridge.stateVector("n"), qen::docStateVector("n"));
  EXPECT_EQ(bridge.diff("n", QByteArray(1, '\0')), qen::docDiff("n", QByteArray(1, '\0')));
  EXPECT_EQ(bridge.deviceClientId(), KV::get("qen:clientId")->toLongLong());

  Repo::_authoredMap().insert("n", 500);
  EXPECT_EQ(bridge.authoredAt("n"), 500);
  bridge.authoredSent("n", 500);
  EXPECT_EQ(bridge.authoredAt("n"), std::nullopt);

  const int shares = Repo::notices.shares.value();
  const int contents = Repo::notices.contents.value();
  bridge.shareRemoved("root");
  EXPECT_EQ(Repo::notices.shares.value(), shares + 1);
  EXPECT_EQ(Repo::notices.contents.value(), contents + 1);

  bridge.applyRemote("n", {"abc"});
  bridge.docsChanged("root", {"a", "b"}, {});
  EXPECT_TRUE(watch(bridge.rebaseline("root", {"root", "a"}))->succeeded());
  services.shares->infoRefreshed(shareRecord("root", ShareRole::owner));
  EXPECT_EQ(services.calls("sync.")[0], "sync.applyShareRemote n 3");
  EXPECT_EQ(services.calls("sync.").mid(1),
            QStringList({"sync.onShareDocsChanged root a,b", "sync.onShareRebaseline root root,a",
                         "sync.onShareInfoRefreshed root"}));
}

struct OwnerCase {
  const char* name;
  std::optional<QString> owner;
  std::optional<QString> account;  // the saved record: e-mail, name, picture
  std::optional<QString> expectedOwner;
  QString expectedNamespace;
  // Account stores on disk, each holding one note, written in this order.
  QStringList accountStores = {};
};
void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.name; }

class StoreOwnerTest : public RepoTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(StoreOwnerTest, StartAdoptsTheSavedAccountOnlyWhenNoOwnerIsKnown) {
  const OwnerCase& c = GetParam();
  if (c.owner) storage_io::saveStoreOwner(*c.owner);
  if (c.account) KV::set("qen:driveAccount", *c.account);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (qsizetype i = 0; i < c.accountStores.size(); ++i) {
    const QString& ns = c.accountStores[i];
    storage_io::createStorage(ns)->putDocNow("doc of " + ns, QByteArray(2, '\0'));  // the empty update
    QFile file(docPath("doc of " + ns, ns));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(now.addSecs(i - c.accountStores.size()), QFileDevice::FileModificationTime));
  }
  QDir().mkpath(storeDir("empty@example.com"));  // an account store without documents counts for nothing
  start();
  EXPECT_EQ(storage_io::loadStoreOwner(), c.expectedOwner);
  EXPECT_EQ(Repo::_storeNs(), c.expectedNamespace);
  const QString expectedName = c.expectedNamespace.isEmpty() ? "qen-docs" : "qen-docs@" + c.expectedNamespace;
  EXPECT_EQ(Repo::_docStore()->databaseName(), expectedName);
  EXPECT_EQ(services.calls("shares.load"), QStringList({"shares.load " + c.expectedNamespace}));
  for (const QString& ns : c.accountStores)
    EXPECT_EQ(qen::docExists("doc of " + ns), ns == c.expectedNamespace) << ns.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreOwnerTest,
                         ::testing::Values(
                             // Nobody has ever signed in: the anonymous store.
                             OwnerCase{"NoOwnerNoAccount", std::nullopt, std::nullopt, std::nullopt, ""},
                             // An install from before store owners: the signed-in account takes the store.
                             OwnerCase{"AccountAdopted", std::nullopt, "Ann@Example.com\nAnn\npic",
                                       "Ann@Example.com", "ann@example.com"},
                             // A record without an e-mail names nobody.
                             OwnerCase{"AccountWithoutEmail", std::nullopt, "\nAnn\npic", std::nullopt, ""},
                             // A known owner stays, whoever is signed in.
                             OwnerCase{"OwnerKept", "bob@example.com", "ann@example.com\nAnn\n",
                                       "bob@example.com", "bob@example.com"},
                             // The settings were lost: the account store is found again on disk.
                             OwnerCase{"LostSettingsFindTheAccountStore",
                                       std::nullopt,
                                       std::nullopt,
                                       "ann@example.com",
                                       "ann@example.com",
                                       {"ann@example.com"}},
                             // Of several, the one written last was the one in use.
                             OwnerCase{"LostSettingsTakeTheLastWrittenStore",
                                       std::nullopt,
                                       std::nullopt,
                                       "bob@example.com",
                                       "bob@example.com",
                                       {"ann@example.com", "cy@example.com", "bob@example.com"}},
                             // A saved account still decides.
                             OwnerCase{"AccountBeforeStoresOnDisk",
                                       std::nullopt,
                                       "Ann@Example.com\nAnn\npic",
                                       "Ann@Example.com",
                                       "ann@example.com",
                                       {"bob@example.com"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
