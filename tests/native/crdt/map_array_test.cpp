// Map and Array through the API: values, nested types, ranges, caller errors,
// what a deleted nested type leaves behind, and reads in place; the guids of new documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace crdt {
namespace {

using test::fromHex;
using test::toHex;

// What one forEach pass lent: each element's plain value address (null for a
// nested type), its string characters' address, and a copy.
struct Lent {
  const Any* plain;
  const char* chars;
  Value value;
};

std::vector<Lent> lentElements(const Transaction& txn, const Array& a) {
  std::vector<Lent> out;
  a.forEach(txn, [&](const ValueView& v) {
    auto s = v.string();
    out.push_back({v.plain(), s ? s->data() : nullptr, v.value()});
  });
  return out;
}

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
       "010501002701016d016e01280001000161017d012800010001620177017827000100016c0008000103037d017d027d0301010"
       "10007"},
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

// Entries deleted before their map become GC structs when the map goes, in the same commit as a GC
// struct that follows them: the three merge into one, left of the structs that commit added.
TEST(MapType, entriesDeletedBeforeTheirMapMergeWithAGCStructAfterThem) {
  Doc doc(1);
  // Client 5: tasks.k a map, its entries a and b deleted; then a GC struct at clock 3, and the map deleted.
  ASSERT_TRUE(
      doc.applyUpdate(fromHex("010305002701057461736b73016b01240005000161017824000500016201790105010102")));
  ASSERT_TRUE(doc.applyUpdate(fromHex("0101050300010105010001")));
  EXPECT_EQ(toHex(doc.encodeStateAsUpdate()), "010205002101057461736b73016b0100030105010004")
      << "as Yjs writes it";
}

// The values of `count` elements from `index` by forEachFrom, and by the whole walk of forEach.
std::vector<Value> rangeFrom(const Transaction& txn, const Array& a, size_t index, size_t count) {
  std::vector<Value> out;
  if (count == 0) return out;
  a.forEachFrom(txn, index, [&](const ValueView& v) {
    out.push_back(v.value());
    return out.size() < count;
  });
  return out;
}

std::vector<Value> rangeOfAll(const Transaction& txn, const Array& a, size_t index, size_t count) {
  std::vector<Value> all = a.values(txn);
  size_t from = std::min(index, all.size());
  return {all.begin() + static_cast<std::ptrdiff_t>(from),
          all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), from + count))};
}

// A ranged walk starts from the position lookups kept, which edits here and updates from another
// replica move: after each edit, ranges read forwards, backwards and across the items' bounds give
// what the whole walk gives.
TEST(ArrayType, rangesFromAnIndexFollowLocalAndRemoteEdits) {
  Doc doc(1);
  Doc peer(2);
  auto sync = [&] {
    ASSERT_TRUE(peer.applyUpdate(doc.encodeStateAsUpdate()));
    ASSERT_TRUE(doc.applyUpdate(peer.encodeStateAsUpdate()));
  };
  auto numbers = [](int from, int count) {
    std::vector<Any> values;
    for (int i = 0; i < count; ++i) values.emplace_back(from + i);
    return values;
  };
  auto local = [&](auto edit) {
    auto txn = doc.write();
    Array a = txn.array("a");
    edit(txn, a);
  };
  auto remote = [&](auto edit) {
    {
      auto txn = peer.write();
      Array a = txn.array("a");
      edit(txn, a);
    }
    ASSERT_TRUE(doc.applyUpdate(peer.encodeStateAsUpdate()));
  };
  const std::pair<const char*, std::function<void()>> edits[] = {
      {"a run appended",
       [&] { local([&](auto& txn, Array& a) { ASSERT_TRUE(a.insert(txn, 0, numbers(0, 40))); }); }},
      {"a run split by an insert",
       [&] { local([&](auto& txn, Array& a) { ASSERT_TRUE(a.insert(txn, 17, {"mid"})); }); }},
      {"a delete inside a run",
       [&] { local([&](auto& txn, Array& a) { ASSERT_TRUE(a.remove(txn, 5, 3)); }); }},
      {"a delete across items",
       [&] { local([&](auto& txn, Array& a) { ASSERT_TRUE(a.remove(txn, 12, 9)); }); }},
      {"a nested type inserted",
       [&] { local([&](auto& txn, Array& a) { ASSERT_TRUE(a.insertMap(txn, 3)); }); }},
      {"synced", sync},
      {"a remote insert before the kept positions",
       [&] { remote([&](auto& txn, Array& a) { ASSERT_TRUE(a.insert(txn, 1, numbers(100, 6))); }); }},
      {"a remote delete across the ranges",
       [&] { remote([&](auto& txn, Array& a) { ASSERT_TRUE(a.remove(txn, 4, 11)); }); }},
      {"concurrent inserts at one index",
       [&] {
         local([&](auto& txn, Array& a) { ASSERT_TRUE(a.insert(txn, 8, numbers(200, 4))); });
         {
           auto txn = peer.write();
           ASSERT_TRUE(txn.array("a").insert(txn, 8, numbers(300, 4)));
         }
         sync();
       }},
      {"everything from the middle on deleted",
       [&] { local([&](auto& txn, Array& a) { ASSERT_TRUE(a.remove(txn, 10, a.length(txn) - 10)); }); }},
  };
  for (const auto& [what, edit] : edits) {
    edit();
    auto txn = doc.read();
    Array a = txn.array("a");
    const size_t length = a.length(txn);
    for (size_t count : {size_t{1}, size_t{3}, size_t{7}}) {
      for (size_t at = 0; at <= length + 1; at += count)
        EXPECT_EQ(rangeFrom(txn, a, at, count), rangeOfAll(txn, a, at, count)) << what << ": at " << at;
      for (size_t at = length + 1; at-- > 0;)
        EXPECT_EQ(rangeFrom(txn, a, at, count), rangeOfAll(txn, a, at, count)) << what << ": back at " << at;
    }
    EXPECT_EQ(rangeFrom(txn, a, 0, length + 5), a.values(txn)) << what;
  }
}

