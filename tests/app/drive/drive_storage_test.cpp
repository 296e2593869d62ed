/*
 * Checks how DriveStorage talks to Drive: reply checks, paged listings, name searches, resumable
 * uploads, ranged downloads, finding the root folder and the queue of operations per key. In the
 * fixtures with a FakeDrive, a store call becomes requests that the fake answers from its own
 * files, unless the test's intercept returns a reply first. Tests then compare the outcome, the
 * fake's files and the recorded requests. Most calls are run to their end with finish(), while
 * watch() leaves one running so that the test can move the manual clock or start another beside
 * it.
 */
#include "drive/drive_storage.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <functional>

#include "base/clock.h"
#include "endless_replies.h"
#include "fake_drive.h"
#include "service_test.h"
#include "until.h"

namespace {

using fakes::finish;

// The document operations of the store are not part of the request layer.
class RequestLayer : public DriveStorage {
 public:
  using DriveStorage::DriveStorage;
  // Ends at once with an empty map and sends nothing, so it cannot add to the requests a test
  // counts.
  QCoro::Task<DocBytesMap> loadAll() override { co_return DocBytesMap(); }
  QCoro::Task<> deleteDoc(const QString&) override { co_return; }
};

// The i / 251 term keeps the pattern from repeating every 256 bytes, so swapped or repeated chunks
// show up. Byte 0 is 0, while byte 8388608, the first of a second 8 MiB chunk, is 33420 & 0xff =
// 140; with i * 7 alone both would be 0.
QByteArray patterned(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

// Gives the tests a store whose root is already known, together with the fake it talks to. Tests
// also read and set the store's own tables, such as _parentIds and _appDirs, to put it in a given
// state without the requests that would normally lead there.
class DriveStorageTest : public ServiceTest {
 protected:
  DriveStorageTest() {
    savedHost = DriveStorage::apiHost();
    DriveStorage::apiHost() = drive.host();
    // With the id set beforehand the store need not search for or create a root, so the request
    // counts in the tests hold only the operation under test.
    store._rootId = root;
  }
  ~DriveStorageTest() override { DriveStorage::apiHost() = savedHost; }

  // The parents may name folders that were never added to the fake; searches compare only the ids.
  QString addFile(const QString& name, const QStringList& parents, const QByteArray& content = {}) {
    FakeDrive::File file;
    file.name = name;
    file.parents = parents;
    file.content = content;
    return drive.add(file);
  }

  // How a request sent or received from the network thread ends.
  struct EndRow {
    const char* why;
    FakeResponse reply;
    const char* error;  // empty: the client's own transport text
  };

  // Waits for the outcome to end as the row says: a held reply is still
  // pending at 59 s on the manual clock and fails at 61 s, once arrived says
  // the request is at the fake.
  template <typename Outcome>
  void expectEnds(const EndRow& row, const Outcome& outcome, const std::function<bool()>& arrived) {
    if (row.reply.hold) {
      // The clock moves only after the request has arrived, so the 59 s are spent waiting for the
      // reply and not for the connection.
      ASSERT_TRUE(until(arrived)) << row.why;
      advance(59'000);
      // Work on the network thread runs in real time, so events are handled for 300 ms to let a
      // timeout that fired too early show itself before the outcome is checked.
      QDeadlineTimer turns(300);
      while (!turns.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      EXPECT_FALSE(outcome->done) << row.why;
      // This brings the wait to 61 s, just past the limit of 60 s without progress.
      advance(2'000);
    }
    // A failed ASSERT returns from this helper only, so the caller's loop still goes on to its
    // next row.
    ASSERT_TRUE(until([&] { return outcome->done; })) << row.why;
    ASSERT_TRUE(outcome->failed()) << row.why;
    if (*row.error) {
      EXPECT_EQ(errorText(outcome->error), row.error) << row.why;
    } else {
      // The wording of a dropped connection comes from the network library, so only the type of
      // the error is compared.
      EXPECT_THROW(std::rethrow_exception(outcome->error), HttpTransportError) << row.why;
    }
  }

  // Declared before the store, so the fake outlives it when the fixture's members are destroyed in
  // reverse order.
  FakeDrive drive;
  std::shared_ptr<DriveAuth> auth = std::make_shared<DriveAuth>(
      QStringLiteral("client"), QStringLiteral("ya29.drive"), ManualClock::kDefaultWallStartMs + 3'600'000);
  QString root = QStringLiteral("root-folder");
  RequestLayer store{auth};
  QString savedHost;
};

TEST(DriveCheckTest, OnlyTwoHundredsPass) {
  struct Row {
    int status;
    QByteArray body;
    const char* error;  // empty: passes
  };
  // 199 and 300 sit directly outside the accepted range of 200 to 299. The text of the error is
  // the status followed by the whole body, and the colon stays even when the body is empty.
  const Row rows[] = {
      {200, "{}", ""},
      {204, "", ""},
      {299, "", ""},
      {199, "early", "Drive 199: early"},
      {300, "choices", "Drive 300: choices"},
      {500, "", "Drive 500: "},
      {403, "{\"error\":{\"errors\":[{\"reason\":\"storageQuotaExceeded\"}]}}",
       "Drive 403: {\"error\":{\"errors\":[{\"reason\":\"storageQuotaExceeded\"}]}}"},
  };
  for (const Row& row : rows) {
    HttpResponse response;
    response.status = row.status;
    response.body = row.body;
    if (!*row.error) {
      EXPECT_NO_THROW(DriveStorage::_check(response)) << row.status;
      continue;
    }
    try {
      DriveStorage::_check(response);
      // Reached only if _check returned normally for a status that has to throw.
      ADD_FAILURE() << row.status << " passed";
    } catch (const DriveError& error) {
      EXPECT_EQ(QString::fromUtf8(error.what()), row.error);
      // The only 403 row is the one whose body names storageQuotaExceeded, so comparing the status
      // is enough to pick out the one error that means full storage.
      EXPECT_EQ(DriveStorage::isStorageFull(error), row.status == 403);
    }
  }
}

// The first letter records which checksum the key holds, s for SHA-256 and m for MD5, so values of
// different kinds never compare equal. An empty checksum counts as absent: the key falls back to
// MD5, or to nullopt if that is empty too.
TEST(DriveCheckTest, ChecksumKeyPrefersSha256) {
  const auto key = [](const char* json) {
    return DriveStorage::_checksumKey(*stored_json::parse(QString::fromUtf8(json)));
  };
  EXPECT_EQ(key(R"({"sha256Checksum":"ab","md5Checksum":"cd"})"), "sab");
  EXPECT_EQ(key(R"({"sha256Checksum":"","md5Checksum":"cd"})"), "mcd");
  EXPECT_EQ(key(R"({"md5Checksum":""})"), std::nullopt);
  EXPECT_EQ(key(R"({"id":"x"})"), std::nullopt);
}

TEST_F(DriveStorageTest, ListingOf2500FilesTakesThreePagesInReplyOrder) {
  QStringList made;
  // At 1000 files a page, 2500 files need pages of 1000, 1000 and 500. The ids are kept in the
  // order they were added, because the joined pages must not change it.
  for (int i = 0; i < 2500; ++i) made.append(addFile(QStringLiteral("doc-%1.crdt").arg(i), {root}));
  // Lies under another parent, so it would appear in the result if the query were not passed on to
  // Drive as given.
  addFile(QStringLiteral("elsewhere.crdt"), {QStringLiteral("other")});

  const auto outcome = finish(store._listAll(QStringLiteral("'root-folder' in parents and trashed = false"),
                                             QStringLiteral("id,name")));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  QStringList ids;
  for (const ListedFile& file : *outcome->value) ids.append(stored_json::stringOr(file.member(u"id")));
  EXPECT_EQ(ids, made);
  EXPECT_EQ(stored_json::stringOr(outcome->value->at(7).member(u"name")), "doc-7.crdt");
  EXPECT_EQ(outcome->value->at(7).member(u"size"), nullptr);  // only the fields asked for

  const auto pages = drive.requestsTo("GET", "/drive/v3/files");
  ASSERT_EQ(pages.size(), 3);
  // The whole target is compared to fix the encoding: quotes become %27, spaces become plus signs
  // and the equals sign %3D, so that the query stays one parameter.
  EXPECT_EQ(pages[0].target,
            "/drive/v3/files?q=%27root-folder%27+in+parents+and+trashed+%3D+false"
            "&fields=nextPageToken,files(id,name)&pageSize=1000");
  // The first request must carry no token; each later one repeats the token that the page before
  // it returned.
  EXPECT_EQ(pages[0].queryValue("pageToken"), std::nullopt);
  EXPECT_EQ(pages[1].queryValue("pageToken"), "page-1000");
  EXPECT_EQ(pages[2].queryValue("pageToken"), "page-2000");
  for (const FakeRequest& page : pages) EXPECT_EQ(page.header("Authorization"), "Bearer ya29.drive");
}

TEST_F(DriveStorageTest, EveryRequestCarriesTheTokenOfTheMomentItIsBuilt) {
  for (int i = 0; i < 1500; ++i) addFile(QStringLiteral("n%1").arg(i), {root});
  auth->accessToken = QStringLiteral("ya29.first");
  // Both tokens are accepted, so a request built with the old one would not fail; only the
  // recorded headers can show which token was used.
  drive.acceptedTokens = {QStringLiteral("ya29.first"), QStringLiteral("ya29.second")};
  drive.intercept = [&](const FakeRequest&) -> std::optional<FakeResponse> {
    // Runs while the first page is being answered. The second page is built afterwards and must
    // read the token again, not reuse a copy taken when the listing began.
    auth->accessToken = QStringLiteral("ya29.second");  // refreshed while the first page is on its way
    return std::nullopt;
  };
  const auto outcome = finish(store._listAll(QStringLiteral("trashed = false"), QStringLiteral("id")));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_EQ(outcome->value->size(), 1500);
  const auto pages = drive.requestsTo("GET", "/drive/v3/files");
  EXPECT_EQ(pages[0].header("Authorization"), "Bearer ya29.first");
  EXPECT_EQ(pages[1].header("Authorization"), "Bearer ya29.second");
}

TEST_F(DriveStorageTest, AFailingPageFailsTheWholeListing) {
  // One file more than a page holds, so that a second request is made and the intercept, which
  // looks for a page token, can fail it.
  for (int i = 0; i < 1001; ++i) addFile(QStringLiteral("n%1").arg(i), {root});
  drive.intercept = [](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.queryValue("pageToken")) return FakeResponse::json(500, "{\"error\":\"backendError\"}");
    return std::nullopt;
  };
  const auto outcome = finish(store._listAll(QStringLiteral("trashed = false"), QStringLiteral("id")));
  // The first 1000 files were read successfully but are not handed out: a caller gets the full
  // list or an error, so a partial listing cannot pass for missing files.
  ASSERT_TRUE(outcome->failed());
  EXPECT_EQ(errorText(outcome->error), "Drive 500: {\"error\":\"backendError\"}");

  // The intercept is still set but passes a first page through, so this time the fake's own token
  // check answers with 401.
  drive.acceptedTokens = {QStringLiteral("ya29.other")};
  const auto rejected = finish(store._listAll(QStringLiteral("trashed = false"), QStringLiteral("id")));
  ASSERT_TRUE(rejected->failed());
  EXPECT_TRUE(errorText(rejected->error).starts_with("Drive 401: ")) << errorText(rejected->error);
}

TEST_F(DriveStorageTest, FindByNameMatchesOnlyThatNameWithQuotesAndBackslashesEscaped) {
  const QString tricky = QStringLiteral("Bob's \"plans\" \\ o'clock");
  const QString wanted = addFile(tricky, {root});
  addFile(QStringLiteral("Bob"), {root});
  addFile(QStringLiteral("Bob's \"plans\" \\\\ o'clock"), {root});  // one backslash more
  addFile(tricky, {QStringLiteral("someone-else")});
  // Same name and parent as the wanted file, but in the trash, so only the trashed = false part of
  // the query keeps it out.
  const QString trashed = addFile(tricky, {root});
  drive.file(trashed)->trashed = true;

  auto outcome = finish(store._findFile(tricky));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_EQ(*outcome->value, wanted);
  const auto searches = drive.requestsTo("GET", "/drive/v3/files");
  ASSERT_EQ(searches.size(), 1);
  EXPECT_EQ(searches[0].queryValue("q"),
            "'root-folder' in parents and name = 'Bob\\'s \"plans\" \\\\ o\\'clock' and trashed = false");
  EXPECT_EQ(searches[0].queryValue("fields"), "files(id)");
  // A search by name sends no page size, unlike a listing.
  EXPECT_EQ(searches[0].queryValue("pageSize"), std::nullopt);

  // The text is the beginning of an existing name. The name has to match in full, and finding
  // nothing is a success holding nullopt, not an error.
  outcome = finish(store._findFile(QStringLiteral("Bob's")));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_EQ(*outcome->value, std::nullopt);
}

TEST_F(DriveStorageTest, FindByNameSearchesTheRoleFoldersButNotTheStrayRoots) {
  store._appDirs.insert(QStringLiteral("files-dir"));
  store._strayRoots.insert(QStringLiteral("old-root"));
  // The same file name exists in a stray root as well. Picking that one would make the store
  // update a file outside its own folders.
  addFile(QStringLiteral("tileprefs.json"), {QStringLiteral("old-root")});
  const QString wanted = addFile(QStringLiteral("tileprefs.json"), {QStringLiteral("files-dir")});
  const auto outcome = finish(store._findFile(QStringLiteral("tileprefs.json")));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_EQ(*outcome->value, wanted);
  // With more than one folder the or-terms are put in brackets; without them the name condition
  // would apply only to the last folder. A single folder needs none, as the search above shows.
  EXPECT_TRUE(drive.requestsTo("GET", "/drive/v3/files")[0].queryValue("q")->startsWith(
      "('root-folder' in parents or 'files-dir' in parents) and name = "));

  // Passing true adds the stray roots, after the root and the role folders.
  const auto strays = finish(store._inFolders(true));
  EXPECT_EQ(*strays->value, "('root-folder' in parents or 'files-dir' in parents or 'old-root' in parents)");
}

TEST_F(DriveStorageTest, ResumableContentGoesInChunksOf8MiBWithoutTheBearerOnTheSession) {
  struct Row {
    const char* why;
    qint64 size;
    QList<QByteArray> ranges;
  };
  // Content-Range counts from 0 and includes its last byte. 8388608 bytes thus go as 0-8388607,
  // and one byte more makes a second chunk whose first and last byte are both 8388608.
  const Row rows[] = {
      {"exactly one chunk", DriveStorage::kChunkBytes, {"bytes 0-8388607/8388608"}},
      {"one byte more goes alone",
       DriveStorage::kChunkBytes + 1,
       {"bytes 0-8388607/8388609", "bytes 8388608-8388608/8388609"}},
      {"a small file", 5, {"bytes 0-4/5"}},
  };
  for (const Row& row : rows) {
    // The log is emptied for every row, since the checks below expect exactly one opened session
    // and that row's chunks only.
    drive.http.requests.clear();
    const QByteArray content = patterned(row.size);
    const auto outcome = finish(store._createWith(root, QStringLiteral("media-1.bin"), content, "audio/mp4"));
    ASSERT_TRUE(outcome->succeeded()) << row.why << errorText(outcome->error);
    const FakeDrive::File* made = drive.file(*outcome->value);
    ASSERT_TRUE(made) << row.why;
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of content.
    EXPECT_TRUE(made->content == content) << row.why;
    EXPECT_EQ(made->parents, QStringList{root}) << row.why;
    EXPECT_EQ(made->mimeType, "audio/mp4") << row.why;

    const auto opened = drive.requestsTo("POST", "/upload/drive/v3/files");
    ASSERT_EQ(opened.size(), 1) << row.why;
    EXPECT_EQ(opened[0].target, "/upload/drive/v3/files?uploadType=resumable&fields=id");
    EXPECT_EQ(opened[0].body,
              "{\"name\":\"media-1.bin\",\"parents\":[\"root-folder\"],\"mimeType\":\"audio/mp4\"}");
    EXPECT_EQ(opened[0].header("Content-Type"), "application/json");
    EXPECT_EQ(opened[0].header("X-Upload-Content-Type"), "audio/mp4");
    // The full size is announced when the session is opened, before any content is sent.
    EXPECT_EQ(opened[0].header("X-Upload-Content-Length"), QByteArray::number(row.size));
    const auto chunks = drive.requestsTo("PUT", "/upload/drive/v3/files");
    QList<QByteArray> ranges;
    for (const FakeRequest& chunk : chunks) {
      ranges.append(chunk.header("Content-Range"));
      // The session URL itself authorizes the upload, so the bearer token is sent only with the
      // request that opens it.
      EXPECT_FALSE(chunk.hasHeader("Authorization")) << row.why;
      EXPECT_EQ(chunk.header("Content-Type"), "audio/mp4") << row.why;
    }
    EXPECT_EQ(ranges, row.ranges) << row.why;
  }
}

TEST_F(DriveStorageTest, AnInterruptedChunkFailsTheUploadAndTheNextAttemptStartsANewSession) {
  // The extra 100 bytes make a second chunk, which lets the first be accepted before the upload
  // breaks.
  const QByteArray content = patterned(DriveStorage::kChunkBytes + 100);
  struct Row {
    const char* why;
    FakeResponse reply;
    const char* error;  // empty: the client's own transport text
  };
  const Row rows[] = {
      {"the connection drops", FakeResponse::dropped(), ""},
      {"the server gives up", FakeResponse::json(503, "busy"), "Drive upload 503: busy"},
  };
  for (const Row& row : rows) {
    const QString name = QString::fromLatin1(row.why) + QStringLiteral(".bin");
    drive.http.requests.clear();
    drive.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
      // Matches only the second chunk, which starts at byte 8388608; the session request and the
      // first chunk reach the fake as usual.
      if (request.method == "PUT" && request.header("Content-Range").startsWith("bytes 8388608-"))
        return row.reply;
      return std::nullopt;
    };
    const auto failed = finish(store._createWith(root, name, content, "application/octet-stream"));
    ASSERT_TRUE(failed->failed()) << row.why;
    if (*row.error) {
      EXPECT_EQ(errorText(failed->error), row.error) << row.why;
    } else {
      EXPECT_THROW(std::rethrow_exception(failed->error), HttpTransportError) << row.why;
    }
    // Drive makes the file only when a session is complete, so a broken upload must leave nothing
    // under that name.
    EXPECT_TRUE(drive.idsNamed(name).isEmpty()) << row.why;

    drive.intercept = nullptr;
    const auto retried = finish(store._createWith(root, name, content, "application/octet-stream"));
    ASSERT_TRUE(retried->succeeded()) << row.why << errorText(retried->error);
    EXPECT_TRUE(drive.file(*retried->value)->content == content) << row.why;
    EXPECT_EQ(drive.requestsTo("POST", "/upload/drive/v3/files").size(), 2) << row.why;  // a new session
    for (const FakeRequest& chunk : drive.requestsTo("PUT", "/upload/drive/v3/files"))
      EXPECT_FALSE(chunk.header("Content-Range").startsWith("bytes */")) << row.why;  // never queried
  }
}

// A whole chunk is sent from the network thread: its failures, and a hang
// timed on the manual clock, end the upload as those of any request do.
TEST_F(DriveStorageTest, AChunkSentFromTheNetworkThreadFailsAndStallsAsAnyRequestDoes) {
  // Guards the premise of the test: if a chunk were smaller than this limit, it would not go
  // through the network thread and the rows would prove nothing about it.
  ASSERT_GE(DriveStorage::kChunkBytes, http_io::kOffThreadPartBytes);
  const QByteArray content = patterned(DriveStorage::kChunkBytes + 100);
  const EndRow rows[] = {
      {"the connection drops", FakeResponse::dropped(), ""},
      {"the server gives up", FakeResponse::json(503, "busy"), "Drive upload 503: busy"},
      {"the server never answers", FakeResponse::never(), "TimeoutError: no progress for 60 s"},
  };
  for (const EndRow& row : rows) {
    const QString name = QString::fromLatin1(row.why) + QStringLiteral(".bin");
    drive.http.requests.clear();
    drive.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
      // Picks the first chunk, the one of full size; the remaining 100 bytes are never reached,
      // since the upload has already ended.
      if (request.method == "PUT" && request.header("Content-Range").startsWith("bytes 0-")) return row.reply;
      return std::nullopt;
    };
    // watch() is used because the held reply ends only when expectEnds moves the clock.
    const auto outcome = watch(store._createWith(root, name, content, "application/octet-stream"));
    expectEnds(row, outcome, [&] { return !drive.requestsTo("PUT", "/upload").isEmpty(); });
    if (row.reply.hold) {
      // Although no answer came, the chunk itself arrived whole, so the timeout struck while
      // waiting for the reply and not halfway through sending.
      EXPECT_TRUE(drive.requestsTo("PUT", "/upload")[0].body == content.first(DriveStorage::kChunkBytes));
    }
    EXPECT_TRUE(drive.idsNamed(name).isEmpty()) << row.why;
  }
}

TEST_F(DriveStorageTest, ResumableSessionRepliesThatAreNotAnUpload) {
  drive.intercept = [](const FakeRequest& request) -> std::optional<FakeResponse> {
    // A success without a Location header gives no address for the chunks, so the upload has to
    // stop here.
    if (request.method == "POST") return FakeResponse::json(200, "{}");
    return std::nullopt;
  };
  auto outcome = finish(store._createWith(root, QStringLiteral("a.bin"), "abc", "application/octet-stream"));
  ASSERT_TRUE(outcome->failed());
  EXPECT_EQ(errorText(outcome->error), "Drive resumable upload: no session URL");

  // A session on another host would get the file's bytes.
  FakeHttpServer elsewhere([](const FakeRequest&) { return FakeResponse::json(200, "{\"id\":\"x\"}"); });
  drive.intercept = [&elsewhere](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.method != "POST") return std::nullopt;
    // The session URL points at the second server. Checking its recorded requests shows that the
    // store refused the address before sending anything there.
    return FakeResponse{200, {{"Location", (elsewhere.base() + "/upload?upload_id=1").toUtf8()}}, {}, false};
  };
  outcome = finish(store._createWith(root, QStringLiteral("a.bin"), "abc", "application/octet-stream"));
  ASSERT_TRUE(outcome->failed());
  EXPECT_EQ(errorText(outcome->error), "Drive resumable upload: session URL refused: not on Drive");
  EXPECT_TRUE(elsewhere.requests.isEmpty());

  drive.intercept = [](const FakeRequest& request) -> std::optional<FakeResponse> {
    // Refused while opening the session: the error keeps Drive's body, from which a full storage
    // can be recognized.
    if (request.method == "POST") return FakeResponse::json(403, "{\"reason\":\"storageQuotaExceeded\"}");
    return std::nullopt;
  };
  outcome = finish(store._createWith(root, QStringLiteral("a.bin"), "abc", "application/octet-stream"));
  ASSERT_TRUE(outcome->failed());
  EXPECT_EQ(errorText(outcome->error), "Drive 403: {\"reason\":\"storageQuotaExceeded\"}");

  drive.intercept = nullptr;
  // Empty content has no first or last byte to name in a Content-Range, so this route reports a
  // failure and sends no chunk. The log was not cleared in this test, so the check below also
  // covers the cases above.
  outcome =
      finish(store._createWith(root, QStringLiteral("empty.bin"), QByteArray(), "application/octet-stream"));
  ASSERT_TRUE(outcome->failed());
  EXPECT_TRUE(drive.requestsTo("PUT", "/upload/drive/v3/files").isEmpty());
  EXPECT_TRUE(drive.idsNamed(QStringLiteral("empty.bin")).isEmpty());
}

TEST_F(DriveStorageTest, AResumableSessionCanReplaceTheContentOfAFile) {
  const QString id = addFile(QStringLiteral("media-7.bin"), {root}, "old");
  const QByteArray content = patterned(DriveStorage::kChunkBytes + 3);
  // The caller supplies the method and address, so the same routine that creates files can open a
  // session on an existing one. The id stays the same, and the content goes in two chunks, the
  // second of 3 bytes.
  const auto outcome = finish(store._uploadResumable(
      "PATCH", QUrl(DriveStorage::uploadApi() + "/files/" + id + "?uploadType=resumable"), "{}", content,
      QStringLiteral("application/octet-stream")));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_EQ(*outcome->value, id);
  EXPECT_TRUE(drive.file(id)->content == content);
  EXPECT_EQ(drive.requestsTo("PUT", "/upload").size(), 2);
}

TEST_F(DriveStorageTest, ContentUpdatesMoveTheFileWhenItsKnownParentDiffers) {
  struct Row {
    const char* why;
    std::optional<QString> knownParent;
    std::optional<QString> moveTo;
    QByteArray target;
  };
  // A move is added only if a target is given, the present parent is known and the two differ.
  // Drive needs the old parent's id for removeParents, so with an unknown parent the content is
  // updated and the file stays where it is.
  const Row rows[] = {
      {"no move asked", QStringLiteral("root-folder"), std::nullopt, "?uploadType=media"},
      {"parent unknown", std::nullopt, QStringLiteral("files-dir"), "?uploadType=media"},
      {"already there", QStringLiteral("files-dir"), QStringLiteral("files-dir"), "?uploadType=media"},
      {"moved", QStringLiteral("root-folder"), QStringLiteral("files-dir"),
       "?uploadType=media&addParents=files-dir&removeParents=root-folder"},
  };
  for (const Row& row : rows) {
    drive.http.requests.clear();
    const QString id = addFile(QStringLiteral("doc-1.crdt"), {root}, "v1");
    store._parentIds.remove(id);
    // The entry stands for what the store would have learned about the file's folder from an
    // earlier reply.
    if (row.knownParent) store._parentIds.insert(id, *row.knownParent);
    const auto outcome = finish(store._uploadMedia(id, "v2", row.moveTo));
    ASSERT_TRUE(outcome->succeeded()) << row.why << errorText(outcome->error);
    EXPECT_EQ(drive.file(id)->content, "v2") << row.why;
    const auto updates = drive.requestsTo("PATCH", "/upload/drive/v3/files/" + id);
    ASSERT_EQ(updates.size(), 1) << row.why;
    EXPECT_EQ(updates[0].target, "/upload/drive/v3/files/" + id.toUtf8() + row.target) << row.why;
    EXPECT_EQ(updates[0].header("Content-Type"), "application/octet-stream") << row.why;
  }
  const QString moved = drive.idsNamed(QStringLiteral("doc-1.crdt")).last();
  // After a move the remembered parent must be the new folder, because the next update compares
  // against it and would name it in removeParents.
  EXPECT_EQ(store._parentIds.value(moved), "files-dir");
  EXPECT_EQ(drive.file(moved)->parents, QStringList{"files-dir"});
}

TEST_F(DriveStorageTest, ARefusedMoveIsRepeatedOnceAsAPlainUpdateButARejectedTokenIsNot) {
  const QString id = addFile(QStringLiteral("cover-1.png"), {root}, "old");
  store._parentIds.insert(id, root);
  // The fake refuses only requests that ask for a move, so the same update without one can still
  // go through.
  drive.refuseMovesWith = 403;
  auto outcome = finish(store._uploadMedia(id, "new", QStringLiteral("covers-dir")));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_EQ(drive.file(id)->content, "new");
  EXPECT_EQ(drive.file(id)->parents, QStringList{root});
  // The refusal puts the remembered parent in doubt, so it is forgotten. Without it the next
  // update asks for no move and is not refused again.
  EXPECT_FALSE(store._parentIds.contains(id));
  const auto updates = drive.requestsTo("PATCH", "/upload/drive/v3/files/" + id);
  ASSERT_EQ(updates.size(), 2);
  // Matches both addParents and removeParents, so the second request must carry neither.
  EXPECT_FALSE(updates[1].target.contains("Parents"));

  drive.http.requests.clear();
  store._parentIds.insert(id, root);
  // A 401 concerns the token and not the move, so dropping the move would not help. One request is
  // sent, the error goes to the caller and the remembered parent is kept.
  drive.refuseMovesWith = 401;
  outcome = finish(store._uploadMedia(id, "newer", QStringLiteral("covers-dir")));
  ASSERT_TRUE(outcome->failed());
  EXPECT_TRUE(errorText(outcome->error).starts_with("Drive 401: ")) << errorText(outcome->error);
  EXPECT_EQ(drive.requestsTo("PATCH", "/upload").size(), 1);
  EXPECT_EQ(store._parentIds.value(id), root);
}

TEST_F(DriveStorageTest, RangedDownloadFillsOneBufferRangeByRange) {
  // 8388618 bytes are one full range and 10 bytes more, so the second range is 8388608-8388617.
  const QByteArray content = patterned(DriveStorage::kChunkBytes + 10);
  const QString id = addFile(QStringLiteral("media-2.bin"), {root}, content);
  QList<std::pair<qint64, qint64>> progress;
  auto outcome = finish(store._downloadRanged(id, content.size(), [&](qint64 received, qint64 total) {
    progress.append({received, total});
  }));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_TRUE(*outcome->value == content);
  const auto ranges = drive.requestsTo("GET", "/drive/v3/files/" + id);
  ASSERT_EQ(ranges.size(), 2);
  EXPECT_EQ(ranges[0].target, "/drive/v3/files/" + id.toUtf8() + "?alt=media");
  EXPECT_EQ(ranges[0].header("Range"), "bytes=0-8388607");
  EXPECT_EQ(ranges[1].header("Range"), "bytes=8388608-8388617");
  EXPECT_EQ(ranges[1].header("Authorization"), "Bearer ya29.drive");
  // Progress is reported after each range as the sum received so far, not as the size of that
  // range.
  EXPECT_EQ(progress, (QList<std::pair<qint64, qint64>>{{8388608, 8388618}, {8388618, 8388618}}));

  // A server that sends less than asked: the next range starts where it stopped.
  drive.http.requests.clear();
  // The fake now returns at most 3,000,000 bytes for each range. The store must go by what
  // arrived: it continues at 3000000 and then at 6000000, and the third reply brings the last
  // 2,388,618 bytes.
  drive.rangeCap = 3'000'000;
  outcome = finish(store._downloadRanged(id, content.size()));
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_TRUE(*outcome->value == content);
  const auto shortRanges = drive.requestsTo("GET", "/drive/v3/files/" + id);
  ASSERT_EQ(shortRanges.size(), 3);
  EXPECT_EQ(shortRanges[1].header("Range"), "bytes=3000000-8388617");
  EXPECT_EQ(shortRanges[2].header("Range"), "bytes=6000000-8388617");
}

// Each range is received on the network thread: its failures, and a hang
// timed on the manual clock, end the download as those of any request do.
TEST_F(DriveStorageTest, ARangeReceivedOnTheNetworkThreadFailsAndStallsAsAnyRequestDoes) {
  const QString id = addFile(QStringLiteral("media-4.bin"), {root}, patterned(1000));
  // The 503 text has no body here, unlike the one from an upload, so the two tables differ in that
  // row.
  const EndRow rows[] = {
      {"the connection drops", FakeResponse::dropped(), ""},
      {"the server gives up", FakeResponse::json(503, "busy"), "Drive download 503"},
      {"the server never answers", FakeResponse::never(), "TimeoutError: no progress for 60 s"},
  };
  for (const EndRow& row : rows) {
    drive.http.requests.clear();
    drive.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
      // Only ranged requests are answered by the row, so the test depends on the download asking
      // with a Range header even for 1000 bytes.
      if (request.method == "GET" && !request.header("Range").isEmpty()) return row.reply;
      return std::nullopt;
    };
    const auto outcome = watch(store._downloadRanged(id, 1000));
    expectEnds(row, outcome, [&] { return !drive.requestsTo("GET", "/drive/v3/files/").isEmpty(); });
  }
}

