// Numbers in the JSON texts of updates (embeds, format values), read as
// JavaScript's JSON.parse reads them, in whatever locale the process runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json.h"

namespace crdt {
namespace {

TEST(JsonNumbers, readAsJavaScriptDoesInAnyLocale) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"1.5", 1.5},
      {"-0", -0.0},
      {"2.5e-320", 2.5e-320},  // subnormal, still a double
      {"1.5e999", inf},
      {"-1.5e999", -inf},
      {"0.5e309", inf},
      {"123456789e301", inf},
      {"1e99999999999999999999", inf},
      {"1e-999", 0.0},
      {"-1e-999", -0.0},
      {"0.000001e-400", 0.0},
      {"1000e-326", 1e-323},
  };
  for (const Case& c : cases) {
    auto parsed = parseJson(c.text);
    ASSERT_TRUE(parsed) << c.text;
    ASSERT_EQ(parsed->kind(), Any::Kind::number) << c.text;
    EXPECT_EQ(parsed->asNumber(), c.value) << c.text;
    EXPECT_EQ(std::signbit(parsed->asNumber()), std::signbit(c.value)) << c.text;
  }
}

TEST(JsonObjects, aRepeatedKeyKeepsItsFirstPlaceAndTakesTheLastValue) {
  auto parsed = parseJson(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, Any(Any::Map{{"b", 3}, {"a", 2}}));
}

}  // namespace
}  // namespace crdt
