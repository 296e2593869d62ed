#include "note/page_stamp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string stamp_of(const std::vector<std::string>& strokes) {
  qen::page_stamp::StrokeHash hash;
  for (const auto& s : strokes) hash.add(s);
  return hash.stamp();
}

struct StampCase {
  const char* why;
  std::vector<std::string> strokes;
  std::string stamp;
};

TEST(PageStamp, WorkedValues) {
  const StampCase cases[] = {
      {"no strokes", {}, "0:0000000000000000"},
      {"one short text: bytes only", {"abc"}, "1:08ee6325cb455e50"},
      {"a whole 8-byte word then bytes", {"abc", "abcdefghij"}, "2:b9369173d5d37f27"},
      {"order matters", {"abcdefghij", "abc"}, "2:c3e539958795d5bd"},
  };
  for (const auto& c : cases) EXPECT_EQ(stamp_of(c.strokes), c.stamp) << c.why;
}

TEST(PageStamp, EmptyTextCountsAndMixesItsLength) {
  const std::string one = stamp_of({""});
  EXPECT_EQ(one.substr(0, 2), "1:");
  // mix(0, 0) is 0: the count is the only thing that tells an empty stroke apart.
  EXPECT_EQ(one, "1:0000000000000000");
  EXPECT_NE(stamp_of({"", "a"}), stamp_of({"a"}));
}

TEST(PageStamp, LengthFramesTheTexts) {
  // Without the length first, "ab"+"c" and "a"+"bc" would hash alike.
  EXPECT_NE(stamp_of({"ab", "c"}), stamp_of({"a", "bc"}));
}

}  // namespace