TEST_F(DriveStorageTest, RangedDownloadRepliesThatEndIt) {
  const QString id = addFile(QStringLiteral("media-3.bin"), {root}, "0123456789");
  struct Row {
    const char* why;
    qint64 size;
    std::function<std::optional<FakeResponse>(const FakeRequest&)> intercept;
    bool ignoreRange;
    const char* error;  // empty: the whole file comes back
  };
  // Counted across calls of the intercept; only one row uses it, so it need not be reset between
  // rows.
  int calls = 0;
  const Row rows[] = {
      {"a whole-file reply at once", 10, nullptr, true, ""},
      {"an empty range", 10,
       [](const FakeRequest&) {
         // A 206 without bytes makes no progress. Asking again from the same offset could go on
         // forever, so the download ends and reports where it stood.
         return FakeResponse{206, {}, {}, false};
       },
       false, "Drive download stalled at 0/10"},
      {"not satisfiable", 10, [](const FakeRequest&) { return FakeResponse::json(416, "{}"); }, false,
       "Drive download 416"},
      {"a 200 after the first range", 10,
       [&](const FakeRequest&) -> std::optional<FakeResponse> {
         // The first reply brings bytes 0 to 4. The second is a 200 with the whole file, which
         // cannot be placed at offset 5. A 200 is accepted only as the answer to the first range,
         // as the first row shows.
         if (++calls == 1) return FakeResponse{206, {}, "01234", false};
         return FakeResponse{200, {}, "0123456789", false};
       },
       false, "Drive download 200"},
      {"more than the file", 4,
       [](const FakeRequest&) {
         // Ten bytes arrive for a file expected to have 4. They are refused before being written,
         // since the buffer is made for the expected size.
         return FakeResponse{206, {}, "0123456789", false};
       },
       false, "Drive download ran past 4 bytes at 0"},
  };
  for (const Row& row : rows) {
    drive.intercept = row.intercept;
    drive.ignoreRange = row.ignoreRange;
    const auto outcome = finish(store._downloadRanged(id, row.size));
    if (*row.error) {
      ASSERT_TRUE(outcome->failed()) << row.why;
      EXPECT_EQ(errorText(outcome->error), row.error) << row.why;
    } else {
      ASSERT_TRUE(outcome->succeeded()) << row.why << errorText(outcome->error);
      EXPECT_EQ(*outcome->value, "0123456789") << row.why;
    }
  }
}

