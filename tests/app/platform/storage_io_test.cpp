#include <gtest/gtest.h>

#include "kv_test_support.h"
#include "memory_credentials.h"
#include "platform/credentials_notice.h"
#include "platform/file_io.h"
#include "platform/fs_keys.h"
#include "platform/kv_io.h"
#include "platform/storage_io.h"
#include "service_test.h"
#include "task_outcome.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

class StorageTest : public ServiceTest {
 protected:
  StorageTest() { EXPECT_TRUE(watch(KV::init())->succeeded()); }

  // The caller passes the directory name already encoded, so the expected names are literals in
  // the tests and are not produced by the encoder under test.
  static QString storeDir(const QString& encodedName) {
    return app_dirs::supportDir() + "/qen_store/" + encodedName;
  }
  // loadAll() has its result by the time watch() returns, so no settling is needed here; putDoc()
  // hands its work to the writer thread and has to be settled. A failed load is recorded as a test
  // failure and then reads as an empty map.
  static DocBytesMap loadAll(Storage& storage) {
    auto outcome = watch(storage.loadAll());
    EXPECT_TRUE(outcome->succeeded());
    return outcome->value.value_or(DocBytesMap{});
  }
};

TEST_F(StorageTest, CreatingAStoreTouchesNothingOnDisk) {
  // The database name keeps the account as given; the encoding applies to the directory, which is
  // not made until the store is first used.
  auto store = storage_io::createStorage("ann@example.com");
  EXPECT_EQ(store->databaseName(), "qen-docs@ann@example.com");
  EXPECT_FALSE(QFile::exists(app_dirs::supportDir() + "/qen_store"));
}

TEST_F(StorageTest, DocumentsAreFilesNamedByTheirFileSafeIds) {
  auto store = storage_io::createStorage();
  // Digits and lower-case letters stand for themselves, while capitals and spaces are
  // percent-encoded: D becomes %44 and the space %20. Ids that differ only in case thus get
  // different names even on a file system that ignores case.
  ASSERT_TRUE(settle(store->putDoc("1767225600000123", "\x01\x02"))->succeeded());
  ASSERT_TRUE(settle(store->putDoc("Doc 1", "caps"))->succeeded());
  EXPECT_EQ(fileBytes(storeDir("qen-docs") + "/1767225600000123"), QByteArray("\x01\x02"));
  EXPECT_EQ(fileBytes(storeDir("qen-docs") + "/%44oc%201"), QByteArray("caps"));
  EXPECT_EQ(loadAll(*store), (DocBytesMap{{"1767225600000123", "\x01\x02"}, {"Doc 1", "caps"}}));
}

// The store's documents are all held at once while a start reads them in: each is held in a buffer of its
// own size, with no spare room.
TEST_F(StorageTest, LoadedDocumentsHoldNoMoreThanTheirBytes) {
  auto store = storage_io::createStorage();
  const qsizetype sizes[] = {1, 4'000, 70'000, 107'000, 350'000};
  for (const qsizetype size : sizes)
    ASSERT_TRUE(settle(store->putDoc(QString::number(size), QByteArray(size, 'x')))->succeeded());
  const DocBytesMap loaded = loadAll(*store);
  ASSERT_EQ(loaded.size(), qsizetype(std::size(sizes)));
  for (const qsizetype size : sizes) {
    const QByteArray bytes = loaded.value(QString::number(size));
    EXPECT_EQ(bytes, QByteArray(size, 'x'));
    EXPECT_EQ(bytes.capacity(), size) << size;
  }
}

TEST_F(StorageTest, NamespacedStoreLivesInItsOwnDirectory) {
  auto store = storage_io::createStorage("ann.lee@example.com");
  ASSERT_TRUE(settle(store->putDoc("d", "x"))->succeeded());
  EXPECT_TRUE(QFile::exists(storeDir("qen-docs%40ann.lee%40example.com") + "/d"));
  // The store without a namespace uses the directory qen-docs and does not see the document just
  // written for the account.
  EXPECT_TRUE(loadAll(*storage_io::createStorage()).isEmpty());
}

TEST_F(StorageTest, LoadAllSkipsTemporaryUndecodableAndNonFileEntries) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(settle(store->putDoc("kept", "old bytes"))->succeeded());
  const QString dir = storeDir("qen-docs");
  // This file appears after putDoc() has opened the store, so the clean-up done at opening has
  // already passed and loadAll() itself must skip it.
  writeBytes(dir + "/#w7-kept", "new bytes of a write cut short by a crash");
  writeBytes(dir + "/#anything", "never a document");
  // G is no hexadecimal digit, so the escape cannot be decoded. In the next name the escape is
  // valid, but the byte 0xFF does not occur in UTF-8.
  writeBytes(dir + "/bad%G1", "undecodable name");
  writeBytes(dir + "/%FF", "not UTF-8");
  ASSERT_TRUE(QDir().mkpath(dir + "/folder"));
  EXPECT_EQ(loadAll(*store), (DocBytesMap{{"kept", "old bytes"}}));
}

TEST_F(StorageTest, OtherSpellingsOfAnIdAreReadUnderItAndMovedToTheStoreName) {
  const QString dir = storeDir("qen-docs");
  writeBytes(dir + "/Note0", "written by hand");  // the store writes %4Eote0
  // %62 is the letter b, so this name also decodes to "both". The file under the store's own
  // spelling wins, and this one is neither read nor removed.
  writeBytes(dir + "/%62oth", "other spelling of both");
  writeBytes(dir + "/both", "the store's own file");
  auto store = storage_io::createStorage();
  EXPECT_EQ(loadAll(*store), (DocBytesMap{{"Note0", "written by hand"}, {"both", "the store's own file"}}));
  // Loading has renamed Note0 to the name the store would write. %62oth could not be moved without
  // overwriting the file of the same id, so it stays.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{"%4Eote0", "%62oth", "both"}));

  // The deletion addresses the file by the store's own name, %4Eote0. Without the earlier move the
  // hand-written file would stay and the document would come back at the next load.
  ASSERT_TRUE(settle(store->deleteDoc("Note0"))->succeeded());
  EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{"%62oth", "both"}));
  EXPECT_FALSE(loadAll(*storage_io::createStorage()).contains("Note0"));
}

