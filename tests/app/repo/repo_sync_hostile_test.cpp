// The sync against a Drive and documents that do not play along: ids too
// long for a file name, listings of another shape, replies without end; and
// what a pass or a poll must leave alone or hand on.
#include "platform/app_env_io.h"
#include "repo_sync_test.h"

namespace {

class RepoSyncHostileTest : public RepoSyncTest {
 protected:
  // The doc ids of the uploads that reached Drive from request from on, in order.
  QStringList uploadsFrom(qsizetype from) {
    QStringList ids;
    for (qsizetype i = from; i < drive.http.requests.size(); ++i) {
      const FakeRequest& request = drive.http.requests[i];
      if (request.method != "PATCH" || !request.path.startsWith(QStringLiteral("/upload/drive/v3/files/")))
        continue;
      const FakeDrive::File* file = drive.file(request.path.section(u'/', -1));
      if (file && file->name.startsWith(QStringLiteral("doc-")))
        ids.append(file->name.mid(4, file->name.size() - 9));
    }
    return ids;
  }
  // Every document this device's store holds, read by a store of its own.
  static DocBytesMap storedDocs() {
    const auto loaded = settle(storage_io::createStorage(kEmail)->loadAll());
    return loaded->value.value_or(DocBytesMap{});
  }
};

TEST_F(RepoSyncHostileTest, LongIdsNeitherStopTheOtherUploadsNorGetLostOnReload) {
  struct Row {
    const char* why;
    QString id;
  };
  const Row rows[] = {
      {"84 capitals", QString(84, u'Q')},
      {"250 characters", QString(250, u'n')},
      {"256 characters", QString(256, u'm')},
      {"5,000 characters", QString(5000, u'Z')},
  };
  startConnected();
  syncOk();
  int round = 0;
  for (const Row& row : rows) {
    for (const bool pulled : {true, false}) {
      const QString id = row.id + (pulled ? u'P' : u'L');
      const QString normal = QStringLiteral("zz-normal-%1").arg(++round);
      if (pulled) {
        otherDeviceWrites(id, "from elsewhere");
      } else {
        writeNote(id, "made here");
      }
      advance(1000);  // the local save of what was made here
      writeNote(normal, "pending edit");
      syncOk();
      const char* way = pulled ? "pulled" : "pushed";
      EXPECT_EQ(driveText(normal), "pending edit") << row.why << ", " << way;
      EXPECT_EQ(driveText(id), pulled ? "from elsewhere" : "made here") << row.why << ", " << way;
      EXPECT_EQ(qen::noteText(id), pulled ? "from elsewhere" : "made here") << row.why << ", " << way;
      EXPECT_TRUE(storedDocs().contains(id)) << row.why << ", " << way;
    }
  }
  restart();
  for (const Row& row : rows) {
    EXPECT_EQ(qen::noteText(row.id + u'P'), "from elsewhere") << row.why;
    EXPECT_EQ(qen::noteText(row.id + u'L'), "made here") << row.why;
  }
}

// Drive answers a new session's root search with a reply of another shape,
// then loops one listing page's token, then serves one document's body
// without end for one pass, and on the next another's at fifty times its
// listed size, while a document with a 5,000-character id waits to be
// pulled. Drive is reached in-process, so each body comes as fast as it is
// taken and no pass waits on real time.
TEST_F(RepoSyncHostileTest, AHostileDriveStopsNoNormalUploadAndKeepsMemoryBounded) {
  drive.http.answerInProcess();
  startConnected();
  for (int i = 0; i < 6; ++i) writeNote(QStringLiteral("normal-%1").arg(i), "first");
  syncOk();
  const QString longId(5000, u'L');
  otherDeviceWrites(longId, "long");
  otherDeviceWrites("endless", "never arrives whole");
  const QString endlessFile = driveDoc("endless")->id;
  QString oversizeFile;
  for (int i = 0; i < 6; ++i) writeNote(QStringLiteral("normal-%1").arg(i), QStringLiteral("edit %1").arg(i));

  // As in a new session, the root is searched again.
  Repo::_state._remote->_rootId.reset();
  const qsizetype roots = drive.idsNamed(QStringLiteral("Marrowleaf")).size();
  drive.http.clearPeakHeldBytes();
  int stage = 0;
  drive.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
    const QString q = request.queryValue(QStringLiteral("q")).value_or(QString());
    if (stage == 0 && q.contains(QStringLiteral("qenRoot")))
      return FakeResponse::json(200, R"({"files":{"id":1},"nextPageToken":5})");
    if (stage == 1 && request.method == "GET" && q.contains(QStringLiteral("in parents")) &&
        request.queryValue(QStringLiteral("fields"))
            .value_or(QString())
            .contains(QStringLiteral("modifiedTime")))
      return FakeResponse::json(200, R"({"files":[],"nextPageToken":"again"})");
    if (stage == 2 && request.path.endsWith(endlessFile) && request.queryValue(QStringLiteral("alt")))
      return FakeResponse::streaming({QByteArray(256 * 1024, 'e')});
    if (stage == 3 && request.path.endsWith(oversizeFile) && request.queryValue(QStringLiteral("alt")))
      return FakeResponse{
          200, {}, QByteArray(50 * drive.file(oversizeFile)->content.size() + 2'000'000, 'o')};
    return std::nullopt;
  };