TEST_F(DriveStorageTest, FilePrimitives) {
  const QString id = addFile(QStringLiteral("tomb-x"), {root}, "gone");
  auto bytes = finish(store.downloadFile(id));
  ASSERT_TRUE(bytes->succeeded()) << errorText(bytes->error);
  EXPECT_EQ(*bytes->value, "gone");
  bytes = finish(store.downloadFile(QStringLiteral("missing")));
  ASSERT_TRUE(bytes->failed());
  EXPECT_TRUE(errorText(bytes->error).starts_with("Drive 404: "));

  EXPECT_EQ(*finish(store.fileExists(id))->value, true);
  drive.file(id)->trashed = true;
  // A file in the trash still answers requests, so its trashed field has to be asked for and is
  // treated as not existing.
  EXPECT_EQ(*finish(store.fileExists(id))->value, false);
  EXPECT_EQ(drive.requestsTo("GET", "/drive/v3/files/").last().target,
            "/drive/v3/files/" + id.toUtf8() + "?fields=id,trashed");

  ASSERT_TRUE(finish(store.deleteFilePermanently(id))->succeeded());
  EXPECT_EQ(drive.file(id), nullptr);
  EXPECT_EQ(drive.requestsTo("DELETE", "/drive/v3/files/" + id).size(), 1);
  EXPECT_TRUE(finish(store.deleteFilePermanently(id))->succeeded());  // already gone
  EXPECT_EQ(*finish(store.fileExists(id))->value, false);

  // A server error says nothing about whether the file is there. Both calls must fail and not take
  // it as "gone", the way they take a 404.
  drive.intercept = [](const FakeRequest&) { return std::optional(FakeResponse::json(500, "down")); };
  const auto exists = finish(store.fileExists(id));
  ASSERT_TRUE(exists->failed());
  EXPECT_EQ(errorText(exists->error), "Drive 500: down");
  const auto removed = finish(store.deleteFilePermanently(id));
  ASSERT_TRUE(removed->failed());
  EXPECT_EQ(errorText(removed->error), "Drive 500: down");

  drive.intercept = nullptr;
  // Nothing listens on this port, so no HTTP status comes back and the error is a transport one
  // instead of a DriveError. The fixture's destructor still restores the saved host.
  DriveStorage::apiHost() = QStringLiteral("http://127.0.0.1:%1").arg(fakes::closedPort());
  const auto unreachable = finish(store.downloadFile(id));
  ASSERT_TRUE(unreachable->failed());
  EXPECT_THROW(std::rethrow_exception(unreachable->error), HttpTransportError);
}

