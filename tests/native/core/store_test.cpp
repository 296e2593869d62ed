// The store's own operations, the time rule of every setter, and creation.
#include <algorithm>
#include <cmath>
#include <limits>

#include "api_fixture.h"

namespace qen::test {
namespace {

using namespace qen::api;

// Searches the whole listing, so callers depend neither on its order nor on which other documents
// the store holds.
bool listed(const std::string& id) {
  const auto ids = list_doc_ids();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(Store, MissingIdsAreAbsentAndRemovingThemDoesNothing) {
  const std::string id = doc_id();
  EXPECT_FALSE(doc_exists(id));
  doc_remove(id);
  EXPECT_FALSE(doc_exists(id));
  EXPECT_FALSE(listed(id));
}

TEST(Store, IdsAreExactBytesAndTheEmptyIdIsOrdinary) {
  // The two ids differ only in letter case, so a store that folded case would let the second
  // creation replace the first and both would read as "folder".
  const std::string lower = doc_id("-abc");
  const std::string upper = doc_id("-ABC");
  create_doc(lower, "note", 1);
  create_doc(upper, "folder", 2);
  EXPECT_EQ(doc_kind(lower), "note");
  EXPECT_EQ(doc_kind(upper), "folder");

  create_doc("", "tasklist", 3);
  EXPECT_TRUE(doc_exists(""));
  EXPECT_TRUE(listed(""));
  EXPECT_EQ(doc_kind(""), "tasklist");
  EXPECT_TRUE(doc_export("").has_value());
  doc_remove("");
  EXPECT_FALSE(doc_exists(""));
  EXPECT_FALSE(listed(""));
}

TEST(Store, ListingIsStableWhileNothingIsAddedOrRemoved) {
  for (int i = 0; i < 50; ++i) create_doc(doc_id(std::to_string(i)), "note", i);
  // No particular order is expected, only the same one from two calls in a row. The fifty ids are
  // then looked up one by one, so other documents in the listing do no harm.
  const auto first = list_doc_ids();
  EXPECT_EQ(list_doc_ids(), first);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(listed(doc_id(std::to_string(i))));
}

TEST(Store, RemovedDocumentIsGoneForReadersAndSetters) {
  const std::string id = doc_id();
  create_doc(id, "note", 10);
  note_set_text(id, "hello", 11);
  doc_remove(id);
  EXPECT_FALSE(doc_exists(id));
  EXPECT_FALSE(listed(id));
  EXPECT_EQ(note_text(id), "");
  EXPECT_EQ(doc_title(id), "");
  EXPECT_FALSE(doc_export(id).has_value());
  // Both setters run on an id that did exist a moment ago; neither may bring the document back.
  set_doc_title(id, "back?", 12);
  note_set_text(id, "again", 12);
  EXPECT_FALSE(doc_exists(id));
}

struct TimeCase {
  // Serves both as the suffix that keeps the ids of the cases apart and as the message of a failed
  // check.
  const char* why;
  double now;
  std::int64_t stored;
};

// The stored integer is read from the document itself, so the bounds show
// exactly (a double result could not tell 2^63-1 from 2^63).
TEST(Store, TimesAreTruncatedAndSaturatedOnceAndStoredAsIntegers) {
  // The two fractions show that the cut goes towards zero: -1234.9 gives -1234, where rounding
  // down would give -1235. NaN has no integer value and becomes 0, and times beyond the 64-bit
  // range stop at its ends.
  const TimeCase cases[] = {
      {"NaN", std::nan(""), 0},
      {"far future", 1e300, std::numeric_limits<std::int64_t>::max()},
      {"far past", -1e300, std::numeric_limits<std::int64_t>::min()},
      {"fraction", 1234.9, 1234},
      {"negative fraction", -1234.9, -1234},
  };
  for (const auto& c : cases) {
    const std::string id = doc_id(c.why);
    create_doc(id, "note", 0);
    set_doc_title(id, "t", c.now);
    auto doc = replica_of(id);
    auto txn = doc->read();
    const crdt::Any updated = plain_value(txn, txn.map("meta"), "updated_ms");
    // The bound is 2^53-1, up to which a double holds every integer exactly. 1234 is therefore
    // expected as a number, while the two saturated values lie outside and are expected as bigint,
    // which keeps all their digits.
    if (c.stored >= -9'007'199'254'740'991 && c.stored <= 9'007'199'254'740'991) {
      ASSERT_EQ(updated.kind(), crdt::Any::Kind::number) << c.why;
      EXPECT_EQ(updated.asNumber(), static_cast<double>(c.stored)) << c.why;
    } else {
      ASSERT_EQ(updated.kind(), crdt::Any::Kind::bigint) << c.why;
      EXPECT_EQ(updated.asBigInt(), c.stored) << c.why;
    }
    // This read gives a double, so the expected integer is converted too: 2^63-1 rounds to 2^63 on
    // both sides and they compare equal.
    EXPECT_EQ(doc_updated_ms(id), static_cast<double>(c.stored)) << c.why;
  }
}

TEST(Create, UnknownKindTextsMakeNotes) {
  // Matching is exact: a capital letter, a plural, a leading space or an empty text is enough to
  // miss a kind and fall back to "note".
  const std::pair<const char*, const char*> cases[] = {
      {"note", "note"},           {"tasklist", "tasklist"},
      {"sketchpad", "sketchpad"}, {"flashcards", "flashcards"},
      {"folder", "folder"},       {"Note", "note"},
      {"notes", "note"},          {"", "note"},
      {" folder", "note"},
  };
  for (const auto& [kind, expected] : cases) {
    const std::string id = doc_id(kind);
    create_doc(id, kind, 5);
    EXPECT_EQ(doc_kind(id), expected) << '"' << kind << '"';
  }
}

// What other devices read: exactly these eight fields with these value kinds.
TEST(Create, WritesTheEightFieldsWithTheirValueKinds) {
  const std::string id = doc_id();
  create_doc(id, "sketchpad", 1234.9);
  auto doc = replica_of(id);
  auto txn = doc->read();
  crdt::Map meta = txn.map("meta");
  EXPECT_EQ(meta.size(txn), 8u);
  using Kind = crdt::Any::Kind;
  EXPECT_EQ(plain_value(txn, meta, "id"), crdt::Any(id));
  EXPECT_EQ(plain_value(txn, meta, "kind"), crdt::Any("sketchpad"));
  EXPECT_EQ(plain_value(txn, meta, "title"), crdt::Any(""));
  // The creation time is cut to whole milliseconds and then used for three fields, so a new
  // document's order starts as its creation time: 1234.9 gives 1234 in each.
  EXPECT_EQ(plain_value(txn, meta, "created_ms"), crdt::Any(1234.0));
  EXPECT_EQ(plain_value(txn, meta, "updated_ms"), crdt::Any(1234.0));
  EXPECT_EQ(plain_value(txn, meta, "order"), crdt::Any(1234.0));
  EXPECT_EQ(plain_value(txn, meta, "favorite").kind(), Kind::boolean);
  EXPECT_FALSE(plain_value(txn, meta, "favorite").asBool());
  EXPECT_EQ(plain_value(txn, meta, "archived").kind(), Kind::boolean);
  EXPECT_FALSE(plain_value(txn, meta, "archived").asBool());
  // One clock per field, all written by this store's client in one change.
  const auto sv = decode_state_vector(doc_state_vector(id).value());
  ASSERT_EQ(sv.size(), 1u);
  EXPECT_EQ(sv[0].second, 8u);
}

TEST(Create, NaNTimeGivesZeros) {
  const std::string id = doc_id();
  create_doc(id, "note", std::nan(""));
  EXPECT_EQ(doc_updated_ms(id), 0);
  EXPECT_EQ(doc_order(id), 0);
  auto doc = replica_of(id);
  auto txn = doc->read();
  EXPECT_EQ(plain_value(txn, txn.map("meta"), "created_ms"), crdt::Any(0.0));
}

TEST(Create, ReplacesAnExistingDocumentWhole) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  note_set_text(id, "old body", 2);
  set_doc_title(id, "old", 3);
  // The second creation uses the same id without a removal in between, and nothing of the first
  // document may show through, neither its body nor its title.
  create_doc(id, "folder", 4);
  EXPECT_EQ(note_text(id), "");
  EXPECT_EQ(doc_title(id), "");
  EXPECT_EQ(doc_kind(id), "folder");
  auto doc = replica_of(id);
  auto txn = doc->read();
  EXPECT_EQ(txn.text("body").toString(txn), "");
  EXPECT_EQ(txn.map("meta").size(txn), 8u);
  // Eight is the count of a document just created. Had the new fields been written on top of the
  // old history, the earlier writes would still count and the sum would be higher.
  EXPECT_EQ(clock_sum(id), 8u);
}

TEST(DocKind, OnlyTheFiveCanonicalTextsAreKinds) {
  const std::string bare = doc_id("bare");
  // No kind was ever written under this id, and the read reports that as nullopt; the fallback to
  // "note" belongs to creation alone.
  doc_import(bare, Bytes{});
  EXPECT_EQ(doc_kind(bare), std::nullopt);

  const std::string odd = doc_id("odd");
  create_doc(odd, "note", 1);
  // First a value that is not a text, then a text that is not one of the five: the reader must
  // turn down both, since a peer can store either.
  edit_as_peer(odd, [](crdt::WriteTransaction& txn) { txn.map("meta").set(txn, "kind", crdt::Any(3.0)); });
  EXPECT_EQ(doc_kind(odd), std::nullopt);
  edit_as_peer(odd,
               [](crdt::WriteTransaction& txn) { txn.map("meta").set(txn, "kind", crdt::Any("journal")); });
  EXPECT_EQ(doc_kind(odd), std::nullopt);
}

TEST(DocKind, SetKindIgnoresUnknownTextsAndTouchesOtherwise) {
  const std::string id = doc_id();
  create_doc(id, "note", 100);
  // The document is already a note, so its kind alone could not tell an ignored call from a
  // fallback to "note". The time staying at 100 shows that nothing was written.
  set_doc_kind(id, "Folder", 200);
  EXPECT_EQ(doc_kind(id), "note");
  EXPECT_EQ(doc_updated_ms(id), 100);
  set_doc_kind(id, "folder", 300);
  EXPECT_EQ(doc_kind(id), "folder");
  EXPECT_EQ(doc_updated_ms(id), 300);
  set_doc_kind(doc_id("missing"), "folder", 400);
  EXPECT_FALSE(doc_exists(doc_id("missing")));
}

}  // namespace
}  // namespace qen::test
