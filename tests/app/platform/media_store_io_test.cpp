#include "platform/media_store_io.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "base/app_dirs.h"
#include "busy_workers.h"
#include "platform/file_io.h"
#include "service_test.h"
#include "task_outcome.h"

namespace {

class MediaStoreTest : public ServiceTest {
 protected:
  // The base class is built before this reset and torn down after the one in the destructor, so
  // both run while the ServiceTest set-up is in place.
  MediaStoreTest() { MediaStore::reset(); }
  ~MediaStoreTest() override { MediaStore::reset(); }

  static QString mediaDir() { return QDir(app_dirs::supportDir()).filePath("qen_media"); }

  // On failure this returns T(), which for an optional looks the same as "absent"; only the EXPECT
  // tells the two apart.
  template <typename T>
  static T value(QCoro::Task<T> task) {
    auto outcome = settle(std::move(task));
    EXPECT_TRUE(outcome->succeeded()) << errorText(outcome->error);
    return outcome->value ? *outcome->value : T();
  }
  static void run(QCoro::Task<> task) {
    auto outcome = settle(std::move(task));
    EXPECT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  }
};

TEST_F(MediaStoreTest, PutReplacesWholeAndGetReadsItBack) {
  run(MediaStore::put("img-1", "first version, longer"));
  // Shorter than the first version: a size of 6 rather than 21 shows that nothing of the old
  // content stayed.
  run(MediaStore::put("img-1", "second"));
  EXPECT_EQ(value(MediaStore::get("img-1")), std::optional<QByteArray>("second"));
  EXPECT_EQ(value(MediaStore::sizeOf("img-1")), std::optional<qint64>(6));
  EXPECT_TRUE(value(MediaStore::contains("img-1")));
  EXPECT_EQ(QDir(mediaDir()).entryList(QDir::Files), QStringList({"img-1"})) << "no temporary is left";
}

TEST_F(MediaStoreTest, AnIdNeverStoredIsAbsentAndDeletingItIsNoError) {
  EXPECT_EQ(value(MediaStore::get("nope")), std::nullopt);
  EXPECT_FALSE(value(MediaStore::contains("nope")));
  EXPECT_EQ(value(MediaStore::sizeOf("nope")), std::nullopt);
  run(MediaStore::remove("nope"));
  run(MediaStore::put("yes", "1"));
  run(MediaStore::remove("yes"));
  EXPECT_FALSE(value(MediaStore::contains("yes")));
}

TEST_F(MediaStoreTest, IdsThatAreNotFileNamesAreRefusedOrFindNothing) {
  struct Row {
    const char* why;
    QString id;
    QString file;  // the file it is stored as; empty: refused
  };
  const Row rows[] = {
      {"upper case is escaped, so case matters", "A", "%41"}, {"lower case stays", "a", "a"},
      {"a path separator is escaped", "../x", "..%2Fx"},      {"a dot alone would name the folder", ".", ""},
      {"two dots would name its parent", "..", ""},           {"an empty id names nothing", "", ""},
  };
  for (const Row& row : rows) {
    // Settled directly instead of through run(), because the refused rows are meant to fail.
    const auto put = settle(MediaStore::put(row.id, "bytes"));
    if (row.file.isEmpty()) {
      EXPECT_TRUE(put->failed()) << row.why;
      // Only the put is refused with an error. Reading or asking for such an id succeeds and finds
      // nothing.
      EXPECT_EQ(value(MediaStore::get(row.id)), std::nullopt) << row.why;
      EXPECT_FALSE(value(MediaStore::contains(row.id))) << row.why;
      continue;
    }
    EXPECT_TRUE(put->succeeded()) << row.why;
    EXPECT_TRUE(QFile::exists(QDir(mediaDir()).filePath(row.file))) << row.why;
  }
  // This is where "../x" would land if its slash were not escaped; as "..%2Fx" the name is a
  // single path component.
  EXPECT_FALSE(QFile::exists(QDir(app_dirs::supportDir()).filePath("x"))) << "nothing escaped the folder";
  EXPECT_EQ(value(MediaStore::get("a")), std::optional<QByteArray>("bytes"));
  EXPECT_EQ(value(MediaStore::get("A")), std::optional<QByteArray>("bytes"));
}

TEST_F(MediaStoreTest, TheListingNamesStoredIdsAndLeavesOutTemporaries) {
  run(MediaStore::put("Rec-1", "r"));
  run(MediaStore::put("img 2", "i"));
  // Both planted names begin with "#", as the store's own temporaries do, and must stay out of the
  // listing.
  file_io::writeAtomic(QDir(mediaDir()).filePath("#w9-x"), QDir(mediaDir()).filePath("#w9-x.t"), "partial");
  file_io::writeAtomic(QDir(mediaDir()).filePath("#dl3"), QDir(mediaDir()).filePath("#dl3.t"), "partial");
  QStringList ids = value(MediaStore::list());
  // Sorted so that the test does not depend on the order of the listing; "R" comes before "i" by
  // code unit.
  ids.sort();
  EXPECT_EQ(ids, QStringList({"Rec-1", "img 2"}));
}

// An id from a peer whose name would pass the file system's limit: stored under a bounded name, found and
// listed again, also after a restart, and removed with the id kept beside it. Short ids keep their names.
TEST_F(MediaStoreTest, AnIdTooLongForAFileNameIsKeptUnderABoundedName) {
  // 4 + 2 * 198 = 400 characters. With each "A" escaped to three characters the plain name would
  // have 4 + 198 * 4 = 796, far past the 255 checked below.
  const QString longId = "att-" + QString("Ab").repeated(198);
  ASSERT_EQ(longId.size(), 400);
  run(MediaStore::put(longId, "long bytes"));
  run(MediaStore::put("img-short", "short bytes"));
  for (const QString& name : QDir(mediaDir()).entryList(QDir::Files))
    EXPECT_LE(name.size(), 255) << name.toStdString();
  EXPECT_TRUE(QFile::exists(QDir(mediaDir()).filePath("img-short"))) << "a short id keeps its name";

  MediaStore::reset();  // a restart: nothing is remembered but the files
  EXPECT_EQ(value(MediaStore::get(longId)), std::optional<QByteArray>("long bytes"));
  EXPECT_EQ(value(MediaStore::sizeOf(longId)), std::optional<qint64>(10));
  // Differs from the stored id in its last character alone, so the bounded name or the id kept
  // with it has to account for the whole id, not just a prefix.
  EXPECT_FALSE(value(MediaStore::contains(longId.left(399)))) << "a near id is another id";
  QStringList ids = value(MediaStore::list());
  ids.sort();
  // The listing gives back the full 400 characters, which the bounded file name cannot hold by
  // itself.
  EXPECT_EQ(ids, QStringList({longId, "img-short"}));
  EXPECT_EQ(value(MediaStore::get("img-short")), std::optional<QByteArray>("short bytes"));

  run(MediaStore::remove(longId));
  EXPECT_FALSE(value(MediaStore::contains(longId)));
  EXPECT_EQ(QDir(mediaDir()).entryList(QDir::Files), QStringList({"img-short"})) << "nothing of it is left";
}

// The write of the program's last moments: on the disk when it returns, with
// no turn of the event loop, found and listed again after a restart.
TEST_F(MediaStoreTest, AWriteOnTheCallingThreadIsStoredWhenItReturns) {
  const QString longId = "rec-" + QString("Ab").repeated(198);
  for (const QString& id : {QStringLiteral("rec-1-part0"), longId}) {
    SCOPED_TRACE(id.left(20).toStdString());
    MediaStore::putNow(id, "first");
    MediaStore::putNow(id, "last");
    MediaStore::reset();  // a restart: nothing is remembered but the files
    EXPECT_EQ(value(MediaStore::get(id)), std::optional<QByteArray>("last"));
    EXPECT_TRUE(value(MediaStore::list()).contains(id));
  }
  for (const QString& name : QDir(mediaDir()).entryList(QDir::Files))
    EXPECT_FALSE(name.startsWith(u'#')) << "no temporary is left: " << name.toStdString();
  EXPECT_THROW(MediaStore::putNow("..", "bytes"), IoError);
}

// A file stored before names were bounded, under its plain key, is still found.
TEST_F(MediaStoreTest, AFileStoredUnderItsPlainNameIsStillFound) {
  // The store has not been used yet in this test, so the folder has to be made by hand before
  // planting the file.
  ASSERT_TRUE(QDir().mkpath(mediaDir()));
  file_io::writeAtomic(QDir(mediaDir()).filePath("rec-%41"), QDir(mediaDir()).filePath("#t"), "old");
  EXPECT_EQ(value(MediaStore::get("rec-A")), std::optional<QByteArray>("old"));
  // The listing turns the escaped file name back into the id.
  EXPECT_EQ(value(MediaStore::list()), QStringList({"rec-A"}));
}

TEST_F(MediaStoreTest, TheFolderIsMadeOnFirstUse) {
  EXPECT_FALSE(QDir(mediaDir()).exists());
  // Even a get that finds nothing counts as use and makes the folder.
  EXPECT_EQ(value(MediaStore::get("x")), std::nullopt);
  EXPECT_TRUE(QDir(mediaDir()).exists());
}

// The folder once made was remembered, so after something removed it every
// write failed until the program started again, whether the id was stored
// before or not.
TEST_F(MediaStoreTest, WritesAfterTheFolderWasRemovedMakeItAgain) {
  // This put makes the store remember the folder, which is then removed without its knowledge.
  run(MediaStore::put("img-1", "before"));
  ASSERT_TRUE(QDir(mediaDir()).removeRecursively());
  run(MediaStore::put("img-1", "stored again"));
  run(MediaStore::put("img-2", "new"));
  MediaBytesBuilder built;
  run(built.write(0, "assembled"));
  run(built.commit("rec-1"));
  EXPECT_EQ(value(MediaStore::get("img-1")), std::optional<QByteArray>("stored again"));
  EXPECT_EQ(value(MediaStore::get("img-2")), std::optional<QByteArray>("new"));
  EXPECT_EQ(value(MediaStore::get("rec-1")), std::optional<QByteArray>("assembled"));
}

TEST_F(MediaStoreTest, ABuilderAssemblesPiecesInAnyOrder) {
  MediaBytesBuilder inOrder;
  run(inOrder.write(0, "hello "));
  run(inOrder.write(6, "world"));
  run(inOrder.commit("a"));
  MediaBytesBuilder reversed;
  // Starts at offset 6 with nothing before it; the six bytes of "hello " fill the gap afterwards.
  run(reversed.write(6, "world"));
  run(reversed.write(0, "hello "));
  run(reversed.commit("b"));
  EXPECT_EQ(value(MediaStore::get("a")), std::optional<QByteArray>("hello world"));
  EXPECT_EQ(value(MediaStore::get("b")), std::optional<QByteArray>("hello world"));
  EXPECT_EQ(QDir(mediaDir()).entryList(QDir::Files).size(), 2) << "no partial file is left";
}

TEST_F(MediaStoreTest, ABuilderWithNothingWrittenCommitsAnEmptyFileAndDiscardsNothing) {
  MediaBytesBuilder empty;
  // Discarding a builder that holds nothing is no error and leaves it usable, so the commit still
  // works.
  run(empty.discard());
  run(empty.commit("e"));
  // An empty file is a stored value, distinct from the nullopt of an id never stored.
  EXPECT_EQ(value(MediaStore::get("e")), std::optional<QByteArray>(QByteArray()));
  MediaBytesBuilder dropped;
  run(dropped.write(0, "part"));
  run(dropped.discard());
  EXPECT_EQ(QDir(mediaDir()).entryList(QDir::Files), QStringList({"e"}));
}

// A put still queued on the writer landed after a commit or a removal of the same id made later on the
// UI thread: the file then held the older bytes, or came back.
TEST_F(MediaStoreTest, ACommitOrRemovalAfterAQueuedPutOfTheSameIdHasTheLastWord) {
  struct Row {
    const char* why;
    bool commit;  // else a removal
    std::optional<QByteArray> after;
  };
  const Row rows[] = {{"a commit", true, "assembled"}, {"a removal", false, std::nullopt}};
  // The second row starts with the file committed by the first, so the removal has to beat both
  // that file and the queued put.
  for (const Row& row : rows) {
    MediaBytesBuilder built;
    run(built.write(0, "assembled"));
    // Keeps the writer's workers busy so that the put stays queued while the later call is made.
    // The piece above is written beforehand, so it is not caught in the queue.
    BusyWorkers held(&file_io::writer());
    // Only watched here: waiting for it before release() would wait for a worker that is still
    // held.
    auto put = watch(MediaStore::put("rec-1", "put before"));
    auto later = watch(row.commit ? built.commit("rec-1") : MediaStore::remove("rec-1"));
    held.release();
    settle(put);
    settle(later);
    EXPECT_TRUE(put->succeeded()) << row.why;
    EXPECT_TRUE(later->succeeded()) << row.why;
    EXPECT_EQ(value(MediaStore::get("rec-1")), row.after) << row.why;
    // The removal row never commits its builder, so the written piece has to be dropped by hand.
    if (!row.commit) run(built.discard());
  }
}

}  // namespace
