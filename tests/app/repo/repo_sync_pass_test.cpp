// Push, full pass and poll against the loopback Drive, and the faults the
// Drive and the network can throw at them.
#include <limits>

#include "base/worker_handoff.h"
#include "old_subdoc.h"
#include "platform/app_env_io.h"
#include "repo/content_reads.h"
#include "repo_sync_test.h"

namespace {

// Turns the requests from index from on into "METHOD path" lines, so a test can compare a whole
// sequence at once. A caller notes drive.http.requests.size() before it acts and passes that as
// from. A listing goes to /drive/v3/files without a trailing slash, so it matches neither prefix
// and keeps its path.
QStringList requestLines(const FakeDrive& drive, qsizetype from) {
  QStringList lines;
  for (qsizetype i = from; i < drive.http.requests.size(); ++i) {
    const FakeRequest& request = drive.http.requests[i];
    QString path = request.path;
    // File ids differ from run to run; the kind of request does not.
    if (path.startsWith(QStringLiteral("/upload/drive/v3/files/")))
      path = QStringLiteral("/upload/drive/v3/files/ID");
    else if (path.startsWith(QStringLiteral("/drive/v3/files/")))
      path = QStringLiteral("/drive/v3/files/ID");
    lines.append(QString::fromLatin1(request.method) + u' ' + path);
  }
  return lines;
}

TEST_F(RepoSyncTest, APassPushesLocalDocumentsIntoTheRoleFolders) {
  startConnected();
  writeNote("n1", "hello");
  qen::createDoc("f1", "folder", repo::nowMs());
  // createDoc works on the core alone; _touch is what marks the document as edited, so that it
  // counts as waiting for a push.
  Repo::_touch("f1");
  EXPECT_EQ(syncOk(), 2);
  EXPECT_EQ(driveText("n1"), "hello");
  ASSERT_TRUE(driveDoc("f1"));
  EXPECT_TRUE(driveDoc("f1")->appProperties.contains({"k", "folder"}));
  EXPECT_EQ(drive.file(driveDoc("n1")->parents.value(0))->name, "Files");
  EXPECT_TRUE(Repo::_state._remoteDirty.isEmpty());

  // Nothing changed: the next pass uploads nothing.
  const qsizetype before = drive.requestsTo("PATCH", "/upload").size();
  // The result counts the documents the pass covered, not its uploads: it is 2 again although no
  // PATCH goes out.
  EXPECT_EQ(syncOk(), 2);
  EXPECT_EQ(drive.requestsTo("PATCH", "/upload").size(), before);
}

TEST_F(RepoSyncTest, APassPullsWhatAnotherDeviceWroteAndPushesBackAMergedEdit) {
  startConnected();
  writeNote("shared-note", "mine");
  syncOk();
  otherDeviceWrites("fresh", "from the other device");
  otherDeviceWrites("shared-note", "theirs");
  // Edited here too before the pass: the merge holds both sides' edits and
  // goes back to Drive in the same pass.
  qen::noteSetText("shared-note", "mine, edited", repo::nowMs());
  Repo::_touch("shared-note");
  syncOk();
  EXPECT_EQ(qen::noteText("fresh"), "from the other device");
  // Both sides replaced the same text, so the test does not fix the merged wording; it only
  // requires that Drive and this device end up with the same one.
  const QString merged = qen::noteText("shared-note");
  EXPECT_EQ(driveText("shared-note"), merged);
  EXPECT_TRUE(Repo::pendingRemoteIds.isEmpty());
  EXPECT_EQ(Repo::syncProgress.value(), std::nullopt);
  // The stored file must equal the core's export, so that a pulled document survives a restart as
  // it stands.
  EXPECT_EQ(storedBytes("fresh", kEmail), qen::docExport("fresh"));
}

// A pass that brings changes to more documents than the core's budget of stored states holds, and then
// the reads of every document that previews and a search make: the files the pass writes hold them, so
// the core keeps no more than the budget (the copies beside the documents it holds decoded included)
// and reads the others from their files, as edited here (pushed) and there (pulled), and so after a
// restart.
TEST_F(RepoSyncTest, APassAndReadsOverMoreDocumentsThanTheBudgetHoldsKeepHeldStatesWithinIt) {
  constexpr double kBudget = 64 * 1024;
  constexpr int kDocs = 200;
  // As many as the core keeps decoded (DocStore::kDecodedDefault).
  constexpr int kDecodedInCore = 48;
  startConnected();
  auto idOf = [](int n) { return QStringLiteral("big%1").arg(n); };
  for (int n = 0; n < kDocs; ++n) writeNote(idOf(n), QString(4000, QChar(u'a' + n % 26)));
  syncOk();
  qen::docSetHeldBudget(kBudget);
  // Even documents change on the other device and odd ones here. No document is edited on both
  // sides, so each expected text is exact and needs no merge.
  for (int n = 0; n < kDocs; n += 2)
    otherDeviceWrites(idOf(n), QStringLiteral("there %1 ").arg(n).repeated(400));
  // Edited here and not yet saved when the pass writes them.
  for (int n = 1; n < kDocs; n += 2) {
    qen::noteSetText(idOf(n), QStringLiteral("here %1 ").arg(n).repeated(400), repo::nowMs());
    Repo::_touch(idOf(n));
  }
  syncOk();
  // Taken from Drive after the pass: for odd documents this shows the push arrived, for even ones
  // it is what the pull must have brought. The same texts are checked again after the restart.
  QHash<QString, QString> expected;
  for (int n = 0; n < kDocs; ++n) expected.insert(idOf(n), driveText(idOf(n)));
  qsizetype smallest = std::numeric_limits<qsizetype>::max();
  // A document without a stored file counts as 0 bytes here, which makes the assertion below fail
  // instead of passing unnoticed.
  for (int n = 0; n < kDocs; ++n)
    smallest = std::min(smallest, storedBytes(idOf(n), kEmail).value_or("").size());
  // Guards the test's own premise. Twice the budget is 131,072 bytes, so with 48 decoded documents
  // the smallest file must exceed about 2,730 bytes. The shortest text, "here 1 " 400 times, is
  // 2,800 characters. With smaller documents the limit below would hold even if the copies beside
  // decoded documents were not counted.
  ASSERT_GT(double(smallest) * kDecodedInCore, 2 * kBudget)
      << "the documents held decoded alone must outgrow the budget";
  // Measured before any read, so this covers what the pass alone leaves behind.
  EXPECT_LE(qen::docHeldBytes(), kBudget);
  double most = 0;
  for (int n = 0; n < kDocs; ++n) {
    const QString want = n % 2 ? QStringLiteral("here %1 ").arg(n).repeated(400)
                               : QStringLiteral("there %1 ").arg(n).repeated(400);
    EXPECT_EQ(expected.value(idOf(n)), want) << n;
    const std::optional<DocPreview> preview = Repo::docPreview(idOf(n));
    ASSERT_TRUE(preview) << n;
    // Each text ends in the space of its last repetition, which the preview drops; the full read
    // below must keep it.
    EXPECT_EQ(preview->note, want.trimmed()) << n;
    // Sampled after both kinds of read for each document, because a peak in the middle of the loop
    // could be gone by its end.
    most = std::max(most, qen::docHeldBytes());
    EXPECT_EQ(content_reads::noteText(idOf(n)), want) << n;
    most = std::max(most, qen::docHeldBytes());
  }
  EXPECT_LE(most, kBudget);
  restart();
  for (int n = 0; n < kDocs; ++n) EXPECT_EQ(qen::noteText(idOf(n)), expected.value(idOf(n))) << n;
}

// Signed out while the pass waited for the pool: the pass stops, pulls
// nothing from the account it no longer holds and changes no state.
TEST_F(RepoSyncTest, APassWhoseSessionEndedWhileItWaitedPullsAndPushesNothingMore) {
  startConnected();
  writeNote("mine", "kept here");
  syncOk();
  otherDeviceWrites("theirs", "from the other device");
  writeNote("mine", "edited after the pass");
  const qsizetype uploads = drive.requestsTo("PATCH", "/upload").size();
  // Holding the handoff stops the pass at a known point, while it waits for the pool. The session
  // must end before release(), or the pass could carry on with the remote still in place.
  WorkerHandoff::hold();
  const auto pass = watch(Repo::syncNow());
  ASSERT_TRUE(pumpUntil([] { return WorkerHandoff::waiting() > 0; }));
  Repo::_setRemote(nullptr);
  WorkerHandoff::release();
  ASSERT_TRUE(pumpUntil([&] { return pass->done; }));
  // The pass ends with an error, but an ended session is no network fault: isOffline() stays false
  // below and the progress is cleared.
  EXPECT_TRUE(pass->failed());
  EXPECT_FALSE(qen::docExists("theirs"));
  EXPECT_EQ(drive.requestsTo("PATCH", "/upload").size(), uploads);
  EXPECT_EQ(qen::noteText("mine"), "edited after the pass");
  EXPECT_TRUE(Repo::_state._remoteDirty.contains("mine")) << "the edit waits for the next session's push";
  EXPECT_FALSE(Repo::isOffline());
  EXPECT_EQ(Repo::syncProgress.value(), std::nullopt);
}

TEST_F(RepoSyncTest, ATombstoneFromAnotherDevicePurgesHereAndDeletesTheFile) {
  startConnected();
  writeNote("doomed", "bye");
  syncOk();
  // A tombstone is a file named "tomb-" plus the document id in the same folder as the documents.
  // The name alone carries the message; no content is set.
  FakeDrive::File tomb;
  tomb.name = "tomb-doomed";
  tomb.parents = {filesFolder()};
  drive.add(tomb);
  syncOk();
  EXPECT_FALSE(qen::docExists("doomed"));
  EXPECT_EQ(driveDoc("doomed"), nullptr);
  EXPECT_TRUE(Repo::_state._tombs.contains("doomed"));
  // The purge reaches the local file too, otherwise the document would be loaded again at the next
  // start.
  EXPECT_EQ(storedBytes("doomed", kEmail), std::nullopt);
}

TEST_F(RepoSyncTest, DeletingForGoodWritesATombstoneAndDeletesTheDriveFile) {
  startConnected();
  writeNote("gone", "text");
  syncOk();
  ASSERT_TRUE(driveDoc("gone"));
  // No syncNow() follows: by the time this future completes, the tombstone is written and the
  // document's file is gone from Drive.
  ASSERT_TRUE(runUntilDone(Repo::deleteForever("gone"))->succeeded());
  EXPECT_EQ(driveDoc("gone"), nullptr);
  EXPECT_EQ(drive.idsNamed("tomb-gone").size(), 1);
}

TEST_F(RepoSyncTest, DuplicateFilesAreMergedAndTheNewerDeletedAfterThePush) {
  startConnected();
  writeNote("dup", "base");
  syncOk();
  // A second file of the same document, made later by another device.
  const QByteArray first = driveDoc("dup")->content;
  // This writes into the existing file. The contents are then rearranged: the first file gets its
  // "base" bytes back, and the second, later one receives "other copy". The newest edit thus sits
  // in the file that is to be deleted, and would be lost if the deletion came before the merge and
  // push.
  otherDeviceWrites("dup", "other copy");
  FakeDrive::File* older = driveDoc("dup");
  const QByteArray other = older->content;
  older->content = first;
  FakeDrive::File copy;
  copy.name = "doc-dup.crdt";
  copy.parents = {filesFolder()};
  copy.content = other;
  // The next stamp is later than the first file's, which makes this copy the newer of the two.
  copy.createdTime = copy.modifiedTime = drive.nextStamp();
  drive.add(copy);
  ASSERT_EQ(drive.idsNamed("doc-dup.crdt").size(), 2);
  syncOk();
  EXPECT_EQ(qen::noteText("dup"), "other copy");
  EXPECT_EQ(drive.idsNamed("doc-dup.crdt").size(), 1);
  EXPECT_EQ(driveText("dup"), "other copy");
}

// Drive files that an earlier version wrote holding a sub-document whose options are null, which the core
// refuses from peers: the account's own documents, merged whole, a second file of one as well before it
// is deleted.
TEST_F(RepoSyncTest, DriveFilesHoldingASubDocumentWithoutOptionsAreMergedWhole) {
  startConnected();
  writeNote("dup", "base");
  syncOk();
  // The text of "dup" is "base" in both files, so it cannot show whether the second one was
  // merged. A changed state vector can, and it is compared after the pass.
  const auto dupBefore = qen::docStateVector("dup");
  otherDeviceWrites("fresh", "from an earlier version");
  driveDoc("fresh")->content = withSubdocWithoutOptions(driveDoc("fresh")->content);
  // An empty file would count as no content yet, and the pass would succeed without ever meeting
  // the sub-document.
  ASSERT_FALSE(driveDoc("fresh")->content.isEmpty());
  FakeDrive::File copy;
  copy.name = "doc-dup.crdt";
  copy.parents = {filesFolder()};
  copy.content = withSubdocWithoutOptions(driveDoc("dup")->content);
  ASSERT_FALSE(copy.content.isEmpty());
  copy.createdTime = copy.modifiedTime = drive.nextStamp();
  drive.add(copy);
  syncOk();
  EXPECT_EQ(qen::noteText("fresh"), "from an earlier version");
  EXPECT_EQ(drive.idsNamed("doc-dup.crdt").size(), 1);
  EXPECT_NE(qen::docStateVector("dup"), dupBefore);
  EXPECT_EQ(qen::noteText("dup"), "base");
}

TEST_F(RepoSyncTest, AZeroByteDriveFileIsNoContentYetNotAFailure) {
  startConnected();
  FakeDrive::File empty;
  empty.name = "doc-later.crdt";
  empty.parents = {QStringLiteral("root")};
  empty.createdTime = empty.modifiedTime = drive.nextStamp();
  syncOk();  // makes the root
  empty.parents = {filesFolder()};
  drive.add(empty);
  writeNote("local", "x");
  // Only "local" is counted; the empty file neither adds to the result nor fails the pass.
  EXPECT_EQ(syncOk(), 1);
  EXPECT_FALSE(qen::docExists("later"));
  EXPECT_EQ(driveText("local"), "x");
}

TEST_F(RepoSyncTest, AHeldDocumentIsNeitherPushedNorCounted) {
  startConnected();
  writeNote("open-pdf", "held");
  Repo::holdDocSync("open-pdf");
  writeNote("normal", "n");
  EXPECT_EQ(syncOk(), 1);
  EXPECT_EQ(driveDoc("open-pdf"), nullptr);
  Repo::releaseDocSync("open-pdf");
  // Once released, the document is waiting for a push, so the text written before the hold reaches
  // Drive with the next pass and the count rises from 1 to 2.
  EXPECT_TRUE(Repo::_state._remoteDirty.contains("open-pdf"));
  EXPECT_EQ(syncOk(), 2);
  EXPECT_EQ(driveText("open-pdf"), "held");
}

TEST_F(RepoSyncTest, SyncHoldOfAListWithANonTextValueIsEmpty) {
  saveSession();
  // The hold list is kept per account, under a key ending in the email. It has to be in place
  // before start(), which is when this test expects it to be read.
  KV::set(QStringLiteral("qen:syncHold:") + kEmail, QStringLiteral("[\"a\",5,\"b\"]"));
  start();
  // One wrong value voids the whole list: "a" and "b" are valid ids, yet neither is held.
  EXPECT_FALSE(Repo::isSyncHeld("a"));
  EXPECT_FALSE(Repo::isSyncHeld("b"));
}

TEST_F(RepoSyncTest, APushOfOneEditMakesOneUploadAndOneListing) {
  startConnected();
  writeNote("p", "one");
  syncOk();
  const qsizetype from = drive.http.requests.size();
  qen::noteSetText("p", "two", repo::nowMs());
  Repo::_touch("p");
  advance(1500);
  // Nothing is sent 1.5 s after the edit; the push falls due within the next second, so by 2.5 s
  // in all.
  EXPECT_EQ(requestLines(drive, from), QStringList{});
  advance(1000);
  // The text is on Drive as soon as the upload is answered, but the listing comes after it, so the
  // wait also asks for a second request. The extra pump gives any surplus request the chance to
  // show up in the comparison.
  pumpUntil([&] { return driveText("p") == "two" && drive.http.requests.size() >= from + 2; });
  pump();
  EXPECT_EQ(requestLines(drive, from),
            (QStringList{"PATCH /upload/drive/v3/files/ID", "GET /drive/v3/files"}));
}

TEST_F(RepoSyncTest, InkKeepsPostponingThePush) {
  startConnected();
  writeNote("ink", "a");
  syncOk();
  qen::noteSetText("ink", "b", repo::nowMs());
  Repo::_touch("ink");
  // Eight seconds pass, far longer than an ordinary push waits, but never more than one second
  // since the last ink. Four quiet seconds afterwards let the push go.
  for (int i = 0; i < 8; ++i) {
    Repo::noteInkActivity();
    advance(1000);
  }
  EXPECT_NE(driveText("ink"), "b");
  advance(4000);
  pumpUntil([&] { return driveText("ink") == "b"; });
  EXPECT_EQ(driveText("ink"), "b");
}

TEST_F(RepoSyncTest, ThePollPullsChangesEveryThirtySecondsWhileInTheForeground) {
  startConnected();
  writeNote("polled", "start");
  syncOk();
  AppEnv::_didChangeState(AppLifecycle::resumed);
  pump();
  // Coming to the foreground starts a sync of its own. It must finish before the other device
  // writes, or it could fetch the change and the test would not show that the poll does.
  pumpUntil([] { return !Repo::_state._autoSyncBusy; });
  otherDeviceWrites("polled", "changed elsewhere");
  advance(30'000, 1000);
  pumpUntil([&] { return qen::noteText("polled") == "changed elsewhere"; });
  EXPECT_EQ(qen::noteText("polled"), "changed elsewhere");

  // In the background a tick does nothing.
  AppEnv::_didChangeState(AppLifecycle::paused);
  otherDeviceWrites("polled", "while hidden");
  // Counted after the other device's write, so the comparison covers the poll alone: in the
  // background it sends no request at all, not even a listing.
  const qsizetype requests = drive.http.requests.size();
  advance(30'000, 1000);
  pump();
  EXPECT_EQ(drive.http.requests.size(), requests);
  EXPECT_EQ(qen::noteText("polled"), "changed elsewhere");
}

// ---- faults ----

struct FaultRow {
  const char* name;
  std::function<std::optional<FakeResponse>(const FakeRequest&)> fault;
  const char* errorHas;
  bool networkDown;
  bool full;
};

TEST_F(RepoSyncTest, FaultsDuringAPassLoseNothingAndShowTheirState) {
  const auto onUpload = [](FakeResponse response) {
    // The response is captured by value because the returned function outlives this call; a
    // reference to the parameter would dangle.
    return [response](const FakeRequest& request) -> std::optional<FakeResponse> {
      if (request.method == "PATCH" && request.path.startsWith(QStringLiteral("/upload"))) return response;
      return std::nullopt;
    };
  };
  // Two rows share status 403 and differ only in the reason in the body: a rate limit must leave
  // driveFull false, an exhausted quota must set it.
  const FaultRow rows[] = {
      {"server error", onUpload(FakeResponse::json(500, "{\"error\":\"backendError\"}")), "Drive 500", false,
       false},
      {"rate limit", onUpload(FakeResponse::json(403, "{\"reason\":\"userRateLimitExceeded\"}")), "Drive 403",
       false, false},
      {"dropped connection", onUpload(FakeResponse::dropped()), "Error: ", true, false},
      {"full drive", onUpload(FakeResponse::json(403, "{\"reason\":\"storageQuotaExceeded\"}")),
       "storageQuotaExceeded", false, true},
  };
  startConnected();
  writeNote("keep", "v0");
  syncOk();
  int version = 0;
  for (const FaultRow& row : rows) {
    // A new text for each row, v1 to v4, gives every pass something to upload and so a request for
    // the fault to hit.
    const QString text = QStringLiteral("v%1").arg(++version);
    qen::noteSetText("keep", text, repo::nowMs());
    Repo::_touch("keep");
    drive.intercept = row.fault;
    EXPECT_NE(syncFailure().find(row.errorHas), std::string::npos) << row.name;
    EXPECT_EQ(Repo::networkDown.value(), row.networkDown) << row.name;
    EXPECT_EQ(Repo::driveFull.value(), row.full) << row.name;
    EXPECT_TRUE(Repo::_state._remoteDirty.contains("keep")) << row.name;
    EXPECT_EQ(qen::noteText("keep"), text) << row.name;
    drive.intercept = {};
    // With the network down no pass is started by hand: the clock alone must lead to recovery and
    // to the upload checked below. In the other rows the next good pass clears the flags.
    if (row.networkDown) {
      // The probe finds the network back within its 3 s.
      advance(3000);
      pumpUntil([] { return !Repo::networkDown.value(); });
    } else {
      syncOk();
    }
    EXPECT_FALSE(Repo::networkDown.value()) << row.name;
    EXPECT_FALSE(Repo::driveFull.value()) << row.name;
    EXPECT_EQ(driveText("keep"), text) << row.name;
  }
}

TEST_F(RepoSyncTest, ARequestThatNeverAnswersTimesOutAsANetworkFailure) {
  startConnected();
  writeNote("slow", "v1");
  syncOk();
  // Not edit-marked, so no push timer queues behind the hung pass; the
  // pass uploads it by its fingerprint.
  qen::noteSetText("slow", "v2", repo::nowMs());
  drive.intercept = [](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.method == "PATCH") return FakeResponse::never();
    return std::nullopt;
  };
  const qsizetype uploadsBefore = drive.requestsTo("PATCH", "/upload").size();
  auto pass = watch(Repo::syncNow());
  // The clock may move only once the upload is under way, otherwise the seconds below would not
  // measure that request's own wait.
  pumpUntil([&] { return drive.requestsTo("PATCH", "/upload").size() > uploadsBefore; });
  ASSERT_GT(drive.requestsTo("PATCH", "/upload").size(), uploadsBefore);
  pump();
  EXPECT_FALSE(pass->done);
  // Still pending after 59 s and failed by 61 s, which puts the time limit for a request between
  // the two.
  advance(59'000, 1000);
  EXPECT_FALSE(pass->done);
  advance(2000, 1000);
  pumpUntil([&] { return pass->done; });
  ASSERT_TRUE(pass->failed());
  EXPECT_NE(errorText(pass->error).find("TimeoutError"), std::string::npos);
  EXPECT_TRUE(Repo::networkDown.value());
  EXPECT_TRUE(Repo::isOffline());

  // The gate is free again: the next pass goes through.
  drive.intercept = {};
  syncOk();
  EXPECT_EQ(driveText("slow"), "v2");
  EXPECT_FALSE(Repo::networkDown.value());
}

TEST_F(RepoSyncTest, ARejectedTokenDropsTheStoreUntilAReconnectWithAFreshToken) {
  startConnected();
  writeNote("t", "1");
  syncOk();
  // From here Drive refuses the token this session holds, so the next request gets a 401.
  drive.acceptedTokens = {QStringLiteral("ya29.newer")};
  qen::noteSetText("t", "2", repo::nowMs());
  Repo::_touch("t");
  EXPECT_NE(syncFailure().find("Drive 401"), std::string::npos);
  EXPECT_FALSE(Repo::driveConnected());
  // Only the store is dropped; the sign-in itself stays, and so does the mark on the unsent edit.
  EXPECT_TRUE(Repo::_state._driveAuth);
  EXPECT_TRUE(Repo::_state._remoteDirty.contains("t"));

  storage_io::saveDriveToken(QStringLiteral("ya29.newer"), Clock::nowMs() + 3'600'000);
  // The new token, valid for an hour, is saved first and the held sign-in cleared after it, so
  // that the reconnect has to work from what is saved.
  Repo::_state._driveAuth.reset();
  ASSERT_TRUE(*runUntilDone(Repo::tryAutoConnect())->value);
  // No new edit is made: the "2" that the rejected pass left marked goes out now.
  syncOk();
  EXPECT_EQ(driveText("t"), "2");
}

}  // namespace
