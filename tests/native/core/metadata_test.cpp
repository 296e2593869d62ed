// Title, colour, order, favourite, archive and trash fields of meta.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "note/doc_store.h"

namespace qen::test {
namespace {

using namespace qen::api;

// Drives the metadata setters, the single getters and the two bulk reads of the store, each test
// on documents it names through doc_id. Values are checked through the API and, where the stored
// form matters, in the meta map of a replica. Foreign values are written by edit_as_peer, past the
// setters. The bulk reads are compared with the single getters, so the two sides have to change
// together.
TEST(Metadata, FreshDocumentDefaults) {
  const std::string id = doc_id();
  create_doc(id, "note", 500);
  EXPECT_EQ(doc_title(id), "");
  EXPECT_EQ(doc_color(id), std::nullopt);
  EXPECT_EQ(doc_order(id), 500);
  EXPECT_FALSE(is_favorite(id));
  EXPECT_FALSE(is_archived(id));
  EXPECT_FALSE(is_trashed(id));
  EXPECT_EQ(doc_trashed_ms(id), 0);
  EXPECT_EQ(doc_updated_ms(id), 500);
}

TEST(Metadata, TrashAndRestore) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  // The fraction is cut off, not rounded: 1234.9 is kept as 1234 in both the trash stamp and the
  // update stamp.
  trash_doc(id, 1234.9);
  EXPECT_TRUE(is_trashed(id));
  EXPECT_EQ(doc_trashed_ms(id), 1234);
  EXPECT_EQ(doc_updated_ms(id), 1234);
  {
    auto doc = replica_of(id);
    auto txn = doc->read();
    EXPECT_EQ(plain_value(txn, txn.map("meta"), "deleted_from"), crdt::Any("lists"));
    EXPECT_EQ(plain_value(txn, txn.map("meta"), "trashed_ms"), crdt::Any(1234.0));
  }
  // Trashing again is not ignored: the later time replaces the first stamp.
  trash_doc(id, 2000);
  EXPECT_EQ(doc_trashed_ms(id), 2000);
  restore_doc(id, 3000);
  EXPECT_FALSE(is_trashed(id));
  EXPECT_EQ(doc_trashed_ms(id), 0);
  EXPECT_EQ(doc_updated_ms(id), 3000);
  auto doc = replica_of(id);
  auto txn = doc->read();
  // Restore has to remove the keys. Writing 0 would not do, since a numeric stamp of 0 still
  // counts as trashed (see ForeignValueKinds).
  EXPECT_FALSE(txn.map("meta").has(txn, "trashed_ms"));
  EXPECT_FALSE(txn.map("meta").has(txn, "deleted_from"));
}

TEST(Metadata, RestoreOfAnUntrashedDocumentOnlyTouches) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  archive_doc(id, 2);
  restore_doc(id, 9);
  EXPECT_EQ(doc_updated_ms(id), 9);
  EXPECT_TRUE(is_archived(id));
  auto doc = replica_of(id);
  auto txn = doc->read();
  // The exact count catches any entry that restore might leave behind, such as trash fields with
  // empty values.
  EXPECT_EQ(txn.map("meta").size(txn), 8u);
}

TEST(Metadata, ArchiveAndTrashAreIndependent) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  archive_doc(id, 2);
  trash_doc(id, 3);
  EXPECT_TRUE(is_archived(id));
  EXPECT_TRUE(is_trashed(id));
  unarchive_doc(id, 4);
  EXPECT_FALSE(is_archived(id));
  EXPECT_TRUE(is_trashed(id));
  auto doc = replica_of(id);
  auto txn = doc->read();
  // Unarchiving writes false and keeps the key, unlike restore, which removes its keys.
  EXPECT_EQ(plain_value(txn, txn.map("meta"), "archived"), crdt::Any(false));
}

TEST(Metadata, SettersStoreValuesUnchanged) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  set_doc_color(id, "", 2);
  // An empty colour is a value of its own, distinct from the nullopt of a document whose colour
  // was never set.
  EXPECT_EQ(doc_color(id), "");
  set_doc_color(id, " #AbC ", 3);
  EXPECT_EQ(doc_color(id), " #AbC ");
  // The order keeps its fraction, whereas a trash time loses it.
  set_doc_order(id, 2.5, 4);
  EXPECT_EQ(doc_order(id), 2.5);
  set_doc_title(id, "  Caf\xC3\xA9 ", 5);
  EXPECT_EQ(doc_title(id), "  Caf\xC3\xA9 ");
  EXPECT_EQ(doc_updated_ms(id), 5);
}