TEST_F(StorageTest, IdsTooLongForAFileNameGetABoundedNameAndKeepTheWholeIdInTheFile) {
  struct Row {
    const char* why;
    QString id;
    bool bounded;
  };
  // The limit applies to the encoded name, where a capital takes three characters: 85 capitals
  // give 255 and still fit, 86 give 258 and do not. Plain letters take one each, so 256 of them
  // are needed to pass the limit.
  const Row rows[] = {
      {"84 capitals: a 252-character name, kept as it is", QString(84, u'Q'), false},
      {"85 capitals: exactly 255 characters", QString(85, u'Q'), false},
      {"250 plain characters", QString(250, u'n'), false},
      {"256 plain characters", QString(256, u'n'), true},
      {"86 capitals", QString(86, u'Q'), true},
      {"5,000 characters", QString(5000, u'Z'), true},
      {"two long ids that differ only at the end", QString(5000, u'Z') + u'2', true},
  };
  auto store = storage_io::createStorage();
  DocBytesMap written;
  for (const Row& row : rows) {
    const QByteArray bytes = "bytes of " + QByteArray(row.why);
    ASSERT_TRUE(settle(store->putDoc(row.id, bytes))->succeeded()) << row.why;
    written.insert(row.id, bytes);
    const QString name = fs_keys::boundedFsKey(row.id);
    EXPECT_LE(name.size(), fs_keys::kMaxNameLength) << row.why;
    // A bounded name is used exactly when the plain encoding does not fit, so ids with ordinary
    // names keep the files they already have.
    EXPECT_EQ(name == fs_keys::encodeFsKey(row.id), !row.bounded) << row.why;
    EXPECT_EQ(fs_keys::isBoundedName(name), row.bounded) << row.why;
    EXPECT_TRUE(QFile::exists(storeDir("qen-docs") + u'/' + name)) << row.why;
  }
  // As many files as rows means that the two ids differing only in their last character got
  // different names, and that no temporary file is left.
  EXPECT_EQ(QDir(storeDir("qen-docs")).entryList(QDir::Files).size(), std::size(rows));
  // A new store reads every one back under its whole id.
  EXPECT_EQ(loadAll(*storage_io::createStorage()), written);

  // A bounded file whose kept id is not its name's is no document.
  const QString longId = rows[5].id;
  const QString name = fs_keys::boundedFsKey(longId);
  // A bounded file starts with the length of its id and the id itself, then the contents. This one
  // says it belongs to "abc", which does not lead to this file name, so it must not be offered
  // under the long id.
  writeBytes(storeDir("qen-docs") + u'/' + name, "qen-doc-id:3:abcbytes");
  EXPECT_FALSE(loadAll(*storage_io::createStorage()).contains(longId));
  // Writing the document again replaces the foreign file, and deleting the other long id must
  // leave this one alone although the two ids share 5,000 characters.
  ASSERT_TRUE(settle(store->putDoc(longId, "again"))->succeeded());
  ASSERT_TRUE(settle(store->deleteDoc(rows[6].id))->succeeded());
  written.remove(rows[6].id);
  written.insert(longId, "again");
  EXPECT_EQ(loadAll(*storage_io::createStorage()), written);
}

TEST_F(StorageTest, TemporaryFilesOfUnfinishedWritesAreRemovedWhenTheStoreIsFirstOpened) {
  const QString dir = storeDir("qen-docs");
  writeBytes(dir + "/a", "old");
  // A temporary name is #w, a number, a dash and the encoded name. Both files of that form are
  // removed whatever their number, while #other lacks the form and is left.
  writeBytes(dir + "/#w0-a", "cut short by a crash");
  writeBytes(dir + "/#w12-%4Eote0", "cut short too");
  writeBytes(dir + "/#other", "not a write's");
  auto store = storage_io::createStorage();
  EXPECT_EQ(loadAll(*store), (DocBytesMap{{"a", "old"}}));
  // loadAll() does not wait for the removal, so the directory may be listed only after the writer
  // has finished.
  file_io::waitForWrites();  // the writer removes them
  EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{"#other", "a"}));
}

TEST_F(StorageTest, WritesUseTheirOwnTemporaryNamesAndLeaveNoneBehind) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(settle(store->putDoc("a", "1"))->succeeded());
  ASSERT_TRUE(settle(store->putDoc("a", "2"))->succeeded());
  // The bytes are written under a temporary name and moved over the old file, so a second write
  // replaces the document and the directory still holds a single entry.
  EXPECT_EQ(QDir(storeDir("qen-docs")).entryList(QDir::Files), QStringList{"a"});
  EXPECT_EQ(fileBytes(storeDir("qen-docs") + "/a"), QByteArray("2"));
}

TEST_F(StorageTest, FailedWriteReachesTheCallerAndKeepsThePreviousFile) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(settle(store->putDoc("a", "old"))->succeeded());
  // The next write's temporary name (sequence 1) is taken by a directory.
  ASSERT_TRUE(QDir().mkpath(storeDir("qen-docs") + "/#w1-a"));
  auto failed = settle(store->putDoc("a", "new"));
  EXPECT_TRUE(failed->failed());
  // The outcome carries the original exception across from the writer, so a caller can catch
  // IoError by its type.
  EXPECT_THROW(std::rethrow_exception(failed->error), IoError);
  EXPECT_EQ(fileBytes(storeDir("qen-docs") + "/a"), QByteArray("old"));
  // The failed write has used up its number, so this one takes a fresh temporary name and does not
  // run into the directory again.
  EXPECT_TRUE(settle(store->putDoc("a", "newer"))->succeeded());  // sequence 2
  EXPECT_EQ(fileBytes(storeDir("qen-docs") + "/a"), QByteArray("newer"));
}

