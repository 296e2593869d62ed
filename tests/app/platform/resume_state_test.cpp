/*
 * Checks the session record kept under qen:resume: which documents are open in which pane, and how
 * the panes are split. The note calls change an in-memory list and persist it as JSON; after a
 * restart the take calls read the stored record and hand its contents out once. Most tests
 * therefore either drive the note calls and compare the stored text, or plant a text and look at
 * what is taken from it. The record counts only when its owner equals the current store owner.
 */
#include <gtest/gtest.h>

#include "platform/kv_io.h"
#include "platform/resume_state.h"
#include "platform/storage_io.h"
#include "service_test.h"
#include "task_outcome.h"

namespace {

class ResumeTest : public ServiceTest {
 protected:
  ResumeTest() { EXPECT_TRUE(watch(KV::init())->succeeded()); }

  // A new run of the application over the same settings.
  static void restart() { ResumeState::resetForTests(); }
  static QString stored() { return KV::get("qen:resume").value_or(QString()); }
};

TEST_F(ResumeTest, StoredFormOfARecordedSession) {
  storage_io::saveStoreOwner("ann@example.com");
  ResumeState::notePush("f1", "folder", {}, 0);
  ResumeState::notePush("d1", "sketchpad", {{"f1", "Work"}, {"f2", "Ideas"}}, 0);
  ResumeState::noteDocPage("d1", 3, 0);
  ResumeState::notePush("d2", "note", {}, 1);
  ResumeState::noteSplit("vertical", 0.25, true);
  // The trail keeps the folder ids and loses their titles, "page" is written only for the entry
  // that has one, and the split stands before the open list although it was noted last.
  EXPECT_EQ(stored(),
            R"({"owner":"ann@example.com","split":{"axis":"vertical","ratio":0.25,"swapped":true},"open":[)"
            R"({"id":"f1","kind":"folder","trail":[],"pane":0},)"
            R"({"id":"d1","kind":"sketchpad","trail":["f1","f2"],"pane":0,"page":3},)"
            R"({"id":"d2","kind":"note","trail":[],"pane":1}]})");
}

TEST_F(ResumeTest, TheRecordIsUsedOnlyByItsOwner) {
  // The record is written with an empty owner, which matches after the restart because the store
  // still has none.
  ResumeState::notePush("d1", "note", {}, 0);  // nobody owns the store
  restart();
  ASSERT_TRUE(ResumeState::takeRestoreChain(0).has_value());

  restart();
  storage_io::saveStoreOwner("ann@example.com");
  EXPECT_EQ(ResumeState::takeRestoreChain(0), std::nullopt);
  // Its first persist overwrites the other owner's record.
  ResumeState::notePush("d9", "note", {}, 0);
  EXPECT_TRUE(stored().startsWith(R"({"owner":"ann@example.com")"));
}

TEST_F(ResumeTest, MalformedRecordsGiveNothing) {
  // The last two records contain an id that would be readable, yet an owner that is not text, or
  // an open member that is not an array, voids the whole record.
  for (const char* record : {"", "[]", "{", R"({"owner":7,"open":[{"id":"d"}]})", R"({"open":{"id":"d"}})"}) {
    SCOPED_TRACE(record);
    // The reset comes before the planted text so that the take calls read this record and not the
    // state left by the previous round.
    restart();
    KV::set("qen:resume", record);
    EXPECT_EQ(ResumeState::takeRestoreChain(0), std::nullopt);
    EXPECT_EQ(ResumeState::takeSplit(), std::nullopt);
  }
}

TEST_F(ResumeTest, SplitIsReadLenientlyAndHandedOutOnce) {
  struct Row {
    const char* split;
    std::optional<SplitLayout> expected;
  };
  // Only the axis decides whether there is a split: it must be "horizontal" or "vertical". The
  // ratio is clamped to 0..1, so 1.7 gives 1.0 and -2 gives 0.0, and falls back to 0.5 when it is
  // missing or no number. Anything but a true boolean for "swapped" reads as false.
  const Row rows[] = {
      {R"({"axis":null,"ratio":0.3})", std::nullopt},
      {R"({"axis":"diagonal"})", std::nullopt},
      {R"("horizontal")", std::nullopt},
      {R"({"axis":"horizontal","ratio":1.7})", SplitLayout{"horizontal", 1.0, false}},
      {R"({"axis":"vertical"})", SplitLayout{"vertical", 0.5, false}},
      {R"({"axis":"vertical","ratio":-2,"swapped":"yes"})", SplitLayout{"vertical", 0.0, false}},
      {R"({"axis":"vertical","ratio":"wide","swapped":true})", SplitLayout{"vertical", 0.5, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.split);
    restart();
    KV::set("qen:resume", QString(R"({"owner":"","split":%1,"open":[]})").arg(row.split));
    EXPECT_EQ(ResumeState::takeSplit(), row.expected);
    EXPECT_EQ(ResumeState::takeSplit(), std::nullopt);
  }
}

TEST_F(ResumeTest, TakingTheSplitRewritesTheRecordButKeepsTheBootList) {
  KV::set("qen:resume", R"({"owner":"","split":{"axis":"horizontal","ratio":0.4},"open":[{"id":"d1"}]})");
  ASSERT_TRUE(ResumeState::takeSplit().has_value());
  // The rewritten record describes the new run: the split taken is now its split, with "swapped"
  // filled in, and nothing has been opened yet. The entry d1 survives only in memory, where the
  // next call finds it.
  EXPECT_EQ(stored(), R"({"owner":"","split":{"axis":"horizontal","ratio":0.4,"swapped":false},"open":[]})");
  const auto chain = ResumeState::takeRestoreChain(0);
  ASSERT_TRUE(chain.has_value());
  EXPECT_EQ(chain->first().id, "d1");
}

TEST_F(ResumeTest, RestoreChainIsTheLastReadableEntryOfThePaneAfterItsTrail) {
  // For pane 0 the search ends at d2: the later entry "broken" has a text for its trail and is
  // passed over, as is "junk", without voiding the rest. Fractions are cut, so pane 0.9 is pane 0
  // and page 4.7 is page 4.
  KV::set("qen:resume", R"({"owner":"","open":[)"
                        R"({"id":"old","pane":0},)"
                        R"({"id":"other","pane":1},)"
                        R"("junk",)"
                        R"({"id":"d2","kind":"sketchpad","trail":["f1","f2"],"pane":0.9,"page":4.7},)"
                        R"({"id":"broken","trail":"f1","pane":0}]})");
  const auto chain = ResumeState::takeRestoreChain(0);
  ASSERT_TRUE(chain.has_value());
  // Each trail id becomes a folder entry of its own, with no trail or page, in front of the
  // document, so the chain can be opened from first to last.
  const QList<ResumeEntry> expected = {
      {"f1", "folder", {}, 0, std::nullopt},
      {"f2", "folder", {}, 0, std::nullopt},
      {"d2", "sketchpad", {"f1", "f2"}, 0, 4},
  };
  EXPECT_EQ(*chain, expected);
  EXPECT_EQ(ResumeState::takeRestoreChain(0), std::nullopt);  // once per pane
  const auto second = ResumeState::takeRestoreChain(1);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, (QList<ResumeEntry>{{"other", "note", {}, 1, std::nullopt}}));
  EXPECT_EQ(ResumeState::takeRestoreChain(2), std::nullopt);
}

TEST_F(ResumeTest, EntriesOfTheWrongKindFailToRead) {
  struct Row {
    const char* json;
    bool reads;
  };
  // Only the id is required. Other members may be absent, but a present one of the wrong kind
  // fails the entry; a null page counts as wrong, not as absent.
  const Row rows[] = {
      {R"({"id":"d"})", true},
      {R"({"id":5})", false},
      {R"({"kind":"note"})", false},
      {R"({"id":"d","kind":1})", false},
      {R"({"id":"d","trail":[1]})", false},
      {R"({"id":"d","pane":"0"})", false},
      {R"({"id":"d","page":null})", false},
  };
  for (const Row& row : rows) {
    const auto json = stored_json::parse(QString(row.json));
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(ResumeEntry::fromJson(*json).has_value(), row.reads) << row.json;
  }
}

TEST_F(ResumeTest, TransientAndDemoDocumentsAreNotRecorded) {
  ResumeState::setDemoDocCheck([](const QString& id) { return id.startsWith("demo:"); });
  ResumeState::transient.insert("t1");
  ResumeState::notePush("t1", "note", {}, 0);
  ResumeState::notePush("demo:1", "note", {}, 0);
  // Skipping a document also skips the persist: the key stays absent instead of holding a record
  // with an empty list.
  EXPECT_EQ(KV::get("qen:resume"), std::nullopt);
  EXPECT_TRUE(ResumeState::_openEntries().isEmpty());
}

TEST_F(ResumeTest, PopPageAndPaneChangesActOnTheLastMatchingEntry) {
  ResumeState::notePush("d", "sketchpad", {}, 0);
  ResumeState::notePush("d", "sketchpad", {}, 0);
  ResumeState::notePush("d", "sketchpad", {}, 1);
  // Two entries match "d" in pane 0, and the page goes to the later one, at index 1.
  ResumeState::noteDocPage("d", 2, 0);
  ASSERT_EQ(ResumeState::_openEntries().size(), 3);
  EXPECT_EQ(ResumeState::_openEntries()[0].page, std::nullopt);
  EXPECT_EQ(ResumeState::_openEntries()[1].page, 2);

  // With the key removed, any persist would bring it back, so its absence below shows that the two
  // calls wrote nothing.
  KV::remove("qen:resume");
  ResumeState::noteDocPage("d", 2, 0);  // already recorded: nothing written
  ResumeState::notePop("missing", 0);
  EXPECT_EQ(KV::get("qen:resume"), std::nullopt);

  // The entry with page 2 is the one removed; the entry without a page and the one in pane 1
  // remain.
  ResumeState::notePop("d", 0);
  ASSERT_EQ(ResumeState::_openEntries().size(), 2);
  EXPECT_EQ(ResumeState::_openEntries()[0].page, std::nullopt);

  // One entry in pane 0 and one in pane 1 go in, and a single entry in pane 0 comes out.
  ResumeState::movePane();
  ASSERT_EQ(ResumeState::_openEntries().size(), 1);
  EXPECT_EQ(ResumeState::_openEntries()[0].pane, 0);
  ResumeState::clearPane(0);
  EXPECT_TRUE(ResumeState::_openEntries().isEmpty());
  // Emptying the list rewrites the record with an empty array and does not remove the key.
  EXPECT_TRUE(stored().endsWith(R"("open":[]})"));
}

}  // namespace