// Each row reaches the store in-process, so an endless body arrives as fast
// as the client takes it and a trickle moves only with the manual clock.
TEST_F(DriveStorageTest, RepliesWithoutEndFailWithinTheirBounds) {
  drive.http.answerInProcess();
  const QString doc = addFile(QStringLiteral("doc-a.crdt"), {root}, QByteArray(1000, 'd'));
  // Every page names the same next token. The second reply therefore repeats the token it was
  // asked with, which ends the listing after two requests.
  const QByteArray page = R"({"files":[{"id":"x"}],"nextPageToken":"same"})";
  int pages = 0;
  struct Row {
    const char* why;
    std::function<std::optional<FakeResponse>(const FakeRequest&)> reply;
    std::function<QCoro::Task<>()> request;
    const char* error;  // how the request fails
    int requests;       // how many reached Drive
    qint64 heldAtMost;  // body bytes held at once, at most
    qint64 trickledMs;  // the clock time after which only the deadline can end it; 0: none
  };
  const auto download = [&](qint64 listedSize) {
    // listedSize is copied because it is a parameter of the outer lambda and is gone when the row
    // runs. The coroutine uses its lambda's captures, so the rows must live until the request has
    // ended.
    return [&, listedSize]() -> QCoro::Task<> { co_await store.downloadFile(doc, listedSize); };
  };
  const auto listing = [&]() -> QCoro::Task<> {
    co_await store._listAll(QStringLiteral("trashed = false"), "id");
  };
  constexpr qint64 kKiB = 1024;
  constexpr qint64 kMiB = 1024 * kKiB;
  // The limits on held bytes are mostly the size cap plus one streamed piece, such as 64 MiB and 1
  // MiB for a file of no listed size. A listed size of 1024 lowers the cap to 1049856 bytes, so a
  // reply far larger than the document was listed at is cut early.
  const Row rows[] = {
      {"an endless body of a document listed at 1 KB",
       [](const FakeRequest&) { return FakeResponse::streaming({QByteArray(64 * kKiB, 'x')}); },
       download(1024), "ReplyTooLargeError: the reply ran past 1049856 bytes", 1, 1049856 + 64 * kKiB, 0},
      {"an endless body of a file of no listed size",
       [](const FakeRequest&) { return FakeResponse::streaming({QByteArray(kMiB, 'x')}); }, download(-1),
       "ReplyTooLargeError: the reply ran past 67108864 bytes", 1, 65 * kMiB, 0},
      {"a document listed at 1 KB that comes at 4 MB",
       [](const FakeRequest&) {
         // All 4 MiB are on offer at once, yet at most 256 KiB may be held. That is well below the
         // cap, so the reply has to be refused without reading up to it.
         return FakeResponse{200, {}, QByteArray(4 * kMiB, 'x')};
       },
       download(1024), "ReplyTooLargeError: the reply ran past 1049856 bytes", 1, 256 * kKiB, 0},
      {"a listing page without end",
       [](const FakeRequest&) { return FakeResponse::streaming({QByteArray(256 * kKiB, ' ')}); }, listing,
       "ReplyTooLargeError: the reply ran past 8388608 bytes", 1, 8 * kMiB + 256 * kKiB, 0},
      {"a body of one byte a second",
       [](const FakeRequest&) {
         // One byte every 1000 ms always beats the stall limit of 60 s, so only the limit of 900 s
         // for the whole reply can end it, with at most 900 bytes received.
         return FakeResponse::streaming({"x", 1000});
       },
       download(-1), "TimeoutError: no whole reply within 900 s", 1, 900, http_io::kTotalTimeoutMs},
      {"a page token that comes back", [&](const FakeRequest&) { return FakeResponse::json(200, page); },
       listing, "Drive listing: the page token came back again", 2, 64, 0},
      {"a page token that never ends",
       [&](const FakeRequest&) {
         // Each token is new (t1, t2 and so on), so the check for repeated tokens never applies
         // and the limit of 50 pages has to stop the listing.
         return FakeResponse::json(200, QStringLiteral(R"({"files":[],"nextPageToken":"t%1"})").arg(++pages));
       },
       listing, "Drive listing: more than 50 pages", 50, 64, 0},
  };
  for (const Row& row : rows) {
    drive.http.requests.clear();
    // The peak covers the life of the server, so without this a row would be measured against the
    // largest row before it.
    drive.http.clearPeakHeldBytes();
    drive.intercept = row.reply;
    const qint64 started = Clock::monotonicMs();
    const auto outcome = watch(row.request());
    if (row.trickledMs > 0) {
      // A byte each second restarts the stall watch every time; the clock
      // moves to the deadline in one go, firing each second on the way.
      ASSERT_EQ(drive.http.requests.size(), 1) << row.why;
      // Stops one millisecond before the deadline, where the request must still be running; the
      // last millisecond below has to end it.
      clock.advance(row.trickledMs - 1);
      // A stall or deadline that fired has its abort run here.
      for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
      EXPECT_FALSE(outcome->done) << row.why;
      clock.advance(1);
    }
    ASSERT_TRUE(until([&] { return outcome->done; })) << row.why;
    ASSERT_TRUE(outcome->failed()) << row.why;
    EXPECT_EQ(errorText(outcome->error), row.error) << row.why;
    EXPECT_EQ(drive.http.requests.size(), row.requests) << row.why;
    EXPECT_LE(drive.http.peakHeldBytes(), row.heldAtMost) << row.why;
    // Measured on the manual clock. Rows with 0 must end without any time passing, so their size
    // or page limit stopped them and not a timeout.
    EXPECT_EQ(Clock::monotonicMs() - started, row.trickledMs) << row.why;
  }
}

