// Typed reads and writes and the nested containers, on engine documents.
#include "note/schema.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qen::schema {
namespace {

using crdt::Any;

// An empty `read` means that the stored kind is not accepted as an integer at all, which differs
// from NaN, a number that reads as 0.
struct IntCase {
  const char* why;
  Any stored;
  std::optional<std::int64_t> read;
};

// Converting a double outside the 64-bit range to an integer is undefined in C++, so the read has
// to clamp first: 2.9e19 is above the limit of about 9.22e18 and gives the maximum.
TEST(Schema, ReadIntTruncatesSaturatesAndTakesBigIntegers) {
  const IntCase cases[] = {
      {"above the range", Any(2.9e19), std::numeric_limits<std::int64_t>::max()},
      {"below the range", Any(-2.9e19), std::numeric_limits<std::int64_t>::min()},
      {"negative fraction", Any(-3.7), -3},
      {"NaN", Any(std::nan("")), 0},
      {"big integer", Any::bigint(-9'000'000'000'000'000'000), -9'000'000'000'000'000'000},
      {"text", Any("12"), std::nullopt},
      {"flag", Any(true), std::nullopt},
      {"null", Any(nullptr), std::nullopt},
  };
  crdt::Doc doc(1);
  auto txn = doc.write();
  crdt::Map map = txn.map("m");
  for (const auto& c : cases) {
    // Each case overwrites the same key, so a read sees only the value of its own case.
    map.set(txn, "k", c.stored);
    EXPECT_EQ(read_int(txn, map, "k"), c.read) << c.why;
  }
  EXPECT_EQ(read_int(txn, map, "absent"), std::nullopt);
}

// No read converts between kinds, except that a number may come from a big integer. The text
// "true" is no flag, and a nested container is no plain value.
TEST(Schema, EachReadTakesOnlyItsOwnKind) {
  crdt::Doc doc(1);
  auto txn = doc.write();
  crdt::Map map = txn.map("m");
  map.set(txn, "number", Any(4.5));
  map.set(txn, "big", Any::bigint(5));
  map.set(txn, "text", Any("true"));
  map.set(txn, "flag", Any(true));
  map.setMap(txn, "nested");
  EXPECT_EQ(read_number(txn, map, "big"), 5.0);
  EXPECT_EQ(read_number(txn, map, "number"), 4.5);
  EXPECT_EQ(read_number(txn, map, "text"), std::nullopt);
  EXPECT_EQ(read_text(txn, map, "number"), std::nullopt);
  EXPECT_EQ(read_text(txn, map, "text"), "true");
  EXPECT_EQ(read_text(txn, map, "nested"), std::nullopt);
  EXPECT_FALSE(read_flag(txn, map, "text"));
  EXPECT_FALSE(read_flag(txn, map, "number"));
  EXPECT_TRUE(read_flag(txn, map, "flag"));
  EXPECT_FALSE(read_flag(txn, map, "nested"));
}

// The limit is 2^53 - 1, the largest safe integer in JavaScript. 2^53 itself already becomes a big
// integer, although a double could hold it exactly.
TEST(Schema, WriteIntKeepsSafeIntegersAsNumbers) {
  crdt::Doc doc(1);
  auto txn = doc.write();
  crdt::Map map = txn.map("m");
  const std::pair<std::int64_t, Any> cases[] = {
      {9'007'199'254'740'991, Any(9'007'199'254'740'991.0)},
      {-9'007'199'254'740'991, Any(-9'007'199'254'740'991.0)},
      {9'007'199'254'740'992, Any::bigint(9'007'199'254'740'992)},
      {std::numeric_limits<std::int64_t>::min(), Any::bigint(std::numeric_limits<std::int64_t>::min())},
  };
  for (const auto& [value, stored] : cases) {
    write_int(txn, map, "k", value);
    EXPECT_EQ(std::get<Any>(*map.get(txn, "k")), stored) << value;
    EXPECT_EQ(read_int(txn, map, "k"), value);
  }
}

// child_map and child_array return the container under the key when its kind fits, and otherwise
// put a new one in its place.
TEST(Schema, ChildContainersReplaceValuesOfAnotherKind) {
  crdt::Doc doc(1);
  auto txn = doc.write();
  crdt::Map map = txn.map("m");
  map.set(txn, "k", Any("text"));
  crdt::Map made = child_map(txn, map, "k");
  made.set(txn, "inner", Any(1.0));
  EXPECT_EQ(child_map(txn, map, "k"), made);
  // The second child_map call returned the same map, so the entry written before it is still
  // there.
  EXPECT_EQ(made.size(txn), 1u);
  // Replaces the map, so `made` no longer stands under the key and must not be used from here on.
  crdt::Array array = child_array(txn, map, "k");
  EXPECT_FALSE(find_map(txn, map, "k"));
  EXPECT_EQ(find_array(txn, map, "k"), array);
  EXPECT_EQ(array.length(txn), 0u);
}

// "B" is the second text but stands at index 2, after the number. Counting only texts would remove
// the number at index 1 instead.
TEST(Schema, ArrayTextsAndRemovalCountEveryElement) {
  crdt::Doc doc(1);
  auto txn = doc.write();
  crdt::Array array = txn.array("a");
  ASSERT_TRUE(array.insert(txn, 0, {Any("A"), Any(1.0), Any("B"), Any("A")}));
  EXPECT_EQ(array_texts(txn, array), (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_FALSE(array_remove_text(txn, array, "C"));
  EXPECT_EQ(array.length(txn), 4u);
  EXPECT_TRUE(array_remove_text(txn, array, "B"));
  EXPECT_EQ(array.toJson(txn), Any(Any::Array{Any("A"), Any(1.0), Any("A")}));
  // Only the first of the two matches goes; the later "A" stays.
  EXPECT_TRUE(array_remove_text(txn, array, "A"));
  EXPECT_EQ(array.toJson(txn), Any(Any::Array{Any(1.0), Any("A")}));
  EXPECT_TRUE(array_has_text(txn, array, "A"));
  EXPECT_FALSE(array_has_text(txn, array, "1"));
}

// Case, trailing spaces and plural forms are not forgiven: anything but the exact text gives no
// kind.
TEST(Schema, KindsMatchByteForByte) {
  EXPECT_EQ(parse_kind("flashcards"), DocKind::flashcards);
  EXPECT_EQ(kind_text(DocKind::tasklist), "tasklist");
  for (const char* other : {"Note", "note ", "notes", "", "FOLDER"})
    EXPECT_EQ(parse_kind(other), std::nullopt) << other;
}

}  // namespace
}  // namespace qen::schema
