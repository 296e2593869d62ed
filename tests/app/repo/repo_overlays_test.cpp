/*
 * Checks the personal overlay, which keeps a user's favourite, order, colour, view and last page
 * per document beside the document itself. Setters write a value and its time stamp into the
 * overlay, and the effective reads prefer a usable overlay value to the document's own. For a
 * document inside a shared folder the document holds the values instead, and its overlay is
 * ignored. Sort modes follow the same preference, with the device's stored setting and then a
 * default behind the overlay, and the sorting of children builds on the effective values.
 */
#include <limits>
#include <ostream>

#include "platform/kv_io.h"
#include "repo_ops_test.h"

namespace {

class RepoOverlaysTest : public RepoOpsTest {
 protected:
  // Gives null both for a missing entry and for a missing key. The result points into the
  // repository's state, so read it before the next write.
  static const stored_json::Value* overlay(const QString& entry, const QString& key) {
    const stored_json::Object* found = Repo::_state._tileOv.find(entry);
    return found ? stored_json::memberOf(*found, key) : nullptr;
  }
};

// The personal view of a document never edits it: its bytes, its edit time
// and the edit count stay, and only the overlay with its stamps changes.
TEST_F(RepoOverlaysTest, PersonalValuesNeverTouchTheDocument) {
  const QString doc = makeDoc("note", "n");
  const QByteArray bytes = *qen::docExport(doc);
  const double updated = qen::docUpdatedMs(doc);
  const int edits = Repo::localEdits.value();
  const int revision = Repo::notices.settings.value();
  // Moves the clock away from the time of creation; otherwise a setter that wrongly renewed the
  // document's edit time could go unnoticed.
  clock.advance(5000);

  await(Repo::setFavorite(doc, true));
  await(Repo::setDocOrder(doc, 7.5));
  await(Repo::setDocColor(doc, "#00ff00"));
  Repo::setTasklistViewPrefs(doc, {{"sort", stored_json::Value(QStringLiteral("title"))}});
  Repo::setSketchLastPage(doc, 3);

  EXPECT_EQ(*qen::docExport(doc), bytes);
  EXPECT_EQ(qen::docUpdatedMs(doc), updated);
  EXPECT_EQ(Repo::localEdits.value(), edits);
  EXPECT_TRUE(Repo::_state._dirty.isEmpty());
  // Five setters ran, but the last page is stored without a notice, so the revision rises by four.
  EXPECT_EQ(Repo::notices.settings.value(), revision + 4);  // the page turn tells nothing
  const double now = double(clock.wallMs());
  // Each value has its stamp under its own key with a T added: f and fT, pg and pgT. The clock
  // stood still during the writes, so all five stamps equal the current time.
  for (const char* key : {"fT", "oT", "cT", "vT", "pgT"}) {
    ASSERT_NE(overlay(doc, key), nullptr) << key;
    EXPECT_EQ(*overlay(doc, key)->asNumber(), now) << key;
  }
  EXPECT_TRUE(get(Repo::isFavorite(doc)));
  EXPECT_EQ(Repo::_effOrder(doc), 7.5);
  EXPECT_EQ(Repo::_effColor(doc), "#00ff00");
  EXPECT_EQ(Repo::sketchLastPage(doc), 3);
  EXPECT_TRUE(Repo::_state._tilePrefsDirty);
  // The overlay is also written to the device's key-value store, not just held in memory.
  EXPECT_TRUE(KV::get("qen:tileOverrides")->contains(R"("f":true)"));
}

TEST_F(RepoOverlaysTest, InsideASharedFolderTheDocumentHoldsTheValues) {
  const QString root = makeDoc("folder"), doc = makeDoc("note");
  // An overlay value left from before the sharing. It says the opposite of what is set below, so
  // the test can tell which of the two the effective read uses.
  Repo::_state._tileOv.set(doc, {{"f", stored_json::Value(false)}, {"fT", stored_json::Value(1.0)}});
  services.shares->share(root, root);
  services.shares->share(doc, root);
  const int edits = Repo::localEdits.value();

  await(Repo::setFavorite(doc, true));
  EXPECT_TRUE(qen::isFavorite(doc));
  EXPECT_EQ(Repo::localEdits.value(), edits + 1);
  // The fallback is true, so getting false proves that the old value is still there and was
  // neither removed nor overwritten.
  EXPECT_EQ(stored_json::boolOr(overlay(doc, "f"), true), false);  // left as it was, and ignored
  EXPECT_TRUE(Repo::_effFavorite(doc));
  EXPECT_TRUE(services.calls("shares.noteLocalEdit").contains("shares.noteLocalEdit " + doc));
  EXPECT_TRUE(Repo::_authoredMap().isEmpty());  // not credited as authored
}

TEST_F(RepoOverlaysTest, AShareRootKeepsItsFavouritePersonal) {
  const QString root = makeDoc("folder");
  // The document is its own share root here. In the test above it lay below another root, and that
  // is what moved the favourite into the document.
  services.shares->share(root, root);
  await(Repo::setFavorite(root, true));
  EXPECT_FALSE(qen::isFavorite(root));
  EXPECT_TRUE(Repo::_effFavorite(root));
}

struct ReadCase {
  const char* name;
  const char* key;
  const char* json;  // the overlay's value
  const char* want;  // what the effective read gives, as text
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class OverlayReadTest : public RepoOverlaysTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(OverlayReadTest, WrongTypesFromOtherDevicesReadSafely) {
  const ReadCase& c = GetParam();
  const QString doc = makeDoc("note");
  // The document's own values differ from what the overlay cases give, so a result such as 9 or
  // #123456 shows that the read fell back to the document.
  qen::setFavorite(doc, true, repo::nowMs());
  qen::setDocOrder(doc, 9, repo::nowMs());
  qen::setDocColor(doc, "#123456", repo::nowMs());
  // The entry is replaced as a whole and holds only the key under test, without a stamp.
  Repo::_state._tileOv.set(doc, {{c.key, *stored_json::parse(QString(c.json))}});
  QString got;
  const QString key(c.key);
  if (key == "f") got = Repo::_effFavorite(doc) ? "true" : "false";
  if (key == "o") got = QString::number(Repo::_effOrder(doc));
  if (key == "c") got = Repo::_effColor(doc).value_or("none");
  if (key == "pg") got = Repo::sketchLastPage(doc) ? QString::number(*Repo::sketchLastPage(doc)) : "none";
  if (key == "v") got = Repo::tasklistViewPrefs(doc) ? "object" : "none";
  EXPECT_EQ(got, QString(c.want));
}

// A value of the wrong type mostly counts as absent: order "3" as text gives the document's 9. The
// favourite is the exception, where any value that is not a boolean reads as false although the
// document says true. An empty colour is a valid choice that hides #123456. Page numbers are cut
// to whole ones, 2.7 to 2, and limited to the largest int, so 1e300 gives 2147483647.
INSTANTIATE_TEST_SUITE_P(Cases, OverlayReadTest,
                         ::testing::Values(ReadCase{"FavouriteFalse", "f", "false", "false"},
                                           ReadCase{"FavouriteNotBoolIsFalse", "f", "\"yes\"", "false"},
                                           ReadCase{"OrderNumber", "o", "3", "3"},
                                           ReadCase{"OrderTextIsAbsent", "o", "\"3\"", "9"},
                                           ReadCase{"ColourEmptyHidesOwn", "c", "\"\"", "none"},
                                           ReadCase{"ColourNotTextIsAbsent", "c", "5", "#123456"},
                                           ReadCase{"PageTruncated", "pg", "2.7", "2"},
                                           ReadCase{"PageHugeClamped", "pg", "1e300", "2147483647"},
                                           ReadCase{"PageTextIsAbsent", "pg", "\"2\"", "none"},
                                           ReadCase{"PrefsNotObjectIsAbsent", "v", "[1]", "none"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- sort modes ----

TEST_F(RepoOverlaysTest, SortModesPreferTheOverlayOverTheDeviceSetting) {
  EXPECT_EQ(Repo::sortMode(std::nullopt), "updated");
  KV::set("qen:homeSort", "name");
  KV::set("qen:folderSort:f1", "manual");
  EXPECT_EQ(Repo::sortMode(std::nullopt), "name");
  EXPECT_EQ(Repo::sortMode(QString("f1")), "manual");
  // Choosing a mode also updates the device setting, which held "manual" until now, so the two
  // agree afterwards.
  Repo::setSortMode(QString("f1"), "updated");
  EXPECT_EQ(Repo::sortMode(QString("f1")), "updated");
  EXPECT_EQ(KV::get("qen:folderSort:f1"), "updated");
  // The mode of the home screen has no folder id to hang on; its overlay lives in the entry
  // "~settings" under the key s.
  Repo::_state._tileOv.set("~settings", {{"s", stored_json::Value(QString())}});
  EXPECT_EQ(Repo::sortMode(std::nullopt), "name");  // an empty mode falls back

  EXPECT_EQ(Repo::pageSort("sa"), "updated");
  Repo::setPageSort("sa", "name");
  EXPECT_EQ(Repo::pageSort("sa"), "name");
  // Each page keeps a mode of its own: setting "sa" leaves "ss" at the default.
  EXPECT_EQ(Repo::pageSort("ss"), "updated");
}

class SortChildIdsTest : public RepoOverlaysTest {
 protected:
  void SetUp() override {
    RepoOverlaysTest::SetUp();
    // Made in this order, a minute apart, so each was edited after the last.
    for (const char* title : {"beta", "Alpha", "gamma", "delta"}) {
      ids.push_back(makeDoc("note", title));
      clock.setWallMs(clock.wallMs() + 60000);
    }
  }
  // Takes the list by value because sortChildIds reorders it in place; ids keeps the order of
  // creation for the next call.
  QStringList titles(QStringList order, const QString& mode) {
    Repo::sortChildIds(order, mode);
    QStringList out;
    for (const QString& id : order) out.push_back(qen::docTitle(id));
    return out;
  }
  QStringList ids;
};

TEST_F(SortChildIdsTest, ByName) {
  EXPECT_EQ(titles(ids, "name"), QStringList({"Alpha", "beta", "delta", "gamma"}));
}

TEST_F(SortChildIdsTest, ByLastEditNewestFirst) {
  EXPECT_EQ(titles(ids, "updated"), QStringList({"delta", "gamma", "Alpha", "beta"}));
  // A mode the repository does not know sorts like "updated".
  EXPECT_EQ(titles(ids, "anything"), QStringList({"delta", "gamma", "Alpha", "beta"}));
}

TEST_F(SortChildIdsTest, ManualPlacesUnorderedDocumentsByTheirEditTime) {
  // Orders: beta at 0 (its edit time stands in), Alpha and gamma far below,
  // delta from another device as NaN, which goes last.
  qen::setDocOrder(ids[0], 0, qen::docUpdatedMs(ids[0]));
  await(Repo::setDocOrder(ids[1], 2));
  await(Repo::setDocOrder(ids[2], 1));
  // Every comparison with NaN is false, which would break the consistent ordering a sort relies
  // on, so such a value needs a fixed place. The result is gamma at 1, Alpha at 2, beta at its
  // edit time in milliseconds, then delta.
  Repo::_state._tileOv.set(ids[3], {{"o", stored_json::Value(std::numeric_limits<double>::quiet_NaN())}});
  EXPECT_EQ(titles(ids, "manual"), QStringList({"gamma", "Alpha", "beta", "delta"}));
}

TEST_F(SortChildIdsTest, FavouritesComeFirstInEveryMode) {
  // Without the mark gamma would be last by name and second by last edit, so its first place can
  // only come from being a favourite.
  await(Repo::setFavorite(ids[2], true));  // gamma
  EXPECT_EQ(titles(ids, "name").first(), "gamma");
  EXPECT_EQ(titles(ids, "updated").first(), "gamma");
  EXPECT_EQ(titles(ids, "manual").first(), "gamma");
}

}  // namespace
