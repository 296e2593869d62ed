#include <gtest/gtest.h>

#include "kv_test_support.h"
#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "service_test.h"
#include "storage_io.h"
#include "task_outcome.h"

namespace {

class StorageTest : public ServiceTest {
 protected:
  StorageTest() { EXPECT_TRUE(watch(KV::init())->succeeded()); }

  static QString storeDir(const QString& encodedName) {
    return app_dirs::supportDir() + "/qen_store/" + encodedName;
  }
  static DocBytesMap loadAll(Storage& storage) {
    auto outcome = watch(storage.loadAll());
    EXPECT_TRUE(outcome->succeeded());
    return outcome->value.value_or(DocBytesMap{});
  }
};

TEST_F(StorageTest, CreatingAStoreTouchesNothingOnDisk) {
  auto store = storage_io::createStorage("ann@example.com");
  EXPECT_EQ(store->databaseName(), "qen-docs@ann@example.com");
  EXPECT_FALSE(QFile::exists(app_dirs::supportDir() + "/qen_store"));
}

TEST_F(StorageTest, DocumentsAreFilesNamedByTheirFileSafeIds) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(watch(store->putDoc("1767225600000123", "\x01\x02"))->succeeded());
  ASSERT_TRUE(watch(store->putDoc("Doc 1", "caps"))->succeeded());
  EXPECT_EQ(fileBytes(storeDir("qen-docs") + "/1767225600000123"), QByteArray("\x01\x02"));
  EXPECT_EQ(fileBytes(storeDir("qen-docs") + "/%44oc%201"), QByteArray("caps"));
  EXPECT_EQ(loadAll(*store), (DocBytesMap{{"1767225600000123", "\x01\x02"}, {"Doc 1", "caps"}}));
}

TEST_F(StorageTest, NamespacedStoreLivesInItsOwnDirectory) {
  auto store = storage_io::createStorage("ann.lee@example.com");
  ASSERT_TRUE(watch(store->putDoc("d", "x"))->succeeded());
  EXPECT_TRUE(QFile::exists(storeDir("qen-docs%40ann.lee%40example.com") + "/d"));
  EXPECT_TRUE(loadAll(*storage_io::createStorage()).isEmpty());
}

TEST_F(StorageTest, LoadAllSkipsTemporaryUndecodableAndNonFileEntries) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(watch(store->putDoc("kept", "old bytes"))->succeeded());
  const QString dir = storeDir("qen-docs");
  writeBytes(dir + "/#w7-kept", "new bytes of a write cut short by a crash");
  writeBytes(dir + "/#anything", "never a document");
  writeBytes(dir + "/bad%G1", "undecodable name");
  writeBytes(dir + "/%FF", "not UTF-8");
  ASSERT_TRUE(QDir().mkpath(dir + "/folder"));
  EXPECT_EQ(loadAll(*store), (DocBytesMap{{"kept", "old bytes"}}));
}

TEST_F(StorageTest, WritesUseTheirOwnTemporaryNamesAndLeaveNoneBehind) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(watch(store->putDoc("a", "1"))->succeeded());
  ASSERT_TRUE(watch(store->putDoc("a", "2"))->succeeded());
  EXPECT_EQ(QDir(storeDir("qen-docs")).entryList(QDir::Files), QStringList{"a"});
  EXPECT_EQ(fileBytes(storeDir("qen-docs") + "/a"), QByteArray("2"));
}

TEST_F(StorageTest, FailedWriteReachesTheCallerAndKeepsThePreviousFile) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(watch(store->putDoc("a", "old"))->succeeded());
  // The next write's temporary name (sequence 1) is taken by a directory.
  ASSERT_TRUE(QDir().mkpath(storeDir("qen-docs") + "/#w1-a"));
  auto failed = watch(store->putDoc("a", "new"));
  EXPECT_TRUE(failed->failed());
  EXPECT_THROW(std::rethrow_exception(failed->error), IoError);
  EXPECT_EQ(fileBytes(storeDir("qen-docs") + "/a"), QByteArray("old"));
  EXPECT_TRUE(watch(store->putDoc("a", "newer"))->succeeded());  // sequence 2
  EXPECT_EQ(fileBytes(storeDir("qen-docs") + "/a"), QByteArray("newer"));
}