// Over the socket, as the program reaches Drive.
TEST_F(DriveStorageTest, RepliesWithoutEndOverTheSocketAreCutAtTheirCaps) {
  const QString doc = addFile(QStringLiteral("doc-a.crdt"), {root}, QByteArray(1000, 'd'));
  // Sends 256 KiB pieces without end, so neither request could finish by itself.
  drive.intercept = [](const FakeRequest&) {
    return std::optional(FakeResponse::streaming({QByteArray(256 * 1024, 'x')}));
  };
  struct Row {
    const char* why;
    std::function<QCoro::Task<>()> request;
    qint64 cap;
  };
  // A size of -1 means that none was listed, so the download falls back to the general limit for a
  // body, while a listing page has its own limit of 8 MiB.
  const Row rows[] = {
      {"a download", [&]() -> QCoro::Task<> { co_await store.downloadFile(doc, -1); },
       http_io::kMaxBodyBytes},
      {"a listing page",
       [&]() -> QCoro::Task<> { co_await store._listAll(QStringLiteral("trashed = false"), "id"); },
       8 * 1024 * 1024},
  };
  for (const Row& row : rows) {
    const auto outcome = watch(row.request());
    SCOPED_TRACE(row.why);
    fakes::expectCutAtCap(drive.http, outcome, row.cap);
  }
}

