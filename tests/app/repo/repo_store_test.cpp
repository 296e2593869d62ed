#include <gtest/gtest.h>

#include <coroutine>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/worker_handoff.h"
#include "old_subdoc.h"
#include "platform/app_env_io.h"
#include "repo_test.h"

namespace {

// Holds whoever awaits it until released.
struct Gate {
  struct Awaiter {
    Gate* gate;
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> handle) { gate->waiting.push_back(handle); }
    void await_resume() const noexcept {}
  };
  bool open = false;
  std::vector<std::coroutine_handle<>> waiting;

  Awaiter wait() { return Awaiter{this}; }
  void release() {
    open = true;
    for (auto handle : std::exchange(waiting, {})) handle.resume();
  }
};

// A document store whose first write waits at a gate, as a slow disk would.
class GatedStore : public IdbStorage {
 public:
  using IdbStorage::IdbStorage;
  QCoro::Task<> putDoc(const QString& id, const QByteArray& bytes) override {
    const QString name = id;
    const QByteArray copy = bytes;
    if (std::exchange(holdNext, false)) co_await gate.wait();
    putDocNow(name, copy);
  }
  bool holdNext = true;
  Gate gate;
};

class RepoStoreTest : public RepoTest {
 protected:
  // The note text of stored bytes, read through a scratch document.
  static QString textOf(const std::optional<QByteArray>& bytes) {
    if (!bytes) return QStringLiteral("<none>");
    qen::docImport("probe", *bytes);
    const QString text = qen::noteText("probe");
    qen::docRemove("probe");
    return text;
  }
  // The bytes of a note with the text, made in the core and taken out again.
  static QByteArray noteBytes(const QString& id, const QString& text) {
    qen::createDoc(id, "note", repo::nowMs());
    qen::noteSetText(id, text, repo::nowMs());
    const QByteArray bytes = qen::docExport(id).value();
    qen::docRemove(id);
    return bytes;
  }
  static void putFile(const QString& id, const QByteArray& bytes, const QString& ns = {}) {
    storage_io::createStorage(ns)->putDocNow(id, bytes);
  }
  // A non-empty directory where the document's file belongs: renames onto
  // it fail.
  static void blockFile(const QString& id) { ASSERT_TRUE(QDir().mkpath(docPath(id) + "/blocker")); }
  static void unblockFile(const QString& id) { ASSERT_TRUE(QDir(docPath(id)).removeRecursively()); }
};

TEST_F(RepoStoreTest, FailingWritesStayDirtyAndShowTheLastErrorUntilACleanPass) {
  start();
  writeNote("a", "one");
  writeNote("b", "two");
  blockFile("a");
  blockFile("b");
  int notices = 0;
  const auto sub = Repo::storageError.listen([&](const auto&) { ++notices; });
  await(Repo::flush());
  EXPECT_EQ(Repo::_state._dirty, QSet<QString>({"a", "b"}));
  const QString error = Repo::storageError.value().value_or("");
  EXPECT_TRUE(error.startsWith("Saving to this device is failing (")) << error.toStdString();
  // The failure's reason, without the file's path; both fail alike, so it is shown once.
  const QString reason =
      error.mid(QStringLiteral("Saving to this device is failing (").size()).section(u')', 0, 0);
  EXPECT_FALSE(reason.trimmed().isEmpty()) << error.toStdString();
  EXPECT_FALSE(reason.contains(u'/')) << error.toStdString();
  EXPECT_TRUE(
      error.endsWith(") — your edits are held in memory and will retry, but don't close Marrowleaf yet."));
  EXPECT_EQ(notices, 1);

  unblockFile("a");
  await(Repo::flush());
  EXPECT_EQ(Repo::_state._dirty, QSet<QString>({"b"}));
  EXPECT_EQ(textOf(storedBytes("a")), "one");

  unblockFile("b");
  await(Repo::flush());
  EXPECT_TRUE(Repo::_state._dirty.isEmpty());
  EXPECT_EQ(Repo::storageError.value(), std::nullopt);
  EXPECT_EQ(textOf(storedBytes("b")), "two");
}

