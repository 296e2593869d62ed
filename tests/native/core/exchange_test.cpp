// Export, import, diff and state vector of whole documents.
#include <set>

#include "api_fixture.h"
#include "qen_doc_names.h"

namespace qen::test {
namespace {

using namespace qen::api;

// What an export or diff yields when it has neither structs nor deletions to carry. The tests
// compare against it and also import it as an update without effect.
const Bytes kEmptyUpdate(doc_names::empty_update.begin(), doc_names::empty_update.end());

TEST(Exchange, MissingIdsGiveAbsentAndImportMakesThem) {
  const std::string id = doc_id();
  EXPECT_FALSE(doc_export(id));
  EXPECT_FALSE(doc_state_vector(id));
  // Bytes{0} is a well-formed state vector with no entries, so the absent answer here comes from
  // the missing id and not from a bad argument.
  EXPECT_FALSE(doc_diff(id, Bytes{0}));
  doc_import(id, Bytes{});
  EXPECT_TRUE(doc_exists(id));
  // An import of no bytes at all is enough to make the id exist, but nothing wrote its meta, so it
  // has no kind. Code that lists documents can meet one like this.
  EXPECT_EQ(doc_kind(id), std::nullopt);
  EXPECT_EQ(doc_export(id), kEmptyUpdate);
  EXPECT_EQ(doc_state_vector(id), Bytes{0});
}

TEST(Exchange, ImportingTheEmptyUpdateOrGarbageChangesNothing) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  note_set_text(id, "keep me", 2);
  const auto before = doc_export(id);
  const Bytes garbage[] = {kEmptyUpdate, Bytes{}, Bytes{0xff, 0xff, 0xff}, Bytes{1, 1, 9}};
  // The inputs run one after another on the same document, so a partial effect of one would also
  // show in the comparisons that follow it.
  for (const auto& update : garbage) {
    doc_import(id, update);
    EXPECT_EQ(doc_export(id), before);
  }
  // 2 is the time of the last edit; an import that brings nothing does not touch the document.
  EXPECT_EQ(doc_updated_ms(id), 2);
}

// In root "a", a sub-document of guid "g" whose options are null: Yjs cannot read it.
const Bytes kSubdocWithoutOptions{0x01, 0x01, 0x09, 0x00, 0x09, 0x01, 0x01, 'a', 0x01, 'g', 0x7e, 0x00};

TEST(Exchange, ImportRefusesASubDocumentWithoutOptionsThatLoadReadsWithEmptyOptions) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  note_set_text(id, "keep me", 2);
  const auto before = doc_export(id);
  const auto state_vector = doc_state_vector(id);
  doc_import(id, kSubdocWithoutOptions);
  EXPECT_EQ(doc_export(id), before);
  EXPECT_EQ(doc_state_vector(id), state_vector);

  doc_load(id, kSubdocWithoutOptions);
  EXPECT_NE(doc_state_vector(id), state_vector);
  EXPECT_EQ(note_text(id), "keep me");
  // Its export carries the sub-document with empty options, which an import takes.
  const std::string copy = doc_id("copy");
  doc_import(copy, *doc_export(id));
  EXPECT_EQ(doc_state_vector(copy), doc_state_vector(id));
  EXPECT_EQ(doc_export(copy), doc_export(id));
}

TEST(Exchange, DiffAgainstAStateVectorThatDoesNotDecodeIsTheWholeDocument) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  note_set_text(id, "abc", 2);
  const auto full = doc_export(id);
  // Bytes{0} does decode, to zero entries, and so asks for everything too. The others break off:
  // Bytes{5} announces five entries and has none, 0x80 announces a further byte that is absent,
  // and {1, 0x80} stops inside the client of its one entry.
  for (const Bytes& sv : {Bytes{}, Bytes{0}, Bytes{5}, Bytes{0x80}, Bytes{1, 0x80}})
    EXPECT_EQ(doc_diff(id, sv), full);
}

TEST(Exchange, DiffAgainstItsOwnStateVectorCarriesOnlyTheDeleteSet) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  // Nothing has been deleted yet, so the delete set is empty as well and the diff shrinks to the
  // empty update.
  EXPECT_EQ(doc_diff(id, *doc_state_vector(id)), kEmptyUpdate);

  // A peer that has the text but missed its deletion learns it from such a diff.
  note_set_text(id, "abcdef", 2);
  // Taken before the deletion, so the peer still holds all six characters.
  auto peer = replica_of(id);
  // Going from "abcdef" to "abf" removes "cde" and needs no new characters. If the edit rewrote
  // the text instead, the new characters would be covered by the document's own state vector, the
  // diff would leave them out, and the peer could not end at "abf".
  note_set_text(id, "abf", 3);
  const auto sv_diff = doc_diff(id, *doc_state_vector(id));
  ASSERT_TRUE(sv_diff);
  EXPECT_NE(*sv_diff, kEmptyUpdate);
  ASSERT_TRUE(peer->applyUpdate(*sv_diff));
  auto txn = peer->read();
  EXPECT_EQ(txn.text("body").toString(txn), "abf");
}

