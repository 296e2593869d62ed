// Documents, tombstones, preference files and the organizer of the Drive
// store, against the loopback Drive.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "drive/drive_storage.h"
#include "fake_drive.h"
#include "service_test.h"
#include "until.h"

namespace {

using fakes::finish;

// Drive has no separate folder object: a folder is a file with this MIME type, so a helper that
// makes one has to set it.
const QString kFolderMime = QStringLiteral("application/vnd.google-apps.folder");

// Points a whole DriveStorage at a FakeDrive, so each test can compare what the store reports with
// the files the fake holds. Tests fill the fake through folder() and file(), which return the new
// id, and root and files stay empty until a test or organizedRoot() sets them. The store is
// declared after the fake and the auth object, so it is destroyed before both.
class DriveDocsTest : public ServiceTest {
 protected:
  DriveDocsTest() {
    // apiHost() returns a reference to one setting shared by every store in the process. It is
    // saved before being overwritten so that the destructor can put it back for later tests.
    savedHost = DriveStorage::apiHost();
    DriveStorage::apiHost() = drive.host();
  }
  ~DriveDocsTest() override { DriveStorage::apiHost() = savedHost; }

  // An empty created leaves the folder without a creation time. The properties matter more than
  // the name here, since qenRoot, qenLayout and qenDir are what the tests use to mark roots and
  // role folders.
  QString folder(const QString& name, const QStringList& parents,
                 QList<std::pair<QString, QString>> props = {}, const QString& created = {}) {
    FakeDrive::File file;
    file.name = name;
    file.mimeType = kFolderMime;
    file.parents = parents;
    file.appProperties = std::move(props);
    file.createdTime = created;
    return drive.add(file);
  }
  // With no created argument the file is undated, which the listing test uses to see where such a
  // file is ranked.
  QString file(const QString& name, const QStringList& parents, const QString& created = {},
               const QByteArray& content = "x") {
    FakeDrive::File made;
    made.name = name;
    made.parents = parents;
    made.createdTime = created;
    made.content = content;
    return drive.add(made);
  }
  // A marked root of the organized layout, with its files folder.
  void organizedRoot() {
    // qenLayout "2" is what makes this root an organized one. A root carrying only qenRoot is
    // resolved as layout 1, as a later test shows.
    root = folder("Marrowleaf", {"root"}, {{"qenRoot", "1"}, {"qenLayout", "2"}}, "2026-01-01T00:00:00Z");
    files = folder("Files", {root}, {{"qenDir", "files"}}, "2026-01-01T00:00:01Z");
  }
  // The check does not stop the test: a failed or unfinished outcome is reported and a default T
  // comes back. T must therefore be default-constructible, and one failure here can cause further
  // mismatches in the caller.
  template <typename T>
  static T ok(const std::shared_ptr<TaskOutcome<T>>& outcome) {
    EXPECT_TRUE(outcome->succeeded()) << (outcome->error ? errorText(outcome->error) : "not done");
    return outcome->value ? *outcome->value : T{};
  }

