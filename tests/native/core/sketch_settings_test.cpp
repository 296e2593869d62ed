// The sketchpad's paper, recordings and tool texts, and each page's settings and text.
#include "api_fixture.h"

namespace qen::test {
namespace {

using namespace qen::api;

// Both page reads ask for page 0, so the same defaults hold for one blank page and for an id that
// has no document. Unset settings read as nullopt while unset text reads as an empty string, and
// the id is streamed so that a failure tells which caller it came from.
void expect_defaults(const std::string& id) {
  EXPECT_EQ(sketch_paper(id), "plain") << id;
  EXPECT_EQ(sketch_recordings(id), "") << id;
  EXPECT_EQ(sketch_tool_prefs(id), "") << id;
  EXPECT_EQ(sketch_page_settings(id, 0), std::nullopt) << id;
  EXPECT_EQ(sketch_page_text(id, 0), "") << id;
}

TEST(SketchSettings, DefaultsOfANewSketchpadAndAMissingOne) {
  const std::string fresh = doc_id("new");
  create_doc(fresh, "sketchpad", 1);
  sketch_add_page(fresh, 1);
  expect_defaults(fresh);
  expect_defaults(doc_id("missing"));

  // Each setter gets a valid value here, so the missing document is the sole reason for it to do
  // nothing; a setter that made the document on demand would fail the last check.
  const std::string missing = doc_id("missing");
  sketch_set_paper(missing, "grid", 2);
  sketch_set_recordings(missing, "[]", 2);
  sketch_set_tool_prefs(missing, "{}", 2);
  sketch_set_page_settings(missing, 0, "{}", 2);
  sketch_set_page_text(missing, 0, "t", 2);
  EXPECT_FALSE(doc_exists(missing));
}

TEST(SketchSettings, EntriesAreStoredAsGivenAndAlwaysTouch) {
  const std::string id = doc_id();
  create_doc(id, "sketchpad", 1);
  sketch_set_paper(id, "", 2);
  EXPECT_EQ(sketch_paper(id), "");  // only an unset entry reads as "plain"
  sketch_set_recordings(id, "[{\"id\":\"rec-1\"}]", 3);
  // The next call repeats the stored value, so a higher clock sum proves that the setter writes
  // without comparing first, and the time moves from 3 to 4.
  const auto clocks = clock_sum(id);
  sketch_set_recordings(id, "[{\"id\":\"rec-1\"}]", 4);
  EXPECT_GT(clock_sum(id), clocks);
  EXPECT_EQ(doc_updated_ms(id), 4);
  sketch_set_tool_prefs(id, "{\"pen\":2}", 5);
  EXPECT_EQ(sketch_tool_prefs(id), "{\"pen\":2}");
  EXPECT_EQ(sketch_recordings(id), "[{\"id\":\"rec-1\"}]");

  auto doc = replica_of(id);
  auto txn = doc->read();
  crdt::Map settings = txn.map("sketch_settings");
  EXPECT_EQ(plain_value(txn, settings, "paper"), crdt::Any(""));
  EXPECT_EQ(plain_value(txn, settings, "tools"), crdt::Any("{\"pen\":2}"));
}

TEST(SketchSettings, ForeignValuesReadAsUnsetAndAreHealedByTheNextWrite) {
  const std::string id = doc_id();
  create_doc(id, "sketchpad", 1);
  sketch_add_page(id, 1);
  // Three wrong shapes: a number for the paper, a boolean for the page settings and a nested map
  // for the page text. Only the paper and the text are written again below.
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    txn.map("sketch_settings").set(txn, "paper", crdt::Any(3.0));
    auto page = std::get<crdt::Map>(*txn.array("pages").get(txn, 0));
    page.set(txn, "settings", crdt::Any(true));
    page.setMap(txn, "text");
  });
  EXPECT_EQ(sketch_paper(id), "plain");
  EXPECT_EQ(sketch_page_settings(id, 0), std::nullopt);
  EXPECT_EQ(sketch_page_text(id, 0), "");
  sketch_set_paper(id, "dots", 2);
  sketch_set_page_text(id, 0, "hello", 2);
  EXPECT_EQ(sketch_paper(id), "dots");
  EXPECT_EQ(sketch_page_text(id, 0), "hello");
}

TEST(PageFields, WrittenOnlyOnAnExistingPage) {
  const std::string id = doc_id();
  create_doc(id, "sketchpad", 1);
  sketch_add_page(id, 2);
  sketch_set_page_settings(id, 1, "{}", 3);  // index equal to the page count
  EXPECT_EQ(sketch_page_settings(id, 1), std::nullopt);
  EXPECT_EQ(doc_updated_ms(id), 2);
  // An empty text counts as set, so it reads back as "" and not as the nullopt of a page without
  // settings.
  sketch_set_page_settings(id, 0, "", 4);
  EXPECT_EQ(sketch_page_settings(id, 0), "");
  EXPECT_EQ(doc_updated_ms(id), 4);

  // The array now has two items, but the second is a number and not a map. Index 1 is within the
  // length and still is no page, so both setters must leave the time at 4.
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    ASSERT_TRUE(txn.array("pages").insert(txn, 1, {crdt::Any(2.0)}));
  });
  sketch_set_page_settings(id, 1, "{}", 5);
  sketch_set_page_text(id, 1, "t", 5);
  EXPECT_EQ(sketch_page_settings(id, 1), std::nullopt);
  EXPECT_EQ(sketch_page_text(id, 1), "");
  EXPECT_EQ(doc_updated_ms(id), 4);
}

TEST(SketchSettings, WorkOnANote) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  // The setter does not look at the kind: a note takes the entry and stays a note.
  sketch_set_tool_prefs(id, "{\"t\":1}", 2);
  EXPECT_EQ(sketch_tool_prefs(id), "{\"t\":1}");
  EXPECT_EQ(doc_kind(id), "note");
}

}  // namespace
}  // namespace qen::test