TEST(Exchange, ExportImportedUnderAnotherIdKeepsContentAndItsOwnIdField) {
  const std::string a = doc_id("A");
  const std::string b = doc_id("B");
  create_doc(a, "tasklist", 1);
  set_doc_title(a, "Groceries", 2);
  task_add(a, "t1", "milk", 3);
  doc_import(b, *doc_export(a));
  EXPECT_EQ(doc_title(b), "Groceries");
  EXPECT_EQ(task_field(b, "t1", "title"), "milk");
  EXPECT_EQ(doc_kind(b), "tasklist");
  auto doc = replica_of(b);
  auto txn = doc->read();
  // The import copies meta as it is, so the id field names the document the content came from, not
  // the id it is stored under. Don't use the field to look up a copy.
  EXPECT_EQ(plain_value(txn, txn.map("meta"), "id"), crdt::Any(a));
  EXPECT_EQ(doc_export(b), doc_export(a));
}

TEST(Exchange, ImportIsAMergeAndIdempotent) {
  const std::string a = doc_id("A");
  const std::string b = doc_id("B");
  create_doc(a, "note", 1);
  note_set_text(a, "shared", 2);
  const auto update = *doc_export(a);
  doc_import(b, update);
  const auto once = doc_export(b);
  doc_import(b, update);
  // The comparison is over the whole export, so structs or deletions stored twice would show even
  // if the text still read the same.
  EXPECT_EQ(doc_export(b), once);
  EXPECT_EQ(note_text(b), "shared");
}

TEST(Exchange, ChangeStampMovesWithEveryChangeAndOnlyThen) {
  const std::string id = doc_id();
  // A missing id has the empty stamp, which lets a caller tell it from a held document.
  EXPECT_EQ(doc_change_stamp(id), "");
  create_doc(id, "note", 1);
  note_set_text(id, "abc", 2);
  // The set collects the stamps of the changed states; insert().second is false as soon as one
  // comes back, which is stricter than comparing with the previous stamp.
  std::set<std::string> seen{doc_change_stamp(id)};

  // Reads and imports that bring nothing new leave it.
  const std::string before = doc_change_stamp(id);
  EXPECT_EQ(note_text(id), "abc");
  doc_import(id, *doc_export(id));
  doc_import(id, Bytes{0xff, 0xff});
  EXPECT_EQ(doc_change_stamp(id), before);

  // A change of its own, a peer's deletion alone, and a document made anew
  // under the same id each give a stamp not seen before.
  note_set_text(id, "abcd", 3);
  EXPECT_TRUE(seen.insert(doc_change_stamp(id)).second);
  // A deletion adds no clock to the state vector, so a stamp built from clocks alone would miss
  // this edit.
  edit_as_peer(id, [](crdt::WriteTransaction& txn) { ASSERT_TRUE(txn.text("body").remove(txn, 0, 1)); });
  EXPECT_EQ(note_text(id), "bcd");
  EXPECT_TRUE(seen.insert(doc_change_stamp(id)).second);
  // The same calls with the same times rebuild the state whose stamp went into the set first. The
  // stamp must differ all the same, or a cache keyed by it would take the new document for the old
  // one.
  doc_remove(id);
  create_doc(id, "note", 1);
  note_set_text(id, "abc", 2);
  EXPECT_TRUE(seen.insert(doc_change_stamp(id)).second);
}

// Client 5 types "ab" and then "cd"; the second update arrives first.
TEST(Exchange, StructsWaitingForDependenciesAreKeptAndExported) {
  // The writer stands outside the store. Capture::update makes each commit return just that
  // transaction's changes, which gives two updates that can be delivered in either order.
  crdt::Doc writer(crdt::ClientId{5});
  Bytes first;
  Bytes second;
  {
    auto txn = writer.write(crdt::Capture::update);
    ASSERT_TRUE(txn.text("body").insert(txn, 0, "ab"));
    first = txn.commit();
  }
  {
    auto txn = writer.write(crdt::Capture::update);
    ASSERT_TRUE(txn.text("body").insert(txn, 2, "cd"));
    second = txn.commit();
  }
  const std::string id = doc_id();
  doc_import(id, second);
  // "cd" was inserted after "ab" and cannot be placed without it. Until then neither the text nor
  // the state vector shows it, so a peer that reads the vector will still send what is lacking.
  EXPECT_EQ(note_text(id), "");
  EXPECT_EQ(doc_state_vector(id), Bytes{0});

  // A save and restart in between keeps what waits.
  const std::string restarted = doc_id("restarted");
  doc_import(restarted, *doc_export(id));
  doc_import(restarted, first);
  EXPECT_EQ(note_text(restarted), "abcd");
  const auto sv = decode_state_vector(*doc_state_vector(restarted));
  ASSERT_EQ(sv.size(), 1u);
  // Each character takes one clock: "ab" has 0 and 1, "cd" has 2 and 3. The vector names the next
  // free clock, hence 4 for client 5.
  EXPECT_EQ(sv[0], std::make_pair(std::uint64_t{5}, std::uint64_t{4}));

  // Exporting did not use up the waiting structs; the first document can still complete itself.
  doc_import(id, first);
  EXPECT_EQ(note_text(id), "abcd");
}

}  // namespace
}  // namespace qen::test