TEST_F(DriveStorageTest, AListingReplyOfAnotherShapeIsAFailedListingNotAnEmptyOne) {
  // Either files is missing or not an array, or the page token is not a string. Reading any of
  // these as an empty list would tell the caller that its files do not exist.
  const char* replies[] = {
      R"({"files":{"id":1},"nextPageToken":5})",
      R"({"nextPageToken":"next"})",
      R"({})",
      R"({"files":null})",
      R"({"files":"none"})",
      R"({"files":[],"nextPageToken":5})",
      R"({"files":[],"nextPageToken":{"t":"x"}})",
  };
  for (const char* reply : replies) {
    drive.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
      if (request.method == "GET") return FakeResponse::json(200, QString::fromUtf8(reply));
      return std::nullopt;
    };
    const auto listed = finish(store._listAll(QStringLiteral("trashed = false"), QStringLiteral("id")));
    ASSERT_TRUE(listed->failed()) << reply;
    // The type matters: the reply arrived, so this is a DriveError and not a transport error.
    EXPECT_THROW(std::rethrow_exception(listed->error), DriveError) << reply;
    const auto found = finish(store._findFile(QStringLiteral("tileprefs.json")));
    if (QByteArray(reply).contains("[]")) continue;  // a search reads no page token
    ASSERT_TRUE(found->failed()) << reply;
    EXPECT_THROW(std::rethrow_exception(found->error), DriveError) << reply;
  }

  // The search for the root that was not read makes no second root.
  store._rootId.reset();
  const auto root = finish(store._folder());
  ASSERT_TRUE(root->failed());
  EXPECT_TRUE(drive.requestsTo("POST", "/drive/v3/files").isEmpty());
}

