// The media pipeline against the loopback Drive: uploads, downloads,
// copies, deletions for good and the tidy, with the manual clock.
#include "repo_media_drive_test.h"

namespace {

const QString kDriveImage = QStringLiteral("img-1767225600000");

// The upload path is run three times with one media id: first send, unchanged content, changed
// content. The file is stored under a readable name, so mediaOnDrive can find it here only through
// its qenMedia property, not by the name media-<id>.bin.
TEST_F(RepoMediaDriveTest, AnUploadAfterCreationLandsOnceWithItsOwnerAndReadableName) {
  const QString note = noteWithMedia(kDriveImage, "rec-1", "m-1");
  storeMedia(kDriveImage, "png bytes");
  netRun(Repo::uploadMedia(kDriveImage, note));
  const QList<FakeDrive::File> onDrive = mediaOnDrive(kDriveImage);
  ASSERT_EQ(onDrive.size(), 1);
  EXPECT_EQ(onDrive[0].name, QStringLiteral("Trip \u203A image"));
  EXPECT_EQ(onDrive[0].content, "png bytes");
  EXPECT_TRUE(onDrive[0].appProperties.contains({"qenOwner", note}));
  EXPECT_TRUE(onDrive[0].appProperties.contains({"qenKind", "media"}));
  EXPECT_TRUE(Repo::_uploadedOk().contains(kDriveImage));
  EXPECT_FALSE(Repo::_pendingMedia().contains(kDriveImage));
  EXPECT_FALSE(Repo::_mediaJournal().contains(kDriveImage)) << "the owner references it: nothing to remember";

  // The first upload has already sent its PUT requests, so the repeat is judged against this count
  // and not against zero.
  const qsizetype puts = fake.requestsTo("PUT", "/upload").size();
  netRun(Repo::uploadMedia(kDriveImage, note));
  EXPECT_EQ(fake.requestsTo("PUT", "/upload").size(), puts) << "the same content is not sent again";
  // Both contents are 9 bytes long, so a check by length alone would take the new bytes for the
  // ones already uploaded and skip them.
  storeMedia(kDriveImage, "PNG BYTES");
  netRun(Repo::uploadMedia(kDriveImage, note));
  EXPECT_EQ(mediaOnDrive(kDriveImage).value(0).content, "PNG BYTES")
      << "same length, other content: uploaded";
  // The pipeline reports Drive failures to onDriveError, which collects them here; a task can
  // therefore finish without failing while an error was recorded, and netRun would not notice.
  EXPECT_TRUE(sync->errors.isEmpty()) << sync->errors.join(u'\n').toStdString();
}

// The expected fractions follow from the chunk size: 20 MiB goes up as 8, 8 and 4 MiB, which gives
// 8/20 = 0.4, 16/20 = 0.8 and 20/20 = 1.0. The fourth value is the empty one that clears the
// display. Another chunk size changes both the count and the fractions.
TEST_F(RepoMediaDriveTest, TheTransferIsShownWhileItRunsAndClearedAtItsEnd) {
  const QString note = makeDoc("note", "Big");
  storeMedia("rec-big", patterned(20 * 1024 * 1024));
  QList<std::optional<MediaTransfer>> seen;
  const Subscription listening = Repo::mediaTransfer.listen([&](const auto& value) { seen.append(value); });
  netRun(Repo::uploadMedia("rec-big", note));
  // This has to be an ASSERT, because the lines below index the list and dereference its entries.
  ASSERT_EQ(seen.size(), 4);
  EXPECT_DOUBLE_EQ(seen[0]->fraction, 0.4);
  EXPECT_DOUBLE_EQ(seen[1]->fraction, 0.8);
  EXPECT_DOUBLE_EQ(seen[2]->fraction, 1.0);
  EXPECT_FALSE(seen[2]->download);
  EXPECT_EQ(seen[3], std::nullopt);

  seen.clear();
  // The local copy must go first, so that the fetch has to get the bytes from Drive and report a
  // download.
  ASSERT_TRUE(net(MediaStore::remove("rec-big"))->succeeded());
  const auto fetched = net(Repo::fetchMedia("rec-big", note));
  ASSERT_TRUE(fetched->succeeded());
  EXPECT_TRUE(*fetched->value);
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_TRUE(seen.front()->download);
  EXPECT_EQ(seen.back(), std::nullopt);
}

// Two Drive files answer to the id "pic": an empty one with the pipeline's file name and a filled
// one known only by its qenMedia property. The fetch has to pass over the empty one although its
// name matches.
TEST_F(RepoMediaDriveTest, AnotherDeviceFetchesTheFileAndAnEmptyLeftoverNeverHidesIt) {
  driveFile("media-pic.bin", {});
  driveFile("other name", "the picture", {{"qenMedia", "pic"}});
  const auto fetched = net(Repo::fetchMedia("pic"));
  ASSERT_TRUE(fetched->succeeded()) << failureText(fetched->error);
  EXPECT_TRUE(*fetched->value);
  EXPECT_EQ(*watch(MediaStore::get("pic"))->value, std::optional<QByteArray>("the picture"));
  EXPECT_TRUE(Repo::_uploadedOk().contains("pic"));
  // A file found nowhere is an ordinary result: the task succeeds and its value is false, so
  // callers must look at the value and not just at success.
  const auto missing = net(Repo::fetchMedia("nowhere"));
  EXPECT_FALSE(*missing->value) << "nothing on Drive and no share to ask";
}

// The fake Drive holds nothing here, so the fetch falls through to the share client, which knows
// the id. The bytes end up in the local MediaStore just as after a Drive download, but the id is
// not marked as uploaded.
TEST_F(RepoMediaDriveTest, WhatDriveLacksIsAskedOfTheShareService) {
  services.shares->sharedMedia.insert("shared-pic", "from a member");
  QList<std::optional<MediaTransfer>> seen;
  const Subscription listening = Repo::mediaTransfer.listen([&](const auto& value) { seen.append(value); });
  const auto fetched = net(Repo::fetchMedia("shared-pic"));
  EXPECT_TRUE(*fetched->value);
  EXPECT_EQ(*watch(MediaStore::get("shared-pic"))->value, std::optional<QByteArray>("from a member"));
  EXPECT_EQ(services.calls("shares.fetchSharedMedia"), QStringList({"shares.fetchSharedMedia shared-pic"}));
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_TRUE(seen.front()->viaShare);
  EXPECT_EQ(Repo::mediaTransfer.value(), std::nullopt);
  EXPECT_FALSE(Repo::_uploadedOk().contains("shared-pic")) << "the share's copy says nothing of Drive";
}

TEST_F(RepoMediaDriveTest, AnUploadIsOfferedToTheFirstShareThatMayWriteIt) {
  const QString viewed = makeDoc("note"), owned = makeDoc("note");
  // Both documents reference the same image, so the upload has two shares to choose from: the
  // first made is only viewed, the second may be edited.
  for (const QString& doc : {viewed, owned})
    qen::noteSetProp(doc, "images", R"([{"id":"img-s"}])", repo::nowMs());
  services.shares->share(viewed, viewed, ShareRole::viewer);
  services.shares->share(owned, owned, ShareRole::editor);
  storeMedia("img-s", "png");
  netRun(Repo::uploadMedia("img-s", owned));
  EXPECT_EQ(services.calls("shares.seedMedia"), QStringList({"shares.seedMedia " + owned + " img-s"}));
  // The log still holds the seedMedia call of the upload; without clearing it the check below
  // would find that one.
  services.log->clear();
  Repo::seedShareMedia(viewed);
  EXPECT_TRUE(services.calls("shares.seedMedia").isEmpty()) << "a viewer offers nothing";
}

// Only the image has local bytes and a Drive file. Its copy can be made at once, while the copy of
// the recording's media has no source and has to wait in the queue, which is what the second half
// of the test ages.
TEST_F(RepoMediaDriveTest, ADuplicateGetsItsOwnCopiesOnDrive) {
  const QString note = noteWithMedia(kDriveImage, "rec-1", "m-1767225600005");
  storeMedia(kDriveImage, "png bytes");
  netRun(Repo::uploadMedia(kDriveImage, note));
  const QString sourceFile = mediaOnDrive(kDriveImage).value(0).id;
  const auto copy = net(Repo::duplicateDoc(note));
  ASSERT_TRUE(copy->succeeded());
  // Copying on Drive may go on after duplicateDoc has returned, so the test waits until the Drive
  // gate and the network are idle before it looks at the result.
  settleNet();
  const QString newImage = files(*copy->value).value(0);
  ASSERT_NE(newImage, kDriveImage);
  EXPECT_EQ(fake.requestsTo("POST", "/drive/v3/files/" + sourceFile + "/copy").size(), 1)
      << "copied on the server";
  const QList<FakeDrive::File> copied = mediaOnDrive(newImage);
  ASSERT_EQ(copied.size(), 1);
  EXPECT_TRUE(copied[0].appProperties.contains({"qenOwner", *copy->value}));
  EXPECT_TRUE(Repo::_uploadedOk().contains(newImage));
  const MediaCopyQueue queue = Repo::_mediaCopies();
  EXPECT_FALSE(queue.contains(newImage));
  EXPECT_EQ(queue.size(), 1) << "the recording's media is nowhere yet; its transcript is dropped at once";
  EXPECT_TRUE(queue.find(queue.keys().front())->from == u"m-1767225600005");

  // 31 days are 2,678,400,000 ms, more than a 32-bit int can hold, hence the LL. Moving the clock
  // alone drops nothing that the test relies on; the drain on the next line applies the age limit.
  clock.advance(31LL * 86'400'000);
  netRun(Repo::_drainMediaCopies());
  EXPECT_TRUE(Repo::_mediaCopies().isEmpty()) << "after 30 days the copy is given up";
}

// Five Drive files differ only in their markers, and the owner decides about each: the deleted
// document, a living one, one with a tombstone, none at all, and the deleted document without a
// media id.
TEST_F(RepoMediaDriveTest, DeletingForGoodReleasesDriveCopiesByTheirOwners) {
  const QString note = makeDoc("note", "Gone"), living = makeDoc("note", "Living");
  qen::noteSetProp(note, "images", QStringLiteral(R"([{"id":"%1"}])").arg(kDriveImage), repo::nowMs());
  const QString mine =
      driveFile("media-" + kDriveImage + ".bin", "a", {{"qenMedia", kDriveImage}, {"qenOwner", note}});
  const QString theirs = driveFile("b", "b", {{"qenMedia", kDriveImage}, {"qenOwner", living}});
  const QString tombed = driveFile("c", "c", {{"qenMedia", kDriveImage}, {"qenOwner", "dead-doc"}});
  const QString ownerless = driveFile("d", "d", {{"qenMedia", kDriveImage}});
  const QString onlyOwned = driveFile("media-x.bin", "x", {{"qenOwner", note}});
  // The tombstone tells the pipeline that this owner is deleted and not merely unknown, so its
  // copy may go.
  Repo::_state._tombs.insert("dead-doc");
  // Marks the current store as fully synced. Without this the ownerless copy would stay, as the
  // next test shows.
  Repo::_state._syncedNs = QString();
  netRun(Repo::deleteForever(note));
  settleNet();
  EXPECT_FALSE(fake.file(mine));
  EXPECT_TRUE(fake.file(theirs)) << "another living document owns it";
  EXPECT_FALSE(fake.file(tombed));
  EXPECT_FALSE(fake.file(ownerless)) << "every document is here, so nobody else owns it";
  EXPECT_FALSE(fake.file(onlyOwned)) << "found through the document's marker";
  EXPECT_TRUE(Repo::_mediaDeletes().isEmpty());
  EXPECT_TRUE(sync->errors.isEmpty()) << sync->errors.join(u'\n').toStdString();
}

// The setup leaves out the full-sync mark on purpose: a document not yet received could still use
// a copy that names no owner. The deletion is kept in the queue, once under the image's id and
// once under an entry for the document itself.
TEST_F(RepoMediaDriveTest, AnOwnerlessCopyStaysWhileDocumentsMayBeMissing) {
  const QString note = makeDoc("note");
  qen::noteSetProp(note, "images", QStringLiteral(R"([{"id":"%1"}])").arg(kDriveImage), repo::nowMs());
  const QString ownerless = driveFile("media-" + kDriveImage + ".bin", "d");
  netRun(Repo::deleteForever(note));
  settleNet();
  EXPECT_TRUE(fake.file(ownerless));
  EXPECT_EQ(Repo::_mediaDeletes().keys(), QStringList({kDriveImage, "tile:" + note}))
      << "both wait for a full sync";
}

// Each row is one Drive file with the reason why it stays or goes. Removal takes an old enough
// file whose name has a 13-digit core that neither a document, trashed or not, nor the upload
// journal accounts for. The age limit lies between the 47 and 72 hours used here.
TEST_F(RepoMediaDriveTest, TheTidyRemovesOnlyWhatNothingReferences) {
  const QString old = QStringLiteral("2025-12-29T00:00:00.000Z");     // 72 h before the clock's start
  const QString recent = QStringLiteral("2025-12-30T01:00:00.000Z");  // 47 h
  const QString note = makeDoc("note", "Kept");
  qen::noteSetText(note, "ticket 1767225600033 was typed here", repo::nowMs());
  // The attachment's id has the core 1767225600044, but its bytes live under m-1767225600099. A
  // file named after the attachment's own core is therefore unused and is removed, unlike the one
  // whose core merely appears in the note's text.
  qen::noteSetProp(note, "atts", R"([{"id":"att-1767225600044","media":"m-1767225600099"}])", repo::nowMs());
  const QString trashed = makeDoc("note", "In the trash");
  qen::noteSetProp(trashed, "images", R"([{"id":"img-1767225600022"}])", repo::nowMs());
  qen::trashDoc(trashed, repo::nowMs());
  UploadJournal journal;
  // The journal entry stands for an upload whose document does not mention the file yet; it alone
  // protects the file ending in 055.
  journal.set("img-1767225600055", UploadNote{note, Clock::nowMs()});
  Repo::_saveMediaJournal(journal);
  struct Row {
    const char* why;
    QString name;
    QString created;
    bool removed;
  };
  const Row rows[] = {
      {"old and referenced by nothing", "media-img-1767225600011.bin", old, true},
      {"only 47 hours old", "media-img-1767225600012.bin", recent, false},
      {"referenced only by a trashed document", "media-img-1767225600022.bin", old, false},
      {"its core is typed in a note", "media-img-1767225600033.bin", old, false},
      {"its core belongs to an attachment that aliases another file", "media-img-1767225600044.bin", old,
       true},
      {"uploaded for a document that does not reference it yet", "media-img-1767225600055.bin", old, false},
      {"no run of 13 digits", "media-logo.bin", old, false},
      {"a backup's blob is no media file", "bkf-s0123.bin", old, false},
  };
  QStringList fileIds;
  // The ids are appended in row order, so fileIds[i] belongs to rows[i] in the check below.
  for (const Row& row : rows) fileIds.append(driveFile(row.name, "bytes", {}, row.created));
  Repo::_state._syncedNs = QString();
  netRun(Repo::_drainPendingMedia());
  settleNet();
  for (int i = 0; i < int(std::size(rows)); ++i)
    EXPECT_EQ(!fake.file(fileIds[i]), rows[i].removed) << rows[i].why;
  const auto summary = Repo::mediaTidy();
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->version, 2);
  EXPECT_EQ(summary->removed, 2);
  // Two files of 5 bytes ("bytes") were removed.
  EXPECT_EQ(summary->bytes, 10);