#ifdef Q_OS_UNIX
// The write's temporary name is a pipe that nobody reads yet: a disk that
// hangs. It holds the writer thread, not the caller; the failure (a pipe
// cannot be flushed to disk) comes back through the awaited task, and the
// previous file stays.
TEST_F(StorageTest, AHangingDiskHoldsTheWriterNotTheCaller) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(settle(store->putDoc("a", "old"))->succeeded());  // sequence 0
  const QString pipe = storeDir("qen-docs") + "/#w1-a";
  // Opening a pipe for writing blocks until someone opens it for reading, which holds the writer
  // thread at a known point for as long as the test needs.
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const auto hanging = watch(store->putDoc("a", "new"));
  // watch() has returned while the writer is still blocked, so the calling thread was not held up.
  EXPECT_FALSE(hanging->done);

  QFile disk(pipe);
  ASSERT_TRUE(disk.open(QIODevice::ReadOnly));   // lets the writer's open through
  EXPECT_EQ(disk.readAll(), QByteArray("new"));  // until the writer closes it
  // The failure is known only once the writer has gone on from the pipe, so the outcome must be
  // settled before it is read.
  settle(hanging);
  ASSERT_TRUE(hanging->failed());
  EXPECT_THROW(std::rethrow_exception(hanging->error), IoError);
  EXPECT_EQ(fileBytes(storeDir("qen-docs") + "/a"), QByteArray("old"));
}

// A Qt message handler is a plain function and cannot capture anything, so the messages are
// collected in a variable outside the test. It has to be cleared before use.
QStringList logged;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message) { logged.append(message); }

// The program's end waits for a write in flight, but not for ever, and the log says why it waited.
TEST_F(StorageTest, WaitingForAWriteOnAHangingDiskEndsAtItsLimitAndIsLogged) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(settle(store->putDoc("a", "old"))->succeeded());  // sequence 0
  const QString pipe = storeDir("qen-docs") + "/#w1-a";
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const auto hanging = watch(store->putDoc("a", "new"));

  logged.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
  // The first limit brings the notice that it is waiting, the second ends the wait. With the
  // writer held by the pipe both are reached, so the log has exactly two messages, in that order.
  const bool ended = file_io::waitForWrites(20, 60);
  // The earlier handler is put back before the checks, so later messages are no longer added to
  // the list being compared.
  qInstallMessageHandler(previous);
  EXPECT_FALSE(ended);
  EXPECT_EQ(logged, QStringList({"A write to this device has taken over 20 ms; waiting for it",
                                 "A write to this device has not ended in 60 ms; going on without it"}));

  // Giving up the wait does not stop the write: the writer thread is still blocked. Reading the
  // pipe releases it, so that the write can end and the final wait finds nothing left to do.
  QFile disk(pipe);
  ASSERT_TRUE(disk.open(QIODevice::ReadOnly));
  EXPECT_EQ(disk.readAll(), QByteArray("new"));
  settle(hanging);
  EXPECT_TRUE(file_io::waitForWrites());
}
#endif

TEST_F(StorageTest, EmptyIdIsRefused) {
  // An empty id gives no file name, so there is nowhere to write and saving fails. Deleting it
  // succeeds, as deleting a document that has no file does.
  auto store = storage_io::createStorage();
  EXPECT_TRUE(settle(store->putDoc("", "x"))->failed());
  EXPECT_TRUE(watch(store->deleteDoc(""))->succeeded());
}

TEST_F(StorageTest, DirectoryThatCannotBeCreatedFailsEveryOperationOfTheObject) {
  // A plain file in the place of qen_store prevents the directory from being created, so opening
  // the store fails on its first use.
  writeBytes(app_dirs::supportDir() + "/qen_store", "a file where the directory belongs");
  auto store = storage_io::createStorage();
  EXPECT_TRUE(settle(store->putDoc("a", "x"))->failed());
  EXPECT_TRUE(watch(store->loadAll())->failed());
  EXPECT_TRUE(watch(store->deleteDoc("a"))->failed());

  // With the obstacle gone the directory could now be made, which separates the two cases below:
  // the old object repeats its first outcome, and a new one opens normally.
  ASSERT_TRUE(QFile::remove(app_dirs::supportDir() + "/qen_store"));
  EXPECT_TRUE(watch(store->loadAll())->failed());                           // the outcome is remembered
  EXPECT_TRUE(watch(storage_io::createStorage()->loadAll())->succeeded());  // a new object tries again
}

TEST_F(StorageTest, DeleteRemovesTheSettingsCopyAndTheFile) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(settle(store->putDoc("a", "bytes"))->succeeded());
  // The copy in the settings must go together with the file; a copy left behind would still hold
  // the deleted document. Document b covers the case where only the copy exists.
  store->settingsCopy().putDocSync("a", "bytes");
  store->settingsCopy().putDocSync("b", "only a copy");
  ASSERT_TRUE(watch(store->deleteDoc("a"))->succeeded());
  ASSERT_TRUE(watch(store->deleteDoc("b"))->succeeded());  // no file: still fine
  EXPECT_FALSE(QFile::exists(storeDir("qen-docs") + "/a"));
  EXPECT_EQ(KV::get("qen:doc:a"), std::nullopt);
  EXPECT_EQ(KV::get("qen:doc:b"), std::nullopt);
}

