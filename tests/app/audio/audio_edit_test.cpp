#include "audio/audio_edit.h"

#include <gtest/gtest.h>

namespace {

using audio_edit::mapToRecording;
using audio_edit::Segments;

TEST(AudioEditMapToRecording, MapsEditedPositionsIntoTheSource) {
  const Segments two = {{1000, 2000}, {5000, 6000}};
  struct Case {
    const char* name;
    int64_t position;
    std::optional<Segments> segs;
    int64_t expected;
  };
  const Case cases[] = {
      {"no list: unchanged", 1234, std::nullopt, 1234},
      {"an empty list: unchanged", 1234, Segments{}, 1234},
      {"inside the first segment", 500, two, 1500},
      {"the start of the second", 1000, two, 5000},
      {"inside the second", 1500, two, 5500},
      {"the total: the last end", 2000, two, 6000},
      {"past the total: the last end", 9000, two, 6000},
      {"a negative position: the first start, not before it", -300, two, 1000},
      {"a backward jump keeps list order", 1500, Segments{{5000, 6000}, {0, 1000}}, 500},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapToRecording(c.position, c.segs), c.expected) << c.name;
  }
}

}  // namespace

namespace {

std::optional<audio_edit::Segments> segsOf(const char* json) {
  return audio_edit::segsFromJson(*stored_json::parse(QString::fromUtf8(json)));
}

TEST(AudioEditSegsFromJson, ReadsPairsOfNumbersAndNormalisesThem) {
  using Segs = std::optional<Segments>;
  struct Case {
    const char* json;
    Segs expected;
  };
  const Case cases[] = {
      {"{}", std::nullopt},
      {"\"[[0,1]]\"", std::nullopt},
      {"[]", std::nullopt},
      {"[[1,2,3],[4],\"x\",[\"a\",5]]", std::nullopt},
      {"[[0,1000],[1000,2500],[3000,3000]]", Segments{{0, 2500}}},
      {"[[3000,3000]]", Segments{}},
      {"[[5,1],[10.9,20.2],[-3.7,0]]", Segments{{10, 20}, {-3, 0}}},
      {"[[0,10],7,[20,30],[30,40],[10,15]]", Segments{{0, 10}, {20, 40}, {10, 15}}},
  };
  for (const Case& c : cases) EXPECT_EQ(segsOf(c.json), c.expected) << c.json;
}

TEST(AudioEditSegsToJson, WritesPairsInOrder) {
  stored_json::Writer out;
  audio_edit::segsToJson(out, {{0, 2500}, {4000, 4100}});
  EXPECT_EQ(out.text(), QStringLiteral("[[0,2500],[4000,4100]]"));
  stored_json::Writer none;
  audio_edit::segsToJson(none, {});
  EXPECT_EQ(none.text(), QStringLiteral("[]"));
}

}  // namespace