  FakeDrive drive;
  // The last argument is a time one hour (3,600,000 ms) after the manual clock's default start,
  // far beyond the single second that a test in this fixture advances it.
  std::shared_ptr<DriveAuth> auth = std::make_shared<DriveAuth>(
      QStringLiteral("client"), QStringLiteral("ya29.drive"), ManualClock::kDefaultWallStartMs + 3'600'000);
  DriveStorage store{auth};
  QString savedHost;
  QString root;
  QString files;
};

TEST_F(DriveDocsTest, ListingChoosesTheOldestFileAndKeepsStraysAndTombsApart) {
  organizedRoot();
  const QString stray = folder("Glimmerdown", {"root"}, {{"qenRoot", "1"}}, "2026-02-01T00:00:00Z");
  // The four files of document a are added out of date order, so the expected choice of t1 and the
  // order t2, t3, undated can only come from the creation times. A file without a time ranks last.
  const QString t2 = file("doc-a.crdt", {files}, "2026-01-02T00:00:00Z");
  const QString undated = file("doc-a.crdt", {files});
  const QString t1 = file("doc-a.crdt", {files}, "2026-01-01T00:00:00Z");
  const QString t3 = file("doc-a.crdt", {files}, "2026-01-03T00:00:00Z");
  const QString strayDoc = file("doc-b.crdt", {stray}, "2026-01-05T00:00:00Z");
  // One tombstone lies in the stray root and one in the files folder. Both must appear in the same
  // set, unlike documents, where those of a stray root are kept apart in strays.
  file("tomb-c", {stray});
  file("tomb-d", {files});
  const QString prefs = file("tileprefs.json", {root}, "2026-01-04T00:00:00Z");
  file("notes.txt", {files});

  const DocsListing listing = ok(finish(store.listDocsMeta()));
  ASSERT_TRUE(listing.docs.find("a"));
  EXPECT_EQ(listing.docs.find("a")->fileId, t1);
  ASSERT_TRUE(listing.dupes.find("a"));
  EXPECT_EQ(*listing.dupes.find("a"), (QStringList{t2, t3, undated}));
  EXPECT_FALSE(listing.docs.contains("b"));
  ASSERT_TRUE(listing.strays.find("b"));
  EXPECT_EQ(listing.strays.find("b")->front().fileId, strayDoc);
  EXPECT_EQ(listing.tombs.values(), (QStringList{"c", "d"}));
  ASSERT_TRUE(listing.prefs);
  EXPECT_EQ(listing.prefs->fileId, prefs);
  EXPECT_FALSE(listing.prefs->modified.isEmpty());
  EXPECT_FALSE(listing.cardPrefs);
}

TEST_F(DriveDocsTest, ARoleFolderMadeByAnotherDeviceTurnsAFlatRootIntoLayoutTwo) {
  root = folder("Marrowleaf", {"root"}, {{"qenRoot", "1"}}, "2026-01-01T00:00:00Z");
  // Resolving the root first makes the store settle on layout 1, so the listing below has to
  // notice the new role folder by itself rather than find it during the first lookup.
  ASSERT_EQ(ok(finish(store._folder())), root);
  ASSERT_EQ(store.layout, 1);
  // Made by the other device after this one resolved its root.
  files = folder("Files", {root}, {{"qenDir", "files"}}, "2026-01-02T00:00:00Z");
  // The document lies only in the files folder. Finding it shows that the listing went on to read
  // the folder it had just discovered, not just the root.
  const QString inFiles = file("doc-n.crdt", {files});

  const DocsListing listing = ok(finish(store.listDocsMeta()));
  EXPECT_EQ(store.layout, 2);
  ASSERT_TRUE(listing.docs.find("n"));
  EXPECT_EQ(listing.docs.find("n")->fileId, inFiles);
}

TEST_F(DriveDocsTest, PutDocFollowsTheDocumentsPlaceAndRecreatesADeletedFile) {
  organizedRoot();
  QString place = QStringLiteral("trash");
  // The callback captures place by reference, so assigning to it later changes where the store
  // believes the document belongs without setting placeOf again.
  store.placeOf = [&](const QString&) { return std::optional(place); };
  ASSERT_TRUE(finish(store.putDoc("p", "v1", QStringLiteral("note")))->succeeded());
  const QStringList made = drive.idsNamed("doc-p.crdt");
  ASSERT_EQ(made.size(), 1);
  // No trash folder was made by the test, so this parent is one the store created when it first
  // needed the role.
  const QString trash = drive.file(made[0])->parents.value(0);
  EXPECT_EQ(drive.file(trash)->name, "Trash");
  EXPECT_TRUE(drive.file(made[0])->appProperties.contains({"k", "note"}));

  place = QStringLiteral("files");
  ASSERT_TRUE(finish(store.putDoc("p", "v2", QStringLiteral("note")))->succeeded());
  // The parents must equal the files folder alone: the update removes the trash folder as well as
  // adding the new parent, and it keeps the file id.
  EXPECT_EQ(drive.file(made[0])->parents, QStringList{files});
  EXPECT_EQ(drive.file(made[0])->content, "v2");

  // Deleted on Drive meanwhile: the update answers 404 and one call makes it again.
  ASSERT_TRUE(finish(store.deleteFilePermanently(made[0]))->succeeded());
  ASSERT_TRUE(finish(store.putDoc("p", "v3", QStringLiteral("note")))->succeeded());
  const QStringList again = drive.idsNamed("doc-p.crdt");
  ASSERT_EQ(again.size(), 1);
  // A different id shows that a new file was made; the permanently deleted one cannot take content
  // again.
  EXPECT_NE(again[0], made[0]);
  EXPECT_EQ(drive.file(again[0])->content, "v3");
}

TEST_F(DriveDocsTest, TombstonesAreWrittenOnceAndRemovingAMissingOneSucceeds) {
  organizedRoot();
  ASSERT_TRUE(finish(store.putTombstone("t"))->succeeded());
  // The repeated call must find the first marker and leave it, otherwise every retry of a deletion
  // would add another file of the same name.
  ASSERT_TRUE(finish(store.putTombstone("t"))->succeeded());
  const QStringList tombs = drive.idsNamed("tomb-t");
  ASSERT_EQ(tombs.size(), 1);
  EXPECT_EQ(drive.file(drive.file(tombs[0])->parents.value(0))->name, "System");
  ASSERT_TRUE(finish(store.removeTombstone("t"))->succeeded());
  EXPECT_TRUE(drive.idsNamed("tomb-t").isEmpty());
  // Nothing is left to remove, yet the call succeeds, so a caller may repeat a removal without
  // first checking whether an earlier one went through.
  EXPECT_TRUE(finish(store.removeTombstone("t"))->succeeded());
}

TEST_F(DriveDocsTest, DeleteDocRemovesTheFileAndItsCover) {
  organizedRoot();
  file("doc-g.crdt", {files});
  // The cover lies in the root while the document is in the files folder, so the deletion has to
  // look beyond the document's own folder. The file of document h checks that only the given id is
  // matched.
  file("cover-g.png", {root});
  const QString other = file("doc-h.crdt", {files});
  ASSERT_TRUE(finish(store.deleteDoc("g"))->succeeded());
  EXPECT_TRUE(drive.idsNamed("doc-g.crdt").isEmpty());
  EXPECT_TRUE(drive.idsNamed("cover-g.png").isEmpty());
  EXPECT_TRUE(drive.file(other));
}

TEST_F(DriveDocsTest, ChecksumsReportTheLargestFileOfADocument) {
  organizedRoot();
  // Neither file is dated, so only size separates them: 12 bytes beats 10, and the reported id,
  // size and key all have to belong to the larger one.
  file("doc-s.crdt", {files}, {}, QByteArray(10, 'a'));
  const QString larger = file("doc-s.crdt", {files}, {}, QByteArray(12, 'b'));
  const auto sums = ok(finish(store._listChecksums()));
  ASSERT_TRUE(sums.contains("s"));
  EXPECT_EQ(sums.value("s").id, larger);
  EXPECT_EQ(sums.value("s").size, 12);
  // The leading s marks a key made from a SHA-256 checksum; that the document is also called s is
  // a coincidence.
  EXPECT_TRUE(sums.value("s").key->startsWith(u's'));
}

TEST_F(DriveDocsTest, PreferenceWritesGiveTheNewStampOrNoneForAnUnreadableReply) {
  organizedRoot();
  // The outcome carries an optional of its own: the outer part says whether the write succeeded,
  // the inner one whether a modification stamp could be read from the reply.
  const auto first = ok(finish(store.putTilePrefs(QStringLiteral("{\"a\":{}}"))));
  ASSERT_TRUE(first);
  const QStringList made = drive.idsNamed("tileprefs.json");
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(drive.file(made[0])->content, "{\"a\":{}}");
  EXPECT_EQ(*first, drive.file(made[0])->modifiedTime);

  drive.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.method != "PATCH") return std::nullopt;
    // Returning a response replaces the fake's own handling, so the content is stored by hand.
    // This models a write that took effect although its reply cannot be parsed, which must count
    // as success without a stamp.
    drive.file(made[0])->content = request.body;
    return FakeResponse{200, {}, "not json", false};
  };
  const auto second = finish(store.putTilePrefs(QStringLiteral("{\"b\":{}}")));
  ASSERT_TRUE(second->succeeded()) << errorText(second->error);
  EXPECT_EQ(*second->value, std::nullopt);
  EXPECT_EQ(drive.file(made[0])->content, "{\"b\":{}}");
}

