/*
 * Checks how DriveStorage uploads, finds, copies, restores, lists and publishes media files and
 * covers, against a fake Drive that records files and requests. Some tests place files straight
 * into the fake and others go through the store; the results are then read from the fake's files,
 * from its request list or through the store again. Counting requests shows where the store
 * recognises unchanged content and sends nothing. The API host is static state, which the fixture
 * redirects and later restores.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "drive/drive_storage.h"
#include "fake_drive.h"
#include "service_test.h"

namespace {

using fakes::finish;

// Supplies the two document operations with empty bodies so that the class can be instantiated;
// the tests here deal only with media, covers and published files.
class MediaStore_ : public DriveStorage {
 public:
  using DriveStorage::DriveStorage;
  QCoro::Task<DocBytesMap> loadAll() override { co_return DocBytesMap(); }
  QCoro::Task<> deleteDoc(const QString&) override { co_return; }
};

QByteArray patterned(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  // The second term shifts the pattern from block to block, so that a repeated or swapped chunk
  // shows. Byte 0 is 0, while byte 8,388,608, the first of the second 8 MiB chunk, is 33,420 &
  // 0xff = 140.
  for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

class DriveMediaTest : public ServiceTest {
 protected:
  DriveMediaTest() {
    savedHost = DriveStorage::apiHost();
    DriveStorage::apiHost() = drive.host();
    // The same folder that addFile names as parent, so the store looks where the test puts its
    // files.
    store._rootId = root;
  }
  ~DriveMediaTest() override { DriveStorage::apiHost() = savedHost; }

  // Places a file in the fake directly, so the store has no earlier knowledge of it and has to
  // find it.
  QString addFile(const QString& name, const QByteArray& content,
                  QList<std::pair<QString, QString>> props = {}) {
    FakeDrive::File file;
    file.name = name;
    file.parents = {root};
    file.content = content;
    file.appProperties = std::move(props);
    return drive.add(file);
  }
  void put(const QString& id, const QByteArray& bytes, std::function<void(qint64, qint64)> progress = {}) {
    const auto outcome =
        finish(store.putMediaBlob(id, bytes, std::nullopt, std::move(progress), std::nullopt));
    ASSERT_TRUE(outcome->succeeded()) << errorText(outcome->error);
  }
  // Flattens the nested optional: empty means either that no content was found or that the call
  // failed, and a failure is also reported here.
  std::optional<QByteArray> get(const QString& id) {
    const auto outcome = finish(store.getMediaBlob(id, {}));
    EXPECT_TRUE(outcome->succeeded()) << errorText(outcome->error);
    return outcome->value ? *outcome->value : std::nullopt;
  }

  FakeDrive drive;
  // Valid for an hour from the clock's start, so no token renewal gets in the way. It must be
  // declared before store, which is built from it.
  std::shared_ptr<DriveAuth> auth = std::make_shared<DriveAuth>(
      QStringLiteral("client"), QStringLiteral("ya29.drive"), ManualClock::kDefaultWallStartMs + 3'600'000);
  QString root = QStringLiteral("root-folder");
  MediaStore_ store{auth};
  QString savedHost;
};

TEST_F(DriveMediaTest, ANewUploadGoesInChunksWithTheMediaPropertiesAndIsNotRepeated) {
  const QByteArray content = patterned(20 * 1024 * 1024);
  QList<qint64> progress;
  put("rec-1", content, [&](qint64 sent, qint64 total) {
    EXPECT_EQ(total, content.size());
    progress.append(sent);
  });
  // 20 MiB goes out in chunks of 8 MiB: the running totals are 8, 16 and 20, the last chunk is
  // only 4 MiB, and three PUT requests result.
  EXPECT_EQ(progress, QList<qint64>({8 << 20, 16 << 20, 20 << 20}));
  const QStringList ids = drive.idsNamed("media-rec-1.bin");
  ASSERT_EQ(ids.size(), 1);
  const FakeDrive::File& file = *drive.file(ids[0]);
  // Compared inside EXPECT_TRUE, so a mismatch does not print 20 MiB of bytes.
  EXPECT_TRUE(file.content == content);
  EXPECT_EQ(file.parents, QStringList({root}));
  EXPECT_TRUE(file.appProperties.contains({"qenMedia", "rec-1"}));
  EXPECT_TRUE(file.appProperties.contains({"qenKind", "media"}));
  EXPECT_EQ(drive.requestsTo("PUT", "/upload").size(), 3);
  put("rec-1", content);
  EXPECT_EQ(drive.requestsTo("PUT", "/upload").size(), 3) << "the same content is not sent again";
}

TEST_F(DriveMediaTest, ContentOfTheSameLengthIsComparedByChecksum) {
  // Both texts are 9 bytes long, so a check by size alone would wrongly skip the upload.
  const QString id = addFile("media-txt-rec-1.bin", "[\"hello\"]");
  put("txt-rec-1", "[\"HELLO\"]");
  EXPECT_EQ(drive.file(id)->content, "[\"HELLO\"]") << "an edited transcript of the same length is uploaded";
  EXPECT_EQ(drive.idsNamed("media-txt-rec-1.bin").size(), 1) << "into the same file";
}

TEST_F(DriveMediaTest, ARememberedFileDeletedOnDriveIsMadeAnewInTheSameCall) {
  put("img-1", "one");
  const QString first = drive.idsNamed("media-img-1.bin").value(0);
  drive.http.requests.clear();
  // The file goes away between the two uploads, so the second must not depend on the id the first
  // one obtained.
  finish(store.deleteFilePermanently(first));
  put("img-1", "two!");
  const QStringList ids = drive.idsNamed("media-img-1.bin");
  ASSERT_EQ(ids.size(), 1);
  EXPECT_NE(ids[0], first);
  EXPECT_EQ(drive.file(ids[0])->content, "two!");
}

TEST_F(DriveMediaTest, AnEmptyFileNeverShadowsACopyWithContent) {
  // The empty file matches by its name, the other only by its property. The lookup has to go past
  // the first to reach the content.
  addFile("media-pic.bin", {});
  addFile("elsewhere", "pixels", {{"qenMedia", "pic"}});
  EXPECT_EQ(get("pic"), std::optional<QByteArray>("pixels"));
  addFile("media-empty.bin", {});
  EXPECT_EQ(get("empty"), std::nullopt) << "an empty file is no content";
  EXPECT_EQ(get("absent"), std::nullopt);
}

TEST_F(DriveMediaTest, ARestoreReplacesAnEmptyTargetInsteadOfLeavingItBeside) {
  const QString blob = addFile("bkf-sabc.bin", "restored");
  // Has the name the restored media belongs under. If it stayed, two files would stand for the
  // same media id.
  const QString empty = addFile("media-m-1.bin", {});
  ASSERT_TRUE(finish(store.restoreMediaFromBackup(blob, "m-1", QStringLiteral("doc-1")))->succeeded());
  EXPECT_FALSE(drive.file(empty));
  EXPECT_EQ(get("m-1"), std::optional<QByteArray>("restored"));
}

TEST_F(DriveMediaTest, CopiesAreMadeOnTheServerOnlyWhenTheTargetDiffers) {
  const QString source = addFile("media-a.bin", "source!");
  // One byte against the source's seven, so the sizes differ and the target has to be replaced.
  const QString stale = addFile("media-b.bin", "x");
  const auto copied =
      finish(store.copyMediaBlob("a", "b", QStringLiteral("Doc \u203A image"), QStringLiteral("doc-2")));
  ASSERT_TRUE(copied->succeeded()) << errorText(copied->error);
  EXPECT_TRUE(*copied->value);
  EXPECT_FALSE(drive.file(stale)) << "a target of another size is replaced";
  // The copy bears the display name passed in, not a name made from its media id, so later lookups
  // of b depend on its properties.
  const QStringList targets = drive.idsNamed("Doc \u203A image");
  ASSERT_EQ(targets.size(), 1);
  EXPECT_TRUE(drive.file(targets[0])->appProperties.contains({"qenOwner", "doc-2"}));
  EXPECT_EQ(drive.requestsTo("POST", "/drive/v3/files/" + source + "/copy").size(), 1);
  // Source and target are now both seven bytes, which is enough to skip the copy; the call still
  // reports true.
  const auto again = finish(store.copyMediaBlob("a", "b", std::nullopt, std::nullopt));
  EXPECT_TRUE(*again->value);
  EXPECT_EQ(drive.requestsTo("POST", "/drive/v3/files/" + source + "/copy").size(), 1)
      << "same size: nothing sent";
  // A missing source is an ordinary result of false, not a failed task.
  const auto missing = finish(store.copyMediaBlob("none", "c", std::nullopt, std::nullopt));
  EXPECT_FALSE(*missing->value);
}

TEST_F(DriveMediaTest, MediaIdsWithQueryCharactersFindOnlyTheirOwnFiles) {
  // The quote and backslash could end or alter a string in the Drive query, and the ampersand
  // could start a new URL parameter. Taken literally, the middle part would also match
  // media-x.bin, so finding exactly one copy shows that the id was escaped.
  const QString id = QStringLiteral("it's a \\ test' or name contains 'x&fields=*");
  put(id, "quoted");
  addFile("media-x.bin", "other");
  EXPECT_EQ(get(id), std::optional<QByteArray>("quoted"));
  const auto copies = finish(store.mediaCopiesOf(id));
  ASSERT_TRUE(copies->succeeded()) << errorText(copies->error);
  EXPECT_EQ(copies->value->size(), 1);
  for (const FakeRequest& request : drive.requestsTo("GET", "/drive/v3/files"))
    EXPECT_FALSE(request.target.contains(' ')) << "sent percent-encoded";
}

TEST_F(DriveMediaTest, ListingsGiveMediaIdsOwnersAndTheLargestChecksum) {
  // Two files stand for media id a, one known by its name and one by its property, with 2 and 4
  // bytes. The cover is not media, so three files are listed and not four.
  addFile("media-a.bin", "aa", {{"qenOwner", "doc-1"}});
  addFile("named", "aaaa", {{"qenMedia", "a"}, {"qenKind", "media"}});
  addFile("media-b.bin", "b", {{"qenOwner", "doc-1"}});
  addFile("cover-doc-1.png", "png");
  const auto listed = finish(store.listMediaFiles());
  ASSERT_TRUE(listed->succeeded()) << errorText(listed->error);
  ASSERT_EQ(listed->value->size(), 3);
  EXPECT_EQ(listed->value->at(0).owner, std::optional<QString>("doc-1"));
  const auto sums = finish(store.listMediaChecksums());
  // Of the two files for a, the one with 4 bytes gives the entry.
  EXPECT_EQ(sums->value->value("a").size, 4);
  EXPECT_TRUE(sums->value->value("a").key->startsWith(u's'));
  const auto owned = finish(store.listOwnedMedia("doc-1"));
  EXPECT_EQ(*owned->value, QSet<QString>({"a", "b"}));
}

TEST_F(DriveMediaTest, CoversAreMadeOnceAndReplacedInPlace) {
  ASSERT_TRUE(finish(store.putCover("doc-1", "png-1"))->succeeded());
  // The second cover goes into the file made by the first, so one file remains and it has the new
  // content.
  ASSERT_TRUE(finish(store.putCover("doc-1", "png-2"))->succeeded());
  const QStringList ids = drive.idsNamed("cover-doc-1.png");
  ASSERT_EQ(ids.size(), 1);
  EXPECT_TRUE(drive.file(ids[0])->appProperties.contains({"qenCover", "doc-1"}));
  EXPECT_EQ(*finish(store.getCover("doc-1"))->value, std::optional<QByteArray>("png-2"));
  EXPECT_EQ(*finish(store.getCover("doc-2"))->value, std::nullopt);
}

TEST_F(DriveMediaTest, PublishingToAnyoneNeedsTheUsersConsentToThatFile) {
  // This consent lists only the JSON file, so the media file is refused, and that happens before
  // any request is made.
  const auto refused = finish(store.publishPublicMedia("img-1", "demo", PublishConsent{{"demo.json"}}));
  EXPECT_TRUE(refused->failed());
  EXPECT_TRUE(drive.http.requests.isEmpty()) << "nothing is sent without consent";
  // Consent is given by exact file name; this set covers both the media file and the JSON
  // published further down.
  const PublishConsent consent{{"demo.json", "demo-media-img-1.bin"}};
  const auto media = finish(store.publishPublicMedia("img-1", "demo", consent));
  ASSERT_TRUE(media->succeeded()) << errorText(media->error);
  EXPECT_EQ(drive.file(*media->value)->permissions, QStringList({"anyone:reader"}));
  const auto again = finish(store.publishPublicMedia("img-1", "demo", consent));
  // Publishing again returns the same file id, so a link already handed out stays valid.
  EXPECT_EQ(*again->value, *media->value) << "the same length: only granted again";
  const auto json = finish(store.publishPublicJson("{\"v\":1}", consent));
  ASSERT_TRUE(json->succeeded()) << errorText(json->error);
  EXPECT_EQ(drive.file(*json->value)->content, "{\"v\":1}");
  EXPECT_EQ(drive.file(*json->value)->permissions, QStringList({"anyone:reader"}));
}

}  // namespace
