// Against a real Secret Service (see with_secret_service.sh): the entries
// go through QtKeychain and come back, and the tokens of storage_io survive
// a restart there.
#include <gtest/gtest.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include "platform/credentials.h"
#include "platform/kv_io.h"
#include "platform/storage_io.h"
#include "service_test.h"
#include "task_outcome.h"

namespace {

// Runs the event loop until the task completes; the D-Bus round trips need
// it. The bound only keeps a broken service from hanging the run.
template <typename T>
std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T>&& task) {
  auto outcome = watch(std::move(task));
  QEventLoop loop;
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(30000);
  while (!outcome->done && guard.isActive()) loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_TRUE(outcome->done) << "the Secret Service did not answer";
  return outcome;
}

class KeychainTest : public ServiceTest {
 protected:
  KeychainTest() { EXPECT_TRUE(watch(KV::init())->succeeded()); }
};

TEST_F(KeychainTest, EntriesWriteReadOverwriteAndRemove) {
  KeychainBackend keychain;
  const QString name = "qen:test-entry";
  ASSERT_TRUE(finish(keychain.remove(name))->succeeded());  // missing: no error
  auto missing = finish(keychain.read(name));
  ASSERT_TRUE(missing->succeeded());
  EXPECT_EQ(*missing->value, std::nullopt);

  ASSERT_TRUE(finish(keychain.write(name, "first\nline"))->succeeded());
  ASSERT_TRUE(finish(keychain.write(name, QString::fromUtf16(u"second \u00e9")))->succeeded());
  auto read = finish(keychain.read(name));
  ASSERT_TRUE(read->succeeded());
  EXPECT_EQ(*read->value, QString::fromUtf16(u"second \u00e9"));

  ASSERT_TRUE(finish(keychain.remove(name))->succeeded());
  EXPECT_EQ(*finish(keychain.read(name))->value, std::nullopt);
}

TEST_F(KeychainTest, TokensSurviveARestartInTheCredentialStore) {
  ASSERT_TRUE(finish(storage_io::initCredentials(std::make_unique<KeychainBackend>()))->succeeded());
  storage_io::saveDriveToken("ya29.real", 1767229200000);
  storage_io::saveDriveRefreshToken("1//real");
  ASSERT_TRUE(finish(Credentials::flush())->succeeded());

  Credentials::resetForTests();
  ASSERT_TRUE(finish(storage_io::initCredentials(std::make_unique<KeychainBackend>()))->succeeded());
  EXPECT_EQ(storage_io::loadDriveToken(), (DriveToken{"ya29.real", 1767229200000}));
  EXPECT_EQ(storage_io::loadDriveRefreshToken(), "1//real");
  EXPECT_EQ(KV::get("qen:driveToken"), std::nullopt);

  storage_io::clearDriveToken();
  storage_io::clearDriveRefreshToken();
  ASSERT_TRUE(finish(Credentials::flush())->succeeded());
  KeychainBackend keychain;
  EXPECT_EQ(*finish(keychain.read("qen:driveToken"))->value, std::nullopt);
  EXPECT_EQ(*finish(keychain.read("qen:driveRefreshToken"))->value, std::nullopt);
}

}  // namespace