TEST(Metadata, EverySetterWritesAndTouchesEvenWhenUnchanged) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  set_favorite(id, true, 10);
  // The clocks are taken between two equal calls, so their growth shows that the second call wrote
  // to the document although the flag stayed true.
  const auto clocks = clock_sum(id);
  set_favorite(id, true, 20);
  EXPECT_GT(clock_sum(id), clocks);
  EXPECT_EQ(doc_updated_ms(id), 20);
  EXPECT_TRUE(is_favorite(id));
}

// Values written by another device in kinds the reader does not expect.
TEST(Metadata, ForeignValueKinds) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    crdt::Map meta = txn.map("meta");
    // The presence of a number decides, not its size: a stamp of 0 means trashed, with 0 as its
    // time.
    meta.set(txn, "trashed_ms", crdt::Any(0.0));
    meta.set(txn, "order", crdt::Any::bigint(7));
    meta.set(txn, "title", crdt::Any(5.0));
    // The text "true" is not converted to a boolean; a value of the wrong type reads as the
    // default.
    meta.set(txn, "favorite", crdt::Any("true"));
    meta.set(txn, "color", crdt::Any(true));
  });
  EXPECT_TRUE(is_trashed(id));
  EXPECT_EQ(doc_trashed_ms(id), 0);
  EXPECT_EQ(doc_order(id), 7.0);
  EXPECT_EQ(doc_title(id), "");
  EXPECT_FALSE(is_favorite(id));
  EXPECT_EQ(doc_color(id), std::nullopt);

  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    crdt::Map meta = txn.map("meta");
    // This replaces the numeric stamp with text, which no longer counts as trashed.
    meta.set(txn, "trashed_ms", crdt::Any("yesterday"));
    // Far beyond 2^53, where doubles stop holding every integer, but this one has an exact double,
    // so the comparison with -9e18 can be strict.
    meta.set(txn, "updated_ms", crdt::Any::bigint(-9'000'000'000'000'000'000));
  });
  EXPECT_FALSE(is_trashed(id));
  EXPECT_EQ(doc_trashed_ms(id), 0);
  EXPECT_EQ(doc_updated_ms(id), -9e18);
}

TEST(Metadata, MissingIdGivesDefaultsAndSettersMakeNothing) {
  const std::string id = doc_id();
  EXPECT_EQ(doc_title(id), "");
  EXPECT_EQ(doc_color(id), std::nullopt);
  EXPECT_EQ(doc_order(id), 0);
  EXPECT_FALSE(is_favorite(id));
  EXPECT_FALSE(is_archived(id));
  EXPECT_FALSE(is_trashed(id));
  EXPECT_EQ(doc_trashed_ms(id), 0);
  EXPECT_EQ(doc_updated_ms(id), 0);
  // A setter must not create the document it fails to find, or a late edit could bring an empty
  // one into being under that id.
  set_doc_title(id, "x", 1);
  set_doc_color(id, "x", 1);
  set_doc_order(id, 1, 1);
  set_favorite(id, true, 1);
  archive_doc(id, 1);
  unarchive_doc(id, 1);
  trash_doc(id, 1);
  restore_doc(id, 1);
  EXPECT_FALSE(doc_exists(id));
}