// A copy made for the visitor would sit at one reused address or at a fresh
// one on every pass; stored values keep theirs and differ between elements.
TEST(ReadInPlace, arrayElementsAreLentWhereTheyAreStored) {
  Doc doc(1);
  auto txn = doc.write();
  Array a = txn.array("a");
  ASSERT_TRUE(a.insert(txn, 0, {1, "a stroke long enough to live on the heap", Any::Bytes{7}, "two", 9}));
  Map nested = a.insertMap(txn, 2).value();
  ASSERT_TRUE(a.remove(txn, 5, 1));  // "two": deleted elements are not visited
  const auto first = lentElements(txn, a);
  const auto second = lentElements(txn, a);
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first.size(), a.values(txn).size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].value, a.values(txn)[i]) << i;
    EXPECT_EQ(first[i].plain, second[i].plain) << i;
    EXPECT_EQ(first[i].chars, second[i].chars) << i;
  }
  EXPECT_EQ(first[2].plain, nullptr) << "a nested type is lent as its handle";
  EXPECT_EQ(std::get<Map>(first[2].value), nested);
  EXPECT_NE(first[0].plain, first[1].plain);
  EXPECT_NE(first[1].plain, first[3].plain);
  EXPECT_NE(first[1].chars, nullptr);
  EXPECT_EQ(first[3].value, Value(Any(Any::Bytes{7})));
  EXPECT_EQ(first[0].chars, nullptr) << "a number has no string view";
}

TEST(ReadInPlace, mapEntriesInFirstWriteOrderWithoutRemovedKeys) {
  Doc doc(1);
  auto txn = doc.write();
  Map m = txn.map("m");
  m.set(txn, "b", "first");
  m.set(txn, "a", 1);
  m.setArray(txn, "c");
  m.set(txn, "b", "second");  // overwritten: keeps its place
  m.remove(txn, "a");
  std::vector<std::string> keys;
  std::vector<std::string> texts;
  int arrays = 0;
  m.forEach(txn, [&](std::string_view key, const ValueView& v) {
    keys.emplace_back(key);
    if (auto s = v.string()) texts.emplace_back(*s);
    if (v.array()) ++arrays;
    EXPECT_FALSE(v.map() || v.text());
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(texts, (std::vector<std::string>{"second"}));
  EXPECT_EQ(arrays, 1);
}

// Another writer's ContentJSON (ref 2) keeps its text; the visitor gets the parsed value.
TEST(ReadInPlace, jsonContentFromAnotherWriterIsParsedForTheCall) {
  // One struct on root array "a": two JSON items, {"k":1} and "s".
  Doc doc(2);
  ASSERT_TRUE(doc.applyUpdate(fromHex("010101000201016102077b226b223a317d0322732200")));
  auto txn = doc.read();
  std::vector<std::string> seen;
  txn.array("a").forEach(txn, [&](const ValueView& v) { seen.push_back(toJson(*v.plain())); });
  EXPECT_EQ(seen, (std::vector<std::string>{R"({"k":1})", R"("s")"}));
  EXPECT_EQ(toHex(doc.encodeStateAsUpdate()), "010101000201016102077b226b223a317d0322732200");
}

TEST(ReadInPlace, textChunksJoinToThePlainText) {
  Doc doc(1);
  auto txn = doc.write();
  Text t = txn.text("t");
  ASSERT_TRUE(t.insert(txn, 0, "hello world"));
  ASSERT_TRUE(t.insert(txn, 5, ", \xE4\xB8\xAD"));
  ASSERT_TRUE(t.remove(txn, 0, 1));
  std::vector<std::string> chunks;
  t.forEachChunk(txn, [&](std::string_view c) { chunks.emplace_back(c); });
  EXPECT_EQ(chunks, (std::vector<std::string>{"ello", ", \xE4\xB8\xAD", " world"}));
  std::string joined;
  for (const auto& c : chunks) joined += c;
  EXPECT_EQ(joined, t.toString(txn));
}

// A document made without a guid gets a fresh version-4-shaped one: 32 hex digits in the 8-4-4-4-12
// groups, never the same as another document's, on this thread or on another.
TEST(DocGuid, everyDocumentMadeWithoutOneGetsItsOwn) {
  const auto guidsOfDocs = [](int count) {
    std::vector<std::string> guids;
    for (int i = 0; i < count; ++i) guids.push_back(Doc().guid());
    return guids;
  };
  std::vector<std::string> guids = guidsOfDocs(2000);
  std::vector<std::string> others;
  std::thread([&] { others = guidsOfDocs(2000); }).join();
  guids.insert(guids.end(), others.begin(), others.end());
  for (const std::string& guid : guids) {
    ASSERT_EQ(guid.size(), 36u) << guid;
    for (size_t i = 0; i < guid.size(); ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      ASSERT_EQ(guid[i] == '-', dash) << guid;
      if (!dash) {
        ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(guid[i])) && !std::isupper(guid[i])) << guid;
      }
    }
  }
  std::sort(guids.begin(), guids.end());
  EXPECT_EQ(std::adjacent_find(guids.begin(), guids.end()), guids.end());
}

}  // namespace
}  // namespace crdt
