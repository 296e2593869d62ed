// Byte-for-byte agreement with the vectors printed by yjs 13.6.33 (lib0 0.2.120).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib0_encoding.h"
#include "test_support.h"

namespace crdt {
namespace {

using test::fromHex;
using test::toHex;

// The text after `label` on the next line of the vectors.
std::string lineAfter(const std::string& vectors, const std::string& label) {
  size_t at = vectors.find(label);
  if (at == std::string::npos) return {};
  size_t start = vectors.find('\n', at) + 1;
  return vectors.substr(start, vectors.find('\n', start) - start);
}

// Vector 1: maps, nested arrays, anys, binary and a non-BMP string, one transaction.
TEST(Golden, vector1BuiltThroughTheApiMatchesYjs) {
  auto vectors = test::readTreeFile("vectors/yjs-vectors.txt");
  ASSERT_TRUE(vectors) << "vectors/yjs-vectors.txt is missing from " << shared_data::crdtTreeDir();
  Doc doc(1);
  {
    auto txn = doc.write();
    Map m = txn.map("m");
    m.set(txn, "s", "hello");
    m.set(txn, "n", 42);
    Array arr = m.setArray(txn, "arr");
    ASSERT_TRUE(arr.insert(txn, 0, {1, "two", true, nullptr, 3.5}));
    Array a = txn.array("a");
    ASSERT_TRUE(a.insert(txn, 0, {1, 2.5, "x", Any::Map{{"k", "v"}}, Any::Array{1, 2}, Any::Bytes{1, 2, 3}}));
    ASSERT_TRUE(txn.text("t").insert(txn, 0,
                                     "a\xF0\x9F\x98\x80"
                                     "b\xE4\xB8\xAD"
                                     "c"));
  }
  EXPECT_EQ(toHex(doc.encodeStateAsUpdate()), lineAfter(*vectors, "update v1 (106 bytes):"));
  EXPECT_EQ(toHex(doc.encodeStateVector()), "010114");
}

class GoldenVectors : public ::testing::Test {
 protected:
  void SetUp() override {
    auto text = test::readTreeFile("vectors/yjs-vectors.txt");
    ASSERT_TRUE(text) << "vectors/yjs-vectors.txt is missing from " << shared_data::crdtTreeDir();
    vectors = *text;
  }
  // Hex after `label` on the same line.
  std::string hexAfter(const std::string& label) const {
    size_t at = vectors.find(label);
    if (at == std::string::npos) return {};
    size_t start = vectors.find_first_not_of(' ', at + label.size());
    return vectors.substr(start, vectors.find_first_of(" \n", start) - start);
  }
  std::string vectors;
};

std::string fullState(Doc& doc) { return toHex(doc.encodeStateAsUpdate()); }
std::string goldenText(Doc& doc, const char* name = "t") {
  auto txn = doc.read();
  return txn.text(name).toString(txn);
}

// Vector 2: a JS peer's deletions and bold format, received by a doc that has vector 1.
// Receiving the same deletions splits and collects exactly as the writer did.
TEST_F(GoldenVectors, vector2ReceivedGivesTheWritersStateAndDiff) {
  Doc doc(2);
  ASSERT_TRUE(doc.applyUpdate(fromHex(lineAfter(vectors, "update v1 (106 bytes):"))));
  Bytes diff = fromHex(lineAfter(vectors, "diff vs state vector of vector 1 (41 bytes):"));
  ASSERT_TRUE(doc.applyUpdate(diff));
  EXPECT_EQ(fullState(doc), lineAfter(vectors, "full update of doc2 (149 bytes):"));
  EXPECT_EQ(toHex(doc.encodeStateVector()), "0202020114");
  auto sinceVector1 = doc.encodeStateAsUpdate(fromHex("010114"));
  ASSERT_TRUE(sinceVector1);
  EXPECT_EQ(toHex(sinceVector1.value()), toHex(diff));
  auto txn = doc.read();
  EXPECT_EQ(txn.text("t").toString(txn),
            "ab\xE4\xB8\xAD"
            "c");
  EXPECT_EQ(toJson(txn.map("m").toJson(txn)), R"({"s":"hello","arr":[1,"two",true,null,3.5]})");
  EXPECT_EQ(toJson(txn.array("a").toJson(txn)), R"([2.5,"x",{"k":"v"},[1,2],{"0":1,"1":2,"2":3}])");
}

TEST_F(GoldenVectors, vector2MergeEqualsYjsMergeUpdates) {
  Bytes v1 = fromHex(lineAfter(vectors, "update v1 (106 bytes):"));
  Bytes diff = fromHex(lineAfter(vectors, "diff vs state vector of vector 1 (41 bytes):"));
  auto merged = mergeUpdates({v1, diff});
  ASSERT_TRUE(merged);
  EXPECT_EQ(toHex(merged.value()), lineAfter(vectors, "mergeUpdates([v1, diff]) (145 bytes)"));
}

// Vector 3: the second update alone waits; the first releases it.
TEST_F(GoldenVectors, vector3OutOfOrderWaitsThenIntegrates) {
  Bytes u0 = fromHex(hexAfter("update[0] hex:"));
  Bytes u1 = fromHex(hexAfter("update[1] hex:"));
  Doc doc(1);
  ASSERT_TRUE(doc.applyUpdate(u1));
  EXPECT_EQ(goldenText(doc), "");
  EXPECT_TRUE(doc.hasPending());
  EXPECT_EQ(toHex(doc.encodeStateVector()), "00");
  // Yjs includes pending structs in a full encoding.
  EXPECT_EQ(fullState(doc), toHex(u1));
  ASSERT_TRUE(doc.applyUpdate(u0));
  EXPECT_EQ(goldenText(doc), "abcd");
  EXPECT_FALSE(doc.hasPending());
  EXPECT_EQ(toHex(doc.encodeStateVector()), "010504");
}

// A JS peer deletes only the high surrogate of 😀: our copy splits the pair into two
// U+FFFD halves, as Yjs does, and ends byte-identical to the writer.
TEST_F(GoldenVectors, surrogateHalfDeletedByAPeerBecomesReplacementCharacters) {
  Doc writer(7);
  {
    auto txn = writer.write();
    ASSERT_TRUE(txn.text("t").insert(txn, 0, "x\xF0\x9F\x98\x80y"));
  }
  EXPECT_EQ(fullState(writer), hexAfter("before hex:"));

  Doc doc(1);
  ASSERT_TRUE(doc.applyUpdate(writer.encodeStateAsUpdate()));
  // Client 7 deletes clock 1 only (the high surrogate).
  ASSERT_TRUE(doc.applyUpdate(fromHex("000107010101")));
  EXPECT_EQ(fullState(doc), hexAfter("after  hex:"));
  EXPECT_EQ(goldenText(doc), "x\xEF\xBF\xBDy");
  auto txn = doc.read();
  EXPECT_EQ(txn.text("t").length(txn), 5u);
}

// Client 8 typed 😀 and then "A" between its halves (a JS index of 1): our copy of 😀
// must split into two U+FFFD halves of one clock and three bytes each.
TEST_F(GoldenVectors, insertBetweenSurrogateHalvesByAPeer) {
  Doc writer(8);
  {
    auto txn = writer.write();
    ASSERT_TRUE(txn.text("t").insert(txn, 0, "\xF0\x9F\x98\x80"));
  }
  Doc doc(1);
  ASSERT_TRUE(doc.applyUpdate(writer.encodeStateAsUpdate()));
  std::string inside = vectors.substr(vectors.find("insert inside pair:"));
  std::string hex = inside.substr(inside.find("hex=") + 4, inside.find('\n') - inside.find("hex=") - 4);
  ASSERT_TRUE(doc.applyUpdate(fromHex(hex)));
  EXPECT_EQ(fullState(doc), hex);
  EXPECT_EQ(goldenText(doc),
            "\xEF\xBF\xBD"
            "A\xEF\xBF\xBD");
  // Our UTF-8 offsets land on the replacement characters' boundaries.
  auto txn = doc.write();
  Text t = txn.text("t");
  EXPECT_EQ(t.insert(txn, 1, "z").error().code, ErrorCode::offsetInsideCodePoint);
  EXPECT_TRUE(t.insert(txn, 3, "z"));
  EXPECT_EQ(t.toString(txn), "\xEF\xBF\xBDzA\xEF\xBF\xBD");
}

Bytes encodedAny(const Any& value) {
  Encoder e;
  e.writeAny(value);
  return e.take();
}

// lib0's any rules: int32 range as varInt, float32 where exact, else float64; -0 kept.
TEST_F(GoldenVectors, anyEncodingMatchesLib0Table) {
  const double two31 = 2147483648.0;
  struct Row {
    const char* label;  // the row's name in yjs-vectors.txt
    Any value;
  };
  const Row rows[] = {
      {"0 ", 0},
      {"-0 ", -0.0},
      {"1 ", 1},
      {"-1 ", -1},
      {"63 ", 63},
      {"64 ", 64},  // first two-byte varInt
      {"-64 ", -64},
      {"2^31-1 ", two31 - 1},  // last integer written as varInt
      {"-(2^31-1) ", -(two31 - 1)},
      {"2^31 ", two31},  // an integer, but out of int32: float32
      {"-2^31 ", -two31},
      {"2^32 ", two31 * 2},
      {"2^53-1 ", 9007199254740991.0},  // not exact in float32: float64
      {"3.5 ", 3.5},
      {"0.1 ", 0.1},
      {"NaN ", std::numeric_limits<double>::quiet_NaN()},
      {"Infinity ", std::numeric_limits<double>::infinity()},
      {"1n (BigInt) ", Any::bigint(1)},
      {"true ", true},
      {"null ", nullptr},
      {"undefined ", Any()},
      {"\"\xC3\xA9\xF0\x9F\x98\x80\" ", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"[1,\"a\"] ", Any::Array{1, "a"}},
      {"{b:1,a:2} ", Any::Map{{"b", 1}, {"a", 2}}},  // key order as written
      {"Uint8Array[1,2] ", Any::Bytes{1, 2}},
  };
  for (const Row& row : rows) {
    std::string line = "\n" + std::string(row.label);
    std::string expected = hexAfter(line);
    ASSERT_FALSE(expected.empty()) << row.label;
    Bytes bytes = encodedAny(row.value);
    EXPECT_EQ(toHex(bytes), expected) << row.label;
    Decoder d(bytes);
    Any back = d.readAny();
    if (row.value.kind() == Any::Kind::number && std::isnan(row.value.asNumber())) {
      EXPECT_TRUE(std::isnan(back.asNumber()));
    } else {
      EXPECT_EQ(back, row.value) << row.label;
      if (row.value.kind() == Any::Kind::number) {
        EXPECT_EQ(std::signbit(back.asNumber()), std::signbit(row.value.asNumber())) << row.label;
      }
    }
  }
}

TEST_F(GoldenVectors, varUintMatchesLib0Table) {
  for (uint64_t v : {uint64_t{0}, uint64_t{127}, uint64_t{128}, uint64_t{16383}, uint64_t{16384},
                     uint64_t{4294967296}, uint64_t{9007199254740991}}) {
    std::string label = "varUint " + std::to_string(v) + " ";
    Encoder e;
    e.writeVarUint(v);
    Bytes bytes = e.take();
    EXPECT_EQ(toHex(bytes), hexAfter(label)) << label;
    Decoder d(bytes);
    EXPECT_EQ(d.readVarUint(), v);
  }
}

}  // namespace
}  // namespace crdt
