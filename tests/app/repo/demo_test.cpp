// The demo file in its three versions, the strict reader, and the fetch
// against a loopback Drive with the API key from the settings.
#include <gtest/gtest.h>

#include "drive/drive_storage.h"
#include "fake_http_server.h"
#include "platform/kv_io.h"
#include "repo/demo.h"
#include "service_test.h"

namespace {

// The three lines differ in their flags and numbers, so a codec that swaps or drops one of them
// fails the comparison of the tasks.
DocPreview taskTile() {
  DocPreview p;
  p.summary = {QStringLiteral("t1"), QStringLiteral("tasklist"), QStringLiteral("Chores")};
  p.color = QStringLiteral("#dfe9dc");
  p.badge = 2;
  p.tasks = {{QStringLiteral("Sweep"), false, false, 1, false, std::nullopt},
             {QStringLiteral("Dust"), true, true, 0, false, std::nullopt},
             {QStringLiteral("Parent"), true, false, 0, true, std::nullopt}};
  return p;
}

// The child preview is a full tile with a note of its own, so the round trip has to go one level
// down.
DocPreview folderTile() {
  DocPreview p;
  p.summary = {QStringLiteral("f1"), QStringLiteral("folder"), QStringLiteral("Trips")};
  p.badge = 1;
  p.children = {QStringLiteral("Rome")};
  DocPreview child;
  child.summary = {QStringLiteral("n1"), QStringLiteral("note"), QStringLiteral("Rome")};
  child.note = QStringLiteral("Pack light");
  p.childPreviews = {child};
  return p;
}

// Strokes and settings are JSON texts inside strings, so their quotes must be escaped on writing
// and restored on reading.
DocPreview sketchTile() {
  DocPreview p;
  p.summary = {QStringLiteral("s1"), QStringLiteral("sketchpad"), QString()};
  p.strokes = {QStringLiteral("{\"p\":[]}")};
  p.sketchSettings = QStringLiteral("{\"bg\":\"#ffffff\"}");
  p.sketchText = QStringLiteral("hello");
  p.sketchPaper = QStringLiteral("grid");
  return p;
}

// The version is not passed in but follows from the content: tiles alone give 1, documents raise
// it to 2, media to 3.
TEST(DemoCodec, WritesTheVersionByWhatItCarriesAndReadsBackEveryTile) {
  const QList<DocPreview> tiles = {taskTile(), folderTile(), sketchTile()};
  // The byte FF never occurs in UTF-8, so these three bytes survive only if the writer encodes
  // them as text. The explicit length keeps the array from depending on a terminating zero.
  const QList<std::pair<QString, QByteArray>> docs = {{QStringLiteral("t1"), QByteArray("\x01\x02\xff", 3)}};
  const demo::NamedTexts media = {{QStringLiteral("m1"), QStringLiteral("drive-file-1")}};
  struct Case {
    int version;
    QList<std::pair<QString, QByteArray>> docs;
    demo::NamedTexts media;
  } cases[] = {{1, {}, {}}, {2, docs, {}}, {3, docs, media}};
  for (const Case& c : cases) {
    const QString text = demo::demoTilesToJson(tiles, c.docs, c.media, 1234);
    // The prefix also fixes that the version and the stamp come first in the file.
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\"v\":%1,\"ts\":1234,").arg(c.version)))
        << text.toStdString();
    const auto read = demo::demoTilesFromJson(text);
    ASSERT_TRUE(read) << c.version;
    // Written again, the tiles read back give the same file.
    EXPECT_EQ(demo::demoTilesToJson(*read, c.docs, c.media, 1234), text) << c.version;
    // Comparing the two texts cannot show a field that writer and reader both leave out, so some
    // fields are compared with the source tiles as well.
    EXPECT_EQ(read->at(0).tasks, tiles[0].tasks);
    EXPECT_EQ(read->at(1).childPreviews.at(0).note, QStringLiteral("Pack light"));
    EXPECT_EQ(demo::demoDocsFromJson(text), c.docs);
    EXPECT_EQ(demo::demoMediaFromJson(text), c.media);
    EXPECT_EQ(demo::demoTsFromJson(text), 1234);
  }
}