// The files folder is one of the thousand listed.
TEST_F(DriveDocsTest, LoadAllReadsOnlyTheFirstThousandFiles) {
  organizedRoot();
  // With the files folder there are 1002 entries to list. The first 1000 include the folder, which
  // leaves 999 documents, so two of the 1001 are not loaded.
  for (int i = 0; i < 1001; ++i)
    file(QStringLiteral("doc-%1.crdt").arg(i), {files}, {}, QByteArray::number(i));
  const DocBytesMap docs = ok(finish(store.loadAll()));
  EXPECT_EQ(docs.size(), 999);
  EXPECT_EQ(docs.value("7"), "7");
}

// Drive's ids are letters, digits, "-" and "_": one of another shape, which
// could reach past its file's address, is refused before any request.
TEST_F(DriveDocsTest, IdsOfShapesDriveNeverGivesAreRefusedBeforeAnyRequest) {
  organizedRoot();
  const struct {
    QString id;
    bool taken;
  } cases[] = {
      {QStringLiteral("1bK-x_Q9zZ"), true}, {QStringLiteral("sp ace"), false},
      {QStringLiteral("q?x=1"), false},     {QStringLiteral("h#1"), false},
      {QStringLiteral("pc%41"), false},     {QStringLiteral("../f1"), false},
  };
  for (const auto& c : cases) {
    // The fake really holds a file under each odd id, so a refusal cannot be mistaken for a
    // missing file. The content repeats the id to show that the right file came back.
    FakeDrive::File made;
    made.id = c.id;
    made.name = QStringLiteral("odd.bin");
    made.parents = {files};
    made.content = c.id.toUtf8();
    drive.add(made);
    const qsizetype before = drive.http.requests.size();
    const auto outcome = finish(store.downloadFile(c.id));
    if (c.taken) {
      ASSERT_TRUE(outcome->succeeded()) << c.id.toStdString() << ": " << errorText(outcome->error);
      EXPECT_EQ(*outcome->value, c.id.toUtf8());
    } else {
      ASSERT_TRUE(outcome->failed()) << c.id.toStdString();
      EXPECT_NE(errorText(outcome->error).find("Drive file id refused"), std::string::npos)
          << errorText(outcome->error);
      EXPECT_EQ(drive.http.requests.size(), before) << c.id.toStdString();
    }
  }
}