// A log is begun whole, added to, read for the ids asked about, and goes with its document.
TEST_F(StorageTest, ADocumentsLogIsAddedToAndGoesWithTheDocument) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(settle(store->putDoc("a", "file"))->succeeded());
  ASSERT_TRUE(settle(store->putDoc("b", "file"))->succeeded());
  EXPECT_TRUE(store->loadDocLogs({"a", "b"}).isEmpty());
  // Adding to a log that was never begun fails: it would have no beginning.
  EXPECT_TRUE(settle(store->appendDocLog("a", "tail", false))->failed());

  // The last argument says whether the bytes begin the log or are added to it. Beginning a log
  // that exists replaces it, which is why "again" later stands alone and not after "head tail".
  ASSERT_TRUE(settle(store->appendDocLog("a", "head ", true))->succeeded());
  ASSERT_TRUE(settle(store->appendDocLog("a", "tail", false))->succeeded());
  ASSERT_TRUE(settle(store->appendDocLog("b", "other", true))->succeeded());
  EXPECT_EQ(loadAll(*store), (DocBytesMap{{"a", "file"}, {"b", "file"}})) << "logs are no documents";
  // An id without a log is left out of the result instead of getting an empty entry, and the log
  // of b is not returned because it was not asked for.
  EXPECT_EQ(store->loadDocLogs({"a", "c"}), (DocBytesMap{{"a", "head tail"}}));
  ASSERT_TRUE(settle(store->appendDocLog("a", "again", true))->succeeded());
  EXPECT_EQ(store->loadDocLogs({"a"}), (DocBytesMap{{"a", "again"}}));

  store->removeDocLog("a");
  // removeDocLog() gives back no task to wait on, so the test waits for the writer before looking.
  file_io::waitForWrites();
  EXPECT_EQ(store->loadDocLogs({"a", "b"}), (DocBytesMap{{"b", "other"}}));
  // Deleting the document takes its log along. Removing only the log of a has left the document
  // itself in place, as the last check shows.
  ASSERT_TRUE(watch(store->deleteDoc("b"))->succeeded());
  EXPECT_TRUE(store->loadDocLogs({"a", "b"}).isEmpty());
  EXPECT_EQ(loadAll(*store), (DocBytesMap{{"a", "file"}}));
}

TEST_F(StorageTest, FailedDeleteReachesTheCaller) {
  auto store = storage_io::createStorage();
  ASSERT_TRUE(settle(store->putDoc("x", "bytes"))->succeeded());
  // A non-empty directory under the document's name cannot be deleted.
  writeBytes(storeDir("qen-docs") + "/d/inner", "x");
  EXPECT_TRUE(watch(store->deleteDoc("d"))->failed());
}

TEST_F(StorageTest, UnloadSaveSetsTheSettingsCopyAtOnceAndWritesTheFile) {
  auto store = storage_io::createStorage("ann@example.com");
  // The length is given because the data starts with a zero byte; without it the literal would end
  // there and the array would be empty.
  EXPECT_TRUE(store->putDocUnload("a", QByteArray("\x00\xff", 2)));
  // The bytes 00 FF make AP8= in Base64. The key holds the account as it is, unlike the directory
  // name, where the @ signs are encoded.
  EXPECT_EQ(KV::get("qen:doc@ann@example.com:a"), "AP8=");
  // The file is read without any wait, so putDocUnload() must have finished writing it before it
  // returned.
  EXPECT_EQ(fileBytes(storeDir("qen-docs%40ann%40example.com") + "/a"), QByteArray("\x00\xff", 2));
}

TEST_F(StorageTest, UnloadSaveWhoseFileWriteFailsStillKeepsTheSettingsCopy) {
  writeBytes(app_dirs::supportDir() + "/qen_store", "a file where the directory belongs");
  auto store = storage_io::createStorage();
  // The result speaks for the file alone. The settings copy is set independently of it, so the
  // bytes are still kept when the directory cannot be made; eA== is the letter x.
  EXPECT_FALSE(store->putDocUnload("b", "x"));
  EXPECT_EQ(KV::get("qen:doc:b"), "eA==");
}

TEST_F(StorageTest, SettingsCopiesDecodeUnderTheirOwnPrefixOnly) {
  LocalStorage plain;
  LocalStorage ann("ann@example.com");
  plain.putDocSync("1", "one");
  ann.putDocSync("2", "two");
  // A value that is not Base64 is skipped and does not fail the load. The key after it lacks the
  // colon that ends the prefix, so it is no document. The account's keys go on with @ after
  // "qen:doc", so they do not fall under the plain prefix either.
  KV::set("qen:doc:broken", "not base64 !");
  KV::set("qen:docs", "near miss");
  EXPECT_EQ(plain.prefix(), "qen:doc:");
  EXPECT_EQ(ann.prefix(), "qen:doc@ann@example.com:");
  EXPECT_EQ(loadAll(plain), (DocBytesMap{{"1", "one"}}));
  EXPECT_EQ(loadAll(ann), (DocBytesMap{{"2", "two"}}));
}

// ---- account and session values ----

class AccountStorageTest : public StorageTest {
 protected:
  AccountStorageTest() { initCredentials(); }

  // Every call makes a new backend over the same vault, so a test can reset Credentials and call
  // this again to act out a restart with the entries still there.
  void initCredentials() {
    EXPECT_TRUE(
        watch(storage_io::initCredentials(std::make_unique<MemoryCredentialBackend>(vault)))->succeeded());
  }
  static void setOrRemove(const QString& key, const std::optional<QString>& value) {
    if (value)
      KV::set(key, *value);
    else
      KV::remove(key);
  }
  static QString settingsFileText() {
    // Settings are written to disk later than they are set, so the file is read only after a
    // flush.
    EXPECT_TRUE(settle(KV::flush())->succeeded());
    return QString::fromUtf8(fileBytes(settingsPath()).value_or(QByteArray()));
  }

  // Member initialisers run before the constructor body, so the vault exists when the constructor
  // hands it to the backend.
  std::shared_ptr<MemoryCredentialState> vault = std::make_shared<MemoryCredentialState>();
};

TEST_F(AccountStorageTest, NamespaceIsTheTrimmedLowerCaseOwner) {
  // Only the outer spaces are removed; the one inside the name stays. No owner gives an empty
  // namespace, for which the key is used without an @ part.
  EXPECT_EQ(storage_io::storeNamespace(QString("  Ann Lee  ")), "ann lee");
  EXPECT_EQ(storage_io::storeNamespace(std::nullopt), "");
  EXPECT_EQ(storage_io::_nsKey("qen:tileOverrides", "ann lee"), "qen:tileOverrides@ann lee");
  EXPECT_EQ(storage_io::_nsKey("qen:tileOverrides", ""), "qen:tileOverrides");
}