TEST_F(StorageTest, EmptyIdIsRefused) {
  auto store = storage_io::createStorage();
  EXPECT_TRUE(watch(store->putDoc("", "x"))->failed());
  EXPECT_TRUE(watch(store->deleteDoc(""))->succeeded());
}

TEST_F(StorageTest, DirectoryThatCannotBeCreatedFailsEveryOperationOfTheObject) {
  writeBytes(app_dirs::supportDir() + "/qen_store", "a file where the directory belongs");
  auto store = storage_io::createStorage();
  EXPECT_TRUE(watch(store->putDoc("a", "x"))->failed());
  EXPECT_TRUE(watch(store->loadAll())->failed());
  EXPECT_TRUE(watch(store->deleteDoc("a"))->failed());

  ASSERT_TRUE(QFile::remove(app_dirs::supportDir() + "/qen_store"));
  EXPECT_TRUE(watch(store->loadAll())->failed());                           // the outcome is remembered
  EXPECT_TRUE(watch(storage_io::createStorage()->loadAll())->succeeded());  // a new object tries again
}

TEST_F(StorageTest, DeleteRemovesTheSettingsCopyAndTheFile) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(watch(store->putDoc("a", "bytes"))->succeeded());
  store->settingsCopy().putDocSync("a", "bytes");
  store->settingsCopy().putDocSync("b", "only a copy");
  ASSERT_TRUE(watch(store->deleteDoc("a"))->succeeded());
  ASSERT_TRUE(watch(store->deleteDoc("b"))->succeeded());  // no file: still fine
  EXPECT_FALSE(QFile::exists(storeDir("qen-docs") + "/a"));
  EXPECT_EQ(KV::get("qen:doc:a"), std::nullopt);
  EXPECT_EQ(KV::get("qen:doc:b"), std::nullopt);
}

TEST_F(StorageTest, FailedDeleteReachesTheCaller) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(watch(store->putDoc("x", "bytes"))->succeeded());
  // A non-empty directory under the document's name cannot be deleted.
  writeBytes(storeDir("qen-docs") + "/d/inner", "x");
  EXPECT_TRUE(watch(store->deleteDoc("d"))->failed());
}

TEST_F(StorageTest, UnloadSaveSetsTheSettingsCopyAtOnceAndWritesTheFile) {
  auto store = storage_io::createStorage("ann@example.com");
  store->putDocUnload("a", QByteArray("\x00\xff", 2));
  EXPECT_EQ(KV::get("qen:doc@ann@example.com:a"), "AP8=");
  EXPECT_EQ(fileBytes(storeDir("qen-docs%40ann%40example.com") + "/a"), QByteArray("\x00\xff", 2));
}

TEST_F(StorageTest, UnloadSaveWhoseFileWriteFailsStillKeepsTheSettingsCopy) {
  writeBytes(app_dirs::supportDir() + "/qen_store", "a file where the directory belongs");
  auto store = storage_io::createStorage();
  store->putDocUnload("b", "x");
  EXPECT_EQ(KV::get("qen:doc:b"), "eA==");
}

TEST_F(StorageTest, SettingsCopiesDecodeUnderTheirOwnPrefixOnly) {
  LocalStorage plain;
  LocalStorage ann("ann@example.com");
  plain.putDocSync("1", "one");
  ann.putDocSync("2", "two");
  KV::set("qen:doc:broken", "not base64 !");
  KV::set("qen:docs", "near miss");
  EXPECT_EQ(plain.prefix(), "qen:doc:");
  EXPECT_EQ(ann.prefix(), "qen:doc@ann@example.com:");
  EXPECT_EQ(loadAll(plain), (DocBytesMap{{"1", "one"}}));
  EXPECT_EQ(loadAll(ann), (DocBytesMap{{"2", "two"}}));
}

}  // namespace
