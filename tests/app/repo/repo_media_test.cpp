// The media pipeline on this device: references read from documents of
// every kind, copies that get media of their own, the delete queue without
// Drive, and tile sessions with their removal marks.
#include "repo_media_test.h"

#include <QtCore/QRegularExpression>

#include "drive/drive_storage.h"
#include "fake_http_server.h"
#include "platform/drive_link.h"
#include "platform/kv_io.h"
#include "repo/demo.h"

namespace {

const QString kImage = QStringLiteral("img-1767225600000");
const QString kRec = QStringLiteral("rec-1767225600001");
const QString kRecMedia = QStringLiteral("m-1767225600002.m4a");

// fill writes the media references straight into the core; files is the list expected back. It is
// compared as a list, so the order counts as well as the ids.
struct KindRow {
  const char* kind;
  std::function<void(const QString& id)> fill;
  QStringList files;
};

// Documents of every kind, each naming its media where that kind keeps them.
std::vector<KindRow> kindRows() {
  // Each lambda captures this time by value, because the rows outlive this function.
  const double now = repo::nowMs();
  return {
      {"note",
       [now](const QString& id) {
         // The second attachment has a docId but no id, and the expected list has nothing for it:
         // an entry without an id of its own names no file.
         qen::noteSetProp(id, "atts", R"([{"id":"att-1","name":"a.pdf"},{"docId":"d"}])", now);
         qen::noteSetProp(id, "images", R"([{"id":"img-1"}])", now);
         // A recording that carries a media id is stored under that id, so the file is m-1 and its
         // transcript txt-m-1. The orig object adds one more file, named after the recording
         // instead: orig-rec-1.
         qen::noteSetRecordings(id, R"([{"id":"rec-1","media":"m-1","title":"T","orig":{}}])", now);
       },
       {"att-1", "img-1", "m-1", "txt-m-1", "orig-rec-1"}},
      {"tasklist",
       [now](const QString& id) {
         // The cell values below are read as media because they stand in a column made here. The
         // audio type of cell-1 is what brings its transcript txt-cell-1 into the expected list.
         qen::tasklistAddColumn(id, "files", now);
         qen::taskAdd(id, "t1", "first", now);
         qen::taskAdd(id, "t2", "second", now);
         // The leading space is deliberate: a value that starts with white space before its
         // bracket must still be read as a list.
         qen::taskSetField(id, "t1", "files", R"( [{"id":"cell-1","mime":"audio/mp4"}])", now);
         // This text contains a well-formed list but does not start with one, so cell-2 must not
         // appear among the files.
         qen::taskSetField(id, "t2", "files", R"(not [{"id":"cell-2"}])", now);
       },
       {"cell-1", "txt-cell-1"}},
      {"sketchpad",
       [now](const QString& id) {
         while (qen::sketchPageCount(id) < 2) qen::sketchAddPage(id, now);
         // Without a media id the recording's own id names the file, which gives rec-2 and
         // txt-rec-2.
         qen::sketchSetRecordings(id, R"([{"id":"rec-2","dur":1}])", now);
         qen::sketchSetPageSettings(id, 0, R"({"pdfId":"pdf-1","images":[{"id":"img-2"}]})", now);
         // rec-2 is named a second time here, yet the expected list holds it once, at its first
         // place. pin-1 is a sound only this page knows and gets a transcript name too, while the
         // link: entry names no file.
         qen::sketchSetPageSettings(id, 1, R"({"audio":[{"id":"rec-2"},{"id":"pin-1"},{"id":"link:x"}]})",
                                    now);
       },
       {"rec-2", "txt-rec-2", "pdf-1", "img-2", "pin-1", "txt-pin-1"}},
      {"flashcards",
       [now](const QString& id) {
         qen::cardAdd(id, "c1", "front", "back", now);
         qen::cardSetMedia(
             id, "c1", R"({"front":{"images":["img-3"]},"back":{"audio":[{"id":"rec-3","dur":2}]}})", now);
         // Flashcards keep their media on the cards, so an attachment property on such a document
         // must add nothing.
         qen::noteSetProp(id, "atts", R"([{"id":"ignored"}])", now);
       },
       {"img-3", "rec-3", "txt-rec-3"}},
      {"folder",
       [now](const QString& id) {
         // For a folder it is the other way round than for flashcards: the attachments count, and
         // the images written on the next line do not.
         qen::noteSetProp(id, "atts", R"([{"id":"att-9"}])", now);
         qen::noteSetProp(id, "images", R"([{"id":"not-read"}])", now);
       },
       {"att-9"}},
  };
}

class RepoMediaLocalTest : public RepoMediaTest {};

TEST_F(RepoMediaLocalTest, EveryKindOfDocumentNamesTheFilesItKeeps) {
  for (const KindRow& row : kindRows()) {
    const QString id = makeDoc(row.kind);
    row.fill(id);
    EXPECT_EQ(files(id), row.files) << row.kind;
  }
}

// Both reads go through _refsOf. The second write changes the value and carries a later edit time,
// so an answer still held from the first read would show up as img-1.
TEST_F(RepoMediaLocalTest, TheMemoIsReadAgainOnlyWhenTheDocumentChanged) {
  const QString note = makeDoc("note");
  qen::noteSetProp(note, "images", R"([{"id":"img-1"}])", 1000);
  EXPECT_EQ(Repo::_refsOf(note).files().values(), QStringList({"img-1"}));
  qen::noteSetProp(note, "images", R"([{"id":"img-2"}])", 2000);
  EXPECT_EQ(Repo::_refsOf(note).files().values(), QStringList({"img-2"}));
}

TEST_F(RepoMediaLocalTest, ADuplicateOfEveryKindGetsMediaIdsOfItsOwn) {
  for (const KindRow& row : kindRows()) {
    if (QString(row.kind) == u"folder") continue;  // a folder's duplicate is a tree of copies
    const QString id = makeDoc(row.kind);
    row.fill(id);
    const QString copy = get(Repo::duplicateDoc(id));
    // The source is listed only after the duplication, so comparing it with row.files also proves
    // that copying did not rewrite the source's references.
    const QStringList before = files(id);
    const QStringList after = files(copy);
    EXPECT_EQ(before, row.files) << row.kind << ": the source keeps its ids";
    // The loop below indexes both lists with one counter, so a difference in length has to end the
    // test here.
    ASSERT_EQ(after.size(), before.size()) << row.kind;
    for (qsizetype i = 0; i < after.size(); ++i) {
      EXPECT_NE(after[i], before[i]) << row.kind;
      // section() cuts at the first dash: txt-m-1 must become another id starting with txt, and
      // orig-rec-1 another one starting with orig.
      EXPECT_TRUE(after[i].startsWith(before[i].section(u'-', 0, 0))) << row.kind << ": the prefix stays";
    }
  }
}

TEST_F(RepoMediaLocalTest, ADuplicatedImageGetsAFreshCoreInPlaceAndAQueuedCopy) {
  const QString note = noteWithMedia(kImage + ".png", kRec, kRecMedia);
  storeMedia(kImage + ".png", "png bytes");
  // Taken before the duplication and compared exactly with the entry's time below, which works
  // because the test clock is moved by hand.
  const qint64 queuedAt = Clock::nowMs();
  const QString copy = get(Repo::duplicateDoc(note));
  const QStringList copied = files(copy);
  // The three files are the image, the recording's media and its transcript, in that order. The
  // checks below index them, so the count is asserted first.
  ASSERT_EQ(copied.size(), 3);
  // The source id has 13 digits after its prefix and a fresh one 16, so an id that was merely
  // carried over cannot match. The extension has to survive.
  const QRegularExpression fresh(QStringLiteral("^img-\\d{16}\\.png$"));
  EXPECT_TRUE(fresh.match(copied[0]).hasMatch()) << copied[0].toStdString();
  EXPECT_TRUE(copied[2] == "txt-" + copied[1]) << "the transcript follows its recording";
  EXPECT_EQ(*watch(MediaStore::get(copied[0]))->value, std::optional<QByteArray>("png bytes"))
      << "copied locally";

  const MediaCopyQueue queue = Repo::_mediaCopies();
  // Only the image's bytes were stored on this device, yet all three new ids are queued, in the
  // order in which the copy lists them. The assertion also guards the pointers dereferenced below.
  ASSERT_EQ(queue.keys(), copied);
  const MediaCopyEntry& image = *queue.find(copied[0]);
  EXPECT_EQ(image.from, kImage + ".png");
  EXPECT_EQ(image.owner, copy);
  EXPECT_EQ(image.at, queuedAt);
  EXPECT_EQ(queue.find(copied[2])->from, "txt-" + kRecMedia);
}

// Requests for the same id merge into one entry. It stays local only while every request was
// local, and the latest request that names an owner sets the owner. Here the owner goes from a to
// b, stays b when none is given, and ends as a.
TEST_F(RepoMediaLocalTest, QueueingDeletionsKeepsTheStrongerRequest) {
  const QString a = makeDoc("note"), b = makeDoc("note");
  Repo::_queueMediaDeletes({"x"}, a, true);
  Repo::_queueMediaDeletes({"x"}, b, true);
  EXPECT_TRUE(Repo::_mediaDeletes().find("x")->local) << "local twice stays local";
  Repo::_queueMediaDeletes({"x"}, std::nullopt, false);
  const MediaDeleteEntry entry = *Repo::_mediaDeletes().find("x");
  EXPECT_FALSE(entry.local);
  EXPECT_EQ(entry.owner, b) << "no owner keeps the previous one";
  Repo::_queueMediaDeletes({"x"}, a, true);
  EXPECT_FALSE(Repo::_mediaDeletes().find("x")->local) << "a non-local request stays non-local";
  // The saved form holds the last named owner and the time; a request that is not local is written
  // without any flag for it.
  EXPECT_EQ(*KV::get(Repo::_mediaDeletesKey()),
            QStringLiteral(R"({"x":{"o":"%1","at":%2}})").arg(a).arg(Clock::nowMs()));
}

TEST_F(RepoMediaLocalTest, TheDrainDeletesOnlyWhatNothingNeeds) {
  const QString note = makeDoc("note");
  qen::noteSetProp(note, "images", R"([{"id":"used"}])", repo::nowMs());
  for (const QString& id : QStringList{"used", "source", "gone", "local"}) storeMedia(id, "bytes");
  MediaCopyQueue copies;
  // The entry is keyed by the new id and names the id it is copied from. As long as it waits, the
  // bytes of "source" are still needed, whatever the delete queue asks.
  copies.set("target", MediaCopyEntry{"source", note, Clock::nowMs(), std::nullopt});
  Repo::_saveMediaCopies(copies);
  Repo::_savePendingMedia([] {
    OrderedSet<QString> pending;
    pending.insert("gone");
    pending.insert("keep-pending");
    return pending;
  }());
  // The first three are to go from Drive as well, the last one from this device alone. That
  // difference decides which entry may leave the queue without a Drive session.
  Repo::_queueMediaDeletes({"used", "source", "gone"}, note, false);
  Repo::_queueMediaDeletes({"local"}, note, true);

  run(Repo::_drainMediaDeletes());
  // The file on the device and the entry in the queue are settled separately, and the four rows
  // cover every combination of the two.
  struct Row {
    const char* why;
    QString id;
    bool fileStays;
    bool entryStays;
  };
  const Row rows[] = {
      {"referenced again: the request is void", "used", true, false},
      {"the source of a pending copy", "source", true, true},
      {"no Drive: deleted here, kept for Drive", "gone", false, true},
      {"local only: deleted and done", "local", false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(hasLocal(row.id), row.fileStays) << row.why;
    EXPECT_EQ(Repo::_mediaDeletes().contains(row.id), row.entryStays) << row.why;
  }
  // "gone" lost its bytes in the drain, so there is nothing left to upload. "keep-pending" was
  // never asked to be deleted and must stay.
  EXPECT_EQ(Repo::_pendingMedia().values(), QStringList({"keep-pending"}))
      << "a deleted file is no longer pending";
}

TEST_F(RepoMediaLocalTest, DeletingForGoodQueuesTheFilesAndTheDocumentMarker) {
  const QString note = noteWithMedia(kImage, kRec, kRecMedia);
  storeMedia(kImage, "png");
  storeMedia(kRecMedia, "m4a");
  run(Repo::deleteForever(note));
  // Gives turns to work that nobody awaits before the local files are checked.
  pump();
  EXPECT_FALSE(hasLocal(kImage));
  EXPECT_FALSE(hasLocal(kRecMedia));
  const QStringList queued = Repo::_mediaDeletes().keys();
  // The files come in the order of the document's references, followed by the marker, which is
  // "tile:" and the document's id. The transcript is queued although none was stored here, since a
  // copy may exist elsewhere.
  EXPECT_EQ(queued, QStringList({kImage, kRecMedia, "txt-" + kRecMedia, "tile:" + note}))
      << "without Drive, the Drive copies and the marker wait";
}

TEST_F(RepoMediaLocalTest, LegacyDeadMediaBecomesQueueEntries) {
  // The older list is a plain array of ids. The number in it stands for a damaged element, which
  // is skipped without losing the ids around it.
  KV::set(Repo::_deadMediaKey(), R"(["old-1",3,"old-2"])");
  run(Repo::_drainMediaDeletes());
  // The drain itself converts the list and then removes its key, so the same ids are not queued
  // again on the next run.
  EXPECT_FALSE(KV::get(Repo::_deadMediaKey()));
  const MediaDeleteQueue queue = Repo::_mediaDeletes();
  EXPECT_EQ(queue.keys(), QStringList({"old-1", "old-2"}));
  // The old list recorded no owners, so the entry has none.
  EXPECT_FALSE(queue.find("old-1")->owner);
}

TEST_F(RepoMediaLocalTest, AMarkerOfADocumentThatCameBackIsDropped) {
  const QString note = makeDoc("note");
  // The note exists all along, which is the state after a document has come back. Its marker is
  // then void and leaves the queue even without Drive, unlike the marker of a document that is
  // really gone.
  Repo::_queueMediaDeletes({"tile:" + note}, note, false);
  run(Repo::_drainMediaDeletes());
  EXPECT_TRUE(Repo::_mediaDeletes().isEmpty());
}

TEST_F(RepoMediaLocalTest, TheMediaInformationNamesAnOwnerAndAPlaceForEveryFile) {
  const QString folder = makeDoc("folder", "Work");
  const QString live = makeDoc("note", "Live"), binned = makeDoc("note", "Binned"),
                kept = makeDoc("note", "Kept");
  // Only the live note is put into the folder, which is why its names below start with "Work".
  qen::folderAddChild(folder, live, repo::nowMs());
  qen::noteSetProp(live, "images", R"([{"id":"both"}])", repo::nowMs());
  qen::noteSetProp(binned, "images", R"([{"id":"both"},{"id":"binned-only"}])", repo::nowMs());
  qen::noteSetProp(kept, "images", R"([{"id":"archived-only"}])", repo::nowMs());
  qen::trashDoc(binned, repo::nowMs());
  qen::archiveDoc(kept, repo::nowMs());
  const auto refused = drive(Repo::_refreshMediaInfo());
  EXPECT_FALSE(*refused->value) << "not every document of the account is here yet";
  // This assignment is the only thing that changes between the two refreshes, so it alone turns
  // the refusal into a result.
  Repo::_state._syncedNs = QString();
  const auto changed = drive(Repo::_refreshMediaInfo());
  EXPECT_TRUE(*changed->value);
  const auto& info = Repo::_state._media.mediaInfo;
  // "both" is used by a live note and by one in the trash. The live use decides the place and the
  // name, while the second use leaves the file without a single owner.
  EXPECT_EQ(info.value("both").place, "media");
  EXPECT_EQ(info.value("both").owner, std::nullopt) << "two documents reference it";
  EXPECT_EQ(info.value("both").name, QStringLiteral("Work \u203A Live \u203A image"));
  EXPECT_EQ(info.value("binned-only").place, "trash");
  EXPECT_EQ(info.value("binned-only").owner, std::optional<QString>(binned));
  EXPECT_EQ(info.value("archived-only").place, "archive");
  EXPECT_EQ(Repo::_state._media.coverNames.value(live), QStringLiteral("Work \u203A Live \u203A thumbnail"));
  // The result tells whether the information changed, so a repeated refresh over the same
  // documents gives false, just as a refused one does.
  EXPECT_FALSE(*drive(Repo::_refreshMediaInfo())->value) << "nothing changed since";
}

TEST_F(RepoMediaLocalTest, PublishedDemoMediaIsFetchedWithoutADriveSession) {
  // Declared before the server, whose handler holds a reference to it, so that it is destroyed
  // after the server.
  QStringList requests;
  FakeHttpServer published([&requests](const FakeRequest& request) {
    requests.append(request.path);
    return FakeResponse{200, {}, "demo bytes"};
  });
  const QString savedHost = DriveStorage::apiHost();
  DriveStorage::apiHost() = published.base();
  // The host is a global setting. Restoring it in a destructor also covers the case where a failed
  // ASSERT leaves the test early.
  struct Restore {
    QString host;
    ~Restore() { DriveStorage::apiHost() = host; }
  } restore{savedHost};
  KV::set("qen:googleApiKey", "k");
  // Links the media id used in documents to the id of the published file; the request checked
  // below therefore asks for file-1, not for demo-image.
  demo::registerDemoMedia({{"demo-image", "file-1"}});

  EXPECT_TRUE(Repo::canFetchMedia("demo-image"));
  EXPECT_FALSE(Repo::canFetchMedia("someone-elses-image")) << "no Drive session";
  // The floors below the repository (transcripts) reach the same through the link to Drive it provides.
  DriveLink& link = DriveLink::current();
  EXPECT_TRUE(link.canFetchMedia("demo-image"));
  EXPECT_FALSE(link.canFetchMedia("someone-elses-image"));
  const auto fetched = fakes::finish(link.fetchMedia("demo-image", std::nullopt, false));
  ASSERT_TRUE(fetched->succeeded());
  EXPECT_TRUE(*fetched->value);
  EXPECT_EQ(*watch(MediaStore::get("demo-image"))->value, std::optional<QByteArray>("demo bytes"));
  EXPECT_EQ(requests, QStringList{"/drive/v3/files/file-1"});

  const auto again = fakes::finish(Repo::fetchMedia("demo-image", std::nullopt, false));
  EXPECT_TRUE(*again->value);
  EXPECT_EQ(requests.size(), 1) << "a demo file already here is not fetched again";
}

// ---- tile sessions and removal marks ----

class RepoTileSessionTest : public RepoMediaTest {};

TEST_F(RepoTileSessionTest, AnImageAddedAndDeletedWhileOpenIsMarkedAndDeletedAfterClosing) {
  const QString note = makeDoc("note");
  Repo::beginTileSession(note);
  clock.advance(500);
  storeMedia(kImage, "png");
  qen::noteSetProp(note, "images", QStringLiteral(R"([{"id":"%1"}])").arg(kImage), repo::nowMs());
  // The image is absent both when the session opens and when it closes, so comparing those two
  // states would miss it. The upload in between is what makes it known to the session.
  run(Repo::uploadMedia(kImage, note));  // no Drive: pending, journaled, seen by the session
  qen::noteSetProp(note, "images", "[]", repo::nowMs());
  Repo::endTileSession(note);
  // One millisecond short of the delay, and the next step of 1 ms completes it, so the two checks
  // pin the limit at exactly 3000 ms.
  clock.advance(2999);
  pump();
  EXPECT_TRUE(hasLocal(kImage)) << "the commit waits 3 s";
  clock.advance(1);
  pump();
  // The commit leaves two traces: a mark inside the document, which travels with it to other
  // devices, and a delete request that is not local and therefore waits for Drive after the local
  // file has gone.
  EXPECT_TRUE(qen::noteProp(note, "qenRemoved").contains(kImage));
  EXPECT_TRUE(Repo::_mediaDeletes().contains(kImage));
  EXPECT_FALSE(Repo::_mediaDeletes().find(kImage)->local);
  EXPECT_FALSE(hasLocal(kImage));
  EXPECT_FALSE(Repo::_savedSessions().contains(note)) << "the session is committed";
}

TEST_F(RepoTileSessionTest, ReopeningWithinThreeSecondsContinuesTheSession) {
  const QString note = makeDoc("note");
  qen::noteSetProp(note, "images", R"([{"id":"img-a"}])", repo::nowMs());
  storeMedia("img-a", "png");
  Repo::beginTileSession(note);
  clock.advance(500);
  qen::noteSetProp(note, "images", "[]", repo::nowMs());
  Repo::endTileSession(note);
  clock.advance(2000);
  // Closed at 500 ms and reopened at 2500 ms. The commit due at 3500 ms must not happen, although
  // the clock then runs on to 7500 ms.
  Repo::beginTileSession(note);
  clock.advance(5000);
  pump();
  EXPECT_TRUE(hasLocal("img-a")) << "no commit while open again";
  // The image had left the note before the reopening, so only the session's saved list still knows
  // it. Were the list started afresh, the second close would leave the file behind.
  EXPECT_EQ(Repo::_savedSessions().find(note)->values(), QStringList({"img-a"}))
      << "what was seen still counts";
  Repo::endTileSession(note);
  clock.advance(3000);
  pump();
  EXPECT_FALSE(hasLocal("img-a"));
}

// Every begin needs an end of its own: after two begins the first end leaves the session open, and
// only the second closes it.
TEST_F(RepoTileSessionTest, TwoWindowsKeepOneSessionOpen) {
  const QString note = makeDoc("note");
  Repo::beginTileSession(note);
  Repo::beginTileSession(note);
  Repo::endTileSession(note);
  EXPECT_TRUE(Repo::isTileOpen(note));
  Repo::endTileSession(note);
  EXPECT_FALSE(Repo::isTileOpen(note));
}

TEST_F(RepoTileSessionTest, JournaledUploadsCountUpToTheCloseOnly) {
  const QString note = makeDoc("note");
  Repo::beginTileSession(note);
  clock.advance(500);
  UploadJournal journal;
  // The clock does not move again before the close, so this entry carries the very time of the
  // close and still counts; the next one is 1 ms later and does not. The note references neither,
  // so nothing but the time tells them apart.
  journal.set("before", UploadNote{note, Clock::nowMs()});
  journal.set("after", UploadNote{note, Clock::nowMs() + 1});
  Repo::_saveMediaJournal(journal);
  Repo::endTileSession(note);
  clock.advance(3000);
  pump();
  EXPECT_TRUE(Repo::_mediaDeletes().contains("before"));
  EXPECT_FALSE(Repo::_mediaDeletes().contains("after"));
}

TEST_F(RepoTileSessionTest, ASecondDeviceAppliesTheMarksItHasNotApplied) {
  const QString note = makeDoc("note");
  qen::noteSetProp(note, "images", R"([{"id":"back"}])", repo::nowMs());
  // A mark maps a media id to the time of its removal in milliseconds. "bad" has text in place of
  // the time and is passed over, so it is missing from the applied marks at the end.
  qen::noteSetProp(note, "qenRemoved", R"({"gone":1767225600000,"back":1767225600000,"bad":"x"})",
                   repo::nowMs());
  storeMedia("gone", "1");
  storeMedia("back", "2");
  // Queued beforehand so that the test can see the request being withdrawn once the mark turns out
  // to be outdated.
  Repo::_queueMediaDeletes({"back"}, note, false);
  Repo::beginTileSession(note);
  clock.advance(500);
  pump();
  EXPECT_FALSE(hasLocal("gone")) << "marked and no longer referenced";
  // Applying a mark made elsewhere may leave no request or a local one, but never one that reaches
  // for the Drive copy.
  EXPECT_TRUE(Repo::_mediaDeletes().find("gone") == nullptr || Repo::_mediaDeletes().find("gone")->local);
  EXPECT_TRUE(hasLocal("back")) << "referenced again: healed";
  EXPECT_FALSE(Repo::_mediaDeletes().contains("back")) << "its delete request withdrawn";
  EXPECT_TRUE(Repo::_pendingMedia().contains("back")) << "and put up for upload again";
  // The healed id is remembered as applied too, so the same mark is not acted on again for either
  // file.
  EXPECT_EQ(Repo::_removedApplied().find(note)->values(), QStringList({"gone", "back"}));
}

TEST_F(RepoTileSessionTest, MarkingKeepsTheDocumentTimeAndEarlierMarks) {
  const QString note = makeDoc("note");
  qen::noteSetProp(note, "qenRemoved", R"({"a":1767225600000})", 5000);
  clock.advance(60'000);
  // "a" already has a mark and keeps its old time; only "b" gets the current one.
  Repo::_markRemoved(note, {"a", "b"});
  EXPECT_EQ(qen::docUpdatedMs(note), 5000) << "housekeeping does not move the document's time";
  EXPECT_EQ(qen::noteProp(note, "qenRemoved"),
            QStringLiteral(R"({"a":1767225600000,"b":%1})").arg(Clock::nowMs()));
}

TEST_F(RepoTileSessionTest, ViewOnlyAndDemoDocumentsTrackNothing) {
  const QString viewed = makeDoc("note"), demo = makeDoc("note");
  // Shared as its own root with the viewer role: this device may read the note but must not write
  // to it, and a removal mark would be a write.
  services.shares->share(viewed, viewed, ShareRole::viewer);
  Repo::_state._demoSandboxIds.insert(demo);
  for (const QString& id : {viewed, demo}) {
    Repo::beginTileSession(id);
    EXPECT_FALSE(Repo::isTileOpen(id));
    Repo::_markRemoved(id, {"x"});
    EXPECT_TRUE(qen::noteProp(id, "qenRemoved").isEmpty());
  }
}

}  // namespace