// Uses the same fake and store, but clears the root id set by the base fixture, so _folder()
// really has to search for the root or make one.
class DriveRootTest : public DriveStorageTest {
 protected:
  DriveRootTest() { store._rootId.reset(); }

  // An empty created makes an undated folder, which the tests need for the ranking of role
  // folders.
  QString folder(const QString& name, const QString& parent, const QString& created,
                 QList<std::pair<QString, QString>> properties = {}) {
    FakeDrive::File file;
    file.name = name;
    file.mimeType = QStringLiteral("application/vnd.google-apps.folder");
    file.parents = {parent};
    file.createdTime = created;
    file.appProperties = std::move(properties);
    return drive.add(file);
  }
};

TEST_F(DriveRootTest, TwoCallersWithNoRootMakeOneWithRoleFolderLayout) {
  const auto first = watch(store._folder());
  // Starts before the first call has its answer. Both callers must share one lookup, because two
  // separate ones would each find no root and create a second.
  const auto second = watch(store._folder());
  until([&] { return first->done && second->done; });
  ASSERT_TRUE(first->succeeded()) << errorText(first->error);
  ASSERT_TRUE(second->succeeded()) << errorText(second->error);
  EXPECT_EQ(*first->value, *second->value);
  const auto made = drive.requestsTo("POST", "/drive/v3/files");
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(made[0].target, "/drive/v3/files?fields=id");
  // A new root holds no files of the flat layout, so it is marked as layout 2 at once. The
  // qenRenamedAt value is the manual clock's time, which makes the body predictable.
  EXPECT_EQ(made[0].body,
            "{\"name\":\"Marrowleaf\",\"mimeType\":\"application/vnd.google-apps.folder\",\"appProperties\":"
            "{\"qenRoot\":\"1\",\"qenLayout\":\"2\",\"qenRenamedAt\":\"2026-01-01T00:00:00.000Z\"}}");
  EXPECT_EQ(store.layout, 2);
  EXPECT_EQ(store._rootId, *first->value);
  EXPECT_EQ(drive.requestsTo("GET", "/drive/v3/files").size(), 1);  // the candidates, once
  EXPECT_EQ(*finish(store._inFolders())->value, "'" + *first->value + "' in parents");
}

