// Documents as other devices read them: the node reference peer (Yjs) reads
// what the operations write, and the operations read what Yjs writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "api_fixture.h"
#include "support/hex.h"
#include "support/peer_process.h"

namespace qen::test {
namespace {

using namespace qen::api;
using nlohmann::json;

// The roots of the schema with the type each is read as.
const json kSchemaRoots = {
    {"meta", "map"},    {"body", "text"},           {"note_settings", "map"},
    {"tasks", "map"},   {"columns", "array"},       {"tasklist_settings", "map"},
    {"pages", "array"}, {"sketch_settings", "map"}, {"children", "array"},
    {"cards", "map"},   {"card_settings", "map"},
};

using test_hex::fromHex;
using test_hex::toHex;

// Data crosses to the peer process as JSON commands with the binary updates and state vectors in
// hex. The helpers cover the two directions: peer_view exports the store's document into a peer
// replica, and import_from_peer brings a peer replica's state into the store.
class PeerTest : public ::testing::Test {
 protected:
  // The peer's view of the store's document, read as a new replica.
  json peer_view(const std::string& id) {
    // The shared counter gives each call a replica name not used before in the test, so a view
    // shows only what this export carries and nothing left from an earlier view.
    const std::string replica = "view" + std::to_string(views_++);
    // A Yjs update names its root types but does not say which kind they are, so the replica is
    // told to read each root as a map, array or text.
    peer_.call({{"cmd", "create"}, {"replica", replica}, {"client", 99}, {"roots", kSchemaRoots}});
    peer_.call({{"cmd", "apply"}, {"replica", replica}, {"update", toHex(*doc_export(id))}});
    return peer_.call({{"cmd", "json"}, {"replica", replica}})["json"];
  }

  // Runs ops on a peer replica and imports its whole state under `id`.
  void import_from_peer(const std::string& id, const json& ops) {
    // Shares the counter with peer_view; the different prefix keeps writers and views apart as
    // well.
    const std::string replica = "writer" + std::to_string(views_++);
    // The client id is fixed, so call this at most once per document. A second writer would again
    // number its operations from 0 under client 4242, and the import would take them for ones it
    // already has.
    peer_.call({{"cmd", "create"}, {"replica", replica}, {"client", 4242}, {"roots", kSchemaRoots}});
    peer_.call({{"cmd", "transact"}, {"replica", replica}, {"ops", ops}});
    // Without an "sv" the encode command gives the full state; ConcurrentEditsWithThePeerConverge
    // passes one to get only the difference.
    doc_import(id, fromHex(peer_.call({{"cmd", "encode"}, {"replica", replica}})["update"]));
  }