// Two degrees of strictness: a missing member takes its default and a list element of the wrong
// kind is skipped, but a known member of the wrong kind makes the whole file unreadable.
TEST(DemoCodec, ReadsDefaultsAndRefusesWrongKinds) {
  const auto tiles = demo::demoTilesFromJson(
      R"({"tiles":[{}, 7, {"badge":2.7,"tasks":[{"t":"x","d":"true"}, "skip", {"t":"y","d":true}],
          "cards":["a", 3, "b"]}]})");
  ASSERT_TRUE(tiles);
  // The 7 between the two objects is skipped, so the tile with the badge moves from index 2 to
  // index 1.
  ASSERT_EQ(tiles->size(), 2);
  const DocPreview& bare = tiles->at(0);
  EXPECT_EQ(bare.summary, (DocSummary{"demo", "note", ""}));
  EXPECT_EQ(bare.badge, -1);
  EXPECT_EQ(bare.sketchPaper, "plain");
  // A missing note stays absent and does not become an empty text.
  EXPECT_FALSE(bare.note);
  const DocPreview& full = tiles->at(1);
  // The fraction is cut off: 2.7 gives 2, where rounding would give 3.
  EXPECT_EQ(full.badge, 2);
  ASSERT_EQ(full.tasks.size(), 2);
  EXPECT_FALSE(full.tasks[0].done) << "only the JSON true marks a line done";
  EXPECT_TRUE(full.tasks[1].done);
  EXPECT_EQ(full.cards, QStringList({"a", "b"}));

  // Each text breaks one rule: a title, task list, card list or task text of the wrong kind, tiles
  // that are not a list or are missing, a root that is not an object, and text that is no JSON.
  // None of them may yield a partial list.
  for (const char* bad :
       {R"({"tiles":[{"title":3}]})", R"({"tiles":[{"tasks":"x"}]})", R"({"tiles":[{"cards":"x"}]})",
        R"({"tiles":[{"tasks":[{"t":1}]}]})", R"({"tiles":{}})", R"({"ts":1})", "[]", "not json"})
    EXPECT_FALSE(demo::demoTilesFromJson(QString::fromUtf8(bad))) << bad;
  // The stamp and the documents have no way to report a refusal: a stamp given as text reads as 0,
  // and a document entry of the wrong kind leaves the list empty.
  EXPECT_EQ(demo::demoTsFromJson("{\"ts\":\"9\"}"), 0);
  EXPECT_TRUE(demo::demoDocsFromJson("{\"docs\":[1]}").isEmpty());
}

// Runs the fetch against a local server whose answer each test sets through status and body, and
// keeps a log of the requests that arrived.
class DemoFetchTest : public ServiceTest {
 protected:
  // The handler reads status and body when a request comes in, so a test can change them between
  // two fetches.
  DemoFetchTest()
      : drive([this](const FakeRequest& request) {
          // A request without a key is logged with "-", which keeps it distinct from one with an
          // empty key.
          requests.append(request.path + "?" + request.queryValue("key").value_or("-"));
          return FakeResponse::json(status, body);
        }) {
    EXPECT_TRUE(watch(KV::init())->succeeded());
    // The host is shared by the whole process. It is saved before it is overwritten, and the
    // destructor puts it back so that later tests do not call a server that is gone.
    savedHost = DriveStorage::apiHost();
    DriveStorage::apiHost() = drive.base();
    demo::resetForTests();
  }
  ~DemoFetchTest() override { DriveStorage::apiHost() = savedHost; }

  // Waits for the fetch and flattens its two levels: the operation must succeed even when it
  // brings no tiles, and only the inner optional tells whether there were any.
  std::optional<QList<DocPreview>> fetch() {
    auto outcome = fakes::finish(demo::fetchPublishedDemoTiles());
    EXPECT_TRUE(outcome->succeeded());
    return outcome->value ? *outcome->value : std::nullopt;
  }

  int status = 200;
  QString body;
  QStringList requests;
  // Declared after the members its handler uses: members are destroyed in reverse order, so the
  // server goes before status, body and requests do.
  FakeHttpServer drive;
  QString savedHost;
};

