#pragma once
// Fixture of the repository's Drive sync against the loopback Drive: the
// real core and sync engine, a signed-in session from saved credentials,
// the manual clock, and a way to write Drive files as another device would.
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>

#include "drive/drive_storage.h"
#include "fake_drive.h"
#include "memory_credentials.h"
#include "platform/file_io.h"
#include "platform/http_io_stand_in.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "repo/repo_sync_engine.h"
#include "repo_test.h"
#include "until.h"

class RepoSyncTest : public RepoTest {
 protected:
  static constexpr double kOtherClient = 777777;
  static inline const QString kEmail = QStringLiteral("ada@example.com");

  RepoSyncTest() {
    EXPECT_TRUE(watch(storage_io::initCredentials(std::make_unique<MemoryCredentialBackend>(credentials)))
                    ->succeeded());
    savedHost = DriveStorage::apiHost();
    DriveStorage::apiHost() = drive.host();
    useEngine();
    MediaStore::reset();
  }
  void TearDown() override { drainDriveWork(); }
  ~RepoSyncTest() override {
    DriveStorage::apiHost() = savedHost;
    MediaStore::reset();
  }

  void useEngine() { Repo::_syncEngine = std::make_shared<DriveSyncEngine>(); }

  // Saved credentials of a signed-in account that owns the local store.
  void saveSession(qint64 validForMs = 3'600'000) {
    storage_io::saveDriveToken(QStringLiteral("ya29.drive"), Clock::nowMs() + validForMs);
    storage_io::saveDriveAccount(kEmail, QStringLiteral("Ada"), {});
    storage_io::saveStoreOwner(kEmail);
  }

  // Started and connected, with Drive usable.
  void startConnected() {
    saveSession();
    start();
    const auto connected = runUntilDone(Repo::tryAutoConnect());
    ASSERT_TRUE(connected->succeeded());
    ASSERT_TRUE(*connected->value);
    ASSERT_TRUE(Repo::_syncSafeNow());
    Repo::_recomputeAuthState();
  }

  // Runs the event loop, the document writer and the network until done()
  // holds; a broken test fails after two minutes instead of hanging. Each
  // turn moves the manual clock by nothing, so work that gives way goes on.
  bool pumpUntil(const std::function<bool()>& done) {
    return until(done, kUntilLimitMs, [this] { giveWayTurn(clock, 5); });
  }
  // Waits with the clock standing still until no request is out: a loopback
  // reply that a busy machine slows down must not read as a stalled one, nor
  // let timers of the repository run in the meantime.
  void awaitRequests() {
    EXPECT_TRUE(pumpUntil([] { return http_io::requestsInFlightForTests() == 0; }))
        << "a request never ended";
  }
  // Lets the work still waiting for the loopback Drive or a pool thread end
  // against this test's state: resumed in the next test, it would reach that
  // test's Drive. Work that waits for this test's clock never resumes.
  void drainDriveWork() {
    QDeadlineTimer limit(120'000);
    int quietTurns = 0;
    while (quietTurns < 2 && !limit.hasExpired()) {
      pump(5);
      const bool quiet =
          http_io::requestsInFlightForTests() == 0 && QThreadPool::globalInstance()->activeThreadCount() == 0;
      quietTurns = quiet ? quietTurns + 1 : 0;
    }
    EXPECT_EQ(quietTurns, 2) << "Drive work never ended";
  }
  // A few turns for work that has nothing left to wait for.
  void pump(int turns = 50) {
    for (int i = 0; i < turns; ++i) giveWayTurn(clock);
  }
  template <typename T>
  std::shared_ptr<TaskOutcome<T>> runUntilDone(QCoro::Task<T>&& task) {
    auto outcome = watch(std::move(task));
    pumpUntil([&] { return outcome->done; });
    return outcome;
  }
  int syncOk() {
    const auto outcome = runUntilDone(Repo::syncNow());
    EXPECT_TRUE(outcome->succeeded()) << (outcome->error ? errorText(outcome->error) : "not done");
    // The housekeeping a successful pass starts (the one-time purge of
    // Drive's trash, then the layout's moves) ends before the test looks at
    // the requests or writes Drive files as another device.
    if (outcome->succeeded())
      pumpUntil([] {
        return KV::get(Repo::_drivePurgeKey()).has_value() && !Repo::_state._drivePurgeBusy &&
               !Repo::_state._organizeBusy;
      });
    return outcome->value.value_or(-1);
  }
  std::string syncFailure() {
    const auto outcome = runUntilDone(Repo::syncNow());
    EXPECT_TRUE(outcome->failed());
    return outcome->error ? errorText(outcome->error) : std::string();
  }
  // Steps the manual clock, letting the work each step starts run.
  void advance(qint64 ms, qint64 stepMs = 500) {
    for (qint64 done = 0; done < ms; done += stepMs) {
      clock.advance(std::min(stepMs, ms - done));
      pump(10);
    }
  }

  // The Drive file of a document, none when Drive has none.
  FakeDrive::File* driveDoc(const QString& id) {
    const QStringList ids = drive.idsNamed(QStringLiteral("doc-") + id + QStringLiteral(".crdt"));
    return ids.isEmpty() ? nullptr : drive.file(ids.last());
  }
  // The text the Drive copy of a note holds, read in a scratch document.
  QString driveText(const QString& id) {
    FakeDrive::File* file = driveDoc(id);
    if (!file) return QStringLiteral("<none>");
    const QString scratch = QStringLiteral("scratch-read");
    qen::docImport(scratch, file->content);
    const QString text = qen::noteText(scratch);
    qen::docRemove(scratch);
    return text;
  }
  // Writes a note's Drive file as another device would: its own client id,
  // starting from what Drive holds.
  void otherDeviceWrites(const QString& id, const QString& text) {
    const QString scratch = QStringLiteral("scratch-other");
    qen::setClientId(kOtherClient);
    FakeDrive::File* file = driveDoc(id);
    if (file)
      qen::docImport(scratch, file->content);
    else
      qen::createDoc(scratch, QStringLiteral("note"), repo::nowMs());
    qen::noteSetText(scratch, text, repo::nowMs());
    const QByteArray bytes = *qen::docExport(scratch);
    qen::docRemove(scratch);
    qen::setClientId(double(Repo::_deviceClientId()));
    if (file) {
      file->content = bytes;
      file->modifiedTime = drive.nextStamp();
      return;
    }
    FakeDrive::File made;
    made.name = QStringLiteral("doc-") + id + QStringLiteral(".crdt");
    made.parents = {filesFolder()};
    made.content = bytes;
    made.createdTime = made.modifiedTime = drive.nextStamp();
    drive.add(made);
  }
  // The folder documents in use live in (the root's files folder).
  QString filesFolder() {
    for (const FakeDrive::File& f : drive.files())
      if (f.appProperties.contains({QStringLiteral("qenDir"), QStringLiteral("files")})) return f.id;
    for (const FakeDrive::File& f : drive.files())
      if (f.name == u"Marrowleaf") return f.id;
    return QStringLiteral("root");
  }

  std::shared_ptr<MemoryCredentialState> credentials = std::make_shared<MemoryCredentialState>();
  FakeDrive drive;
  QString savedHost;
};