TEST_F(RepoStoreTest, FailingSettingsSaveIsShownUntilTheNextGoodOne) {
  start();
  // A directory in the way of the settings file's temporary file.
  const QString blocker = app_dirs::supportDir() + "/qen_kv.json.tmp";
  ASSERT_TRUE(QDir().mkpath(blocker));
  KV::set("qen:probe", "1");
  await(KV::flush());
  const QString error = Repo::storageError.value().value_or("");
  EXPECT_TRUE(error.startsWith("Saving settings to this device is failing (")) << error.toStdString();
  EXPECT_FALSE(error.contains(blocker)) << error.toStdString();
  EXPECT_FALSE(error.contains(app_dirs::supportDir())) << error.toStdString();

  await(Repo::flush());  // a good pass of the documents leaves it shown
  EXPECT_EQ(Repo::storageError.value(), error);
  ASSERT_TRUE(QDir(blocker).removeRecursively());
  await(KV::flush());
  EXPECT_EQ(Repo::storageError.value(), std::nullopt);

  // Other texts are not the settings store's to hide.
  ASSERT_TRUE(QDir().mkpath(blocker));
  KV::set("qen:probe", "2");
  await(KV::flush());
  Repo::storageError.set(QStringLiteral("other"));
  ASSERT_TRUE(QDir(blocker).removeRecursively());
  await(KV::flush());
  EXPECT_EQ(Repo::storageError.value(), "other");
}

TEST_F(RepoStoreTest, CleanSaveTakesDownOnlyTheFailingSaveText) {
  start();
  const struct {
    QString shown;
    std::optional<QString> after;
  } cases[] = {
      {"Saving to this device is failing (x) — your edits are held in memory", std::nullopt},
      {"Some settings could not be read", "Some settings could not be read"},
  };
  for (const auto& c : cases) {
    Repo::storageError.set(c.shown);
    await(Repo::flush());
    EXPECT_EQ(Repo::storageError.value(), c.after) << c.shown.toStdString();
  }
}

TEST_F(RepoStoreTest, SettingsThatCouldNotBeReadAreToldOnceWithWhereTheCopyIs) {
  KV::resetForTests();
  const QString settings = app_dirs::supportDir() + "/qen_kv.json";
  QFile file(settings);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(R"({"qen:kept":"1","qen:bad":false})");
  file.close();
  ASSERT_TRUE(watch(KV::init())->succeeded());
  start();
  EXPECT_EQ(KV::get("qen:kept"), "1");
  const QString shown = Repo::storageError.value().value_or("");
  EXPECT_TRUE(shown.startsWith("Some settings could not be read")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(app_dirs::supportDir()))) << shown.toStdString();
  Repo::storageError.set(std::nullopt);  // closed by the user
  restart();
  EXPECT_EQ(Repo::storageError.value(), std::nullopt);
}

TEST_F(RepoStoreTest, DocumentRemovedBeforeItsSaveIsSkipped) {
  start();
  writeNote("gone", "text");
  qen::docRemove("gone");
  await(Repo::flush());
  EXPECT_FALSE(storedBytes("gone"));
  EXPECT_TRUE(Repo::_state._dirty.isEmpty());
  EXPECT_EQ(Repo::storageError.value(), std::nullopt);
}

// A save from the timer whose write is slow, then one from an operation:
// the second must not land first and be overwritten by the older state.
TEST_F(RepoStoreTest, OverlappingSavesLeaveTheNewestStateOnDisk) {
  start();
  const auto gated = std::make_shared<GatedStore>();
  Repo::_state._store = gated;
  writeNote("n", "first");
  const auto timerSave = watch(Repo::flush());
  writeNote("n", "second");
  const auto operationSave = watch(Repo::flush());
  EXPECT_FALSE(operationSave->done);  // waits for the write before it
  gated->gate.release();
  ASSERT_TRUE(timerSave->done);
  ASSERT_TRUE(timerSave->succeeded()) << failureText(timerSave->error);
  // The second goes to the note's log, on the writer.
  settle(operationSave);
  ASSERT_TRUE(operationSave->succeeded()) << failureText(operationSave->error);
  EXPECT_EQ(textOf(storedState("n")), "second");
}

TEST_F(RepoStoreTest, GoingAwayWritesTheFileAndTheSettingsFileBeforeItReturns) {
  start();
  writeNote("n", "last words");
  AppEnv::_didChangeState(AppLifecycle::detached);
  EXPECT_TRUE(Repo::_state._dirty.isEmpty());
  EXPECT_EQ(textOf(storedBytes("n")), "last words");
  QFile settings(app_dirs::supportDir() + "/qen_kv.json");
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_TRUE(settings.readAll().contains("\"qen:doc:n\""));

  startAgain();
  EXPECT_EQ(qen::noteText("n"), "last words");
  EXPECT_EQ(KV::get("qen:doc:n"), std::nullopt);  // merged into the file store
}