  // GoogleTest builds a new fixture for each test, so both the peer and the counter below start
  // afresh and replica names need to be unique only within one test.
  PeerProcess peer_ = PeerProcess::replicaDriver();
  int views_ = 0;
};

// The times are passed as doubles and stored as whole numbers: 1700000000123.7 loses its fraction,
// and 1e300 saturates at the largest 64-bit integer, 9223372036854775807.
TEST_F(PeerTest, MetaFieldsWithTheirValueKinds) {
  const std::string id = doc_id();
  create_doc(id, "note", 1700000000123.7);
  set_doc_title(id, "Caf\xC3\xA9", 1700000000200);
  set_doc_color(id, "#a1b2c3", 1700000000201);
  set_doc_order(id, -0.25, 1700000000202);
  set_favorite(id, true, 1700000000203);
  trash_doc(id, 1e300);
  const json meta = peer_view(id)["meta"];
  EXPECT_EQ(meta["id"], id);
  EXPECT_EQ(meta["kind"], "note");
  EXPECT_EQ(meta["title"], "Caf\xC3\xA9");
  EXPECT_EQ(meta["created_ms"], 1700000000123);
  // This value is below 2^53, so it must arrive as a plain number and not in the "$bigint" form
  // that trashed_ms takes below.
  EXPECT_TRUE(meta["created_ms"].is_number());
  EXPECT_EQ(meta["order"], -0.25);
  EXPECT_EQ(meta["favorite"], true);
  // No call above sets this field, yet the peer must find an explicit false and not a missing key.
  EXPECT_EQ(meta["archived"], false);
  EXPECT_EQ(meta["color"], "#a1b2c3");
  EXPECT_EQ(meta["deleted_from"], "lists");
  // Beyond 2^53 an integer travels as a BigInt.
  EXPECT_EQ(meta["trashed_ms"], json({{"$bigint", "9223372036854775807"}}));
  // Trashing is also the last update, and both fields must saturate in the same way.
  EXPECT_EQ(meta["updated_ms"], meta["trashed_ms"]);
}

// One document per kind is written through the operations and then compared with its raw shape in
// the peer. The comparisons are on whole roots where possible, so an extra or missing key fails as
// well.
TEST_F(PeerTest, ContentOfEachKindOfDocument) {
  const std::string note = doc_id("note");
  create_doc(note, "note", 1);
  note_set_text(note, "h\xC3\xA9llo \xF0\x9F\x98\x80 world", 2);
  // The inserted "big " starts 12 bytes into the UTF-8 text but 9 units into the UTF-16 text,
  // which is how Yjs counts positions. An offset passed on in the wrong unit would put the words
  // in the wrong place.
  note_set_text(note, "h\xC3\xA9llo \xF0\x9F\x98\x80 big world", 3);
  note_set_prop(note, "styles", "[{\"s\":0}]", 4);
  note_set_recordings(note, "[]", 5);
  json view = peer_view(note);
  EXPECT_EQ(view["body"], "h\xC3\xA9llo \xF0\x9F\x98\x80 big world");
  EXPECT_EQ(view["note_settings"], json({{"styles", "[{\"s\":0}]"}, {"recordings", "[]"}}));

  const std::string list = doc_id("list");
  create_doc(list, "tasklist", 1);
  task_add(list, "t1", "Milk", 2);
  // A task's order is stored as text and must reach the peer as "1.5", while a card's order
  // further down is a number.
  task_set_field(list, "t1", "order", "1.5", 3);
  task_set_completed(list, "t1", true, 4);
  tasklist_add_column(list, "Cost", 5);
  tasklist_set_settings(list, "{\"sort\":1}", 6);
  view = peer_view(list);
  EXPECT_EQ(view["tasks"], json({{"t1", {{"title", "Milk"}, {"completed", true}, {"order", "1.5"}}}}));
  EXPECT_EQ(view["columns"], json({"Cost"}));
  EXPECT_EQ(view["tasklist_settings"], json({{"ui", "{\"sort\":1}"}}));

  const std::string pad = doc_id("pad");
  create_doc(pad, "sketchpad", 1);
  sketch_add_page(pad, 2);
  sketch_add_page(pad, 2);
  // Strokes and settings go to page 1 and the text to page 0. The move at the end swaps the two,
  // so the view lists the page with strokes first.
  sketch_add_stroke(pad, 1, "{\"p\":[0.1,0.2]}", 3);
  sketch_add_stroke(pad, 1, "{\"p\":[0.3]}", 3);
  sketch_set_page_settings(pad, 1, "{\"paper\":\"grid\"}", 4);
  sketch_set_page_text(pad, 0, "legacy", 4);
  sketch_set_paper(pad, "dots", 5);
  sketch_set_tool_prefs(pad, "{}", 5);
  sketch_move_page(pad, 1, 0, 6);
  view = peer_view(pad);
  // The page that never got a stroke still shows an empty array, and fields that were never set,
  // such as settings on that page, are absent rather than empty.
  EXPECT_EQ(view["pages"], json::array({{{"strokes", {"{\"p\":[0.1,0.2]}", "{\"p\":[0.3]}"}},
                                         {"settings", "{\"paper\":\"grid\"}"}},
                                        {{"strokes", json::array()}, {"text", "legacy"}}}));
  EXPECT_EQ(view["sketch_settings"], json({{"paper", "dots"}, {"tools", "{}"}}));

  const std::string deck = doc_id("deck");
  create_doc(deck, "flashcards", 1);
  card_add(deck, "c1", "Q", "A", 1000);
  card_set_order(deck, "c1", 2.5, 1001);
  // The first "hard" review gives an interval of one day, counted from the review at 2000 and not
  // from the card's creation at 1000: due is 2000 + 86400000.
  card_review(deck, "c1", "hard", 2000);
  cards_set_settings(deck, "{\"n\":3}", 3000);
  view = peer_view(deck);
  EXPECT_EQ(view["cards"]["c1"], json({{"front", "Q"},
                                       {"back", "A"},
                                       {"interval_days", 1},
                                       {"ease", 2.36},
                                       {"reps", 1},
                                       {"lapses", 0},
                                       {"due_ms", 2000 + 86400000},
                                       {"order", 2.5}}));
  EXPECT_EQ(view["card_settings"], json({{"ui", "{\"n\":3}"}}));

  const std::string folder = doc_id("folder");
  create_doc(folder, "folder", 1);
  folder_add_child(folder, "a", 2);
  folder_add_child(folder, "b", 3);
  folder_remove_child(folder, "a", 4);
  EXPECT_EQ(peer_view(folder)["children"], json({"b"}));
}

// A single imported document fills the roots of several kinds. Its kind is "flashcards", but the
// note, task, sketch and folder reads must work on it too, since they go by the roots and not by
// the kind.
TEST_F(PeerTest, DocumentsWrittenByThePeerReadThroughTheOperations) {
  const std::string id = doc_id();
  // The operations run in order, so a container is created with "type" before a later "path"
  // reaches into it. Values of foreign kinds are mixed in on purpose: the number 7 among the
  // strokes and true among the children.
  import_from_peer(
      id,
      json::array({
          {{"op", "map_set"}, {"root", "meta"}, {"key", "kind"}, {"value", "flashcards"}},
          {{"op", "map_set"}, {"root", "meta"}, {"key", "title"}, {"value", "From Yjs"}},
          {{"op", "map_set"}, {"root", "meta"}, {"key", "updated_ms"}, {"value", 1700000000000}},
          {{"op", "map_set"}, {"root", "meta"}, {"key", "trashed_ms"}, {"value", {{"$bigint", "-5"}}}},
          {{"op", "map_set"}, {"root", "meta"}, {"key", "favorite"}, {"value", true}},
          {{"op", "text_insert"}, {"root", "body"}, {"index", 0}, {"text", "a\xF0\x9F\x98\x80z"}},
          {{"op", "map_set"}, {"root", "tasks"}, {"key", "t"}, {"type", "map"}},
          {{"op", "map_set"}, {"root", "tasks"}, {"path", {"t"}}, {"key", "title"}, {"value", "peer task"}},
          {{"op", "map_set"}, {"root", "tasks"}, {"path", {"t"}}, {"key", "completed"}, {"value", true}},
          {{"op", "array_insert"}, {"root", "pages"}, {"index", 0}, {"type", "map"}},
          {{"op", "map_set"}, {"root", "pages"}, {"path", {0}}, {"key", "strokes"}, {"type", "array"}},
          {{"op", "array_insert"},
           {"root", "pages"},
           {"path", {0, "strokes"}},
           {"index", 0},
           {"values", {"abc", 7, "abcdefghij"}}},
          {{"op", "map_set"}, {"root", "cards"}, {"key", "c"}, {"type", "map"}},
          {{"op", "map_set"}, {"root", "cards"}, {"path", {"c"}}, {"key", "front"}, {"value", "F"}},
          {{"op", "map_set"}, {"root", "cards"}, {"path", {"c"}}, {"key", "reps"}, {"value", 2}},
          {{"op", "map_set"}, {"root", "cards"}, {"path", {"c"}}, {"key", "interval_days"}, {"value", 5}},
          {{"op", "map_set"}, {"root", "cards"}, {"path", {"c"}}, {"key", "due_ms"}, {"value", 123}},
          {{"op", "array_insert"}, {"root", "children"}, {"index", 0}, {"values", {"x", true, "y"}}},
      }));
  EXPECT_EQ(doc_kind(id), "flashcards");
  EXPECT_EQ(doc_title(id), "From Yjs");
  // The import keeps the peer's own update time and does not stamp a new one.
  EXPECT_EQ(doc_updated_ms(id), 1700000000000);
  EXPECT_TRUE(is_trashed(id));
  // The value came as a BigInt and is negative, yet it reads as a plain integer and the document
  // still counts as trashed.
  EXPECT_EQ(doc_trashed_ms(id), -5);
  EXPECT_TRUE(is_favorite(id));
  EXPECT_EQ(note_text(id), "a\xF0\x9F\x98\x80z");
  EXPECT_EQ(task_field(id, "t", "title"), "peer task");
  EXPECT_TRUE(task_completed(id, "t"));
  EXPECT_EQ(sketch_strokes(id, 0), (TextList{"abc", "abcdefghij"}));
  // The 7 between the two strokes is neither counted nor hashed, so the stamp equals that of a
  // page holding just these two texts.
  EXPECT_EQ(sketch_page_stamp(id, 0), "2:b9369173d5d37f27");
  EXPECT_EQ(card_front(id, "c"), "F");
  EXPECT_EQ(card_due_ms(id, "c"), 123);
  // The card has no ease or lapses field, so these read as 2.5 and 0. From an interval of 5,
  // "good" gives 5 * 2.5 = 12.5, rounded to 13 days, and reps goes from 2 to 3.
  EXPECT_EQ(card_review(id, "c", "good", 0), (CardSchedule{13, 2.5, 3, 0, 13 * 86400000.0}));
  EXPECT_EQ(folder_children(id), (TextList{"x", "y"}));

  // Editing on top of what the peer wrote, and the peer reading it back.
  note_set_text(id, "a\xF0\x9F\x98\x81z", 1);
  // Position 1 is the number 7, because items that are not texts still hold a position. That is
  // why both strokes remain in the view below.
  sketch_remove_strokes(id, 0, {1}, 2);
  const json view = peer_view(id);
  // The old and new emoji share their first three UTF-8 bytes and their first UTF-16 unit. A
  // splice that cut inside the character would leave the peer with broken text.
  EXPECT_EQ(view["body"], "a\xF0\x9F\x98\x81z");
  EXPECT_EQ(view["pages"][0]["strokes"], json({"abc", "abcdefghij"}));
}

// Both sides start from the same state, edit without seeing each other, and then swap only what
// the other lacks.
TEST_F(PeerTest, ConcurrentEditsWithThePeerConverge) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  note_set_text(id, "shared line", 2);
  peer_.call({{"cmd", "create"}, {"replica", "p"}, {"client", 31}, {"roots", kSchemaRoots}});
  peer_.call({{"cmd", "apply"}, {"replica", "p"}, {"update", toHex(*doc_export(id))}});

