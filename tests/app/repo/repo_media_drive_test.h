#pragma once
// Fixture of the repository's tests against the loopback Drive: a
// signed-in sync engine whose store talks to the fake, with the manual
// clock standing still while the network runs.
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>

#include "base/uncaught.h"
#include "drive/drive_storage.h"
#include "fake_drive.h"
#include "platform/file_io.h"
#include "platform/http_io_stand_in.h"
#include "platform/kv_io.h"
#include "platform/storage_io.h"
#include "repo_media_test.h"

inline const QString kRoot = QStringLiteral("root-folder");

class TestDriveStore : public DriveStorage {
 public:
  using DriveStorage::DriveStorage;
  QCoro::Task<DocBytesMap> loadAll() override { co_return DocBytesMap(); }
  QCoro::Task<> deleteDoc(const QString&) override { co_return; }
};

// A signed-in sync engine whose store talks to the fake; its gate runs each
// operation at once and its error policy keeps the errors.
class FakeDriveSync : public SyncService {
 public:
  explicit FakeDriveSync(std::shared_ptr<DriveStorage> store) : store(std::move(store)) {}
  bool hasDriveStore() override { return connected; }
  bool syncSafe() override { return connected; }
  std::shared_ptr<DriveStorage> driveStorage() override { return connected ? store : nullptr; }
  void onDriveError(const std::exception_ptr& error) override { errors.append(uncaught::errorText(error)); }

  std::shared_ptr<DriveStorage> store;
  bool connected = true;
  QStringList errors;
};

// Signs the repository in to the loopback Drive (the fake's host must be set)
// and gives it a media pipeline.
inline std::shared_ptr<FakeDriveSync> signInToLoopbackDrive() {
  auto store = std::make_shared<TestDriveStore>(std::make_shared<DriveAuth>(
      QStringLiteral("client"), QStringLiteral("ya29.drive"), ManualClock::kDefaultWallStartMs + 3'600'000));
  store->_rootId = kRoot;
  auto sync = std::make_shared<FakeDriveSync>(store);
  Repo::_syncEngine = sync;
  Repo::_mediaPipeline = std::make_shared<RepoMediaPipeline>();
  return sync;
}

// The fake's files of the media id, by name or property.
inline QList<FakeDrive::File> mediaFilesOnDrive(const FakeDrive& fake, const QString& mediaId) {
  QList<FakeDrive::File> found;
  for (const FakeDrive::File& file : fake.files()) {
    if (file.name == "media-" + mediaId + ".bin" || file.appProperties.contains({"qenMedia", mediaId}))
      found.append(file);
  }
  return found;
}

inline QByteArray patterned(qint64 size, int seed = 0) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xff);
  return bytes;
}

class RepoMediaDriveTest : public RepoMediaTest {
 protected:
  void SetUp() override {
    RepoMediaTest::SetUp();
    savedHost = DriveStorage::apiHost();
    DriveStorage::apiHost() = fake.host();
    connect();
  }
  void TearDown() override {
    DriveStorage::apiHost() = savedHost;
    RepoMediaTest::TearDown();
  }

  void connect() { sync = signInToLoopbackDrive(); }

  // Runs the task over the loopback network, the manual clock standing still.
  template <typename T>
  std::shared_ptr<TaskOutcome<T>> net(QCoro::Task<T> task) {
    auto outcome = watch(std::move(task));
    settleNet([&] { return outcome->done; });
    return outcome;
  }
  void netRun(QCoro::Task<> task) {
    const auto outcome = net(std::move(task));
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->failed()) << failureText(outcome->error);
  }
  // Lets launched work run until done holds, or, without done, until no
  // Drive operation or request is running and the fake has heard nothing for
  // a while; the manual clock stands still.
  void settleNet(const std::function<bool()>& done = {}) {
    QDeadlineTimer limit(120'000);
    QElapsedTimer quiet;
    quiet.start();
    qsizetype heard = fake.http.requests.size();
    while (!limit.hasExpired()) {
      if (done ? done() : quiet.elapsed() > 300 && driveIdle()) break;
      giveWayTurn(clock, 20);
      if (fake.http.requests.size() != heard) {
        heard = fake.http.requests.size();
        quiet.restart();
      }
    }
  }

  static bool driveIdle() {
    return Repo::_state._driveGate.isDone() && http_io::requestsInFlightForTests() == 0;
  }

  QString driveFile(const QString& name, const QByteArray& content,
                    QList<std::pair<QString, QString>> props = {}, const QString& created = {}) {
    FakeDrive::File file;
    file.name = name;
    file.parents = {kRoot};
    file.content = content;
    file.appProperties = std::move(props);
    file.createdTime = created;
    return fake.add(file);
  }
  QList<FakeDrive::File> mediaOnDrive(const QString& mediaId) { return mediaFilesOnDrive(fake, mediaId); }

  FakeDrive fake;
  std::shared_ptr<FakeDriveSync> sync;
  QString savedHost;
};
