// Birthday-event links: their JSON form and the merge of two versions.
#include "repo/google_links.h"

#include <gtest/gtest.h>

namespace {

// One field of a copy changed.
template <typename T, typename V>
GoogleLink::Changes changes(std::optional<T> GoogleLink::Changes::*field, V value) {
  // T comes from the member pointer and V from the argument, so a literal such as "e2" or 7 is
  // converted to the field's own type here.
  GoogleLink::Changes out;
  out.*field = T(value);
  return out;
}

using stored_json::Value;

// For well-formed literals only, since the parse result is used without a check.
Value json(const char* text) { return *stored_json::parse(QString::fromUtf8(text)); }
// Writes the value out as text, so that comparisons cover the order of the members too.
QString text(const Value& value) {
  stored_json::Writer w;
  w.value(value);
  return w.text();
}
// A null text stands for a version that does not exist and reaches the merge as a null pointer.
// The parsed values are locals because the merge takes pointers to them.
QString merged(const char* first, const char* second, qint64 now) {
  const std::optional<Value> a = first ? stored_json::parse(QString::fromUtf8(first)) : std::nullopt;
  const std::optional<Value> b = second ? stored_json::parse(QString::fromUtf8(second)) : std::nullopt;
  return text(google_links::unionGoogleLinks(a ? &*a : nullptr, b ? &*b : nullptr, now));
}

TEST(GoogleLinks, ReadAndWrite) {
  // The time 1.9 is cut to 1, and members that are missing become empty texts.
  const auto bare = GoogleLink::fromJson(json("{\"k\":\"bday\",\"t\":1.9}"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (GoogleLink{"bday", "", "", "", "", "", "", 1, false}));
  // The deletion mark is read as true from the JSON true or from 1, and as false from 0; the
  // writer below produces only the number.
  EXPECT_TRUE(GoogleLink::fromJson(json("{\"k\":\"bday\",\"x\":true}"))->gone);
  EXPECT_TRUE(GoogleLink::fromJson(json("{\"k\":\"bday\",\"x\":1}"))->gone);
  EXPECT_FALSE(GoogleLink::fromJson(json("{\"k\":\"bday\",\"x\":0}"))->gone);
  // An entry needs a kind that is not empty, and it must be an object.
  for (const char* none : {"{\"k\":\"\"}", "{\"id\":\"e\"}", "[]", "\"bday\""})
    EXPECT_FALSE(GoogleLink::fromJson(json(none))) << none;

  const GoogleLink full{"bday", "e1", "L", "W", "b=1", "sig", "https://u", 42, true};
  EXPECT_EQ(
      text(full.toJson()),
      "{\"k\":\"bday\",\"id\":\"e1\",\"l\":\"L\",\"w\":\"W\",\"b\":\"b=1\",\"s\":\"sig\",\"u\":\"https://u\","
      "\"t\":42,\"x\":1}");
  EXPECT_EQ(GoogleLink::fromJson(full.toJson()), full);
  // Empty texts and an unset deletion mark are left out of the written form, so a bare link stays
  // short.
  EXPECT_EQ(text(bare->toJson()), "{\"k\":\"bday\",\"t\":1}");

  EXPECT_EQ(full.copyWith({}), full);
  // sameAs ignores the time but not the deletion mark: a link that differs only in t is the same,
  // one brought back from deletion is not.
  EXPECT_TRUE(full.copyWith(changes(&GoogleLink::Changes::t, 7)).sameAs(full));
  EXPECT_FALSE(full.copyWith(changes(&GoogleLink::Changes::gone, false)).sameAs(full));
  // A field not named in the changes keeps its value.
  EXPECT_EQ(full.copyWith(changes(&GoogleLink::Changes::id, "e2")).l, "L");

  // Entries without a kind are dropped; order is kept.
  const Value stored =
      json("{\"b\":{\"k\":\"bday\",\"t\":1},\"x\":{\"t\":2},\"a\":{\"k\":\"bday\",\"t\":3}}");
  const GoogleLinks links = google_links::decodeGoogleLinks(&stored);
  EXPECT_EQ(links.keys(), (QList<QString>{"b", "a"}));
  EXPECT_EQ(text(google_links::encodeGoogleLinks(links)),
            "{\"b\":{\"k\":\"bday\",\"t\":1},\"a\":{\"k\":\"bday\",\"t\":3}}");
  // A missing stored value reads as no links at all.
  EXPECT_TRUE(google_links::decodeGoogleLinks(nullptr).isEmpty());
}

// The merge works per key: the later time wins, and a tie goes to the greater text. Both rules are
// tried with the sides swapped, since two devices that merge in opposite order must reach the same
// result.
TEST(GoogleLinks, Union) {
  constexpr qint64 kTtl = google_links::kGoneTtlMs;
  // Ten times the lifetime of a deletion mark, used for the live link to show that age alone
  // removes nothing.
  const qint64 now = 10 * kTtl;
  // A deleted entry is dropped only when its age exceeds the limit. With t at 0, a now of kTtl
  // keeps it and kTtl + 1 drops it. The rows about times and order pass 0 as now, so ageing plays
  // no part in them.
  const struct {
    const char* name;
    const char* first;
    const char* second;
    qint64 now;
    const char* result;
  } cases[] = {
      {"NewerWins", "{\"t\":{\"k\":\"bday\",\"id\":\"a\",\"t\":100}}",
       "{\"t\":{\"k\":\"bday\",\"id\":\"b\",\"t\":200}}", 0,
       "{\"t\":{\"k\":\"bday\",\"id\":\"b\",\"t\":200}}"},
      {"NewerWinsEitherOrder", "{\"t\":{\"k\":\"bday\",\"id\":\"b\",\"t\":200}}",
       "{\"t\":{\"k\":\"bday\",\"id\":\"a\",\"t\":100}}", 0,
       "{\"t\":{\"k\":\"bday\",\"id\":\"b\",\"t\":200}}"},
      {"EqualTimesGreaterText", "{\"t\":{\"k\":\"bday\",\"id\":\"b\",\"t\":5}}",
       "{\"t\":{\"k\":\"bday\",\"id\":\"a\",\"t\":5}}", 0, "{\"t\":{\"k\":\"bday\",\"id\":\"b\",\"t\":5}}"},
      {"EqualTimesGreaterTextSecond", "{\"t\":{\"k\":\"bday\",\"id\":\"a\",\"t\":5}}",
       "{\"t\":{\"k\":\"bday\",\"id\":\"b\",\"t\":5}}", 0, "{\"t\":{\"k\":\"bday\",\"id\":\"b\",\"t\":5}}"},
      {"OrderOfFirstThenSecond", "{\"b\":{\"k\":\"bday\",\"t\":1}}",
       "{\"a\":{\"k\":\"bday\",\"t\":1},\"b\":{\"k\":\"bday\",\"t\":2}}", 0,
       "{\"b\":{\"k\":\"bday\",\"t\":2},\"a\":{\"k\":\"bday\",\"t\":1}}"},
      {"GoneExactly45DaysSurvives", "{\"g\":{\"k\":\"bday\",\"t\":0,\"x\":1}}", nullptr, kTtl,
       "{\"g\":{\"k\":\"bday\",\"t\":0,\"x\":1}}"},
      {"GoneOlderIsDropped", "{\"g\":{\"k\":\"bday\",\"t\":0,\"x\":1}}", nullptr, kTtl + 1, "{}"},
      {"LiveNeverAges", "{\"l\":{\"k\":\"bday\",\"t\":0}}", nullptr, now, "{\"l\":{\"k\":\"bday\",\"t\":0}}"},
      {"BothMissing", nullptr, nullptr, 0, "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(merged(c.first, c.second, c.now), c.result) << c.name;
}

}  // namespace
