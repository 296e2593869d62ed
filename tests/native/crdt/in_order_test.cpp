// Updates whose structs integrate as they come, without the search for missing structs: the
// engine takes that way exactly for the updates that allow it, and it makes the same document
// as the search does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "access.h"
#include "doc_state.h"
#include "test_support.h"
#include "update_decoder.h"

namespace crdt {
namespace {

using test::fromHex;
using test::toHex;

using Edit = std::function<void(WriteTransaction&)>;

// The update of one transaction of `doc`.
Bytes editOf(Doc& doc, const Edit& edit) {
  auto txn = doc.write(Capture::update);
  edit(txn);
  return txn.commit();
}

Edit typeAt(size_t offset, std::string text) {
  return [offset, text](WriteTransaction& t) { ASSERT_TRUE(t.text("t").insert(t, offset, text)); };
}

bool takesUpdateInOrder(Doc& doc, const Bytes& update) {
  StringPool strings;
  ItemPool items;
  DecodedUpdate decoded = decodeUpdate(update, strings, items);
  return integratesInOrder(Access::state(doc).store, decoded);
}

void applyTaking(Doc& doc, const Bytes& update, StructOrder order) {
  auto txn = doc.write();
  ASSERT_TRUE(applyUpdate(Access::txn(txn), update, UpdateSource::elsewhere, order));
}

struct OrderCase {
  const char* name;
  std::vector<Bytes> held;  // applied first
  Bytes update;
  bool inOrder;
};

void makeOrderCases(std::vector<OrderCase>& cases) {
  // Client 3 types "abc"; client 7, having it, types "X" after the "a".
  Doc three(3);
  Bytes abc = editOf(three, typeAt(0, "abc"));
  Doc seven(7);
  ASSERT_TRUE(seven.applyUpdate(abc));
  Bytes sevenAfterThree = editOf(seven, typeAt(1, "X"));
  // The other way round: client 7 types first, client 3 builds on it.
  Doc firstSeven(7);
  Bytes pqr = editOf(firstSeven, typeAt(0, "pqr"));
  Doc thenThree(3);
  ASSERT_TRUE(thenThree.applyUpdate(pqr));
  Bytes threeAfterSeven = editOf(thenThree, typeAt(2, "Y"));
  // Client 5 types three runs, one transaction each.
  Doc five(5);
  Bytes run1 = editOf(five, typeAt(0, "ab"));
  Bytes run2 = editOf(five, typeAt(2, "cd"));
  Bytes run3 = editOf(five, typeAt(4, "ef"));
  // Client 3 continues its text and deletes some of what it held and some of what it adds.
  Bytes moreAndDeletes = editOf(three, [](WriteTransaction& t) {
    Text text = t.text("t");
    ASSERT_TRUE(text.insert(t, 3, "defgh"));
    ASSERT_TRUE(text.remove(t, 1, 4));
  });
  // Two clients set one map key, unaware of each other.
  Doc mapSeven(7);
  Doc mapThree(3);
  Bytes seven1 = editOf(mapSeven, [](WriteTransaction& t) { t.map("m").set(t, "k", Any(1.0)); });
  Bytes three2 = editOf(mapThree, [](WriteTransaction& t) { t.map("m").set(t, "k", Any(2.0)); });
  // A document of every kind of type, written by one client.
  Doc kinds(5);
  editOf(kinds, [](WriteTransaction& t) {
    ASSERT_TRUE(t.text("t").insert(t, 0, "a long text of more than eight bytes"));
    t.map("m").set(t, "s", Any("v"));
    Map nested = t.map("m").setMap(t, "nested");
    nested.set(t, "n", Any(3.0));
    ASSERT_TRUE(t.array("a").insert(t, 0, {Any(1.0), Any("two")}));
  });
  cases = {
      {"a document of one client, read into an empty one", {}, kinds.encodeStateAsUpdate(), true},
      {"a lower client builds on a higher one", {}, mergeUpdates({pqr, threeAfterSeven}).value(), true},
      {"a higher client builds on a lower one", {}, mergeUpdates({abc, sevenAfterThree}).value(), false},
      {"it builds on a client we hold", {abc}, sevenAfterThree, true},
      {"it builds on a client we lack", {}, sevenAfterThree, false},
      {"it starts past the clock we hold", {}, run2, false},
      {"it repeats clocks we hold", {run1}, five.encodeStateAsUpdate(), false},
      {"it holds a Skip over a gap", {}, mergeUpdates({run1, run3}).value(), false},
      // Client 5's "a" and "b", each at clock 0, in two sections of one update: the second stands.
      {"one client in two sections", {}, fromHex("0201050004010174016101050004010174016200"), false},
      {"it deletes some of what it brings and of what we hold", {abc}, moreAndDeletes, true},
      {"two clients set one map key", {}, mergeUpdates({seven1, three2}).value(), true},
  };
}

// Everything a reader sees of a document, and what an edit after the update writes.
struct Seen {
  std::string full;
  std::string stateVector;
  bool pending;
  std::string text;
  std::string map;
  std::string array;
  std::string nextEdit;
};

Seen seenIn(Doc& doc) {
  Seen seen;
  seen.full = toHex(doc.encodeStateAsUpdate());
  seen.stateVector = toHex(doc.encodeStateVector());
  seen.pending = doc.hasPending();
  {
    auto txn = doc.read();
    seen.text = txn.text("t").toString(txn);
    seen.map = toJson(txn.map("m").toJson(txn));
    seen.array = toJson(txn.array("a").toJson(txn));
  }
  seen.nextEdit = toHex(editOf(doc, [](WriteTransaction& t) {
    Text text = t.text("t");
    ASSERT_TRUE(text.insert(t, text.length(t), "!"));
    ASSERT_TRUE(text.insert(t, 0, "^"));
  }));
  return seen;
}

TEST(InOrder, takenExactlyWhereItMayBeAndMakesWhatTheSearchMakes) {
  std::vector<OrderCase> cases;
  makeOrderCases(cases);
  ASSERT_FALSE(cases.empty());
  for (const OrderCase& c : cases) {
    Doc asTheyCome(9);
    Doc searched(9);
    for (const Bytes& u : c.held) {
      ASSERT_TRUE(asTheyCome.applyUpdate(u)) << c.name;
      ASSERT_TRUE(searched.applyUpdate(u)) << c.name;
    }
    EXPECT_EQ(takesUpdateInOrder(asTheyCome, c.update), c.inOrder) << c.name;
    applyTaking(asTheyCome, c.update, StructOrder::asTheyCome);
    applyTaking(searched, c.update, StructOrder::searched);
    Seen a = seenIn(asTheyCome);
    Seen b = seenIn(searched);
    EXPECT_EQ(a.full, b.full) << c.name;
    EXPECT_EQ(a.stateVector, b.stateVector) << c.name;
    EXPECT_EQ(a.pending, b.pending) << c.name;
    EXPECT_EQ(a.text, b.text) << c.name;
    EXPECT_EQ(a.map, b.map) << c.name;
    EXPECT_EQ(a.array, b.array) << c.name;
    EXPECT_EQ(a.nextEdit, b.nextEdit) << c.name;
  }
}

// The update's own deleted content covers the first part of its delete range: the rest is still
// deleted, not passed over with it.
TEST(InOrder, aDeleteRangeReachingPastTheUpdatesDeletedContentDeletesTheRest) {
  Doc writer(5);
  editOf(writer, typeAt(0, "abcdef"));
  editOf(writer, [](WriteTransaction& t) { ASSERT_TRUE(t.text("t").remove(t, 2, 2)); });
  Bytes full = writer.encodeStateAsUpdate();  // "cd" is deleted content, deleted at (2, 2)
  Bytes deleteE = editOf(writer, [](WriteTransaction& t) { ASSERT_TRUE(t.text("t").remove(t, 2, 1)); });
  auto merged = mergeUpdates({full, deleteE});  // one range, (2, 3)
  ASSERT_TRUE(merged);
  Doc reader(9);
  ASSERT_TRUE(reader.applyUpdate(merged.value()));
  auto txn = reader.read();
  EXPECT_EQ(txn.text("t").toString(txn), "abf");
}

// The long texts of one update share one allocation. Each keeps its own bytes when split,
// trimmed, merged into and collected, and the block goes with the last of them (the sanitizer
// build sees a block freed early or never).
TEST(InOrder, textsReadFromOneUpdateKeepTheirBytesThroughEdits) {
  Doc writer(5);
  std::string model;
  // Typed at the front, each word is a struct of its own.
  for (const char* word : {"third-long-word ", "second-long-word ", "first-long-word "}) {
    editOf(writer, typeAt(0, word));
    model.insert(0, word);
  }
  const Bytes update = writer.encodeStateAsUpdate();
  Doc reader(9);
  ASSERT_TRUE(reader.applyUpdate(update));
  // Splits that leave more than a word's worth on the left and less, a deletion inside a text,
  // and typing merged into the last text.
  editOf(reader, [&](WriteTransaction& t) {
    Text text = t.text("t");
    ASSERT_TRUE(text.insert(t, 10, "XX"));
    ASSERT_TRUE(text.insert(t, 3, "YY"));
    ASSERT_TRUE(text.remove(t, 24, 6));
    ASSERT_TRUE(text.insert(t, text.length(t), "tail"));
  });
  model.insert(10, "XX");
  model.insert(3, "YY");
  model.erase(24, 6);
  model += "tail";
  {
    auto txn = reader.read();
    EXPECT_EQ(txn.text("t").toString(txn), model);
  }
  Doc copy(10);
  ASSERT_TRUE(copy.applyUpdate(reader.encodeStateAsUpdate()));
  {
    auto txn = copy.read();
    EXPECT_EQ(txn.text("t").toString(txn), model);
  }
  // Every text of the block deleted and collected while the document lives on.
  Doc emptied(11);
  ASSERT_TRUE(emptied.applyUpdate(update));
  editOf(emptied, [](WriteTransaction& t) { ASSERT_TRUE(t.text("t").remove(t, 0, t.text("t").length(t))); });
  Doc emptiedCopy(12);
  ASSERT_TRUE(emptiedCopy.applyUpdate(emptied.encodeStateAsUpdate()));
  auto txn = emptiedCopy.read();
  EXPECT_EQ(txn.text("t").toString(txn), "");
  EXPECT_EQ(toHex(emptiedCopy.encodeStateVector()), toHex(writer.encodeStateVector()));
}

}  // namespace
}  // namespace crdt