TEST_F(DriveRootTest, TheOldestCandidateIsTheRootAndLaterMarkedOrRenamedOnesAreStrays) {
  // At 10:00 this is the oldest candidate in My Drive; the folder from 9:00 lies elsewhere. Its
  // rename time of 12:00 then separates the Glimmerdown folders: the one from 11:00 is ignored and
  // the one from 13:00 is a stray.
  const QString rootId =
      folder("Marrowleaf", "root", "2026-01-01T10:00:00.000Z",
             {{"qenRoot", "1"}, {"qenLayout", "2"}, {"qenRenamedAt", "2026-01-01T12:00:00.000Z"}});
  folder("Glimmerdown", "root", "2026-01-01T11:00:00.000Z");  // renamed before: ignored
  const QString renamed = folder("Glimmerdown", "root", "2026-01-01T13:00:00.000Z");  // made after the rename
  folder("Marrowleaf", "root", "2026-01-01T14:00:00.000Z");                           // unmarked: ignored
  // Its name is neither of the two the root goes by, so only the qenRoot mark makes it a stray.
  const QString marked = folder("Old", "root", "2026-01-01T15:00:00.000Z", {{"qenRoot", "1"}});
  folder("Marrowleaf", "elsewhere", "2026-01-01T09:00:00.000Z", {{"qenRoot", "1"}});  // not in My Drive
  const QString newerFiles = folder("Files", rootId, "2026-01-02T00:00:00.000Z", {{"qenDir", "files"}});
  const QString olderFiles = folder("Files", rootId, "2026-01-01T20:00:00.000Z", {{"qenDir", "files"}});
  // The mark names no role the store knows, so the folder must stay out of _appDirs even though it
  // is the oldest in the root.
  folder("Odd", rootId, "2026-01-01T19:00:00.000Z", {{"qenDir", "junk"}});
  // The folder is recognized by its qenDir value, whatever its name is. It has no creation time,
  // which tests the rank given to undated folders.
  const QString media = folder("Attachments", rootId, "", {{"qenDir", "media"}});

  const auto outcome = finish(store._folder());
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_EQ(*outcome->value, rootId);
  EXPECT_EQ(store.layout, 2);
  EXPECT_EQ(store._strayRoots.values(), QStringList({renamed, marked}));
  EXPECT_EQ(store._dirIds.value("files"), olderFiles);
  // The rank is the creation time, a bar and the id, and the smaller text wins. A missing time is
  // written as "~", which sorts after every digit, so an undated folder loses to any dated one.
  EXPECT_EQ(store._dirRank.value("files"), "2026-01-01T20:00:00.000Z|" + olderFiles);
  EXPECT_EQ(store._dirRank.value("media"), "~|" + media);
  // The newer files folder loses the role but is still searched, so files another device put there
  // are not overlooked.
  EXPECT_EQ(store._appDirs.values(), QStringList({olderFiles, newerFiles, media}));
  // The root already carries its mark, so resolving it must write nothing.
  EXPECT_TRUE(drive.requestsTo("PATCH", "/drive/v3/files").isEmpty());
}

TEST_F(DriveRootTest, AnUnmarkedOlderRootIsMarkedAndKeepsTheFlatLayout) {
  const QString rootId = folder("Glimmerdown", "root", "2025-06-01T10:00:00.000Z");
  folder("Files", rootId, "2026-01-01T20:00:00.000Z", {{"qenDir", "files"}});
  drive.intercept = [](const FakeRequest& request) -> std::optional<FakeResponse> {
    // Marking the root is refused, yet _folder() below still succeeds: the mark helps later
    // lookups but is not needed to use the folder.
    if (request.method == "PATCH") return FakeResponse::json(500, "no");
    return std::nullopt;
  };
  const auto outcome = finish(store._folder());
  ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  EXPECT_EQ(*outcome->value, rootId);
  EXPECT_EQ(store.layout, 1);
  EXPECT_TRUE(store._appDirs.isEmpty());  // layout 1 looks for no role folders
  const auto marks = drive.requestsTo("PATCH", "/drive/v3/files/" + rootId);
  ASSERT_EQ(marks.size(), 1);
  // Only the mark is written and no layout, so an existing flat root is not turned into an
  // organized one merely by being opened.
  EXPECT_EQ(marks[0].body, "{\"appProperties\":{\"qenRoot\":\"1\"}}");
  EXPECT_EQ(drive.requestsTo("GET", "/drive/v3/files").size(), 1);
}

// Tests the queue of _serial() without any fake Drive, since the queued operations only wait on
// the manual clock. The log shows in which order they really ran.
class DriveSerialTest : public ServiceTest {
 protected:
  // An operation that logs its start and end around a wait on the clock.
  std::function<QCoro::Task<int>()> step(QString name, qint64 ms, bool fails = false) {
    // Captures by value because the operation may start long after step() has returned, once its
    // turn in the queue comes.
    return [this, name, ms, fails]() -> QCoro::Task<int> {
      log.append(name + " starts");
      co_await Clock::delay(ms);
      log.append(name + " ends");
      // Thrown after the end is logged, so the log shows a failing operation as finished like any
      // other.
      if (fails) throw DriveError(name + " failed");
      co_return static_cast<int>(ms);
    };
  }

  RequestLayer store{std::make_shared<DriveAuth>(QStringLiteral("c"))};
  QStringList log;
};

TEST_F(DriveSerialTest, OperationsOfOneKeyRunInTurnAndEachCallerGetsItsOwnOutcome) {
  const auto first = watch(store._serial<int>("doc:a", step("a1", 30, true)));
  const auto second = watch(store._serial<int>("doc:a", step("a2", 10)));
  const auto other = watch(store._serial<int>("doc:b", step("b1", 5)));
  // An operation whose key is idle starts within the call itself. a2 waits behind a1, while b1 has
  // another key and runs beside it.
  EXPECT_EQ(log, QStringList({"a1 starts", "b1 starts"}));
  EXPECT_EQ(store.pendingChainKeys().size(), 2);

  clock.advance(5);
  EXPECT_TRUE(other->succeeded());
  // A key leaves the table when its last operation has ended, so the table does not grow with
  // every document ever touched.
  EXPECT_EQ(store.pendingChainKeys(), QStringList{"doc:a"});
  clock.advance(25);
  ASSERT_TRUE(first->failed());
  EXPECT_EQ(errorText(first->error), "a1 failed");
  // a1 fails at 30 ms and a2 starts all the same: the failure goes to the first caller only and
  // does not break the chain.
  EXPECT_EQ(log.mid(2), QStringList({"b1 ends", "a1 ends", "a2 starts"}));

  // Joins the queue while a2 is running from 30 to 40 ms. At 39 ms nothing has changed, at 40 ms
  // a2 ends and a3 starts, and at 41 ms the chain is empty.
  const auto third = watch(store._serial<int>("doc:a", step("a3", 1)));
  clock.advance(9);
  EXPECT_FALSE(second->done);
  clock.advance(1);
  ASSERT_TRUE(second->succeeded());
  EXPECT_EQ(*second->value, 10);
  EXPECT_EQ(log.mid(5), QStringList({"a2 ends", "a3 starts"}));
  EXPECT_EQ(store.pendingChainKeys(), QStringList{"doc:a"});
  clock.advance(1);
  EXPECT_TRUE(third->succeeded());
  EXPECT_TRUE(store.pendingChainKeys().isEmpty());
}

}  // namespace