  // This file would have been removed by the first run, being old and unreferenced, so its
  // survival shows that the stored summary keeps a second run from starting.
  const QString later = driveFile("media-img-1767225600066.bin", "bytes", {}, old);
  netRun(Repo::_drainPendingMedia());
  EXPECT_TRUE(fake.file(later)) << "a tidy of version 2 runs once per account";
}

// The same removable file is offered three times: with a foreign sync mark, with an open document,
// and with neither obstacle. A blocked attempt must not store a summary, or the last drain would
// count the tidy as done.
TEST_F(RepoMediaDriveTest, TheTidyWaitsForEveryDocumentOfTheAccountAndForClosedWindows) {
  const QString old = QStringLiteral("2025-12-29T00:00:00.000Z");
  const QString unused = driveFile("media-img-1767225600011.bin", "bytes", {}, old);
  Repo::_state._syncedNs = QStringLiteral("someone-else@example.com");
  netRun(Repo::_drainPendingMedia());
  EXPECT_TRUE(fake.file(unused)) << "the last full sync was of another account";
  EXPECT_FALSE(Repo::mediaTidy());
  Repo::_state._syncedNs = QString();
  const QString note = makeDoc("note");
  Repo::beginTileSession(note);
  netRun(Repo::_drainPendingMedia());
  EXPECT_TRUE(fake.file(unused)) << "a document is open";
  // Ends the session begun above; while it is open the tidy holds back.
  Repo::endTileSession(note);
  netRun(Repo::_drainPendingMedia());
  settleNet();
  EXPECT_FALSE(fake.file(unused));
}

