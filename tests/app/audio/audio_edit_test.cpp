/*
 * Checks audio edits that are held as ordered lists of source ranges, where list order is playing
 * order and a later range may lie earlier in the source. A position in an edit counts along the
 * joined ranges, and the case tables check where positions, slices and cuts land in the source.
 * The JSON tests cover how such lists are read, cleaned up and written. The last test ties the
 * list arithmetic to real samples, by rendering an edit of an edit in two ways.
 */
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
  // Position 1500 uses up the 1000 of the first segment and lands 500 into the second, at 5500. A
  // position on a join belongs to the segment after it, so 1000 gives 5000 and not 2000; the total
  // has no segment after it and gives the last end.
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

// The parse result is dereferenced unchecked, so a case may have the wrong shape but must be
// well-formed JSON.
std::optional<audio_edit::Segments> segsOf(const char* json) {
  return audio_edit::segsFromJson(*stored_json::parse(QString::fromUtf8(json)));
}

TEST(AudioEditSegsFromJson, ReadsPairsOfNumbersAndNormalisesThem) {
  using Segs = std::optional<Segments>;
  struct Case {
    const char* json;
    Segs expected;
  };
  // Entries that are not pairs of numbers are skipped one by one, and a list with nothing left
  // becomes nullopt. Fractions are cut towards zero, so -3.7 gives -3. Joining looks at list
  // neighbours only: [10,15] stays apart from [0,10] because [20,40] stands between them.
  const Case cases[] = {
      {"{}", std::nullopt},
      {"\"[[0,1]]\"", std::nullopt},
      {"[]", std::nullopt},
      {"[[1,2,3],[4],\"x\",[\"a\",5]]", std::nullopt},
      {"[[0,1000],[1000,2500],[3000,3000]]", Segments{{0, 2500}}},
      {"[[3000,3000]]", std::nullopt},  // nothing left once normalised
      {"[[0,1000.7]]", Segments{{0, 1000}}},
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
  // An empty list is written as [], which the reader above turns into no list at all.
  audio_edit::segsToJson(none, {});
  EXPECT_EQ(none.text(), QStringLiteral("[]"));
}

}  // namespace

namespace {

using audio_edit::Segments;

TEST(AudioEditSegments, NormaliseSliceCutAndComposeKeepListOrder) {
  const Segments two = {{100, 200}, {500, 600}};
  struct Case {
    const char* name;
    Segments got;
    Segments expected;
  };
  // Slice and cut bounds are positions in the edit, not in the source. In the 200 long list, 50 to
  // 150 takes the last 50 of the first segment and the first 50 of the second; cutting the same
  // range keeps the rest.
  const Case cases[] = {
      {"normalise: neighbours join", audio_edit::normalizeSegs({{0, 10}, {10, 20}}), {{0, 20}}},
      {"normalise: an empty segment goes", audio_edit::normalizeSegs({{5, 5}}), {}},
      {"normalise: a backward jump stays", audio_edit::normalizeSegs({{10, 20}, {0, 5}}), {{10, 20}, {0, 5}}},
      {"normalise: an inverted segment goes, its neighbours join",
       audio_edit::normalizeSegs({{0, 10}, {30, 20}, {10, 15}}),
       {{0, 15}}},
      {"slice: a at b is empty", audio_edit::sliceSegs(two, 150, 150), {}},
      {"slice: a after b is empty", audio_edit::sliceSegs(two, 150, 50), {}},
      {"slice: across a join", audio_edit::sliceSegs(two, 50, 150), {{150, 200}, {500, 550}}},
      {"slice: past the total stops at the end", audio_edit::sliceSegs(two, 180, 900), {{580, 600}}},
      {"slice: pieces of touching segments join",
       audio_edit::sliceSegs({{0, 10}, {10, 20}}, 5, 15),
       {{5, 15}}},
      {"cut: the middle of one segment",
       audio_edit::cutRange({{0, 1000}}, 200, 300),
       {{0, 200}, {300, 1000}}},
      {"cut: across a join", audio_edit::cutRange(two, 50, 150), {{100, 150}, {550, 600}}},
      {"cut: everything", audio_edit::cutRange(two, 0, 200), {}},
      {"cut: what was cut out joins again",
       audio_edit::cutRange({{0, 100}, {300, 400}, {100, 200}}, 100, 200),
       {{0, 200}}},
      {"compose: no base gives the inner list normalised",
       audio_edit::composeSegs(std::nullopt, {{0, 10}, {10, 20}, {7, 7}}),
       {{0, 20}}},
      {"compose: into the base's source",
       audio_edit::composeSegs(two, {{50, 150}}),
       {{150, 200}, {500, 550}}},
      {"compose: a reordering edit of an edit",
       audio_edit::composeSegs(two, {{150, 200}, {0, 50}}),
       {{550, 600}, {100, 150}}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  EXPECT_EQ(audio_edit::segsLength(two), 200);
  EXPECT_EQ(audio_edit::segsLength({}), 0);
}

TEST(AudioEditSegments, ACutOfTheComposedEditMatchesCuttingTheRenderedAudio) {
  // An edit of an edit, rendered, is the same audio as the composed edit rendered from the source.
  audio_edit::Samples source(1000);
  // Each sample holds its own index, so a sample taken from the wrong place changes the result.
  for (size_t i = 0; i < source.size(); ++i) source[i] = int16_t(i);
  const Segments first = {{600, 900}, {100, 300}};
  // The first edit is 300 + 200 = 500 long with its join at 300, so this cut crosses the join and
  // leaves 0 to 250 and 350 to 500. Composed into the source that is 600 to 850 and 150 to 300.
  const Segments second = audio_edit::cutRange({{0, audio_edit::segsLength(first)}}, 250, 350);
  const audio_edit::Samples twice = audio_edit::renderSegs(audio_edit::renderSegs(source, first), second);
  EXPECT_EQ(audio_edit::renderSegs(source, audio_edit::composeSegs(first, second)), twice);
  // The length, 250 + 150, also rules out a match between two empty results.
  EXPECT_EQ(twice.size(), 400u);
}

}  // namespace