// The going-away save while an older write still waits: that write lands
// afterwards, but the settings copy holds the newest state for the next start.
TEST_F(RepoStoreTest, GoingAwayDuringASlowWriteLosesNothing) {
  start();
  const auto gated = std::make_shared<GatedStore>();
  Repo::_state._store = gated;
  writeNote("n", "older");
  const auto slow = watch(Repo::flush());
  writeNote("n", "newest");
  Repo::flushSync();
  gated->gate.release();
  ASSERT_TRUE(slow->succeeded());
  startAgain();
  EXPECT_EQ(qen::noteText("n"), "newest");
}

#ifdef Q_OS_LINUX
// The state letter of a thread of this process: R running, S sleeping, ...
char threadState(pid_t tid) {
  QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
  if (!stat.open(QIODevice::ReadOnly)) return '?';
  const QByteArray line = stat.readAll();
  const qsizetype nameEnd = line.lastIndexOf(')');
  return nameEnd >= 0 && nameEnd + 2 < line.size() ? line[nameEnd + 2] : '?';
}

// A save whose write hangs on the disk (its temporary name is a pipe), then
// the going-away save. A second thread plays the disk: it lets the write
// through only once this thread sleeps, waiting for it. When the going-away
// save returns, no write runs on; a newer edit is on disk.
class GoingAwayTest : public RepoStoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GoingAwayTest, WaitsForTheWriteOnItsWay) {
  const bool newerEdit = GetParam();
  start();
  const QString pipe = storeDir() + "/#w0-n";
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  writeNote("n", "older");
  const auto save = watch(Repo::flush());
  if (newerEdit) writeNote("n", "newest");
  std::thread disk([pipe, waiting = gettid()] {
    while (threadState(waiting) != 'S') {
    }
    QFile end(pipe);
    if (end.open(QIODevice::ReadOnly)) end.readAll();
  });
  AppEnv::_didChangeState(AppLifecycle::detached);
  // No temporary file of a write is left ("#w…"; the start-up index is "#start-index").
  EXPECT_EQ(QDir(storeDir()).entryList({"#w*"}, QDir::AllEntries | QDir::System), QStringList());
  if (newerEdit) {
    EXPECT_EQ(textOf(storedBytes("n")), "newest");
  }
  disk.join();
}

INSTANTIATE_TEST_SUITE_P(Cases, GoingAwayTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "NewerEdit" : "NothingDirty"; });
#endif

TEST_F(RepoStoreTest, GoingAwayBeforeReadyDoesNothing) {
  Repo::_state._dirty.insert("x");
  Repo::flushSync();
  EXPECT_EQ(Repo::_state._dirty, QSet<QString>({"x"}));
  EXPECT_FALSE(QFile::exists(app_dirs::supportDir() + "/qen_kv.json"));
}

// ---- loading and merging ----

TEST_F(RepoStoreTest, StoredDocumentsLoadAndTombstonesDecide) {
  start();
  putFile("kept", noteBytes("kept", "kept"));
  putFile("dead", noteBytes("dead", "dead"));
  putFile("sharedDead", noteBytes("sharedDead", "shared"));
  putFile("broken", QByteArray("\xff\xfe not an update", 17));
  KV::set("qen:tombs", R"({"dead":"1","sharedDead":"1"})");
  Repo::resetForTests();
  services.install();
  services.shares->share("sharedDead", "sharedDead");
  start();

  EXPECT_EQ(qen::noteText("kept"), "kept");
  EXPECT_FALSE(qen::docExists("dead"));
  EXPECT_FALSE(storedBytes("dead"));  // deleted from the store
  EXPECT_EQ(qen::noteText("sharedDead"), "shared");
  EXPECT_FALSE(Repo::_state._tombs.contains("sharedDead"));
  EXPECT_TRUE(Repo::_state._untomb.contains("sharedDead"));
  EXPECT_FALSE(qen::docExists("broken"));
  EXPECT_TRUE(storedBytes("broken"));  // kept for a later version to read
}

// A file that an earlier version wrote holding a sub-document whose options are null, which the core
// refuses from peers as Yjs cannot read it: the document still opens from its file, and its export is
// one that a peer takes.
TEST_F(RepoStoreTest, AStoredDocumentHoldingASubDocumentWithoutOptionsOpens) {
  const QString ns = "ann@example.com";
  start();
  const QByteArray note = noteBytes("old", "kept");
  const QByteArray stored = withSubdocWithoutOptions(note);
  ASSERT_FALSE(stored.isEmpty());
  qen::docImport("peer", stored);
  EXPECT_EQ(qen::noteText("peer"), "");
  putFile("old", stored, ns);
  // An anonymous copy, merged into the account's document of the same id once the core holds it.
  putFile("held", note, ns);
  LocalStorage().putDocSync("held", stored);
  storage_io::saveStoreOwner(ns);
  restart();

  EXPECT_EQ(qen::noteText("old"), "kept");
  EXPECT_EQ(qen::noteText("held"), "kept");
  EXPECT_EQ(qen::docStateVector("held"), qen::docStateVector("old"));
  qen::docImport("peer", qen::docExport("old").value());
  EXPECT_EQ(qen::noteText("peer"), "kept");
}