// The attachments agree in name and content and differ in id and age. The note keeps the older id,
// the replaced one is recorded in qenRemoved, and the newer Drive file goes, which accounts for
// one merge and 5 bytes ("same!").
TEST_F(RepoMediaDriveTest, TwoEqualAttachmentsOfOneDocumentAreMerged) {
  const QString note = makeDoc("note");
  qen::noteSetProp(note, "atts",
                   R"([{"id":"att-1767225600001","name":"a"},{"id":"att-1767225600002","name":"a"}])",
                   repo::nowMs());
  driveFile("media-att-1767225600001.bin", "same!", {}, "2025-12-29T00:00:00.000Z");
  const QString newer = driveFile("media-att-1767225600002.bin", "same!", {}, "2025-12-30T00:00:00.000Z");
  Repo::_state._syncedNs = QString();
  netRun(Repo::_drainPendingMedia());
  settleNet();
  EXPECT_EQ(files(note), QStringList({"att-1767225600001"})) << "the newer id is rewritten to the older";
  EXPECT_TRUE(qen::noteProp(note, "qenRemoved").contains("att-1767225600002"));
  EXPECT_FALSE(fake.file(newer));
  EXPECT_EQ(Repo::mediaTidy()->merged, 1);
  EXPECT_EQ(Repo::mediaTidy()->bytes, 5);
}