// ---- organizer ----

TEST_F(DriveDocsTest, DriveRolesByName) {
  // A prefix alone does not decide the role: doc-1.txt has none because its ending is wrong. Names
  // without a role give nullopt.
  const std::pair<const char*, std::optional<QString>> rows[] = {
      {"doc-1.crdt", QStringLiteral("doc")},     {"doc-1.txt", std::nullopt},
      {"media-9.bin", QStringLiteral("media")},  {"demo-media-2", QStringLiteral("media")},
      {"cover-1.png", QStringLiteral("covers")}, {"backup-x.json", QStringLiteral("backups")},
      {"tomb-1", QStringLiteral("system")},      {"cardprefs.json", QStringLiteral("system")},
      {"demo.json", QStringLiteral("system")},   {"holiday.jpg", std::nullopt},
  };
  for (const auto& [name, role] : rows) EXPECT_EQ(DriveStorage::driveRoleFor(name), role) << name;
}

TEST_F(DriveDocsTest, OrganizeStepsTakeTwentyAndStopAtRateLimiting) {
  organizedRoot();
  store.placeOf = [](const QString&) { return std::optional(QStringLiteral("files")); };
  for (int i = 0; i < 45; ++i) file(QStringLiteral("doc-%1.crdt").arg(i), {root});
  ASSERT_TRUE(finish(store.listDocsMeta())->succeeded());
  ASSERT_EQ(store.plannedMoves.size(), 45);

  // One step handles at most 20 of the 45 planned moves, leaving 25, the first of which must still
  // lie in the root.
  EXPECT_EQ(ok(finish(store.organizeStep())), 20);
  EXPECT_EQ(store.plannedMoves.size(), 25);
  EXPECT_EQ(drive.file(store.plannedMoves.front().fileId)->parents, QStringList{root});

  // The first move finds its file gone (counts as moved); the third meets
  // rate limiting and ends the step.
  const QString gone = store.plannedMoves[0].fileId;
  const QString limited = store.plannedMoves[2].fileId;
  drive.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.method != "PATCH") return std::nullopt;
    if (request.path.endsWith(gone)) return FakeResponse::json(404, "{}");
    if (request.path.endsWith(limited))
      return FakeResponse::json(403, "{\"error\":{\"errors\":[{\"reason\":\"userRateLimitExceeded\"}]}}");
    return std::nullopt;
  };
  // Of the 25 moves left, the first answers 404 and counts, the second is made, and the third is
  // limited, giving 2. All three leave the plan, hence 22: the limited move is dropped until a new
  // listing plans it again.
  EXPECT_EQ(ok(finish(store.organizeStep())), 2);
  EXPECT_EQ(store.plannedMoves.size(), 22);
  ASSERT_TRUE(store.firstMoveError);
  // The missing first letter lets the check match both rateLimitExceeded and
  // userRateLimitExceeded.
  EXPECT_TRUE(store.firstMoveError->contains("ateLimitExceeded"));

  drive.intercept = {};
  ASSERT_TRUE(finish(store.listDocsMeta())->succeeded());
  bool replanned = false;
  for (const PlannedMove& move : store.plannedMoves) replanned = replanned || move.fileId == limited;
  EXPECT_TRUE(replanned);
}

