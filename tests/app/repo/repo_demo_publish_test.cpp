// The demo publisher's folder published to the loopback Drive and read
// back anonymously by the demo feed, and the ways a publication fails.
#include "bridge/qen.h"
#include "repo/demo.h"
#include "repo/repo_demo.h"
#include "repo_media_drive_test.h"

namespace {

// The id also ends up in the uploaded file's name, and the last test uses that to pick out this
// image's upload.
const QString kDemoImage = QStringLiteral("img-1767225600000");

class DemoPublishTest : public RepoMediaDriveTest {
 protected:
  void SetUp() override {
    RepoMediaDriveTest::SetUp();
    // The demo keeps state of its own beside the repository's. The second test expects no folder
    // id and the built-in file id, so nothing may be left from an earlier test.
    demo::resetForTests();
  }

  // Publishes with the names asked about kept in asked; answer is the reply.
  std::shared_ptr<TaskOutcome<std::optional<DemoPublication>>> publish(const QString& folder,
                                                                       bool answer = true) {
    // A coroutine lambda reads its captures from the closure object, not from its own frame, so
    // confirm is a named local that lives until net returns. The names come by value, so the frame
    // owns them.
    Repo::ConfirmPublish confirm = [this, answer](QStringList names) -> QCoro::Task<bool> {
      asked = names;
      co_return answer;
    };
    return net(Repo::publishDemoFromFolder(folder, confirm));
  }
  // Children are added in list order, and the tests check tiles and documents in that same order.
  QString folderWith(const QStringList& children) {
    const QString folder = makeDoc("folder", "Demo");
    for (const QString& child : children) qen::folderAddChild(folder, child, repo::nowMs());
    return folder;
  }
  // Null when no file has the name, which is how a test shows that something was not uploaded.
  // With several of one name, the first is taken.
  const FakeDrive::File* named(const QString& name) {
    const QStringList ids = fake.idsNamed(name);
    return ids.isEmpty() ? nullptr : fake.file(ids.front());
  }