TEST_F(RepoMediaDriveTest, AnInterruptedUploadIsResumedAfterARestart) {
  const QString note = makeDoc("note", "Voice");
  qen::noteSetRecordings(note, R"([{"id":"rec-1767225600007","title":"Memo"}])", repo::nowMs());
  // One chunk plus 100 bytes makes exactly two chunks, so the break can fall between them.
  storeMedia("rec-1767225600007", patterned(DriveStorage::kChunkBytes + 100));
  int chunks = 0;
  fake.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
    // The counter rises on PUT requests only, because && stops at other methods. The first chunk
    // passes; the second and each later PUT are dropped until the interceptor is removed.
    if (request.method == "PUT" && ++chunks >= 2) return FakeResponse::dropped();  // also the retry
    return std::nullopt;
  };
  netRun(Repo::uploadMedia("rec-1767225600007", note));
  ASSERT_EQ(sync->errors.size(), 1);
  EXPECT_TRUE(Repo::_pendingMedia().contains("rec-1767225600007"));
  EXPECT_TRUE(Repo::_mediaJournal().contains("rec-1767225600007")) << "kept until the upload succeeds";
  fake.intercept = nullptr;

  restart();
  // Builds a new engine, store and pipeline, so the upload can be finished only from what was kept
  // outside the old objects. The variable sync now points to the new engine with an empty error
  // list.
  connect();
  Repo::_state._syncedNs = QString();
  netRun(Repo::_drainPendingMedia());
  EXPECT_FALSE(Repo::_pendingMedia().contains("rec-1767225600007"));
  EXPECT_TRUE(Repo::_uploadedOk().contains("rec-1767225600007"));
  const QList<FakeDrive::File> onDrive = mediaOnDrive("rec-1767225600007");
  ASSERT_EQ(onDrive.size(), 1);
  // The comparison sits inside EXPECT_TRUE so that a failure does not print the whole content, as
  // EXPECT_EQ would.
  EXPECT_TRUE(onDrive[0].content == patterned(DriveStorage::kChunkBytes + 100)) << "whole and in order";
}

