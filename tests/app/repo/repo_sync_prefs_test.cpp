// The field-by-field merge of the tile and card preference files, its
// unions, and the file's round trip through Drive.
#include "repo_sync_test.h"

namespace {

// Text that does not parse and JSON that is not an object both give an empty object, so a mistyped
// table row fails on a comparison rather than on a bad access.
stored_json::Object objectOf(const QString& json) {
  const auto value = stored_json::parse(json);
  return value && value->asObject() ? *value->asObject() : stored_json::Object{};
}

// The merge results are compared as written text, so key order and the form of numbers count in
// the expected strings too.
QString textOf(const stored_json::Object& object) {
  stored_json::Writer writer;
  writer.value(stored_json::Value(object));
  return writer.text();
}

// The marker can never equal an object's text, so a missing entry fails the comparison with a
// readable message.
QString tileEntry(const QString& key) {
  const stored_json::Object* entry = Repo::_state._tileOv.find(key);
  return entry ? textOf(*entry) : QStringLiteral("<none>");
}

// The two flags are independent: both hold when each side has something the other lacks.
struct MergeRow {
  const char* name;
  const char* local;   // the local entry "d", or "" for none
  const char* remote;  // the whole downloaded map
  const char* merged;  // the local entry afterwards
  bool localChanged;
  bool remoteBehind;
};

TEST_F(RepoSyncTest, TilePreferencesMergeFieldByFieldByTheirTimes) {
  // The calendar row traced: "a" exists only here, "b" comes from Drive because 5 beats 1, "c"
  // exists only on Drive, and the stamp is the larger of 2 and 7. Each side gave something, hence
  // both flags.
  const MergeRow rows[] = {
      {"remote newer wins", R"({"c":"red","cT":5})", R"({"d":{"c":"blue","cT":9}})", R"({"c":"blue","cT":9})",
       true, false},
      {"local newer stays", R"({"c":"red","cT":9})", R"({"d":{"c":"blue","cT":5}})", R"({"c":"red","cT":9})",
       false, true},
      {"equal times: greater text wins", R"({"c":"\"a\"","cT":5})", R"({"d":{"c":"\"b\"","cT":5}})",
       R"({"c":"\"b\"","cT":5})", true, false},
      {"only on Drive is taken", "", R"({"d":{"f":true,"fT":3}})", R"({"f":true,"fT":3})", true, false},
      {"only here makes Drive behind", R"({"o":2,"oT":1})", R"({})", R"({"o":2,"oT":1})", false, true},
      {"other keys ride along", R"({"x":1,"c":"red","cT":1})", R"({"d":{"c":"blue","cT":2}})",
       R"({"x":1,"c":"blue","cT":2})", true, false},
      {"e-mail choice on equal times ends true", R"({"nt":{"t1":{"v":false,"t":4}},"ntT":1})",
       R"({"d":{"nt":{"t1":{"v":true,"t":4}},"ntT":1}})", R"({"nt":{"t1":{"v":true,"t":4}},"ntT":1})", true,
       false},
      // Calendar links merge per task by their own times, the later stamp kept.
      {"calendar links union per task",
       R"({"gl":{"a":{"k":"bday","id":"1","t":9},"b":{"k":"bday","t":1}},"glT":2})",
       R"({"d":{"gl":{"b":{"k":"bday","id":"2","t":5},"c":{"k":"bday","t":1}},"glT":7}})",
       R"({"gl":{"a":{"k":"bday","id":"1","t":9},"b":{"k":"bday","id":"2","t":5},"c":{"k":"bday","t":1}},"glT":7})",
       true, true},
  };
  start();
  for (const MergeRow& row : rows) {
    // Each row must start from an empty map, or the entry merged by the row before would count as
    // local.
    Repo::_state._tileOv.clear();
    if (*row.local) Repo::_state._tileOv.set("d", objectOf(row.local));
    const Repo::PrefsMerge merge = Repo::_mergeTilePrefs(objectOf(row.remote));
    EXPECT_EQ(tileEntry("d"), row.merged) << row.name;
    EXPECT_EQ(merge.localChanged, row.localChanged) << row.name;
    EXPECT_EQ(merge.remoteBehind, row.remoteBehind) << row.name;
  }
}

