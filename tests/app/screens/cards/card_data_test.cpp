// The card media and deck settings texts as a deck document stores them: the
// member order written, the lenient reads, the due test, and the deck
// settings' step table and level colours.
#include <gtest/gtest.h>

#include "screens/cards/card_data.h"
#include "screens/cards/deck_settings.h"

namespace {

// Covers text that is empty, is not JSON, is not an object, or has sides of the wrong type. Each
// reads as a card without media, and writing it gives the bare empty object.
TEST(CardExtrasTest, EmptyMediaReadAsEmptyAndWriteAsAnEmptyObject) {
  for (const char* text : {"", "{}", "[]", "not json", R"({"front":5,"back":"x"})"}) {
    const CardExtras read = CardExtras::parse(QString::fromUtf8(text));
    EXPECT_TRUE(read.isEmpty()) << text;
    EXPECT_EQ(read.encode(), "{}") << text;
  }
}

// Pins the text written member by member: "swapped", then the sides, and within a side "images",
// "imageNames" and "audio". A side that is empty is left out, so "front" does not appear here.
TEST(CardExtrasTest, WritesItsMembersInOrderAndDropsNamesOfImagesNoLongerOnTheSide) {
  CardExtras extras;
  extras.swapped = true;
  extras.back.images = {"img-2", "img-1"};
  // Names are set in another order than the images and one belongs to no image. The text lists
  // them by image, img-2 before img-1, and leaves img-gone out.
  extras.back.setImageName("img-1", "Cat");
  extras.back.setImageName("img-gone", "Dog");
  extras.back.setImageName("img-2", "Map");
  SketchRecording rec;
  rec.id = "rec-1";
  rec.dur = 2000;
  rec.mime = "audio/mp4";
  extras.back.audio = {rec};
  extras.front.imageNames = {{"img-9", "only a name"}};
  EXPECT_TRUE(extras.front.isEmpty()) << "names alone do not count";
  const QString text = extras.encode();
  // Compares just the start, up to the opening of the first recording, so the recording's own
  // members are not pinned here; the reads below check its length.
  EXPECT_TRUE(text.startsWith(R"({"swapped":true,"back":{"images":["img-2","img-1"],)"
                              R"("imageNames":{"img-2":"Map","img-1":"Cat"},"audio":[{)"))
      << text.toStdString();
  const CardExtras back = CardExtras::parse(text);
  EXPECT_TRUE(back.swapped);
  EXPECT_TRUE(back.front.isEmpty());
  EXPECT_EQ(back.back.images, (QStringList{"img-2", "img-1"}));
  EXPECT_EQ(back.back.imageName("img-1"), std::optional<QString>("Cat"));
  EXPECT_FALSE(back.back.imageName("img-gone"));
  ASSERT_EQ(back.back.audio.size(), 1);
  EXPECT_EQ(back.back.audio[0].dur, 2000);
  EXPECT_EQ(back.encode(), text) << "a round trip keeps the text";
}

TEST(CardExtrasTest, ReadsLeniently) {
  // Holds the counts expected after the read, chosen so that each case touches just the members it
  // is about.
  struct Case {
    const char* name;
    const char* text;
    bool swapped;
    int frontImages;
    int backAudio;
    int frontFiles;
  };
  // Two degrees of leniency: a wrong type in "images" or "audio" fails the card as a whole, while
  // a bad recording or a bad "files" value is passed over alone. In the second case the front
  // image "a" is fine by itself, yet 0 images are expected because the back's audio is an object.
  const Case cases[] = {
      {"a non-string image fails the whole card", R"({"swapped":true,"front":{"images":[1]}})", false, 0, 0,
       0},
      {"audio that is not an array fails the whole card", R"({"front":{"images":["a"]},"back":{"audio":{}}})",
       false, 0, 0, 0},
      {"only the value true swaps", R"({"swapped":"true","front":{"images":["a"]}})", false, 1, 0, 0},
      {"recordings without an id are dropped", R"({"back":{"audio":[{"id":"r1"},{"dur":3},7]}})", false, 0, 1,
       0},
      {"files that are no array are ignored", R"({"front":{"files":{"id":"x"},"images":null}})", false, 0, 0,
       0},
      {"files are read as an attachment list",
       R"({"front":{"files":[{"id":"att-1","name":"a.pdf","mime":"application/pdf"}]}})", false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const CardExtras read = CardExtras::parse(QString::fromUtf8(c.text));
    // The expectation comes from the case's name: a name containing "fails" must leave the unread
    // text set, and any other must not. Renaming a case can therefore change what it tests.
    EXPECT_EQ(read.unread.isEmpty(), !QByteArray(c.name).contains("fails")) << c.name;
    EXPECT_EQ(read.swapped, c.swapped) << c.name;
    EXPECT_EQ(read.front.images.size(), c.frontImages) << c.name;
    EXPECT_EQ(read.back.audio.size(), c.backAudio) << c.name;
    EXPECT_EQ(read.front.files.entries.size(), c.frontFiles) << c.name;
  }
}

// A card whose media fails to read shows none, and a change of it writes back what was stored.
TEST(CardExtrasTest, MediaThatFailsToReadIsWrittenBackAsStored) {
  // The number 1 among the images fails the read, so img-2 is not shown either.
  const QString stored = QStringLiteral(R"({"swapped":true,"front":{"images":[1,"img-2"]}})");
  CardExtras read = CardExtras::parse(stored);
  EXPECT_TRUE(read.front.images.isEmpty());
  // Not empty although it shows nothing, because the stored text is still held.
  EXPECT_FALSE(read.isEmpty());
  // Both changes are made to be ignored: while the unread text is held, encode() gives it back
  // whole, without img-3 and with "swapped" still true.
  read.front.images.append(QStringLiteral("img-3"));
  read.swapped = false;
  EXPECT_EQ(read.encode(), stored);
}

// A change of a side rewrites its whole text: what the reader skipped must come back.
TEST(CardExtrasTest, WhatTheReaderSkipsIsWrittenBackAsStored) {
  // Four things the reader does not take: a recording without an id, a file whose "len" is a
  // string, the unknown member "video", and a bare 7 as a recording.
  const QString stored = QStringLiteral(
      R"({"front":{"audio":[{"dur":3},{"id":"r1","title":"A","at":1,"dur":2,"mime":"audio/mp4"}],)"
      R"("files":[{"id":"att-1","name":"a.pdf","mime":"application/pdf","len":"big"},)"
      R"({"id":"att-2","name":"b.pdf","mime":"application/pdf"}],"video":["v-1"]},)"
      R"("back":{"audio":[7]}})");
  CardExtras read = CardExtras::parse(stored);
  ASSERT_EQ(read.front.audio.size(), 1);
  ASSERT_EQ(read.front.files.entries.size(), 1) << "an entry that does not read loses none after it";
  EXPECT_EQ(TaskCellMedia::idOf(read.front.files.entries[0]), "att-2");
  // Empty for display only: the 7 is still written out under "back" at the end.
  EXPECT_TRUE(read.back.isEmpty()) << "kept entries show nothing";
  read.front.images.append("img-new");
  // What was read comes first and what was skipped follows it, so the order within a list can
  // change: r1 now stands before the recording without an id, and att-2 before att-1. The unknown
  // member goes last on its side.
  EXPECT_EQ(
      read.encode(),
      QStringLiteral(R"({"front":{"images":["img-new"],"audio":[{"id":"r1","title":"A","at":1,"dur":2,)"
                     R"("mime":"audio/mp4"},{"dur":3}],"files":[{"id":"att-2","name":"b.pdf",)"
                     R"("mime":"application/pdf"},{"id":"att-1","name":"a.pdf","mime":"application/pdf",)"
                     R"("len":"big"}],"video":["v-1"]},"back":{"audio":[7]}})"));
}

// A level is written as key, label, days until it comes back, and seen. The front share is a
// double and is written with its decimal, 50.0, while the timer is the whole number 300.
TEST(DeckSettingsTest, DefaultsAndTheirWrittenForm) {
  const DeckSettings d = DeckSettings::defaults();
  ASSERT_EQ(d.levels.size(), 5);
  EXPECT_EQ(d.levels[0], (Difficulty{"very_hard", "Very Hard", 0, 2}));
  EXPECT_EQ(d.levels[4], (Difficulty{"very_easy", "Very Easy", 7, 1}));
  const QString text = d.encode();
  EXPECT_TRUE(text.startsWith(R"({"levels":[{"key":"very_hard","label":"Very Hard","days":0,"seen":2},)"));
  EXPECT_TRUE(
      text.endsWith(R"(],"timerMode":"stopwatch","timerSecs":300,"playOrder":"shuffle","frontPct":50.0})"))
      << text.toStdString();
  EXPECT_EQ(DeckSettings::parse(text), d);
}

// Values of the right type are adjusted one by one, but a single wrong type drops all that was
// read and gives the defaults.
TEST(DeckSettingsTest, ReadsLenientlyAndFallsBackAsAWhole) {
  struct Case {
    const char* name;
    const char* text;
    int levels;
    QString firstKey;
    int timerSecs;
    double frontPct;
    QString playOrder;
  };
  // Worked values: 90.7 seconds are cut to 90, and a front share of 5 rises to 15 while 99 falls
  // to 85. With "timerSecs" as the string "5", even the one good level is dropped and the five
  // defaults return; with the level 3, the valid share of 30 goes back to 50.
  const Case cases[] = {
      {"an array gives the defaults", "[]", 5, "very_hard", 300, 50, "shuffle"},
      {"no levels gives the five defaults", R"({"levels":[],"timerSecs":90.7})", 5, "very_hard", 90, 50,
       "shuffle"},
      {"the front share is clamped low", R"({"frontPct":5})", 5, "very_hard", 300, 15, "shuffle"},
      {"the front share is clamped high", R"({"frontPct":99})", 5, "very_hard", 300, 85, "shuffle"},
      {"an empty level reads as custom", R"({"levels":[{}]})", 1, "custom", 300, 50, "shuffle"},
      {"a wrong type fails the whole read", R"({"levels":[{}],"timerSecs":"5"})", 5, "very_hard", 300, 50,
       "shuffle"},
      {"a level that is no object fails", R"({"levels":[3],"frontPct":30})", 5, "very_hard", 300, 50,
       "shuffle"},
      {"another play order stays", R"({"playOrder":"random"})", 5, "very_hard", 300, 50, "random"},
  };
  for (const Case& c : cases) {
    const DeckSettings s = DeckSettings::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(s.levels.size(), c.levels) << c.name;
    // value(0) gives a default level for an empty list, so a wrong count is reported as a failed
    // check instead of an index out of range.
    EXPECT_EQ(s.levels.value(0).key, c.firstKey) << c.name;
    EXPECT_EQ(s.timerSecs, c.timerSecs) << c.name;
    EXPECT_EQ(s.frontPct, c.frontPct) << c.name;
    EXPECT_EQ(s.playOrder, c.playOrder) << c.name;
  }
  // Shows what an empty level is filled with: one day and a seen value of 1.
  const DeckSettings custom = DeckSettings::parse(QStringLiteral(R"({"levels":[{}]})"));
  EXPECT_EQ(custom.levels[0], (Difficulty{"custom", "Custom", 1, 1}));
}

// isDue() takes the level's key, the card's due time and the present time. An unknown key or a
// level of 0 days makes the card due at once; otherwise the times decide, and a due time equal to
// now already counts.
TEST(DeckSettingsTest, TheDueTest) {
  const DeckSettings s;
  const double now = 1'000'000;
  EXPECT_TRUE(s.isDue("", now + 5, now)) << "never rated";
  EXPECT_TRUE(s.isDue("gone", now + 5, now)) << "a level the deck no longer has";
  EXPECT_TRUE(s.isDue("hard", now + 5, now)) << "a 0-day level, whatever the due time";
  EXPECT_TRUE(s.isDue("good", now, now));
  EXPECT_FALSE(s.isDue("good", now + 1, now));
}

// Walks the whole table up from 0 and down from 365 and expects the same stops both ways, then
// tries the ends and values between stops.
TEST(StepTableTest, StepsAlongTheTableBothWays) {
  QList<int> up{0};
  while (up.last() < 365) up.append(deck_settings::stepScheduleDays(up.last(), +1));
  EXPECT_EQ(up, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 10, 14, 21, 30, 45, 60, 90, 180, 365}));
  // The ends hold: a step beyond 365 or below 0 stays where it is.
  EXPECT_EQ(deck_settings::stepScheduleDays(365, +1), 365);
  QList<int> down{365};
  while (down.last() > 0) down.append(deck_settings::stepScheduleDays(down.last(), -1));
  // Turned round so that the way down can be compared with the way up.
  std::reverse(down.begin(), down.end());
  EXPECT_EQ(down, up);
  EXPECT_EQ(deck_settings::stepScheduleDays(0, -1), 0);
  // From a value between two stops the step goes to the nearest stop in its direction: 8 lies
  // between 7 and 10, so up gives 10 and down gives 7.
  EXPECT_EQ(deck_settings::stepScheduleDays(8, +1), 10) << "off the table";
  EXPECT_EQ(deck_settings::stepScheduleDays(8, -1), 7);
  // Above the last stop, a step down lands on that stop.
  EXPECT_EQ(deck_settings::stepScheduleDays(400, -1), 365);
}