TEST_F(RepoStoreTest, SettingsCopyNewerThanItsFileIsMergedAndRemoved) {
  start();
  writeNote("n", "saved");
  await(Repo::flush());
  qen::noteSetText("n", "saved, then more", repo::nowMs());
  Repo::_docStore()->settingsCopy().putDocSync("n", qen::docExport("n").value());
  crashAndRestart();
  EXPECT_EQ(qen::noteText("n"), "saved, then more");
  EXPECT_EQ(textOf(storedBytes("n")), "saved, then more");
  EXPECT_EQ(KV::get("qen:doc:n"), std::nullopt);
}

TEST_F(RepoStoreTest, SharedShellsWithoutContentArePrepared) {
  start();
  putFile("shell", QByteArray(2, '\0'));  // an empty update: a document without a kind
  putFile("lonely", QByteArray(2, '\0'));
  Repo::resetForTests();
  services.install();
  services.shares->share("shell", "root");
  start();
  EXPECT_EQ(Repo::pendingRemoteIds, QSet<QString>({"shell"}));
  EXPECT_EQ(Repo::preparingShares.value(), 1);
  clock.advance(Repo::kPreparingShellsMs);
  EXPECT_EQ(Repo::preparingShares.value(), 0);
}

// The first start after signing in on a device used anonymously.
struct MigrationCase {
  const char* name;
  bool anonymousFile;    // "d" in the anonymous file store
  bool anonymousCopy;    // "d" as an anonymous settings-store copy
  bool tombstoned;       // "d" is tombstoned in the account
  QString expectedText;  // of "d" in the core and the account's file; empty: absent
};
void PrintTo(const MigrationCase& c, std::ostream* out) { *out << c.name; }

class MigrationTest : public RepoStoreTest, public ::testing::WithParamInterface<MigrationCase> {};