// Both sides are passed in, so no start() is needed. Mark "a" takes 9 over 5, the "u" list ["x"]
// gives way to the map form with its 3, and for "e" the local "k" stays while Drive's "j" is
// added.
TEST_F(RepoSyncTest, NotificationStateUnionKeepsEveryClearedIdTheNewestMarksAndTheLocalEntry) {
  const auto local =
      stored_json::parse(QString::fromUtf8(R"({"r":{"a":5},"u":["x"],"c":["2"],"e":{"k":"mine"}})"));
  const auto remote = stored_json::parse(
      QString::fromUtf8(R"({"r":{"a":9,"b":1},"u":{"x":3},"c":["1","2"],"e":{"k":"theirs","j":"j"}})"));
  EXPECT_EQ(textOf(Repo::_unionNotifState(&*local, &*remote)),
            R"({"r":{"a":9,"b":1},"u":{"x":3},"c":["1","2"],"e":{"j":"j","k":"mine"}})");
}

// One call covers both directions: c1 is taken from Drive (2 beats 1) and c2 stays local (9 beats
// 3), which is what leaves Drive behind.
TEST_F(RepoSyncTest, CardPreferencesMergeTheReviewStateByItsTime) {
  start();
  Repo::_state._cardOv.set("deck|c1", objectOf(R"({"v":"old","vT":1})"));
  Repo::_state._cardOv.set("deck|c2", objectOf(R"({"v":"mine","vT":9})"));
  const auto merge =
      Repo::_mergeCardPrefs(objectOf(R"({"deck|c1":{"v":"new","vT":2},"deck|c2":{"v":"x","vT":3}})"));
  EXPECT_TRUE(merge.localChanged);
  EXPECT_TRUE(merge.remoteBehind);
  EXPECT_EQ(textOf(*Repo::_state._cardOv.find("deck|c1")), R"({"v":"new","vT":2})");
}

TEST_F(RepoSyncTest, ThePreferenceFileTravelsBetweenDevicesAndAnEmptyMapWritesNothing) {
  startConnected();
  // The counter has to rise even when there is nothing to write, so it is read before the first
  // sync.
  const int checked = Repo::tilePrefsChecked.value();
  syncOk();
  EXPECT_TRUE(drive.idsNamed("tileprefs.json").isEmpty());
  EXPECT_GT(Repo::tilePrefsChecked.value(), checked);

  Repo::_setOv("d", "c", stored_json::Value(QStringLiteral("red")));
  ASSERT_TRUE(Repo::_state._tilePrefsDirty);
  syncOk();
  EXPECT_FALSE(Repo::_state._tilePrefsDirty);
  const QStringList files = drive.idsNamed("tileprefs.json");
  // The next lines index files[0], so a wrong count must end the test here.
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(drive.file(files[0])->content.contains("\"c\":\"red\""));
  EXPECT_EQ(Repo::_state._tilePrefsMod, drive.file(files[0])->modifiedTime);

  // Another device set the colour later.
  const qint64 later = Clock::nowMs() + 60'000;
  // The time lies a minute past the clock, so green outranks the red set above. Content and
  // modified time change together, as the repository remembers the file's time in _tilePrefsMod.
  drive.file(files[0])->content = QStringLiteral("{\"d\":{\"c\":\"green\",\"cT\":%1}}").arg(later).toUtf8();
  drive.file(files[0])->modifiedTime = drive.nextStamp();
  syncOk();
  EXPECT_TRUE(tileEntry("d").contains("\"c\":\"green\""));
  // Drive's value won outright, so there is nothing left to send back.
  EXPECT_FALSE(Repo::_state._tilePrefsDirty);
}

}  // namespace