TEST(StepTableTest, LabelsAndColours) {
  EXPECT_EQ(deck_settings::comesBackLabel(0), "Every session");
  EXPECT_EQ(deck_settings::comesBackLabel(1), "Tomorrow");
  EXPECT_EQ(deck_settings::comesBackLabel(14), "In 14 days");
  EXPECT_EQ(deck_settings::intervalLabel(0), "Today");
  EXPECT_EQ(deck_settings::intervalLabel(7), "7 days");
  const QColor primary(10, 20, 30);
  const QColor first = deck_settings::difficultyColor(0, 5, primary);
  // rgb() reports the colour as opaque whatever its alpha, so the alpha needs the separate check
  // below, with a small tolerance for how QColor stores it.
  EXPECT_EQ(first.rgb(), 0xFFE5484D);
  EXPECT_NEAR(first.alphaF(), 0.92, 0.005);
  EXPECT_EQ(deck_settings::difficultyColor(4, 5, primary).rgb(), 0xFF46A758);
  // Each channel is the mean of the two end colours, rounded up at the half: red (229 + 70) / 2 =
  // 149.5 gives 150, which is 0x96, and green 119.5 gives 120, which is 0x78.
  EXPECT_EQ(deck_settings::difficultyColor(2, 5, primary).rgb(), qRgb(0x96, 0x78, 0x53)) << "half way";
  // With a single level there is no range to blend over, so the primary colour comes back
  // unchanged.
  EXPECT_EQ(deck_settings::difficultyColor(0, 1, primary), primary);
}

TEST(TimerSheetTest, LabelsAndCustomLengths) {
  QStringList labels;
  for (const int secs : deck_settings::kTimerPresets) labels.append(deck_settings::timerLabel(secs));
  EXPECT_EQ(labels, (QStringList{"30s", "1 min", "5 min", "10 min", "20 min"}));
  // 2 × 60 + 59 = 179; the extra seconds are cut, not carried over into a third minute.
  EXPECT_EQ(deck_settings::customTimerSecs("2", "75"), 179) << "seconds clamp to 59";
  EXPECT_EQ(deck_settings::timerLabel(179), "2m 59s");
  // A length of zero is no timer, so it gives nothing, just as text that is not a number does.
  EXPECT_EQ(deck_settings::customTimerSecs("0", "0"), std::nullopt);
  EXPECT_EQ(deck_settings::customTimerSecs("x", "y"), std::nullopt);
  // Spaces around the number are ignored and an empty seconds field counts as 0: 5 × 60 = 300.
  EXPECT_EQ(deck_settings::customTimerSecs(" 5 ", ""), 300);
}

}  // namespace
