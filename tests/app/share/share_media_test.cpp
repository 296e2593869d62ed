// Media of a shared note through the loopback share service: uploads whole
// and in parts, downloads whole and in ranges, back-off, parked downloads,
// the room's requests for files, and answers that must not be trusted.
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>

#include "platform/file_io.h"
#include "platform/media_store_io.h"
#include "share_test.h"
#include "until.h"

namespace {

constexpr qint64 kMiB = 1'048'576;

QByteArray patterned(qint64 size, char seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 31 + seed) & 0xFF);
  return bytes;
}

class ShareMediaTest : public ShareTest {
 protected:
  ShareMediaTest() {
    shareId = service.addShare(ann.account.email, "note");
    service.addMember(shareId, bob.account.email, "editor");
    service.addMember(shareId, vic.account.email, "viewer");
    MediaStore::reset();
    as(ann, ShareRole::owner);
  }
  ~ShareMediaTest() override {
    for (const auto& room : rooms) room->dispose();
    MediaStore::reset();
  }

  // This process acts as the device, holding the share with the role.
  void as(Device& device, ShareRole role) {
    ShareSync::bridge = device.bridge();
    ShareStore::put(shareOf(shareId, "note", role));
  }

  // The event loop, the writer and the network until done holds.
  static bool pump(const std::function<bool()>& done) { return until(done, 20'000, writesAndEventsTurn); }
  template <typename T>
  static std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T>&& task) {
    auto outcome = watch(std::move(task));
    pump([&] { return outcome->done; });
    return outcome;
  }
  // The event loop, the writer and the network for a short real time, or
  // until done holds: long enough for loopback requests to be answered.
  static void pumpFor(qint64 ms, const std::function<bool()>& done = {}) {
    QDeadlineTimer limit(ms);
    while (!(done && done()) && !limit.hasExpired()) {
      file_io::waitForWrites();
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
  }
  // Runs a task that waits on the clock: the clock moves by stepMs whenever
  // the task has been quiet for a moment.
  template <typename T>
  std::shared_ptr<TaskOutcome<T>> finishWithClock(QCoro::Task<T>&& task, qint64 stepMs) {
    auto outcome = watch(std::move(task));
    for (int steps = 0; steps < 40 && !outcome->done; ++steps) {
      pumpFor(300, [&] { return outcome->done; });
      if (!outcome->done) clock.advance(stepMs);
    }
    return outcome;
  }

  void storeLocal(const QString& id, const QByteArray& bytes) {
    ASSERT_TRUE(settle(MediaStore::put(id, bytes))->succeeded());
  }
  std::optional<QByteArray> local(const QString& id) {
    // Large files are read on a pool thread.
    const auto got = finish(MediaStore::get(id));
    return got->succeeded() ? *got->value : std::nullopt;
  }
  QString key(const QString& mediaId) const { return shareId + u'/' + mediaId; }
  bool seed(const QString& mediaId) { return finish(ShareSync::seedMedia("note", mediaId))->succeeded(); }
  std::optional<bool> fetch(const QString& mediaId, bool force = false) {
    const auto got = finish(ShareSync::fetchSharedMedia(mediaId, QStringLiteral("note"), force, {}));
    if (!got->done || got->failed()) return std::nullopt;
    return *got->value;
  }
  // The REST calls sent since mark, as "METHOD path".
  QStringList callsSince(qsizetype mark) const { return service.calls().mid(mark); }
  QStringList rangesSince(qsizetype mark) const {
    QStringList out;
    const QList<FakeRequest> all = service.rest();
    for (qsizetype i = mark; i < all.size(); ++i)
      if (all[i].hasHeader("Range")) out.append(QString::fromLatin1(all[i].header("Range")));
    return out;
  }
  qsizetype mark() const { return service.calls().size(); }

  QString shareId;
  QList<std::shared_ptr<RoomConn>> rooms;
};

// ---- one member uploads, another downloads ----

TEST_F(ShareMediaTest, AnAttachmentUploadedByOneMemberIsDownloadedByAnother) {
  struct Case {
    qint64 size;
    int singlePuts;
    int parts;
    QStringList ranges;  // empty: one whole GET
  };
  const QList<Case> cases = {
      {1000, 1, 0, {}},
      {8 * kMiB, 1, 0, {}},
      {8 * kMiB + 1, 0, 2, {}},
      {16 * kMiB - 1, 0, 2, {}},
      {16 * kMiB, 0, 2, {"bytes=0-16777215"}},
      {16 * kMiB + 5, 0, 3, {"bytes=0-16777215", "bytes=16777216-16777220"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const QString id = QStringLiteral("img-17000000000%1").arg(++n, 2, 10, QChar('0'));
    const QByteArray bytes = patterned(c.size, char(n));
    storeLocal(id, bytes);
    as(ann, ShareRole::owner);
    qsizetype at = mark();
    ASSERT_TRUE(seed(id));
    ASSERT_TRUE(service.media.value(key(id)) == bytes) << "service copy differs";
    const QStringList sent = callsSince(at);
    EXPECT_EQ(sent.first(), "HEAD /api/shares/" + shareId + "/media/" + id);
    EXPECT_EQ(sent.count("PUT /api/shares/" + shareId + "/media/" + id), c.singlePuts);
    EXPECT_EQ(sent.count("PUT /api/shares/" + shareId + "/media/" + id + "/mp/part"), c.parts);
    EXPECT_TRUE(service.uploads.isEmpty());
    // Known to be there for the rest of the run: not even asked again.
    at = mark();
    ASSERT_TRUE(seed(id));
    EXPECT_EQ(callsSince(at), QStringList());

    // Bob's device has no copy.
    ASSERT_TRUE(settle(MediaStore::remove(id))->succeeded());
    as(bob, ShareRole::editor);
    QList<std::pair<qint64, qint64>> progress;
    at = mark();
    const auto got = finish(
        ShareSync::fetchSharedMedia(id, QStringLiteral("note"), false, [&](qint64 received, qint64 total) {
          progress.append({received, total});
        }));
    ASSERT_TRUE(got->succeeded());
    EXPECT_TRUE(*got->value);
    EXPECT_TRUE(local(id) == std::optional<QByteArray>(bytes)) << "local copy differs";
    EXPECT_EQ(rangesSince(at), c.ranges);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), std::make_pair(c.size, c.size));
    EXPECT_FALSE(ShareSync::hasPartialDownload(id));
  }
}

TEST_F(ShareMediaTest, AFileTheServiceHoldsIsNotUploadedAndAViewerNeverSeeds) {
  storeLocal("img-1700000000001", "held");
  service.media.insert(key("img-1700000000001"), "held");
  qsizetype at = mark();
  ASSERT_TRUE(seed("img-1700000000001"));
  EXPECT_EQ(callsSince(at), QStringList{"HEAD /api/shares/" + shareId + "/media/img-1700000000001"});
  ASSERT_TRUE(seed("img-1700000000001"));
  EXPECT_EQ(callsSince(at).size(), 1);

  storeLocal("img-1700000000002", "vic's");
  as(vic, ShareRole::viewer);
  at = mark();
  ASSERT_TRUE(seed("img-1700000000002"));
  EXPECT_EQ(callsSince(at), QStringList());
  // Nor does a file without local bytes go anywhere.
  as(ann, ShareRole::owner);
  at = mark();
  ASSERT_TRUE(seed("img-1700000000003"));
  EXPECT_EQ(callsSince(at), QStringList{"HEAD /api/shares/" + shareId + "/media/img-1700000000003"});
}

TEST_F(ShareMediaTest, FilesOverTheCapAreRefusedOnceAndNeverSent) {
  // A sparse file one byte over the cap.
  const QString id = QStringLiteral("rec-1700000000009");
  const auto path = settle(MediaStore::fileForKey(id));
  ASSERT_TRUE(path->succeeded());
  {
    QFile file(*path->value);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(512'000'001));
  }
  ShareStore::clearNotices();
  const qsizetype at = mark();
  ASSERT_TRUE(seed(id));
  ASSERT_TRUE(seed(id));
  EXPECT_EQ(callsSince(at), QStringList{"HEAD /api/shares/" + shareId + "/media/" + id});
  EXPECT_EQ(
      ShareStore::notices.value(),
      QStringList{"A 488 MB file in a shared doc is too large to sync to collaborators (limit 488 MB)."});
  EXPECT_TRUE(ShareSync::_mediaRefused.contains(id));
}

TEST_F(ShareMediaTest, APartIsRetriedOnceThenTheUploadIsAbortedWithOneNotice) {
  struct Case {
    const char* name;
    const char* failing;  // the step answered with an error
    int times;            // how often
    int status;
    bool uploaded;
    bool refused;
    bool aborted;
    QStringList notices;
  };
  const QString failed =
      "A shared file (9 MB) failed to upload for sharing — it retries automatically while collaborators "
      "wait.";
  const QString tooLarge =
      "A 9 MB file in a shared doc is too large to sync to collaborators (limit 488 MB).";
  const QList<Case> cases = {
      {"part 2 fails once", "/mp/part", 1, 500, true, false, false, {}},
      {"part 2 fails twice", "/mp/part", 2, 500, false, false, true, {failed}},
      {"a part answered 413 counts as a failed part", "/mp/part", 2, 413, false, false, true, {failed}},
      {"the service refuses the upload", "/mp/create", 1, 413, false, true, false, {tooLarge}},
      {"the service refuses to complete it", "/mp/complete", 1, 413, false, true, true, {tooLarge}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QStringLiteral("att-17000000000%1").arg(++n, 2, 10, QChar('0'));
    storeLocal(id, patterned(9 * kMiB, 7));
    ShareStore::clearNotices();
    service.abortedUploads.clear();
    int failures = 0;
    service.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
      if (!request.path.endsWith(c.failing) || failures >= c.times) return std::nullopt;
      if (QString(c.failing) == "/mp/part" && request.queryValue("n") != "2") return std::nullopt;
      ++failures;
      return FakeResponse::json(c.status, R"({"error":"no"})");
    };
    ASSERT_TRUE(seed(id));
    EXPECT_EQ(service.media.contains(key(id)), c.uploaded);
    EXPECT_EQ(ShareSync::_mediaRefused.contains(id), c.refused);
    EXPECT_EQ(ShareStore::notices.value(), c.notices);
    // A started upload that fails is ended under its own id.
    pumpFor(300, [&] { return !service.abortedUploads.isEmpty(); });
    EXPECT_EQ(service.abortedUploads.size(), c.aborted ? 1 : 0);
    if (c.aborted) {
      EXPECT_TRUE(service.abortedUploads.last().startsWith("up/"));
    }
    if (!c.uploaded) {
      // Seeding again: a refused file sends nothing; a failed one tries
      // again without a second notice.
      service.intercept = [](const FakeRequest& request) -> std::optional<FakeResponse> {
        if (request.path.endsWith("/mp/part")) return FakeResponse::json(500, "{}");
        return std::nullopt;
      };
      const qsizetype at = mark();
      ASSERT_TRUE(seed(id));
      EXPECT_EQ(callsSince(at).isEmpty(), c.refused);
      EXPECT_EQ(ShareStore::notices.value(), c.notices);
      EXPECT_TRUE(pump([&] { return service.uploads.isEmpty(); }));
    }
    service.intercept = {};
  }
}

// ---- downloads that fail ----

TEST_F(ShareMediaTest, FailedDownloadsBackOffAndResume) {
  as(bob, ShareRole::editor);
  const QString id = QStringLiteral("img-1700000000021");
  const QString get = "GET /api/shares/" + shareId + "/media/" + id;
  for (const qint64 waitS : {15, 30, 60, 120, 240, 480, 480}) {
    SCOPED_TRACE(waitS);
    qsizetype at = mark();
    EXPECT_EQ(fetch(id), std::optional<bool>(false));
    EXPECT_EQ(callsSince(at).count(get), 1);
    at = mark();
    clock.advance(waitS * 1000 - 1);
    EXPECT_EQ(fetch(id), std::optional<bool>(false));
    EXPECT_EQ(callsSince(at), QStringList()) << "asked again before the wait was over";
    clock.advance(1);
  }
  EXPECT_EQ(ShareSync::_mediaBackoff.value(id).fails, 6);
  // Force skips the wait, and once the file is there the download resumes.
  service.media.insert(key(id), "arrived");
  EXPECT_EQ(fetch(id, true), std::optional<bool>(true));
  EXPECT_TRUE(local(id) == std::optional<QByteArray>("arrived")) << "local copy differs";
  EXPECT_FALSE(ShareSync::_mediaBackoff.contains(id));
}

TEST_F(ShareMediaTest, AFileStillAwaitedIsAskedAgainAfterFiveSecondsWithoutCountingAFailure) {
  as(bob, ShareRole::editor);
  const QString id = QStringLiteral("img-1700000000022");
  const QString get = "GET /api/shares/" + shareId + "/media/" + id;
  service.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.method == "GET" && request.path.endsWith(id))
      return FakeResponse::json(404, R"({"retry":true})");
    return std::nullopt;
  };
  qsizetype at = mark();
  auto got = watch(ShareSync::fetchSharedMedia(id, QStringLiteral("note"), false, {}));
  // The client waits once it has read the answer.
  ASSERT_TRUE(pump([&] { return callsSince(at).count(get) == 1; }));
  pumpFor(200);
  clock.advance(4'999);
  pumpFor(300, [&] { return got->done; });
  EXPECT_EQ(callsSince(at).count(get), 1);
  clock.advance(1);
  ASSERT_TRUE(pump([&] { return callsSince(at).count(get) == 2; }));
  pumpFor(200);
  clock.advance(5'000);
  ASSERT_TRUE(pump([&] { return got->done; }));
  EXPECT_FALSE(*got->value);
  EXPECT_EQ(ShareSync::_mediaBackoff.value(id).fails, 0);
  // 30 s on the service's word; then an ordinary failure counts as the first.
  service.intercept = {};
  clock.advance(29'999);
  at = mark();
  EXPECT_EQ(fetch(id), std::optional<bool>(false));
  EXPECT_TRUE(callsSince(at).isEmpty());
  clock.advance(1);
  EXPECT_EQ(fetch(id), std::optional<bool>(false));
  EXPECT_EQ(ShareSync::_mediaBackoff.value(id).fails, 1);
}

TEST_F(ShareMediaTest, ARangedDownloadParksAndResumesFromWhereItStopped) {
  as(bob, ShareRole::editor);
  const QString id = QStringLiteral("rec-1700000000031");
  const QByteArray bytes = patterned(16 * kMiB + 100, 3);
  service.media.insert(key(id), bytes);
  bool secondRangeFails = true;
  service.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (secondRangeFails && request.header("Range").startsWith("bytes=16777216-"))
      return FakeResponse::json(503, "{}");
    return std::nullopt;
  };
  qsizetype at = mark();
  auto got = watch(ShareSync::fetchSharedMedia(id, QStringLiteral("note"), false, {}));
  // Three attempts at the second range, 4 s and then 8 s apart.
  ASSERT_TRUE(pump([&] { return rangesSince(at).size() == 2; }));
  pumpFor(200);
  clock.advance(3'999);
  pumpFor(300, [&] { return got->done; });
  EXPECT_EQ(rangesSince(at).size(), 2);
  clock.advance(1);
  ASSERT_TRUE(pump([&] { return rangesSince(at).size() == 3; }));
  pumpFor(200);
  clock.advance(7'999);
  pumpFor(300, [&] { return got->done; });
  EXPECT_EQ(rangesSince(at).size(), 3);
  clock.advance(1);
  ASSERT_TRUE(pump([&] { return got->done; }));
  ASSERT_TRUE(got->succeeded());
  EXPECT_FALSE(*got->value);
  EXPECT_TRUE(ShareSync::hasPartialDownload(id));
  EXPECT_EQ(ShareSync::_partialDownloads.value(id).got, 16 * kMiB);
  EXPECT_FALSE(local(id).has_value());

  // 15 s later it goes on from the first byte it lacks.
  secondRangeFails = false;
  clock.advance(14'999);
  EXPECT_EQ(fetch(id), std::optional<bool>(false));
  clock.advance(1);
  at = mark();
  EXPECT_EQ(fetch(id), std::optional<bool>(true));
  EXPECT_EQ(rangesSince(at), QStringList{"bytes=16777216-16777315"});
  EXPECT_TRUE(local(id) == std::optional<QByteArray>(bytes)) << "local copy differs";
  EXPECT_FALSE(ShareSync::hasPartialDownload(id));

  // A parked download of a file that changed on the service starts again.
  const QString other = QStringLiteral("rec-1700000000032");
  service.media.insert(key(other), patterned(16 * kMiB + 10, 4));
  secondRangeFails = true;
  auto parked = finishWithClock(ShareSync::fetchSharedMedia(other, QStringLiteral("note"), false, {}), 4'000);
  ASSERT_TRUE(parked->done);
  ASSERT_TRUE(ShareSync::hasPartialDownload(other));
  const QByteArray changed = patterned(16 * kMiB + 20, 5);
  service.media.insert(key(other), changed);
  secondRangeFails = false;
  at = mark();
  EXPECT_EQ(fetch(other, true), std::optional<bool>(true));
  EXPECT_EQ(rangesSince(at), (QStringList{"bytes=0-16777215", "bytes=16777216-16777235"}));
  EXPECT_TRUE(local(other) == std::optional<QByteArray>(changed)) << "local copy differs";
}

TEST_F(ShareMediaTest, AnswersThatAreNotTheFileStoreNothing) {
  as(bob, ShareRole::editor);
  struct Case {
    const char* name;
    qint64 size;
    std::function<std::optional<FakeResponse>(const FakeRequest&, const QByteArray&)> answer;
  };
  const QList<Case> cases = {
      {"a range answered with the whole file", 16 * kMiB + 8,
       [](const FakeRequest& r, const QByteArray& whole) -> std::optional<FakeResponse> {
         if (!r.header("Range").startsWith("bytes=16777216-")) return std::nullopt;
         return FakeResponse{200, {}, whole};
       }},
      {"a short range", 16 * kMiB + 8,
       [](const FakeRequest& r, const QByteArray&) -> std::optional<FakeResponse> {
         if (!r.header("Range").startsWith("bytes=16777216-")) return std::nullopt;
         return FakeResponse{206, {}, "xy"};
       }},
      {"a whole file of another size than reported", 2000,
       [](const FakeRequest& r, const QByteArray& whole) -> std::optional<FakeResponse> {
         if (r.method != "GET") return std::nullopt;
         return FakeResponse{200, {}, whole.left(1000)};
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QStringLiteral("img-17000000000%1").arg(40 + ++n);
    const QByteArray whole = patterned(c.size, char(n));
    service.media.insert(key(id), whole);
    service.intercept = [&](const FakeRequest& r) { return c.answer(r, whole); };
    const auto got =
        finishWithClock(ShareSync::fetchSharedMedia(id, QStringLiteral("note"), false, {}), 4'000);
    ASSERT_TRUE(got->done);
    ASSERT_TRUE(got->succeeded());
    EXPECT_FALSE(*got->value);
    EXPECT_FALSE(local(id).has_value());
    service.intercept = {};
    // What the service then answers properly is stored in full.
    EXPECT_EQ(fetch(id, true), std::optional<bool>(true));
    EXPECT_TRUE(local(id) == std::optional<QByteArray>(whole)) << "local copy differs";
  }
}

// ---- the room asks for files ----

TEST_F(ShareMediaTest, TheRoomAsksAMemberWhoMayEditForAFileAnotherMemberLacks) {
  const QString id = QStringLiteral("img-1700000000051");
  storeLocal(id, "ann's picture");
  ann.sharedMedia.insert(id);
  ShareStore::put(shareOf(shareId, "note", ShareRole::editor));
  auto room = std::make_shared<RoomConn>(shareId, "note", ann.bridge(), 0, QHash<QString, QByteArray>{},
                                         QStringList{"note"});
  rooms.append(room);
  room->connect();
  ASSERT_TRUE(until([&] { return service.openSockets(shareId) == 1; }));

  // Bob asks; the service has no copy, asks Ann's room, and Bob's second try gets it.
  ShareSync::bridge = bob.bridge();
  auto got = watch(ShareSync::fetchSharedMedia(id, QStringLiteral("note"), false, {}));
  ASSERT_TRUE(pump([&] { return service.media.contains(key(id)); }));
  // Bob's device (one media store in this process) still has no copy.
  ASSERT_TRUE(settle(MediaStore::remove(id))->succeeded());
  clock.advance(5'000);
  ASSERT_TRUE(pump([&] { return got->done; }));
  EXPECT_TRUE(*got->value);
  EXPECT_TRUE(local(id) == std::optional<QByteArray>("ann's picture")) << "local copy differs";

  // Requests the room may not have answered: ids that are not one path
  // segment, files no document of the share refers to, and any request
  // while this member only views. A presence frame after them shows when
  // the room has read them.
  const qsizetype before = service.rest().size();
  storeLocal("img-1700000000052", "private");
  for (const QString& asked : {QStringLiteral("../../inbox"), QStringLiteral("img-1700000000052"),
                               QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("")}) {
    service.sendToRoom(shareId, QStringLiteral(R"({"t":"wantMedia","mediaId":"%1"})").arg(asked));
  }
  service.sendToRoom(shareId, R"({"t":"presence","emails":["one@x.org"]})");
  ASSERT_TRUE(pump([&] { return ShareSync::_presence.value().value("note") == QStringList{"one@x.org"}; }));
  ann.sharedMedia.insert("img-1700000000052");
  ShareStore::put(shareOf(shareId, "note", ShareRole::viewer));
  service.sendToRoom(shareId, R"({"t":"wantMedia","mediaId":"img-1700000000052"})");
  service.sendToRoom(shareId, R"({"t":"presence","emails":["two@x.org"]})");
  ASSERT_TRUE(pump([&] { return ShareSync::_presence.value().value("note") == QStringList{"two@x.org"}; }));
  pumpFor(200);
  EXPECT_EQ(service.rest().size(), before);
  EXPECT_FALSE(service.media.contains(key("img-1700000000052")));

  // As an editor again, the same request is answered.
  ShareStore::put(shareOf(shareId, "note", ShareRole::editor));
  service.sendToRoom(shareId, R"({"t":"wantMedia","mediaId":"img-1700000000052"})");
  ASSERT_TRUE(pump([&] { return service.media.contains(key("img-1700000000052")); }));
  EXPECT_EQ(service.media.value(key("img-1700000000052")), "private");
}

}  // namespace
