// Malformed, truncated and impossible updates: each is refused as a whole
// with a typed error, and the document stays exactly as it was.
#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"

namespace crdt {
namespace {

using test::fromHex;
using test::subdocAfterText;
using test::toHex;

// Vector 1 of yjs-vectors.txt (maps, arrays, binary, text in one update).
const char* vector1 =
    "010701002801016d017301770568656c6c6f2801016d016e017d2a2701016d036172720008000102057d01770374776f787e7c40"
    "60000008010161057d017c402000007701787601016b77017675027d017d0283010c03010203040101740a61f09f988062e4b8ad"
    "6300";

struct HostileCase {
  const char* name;
  std::string hex;
  ErrorCode code;
};

std::string deepAny(int depth) {
  std::string hex = "010101000801016101";  // root "a", one Any item holding...
  for (int i = 0; i < depth; ++i) hex += "7501";
  return hex + "7e00";
}

TEST(Hostile, malformedUpdatesAreRefusedWithoutChangingTheDocument) {
  const HostileCase cases[] = {
      {"empty input", "", ErrorCode::unexpectedEnd},
      {"client id beyond 2^53", "0101ffffffffffffff7f00000000", ErrorCode::integerOutOfRange},
      {"more clients than bytes", "ffff03", ErrorCode::lengthOutOfRange},
      {"more structs than bytes", "01ff0f010000", ErrorCode::lengthOutOfRange},
      {"root name longer than the input", "0101010004017f7400", ErrorCode::lengthOutOfRange},
      {"unknown struct ref 11", "010101000b01016100", ErrorCode::unknownContentRef},
      {"unknown type ref 9", "01010100070101610900", ErrorCode::unknownTypeRef},
      {"unknown any tag", "010101000801016101011000", ErrorCode::unknownAnyTag},
      {"string item of zero length", "01010100040101740000", ErrorCode::zeroLength},
      {"GC struct of zero length", "0101010000000000", ErrorCode::zeroLength},
      {"item that is its own parent", "0101010008000100017d0100", ErrorCode::invalidReference},
      {"origin ahead of the item", "010101008401050162 00", ErrorCode::invalidReference},
      {"string that is not UTF-8", "01010100040101740280ff00", ErrorCode::invalidUtf8},
      {"embed that is not JSON", "0101010005010174027b7b00", ErrorCode::invalidJson},
      {"sub-document with null options after good structs", subdocAfterText("7e"), ErrorCode::missingOptions},
      {"sub-document with undefined options", "010101000901016101677f00", ErrorCode::missingOptions},
      {"sub-document without options waiting for a client we lack", "0101010089050001677e00",
       ErrorCode::missingOptions},
      {"struct ending beyond 2^53",
       "01010105"
       "00ffffffffffffff0f"
       "00",
       ErrorCode::integerOutOfRange},
      {"delete range beyond 2^53", "00010101ffffffffffffff0f02", ErrorCode::integerOutOfRange},
      {"any nested 300 deep", deepAny(300), ErrorCode::nestingTooDeep},
      // Vector 1 whose last string claims one byte more, eating the delete set: nothing lands.
      {"good structs before a broken one",
       std::string(vector1).replace(std::string(vector1).find("0a61f0"), 2, "0b"), ErrorCode::unexpectedEnd},
  };
  for (const HostileCase& c : cases) {
    std::string hex = c.hex;
    std::erase(hex, ' ');
    Doc doc(3);
    {
      auto txn = doc.write();
      ASSERT_TRUE(txn.text("t").insert(txn, 0, "keep"));
    }
    Bytes before = doc.encodeStateAsUpdate();
    auto result = doc.applyUpdate(fromHex(hex));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().code, c.code) << c.name << ": " << result.error().message;
    EXPECT_EQ(doc.encodeStateAsUpdate(), before) << c.name;
    EXPECT_FALSE(doc.hasPending()) << c.name;
  }
}

TEST(Hostile, everyTruncationOfAValidUpdateIsRefused) {
  Bytes full = fromHex(vector1);
  for (size_t n = 0; n < full.size(); ++n) {
    Doc doc(3);
    auto result = doc.applyUpdate(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
    ASSERT_FALSE(result) << "prefix of " << n << " bytes";
    EXPECT_EQ(toHex(doc.encodeStateAsUpdate()), "0000") << "prefix of " << n << " bytes";
  }
  Doc doc(3);
  EXPECT_TRUE(doc.applyUpdate(full));
}

TEST(Hostile, malformedStateVectorsAndMergeInputsAreRefused) {
  Doc doc(3);
  EXPECT_EQ(doc.encodeStateAsUpdate(fromHex("0201")).error().code, ErrorCode::lengthOutOfRange);
  EXPECT_EQ(doc.encodeStateAsUpdate(fromHex("01ffffffffffffffff01")).error().code,
            ErrorCode::integerOutOfRange);
  EXPECT_EQ(mergeUpdates({fromHex(vector1), fromHex("0101")}).error().code, ErrorCode::lengthOutOfRange);
  EXPECT_EQ(mergeUpdates({fromHex(vector1), fromHex(subdocAfterText("7e"))}).error().code,
            ErrorCode::missingOptions);
}

// What only an earlier version let into a document opens from its stored state: the sub-document's
// options read as empty, and its export is one that a peer takes.
TEST(Hostile, aStoredStateHoldingASubDocumentWithoutOptionsOpensWithEmptyOptions) {
  for (const char* options : {"7e", "7f"}) {
    SCOPED_TRACE(options);
    const Bytes stored = fromHex(subdocAfterText(options));
    Doc doc(3);
    ASSERT_TRUE(doc.applyStoredUpdate(stored));
    EXPECT_FALSE(doc.hasPending());
    EXPECT_EQ(toHex(doc.encodeStateVector()), "010102");
    const Bytes exported = doc.encodeStateAsUpdate();
    EXPECT_EQ(toHex(exported), subdocAfterText("7600"));
    Doc peer(4);
    ASSERT_TRUE(peer.applyUpdate(exported));
    auto txn = peer.read();
    EXPECT_EQ(txn.text("t").toString(txn), "x");
    EXPECT_EQ(txn.array("a").length(txn), 1u);
  }
}

// Every countable item of an array or text is in its list: the length, the
// walk and the lookup by index agree.
void expectWalkable(Transaction& txn, Array array, Text text) {
  EXPECT_EQ(array.values(txn).size(), array.length(txn));
  for (size_t i = 0; i < array.length(txn); ++i) EXPECT_TRUE(array.get(txn, i)) << "index " << i;
  EXPECT_EQ(text.toString(txn).size(), text.length(txn));
}

Bytes updateOf(ClientId client, const std::function<void(WriteTransaction&)>& edit) {
  Doc doc(client);
  auto txn = doc.write();
  edit(txn);
  txn.commit();
  return doc.encodeStateAsUpdate();
}

// Two updates of one client whose clocks overlap with different content: the
// rest of the second struct continues the first one's item, wherever its own
// header says it goes.
TEST(Hostile, aRepeatedStructWithOtherContentKeepsLengthsAndListsInStep) {
  struct Case {
    const char* name;
    std::function<void(WriteTransaction&)> first;
    std::function<void(WriteTransaction&)> second;
  };
  const Case cases[] = {
      {"array values over a map entry", [](WriteTransaction& t) { t.map("m").set(t, "k", Any(1.0)); },
       [](WriteTransaction& t) {
         (void)t.array("a").insert(t, 0, {Any(1.0), Any(2.0), Any(3.0)});
       }},
      {"text over an array value", [](WriteTransaction& t) { (void)t.array("a").insert(t, 0, {Any("x")}); },
       [](WriteTransaction& t) { (void)t.text("t").insert(t, 0, "hello"); }},
      {"array values over text", [](WriteTransaction& t) { (void)t.text("t").insert(t, 0, "ab"); },
       [](WriteTransaction& t) {
         (void)t.array("a").insert(t, 0, {Any(1.0), Any(2.0), Any(3.0), Any(4.0)});
       }},
  };
  for (const Case& c : cases) {
    Doc doc(9);
    ASSERT_TRUE(doc.applyUpdate(updateOf(5, c.first))) << c.name;
    ASSERT_TRUE(doc.applyUpdate(updateOf(5, c.second))) << c.name;
    {
      auto txn = doc.read();
      expectWalkable(txn, txn.array("a"), txn.text("t"));
    }
    // Local edits at every end still find their place.
    {
      auto txn = doc.write();
      Array a = txn.array("a");
      EXPECT_TRUE(a.insert(txn, a.length(txn), {Any("end")})) << c.name;
      EXPECT_TRUE(a.remove(txn, 0, a.length(txn))) << c.name;
      Text t = txn.text("t");
      EXPECT_TRUE(t.insert(txn, t.length(txn), "!")) << c.name;
    }
    Doc copy(10);
    ASSERT_TRUE(copy.applyUpdate(doc.encodeStateAsUpdate())) << c.name;
    auto a = doc.read();
    auto b = copy.read();
    EXPECT_EQ(a.array("a").toJson(a), b.array("a").toJson(b)) << c.name;
    EXPECT_EQ(a.text("t").toString(a), b.text("t").toString(b)) << c.name;
    EXPECT_EQ(a.map("m").toJson(a), b.map("m").toJson(b)) << c.name;
  }
}

// Mutants of a small note document found by fuzzing the library: imported
// one after the other, they used to leave a root array one item longer than
// its list.
TEST(Hostile, theNullItemFixturesImportIntoAWalkableDocument) {
  auto first = test::readTreeFile("hostile/null-item-1.bin");
  auto second = test::readTreeFile("hostile/null-item-2.bin");
  ASSERT_TRUE(first && second) << "hostile/null-item-*.bin are missing from " << shared_data::crdtTreeDir();
  Doc doc(9);
  ASSERT_TRUE(doc.applyUpdate(test::bytesOf(*first)));
  ASSERT_TRUE(doc.applyUpdate(test::bytesOf(*second)));
  auto txn = doc.read();
  expectWalkable(txn, txn.array("pages"), txn.text("body"));
  // What Yjs shows for the same two updates, without its phantom third page.
  EXPECT_EQ(toJson(txn.array("pages").toJson(txn)), R"(["a","b"])");
  EXPECT_EQ(toJson(txn.map("tasks").toJson(txn)), R"({"t":"b"})");
  EXPECT_EQ(txn.text("body").toString(txn), "petext \xF0\x9F\x98\x80");
}

// An empty delete range deletes nothing and is not kept: later updates would
// carry it, and Yjs refuses an update that does.
TEST(Hostile, emptyDeleteRangesAreDropped) {
  Doc doc(3);
  {
    auto txn = doc.write();
    ASSERT_TRUE(txn.text("t").insert(txn, 0, "keep"));
  }
  const Bytes before = doc.encodeStateAsUpdate();
  // No structs; deletions of client 3 at (1, 0) and of client 9, which we do not hold, at (2, 0).
  ASSERT_TRUE(doc.applyUpdate(fromHex("00020301010009010200")));
  EXPECT_EQ(doc.encodeStateAsUpdate(), before);
  EXPECT_FALSE(doc.hasPending());
  auto merged = mergeUpdates({before, fromHex("000109010200")});
  auto alone = mergeUpdates({before});
  ASSERT_TRUE(merged && alone);
  EXPECT_EQ(merged.value(), alone.value());
}

// A mutant of yrs's B4 update whose structs make the merge rules walk long
// runs of neighbours: it imports whole, and its export rebuilds the same text.
TEST(Hostile, theSlowImportFixtureImportsIntoAWalkableDocument) {
  auto mutant = test::readDataFile("hostile/slow-import.bin");
  QEN_SKIP_WITHOUT(mutant, "hostile/slow-import.bin");
  Doc doc(9);
  ASSERT_TRUE(doc.applyUpdate(test::bytesOf(*mutant)));
  Doc copy(10);
  ASSERT_TRUE(copy.applyUpdate(doc.encodeStateAsUpdate()));
  auto a = doc.read();
  auto b = copy.read();
  expectWalkable(a, a.array("array"), a.text("text"));
  EXPECT_EQ(a.text("text").length(a), 104852u);
  EXPECT_EQ(a.text("text").toString(a), b.text("text").toString(b));
}

// Found by fuzzing: client 12's clocks 0 and 1 wait for client 11, then an
// update brings the same clocks with other content, which integrate (a GC of
// client 26 waits too). The export carries the held structs, so a replica
// built from it holds everything we hold.
TEST(Hostile, pendingStructsOverHeldClocksLeaveTheHeldOnesInTheExport) {
  const char* updates[] = {
      "01011a010028010000000a00000101046d6574612e2e2e2e2e2e2e2e2e2e2e2e642d342801046d657461046b696e7707636869"
      "6c642d62"
      "a80109017d030101022801046d657461555555555555555555555555046b696e64017365726966440b10016100",
      "01020c00440b100162a80b0101770b4564697465642062792062010b0301041001120165017c",
      "01020c00040104626f647901622801046d657461057469746c6501770b4564697465642062792062010b010401021c000000",
  };
  Doc doc(9);
  for (const char* hex : updates) ASSERT_TRUE(doc.applyUpdate(fromHex(hex)));
  ASSERT_TRUE(doc.hasPending());
  Doc copy(10);
  ASSERT_TRUE(copy.applyUpdate(doc.encodeStateAsUpdate()));
  EXPECT_EQ(toHex(copy.encodeStateVector()), toHex(doc.encodeStateVector()));
  auto a = doc.read();
  auto b = copy.read();
  EXPECT_EQ(b.text("body").toString(b), "b");
  EXPECT_EQ(toJson(b.map("meta").toJson(b)), toJson(a.map("meta").toJson(a)));
}

}  // namespace
}  // namespace crdt