TEST_F(AccountStorageTest, OptionalTextKeysReadEmptyAsNone) {
  struct Row {
    const char* key;
    std::optional<QString> (*load)();
  };
  // Absent and empty both read as none, but a text with spaces around it comes back untrimmed:
  // trimming belongs to the namespace, not to these values.
  const Row rows[] = {
      {"qen:storeOwner", storage_io::loadStoreOwner},
      {"qen:driveScopes", storage_io::loadDriveScopes},
      {"qen:driveClientId", storage_io::loadClientId},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    KV::remove(row.key);
    EXPECT_EQ(row.load(), std::nullopt);
    KV::set(row.key, "");
    EXPECT_EQ(row.load(), std::nullopt);
    KV::set(row.key, " value ");
    EXPECT_EQ(row.load(), " value ");
  }
  storage_io::saveStoreOwner("ann@example.com");
  storage_io::saveDriveScopes("drive.file openid");
  storage_io::saveClientId("123.apps");
  EXPECT_EQ(KV::get("qen:storeOwner"), "ann@example.com");
  EXPECT_EQ(KV::get("qen:driveScopes"), "drive.file openid");
  EXPECT_EQ(KV::get("qen:driveClientId"), "123.apps");
  storage_io::clearDriveScopes();
  EXPECT_EQ(KV::get("qen:driveScopes"), std::nullopt);
}

TEST_F(AccountStorageTest, FlagKeys) {
  struct Row {
    const char* key;
    std::optional<QString> stored;
    bool (*load)();
    bool expected;
  };
  // The two flags follow different rules. Signed-out is true for the exact text 1 alone, while a
  // pending sign-in is true for any non-empty text, so that even 0 counts.
  const Row rows[] = {
      {"qen:driveSignedOut", std::nullopt, storage_io::loadDriveSignedOut, false},
      {"qen:driveSignedOut", "1", storage_io::loadDriveSignedOut, true},
      {"qen:driveSignedOut", "true", storage_io::loadDriveSignedOut, false},  // exactly "1" only
      {"qen:oauthPending", std::nullopt, storage_io::hasOAuthPending, false},
      {"qen:oauthPending", "", storage_io::hasOAuthPending, false},
      {"qen:oauthPending", "0", storage_io::hasOAuthPending, true},  // any non-empty text
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " = " + row.stored.value_or("(absent)").toStdString());
    setOrRemove(row.key, row.stored);
    EXPECT_EQ(row.load(), row.expected);
  }
  storage_io::saveDriveSignedOut(true);
  EXPECT_EQ(KV::get("qen:driveSignedOut"), "1");
  // Saving false removes the key and does not store a 0, so a cleared flag looks the same as one
  // that was never set.
  storage_io::saveDriveSignedOut(false);
  EXPECT_EQ(KV::get("qen:driveSignedOut"), std::nullopt);
}

TEST_F(AccountStorageTest, DriveAccountRecord) {
  struct Row {
    std::optional<QString> stored;
    std::optional<DriveAccount> expected;
  };
  // The record has one line each for the address, name and picture, in that order. An empty text
  // gives no account, but a record that ends early is still used.
  const Row rows[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"ann@example.com\nAnn Lee\nhttps://p/a.png",
       DriveAccount{"ann@example.com", "Ann Lee", "https://p/a.png"}},
      {"ann@example.com", DriveAccount{"ann@example.com", "", ""}},  // missing lines read as empty
      {"ann@example.com\nAnn", DriveAccount{"ann@example.com", "Ann", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored.value_or("(absent)").toStdString());
    setOrRemove("qen:driveAccount", row.stored);
    EXPECT_EQ(storage_io::loadDriveAccount(), row.expected);
  }
  storage_io::saveDriveAccount("bo@example.com", "Bo", "");
  // The last newline stays although the picture is empty, so a saved record has its three lines in
  // full.
  EXPECT_EQ(KV::get("qen:driveAccount"), "bo@example.com\nBo\n");
  storage_io::clearDriveAccount();
  EXPECT_EQ(KV::get("qen:driveAccount"), std::nullopt);
}

TEST_F(AccountStorageTest, KnownAccountsKeepTheNewestEightOncePerEmail) {
  // Nine accounts go in with the newest placed first, so u1 is pushed out and u2 becomes the last
  // of the eight.
  for (int i = 1; i <= 9; ++i) storage_io::rememberKnownAccount(QString("u%1@x").arg(i), "n", "p");
  QList<DriveAccount> accounts = storage_io::loadKnownAccounts();
  ASSERT_EQ(accounts.size(), 8);
  EXPECT_EQ(accounts.first().email, "u9@x");
  EXPECT_EQ(accounts.last().email, "u2@x");  // the oldest one went

  // A known address moves to the front and takes the new name and picture. Its old entry is
  // removed, so the list stays at eight and no other account is lost.
  storage_io::rememberKnownAccount("u5@x", "New Name", "new.png");
  accounts = storage_io::loadKnownAccounts();
  ASSERT_EQ(accounts.size(), 8);
  EXPECT_EQ(accounts.first(), (DriveAccount{"u5@x", "New Name", "new.png"}));
  EXPECT_EQ(std::count_if(accounts.begin(), accounts.end(),
                          [](const DriveAccount& a) { return a.email == "u5@x"; }),
            1);

  // An account without an address cannot be told from others, so it is ignored and the list stays
  // as it was.
  storage_io::rememberKnownAccount("", "nobody", "");
  EXPECT_EQ(storage_io::loadKnownAccounts(), accounts);
}