TEST_F(DemoFetchTest, NeedsAFileIdAndAKeyFromTheSettings) {
  body = demo::demoTilesToJson({taskTile()}, {}, {}, 5);
  KV::set("qen:demoFileId", "file-9");
  EXPECT_FALSE(fetch()) << "no key: no request";
  EXPECT_TRUE(requests.isEmpty());
  KV::set("qen:googleApiKey", "k-1");
  const auto tiles = fetch();
  ASSERT_TRUE(tiles);
  EXPECT_EQ(tiles->size(), 1);
  // The log covers the whole test, so a single entry also proves that the call without a key sent
  // nothing.
  EXPECT_EQ(requests, QStringList({"/drive/v3/files/file-9?k-1"}));
  ASSERT_TRUE(demo::cachedDemoTiles());
  EXPECT_EQ(demo::cachedDemoTiles()->at(0).summary, tiles->at(0).summary);
  // The cache keeps the text exactly as received, not a rewritten form of the tiles.
  EXPECT_EQ(KV::get("qen:demoCache"), body);
}

TEST_F(DemoFetchTest, AFailedOrEmptyFetchKeepsTheCacheAndOnlyNewerStampsLightTheFlag) {
  KV::set("qen:demoFileId", "f");
  KV::set("qen:googleApiKey", "k");
  // Sets the stamp that later files are measured against. Of the files below, 900 is older and
  // leaves the flag off, 5000 and 6000 are refused, and 1200 is the first accepted one above 1000.
  demo::markDemoPublished(1000);
  EXPECT_FALSE(demo::demoUpdateAvailable().value()) << "the publisher's own publication";

  body = demo::demoTilesToJson({taskTile()}, {}, {}, 900);
  ASSERT_TRUE(fetch());
  EXPECT_FALSE(demo::demoUpdateAvailable().value()) << "an older file";
  const QString good = body;

  // The stamp is newer than any before, but a file without tiles counts as no result, so neither
  // the cache nor the flag may change.
  body = R"({"v":1,"ts":5000,"tiles":[]})";
  EXPECT_FALSE(fetch());
  // The body is a valid file with a newer stamp, so only the status can be the reason for the
  // refusal.
  status = 500;
  body = demo::demoTilesToJson({folderTile()}, {}, {}, 6000);
  EXPECT_FALSE(fetch());
  EXPECT_EQ(demo::cachedDemoJson(), good);
  EXPECT_FALSE(demo::demoUpdateAvailable().value());

  status = 200;
  body = demo::demoTilesToJson({folderTile()}, {}, {}, 1200);
  ASSERT_TRUE(fetch());
  EXPECT_TRUE(demo::demoUpdateAvailable().value());
  demo::markDemoSeen();
  EXPECT_FALSE(demo::demoUpdateAvailable().value());
}

TEST_F(DemoFetchTest, MediaRegistryFetchesRegisteredFilesWithTheKey) {
  demo::registerDemoMedia({{"m1", "a"}, {"m2", "b"}});
  // A second registration adds to the first: m1 gets the new file id while m2 stays.
  demo::registerDemoMedia({{"m1", "c"}});
  EXPECT_EQ(demo::demoMediaFileId("m1"), "c");
  EXPECT_TRUE(demo::demoHasMedia());
  KV::set("qen:googleApiKey", "k");
  body = "bytes";
  auto got = fakes::finish(demo::fetchDemoMediaBytes("c"));
  ASSERT_TRUE(got->value);
  EXPECT_EQ(*got->value, std::optional<QByteArray>("bytes"));
  body.clear();
  // The outer value is still there because the call itself succeeded; only the inner one is
  // missing.
  got = fakes::finish(demo::fetchDemoMediaBytes("c"));
  ASSERT_TRUE(got->value);
  EXPECT_FALSE(*got->value) << "an empty body is no media";
  // Registering m1 again moved it behind m2. Taking the ids also empties the registry, as the next
  // check shows.
  EXPECT_EQ(demo::takeDemoMediaIds(), QStringList({"m2", "m1"}));
  EXPECT_FALSE(demo::demoHasMedia());
}

}  // namespace
