// The start-up index of the store: a start from it reads and shows every
// document as a start that decodes them all, and no index but one this
// installation wrote for exactly the stored bytes changes what a document
// reads as.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "repo/doc_preview.h"
#include "repo/first_tiles.h"
#include "repo/repo.h"
#include "repo/start_index.h"
#include "repo_test.h"

namespace {

class RepoStartIndexTest : public RepoTest {
 protected:
  static QString indexPath() { return storeDir() + QStringLiteral("/#start-index"); }

  static void writeIndexFile(const QByteArray& bytes) {
    QFile file(indexPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  static QByteArray indexFile() {
    QFile file(indexPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  static start_index::Entries storedEntries() {
    return start_index::decode(indexFile(), Repo::_startIndexKey());
  }

  static QString logPath() { return storeDir() + QStringLiteral("/#start-index-log"); }

  static QString headsPath(const QString& id) {
    return storeDir() + QStringLiteral("/#heads/") + fs_keys::boundedFsKey(id);
  }

  static QByteArray headsFileOf(const QString& id) {
    QFile file(headsPath(id));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Whether the heads beside the document's file are of its stored bytes, once the writes have ended.
  static bool headsDescribeStored(const QString& id) {
    file_io::waitForWrites();
    const auto entry = start_index::entryOfHeads(headsFileOf(id), id, Repo::_startIndexKey());
    return entry && start_index::describes(*entry, storedBytes(id).value_or("?"));
  }

  static void forgetIndex() {
    file_io::waitForWrites();
    QFile::remove(indexPath());
    QFile::remove(logPath());
  }

  static QByteArray logFile() {
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  static void writeLogFile(const QByteArray& bytes) {
    QFile file(logPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  // The entries that the index file and its log on disk hold together.
  static start_index::Entries entriesOnDisk() {
    const QByteArray file = indexFile();
    start_index::Entries entries = storedEntries();
    start_index::applyLog(entries, file, logFile(), Repo::_startIndexKey());
    return entries;
  }

  // Documents of each kind and state the home shows, saved to the store,
  // and the index written as the program writes it when it goes away.
  void makeDocs() {
    start();
    const double now = repo::nowMs();
    writeNote(QStringLiteral("n1"), QStringLiteral("first note"));
    qen::setDocTitle(QStringLiteral("n1"), QStringLiteral("Plans"), now);
    writeNote(QStringLiteral("n2"), QStringLiteral("second note"));
    qen::setDocTitle(QStringLiteral("n2"), QStringLiteral("Shopping"), now);
    qen::createDoc(QStringLiteral("f"), QStringLiteral("folder"), now);
    qen::setDocTitle(QStringLiteral("f"), QStringLiteral("Work"), now);
    qen::folderAddChild(QStringLiteral("f"), QStringLiteral("n2"), now);
    qen::createDoc(QStringLiteral("t"), QStringLiteral("tasklist"), now);
    qen::taskAdd(QStringLiteral("t"), QStringLiteral("r1"), QStringLiteral("buy milk"), now);
    writeNote(QStringLiteral("a"), QStringLiteral("archived"));
    qen::archiveDoc(QStringLiteral("a"), now);
    writeNote(QStringLiteral("x"), QStringLiteral("trashed"));
    qen::trashDoc(QStringLiteral("x"), now);
    for (const QString& id : qen::listDocIds()) Repo::_touch(id);
    await(Repo::flush());
    Repo::flushSync();
  }

  // What every document reads as, content included.
  static std::map<QString, QString> readings() {
    std::map<QString, QString> out;
    for (const QString& id : qen::listDocIds()) {
      const QStringList values = {
          qen::docKind(id).value_or(QStringLiteral("?")),
          qen::docTitle(id),
          QString::number(qen::docUpdatedMs(id), 'f', 0),
          qen::isTrashed(id) ? QStringLiteral("trashed") : QString(),
          qen::isArchived(id) ? QStringLiteral("archived") : QString(),
          qen::folderChildren(id).join(u','),
          QString::fromLatin1(qen::docStateVector(id).value_or(QByteArray()).toHex()),
          qen::noteText(id),
          qen::taskIds(id).join(u','),
      };
      out[id] = values.join(u'|');
    }
    return out;
  }

  static QList<DocPreview> byId(QList<DocPreview> previews) {
    std::sort(previews.begin(), previews.end(),
              [](const DocPreview& a, const DocPreview& b) { return a.summary.id < b.summary.id; });
    return previews;
  }

  // What the home, the archive and the trash show, one after the other; the
  // manual clock fires the zero-length delays of the preview runs.
  QList<DocPreview> shown() {
    QList<DocPreview> out;
    for (QCoro::Task<QList<DocPreview>> (*load)() :
         {&Repo::loadPreviews, &Repo::archivePreviews, &Repo::trashPreviews}) {
      const auto outcome = watch(load());
      settle(outcome);
      clock.advance(0);
      settle(outcome);
      EXPECT_TRUE(outcome->succeeded()) << failureText(outcome->error);
      out += byId(outcome->value.value_or(QList<DocPreview>()));
    }
    return out;
  }

  // The heads the home picks its first tiles by, as the start gives them, by id.
  QList<DocPreview> firstTilesHeads() {
    QList<DocPreview> heads;
    Repo::FirstTiles first{[&](const QList<DocPreview>& given) {
                             heads = given;
                             return QStringList();
                           },
                           [](const QList<DocPreview>&, const QStringList&) {}, true};
    const auto outcome = watch(Repo::loadHomePreviews(std::move(first)));
    settle(outcome);
    clock.advance(0);
    settle(outcome);
    EXPECT_TRUE(outcome->succeeded()) << failureText(outcome->error);
    return byId(heads);
  }

  void expectShownAs(const QList<DocPreview>& expected) {
    const QList<DocPreview> now = shown();
    ASSERT_EQ(now.size(), expected.size());
    for (qsizetype n = 0; n < now.size(); ++n)
      EXPECT_TRUE(now[n] == expected[n]) << expected[n].summary.id.toStdString();
  }

  // A start that decodes every document: the reference for the others.
  void restartWithoutIndex() {
    restart([] {
      QFile::remove(indexPath());
      ASSERT_TRUE(QDir(storeDir() + QStringLiteral("/#heads")).removeRecursively());
    });
  }

  // Lets the index write that a timer started end: its work on the pool,
  // then its write.
  void awaitIndexWrite() {
    advance(Repo::kStartIndexDelayMs);
    for (int turn = 0; turn < kSettleTurns && Repo::_state._startIndexTurn; ++turn) {
      QThreadPool::globalInstance()->waitForDone();
      settleTurn();
    }
    ASSERT_FALSE(Repo::_state._startIndexTurn);
  }
};

TEST_F(RepoStartIndexTest, AStartFromTheIndexReadsAndShowsEveryDocumentAsAStartWithoutIt) {
  makeDocs();
  restartWithoutIndex();
  const auto expected = readings();
  const auto expectedShown = shown();
  ASSERT_EQ(expected.size(), 6u);
  // The home's n1, f and t, the archive's a and the trash's x.
  ASSERT_EQ(expectedShown.size(), 5);
  // The start without an index wrote a new one, for every document as stored.
  awaitIndexWrite();
  const start_index::Entries entries = storedEntries();
  ASSERT_EQ(entries.size(), 6);
  for (const auto& [id, reading] : expected) {
    ASSERT_TRUE(entries.contains(id)) << id.toStdString();
    EXPECT_TRUE(start_index::describes(entries[id], storedBytes(id).value_or("?"))) << id.toStdString();
  }

  restart();
  expectShownAs(expectedShown);
  EXPECT_EQ(readings(), expected);
  // Nothing differed from the file, so it was left as it was.
  EXPECT_FALSE(Repo::_state._startIndexDirty);
}

// A start without the index or the heads reads each document's summary from its stored structs, not
// decoding it: it reads and shows every document as the session that wrote them, documents that other
// devices wrote at the same time as this one among them (the higher client's value stays), a warm start
// after it shows the same, and the stored files stay as they were.
TEST_F(RepoStartIndexTest, AStartWithoutIndexOrHeadsReadsAndShowsEveryDocumentAsTheSessionThatWroteThem) {
  makeDocs();
  const double device = double(Repo::_deviceClientId());
  // Another device's edit of its copy of a document, made while this one edits its own, merged in.
  const auto meanwhile = [&](const QString& id, double client,
                             const std::function<void(const QString&)>& theirs,
                             const std::function<void(const QString&)>& ours) {
    const QString copy = id + QStringLiteral("#copy");
    qen::setClientId(client);
    qen::docImport(copy, *qen::docExport(id));
    theirs(copy);
    const QByteArray edited = *qen::docExport(copy);
    qen::docRemove(copy);
    qen::setClientId(device);
    ours(id);
    qen::docImport(id, edited);
    Repo::_touch(id);
  };
  const auto title = [](const QString& text) {
    return [text](const QString& id) { qen::setDocTitle(id, text, repo::nowMs()); };
  };
  const double lower = 5;
  const double higher = double(0x7FFFFFFF) + 5000;
  meanwhile(QStringLiteral("n1"), lower, title(QStringLiteral("theirs, lower")),
            title(QStringLiteral("ours")));
  meanwhile(QStringLiteral("n2"), higher, title(QStringLiteral("theirs, higher")),
            title(QStringLiteral("ours")));
  meanwhile(
      QStringLiteral("t"), higher, [](const QString& id) { qen::setFavorite(id, true, repo::nowMs()); },
      [](const QString& id) { qen::setDocColor(id, QStringLiteral("#ffcc00"), repo::nowMs()); });
  meanwhile(QStringLiteral("f"), lower, title(QStringLiteral("their folder")),
            [](const QString& id) { qen::setDocColor(id, QStringLiteral("#00ccff"), repo::nowMs()); });
  await(Repo::flush());
  Repo::flushSync();
  const auto expected = readings();
  const QList<DocPreview> expectedHeads = firstTilesHeads();
  const auto expectedShown = shown();
  ASSERT_EQ(expected.size(), 6u);
  ASSERT_EQ(expectedHeads.size(), 3);
  ASSERT_EQ(qen::docTitle(QStringLiteral("n1")), QStringLiteral("ours")) << "this device's id is the higher";
  ASSERT_EQ(qen::docTitle(QStringLiteral("n2")), QStringLiteral("theirs, higher"));
  std::map<QString, QByteArray> files;
  for (const auto& [id, reading] : expected) files[id] = storedBytes(id).value_or("?");

  // The heads first, before the previews decode the documents.
  const auto expectStartedAsWritten = [&] {
    const QList<DocPreview> heads = firstTilesHeads();
    ASSERT_EQ(heads.size(), expectedHeads.size());
    for (qsizetype n = 0; n < heads.size(); ++n)
      EXPECT_TRUE(heads[n] == expectedHeads[n]) << heads[n].summary.id.toStdString();
    expectShownAs(expectedShown);
    EXPECT_EQ(readings(), expected);
  };
  // The going-away save leaves a copy of each document it wrote in the settings, which the next start
  // merges in, decoding it; a start after that one, without the index and the heads, decodes nothing.
  crashAndRestart();
  crashAndRestart([] {
    QFile::remove(indexPath());
    QFile::remove(logPath());
    ASSERT_TRUE(QDir(storeDir() + QStringLiteral("/#heads")).removeRecursively());
  });
  EXPECT_EQ(Repo::_state._startIndexTaken, 0);
  EXPECT_EQ(Repo::_state._startHeadsTaken, 0);
  expectStartedAsWritten();
  awaitIndexWrite();
  restart();
  EXPECT_EQ(Repo::_state._startIndexTaken, 6);
  expectStartedAsWritten();
  for (const auto& [id, bytes] : files) EXPECT_EQ(storedBytes(id), bytes) << id.toStdString();
}

// Believed only under the key this installation keeps in its settings.
TEST_F(RepoStartIndexTest, AnIndexMarkedWithThisInstallationsKeyIsTakenAndOneMarkedWithAnotherIsNot) {
  makeDocs();
  start_index::Entries forged = storedEntries();
  ASSERT_TRUE(forged.contains(QStringLiteral("n1")) && forged.contains(QStringLiteral("n2")));
  forged[QStringLiteral("n1")].summary = forged[QStringLiteral("n2")].summary;

  const QByteArray ours = start_index::encode(forged, Repo::_startIndexKey());
  restart([&] { writeIndexFile(ours); });
  EXPECT_EQ(qen::docTitle(QStringLiteral("n1")), QStringLiteral("Shopping"));

  restart([&] { writeIndexFile(start_index::encode(forged, QByteArray(32, 'o'))); });
  EXPECT_EQ(qen::docTitle(QStringLiteral("n1")), QStringLiteral("Plans"));
}

TEST_F(RepoStartIndexTest, AStaleTruncatedOrHostileIndexNeverChangesWhatADocumentReadsOrShowsAs) {
  makeDocs();
  const QByteArray good = indexFile();
  const start_index::Entries entries = storedEntries();
  ASSERT_EQ(entries.size(), 6);
  restartWithoutIndex();
  const auto expected = readings();
  const auto expectedShown = shown();
  const QByteArray key = Repo::_startIndexKey();

  const auto changed = [&](const std::function<void(start_index::Entries&)>& change) {
    start_index::Entries copy = entries;
    change(copy);
    return start_index::encode(copy, key);
  };
  const QByteArray n2Summary = entries[QStringLiteral("n2")].summary;
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"empty", {}},
      {"garbage", QByteArray(4096, '\x5a')},
      {"truncated", good.left(good.size() / 2)},
      {"another installation's, lying",
       [&] {
         start_index::Entries copy = entries;
         copy[QStringLiteral("n1")].summary = n2Summary;
         return start_index::encode(copy, QByteArray(32, 'o'));
       }()},
      {"this installation's, with a summary that does not read as one",
       changed([](start_index::Entries& copy) { copy[QStringLiteral("n1")].summary = "\x76\x01\x77"; })},
      {"this installation's, of other bytes than stored", changed([&](start_index::Entries& copy) {
         copy[QStringLiteral("n1")].digest ^= 1;
         copy[QStringLiteral("n1")].summary = n2Summary;
       })},
      {"this installation's, of a document no longer stored", changed([&](start_index::Entries& copy) {
         copy[QStringLiteral("ghost")] = copy[QStringLiteral("n2")];
       })},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    restart([&] { writeIndexFile(file); });
    EXPECT_EQ(qen::docTitle(QStringLiteral("n1")), QStringLiteral("Plans"));
    EXPECT_FALSE(qen::docExists(QStringLiteral("ghost")));
    expectShownAs(expectedShown);
    EXPECT_EQ(readings(), expected);
  }

  // The settings lost the key: the index is of no installation any more.
  const QByteArray lying =
      changed([&](start_index::Entries& copy) { copy[QStringLiteral("n1")].summary = n2Summary; });
  KV::remove(QStringLiteral("qen:startIndexKey"));
  restart([&] { writeIndexFile(lying); });
  EXPECT_EQ(qen::docTitle(QStringLiteral("n1")), QStringLiteral("Plans"));
  EXPECT_EQ(readings(), expected);
}

// As a sync pass run by another copy of the program, or a file copied in,
// would leave the store: new bytes under an index entry of the old ones.
TEST_F(RepoStartIndexTest, ADocumentChangedAfterTheIndexWasWrittenReadsItsNewState) {
  makeDocs();
  const QByteArray before = storedBytes(QStringLiteral("n1")).value_or("?");
  const double now = repo::nowMs() + 1000;
  qen::setDocTitle(QStringLiteral("n1"), QStringLiteral("Plans, revised elsewhere"), now);
  qen::noteSetText(QStringLiteral("n1"), QStringLiteral("new words"), now);
  Repo::_state._store->putDocNow(QStringLiteral("n1"), *qen::docExport(QStringLiteral("n1")));
  const start_index::Entries entries = storedEntries();
  ASSERT_TRUE(start_index::describes(entries[QStringLiteral("n1")], before));
  ASSERT_FALSE(start_index::describes(entries[QStringLiteral("n1")], *storedBytes(QStringLiteral("n1"))));

  restart();
  EXPECT_EQ(qen::docTitle(QStringLiteral("n1")), QStringLiteral("Plans, revised elsewhere"));
  EXPECT_EQ(qen::noteText(QStringLiteral("n1")), QStringLiteral("new words"));
  // The index follows the store again.
  awaitIndexWrite();
  EXPECT_TRUE(
      start_index::describes(storedEntries()[QStringLiteral("n1")], *storedBytes(QStringLiteral("n1"))));
}

TEST_F(RepoStartIndexTest, ASavedEditReachesTheIndexAWhileAfterItsSave) {
  makeDocs();
  writeNote(QStringLiteral("n1"), QStringLiteral("edited"));
  qen::setDocTitle(QStringLiteral("n1"), QStringLiteral("Plans, edited"), repo::nowMs());
  // Written whole, as a pause writes it; saves before it go to its log.
  ASSERT_TRUE(settle(Repo::_writeDoc(QStringLiteral("n1"), Repo::_docStore()))->succeeded());
  const QByteArray stored = storedBytes(QStringLiteral("n1")).value_or("?");
  EXPECT_FALSE(start_index::describes(storedEntries()[QStringLiteral("n1")], stored));
  awaitIndexWrite();
  EXPECT_TRUE(start_index::describes(storedEntries()[QStringLiteral("n1")], stored));

  restart();
  EXPECT_EQ(qen::docTitle(QStringLiteral("n1")), QStringLiteral("Plans, edited"));
  EXPECT_EQ(qen::noteText(QStringLiteral("n1")), QStringLiteral("edited"));
}

// The first start over a store without an index writes each entry as it
// reads the document in, long before the index is written whole: a program
// that ends at once leaves them all to its next start.
TEST_F(RepoStartIndexTest, AStartWithoutTheIndexLeavesEveryEntryOnDiskBeforeTheIndexIsWritten) {
  makeDocs();
  restartWithoutIndex();
  const auto expected = readings();
  EXPECT_EQ(Repo::_state._startIndexTaken, 0);
  file_io::waitForWrites();
  ASSERT_TRUE(indexFile().isEmpty());
  const start_index::Entries entries = entriesOnDisk();
  ASSERT_EQ(entries.size(), 6);
  for (const auto& [id, reading] : expected)
    EXPECT_TRUE(start_index::describes(entries[id], storedBytes(id).value_or("?"))) << id.toStdString();

  crashAndRestart();
  EXPECT_EQ(Repo::_state._startIndexTaken, 6);
  EXPECT_EQ(readings(), expected);
}

// A first start without the index makes each document's entry from its stored bytes alone; each is the
// entry that decoding those bytes gives, for every kind; a task list read from its structs keeps no
// trigger rows, which the first reminder scan reads from the list; and bytes that do not read get no
// entry, are not read in and stay on disk as they were.
TEST_F(RepoStartIndexTest, AFirstStartMakesEachEntryFromTheBytesAsADecodeMakesItAndPassesOverDamagedOnes) {
  makeDocs();
  const double now = repo::nowMs();
  qen::taskAdd(QStringLiteral("t"), QStringLiteral("r2"), QStringLiteral("pay rent"), now);
  qen::taskSetField(QStringLiteral("t"), QStringLiteral("r2"), QStringLiteral("deadline"),
                    QStringLiteral("2026-03-04"), now);
  qen::createDoc(QStringLiteral("d"), QStringLiteral("deck"), now);
  qen::cardAdd(QStringLiteral("d"), QStringLiteral("c1"), QStringLiteral("front"), QStringLiteral("back"),
               now);
  qen::createDoc(QStringLiteral("s"), QStringLiteral("sketchpad"), now);
  qen::sketchAddPage(QStringLiteral("s"), now);
  for (const QString& id : {QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("s")}) Repo::_touch(id);
  await(Repo::flush());
  Repo::flushSync();
  const QByteArray list = storedBytes(QStringLiteral("t")).value_or("?");
  const std::map<QString, QByteArray> damaged = {
      {QStringLiteral("garbage"), QByteArray("\xff\xfe not an update", 17)},
      {QStringLiteral("cut short"), list.left(list.size() / 2)},
  };
  for (const auto& [id, bytes] : damaged) {
    QFile file(docPath(id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  restartWithoutIndex();
  EXPECT_EQ(Repo::_state._startIndexTaken, 0);
  const QStringList ids = qen::listDocIds();
  ASSERT_EQ(ids.size(), 8);
  const QString probe = QStringLiteral("#decoded");
  for (const QString& id : ids) {
    SCOPED_TRACE(id.toStdString());
    const QByteArray bytes = storedBytes(id).value_or("?");
    Repo::_importKeepingTriggerRows(probe, bytes);
    const auto decoded = qen::docSummary(probe);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(Repo::_state._startIndex.value(id) == start_index::entryOf(bytes, *decoded));
    EXPECT_FALSE(Repo::_state._importedTriggerRows.contains(id));
    Repo::_state._importedTriggerRows.remove(probe);
    qen::docRemove(probe);
  }
  EXPECT_FALSE(Repo::_takeImportedTriggerRows(QStringLiteral("t"), qen::docChangeStamp(QStringLiteral("t"))));
  const QStringList listRows = qen::taskRowsFields(QStringLiteral("t"), Repo::_triggerFieldNames());
  EXPECT_TRUE(listRows.contains(QStringLiteral("pay rent")) &&
              listRows.contains(QStringLiteral("2026-03-04")))
      << listRows.join(u',').toStdString();

  for (const auto& [id, bytes] : damaged) {
    EXPECT_FALSE(qen::docExists(id)) << id.toStdString();
    EXPECT_FALSE(Repo::_state._startIndex.contains(id)) << id.toStdString();
    EXPECT_EQ(storedBytes(id), bytes) << id.toStdString();
  }
  crashAndRestart();
  EXPECT_EQ(Repo::_state._startIndexTaken, 8);
  for (const auto& [id, bytes] : damaged) EXPECT_EQ(storedBytes(id), bytes) << id.toStdString();
}

// Files whose bytes the store's listing reads itself (an id too long for a file name, kept in the file;
// a file under another spelling of its id) are read in on a first start as the others are.
TEST_F(RepoStartIndexTest, AFirstStartMakesTheEntriesOfFilesUnderBoundedNamesAndOtherSpellings) {
  start();
  const QString longId(300, u'n');
  const std::map<QString, QString> texts = {{longId, QStringLiteral("a long id")},
                                            {QStringLiteral("Hand"), QStringLiteral("written by hand")}};
  for (const auto& [id, text] : texts) writeNote(id, text);
  await(Repo::flush());
  Repo::flushSync();
  const QByteArray hand = storedBytes(QStringLiteral("Hand")).value_or("?");
  ASSERT_NE(docPath(QStringLiteral("Hand")), storeDir() + QStringLiteral("/Hand"));

  restart([&] {
    QFile::remove(indexPath());
    ASSERT_TRUE(QFile::rename(docPath(QStringLiteral("Hand")), storeDir() + QStringLiteral("/Hand")));
  });
  EXPECT_EQ(Repo::_state._startIndexTaken, 0);
  for (const auto& [id, text] : texts) {
    SCOPED_TRACE(id.left(8).toStdString());
    EXPECT_EQ(qen::noteText(id), text);
    EXPECT_TRUE(Repo::_state._startIndex.contains(id));
  }
  EXPECT_EQ(storedBytes(QStringLiteral("Hand")), hand) << "moved back to its store name";
  EXPECT_EQ(Repo::_state._startIndex.value(QStringLiteral("Hand")).size, hand.size());

  crashAndRestart();
  EXPECT_EQ(Repo::_state._startIndexTaken, qen::listDocIds().size());
  for (const auto& [id, text] : texts) EXPECT_EQ(qen::noteText(id), text);
}

// The load leaves each document's stored state in its file, for the core to read when it is first used;
// the core then keeps the states used only under its budget: the others are read from their files again,
// and read as they did when held; an edit saved since is read as saved.
TEST_F(RepoStartIndexTest, StatesBeyondTheBudgetAreReadFromTheirFilesAsTheyReadWhenHeld) {
  makeDocs();
  restart();
  const auto expected = readings();
  qint64 stored = 0;
  for (const auto& [id, reading] : expected) stored += storedBytes(id).value_or("").size();
  for (const bool firstStart : {false, true}) {
    SCOPED_TRACE(firstStart ? "first start" : "from the index");
    restart([&] {
      if (firstStart) QFile::remove(indexPath());
    });
    EXPECT_EQ(qen::docHeldBytes(), 0);
    EXPECT_EQ(readings(), expected);
    EXPECT_GE(qen::docHeldBytes(), double(stored));
    restart([&] {
      if (firstStart) QFile::remove(indexPath());
    });
    qen::docSetHeldBudget(0);
    EXPECT_EQ(readings(), expected);
  }

  qen::docSetHeldBudget(0);
  writeNote(QStringLiteral("n1"), QStringLiteral("edited"));
  await(Repo::flush());
  crashAndRestart();
  EXPECT_EQ(qen::noteText(QStringLiteral("n1")), QStringLiteral("edited"));
}

// Ended while the log was being written: the next start takes what the log
// had, reads the rest in, and mends the log, so that a third start takes all.
TEST_F(RepoStartIndexTest, AStartAfterOneCutShortTakesWhatItsLogHadAndMendsTheLog) {
  makeDocs();
  restartWithoutIndex();
  const auto expected = readings();
  file_io::waitForWrites();
  const QByteArray log = logFile();
  const QByteArray header = start_index::logHeader({});
  ASSERT_TRUE(log.startsWith(header));
  int cutsInARecord = 0;
  for (const qsizetype cut :
       {header.size(), header.size() + 7, log.size() / 3, log.size() / 2, log.size() - 1}) {
    SCOPED_TRACE(cut);
    start_index::Entries written;
    start_index::applyLog(written, {}, log.left(cut), Repo::_startIndexKey());
    cutsInARecord += written.isEmpty() || written.size() == 6 ? 0 : 1;
    QFile::remove(indexPath());
    writeLogFile(log.left(cut));
    crashAndRestart();
    EXPECT_EQ(Repo::_state._startIndexTaken, written.size());
    EXPECT_EQ(readings(), expected);
    crashAndRestart();
    EXPECT_EQ(Repo::_state._startIndexTaken, 6);
    EXPECT_EQ(readings(), expected);
  }
  // The cuts fell between the first entry and the last.
  EXPECT_GE(cutsInARecord, 2);
}

// The index written whole on the way out, after a start over a damaged log
// that added nothing to it: a later save still goes into a log of that index.
TEST_F(RepoStartIndexTest, ASaveAfterTheIndexWasWrittenOverADamagedLogReachesTheNextStart) {
  makeDocs();
  start_index::Entries entries = storedEntries();
  ASSERT_EQ(entries.size(), 6);
  // An entry of a document no longer stored: the start finds the index changed.
  entries[QStringLiteral("ghost")] = entries[QStringLiteral("n2")];
  const QByteArray index = start_index::encode(entries, Repo::_startIndexKey());
  restart([&] {
    writeIndexFile(index);
    writeLogFile(start_index::logHeader(index) + QByteArray(20, '\x7f'));
  });
  EXPECT_EQ(Repo::_state._startIndexTaken, 6);
  Repo::flushSync();

  writeNote(QStringLiteral("n1"), QStringLiteral("after"));
  await(Repo::flush());
  crashAndRestart();
  EXPECT_EQ(Repo::_state._startIndexTaken, 6);
  EXPECT_EQ(qen::noteText(QStringLiteral("n1")), QStringLiteral("after"));
}

// The heads beside each file stand in for a lost index: a start without it reads every document in
// from them, undecoded, and reads and shows each as a start that decodes them all.
TEST_F(RepoStartIndexTest, AStartThatLostTheIndexReadsEachDocumentFromTheHeadsBesideItsFile) {
  makeDocs();
  for (const QString& id : qen::listDocIds())
    EXPECT_TRUE(headsDescribeStored(id)) << "saved: " << id.toStdString();
  // A store kept before the heads were gains them on a start from its index.
  restart([] { ASSERT_TRUE(QDir(storeDir() + QStringLiteral("/#heads")).removeRecursively()); });
  EXPECT_EQ(Repo::_state._startIndexTaken, 6);
  awaitIndexWrite();
  for (const QString& id : qen::listDocIds())
    EXPECT_TRUE(headsDescribeStored(id)) << "from the index: " << id.toStdString();
  restartWithoutIndex();
  const auto expected = readings();
  const auto expectedShown = shown();
  ASSERT_EQ(expected.size(), 6u);
  EXPECT_EQ(Repo::_state._startHeadsTaken, 0);
  // The decode kept them again, with the index.
  awaitIndexWrite();
  for (const auto& [id, reading] : expected)
    EXPECT_TRUE(headsDescribeStored(id)) << "decoded: " << id.toStdString();

  restart(forgetIndex);
  EXPECT_EQ(Repo::_state._startIndexTaken, 0);
  EXPECT_EQ(Repo::_state._startHeadsTaken, 6);
  expectShownAs(expectedShown);
  EXPECT_EQ(readings(), expected);
  // The index is made again from them, and a start from it takes every document.
  awaitIndexWrite();
  restart();
  EXPECT_EQ(Repo::_state._startIndexTaken, 6);
  EXPECT_EQ(readings(), expected);

  ASSERT_TRUE(settle(Repo::_docStore()->deleteDoc(QStringLiteral("n1")))->succeeded());
  EXPECT_FALSE(QFile::exists(headsPath(QStringLiteral("n1"))));
}

// Heads that are not of the stored bytes, of this installation and of this document are passed over:
// the document is decoded as without them, and its heads are made again.
TEST_F(RepoStartIndexTest, DamagedStaleOrForeignHeadsAreDecodedPastAndMadeAgain) {
  makeDocs();
  restartWithoutIndex();
  const auto expected = readings();
  const auto expectedShown = shown();
  awaitIndexWrite();
  const QString n1 = QStringLiteral("n1");
  const QByteArray key = Repo::_startIndexKey();
  const QByteArray good = headsFileOf(n1);
  const auto kept = start_index::entryOfHeads(good, n1, key);
  ASSERT_TRUE(kept);
  const QByteArray n2Summary = Repo::_state._startIndex.value(QStringLiteral("n2")).summary;
  const auto lying = [&](const QString& id, quint64 digest, const QByteArray& summary, const QByteArray& by) {
    return start_index::headsFile(id, {kept->size, digest, summary}, by);
  };
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"empty", {}},
      {"cut short", good.left(good.size() / 2)},
      {"garbage", QByteArray(300, '\x5a')},
      {"another installation's", lying(n1, kept->digest, n2Summary, QByteArray(32, 'o'))},
      {"another document's", lying(QStringLiteral("n2"), kept->digest, n2Summary, key)},
      {"of other bytes than stored", lying(n1, kept->digest ^ 1, n2Summary, key)},
      {"with a summary that does not read as one", lying(n1, kept->digest, "\x76\x01\x77", key)},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    restart([&] {
      forgetIndex();
      QFile heads(headsPath(n1));
      ASSERT_TRUE(heads.open(QIODevice::WriteOnly | QIODevice::Truncate));
      heads.write(file);
    });
    EXPECT_EQ(Repo::_state._startHeadsTaken, 5);
    EXPECT_EQ(qen::docTitle(n1), QStringLiteral("Plans"));
    expectShownAs(expectedShown);
    EXPECT_EQ(readings(), expected);
    awaitIndexWrite();
    EXPECT_TRUE(headsDescribeStored(n1));
  }

  // A write of heads cut short leaves its temporary file, which the next start removes unread.
  const QString temporary = storeDir() + QStringLiteral("/#heads/#w7-n1");
  restart([&] {
    forgetIndex();
    QFile heads(temporary);
    ASSERT_TRUE(heads.open(QIODevice::WriteOnly));
    heads.write(lying(n1, kept->digest, n2Summary, key));
  });
  EXPECT_EQ(Repo::_state._startHeadsTaken, 6);
  EXPECT_EQ(readings(), expected);
  file_io::waitForWrites();
  EXPECT_FALSE(QFile::exists(temporary));
}

}  // namespace
