/*
 * Builds timed ink strokes by hand and checks how they are gathered into words, then which word is
 * active at a given moment. Strokes pass through groupInkWords for one recording; the table
 * compares just the index lists, while the later tests look at a word's times, its bounds and the
 * lookup by time. The indexes are positions in the input list, so reordering a row's strokes
 * changes its expected answer.
 */
#include <gtest/gtest.h>

#include "ink/ink_words.h"

namespace {

// A short stroke of the recording, from (x, y) to the right.
InkStrokePtr written(double x, double y, std::optional<qint64> rt, QString rec = QStringLiteral("rec-1"),
                     std::optional<QString> shape = std::nullopt) {
  auto s = std::make_shared<InkStroke>();
  // The box is 0.01 wide and high: a stroke written at 0.1 reaches 0.11. The table's offsets are
  // measured against that edge.
  s->pts = {{x, y}, {x + 0.01, y + 0.01}};
  s->width = 0.002;
  s->rec = std::move(rec);
  s->rt = rt;
  s->shape = std::move(shape);
  return s;
}

QList<QList<qsizetype>> grouping(const InkStrokeList& strokes) {
  QList<QList<qsizetype>> out;
  for (const InkWord& w : ink_words::groupInkWords(strokes, QStringLiteral("rec-1"))) out.append(w.indexes);
  return out;
}

using Groups = QList<QList<qsizetype>>;

TEST(GroupInkWords, Table) {
  struct Case {
    const char* why;
    InkStrokeList strokes;
    Groups words;
  };
  // Neighbouring rows bracket a limit, so change them in pairs. After 1000 ms a stroke starting at
  // 0.116, a gap of 0.006, still joins, while 0.125, a gap of 0.015, does not; after 2000 ms even
  // 0.116 is too far.
  const Case cases[] = {
      {"no strokes of the recording", {written(0.1, 0.1, 0, QStringLiteral("rec-2"))}, {}},
      {"strokes without a time or of another recording are left out",
       {written(0.1, 0.1, 0), written(0.11, 0.1, std::nullopt),
        written(0.12, 0.1, 100, QStringLiteral("rec-2")), written(0.115, 0.1, 200)},
       {{0, 3}}},
      {"taken in time order, not list order", {written(0.115, 0.1, 300), written(0.1, 0.1, 0)}, {{1, 0}}},
      {"4001 ms apart in the same place", {written(0.1, 0.1, 0), written(0.1, 0.1, 4001)}, {{0}, {1}}},
      {"4000 ms apart in the same place", {written(0.1, 0.1, 0), written(0.1, 0.1, 4000)}, {{0, 1}}},
      {"2000 ms later inside the word's box", {written(0.1, 0.1, 0), written(0.103, 0.101, 2000)}, {{0, 1}}},
      {"2000 ms later just right of the word", {written(0.1, 0.1, 0), written(0.116, 0.1, 2000)}, {{0}, {1}}},
      {"1000 ms later just right of the word", {written(0.1, 0.1, 0), written(0.116, 0.1, 1000)}, {{0, 1}}},
      {"1000 ms later too far right", {written(0.1, 0.1, 0), written(0.125, 0.1, 1000)}, {{0}, {1}}},
      {"1000 ms later on the next line", {written(0.1, 0.1, 0), written(0.116, 0.125, 1000)}, {{0}, {1}}},
      {"a shape between two strokes splits them",
       {written(0.1, 0.1, 0), written(0.105, 0.1, 100, QStringLiteral("rec-1"), QStringLiteral("rect")),
        written(0.106, 0.1, 200)},
       {{0}, {1}, {2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(grouping(c.strokes), c.words) << c.why;
}

TEST(GroupInkWords, AWordSpansItsStrokesTimesAndPaddedBoxes) {
  const auto words =
      ink_words::groupInkWords({written(0.1, 0.1, 500), written(0.112, 0.1, 900)}, QStringLiteral("rec-1"));
  ASSERT_EQ(words.size(), 1);
  EXPECT_EQ(words[0].start, 500);
  EXPECT_EQ(words[0].end, 900);
  // The padding is 0.001, half the stroke width: 0.1 - 0.001 on the left, 0.112 + 0.01 + 0.001 on
  // the right.
  EXPECT_DOUBLE_EQ(words[0].bounds.left(), 0.099);
  EXPECT_DOUBLE_EQ(words[0].bounds.right(), 0.123);
  EXPECT_DOUBLE_EQ(words[0].bounds.bottom(), 0.111);
}

TEST(ActiveInkWord, StaysLitForOnePointEightSecondsAfterItsLastStroke) {
  const auto words = ink_words::groupInkWords(
      {written(0.1, 0.1, 1000), written(0.105, 0.1, 1500), written(0.5, 0.5, 5000)}, QStringLiteral("rec-1"));
  ASSERT_EQ(words.size(), 2);
  struct Case {
    qint64 time;
    std::optional<qint64> start;  // of the active word
  };
  // Both ends are inclusive. The first word's last stroke is at 1500, so it stays active up to
  // 1500 + 1800 = 3300.
  const Case cases[] = {{999, std::nullopt}, {1000, 1000}, {3300, 1000},        {3301, std::nullopt},
                        {5000, 5000},        {6800, 5000}, {6801, std::nullopt}};
  for (const Case& c : cases) {
    const auto active = ink_words::activeInkWord(words, c.time);
    EXPECT_EQ(active ? std::optional<qint64>(active->start) : std::nullopt, c.start) << c.time;
  }
  EXPECT_FALSE(ink_words::activeInkWord({}, 0));
}

}  // namespace
