// Housekeeping after a successful pass: the one-time purge of Drive's trash
// and the organize runs of at most 200 moves.
#include "platform/kv_io.h"
#include "repo_sync_test.h"

namespace {

// Checks the work that follows a successful pass: files of the app in Drive's trash are deleted
// once, with a KV entry as the mark, and media and covers are moved into role folders and named
// after their documents. The work goes on after the pass has returned, so the tests wait for
// _drivePurgeBusy or _organizeBusy to clear and pump once more before they look. Files are seeded
// under filesFolder(), which needs an earlier pass to have made the root.
TEST_F(RepoSyncTest, TheAppsFilesInDrivesTrashArePurgedOnceAndAFailureRetries) {
  startConnected();
  syncOk();  // makes the root; the purge finds nothing and is done for good
  ASSERT_TRUE(KV::get(Repo::_drivePurgeKey()));
  // With the mark removed, the next pass looks through the trash again.
  KV::remove(Repo::_drivePurgeKey());
  const QString root = filesFolder();
  QStringList trashed;
  for (int i = 0; i < 3; ++i) {
    FakeDrive::File file;
    file.name = QStringLiteral("doc-t%1.crdt").arg(i);
    file.parents = {root};
    file.trashed = true;
    trashed.append(drive.add(file));
  }
  drive.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
    // Only the middle file fails. The other two must still go, and one failure is enough to keep
    // the mark from being set.
    if (request.method == "DELETE" && request.path.endsWith(trashed[1])) return FakeResponse::json(500, "{}");
    return std::nullopt;
  };
  ASSERT_TRUE(runUntilDone(Repo::syncNow())->succeeded());
  pumpUntil([&] {
    // Three requests show that the failure did not end the run early; the busy flag shows that
    // their replies have been dealt with.
    return drive.requestsTo("DELETE", "/drive/v3/files").size() == 3 && !Repo::_state._drivePurgeBusy;
  });
  pump();
  EXPECT_FALSE(drive.file(trashed[0]));
  EXPECT_TRUE(drive.file(trashed[1]));
  EXPECT_FALSE(drive.file(trashed[2]));
  EXPECT_FALSE(KV::get(Repo::_drivePurgeKey()));

  drive.intercept = {};
  // This pass deletes the one file left over, and with no failure the mark is set.
  syncOk();
  EXPECT_FALSE(drive.file(trashed[1]));
  EXPECT_TRUE(KV::get(Repo::_drivePurgeKey()));
}

TEST_F(RepoSyncTest, OrganizeRunsMoveAtMostTwoHundredFilesAPass) {
  startConnected();
  syncOk();
  const QString root = filesFolder();  // no files folder yet: the root
  // At 200 moves a run, 450 files leave 250, then 50; the third run moves the rest and the count
  // becomes empty instead of zero.
  for (int i = 0; i < 450; ++i) {
    FakeDrive::File file;
    file.name = QStringLiteral("media-%1.bin").arg(1'000'000'000'000LL + i);
    file.parents = {root};
    drive.add(file);
  }
  QList<std::optional<int>> remaining;
  for (int run = 0; run < 3; ++run) {
    syncOk();
    pumpUntil([] { return !Repo::_state._organizeBusy; });
    pump();
    remaining.append(Repo::organizeRemaining.value());
  }
  EXPECT_EQ(remaining, (QList<std::optional<int>>{250, 50, std::nullopt}));
  int inMedia = 0;
  for (const FakeDrive::File& file : drive.files())
    if (file.name.startsWith("media-") && drive.file(file.parents.value(0))->name == u"Attachments")
      ++inMedia;
  EXPECT_EQ(inMedia, 450);
}

// Media of trashed or archived documents belongs in those folders, and media
// files and covers get names a person can read on Drive.
TEST_F(RepoSyncTest, OrganizeRunsPlaceAndNameMediaAndCoversByTheirDocuments) {
  startConnected();
  syncOk();
  const auto note = [](const QString& id, const QString& title, const QString& image) {
    qen::createDoc(id, QStringLiteral("note"), repo::nowMs());
    qen::setDocTitle(id, title, repo::nowMs());
    qen::noteSetProp(id, "images", QStringLiteral(R"([{"id":"%1"}])").arg(image), repo::nowMs());
  };
  note("live", "Live", "1700000000001");
  note("binned", "Binned", "1700000000002");
  note("kept", "Kept", "1700000000003");
  qen::trashDoc("binned", repo::nowMs());
  qen::archiveDoc("kept", repo::nowMs());
  // The qen calls change the documents without marking them for upload; _touch does that.
  for (const QString id : {"live", "binned", "kept"}) Repo::_touch(id);
  const QString root = filesFolder();
  const auto addFile = [&](const QString& name) {
    FakeDrive::File file;
    file.name = name;
    file.parents = {root};
    return drive.add(file);
  };
  // A media file finds its document through the image id: media-1700000000001.bin matches the
  // image listed in "live" and becomes "Live › image". The cover below is matched by the document
  // id in its name.
  const QString liveMedia = addFile("media-1700000000001.bin");
  const QString binnedMedia = addFile("media-1700000000002.bin");
  const QString keptMedia = addFile("media-1700000000003.bin");
  const QString cover = addFile("cover-live.png");

  syncOk();
  pumpUntil([] { return !Repo::_state._organizeBusy; });
  pump();
  const struct {
    const char* what;
    QString fileId;
    QString folder;
    QString name;
  } cases[] = {
      {"media of a live document", liveMedia, "Attachments", "Live \u203A image"},
      {"media of a trashed document", binnedMedia, "Trash", "Binned \u203A image"},
      {"media of an archived document", keptMedia, "Archive", "Kept \u203A image"},
      {"a cover", cover, "Thumbnails", "Live \u203A thumbnail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Looked up by file id, because the names have changed by now.
    const FakeDrive::File* file = drive.file(c.fileId);
    ASSERT_TRUE(file);
    EXPECT_EQ(drive.file(file->parents.value(0))->name, c.folder);
    EXPECT_EQ(file->name, c.name);
  }
  // The owner is recorded on the file as well, as its new name no longer holds the image id.
  EXPECT_TRUE(drive.file(binnedMedia)->appProperties.contains({"qenOwner", "binned"}));
  EXPECT_EQ(Repo::organizeRemaining.value(), std::nullopt);
}

TEST_F(RepoSyncTest, PlacesOfDocumentsForTheirRoleFolders) {
  start();
  qen::createDoc("plain", "note", repo::nowMs());
  qen::createDoc("binned", "note", repo::nowMs());
  qen::trashDoc("binned", repo::nowMs());
  // Trashed and archived at once: the trash decides, so the expected place is "trash".
  qen::archiveDoc("binned", repo::nowMs());
  qen::createDoc("kept", "note", repo::nowMs());
  qen::archiveDoc("kept", repo::nowMs());
  EXPECT_EQ(Repo::_drivePlace("plain"), "files");
  EXPECT_EQ(Repo::_drivePlace("binned"), "trash");
  EXPECT_EQ(Repo::_drivePlace("kept"), "archive");
  // An unknown document has no place at all, rather than falling back to "files".
  EXPECT_EQ(Repo::_drivePlace("missing"), std::nullopt);
}

}  // namespace