// The plan is made again while a step waits for Drive's answer to its fifth
// move: the step takes out of the new plan the moves it made, not its first twenty.
TEST_F(DriveDocsTest, AStepTakesItsOwnMovesOutOfAPlanMadeAgainMeanwhile) {
  organizedRoot();
  store.placeOf = [](const QString&) { return std::optional(QStringLiteral("files")); };
  for (int i = 0; i < 45; ++i) file(QStringLiteral("doc-%1.crdt").arg(i), {root});
  ASSERT_TRUE(finish(store.listDocsMeta())->succeeded());
  QStringList planned;
  for (const PlannedMove& move : store.plannedMoves) planned.append(move.fileId);
  ASSERT_EQ(planned.size(), 45);
  // The fifth move is held, so four moves are complete when the listing runs again and plans 45 -
  // 4 = 41.
  const QString held = planned[4];
  drive.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.method != "PATCH" || !request.path.endsWith(held)) return std::nullopt;
    FakeResponse late = FakeResponse::json(404, "{}");
    late.delayMs = 1'000;
    return late;
  };

  const auto step = watch(store.organizeStep());
  ASSERT_TRUE(until([&] { return !drive.requestsTo("PATCH", "/drive/v3/files/" + held).isEmpty(); }));
  ASSERT_TRUE(finish(store.listDocsMeta())->succeeded());
  ASSERT_EQ(store.plannedMoves.size(), 41);  // four files are in place
  clock.advance(1'000);
  ASSERT_TRUE(until([&] { return step->done; }));
  EXPECT_EQ(ok(step), 20);

  QStringList left;
  for (const PlannedMove& move : store.plannedMoves) left.append(move.fileId);
  // The step made planned moves 0 to 19, so 20 to 44 must remain. Dropping the first twenty of the
  // new plan, which begins at 4, would have removed 4 to 23 and lost four moves never made.
  EXPECT_EQ(left, planned.mid(20));
}

TEST_F(DriveDocsTest, UnknownDocumentsAndTrashedUnknownMediaStayWhereTheyAre) {
  organizedRoot();
  const QString trash = folder("Trash", {root}, {{"qenDir", "trash"}}, "2026-01-01T00:00:02Z");
  // Returning nullopt means that the document's place is not known. Such a document is left alone
  // instead of being moved to a default folder.
  store.placeOf = [](const QString& id) {
    return id == u"known" ? std::optional(QStringLiteral("trash")) : std::nullopt;
  };
  file("doc-unknown.crdt", {root});
  const QString known = file("doc-known.crdt", {root});
  file("media-1234567890123.bin", {trash});
  const QString looseMedia = file("media-9999999999999.bin", {root});
  ASSERT_TRUE(finish(store.listDocsMeta())->succeeded());
  QStringList moved;
  for (const PlannedMove& move : store.plannedMoves) moved.append(move.fileId + u'>' + move.role);
  // Media in the trash folder is not pulled back out, whereas media lying loose in the root is
  // planned into the media folder by its name alone.
  EXPECT_EQ(moved, (QStringList{known + ">trash", looseMedia + ">media"}));
}

TEST_F(DriveDocsTest, EnablingTheOrganizedLayoutTwiceSendsOnce) {
  root = folder("Marrowleaf", {"root"}, {{"qenRoot", "1"}}, "2026-01-01T00:00:00Z");
  ASSERT_TRUE(finish(store.enableOrganizedLayout())->succeeded());
  EXPECT_EQ(store.layout, 2);
  EXPECT_TRUE(drive.file(root)->appProperties.contains({"qenLayout", "2"}));
  // The count is taken after the first call and compared after the second, so whatever the first
  // one needed to send does not matter.
  const qsizetype patches = drive.requestsTo("PATCH", "/drive/v3/files").size();
  ASSERT_TRUE(finish(store.enableOrganizedLayout())->succeeded());
  EXPECT_EQ(drive.requestsTo("PATCH", "/drive/v3/files").size(), patches);
}

}  // namespace