// A number as the core writes it, read without the system's locale (which may write 0,3).
double number_in(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both conditions are needed: from_chars stops quietly at the first character it cannot use, so
  // "0.3x" would otherwise pass as 0.3.
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

// The bulk read of every head gives what the single reads give, for each kind of value.
TEST(Metadata, HeadsAgreeWithTheSingleReads) {
  const std::string plain = doc_id("plain");
  create_doc(plain, "note", 500);
  const std::string styled = doc_id("styled");
  create_doc(styled, "sketchpad", 1);
  set_doc_title(styled, "two\nlines", 2);
  set_doc_color(styled, "#aabbcc", 3);
  // The sum is 0.30000000000000004 as a double. Written with too few digits it would read back as
  // 0.3 and fail the exact comparison below.
  set_doc_order(styled, 0.1 + 0.2, 4);
  set_favorite(styled, true, 5);
  archive_doc(styled, 6);
  const std::string binned = doc_id("binned");
  create_doc(binned, "tasklist", 1);
  trash_doc(binned, 7);
  const std::string foreign = doc_id("foreign");
  create_doc(foreign, "note", 1);
  edit_as_peer(foreign, [](crdt::WriteTransaction& txn) {
    crdt::Map meta = txn.map("meta");
    // A kind the core does not know reads as no kind, which the bulk row shows as an empty string.
    meta.set(txn, "kind", crdt::Any("spreadsheet"));
    meta.set(txn, "updated_ms", crdt::Any::bigint(-9'000'000'000'000'000'000));
  });

  const TextList heads = doc_heads();
  // The list is flat, nine strings to a document with the id first. Only the multiple is checked,
  // so further documents in the store do no harm.
  ASSERT_EQ(heads.size() % 9, 0u);
  for (const std::string& id : {plain, styled, binned, foreign}) {
    SCOPED_TRACE(id);
    const auto row = std::find(heads.begin(), heads.end(), id);
    ASSERT_NE(row, heads.end());
    // The search runs over every column, so a hit must also fall on a row's start: index 18 begins
    // the third row, while 20 would be a title that equals the id.
    ASSERT_EQ((row - heads.begin()) % 9, 0);
    EXPECT_EQ(row[1], doc_kind(id).value_or(""));
    EXPECT_EQ(row[2], doc_title(id));
    EXPECT_EQ(row[3], doc_color(id).value_or(""));
    EXPECT_EQ(row[4], is_favorite(id) ? "1" : "0");
    EXPECT_EQ(row[5], is_archived(id) ? "1" : "0");
    EXPECT_EQ(row[6], is_trashed(id) ? "1" : "0");
    EXPECT_EQ(number_in(row[7]), doc_updated_ms(id));
    EXPECT_EQ(number_in(row[8]), doc_order(id));
  }
  // What the table covers: each value away from its default somewhere.
  const auto row_of = [&](const std::string& id) { return std::find(heads.begin(), heads.end(), id); };
  // Agreement alone would also hold if both reads gave defaults, hence these fixed values.
  EXPECT_EQ(row_of(foreign)[1], "");
  EXPECT_EQ(row_of(styled)[2], "two\nlines");
  EXPECT_EQ(row_of(styled)[4], "1");
  EXPECT_EQ(row_of(styled)[5], "1");
  EXPECT_EQ(row_of(binned)[6], "1");
  EXPECT_EQ(number_in(row_of(styled)[8]), 0.1 + 0.2);
}

// A document's place in the tree as doc_tree_heads packs it.
struct TreeHead {
  std::string id;
  std::string kind;
  bool archived = false;
  bool trashed = false;
  // Child ids in stored order; an id may belong to no document.
  std::vector<std::string> children;
};

// Each record is id, kind, one flag byte, a child count and the child ids, with texts preceded by
// their length. The EXPECT checks do not stop the function, so every read is also bounded by the
// buffer's end.
std::vector<TreeHead> unpack_tree_heads(const Bytes& packed) {
  std::size_t at = 0;
  const auto number = [&] {
    EXPECT_LE(at + 4, packed.size());
    std::uint32_t value = 0;
    // Lowest byte first: 2C 01 00 00 gives 44 + 256 = 300.
    for (int i = 0; i < 4 && at < packed.size(); ++i) value |= std::uint32_t(packed[at++]) << (8 * i);
    return value;
  };
  const auto text = [&] {
    const std::uint32_t length = number();
    EXPECT_LE(at + length, packed.size());
    // Both ends are clamped, so a length that is too large yields a shorter text instead of
    // iterators past the buffer.
    std::string out(packed.begin() + std::ptrdiff_t(std::min<std::size_t>(at, packed.size())),
                    packed.begin() + std::ptrdiff_t(std::min<std::size_t>(at + length, packed.size())));
    // Advances by the stated length even if it was clamped; that puts the position past the end
    // and finishes the outer loop.
    at += length;
    return out;
  };
  std::vector<TreeHead> heads;
  while (at < packed.size()) {
    TreeHead head;
    head.id = text();
    head.kind = text();
    // A missing flag byte becomes 0xff, whose upper bits make the next check fail.
    const std::uint8_t flags = at < packed.size() ? packed[at++] : 0xff;
    EXPECT_EQ(flags & ~3, 0) << head.id;
    head.archived = flags & 1;
    head.trashed = flags & 2;
    // A child takes at least its four length bytes, so the bound cuts no valid list short, yet it
    // ends the loop early on an absurd count.
    for (std::uint32_t n = number(); n > 0 && at < packed.size(); --n) head.children.push_back(text());
    heads.push_back(std::move(head));
  }
  return heads;
}

bool parked_in_process(const std::string& id) {
  // Looks at the store's entry under its lock, since a read through the API could itself decode
  // the document.
  return doc_store::DocStore::process().locked(
      [&](doc_store::DocStore::Entries& entries) { return entries.at(id).doc == nullptr; });
}

// The tree heads of every document give, in the order of the ids, what the single reads give, and read a
// parked document's without decoding it.
TEST(Metadata, TreeHeadsAgreeWithTheSingleReads) {
  const std::string shelf = doc_id("shelf");
  create_doc(shelf, "folder", 1);
  const std::string plain = doc_id("plain");
  create_doc(plain, "note", 1);
  const std::string binned = doc_id("binned");
  create_doc(binned, "tasklist", 1);
  trash_doc(binned, 2);
  const std::string stored = doc_id("stored");
  create_doc(stored, "sketchpad", 1);
  archive_doc(stored, 3);
  trash_doc(stored, 4);
  folder_add_child(shelf, plain, 5);
  folder_add_child(shelf, binned, 6);
  // This child never had a document; the heads must list it all the same, as they do the trashed
  // one.
  folder_add_child(shelf, "gone-long-ago", 7);
  const std::string foreign = doc_id("foreign");
  create_doc(foreign, "note", 1);
  edit_as_peer(foreign, [](crdt::WriteTransaction& txn) {
    txn.map("meta").set(txn, "kind", crdt::Any("spreadsheet"));
  });
  // A folder read in from its bytes and summary stays parked until it is used.
  const std::string kept = doc_id("kept");
  const Bytes shelfBytes = *doc_export(shelf);
  ASSERT_TRUE(doc_import_summarized(kept, *doc_summary(shelf), shelfBytes));
  ASSERT_TRUE(parked_in_process(kept));

  const std::vector<TreeHead> heads = unpack_tree_heads(doc_tree_heads());
  std::vector<std::string> ids;
  for (const TreeHead& head : heads) ids.push_back(head.id);
  EXPECT_EQ(ids, list_doc_ids());
  // Has to come before the loop below, whose single reads use the document and may unpark it.
  EXPECT_TRUE(parked_in_process(kept)) << "read without decoding";
  for (const TreeHead& head : heads) {
    SCOPED_TRACE(head.id);
    EXPECT_EQ(head.kind, doc_kind(head.id).value_or(""));
    EXPECT_EQ(head.archived, is_archived(head.id));
    EXPECT_EQ(head.trashed, is_trashed(head.id));
    EXPECT_EQ(head.children, folder_children(head.id));
  }
  // What the table covers: each value away from its default somewhere.
  const auto head_of = [&](const std::string& id) {
    return *std::find_if(heads.begin(), heads.end(), [&](const TreeHead& head) { return head.id == id; });
  };
  EXPECT_EQ(head_of(shelf).children, (std::vector<std::string>{plain, binned, "gone-long-ago"}));
  // The parked copy was made from the shelf's bytes, so its children must match although they were
  // read without decoding.
  EXPECT_EQ(head_of(kept).children, head_of(shelf).children);
  EXPECT_EQ(head_of(kept).kind, "folder");
  EXPECT_EQ(head_of(foreign).kind, "");
  EXPECT_TRUE(head_of(binned).trashed);
  EXPECT_FALSE(head_of(binned).archived);
  EXPECT_TRUE(head_of(stored).archived && head_of(stored).trashed);
}

}  // namespace
}  // namespace qen::test