TEST_P(MigrationTest, AnonymousDocumentsMoveIntoTheFirstAccount) {
  const MigrationCase& c = GetParam();
  const QString ns = "ann@example.com";
  start();
  if (c.anonymousFile) putFile("d", noteBytes("d", "from the file"));
  if (c.anonymousCopy) LocalStorage().putDocSync("d", noteBytes("d", "from the copy"));
  if (c.tombstoned) KV::set("qen:tombs@" + ns, R"({"d":"1"})");
  storage_io::saveStoreOwner("Ann@Example.com");
  restart();

  EXPECT_EQ(qen::docExists("d"), !c.expectedText.isEmpty());
  if (!c.expectedText.isEmpty()) {
    EXPECT_EQ(qen::noteText("d"), c.expectedText);
    EXPECT_EQ(textOf(storedBytes("d", ns)), c.expectedText);
  } else {
    EXPECT_FALSE(storedBytes("d", ns));
  }
  EXPECT_FALSE(storedBytes("d"));  // nothing stays anonymous
  EXPECT_EQ(KV::get("qen:doc:d"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, MigrationTest,
                         ::testing::Values(MigrationCase{"FileMoves", true, false, false, "from the file"},
                                           MigrationCase{"SettingsCopyMoves", false, true, false,
                                                         "from the copy"},
                                           // A document deleted in the account is dropped, not revived.
                                           MigrationCase{"TombstonedFileIsDropped", true, false, true, ""},
                                           MigrationCase{"TombstonedCopyIsDropped", false, true, true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same document edited anonymously and in the account (on another
// device): the account's own file must not be replaced by the anonymous
// version; both edits survive.
TEST_F(RepoStoreTest, FirstSignInMergesAnAnonymousCopyIntoTheAccountsOwnFile) {
  const QString ns = "ann@example.com";
  start();
  qen::setClientId(111);
  qen::createDoc("d", "note", repo::nowMs());
  qen::noteSetText("d", "base", repo::nowMs());
  const QByteArray base = qen::docExport("d").value();
  qen::noteSetText("d", "base, anonymous", repo::nowMs());
  putFile("d", qen::docExport("d").value());
  qen::docRemove("d");
  qen::setClientId(222);
  qen::docImport("d", base);
  qen::noteSetText("d", "account, base", repo::nowMs());
  putFile("d", qen::docExport("d").value(), ns);
  qen::docRemove("d");
  storage_io::saveStoreOwner(ns);
  restart();

  const QString merged = qen::noteText("d");
  EXPECT_TRUE(merged.contains("account")) << merged.toStdString();
  EXPECT_TRUE(merged.contains("anonymous")) << merged.toStdString();
  EXPECT_EQ(textOf(storedBytes("d", ns)), merged);
  EXPECT_FALSE(storedBytes("d"));
}

// Signed in while the documents read from the anonymous store have their states dropped for their
// files there: they move into the account's store whole, and read as before once those files are gone.
TEST_F(RepoStoreTest, DocumentsDroppedForTheirAnonymousFilesMoveWholeIntoTheFirstAccount) {
  const QString ns = "ann@example.com";
  start();
  for (const QString id : {"a", "b"}) putFile(id, noteBytes(id, "anonymous " + id));
  restart();
  qen::docSetHeldBudget(0);
  await(Repo::_bindOnce("Ann@Example.com"));
  qen::docSetHeldBudget(0);
  for (const QString id : {"a", "b"}) {
    EXPECT_FALSE(storedBytes(id)) << id.toStdString();
    EXPECT_EQ(qen::noteText(id), "anonymous " + id);
    EXPECT_EQ(textOf(storedBytes(id, ns)), "anonymous " + id);
  }
}

// Bytes the core cannot read, merged into a document it already holds,
// change nothing there; their source must stay, whichever store it is in.
TEST_F(RepoStoreTest, UnreadableCopiesOfHeldDocumentsAreKept) {
  const QString ns = "ann@example.com";
  const QByteArray broken("\xff\xfe not an update", 17);
  start();
  for (const QString id : {"file", "copy", "own"}) putFile(id, noteBytes(id, "account " + id), ns);
  putFile("file", broken);
  LocalStorage().putDocSync("copy", broken);
  LocalStorage(ns).putDocSync("own", broken);
  storage_io::saveStoreOwner(ns);
  restart();

  for (const QString id : {"file", "copy", "own"}) {
    EXPECT_EQ(qen::noteText(id), "account " + id);
    EXPECT_EQ(textOf(storedBytes(id, ns)), "account " + id);
  }
  EXPECT_EQ(storedBytes("file"), broken);
  EXPECT_TRUE(KV::get("qen:doc:copy"));
  EXPECT_TRUE(KV::get("qen:doc@" + ns + ":own"));
  EXPECT_FALSE(qen::docExists(""));  // the probe leaves nothing behind
}

// An anonymous store that cannot be opened must not keep the account from
// starting; it is merged on a later start, once it can be read.
TEST_F(RepoStoreTest, UnreadableAnonymousStoreIsLeftForALaterStart) {
  const QString ns = "ann@example.com";
  start();
  putFile("a", noteBytes("a", "account"), ns);
  LocalStorage().putDocSync("d", noteBytes("d", "anonymous"));
  ASSERT_TRUE(QDir(storeDir()).removeRecursively());
  QFile blocker(storeDir());  // a file where the anonymous store's directory belongs
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  storage_io::saveStoreOwner(ns);
  restart();

  EXPECT_TRUE(Repo::ready.value());
  EXPECT_EQ(qen::noteText("a"), "account");
  EXPECT_FALSE(qen::docExists("d"));
  EXPECT_TRUE(KV::get("qen:doc:d"));
  EXPECT_TRUE(QFileInfo(storeDir()).isFile());

  ASSERT_TRUE(QFile::remove(storeDir()));
  restart();
  EXPECT_EQ(qen::noteText("d"), "anonymous");
  EXPECT_EQ(textOf(storedBytes("d", ns)), "anonymous");
  EXPECT_EQ(KV::get("qen:doc:d"), std::nullopt);
}

// ---- caches, fingerprints, the client id ----

TEST_F(RepoStoreTest, SyncCachesLoadPerNamespaceAndSaveTheirFour) {
  const QString ns = "ann@example.com";
  storage_io::saveStoreOwner(ns);
  KV::set("qen:drivePushFp@" + ns, R"({"a":"3:1:2"})");
  KV::set("qen:driveStamps@" + ns, R"({"a":17})");  // numbers read as their text
  KV::set("qen:tombs@" + ns, R"({"t1":"1","t2":"1","shared":"1"})");
  KV::set("qen:untomb@" + ns, R"({"t2":"1"})");
  KV::set("qen:shareMoveKeep@" + ns, R"({"k":"1"})");
  KV::set("qen:mergePending@" + ns, "not json");
  KV::set("qen:tilePrefsSync@" + ns, R"({"mod":"stamp7"})");
  KV::set("qen:cardPrefsSync@" + ns, R"({"mod":"c1","dirty":"1"})");
  KV::set("qen:drivePushFp", R"({"anon":"x"})");  // another namespace's
  KV::set("qen:geminiApiKey", "legacy");
  services.shares->share("shared", "shared");
  start();

  EXPECT_EQ(Repo::_state._lastPushFp.keys(), QStringList({"a"}));
  EXPECT_EQ(*Repo::_state._remoteMod.find("a"), "17");
  EXPECT_EQ(Repo::_state._tombs.values(), QStringList({"t1"}));
  EXPECT_EQ(Repo::_state._untomb.values(), QStringList({"t2", "shared"}));
  EXPECT_EQ(Repo::_state._shareMoveKeep.values(), QStringList({"k"}));
  EXPECT_TRUE(Repo::_state._mergePending.isEmpty());
  EXPECT_EQ(Repo::_state._tilePrefsMod, "stamp7");
  EXPECT_FALSE(Repo::_state._tilePrefsDirty);
  EXPECT_EQ(Repo::_state._cardPrefsMod, "c1");
  EXPECT_TRUE(Repo::_state._cardPrefsDirty);
  EXPECT_EQ(KV::get("qen:geminiApiKey"), std::nullopt);
  EXPECT_EQ(services.calls("shares."),
            QStringList({"shares.listenRevision", "shares.setBridge", "shares.setInfoRefreshedHook",
                         "shares.load " + ns, "shares.bindNamespace " + ns}));

  Repo::_saveSyncCaches();
  awaitSyncCaches();
  EXPECT_EQ(KV::get("qen:drivePushFp@" + ns), R"({"a":"3:1:2"})");
  EXPECT_EQ(KV::get("qen:driveStamps@" + ns), R"({"a":"17"})");
  EXPECT_EQ(KV::get("qen:tombs@" + ns), R"({"t1":"1"})");
  EXPECT_EQ(KV::get("qen:untomb@" + ns), R"({"t2":"1","shared":"1"})");
}

void tombstone(const QString& id) {
  Repo::_state._tombs.insert(id);
  Repo::_saveSyncCaches();
}

// The settings as the next start reads them from the disk.
std::optional<QString> storedAfterRestart(const QString& key) {
  KV::resetForTests();
  EXPECT_TRUE(watch(KV::init())->succeeded());
  return KV::get(key);
}

TEST_F(RepoStoreTest, SyncCachesChangedWhileACopyIsOnThePoolAreStoredAfterIt) {
  start();
  WorkerHandoff::hold();
  tombstone("a");
  tombstone("b");
  EXPECT_EQ(KV::get("qen:tombs"), std::nullopt);  // the texts are still being made
  WorkerHandoff::release();
  awaitSyncCaches();
  EXPECT_EQ(KV::get("qen:tombs"), R"({"a":"1","b":"1"})");
}

// The exit flush stores what was changed last; the older copy still on the
// pool then arrives and must not put it back.
TEST_F(RepoStoreTest, TheExitFlushWritesTheSyncCachesChangedLast) {
  start();
  WorkerHandoff::hold();
  tombstone("a");
  const SharedTask<> onThePool = Repo::_state._syncCachesWrite;
  tombstone("b");
  Repo::flushSync();
  WorkerHandoff::release();
  QThreadPool::globalInstance()->waitForDone();
  await(onThePool.wait());
  EXPECT_EQ(KV::get("qen:tombs"), R"({"a":"1","b":"1"})");
  EXPECT_EQ(storedAfterRestart("qen:tombs"), R"({"a":"1","b":"1"})");
}

// A crash after the copy and before its texts are stored: the next start
// finds the last stored state whole, and the lost write never lands in it.
TEST_F(RepoStoreTest, ACrashBetweenTheCopyAndTheWriteKeepsTheLastStoredSyncCaches) {
  start();
  tombstone("a");
  awaitSyncCaches();
  ASSERT_TRUE(settle(KV::flush())->succeeded());
  WorkerHandoff::hold();
  tombstone("b");
  const SharedTask<> onThePool = Repo::_state._syncCachesWrite;

  Repo::resetForTests();
  EXPECT_EQ(storedAfterRestart("qen:tombs"), R"({"a":"1"})");
  WorkerHandoff::release();  // the lost write's copy comes back
  services.install();
  start();
  QThreadPool::globalInstance()->waitForDone();
  await(onThePool.wait());
  EXPECT_EQ(Repo::_state._tombs.values(), QStringList({"a"}));
  EXPECT_EQ(KV::get("qen:tombs"), R"({"a":"1"})");
}

TEST_F(RepoStoreTest, LegacyOverlayValuesMoveOnceWithStampsThatSyncedValuesBeat) {
  KV::set("qen:tileOverrides", R"({"~settings":{"g":"old key","gT":5},"f1":{"s":"title","sT":9}})");
  KV::set("qen:homeSort", "name");
  KV::set("qen:folderSort:f1", "created");  // f1 already has a synced mode
  KV::set("qen:folderSort:f2", "manual");
  start();
  EXPECT_EQ(KV::get("qen:tileOverrides"),
            QString(R"({"~settings":{"g":"","gT":%1,"s":"name","sT":1},"f1":{"s":"title","sT":9},)"
                    R"("f2":{"s":"manual","sT":1}})")
                .arg(clock.wallMs()));
  EXPECT_TRUE(Repo::_state._tilePrefsDirty);
  EXPECT_EQ(KV::get("qen:tilePrefsSync"), R"({"mod":"","dirty":"1"})");
}

TEST_F(RepoStoreTest, FingerprintIsLengthAndTwoHashes) {
  const std::pair<QByteArray, QString> cases[] = {
      {QByteArray(), "0:811c9dc5:cbf29ce4"},  // the two start values
      {"a", "1:e40c292c:332b2af"},            // no leading zeros
      {"foobar", "6:bf9cf968:28de3ca9"},
      {QByteArray("\x00\xff\x80", 3), "3:728e7760:906152b"},  // bytes are unsigned
  };
  for (const auto& [bytes, expected] : cases)
    EXPECT_EQ(Repo::_fingerprint(bytes), expected) << bytes.toHex().data();
}

TEST_F(RepoStoreTest, DeviceClientIdIsKeptWhenValidAndDrawnAnewOtherwise) {
  KV::set("qen:clientId", "123456");
  EXPECT_EQ(Repo::_deviceClientId(), 123456);
  for (const char* stored : {"1", "0", "-5", "abc", "1.5", ""}) {
    KV::set("qen:clientId", stored);
    const qint64 id = Repo::_deviceClientId();
    EXPECT_GE(id, 1000) << stored;
    EXPECT_LT(id, 0x7FFFFFF0LL + 1000) << stored;
    EXPECT_EQ(KV::get("qen:clientId"), QString::number(id)) << stored;
    EXPECT_EQ(Repo::_deviceClientId(), id) << stored;  // stored for the next start
  }
  KV::remove("qen:clientId");
  EXPECT_GE(Repo::_deviceClientId(), 1000);
}

// ---- purges ----

TEST_F(RepoStoreTest, LocalPurgeForgetsTheDocumentEverywhereOnThisDevice) {
  start();
  writeNote("p", "text");
  await(Repo::flush());
  Repo::_docStore()->settingsCopy().putDocSync("p", "copy");
  Repo::_touch("p");
  Repo::_state._lastPushFp.set("p", "fp");
  Repo::_state._remoteMod.set("p", "stamp");
  Repo::pendingRemoteIds = {"p", "q"};
  const QSet<QString> heldByReader = Repo::pendingRemoteIds;
  QStringList purged;
  Repo::onDocPurged = [&](const QString& id) { purged.append(id); };

  await(Repo::_purgeDocLocalOnly("p"));
  EXPECT_FALSE(qen::docExists("p"));
  EXPECT_FALSE(Repo::_state._dirty.contains("p"));
  EXPECT_FALSE(Repo::_state._remoteDirty.contains("p"));
  EXPECT_FALSE(Repo::_state._lastPushFp.contains("p"));
  EXPECT_FALSE(Repo::_state._remoteMod.contains("p"));
  EXPECT_EQ(Repo::pendingRemoteIds, QSet<QString>({"q"}));
  EXPECT_EQ(heldByReader, QSet<QString>({"p", "q"}));
  EXPECT_EQ(purged, QStringList({"p"}));
  EXPECT_EQ(services.calls("shares.dropAckFloor"), QStringList({"shares.dropAckFloor p"}));
  EXPECT_FALSE(storedBytes("p"));
  EXPECT_EQ(KV::get("qen:doc:p"), std::nullopt);
}

TEST_F(RepoStoreTest, PurgeWaitsForAWriteOnItsWaySoTheFileStaysGone) {
  start();
  const auto gated = std::make_shared<GatedStore>();
  Repo::_state._store = gated;
  writeNote("p", "text");
  const auto save = watch(Repo::flush());
  const auto purge = watch(Repo::_purgeDocLocalOnly("p"));
  EXPECT_FALSE(purge->done);
  gated->gate.release();
  ASSERT_TRUE(save->succeeded());
  ASSERT_TRUE(purge->succeeded());
  EXPECT_FALSE(storedBytes("p"));
}

struct PurgeShareCase {
  const char* name;
  QString root;  // the share covering "p"
  ShareRole role;
  bool refuse;
  QStringList expectedCalls;
};
void PrintTo(const PurgeShareCase& c, std::ostream* out) { *out << c.name; }

class PurgeShareTest : public RepoStoreTest, public ::testing::WithParamInterface<PurgeShareCase> {};

TEST_P(PurgeShareTest, PurgingAShareRootEndsTheShare) {
  const PurgeShareCase& c = GetParam();
  start();
  writeNote("p", "text");
  services.shares->share("p", c.root, c.role);
  services.shares->refuse = c.refuse;
  await(Repo::_purgeLocal("p"));
  QStringList calls = services.calls("shares.deleteShare") + services.calls("shares.leaveShare") +
                      services.calls("shares.remove");
  EXPECT_EQ(calls, c.expectedCalls);
  EXPECT_FALSE(qen::docExists("p"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PurgeShareTest,
    ::testing::Values(
        PurgeShareCase{"OwnerDeletes", "p", ShareRole::owner, false, {"shares.deleteShare p"}},
        PurgeShareCase{"MemberLeaves", "p", ShareRole::editor, false, {"shares.leaveShare p"}},
        // Refused: the share is forgotten here all the same.
        PurgeShareCase{
            "RefusedIsForgotten", "p", ShareRole::viewer, true, {"shares.leaveShare p", "shares.remove p"}},
        // Inside another document's share: the share stays.
        PurgeShareCase{"InsideAShare", "root", ShareRole::owner, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {
QStringList warnings;
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) warnings.append(message);
}
}  // namespace

// A dropped state whose file something outside changed: reads of it fail, and its save fails once, with
// its id and no content in the log. The banner names it by its title, with no path, trace or content, and
// says to restart; it is not tried again while the others still save; nothing is written over that file,
// and the next start reads the file as it is.
TEST_F(RepoStoreTest, ADroppedStateWhoseFileChangedOutsideFailsItsReadsAndSavesAndLeavesTheFile) {
  start();
  qen::createDoc("d", "note", repo::nowMs());
  qen::setDocTitle("d", "Trip plans", repo::nowMs());
  qen::noteSetText("d", "secret words", repo::nowMs());
  const QByteArray titled = qen::docExport("d").value();
  qen::docRemove("d");
  putFile("d", titled);
  restart();
  // Parked behind as many others used as stay decoded, then dropped.
  for (int n = 0; n < 64; ++n) {
    qen::createDoc(QStringLiteral("other%1").arg(n), "note", repo::nowMs());
    qen::noteText(QStringLiteral("other%1").arg(n));
  }
  qen::docSetHeldBudget(0);
  const QByteArray outside = noteBytes("elsewhere", "written outside");
  putFile("d", outside);
  EXPECT_ANY_THROW(qen::noteText("d"));

  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
  Repo::_touch("d");
  await(Repo::flush());
  const auto whole = settle(Repo::_writeDoc("d", Repo::_docStore()));
  const std::optional<QString> banner = Repo::storageError.value();
  // Touched again beside another document: only the other is written.
  Repo::_touch("d");
  writeNote("e", "after");
  await(Repo::flush());
  Repo::flushSync();
  qInstallMessageHandler(previous);
  EXPECT_TRUE(whole->failed());
  EXPECT_EQ(banner,
            QStringLiteral("“Trip plans” was changed on this device by another program, so Marrowleaf can "
                           "no longer read or save it. Restart Marrowleaf to open it as it is now."));
  EXPECT_EQ(Repo::storageError.value(), banner);  // the other's good save leaves it shown
  EXPECT_FALSE(Repo::_state._dirty.contains("d"));
  EXPECT_EQ(textOf(storedBytes("e")), "after");
  ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
  EXPECT_TRUE(warnings[0].startsWith("local save failed for d: ")) << warnings[0].toStdString();
  EXPECT_FALSE(warnings[0].contains("secret")) << warnings[0].toStdString();
  EXPECT_EQ(storedBytes("d"), outside);

  restart();
  EXPECT_EQ(qen::noteText("d"), "written outside");
  EXPECT_EQ(storedBytes("d"), outside);
}