TEST_F(AccountStorageTest, KnownAccountsStoredForm) {
  storage_io::rememberKnownAccount("U@x", "U \"1\"", "");
  storage_io::rememberKnownAccount("u@x", "u", "p");  // e-mails compare case-sensitively
  // The two addresses differ in case and make two entries, the newer one first. Quotation marks in
  // a name are escaped, and an empty picture is still written.
  EXPECT_EQ(KV::get("qen:driveAccounts"),
            R"([{"e":"u@x","n":"u","p":"p"},{"e":"U@x","n":"U \"1\"","p":""}])");
}

TEST_F(AccountStorageTest, KnownAccountsReadLeniently) {
  struct Row {
    const char* why;
    const char* stored;
    QList<DriveAccount> expected;
  };
  // Two degrees of damage are treated differently. Entries that are no objects or have no address
  // are skipped, but a name that is a number voids the whole list, including the valid a@x before
  // it.
  const Row rows[] = {
      {"empty", "", {}},
      {"not JSON", "[{", {}},
      {"not an array", R"({"e":"a@x"})", {}},
      {"non-objects and empty e-mails are skipped",
       R"([1,"a",{"n":"no mail"},{"e":""},{"e":"a@x"},{"e":"b@x","n":"B","p":"pic"}])",
       {{"a@x", "", ""}, {"b@x", "B", "pic"}}},
      {"a member of the wrong kind spoils the list", R"([{"e":"a@x"},{"e":"b@x","n":7}])", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    KV::set("qen:driveAccounts", row.stored);
    EXPECT_EQ(storage_io::loadKnownAccounts(), row.expected);
  }
}

TEST_F(AccountStorageTest, SortModes) {
  EXPECT_EQ(storage_io::loadHomeSort(), "updated");
  EXPECT_EQ(storage_io::loadFolderSort("f1"), "updated");
  storage_io::saveHomeSort("");
  storage_io::saveFolderSort("f1", "title");
  storage_io::saveFolderSort("f2", "");
  KV::set("qen:folderSortX", "near miss");
  EXPECT_EQ(KV::get("qen:folderSort:f1"), "title");
  // Absent and empty differ here: an absent sort reads as "updated", a stored empty text comes
  // back as it is.
  EXPECT_EQ(storage_io::loadHomeSort(), "");  // a stored empty text is kept
  EXPECT_EQ(storage_io::loadFolderSort("f1"), "title");
  using Modes = std::map<std::optional<QString>, QString>;
  // The key without a value stands for the home sort. Empty modes are left out of the map, so
  // neither home nor f2 appears, and the key qen:folderSortX does not match because it lacks the
  // colon.
  EXPECT_EQ(storage_io::loadAllSortModes(), (Modes{{QString("f1"), "title"}}));
  storage_io::saveHomeSort("created");
  EXPECT_EQ(storage_io::loadAllSortModes(), (Modes{{std::nullopt, "created"}, {QString("f1"), "title"}}));
}

TEST_F(AccountStorageTest, TileExtentIsClampedAndWrittenWithAPoint) {
  // The value is kept between 180 and 380, so 500 gives 380 and 100 gives 180. Text that is no
  // number falls back to 339, and so does nan, which compares with neither bound and could not be
  // clamped.
  const std::pair<std::optional<QString>, double> rows[] = {
      {std::nullopt, 339}, {"500", 380}, {"100", 180}, {"abc", 339},
      {"250.5", 250.5},    {"nan", 339}, {"", 339},
  };
  for (const auto& [stored, expected] : rows) {
    SCOPED_TRACE(stored.value_or("(absent)").toStdString());
    setOrRemove("qen:tileExtent", stored);
    EXPECT_EQ(storage_io::loadTileExtent(), expected);
  }
  storage_io::saveTileExtent(339);
  // A whole number gets a decimal part. The next value is written with as many digits as it takes
  // to read back the same double, so saving and loading do not shift it.
  EXPECT_EQ(KV::get("qen:tileExtent"), "339.0");
  storage_io::saveTileExtent(0.1 + 0.2);
  EXPECT_EQ(KV::get("qen:tileExtent"), "0.30000000000000004");
}

TEST_F(AccountStorageTest, TileCountAndTrashRetention) {
  // A count must be a whole number, otherwise it reads as 0: 1.5 is not cut to 1. A negative count
  // is passed on unchanged.
  const std::pair<std::optional<QString>, qint64> counts[] = {
      {std::nullopt, 0}, {"12", 12}, {"-3", -3}, {"1.5", 0}, {"x", 0}};
  for (const auto& [stored, expected] : counts) {
    setOrRemove("qen:tileCount", stored);
    EXPECT_EQ(storage_io::loadTileCount(), expected) << stored.value_or("(absent)").toStdString();
  }
  storage_io::saveTileCount(7);
  EXPECT_EQ(KV::get("qen:tileCount"), "7");

  // No value means that the trash is kept without a limit, and it is stored as "off" in exactly
  // that spelling. Zero is a valid number of days, while a negative number, a unit or "OFF" falls
  // back to 30.
  const std::pair<std::optional<QString>, std::optional<qint64>> days[] = {
      {std::nullopt, 30}, {"off", std::nullopt}, {"0", 0}, {"7d", 30}, {"14", 14}, {"OFF", 30}, {"-3", 30}};
  for (const auto& [stored, expected] : days) {
    setOrRemove("qen:trashRetentionDays", stored);
    EXPECT_EQ(storage_io::loadTrashRetentionDays(), expected) << stored.value_or("(absent)").toStdString();
  }
  storage_io::saveTrashRetentionDays(std::nullopt);
  EXPECT_EQ(KV::get("qen:trashRetentionDays"), "off");
  storage_io::saveTrashRetentionDays(90);
  EXPECT_EQ(KV::get("qen:trashRetentionDays"), "90");
}

// Writes the map in its own iteration order, so that comparing texts checks the order of the
// entries and the values inside them along with the contents.
QString overridesText(const storage_io::OverrideMap& map) {
  stored_json::Writer writer;
  writer.beginObject();
  for (const auto& [name, entry] : map) writer.key(name).value(stored_json::Value(entry));
  writer.endObject();
  return writer.text();
}

TEST_F(AccountStorageTest, OverridesRoundTripPerNamespaceInTheirOrder) {
  // The names are deliberately out of alphabetical order, so a container that sorts its keys would
  // fail the checks below. The empty object and the null inside __order must survive as well.
  const QString stored = R"({"z":{"w":2,"pin":true,"c":[1,"a"]},"__order":{"list":null},"a":{}})";
  KV::set("qen:tileOverrides@ann", stored);
  const auto tiles = storage_io::loadTileOverrides("ann");
  EXPECT_EQ(tiles.keys(), (QStringList{"z", "__order", "a"}));
  EXPECT_EQ(overridesText(tiles), stored);
  EXPECT_TRUE(storage_io::loadTileOverrides("").isEmpty());

  // Tile and card overrides share one form under separate keys, so a map loaded as tiles can be
  // saved as cards and must give the same text.
  storage_io::saveCardOverrides("", tiles);
  EXPECT_EQ(KV::get("qen:cardOverrides"), stored);
  EXPECT_EQ(overridesText(storage_io::loadCardOverrides("")), stored);
}

TEST_F(AccountStorageTest, OverridesReadAnyMalformationAsEmpty) {
  // In the last text the entry a is fine, but b is no object; one wrong entry is enough for the
  // whole map to read as empty.
  for (const char* stored : {"", "{", "[]", "7", R"({"a":{},"b":1})"}) {
    SCOPED_TRACE(stored);
    KV::set("qen:tileOverrides", stored);
    KV::set("qen:cardOverrides", stored);
    EXPECT_TRUE(storage_io::loadTileOverrides("").isEmpty());
    EXPECT_TRUE(storage_io::loadCardOverrides("").isEmpty());
  }
}

TEST_F(AccountStorageTest, SyncCacheMapsHoldTexts) {
  // Numbers and booleans are accepted and turned into their text. Saving then writes them in
  // quotes, so 5 comes back from the round trip as "5".
  KV::set("qen:driveFiles@ann", R"({"d1":"f1","n":5,"x":1.5,"b":true})");
  const auto map = storage_io::loadSyncCacheMap("qen:driveFiles", "ann");
  EXPECT_EQ(map.keys(), (QStringList{"d1", "n", "x", "b"}));
  EXPECT_EQ(*map.find("n"), "5");
  EXPECT_EQ(*map.find("x"), "1.5");
  EXPECT_EQ(*map.find("b"), "true");
  EXPECT_TRUE(storage_io::loadSyncCacheMap("qen:driveFiles", "").isEmpty());

  storage_io::saveSyncCacheMap("qen:driveFiles", "", map);
  EXPECT_EQ(KV::get("qen:driveFiles"), R"({"d1":"f1","n":"5","x":"1.5","b":"true"})");

  // A nested object has no such text form, so it voids the map in the same way as text that is no
  // JSON object.
  for (const char* stored : {"", "nope", "[1]", R"({"a":{"nested":1}})"}) {
    KV::set("qen:driveFiles", stored);
    EXPECT_TRUE(storage_io::loadSyncCacheMap("qen:driveFiles", "").isEmpty()) << stored;
  }
}

// ---- credentials ----

TEST_F(AccountStorageTest, TokensGoToTheCredentialStoreAndNeverToTheSettingsFile) {
  storage_io::saveDriveToken("ya29.secret", 1767229200123);
  storage_io::saveDriveRefreshToken("1//refresh-secret");
  // Saving returns before the credential store has been written, so the vault may be looked at
  // only after the flush.
  ASSERT_TRUE(watch(Credentials::flush())->succeeded());
  EXPECT_EQ(vault->entries.value("qen:driveToken"), "ya29.secret\n1767229200123");
  EXPECT_EQ(vault->entries.value("qen:driveRefreshToken"), "1//refresh-secret");
  EXPECT_EQ(KV::get("qen:driveToken"), std::nullopt);
  storage_io::saveStoreOwner("ann@example.com");  // so that the settings file is written
  const QString file = settingsFileText();
  // Finding the owner shows that the file was really written and read; without this the following
  // check would also pass on an empty text.
  EXPECT_TRUE(file.contains("ann@example.com"));
  EXPECT_FALSE(file.contains("secret"));

  EXPECT_EQ(storage_io::loadDriveToken(), (DriveToken{"ya29.secret", 1767229200123}));
  EXPECT_EQ(storage_io::loadDriveRefreshToken(), "1//refresh-secret");

  // The next run reads them back from the store.
  Credentials::resetForTests();
  initCredentials();
  EXPECT_EQ(storage_io::loadDriveToken(), (DriveToken{"ya29.secret", 1767229200123}));
  storage_io::clearDriveToken();
  storage_io::clearDriveRefreshToken();
  EXPECT_EQ(storage_io::loadDriveToken(), std::nullopt);
  EXPECT_EQ(storage_io::loadDriveRefreshToken(), std::nullopt);
  EXPECT_TRUE(vault->entries.isEmpty());
}

TEST_F(AccountStorageTest, MalformedTokenRecordsReadAsNone) {
  struct Row {
    const char* stored;
    std::optional<DriveToken> expected;
  };
  // The text after the first newline must be one whole number. In the row with two newlines that
  // rest is "12", a newline and "3", which is none. The token part is not checked and may be
  // empty.
  const Row rows[] = {
      {"", std::nullopt},
      {"tok", std::nullopt},        // no newline
      {"tok\nsoon", std::nullopt},  // expiry not an integer
      {"tok\n12.5", std::nullopt},
      {"tok\n12\n3", std::nullopt},  // split at the first newline only
      {"tok\n1767229200000", DriveToken{"tok", 1767229200000}},
      {"\n5", DriveToken{"", 5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    // The record is put into the vault first, because entries are read when the credentials are
    // initialised and a later change would not be noticed.
    vault->entries.insert("qen:driveToken", row.stored);
    Credentials::resetForTests();
    initCredentials();
    EXPECT_EQ(storage_io::loadDriveToken(), row.expected);
  }
}

TEST_F(AccountStorageTest, ATokenLeftInTheSettingsFileMovesToTheCredentialStore) {
  KV::set("qen:driveRefreshToken", "1//old");
  // Loading finds no entry in the credential store, returns the settings copy at once and starts
  // the move. The copy is gone after the flush, and the last load is answered without it.
  EXPECT_EQ(storage_io::loadDriveRefreshToken(), "1//old");
  ASSERT_TRUE(watch(Credentials::flush())->succeeded());
  EXPECT_EQ(vault->entries.value("qen:driveRefreshToken"), "1//old");
  EXPECT_EQ(KV::get("qen:driveRefreshToken"), std::nullopt);
  EXPECT_EQ(storage_io::loadDriveRefreshToken(), "1//old");
}

TEST_F(AccountStorageTest, AMoveThatCannotBeStoredKeepsTheSettingsCopy) {
  KV::set("qen:driveToken", "tok\n99");
  vault->failWrites = true;
  EXPECT_EQ(storage_io::loadDriveToken(), (DriveToken{"tok", 99}));
  // The flush succeeds although the vault refused the write, so its outcome does not tell whether
  // the token was kept. The settings copy has to stay, since it is the only lasting one.
  ASSERT_TRUE(watch(Credentials::flush())->succeeded());
  EXPECT_EQ(KV::get("qen:driveToken"), "tok\n99");
  EXPECT_TRUE(vault->entries.isEmpty());
}

TEST_F(AccountStorageTest, AnUnreadableCredentialStoreGivesNoneAndTouchesNothing) {
  vault->entries.insert("qen:driveRefreshToken", "1//kept");
  vault->failReads = true;
  Credentials::resetForTests();
  initCredentials();
  KV::set("qen:driveToken", "tok\n99");
  EXPECT_EQ(storage_io::loadDriveRefreshToken(), std::nullopt);
  // The settings hold a usable token here, yet none is returned: with the store unreadable the
  // copy is neither used nor moved, and no write is attempted.
  EXPECT_EQ(storage_io::loadDriveToken(), std::nullopt);
  ASSERT_TRUE(watch(Credentials::flush())->succeeded());
  EXPECT_EQ(KV::get("qen:driveToken"), "tok\n99");
  EXPECT_EQ(vault->writes, 0);
  EXPECT_EQ(vault->entries.value("qen:driveRefreshToken"), "1//kept");
}

// A locked store or one whose prompt was cancelled is asked once in a run; the
// sign-in set after it works for the run and is reported once as not kept.
TEST_F(AccountStorageTest, AFailingStoreIsAskedOnceAndTheSignInIsKeptForTheRun) {
  struct Row {
    const char* name;
    bool failReads;
    bool failWrites;
    int asksAfterInit;  // -1: as many as the entries read at start-up
    const char* reason;
  };
  const Row rows[] = {
      {"unreadable at start-up", true, false, 1, "locked"},
      {"refusing writes", false, true, -1, "read-only"},
  };
  Credentials::resetForTests();
  vault->asks = 0;
  initCredentials();
  // A normal start is measured first, because the number of entries read is needed as the expected
  // count for the row that fails only on writing. It must exceed 1, or stopping after the first
  // failed read would look the same as a normal start.
  const int entriesRead = vault->asks;
  ASSERT_GT(entriesRead, 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vault->asks = 0;
    vault->failReads = row.failReads;
    vault->failWrites = row.failWrites;
    Credentials::resetForTests();
    int told = 0;
    // The subscription is made after the reset and before the start, so that a notice raised by
    // the failed read is counted too. It has to stay alive until the end of the round.
    const Subscription listening = credentials_notice::notKept().listen([&](const auto&) { ++told; });
    initCredentials();
    const int afterInit = row.asksAfterInit < 0 ? entriesRead : row.asksAfterInit;
    EXPECT_EQ(vault->asks, afterInit);

    storage_io::saveDriveToken("ya29.session", 1767229200123);
    storage_io::saveDriveRefreshToken("1//session");
    ASSERT_TRUE(watch(Credentials::flush())->succeeded());
    // This save comes after the failure is known, so it must change the value in memory without
    // asking the store again.
    storage_io::saveDriveToken("ya29.later", 1767229300123);
    ASSERT_TRUE(watch(Credentials::flush())->succeeded());

    // The unreadable store was asked during the start and gets no further question. The one that
    // refuses writes is asked once more, by the first save; the other two saves add nothing.
    EXPECT_EQ(vault->asks, afterInit + (row.failWrites ? 1 : 0)) << "asked again after failing";
    EXPECT_EQ(vault->writes, 0);
    EXPECT_EQ(storage_io::loadDriveToken(), (DriveToken{"ya29.later", 1767229300123}));
    EXPECT_EQ(storage_io::loadDriveRefreshToken(), "1//session");
    ASSERT_TRUE(credentials_notice::notKept().value());
    EXPECT_TRUE(credentials_notice::notKept().value()->contains(row.reason))
        << credentials_notice::notKept().value()->toStdString();
    // Three values were set and none was kept, but the user is to be told once, so later saves
    // must not raise the notice again.
    EXPECT_EQ(told, 1);
  }
}

TEST_F(AccountStorageTest, ClearingRemovesBothCopies) {
  // The two copies have different expiry values. Both must go, because a copy left in the settings
  // would be picked up by the next load and moved back into the credential store.
  KV::set("qen:driveToken", "tok\n99");
  vault->entries.insert("qen:driveToken", "tok\n100");
  Credentials::resetForTests();
  initCredentials();
  storage_io::clearDriveToken();
  ASSERT_TRUE(watch(Credentials::flush())->succeeded());
  EXPECT_EQ(KV::get("qen:driveToken"), std::nullopt);
  EXPECT_FALSE(vault->entries.contains("qen:driveToken"));
  EXPECT_EQ(storage_io::loadDriveToken(), std::nullopt);
}

}  // namespace
