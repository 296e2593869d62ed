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
