// Byte-for-byte agreement with the vectors printed by yjs 13.6.33 (lib0 0.2.120).
#include <gtest/gtest.h>

#include "test_support.h"

namespace crdt {
namespace {

using test::fromHex;
using test::toHex;

// The text after `label` on the next line of yjs-vectors.txt.
std::string lineAfter(const std::string& vectors, const std::string& label) {
  size_t at = vectors.find(label);
  if (at == std::string::npos) return {};
  size_t start = vectors.find('\n', at) + 1;
  return vectors.substr(start, vectors.find('\n', start) - start);
}

// Vector 1: maps, nested arrays, anys, binary and a non-BMP string, one transaction.
TEST(Golden, vector1BuiltThroughTheApiMatchesYjs) {
  auto vectors = test::readDataFile("yjs-vectors.txt");
  QEN_SKIP_WITHOUT(vectors, "yjs-vectors.txt");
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
    ASSERT_TRUE(txn.text("t").insert(txn, 0, "a\xF0\x9F\x98\x80" "b\xE4\xB8\xAD" "c"));
  }
  EXPECT_EQ(toHex(doc.encodeStateAsUpdate()), lineAfter(*vectors, "update v1 (106 bytes):"));
  EXPECT_EQ(toHex(doc.encodeStateVector()), "010114");
}

}  // namespace
}  // namespace crdt