TEST_F(RepoMediaDriveTest, ADrainThatLosesDriveLeavesTheRestPendingAndSkipsTheLaterSteps) {
  storeMedia("first", "1");
  storeMedia("second", "2");
  OrderedSet<QString> pending;
  pending.insert("first");
  pending.insert("second");
  Repo::_savePendingMedia(pending);
  // With the sync mark set, a missing tidy summary can be put down to the lost Drive and not to an
  // incomplete sync.
  Repo::_state._syncedNs = QString();
  fake.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
    // The request itself is still answered, since the interceptor returns nothing, so "first"
    // completes and leaves the pending list. From then on driveStorage() returns null and "second"
    // stays.
    if (request.method == "PUT") sync->connected = false;  // signed out while the first file goes up
    return std::nullopt;
  };
  netRun(Repo::_drainPendingMedia());
  EXPECT_EQ(Repo::_pendingMedia().values(), QStringList({"second"}));
  EXPECT_FALSE(Repo::mediaTidy()) << "the tidy did not run";
}

// A held upload is refused without being put on the pending list, so a later drain would not send
// it either. After the release the same call goes through.
TEST_F(RepoMediaDriveTest, HeldAndQueuedForDeletionUploadsAreNotSent) {
  storeMedia("pdf-1", "pdf");
  storeMedia("gone-1", "x");
  EXPECT_TRUE(Repo::holdMediaUpload("pdf-1"));
  Repo::_queueMediaDeletes({"gone-1"}, std::nullopt, false);
  netRun(Repo::uploadMedia("pdf-1"));
  netRun(Repo::uploadMedia("gone-1"));
  EXPECT_TRUE(fake.requestsTo("PUT", "/upload").isEmpty());
  EXPECT_FALSE(Repo::_pendingMedia().contains("pdf-1"));
  EXPECT_TRUE(Repo::releaseMediaUpload("pdf-1"));
  netRun(Repo::uploadMedia("pdf-1"));
  EXPECT_TRUE(Repo::_uploadedOk().contains("pdf-1"));
}

TEST_F(RepoMediaDriveTest, ATranscriptInheritsTheOwnerOfItsRecording) {
  const QString note = makeDoc("note");
  storeMedia("rec-9", "audio");
  storeMedia("txt-rec-9", "words");
  netRun(Repo::uploadMedia("rec-9", note));
  // No owner is passed and the note references neither file, so the owner can come only from the
  // recording named after the "txt-" prefix, which has to be uploaded first.
  netRun(Repo::uploadMedia("txt-rec-9"));
  EXPECT_TRUE(mediaOnDrive("txt-rec-9").value(0).appProperties.contains({"qenOwner", note}));
}

}  // namespace