  QStringList asked;
};

TEST_F(DemoPublishTest, APublishedFolderIsReadBackByTheDemoFeedWithoutSigningIn) {
  // A note with an image, a recording missing everywhere, its transcript and
  // its kept original; a sub-folder with a note; a trashed note.
  const QString note = noteWithMedia(kDemoImage, "rec-1", "m-1");
  // The orig entry gives the recording a kept original. That is stored under the recording's id
  // (orig-rec-1), while the transcript goes by the media id (txt-m-1).
  qen::noteSetRecordings(note, R"([{"id":"rec-1","media":"m-1","title":"Talk","orig":{"gain":1}}])",
                         repo::nowMs());
  storeMedia(kDemoImage, "png bytes");
  // Nothing is stored for m-1 itself, which makes it the recording that has to be skipped.
  storeMedia("txt-m-1", "words");
  storeMedia("orig-rec-1", "raw");
  const QString inner = makeDoc("note", "Inner");
  const QString trip = folderWith({inner});
  const QString trashed = makeDoc("note", "Gone");
  qen::trashDoc(trashed, repo::nowMs());
  const QString folder = folderWith({note, trip, trashed});

  const auto outcome = publish(folder);
  ASSERT_TRUE(outcome->succeeded()) << failureText(outcome->error);
  // There are two layers: the task's value is there once it succeeded, and the optional inside is
  // empty when the publisher declined.
  ASSERT_TRUE(outcome->value->has_value());
  const DemoPublication result = **outcome->value;
  EXPECT_EQ(result.mediaShared, 1) << "the image; a transcript is not counted";
  EXPECT_EQ(result.mediaSkipped, 1) << "the recording nobody has";
  // The question names m-1 although it is skipped later, so this list can be longer than what is
  // uploaded: three media names here, for one shared, one skipped and one uncounted transcript.
  EXPECT_EQ(asked, QStringList({"demo.json", "demo-media-" + kDemoImage + ".bin", "demo-media-m-1.bin",
                                "demo-media-txt-m-1.bin"}))
      << "the kept original is never published";
  EXPECT_EQ(named("demo-media-orig-rec-1.bin"), nullptr);
  const FakeDrive::File* json = named("demo.json");
  ASSERT_NE(json, nullptr);
  EXPECT_EQ(json->id, result.fileId);
  EXPECT_TRUE(json->permissions.contains("anyone:reader"));
  EXPECT_EQ(demo::loadDemoFolderId(), folder);
  EXPECT_FALSE(demo::demoUpdateAvailable().value()) << "the publisher has seen its own publication";

  // Another user's feed reads it with the API key alone.
  fake.acceptedTokens.clear();
  // The published file's id has to survive this reset, as the next check shows.
  demo::resetForTests();
  KV::set("qen:googleApiKey", "api-key");
  EXPECT_EQ(demo::demoFileId(), result.fileId);
  const auto fetched = net(demo::fetchPublishedDemoTiles());
  ASSERT_TRUE(fetched->succeeded());
  ASSERT_TRUE(fetched->value->has_value()) << "the feed could not read the published file";
  const QList<DocPreview> tiles = **fetched->value;
  ASSERT_EQ(tiles.size(), 2) << "the trashed note is left out";
  EXPECT_EQ(tiles[0].summary.id, note);
  EXPECT_EQ(tiles[1].summary.id, trip);
  ASSERT_EQ(tiles[1].childPreviews.size(), 1);
  EXPECT_EQ(tiles[1].childPreviews[0].summary.title, "Inner");

  // Filled by the fetch above, so it must be read after it.
  const QString text = *demo::cachedDemoJson();
  QStringList docIds;
  for (const auto& [id, bytes] : demo::demoDocsFromJson(text)) {
    docIds.append(id);
    EXPECT_EQ(bytes, qen::docExport(id)) << id.toStdString();
  }
  // The folder's own children come first, then the nested note. The folder itself and the trashed
  // note are not in the list.
  EXPECT_EQ(docIds, QStringList({note, trip, inner}));
  const demo::NamedTexts media = demo::demoMediaFromJson(text);
  // The skipped recording has no entry, while the transcript has one although mediaShared leaves
  // it out.
  ASSERT_EQ(media.size(), 2);
  EXPECT_EQ(media[0].first, kDemoImage);
  EXPECT_EQ(media[1].first, "txt-m-1");
  const auto image = net(demo::fetchDemoMediaBytes(media[0].second));
  ASSERT_TRUE(image->succeeded());
  EXPECT_EQ(*image->value, std::optional<QByteArray>("png bytes"));
}

TEST_F(DemoPublishTest, NothingIsPublishedWithoutDriveTilesOrConsentAndAFailedUploadIsTheCallers) {
  const QString gone = makeDoc("note", "Gone");
  qen::trashDoc(gone, repo::nowMs());
  // The folder does have a child, so it is the trashed state that leaves it without tiles.
  const QString empty = folderWith({gone});
  const QString folder = folderWith({makeDoc("note", "Hello")});
  struct Case {
    const char* name;
    QString folder;
    bool connected;
    QString error;  // empty: declined, no error
  };
  const Case cases[] = {
      {"signed out", folder, false, "Sign in to Google Drive first"},
      {"every child in the trash", empty, true, "That folder has no tiles"},
      {"the publisher declined", folder, true, ""},
  };
  for (const Case& c : cases) {
    sync->connected = c.connected;
    // Every case answers no, so the first two must fail with their own error before the answer
    // could matter.
    const auto outcome = publish(c.folder, false);
    if (c.error.isEmpty()) {
      ASSERT_TRUE(outcome->succeeded()) << c.name;
      EXPECT_FALSE(outcome->value->has_value()) << c.name;
    } else {
      ASSERT_TRUE(outcome->failed()) << c.name;
      EXPECT_EQ(failureText(outcome->error), c.error.toStdString()) << c.name;
    }
    // This holds for the declined case too: nothing may be uploaded before the answer.
    EXPECT_TRUE(fake.files().isEmpty()) << c.name;
  }
  EXPECT_FALSE(demo::loadDemoFolderId());

  // The demo file's upload fails: the error reaches the caller and nothing is recorded.
  sync->connected = true;
  // Media files are uploaded by POST, so refusing PATCH hits the demo file's content. Returning
  // nullopt leaves a request to the fake's usual reply.
  fake.intercept = [](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.method == "PATCH" && request.path.startsWith("/upload/"))
      return FakeResponse::json(500, R"({"error":{"code":500,"message":"Backend Error"}})");
    return std::nullopt;
  };
  const auto failed = publish(folder);
  ASSERT_TRUE(failed->failed());
  EXPECT_NE(failureText(failed->error).find("Drive 500"), std::string::npos) << failureText(failed->error);
  EXPECT_FALSE(demo::loadDemoFolderId());
  // A failed publication must not point the feed at a new file.
  EXPECT_EQ(demo::demoFileId(), demo::builtInFileId());
}

TEST_F(DemoPublishTest, AMediaFileDriveRefusesIsSkippedAndHandedToTheErrorPolicy) {
  const QString note = noteWithMedia(kDemoImage, "rec-1", "m-1");
  storeMedia(kDemoImage, "png bytes");
  storeMedia("m-1", "audio");
  fake.intercept = [](const FakeRequest& request) -> std::optional<FakeResponse> {
    // The upload's body carries the file's name, so only the image is refused and m-1 goes
    // through.
    if (request.method == "POST" && request.path.startsWith("/upload/") &&
        request.body.contains(kDemoImage.toUtf8()))
      return FakeResponse::json(403, R"({"error":{"code":403,"message":"Rate Limit Exceeded"}})");
    return std::nullopt;
  };
  const auto outcome = publish(folderWith({note}));
  ASSERT_TRUE(outcome->succeeded()) << failureText(outcome->error);
  ASSERT_TRUE(outcome->value->has_value());
  // Both media files exist here, so the one skipped is the refused image and the one shared is the
  // recording.
  EXPECT_EQ((*outcome->value)->mediaShared, 1);
  EXPECT_EQ((*outcome->value)->mediaSkipped, 1);
  EXPECT_EQ(sync->errors.size(), 1);
  // Read straight from the fake Drive, without the feed. The refused image must have no entry, or
  // the feed would look for a file that is not there.
  const demo::NamedTexts media = demo::demoMediaFromJson(QString::fromUtf8(named("demo.json")->content));
  ASSERT_EQ(media.size(), 1);
  EXPECT_EQ(media[0].first, "m-1");
}

}  // namespace