  peer_.call({{"cmd", "transact"},
              {"replica", "p"},
              {"ops",
               {{{"op", "text_insert"}, {"root", "body"}, {"index", 0}, {"text", "\xC3\x9C "}},
                {{"op", "map_set"}, {"root", "meta"}, {"key", "favorite"}, {"value", true}}}}});
  // The store has not seen the peer's insertion at this point, which is what makes the two edits
  // concurrent.
  note_set_text(id, "shared line!", 3);

  // Both differences are taken before either is applied, so each is encoded against a state that
  // still lacks the other side's edit.
  const std::string peer_sv = peer_.call({{"cmd", "state_vector"}, {"replica", "p"}})["sv"];
  const auto to_peer = doc_diff(id, fromHex(peer_sv));
  const std::string to_us =
      peer_.call({{"cmd", "encode"}, {"replica", "p"}, {"sv", toHex(*doc_state_vector(id))}})["update"];
  peer_.call({{"cmd", "apply"}, {"replica", "p"}, {"update", toHex(*to_peer)}});
  doc_import(id, fromHex(to_us));

  EXPECT_EQ(note_text(id), "\xC3\x9C shared line!");
  EXPECT_TRUE(is_favorite(id));
  // Reads replica "p" itself. peer_view would build a new replica from the store's export and
  // prove nothing about what the peer merged.
  const json view = peer_.call({{"cmd", "json"}, {"replica", "p"}})["json"];
  EXPECT_EQ(view["body"], note_text(id));
  // Equal state vectors show that neither side lacks an operation of the other. The encoded bytes
  // are compared, so the client entries must also come in the same order.
  EXPECT_EQ(peer_.call({{"cmd", "state_vector"}, {"replica", "p"}})["sv"], toHex(*doc_state_vector(id)));
}

}  // namespace
}  // namespace qen::test