  EXPECT_NE(syncFailure().find("Drive listing: no list of files"), std::string::npos);
  EXPECT_EQ(drive.idsNamed(QStringLiteral("Marrowleaf")).size(), roots) << "no second root";
  stage = 1;
  EXPECT_NE(syncFailure().find("Drive listing: the page token came back again"), std::string::npos);
  stage = 2;
  // The bodies fail their own pulls; each pass reports that, and still
  // brings everything else across.
  EXPECT_NE(syncFailure().find("ReplyTooLargeError"), std::string::npos);
  otherDeviceWrites("oversize", "arrives too big");
  oversizeFile = driveDoc("oversize")->id;
  stage = 3;
  EXPECT_NE(syncFailure().find("ReplyTooLargeError"), std::string::npos);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(driveText(QStringLiteral("normal-%1").arg(i)), QStringLiteral("edit %1").arg(i)) << i;
  EXPECT_EQ(qen::noteText(longId), "long");
  EXPECT_TRUE(storedDocs().contains(longId));
  EXPECT_FALSE(qen::docExists("oversize"));
  EXPECT_EQ(qen::noteText("endless"), "never arrives whole") << "whole on a pass that sends it whole";
  EXPECT_EQ(drive.idsNamed(QStringLiteral("Marrowleaf")).size(), roots);
  // What Drive sent and the client held is bounded by the documents' listed
  // sizes (a MiB of slack and a piece past the cap), not by what Drive sends.
  EXPECT_LE(drive.http.peakHeldBytes(), 2 * 1024 * 1024);
}

TEST_F(RepoSyncHostileTest, TheMediaPassRunsAfterAFailedPassToo) {
  startConnected();
  writeNote("n", "x");
  syncOk();
  const QString image = QStringLiteral("img-1767225600001");
  ASSERT_TRUE(settle(MediaStore::put(image, "picture"))->succeeded());
  qen::noteSetProp("n", "images", QStringLiteral(R"([{"id":"%1"}])").arg(image), repo::nowMs());
  OrderedSet<QString> pending;
  pending.insert(image);
  Repo::_savePendingMedia(pending);
  // Only the pass's listing of the app's folders fails.
  drive.intercept = [](const FakeRequest& request) -> std::optional<FakeResponse> {
    const QString fields = request.queryValue(QStringLiteral("fields")).value_or(QString());
    if (fields.contains(QStringLiteral("modifiedTime,createdTime,appProperties,parents")))
      return FakeResponse::json(500, "{\"error\":\"backendError\"}");
    return std::nullopt;
  };
  EXPECT_NE(syncFailure().find("Drive 500"), std::string::npos);
  pumpUntil([&] { return !Repo::_pendingMedia().contains(image); });
  EXPECT_FALSE(Repo::_pendingMedia().contains(image));
  EXPECT_EQ(drive.idsNamed(DriveStorage::_mediaName(image)).size(), 1);
}

