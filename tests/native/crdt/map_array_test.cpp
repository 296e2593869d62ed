// Map and Array through the API: values, nested types, ranges, caller errors,
// and what a deleted nested type leaves behind.
#include <gtest/gtest.h>

#include "test_support.h"

namespace crdt {
namespace {

using test::toHex;

TEST(MapType, setOverwriteRemoveAndReadBack) {
  Doc doc(1);
  auto txn = doc.write();
  Map m = txn.map("m");
  m.set(txn, "b", 1);
  m.set(txn, "a", "x");
  m.set(txn, "b", 2.5);  // overwrite: the first value is deleted, the key keeps its place
  m.set(txn, "bytes", Any::Bytes{1, 2});
  Map nested = m.setMap(txn, "n");
  nested.set(txn, "k", true);
  m.remove(txn, "a");
  m.remove(txn, "missing");
  EXPECT_EQ(m.size(txn), 3u);
  EXPECT_FALSE(m.has(txn, "a"));
  EXPECT_FALSE(m.get(txn, "a").has_value());
  EXPECT_EQ(std::get<Any>(*m.get(txn, "b")), Any(2.5));
  EXPECT_EQ(std::get<Any>(*m.get(txn, "bytes")), Any(Any::Bytes{1, 2}));
  EXPECT_EQ(std::get<Map>(*m.get(txn, "n")), nested);
  EXPECT_EQ(toJson(m.toJson(txn)), R"({"b":2.5,"bytes":{"0":1,"1":2},"n":{"k":true}})");
  txn.commit();
  Doc copy(2);
  ASSERT_TRUE(copy.applyUpdate(doc.encodeStateAsUpdate()));
  auto r = copy.read();
  EXPECT_EQ(toJson(r.map("m").toJson(r)), R"({"b":2.5,"bytes":{"0":1,"1":2},"n":{"k":true}})");
}

TEST(MapType, aRootAskedForUnderAnotherKindIsACallerError) {
  Doc doc(1);
  auto txn = doc.write();
  txn.map("m");
  EXPECT_THROW(txn.text("m"), std::logic_error);
  EXPECT_THROW(doc.write(), std::logic_error) << "one write transaction at a time";
}

TEST(ArrayType, insertRunsNestedTypesAndRangesAcrossItems) {
  Doc doc(1);
  auto txn = doc.write();
  Array a = txn.array("a");
  ASSERT_TRUE(a.insert(txn, 0, {1, 2, Any::Bytes{9}, 3}));  // bytes split the run into three items
  ASSERT_TRUE(a.insert(txn, 2, {"mid"}));
  auto text = a.insertText(txn, 0);
  ASSERT_TRUE(text);
  ASSERT_TRUE(text.value().insert(txn, 0, "t"));
  EXPECT_EQ(a.length(txn), 6u);
  EXPECT_EQ(toJson(a.toJson(txn)), R"(["t",1,2,"mid",{"0":9},3])");
  ASSERT_TRUE(a.remove(txn, 2, 3));  // 2, "mid", bytes: parts of three items
  EXPECT_EQ(toJson(a.toJson(txn)), R"(["t",1,3])");
  EXPECT_EQ(std::get<Any>(*a.get(txn, 2)), Any(3));
  EXPECT_FALSE(a.get(txn, 3).has_value());
  EXPECT_EQ(a.insert(txn, 4, {1}).error().code, ErrorCode::indexOutOfRange);
  EXPECT_EQ(a.remove(txn, 1, 3).error().code, ErrorCode::indexOutOfRange);
  EXPECT_EQ(a.insertMap(txn, 9).error().code, ErrorCode::indexOutOfRange);
  EXPECT_EQ(toJson(a.toJson(txn)), R"(["t",1,3])");
}

// Made by make_vectors.mjs ("nested gc=..."): deleting a map that holds entries and an array.
TEST(ArrayType, deletedNestedTypeLeavesWhatYjsLeaves) {
  struct Row {
    bool gc;
    const char* full;
  };
  const Row rows[] = {
      {true, "010201002101016d016e0100060101010007"},  // the children collapse into one GC struct
      {false,
       "010501002701016d016e01280001000161017d012800010001620177017827000100016c0008000103037d017d027d030101010007"},
  };
  for (const Row& row : rows) {
    Doc doc(1, DocOptions{row.gc, {}});
    {
      auto txn = doc.write();
      Map n = txn.map("m").setMap(txn, "n");
      n.set(txn, "a", 1);
      n.set(txn, "b", "x");
      Array l = n.setArray(txn, "l");
      ASSERT_TRUE(l.insert(txn, 0, {1, 2, 3}));
    }
    auto txn = doc.write(Capture::update);
    txn.map("m").remove(txn, "n");
    EXPECT_EQ(toHex(txn.commit()), "000101010007") << "gc " << row.gc;
    EXPECT_EQ(toHex(doc.encodeStateAsUpdate()), row.full) << "gc " << row.gc;
  }
}

}  // namespace
}  // namespace crdt