TEST_F(RepoSyncHostileTest, AnEditMadeWhileThePassUploadsIsPushedRightAfterIt) {
  startConnected();
  writeNote("busy", "v1");
  syncOk();
  writeNote("busy", "v2");
  bool edited = false;
  drive.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (!edited && request.method == "PATCH" && request.path.startsWith(QStringLiteral("/upload"))) {
      // The user types on while the pass uploads v2.
      edited = true;
      writeNote("busy", "v3");
    }
    return std::nullopt;
  };
  syncOk();
  ASSERT_TRUE(edited);
  EXPECT_EQ(driveText("busy"), "v2");
  EXPECT_TRUE(Repo::_state._remoteDirty.contains("busy"));
  advance(2500);
  pumpUntil([&] { return driveText("busy") == "v3"; });
  EXPECT_EQ(driveText("busy"), "v3");
}

TEST_F(RepoSyncHostileTest, PushesGoInTheOrderOfTheEdits) {
  startConnected();
  for (const char* id : {"a", "b", "c", "d"}) writeNote(id, "0");
  syncOk();
  const qsizetype from = drive.http.requests.size();
  for (const char* id : {"c", "a", "d", "b", "c"}) writeNote(id, "1");
  advance(2500);
  pumpUntil([&] { return uploadsFrom(from).size() == 4; });
  EXPECT_EQ(uploadsFrom(from), (QStringList{"c", "a", "d", "b"}));
}

TEST_F(RepoSyncHostileTest, ThePollLeavesTheDriveMediaOfADocumentDeletedElsewhereToThatDevice) {
  startConnected();
  const QString image = QStringLiteral("img-1767225600002");
  writeNote("gone-elsewhere", "x");
  qen::noteSetProp("gone-elsewhere", "images", QStringLiteral(R"([{"id":"%1"}])").arg(image), repo::nowMs());
  syncOk();
  AppEnv::_didChangeState(AppLifecycle::resumed);
  pumpUntil([] { return !Repo::_state._autoSyncBusy; });
  FakeDrive::File tomb;
  tomb.name = QStringLiteral("tomb-gone-elsewhere");
  tomb.parents = {filesFolder()};
  drive.add(tomb);
  advance(30'000, 1000);
  pumpUntil([] { return !qen::docExists("gone-elsewhere"); });
  ASSERT_FALSE(qen::docExists("gone-elsewhere"));
  const MediaDeleteQueue queued = Repo::_mediaDeletes();
  ASSERT_TRUE(queued.find(image));
  EXPECT_TRUE(queued.find(image)->local);
  EXPECT_FALSE(queued.find(QStringLiteral("tile:gone-elsewhere")))
      << "the tile file is the other device's too";
}

TEST_F(RepoSyncHostileTest, EachPreparingShellWaitsItsOwnTime) {
  startConnected();
  Repo::_notePreparingShells({"early"});
  advance(20'000);
  Repo::_notePreparingShells({"late"});
  EXPECT_EQ(Repo::preparingShares.value(), 2);
  advance(6'000);
  EXPECT_FALSE(Repo::pendingRemoteIds.contains("early")) << "a later shell does not extend its wait";
  EXPECT_TRUE(Repo::pendingRemoteIds.contains("late"));
  EXPECT_EQ(Repo::preparingShares.value(), 1);
  advance(20'000);
  EXPECT_FALSE(Repo::pendingRemoteIds.contains("late"));
  EXPECT_EQ(Repo::preparingShares.value(), 0);
}

}  // namespace
