// Transcripts: the stored forms, the legacy lines, normalisation and the player's queries.
#include "ai/transcript.h"

#include <gtest/gtest.h>

namespace {

// Pins down what a Transcript looks like when stored, what parse accepts, and how the player and
// the editor use it. parse is the one entry for all forms: stored JSON, an AI reply in seconds and
// plain lines of older transcripts. Most of these get their ends repaired, their speakers
// renumbered from 1 and their names and voices moved along, while an engine's transcript keeps its
// numbers. The exact JSON strings matter, since a change in key, order or default alters the
// stored form. Later tests build transcripts directly and check lookups by time, plain text and
// edits in place.
TranscriptSegment segmentOf(int speaker, qint64 start, qint64 end, const QString& text) {
  TranscriptSegment segment;
  segment.speaker = speaker;
  segment.start = start;
  segment.end = end;
  segment.text = text;
  return segment;
}

// Speaker numbers in segment order, so that renumbering and merging can be compared as one list.
std::vector<int> speakersOf(const Transcript& transcript) {
  std::vector<int> out;
  for (const TranscriptSegment& segment : transcript.segments) out.push_back(segment.speaker);
  return out;
}

TEST(TranscriptStoredFormTest, EncodesVersionTwoOrThreeAndReadsItBack) {
  TranscriptSegment first = segmentOf(1, 12000, 13000, QStringLiteral("Hello there"));
  // In memory the word times count from the start of the recording. encode stores them relative to
  // the segment, so 12,100 and 12,400 in a segment starting at 12,000 become 100 and 400, and
  // parse adds the start back. The character positions 0 and 5 are stored unchanged.
  first.words = std::make_shared<std::vector<qint64>>(std::vector<qint64>{12100, 12400, 0, 5});
  TranscriptSegment second = segmentOf(2, 14000, 15000, QStringLiteral("Yes"));
  second.speakerFixed = true;
  Transcript plain({first, second}, true, false, std::nullopt, {{2, QStringLiteral("Ann")}},
                   {{1, QStringLiteral("deep voice")}});
  // Defaults are left out: no "untimed" or "al" key for a timed, unaligned transcript, no "w"
  // without words, and "u" only on a segment whose speaker is fixed.
  EXPECT_EQ(
      plain.encode(),
      uR"({"v":2,"segments":[{"s":1,"a":12000,"b":13000,"t":"Hello there","w":[100,400,0,5]},)"
      uR"({"s":2,"a":14000,"b":15000,"t":"Yes","u":1}],"names":{"2":"Ann"},"voices":{"1":"deep voice"}})");
  const std::optional<Transcript> back = Transcript::parse(plain.encode());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->segments.size(), 2u);
  EXPECT_EQ(*back->segments[0].words, (std::vector<qint64>{12100, 12400, 0, 5}));
  EXPECT_TRUE(back->segments[1].speakerFixed);
  EXPECT_EQ(back->speakerName(2), u"Ann");
  EXPECT_EQ(back->speakerName(1), u"Speaker 1");  // a voice is never a name
  EXPECT_FALSE(back->aligned);

  // With an engine: version 3, read back aligned and never renumbered.
  Transcript engine({segmentOf(3, 0, 500, QStringLiteral("a")), segmentOf(1, 600, 900, QStringLiteral("b"))},
                    true, false, QStringLiteral("speech"));
  EXPECT_TRUE(engine.encode().startsWith(uR"({"v":3,"engine":"speech","segments":)"));
  const std::optional<Transcript> engineBack = Transcript::parse(engine.encode());
  ASSERT_TRUE(engineBack);
  EXPECT_TRUE(engineBack->aligned);
  EXPECT_EQ(engineBack->engine, u"speech");
  EXPECT_EQ(speakersOf(*engineBack), (std::vector<int>{3, 1}));

  // Here timed is false and aligned is true, so both optional keys appear.
  Transcript untimed({segmentOf(1, 0, 10, QStringLiteral("x"))}, false, true);
  EXPECT_EQ(untimed.encode(), uR"({"v":2,"segments":[{"s":1,"a":0,"b":10,"t":"x"}],"untimed":true,"al":2})");
}

// Word timings are an extra: a bad list costs only the list, never the sentence or the transcript.
TEST(TranscriptStoredFormTest, BadWordListsAreDroppedAndTheSegmentStays) {
  struct Row {
    const char* why;
    const char16_t* words;
    bool kept;
  };
  // The segment's text "ab" has two characters. An end position of 2 is valid because it points
  // past the last one, while 3 is not. A count that is no multiple of four, or a single wrong
  // entry, drops the whole list.
  const Row rows[] = {
      {"four numbers", u"[0,100,0,2]", true},
      {"seven numbers", u"[0,100,0,2,100,200,3]", false},
      {"a character index past the text", u"[0,100,0,3]", false},
      {"a negative character index", u"[0,100,-1,2]", false},
      {"a text among the numbers", uR"([0,"100",0,2])", false},
      {"empty", u"[]", false},
  };
  for (const Row& row : rows) {
    // The JSON has no version key, so parse must accept stored segments without one.
    const QString text = QStringLiteral(R"({"segments":[{"s":1,"a":1000,"b":2000,"t":"ab","w":)") +
                         QString::fromUtf16(row.words) + QStringLiteral("}]}");
    const std::optional<Transcript> transcript = Transcript::parse(text);
    ASSERT_TRUE(transcript) << row.why;
    ASSERT_EQ(transcript->segments.size(), 1u) << row.why;
    EXPECT_EQ(bool(transcript->segments[0].words), row.kept) << row.why;
  }
}

TEST(TranscriptStoredFormTest, NormalisationRepairsEndsAndRenumbersSpeakersWithTheirNames) {
  const std::optional<Transcript> transcript = Transcript::parse(
      QStringLiteral(R"({"segments":[{"s":3,"a":0,"b":1000,"t":"one"},{"s":1,"a":2000,"t":"two"},)"
                     R"({"s":3,"a":5000,"b":4000,"t":"three"},{"s":2,"a":7000,"b":7000,"t":"four"}],)"
                     R"("names":{"3":"Ann","9":"Gone"},"voices":{"2":"soft"}})"));
  ASSERT_TRUE(transcript);
  // Numbers go by first appearance: 3 is heard first and becomes 1, 1 becomes 2, and 2 becomes 3.
  EXPECT_EQ(speakersOf(*transcript), (std::vector<int>{1, 2, 1, 3}));
  EXPECT_EQ(transcript->segments[1].end, 5000);   // missing: the next start
  EXPECT_EQ(transcript->segments[2].end, 7000);   // before its start: the next start
  // Its end equals its start, 7000, which is treated like a missing end. With no later start to
  // borrow, 7000 + 4000 gives 11,000.
  EXPECT_EQ(transcript->segments[3].end, 11000);  // the last: 4 s after its start
  // Ann follows speaker 3 to the new number 1. The name for 9 is dropped, because no segment has
  // that speaker.
  EXPECT_EQ(transcript->names, (SpeakerTexts{{1, QStringLiteral("Ann")}}));
  EXPECT_EQ(transcript->voices, (SpeakerTexts{{3, QStringLiteral("soft")}}));
}

TEST(TranscriptStoredFormTest, AiRepliesInSecondsWithSpeakersAndFences) {
  // The reply mixes the variants that must be accepted: a code fence around the JSON, short and
  // long key names, a speaker number given as text, and times as seconds or as a stamp. "0:01.5"
  // becomes 1500 ms and 4.25 becomes 4250 ms.
  const std::optional<Transcript> reply = Transcript::parse(QStringLiteral(
      "```json\n{\"speakers\":[{\"speaker\":2,\"voice\":\" high, fast "
      "\"},{\"s\":\"1\",\"description\":\"deep\"}],"
      "\"segments\":[{\"speaker\":2,\"start\":\"0:01.5\",\"end\":3,\"text\":\" Hi \"},"
      "{\"speaker\":1,\"start\":4.25,\"end\":5,\"text\":\"Hello\"},{\"speaker\":1,\"text\":\"  \"}]}\n```"));
  ASSERT_TRUE(reply);
  // The third segment holds only blanks and is dropped.
  ASSERT_EQ(reply->segments.size(), 2u);
  EXPECT_EQ(reply->segments[0].start, 1500);
  EXPECT_EQ(reply->segments[0].end, 3000);
  EXPECT_EQ(reply->segments[0].text, u"Hi");
  EXPECT_EQ(reply->segments[1].start, 4250);
  // Speaker 2 talks first and becomes 1, so its trimmed voice moves to 1 and the one described as
  // deep moves to 2.
  EXPECT_EQ(reply->voices, (SpeakerTexts{{1, QStringLiteral("high, fast")}, {2, QStringLiteral("deep")}}));
  // Nobody speaks: no transcript, and the JSON does not become a line of text.
  EXPECT_FALSE(Transcript::parse(QStringLiteral(R"({"speakers":[],"segments":[]})")));
  EXPECT_FALSE(Transcript::parse(QStringLiteral("   ")));
}

TEST(TranscriptStoredFormTest, LegacyLines) {
  struct Row {
    const char* why;
    QString text;
    std::vector<int> speakers;
    std::vector<qint64> starts;
    QStringList texts;
    bool timed;
  };
  // A line without stamp or label continues the one before, joined by a space. Stamps are summed
  // without checking that seconds stay below 60: [2:75] is 120 + 75 = 195 s and [1:02:03.5] is
  // 3723.5 s, and timed lines are then sorted, which puts B before A. Without any stamp the starts
  // are 0 and timed is false. Text that only looks like JSON falls back to a line.
  const Row rows[] = {
      {"a stamped line and its continuation",
       QStringLiteral("[0:05] Speaker 2: Hello\nthere"),
       {1},
       {5000},
       {QStringLiteral("Hello there")},
       true},
      {"speaker in lower case and bold",
       QStringLiteral("speaker 3: yes\r\n**Speaker 1**: no"),
       {1, 2},
       {0, 0},
       {QStringLiteral("yes"), QStringLiteral("no")},
       false},
      {"hours and any two digits",
       QStringLiteral("[1:02:03.5] A\n[2:75] B"),
       {1, 1},
       {195000, 3723500},
       {QStringLiteral("B"), QStringLiteral("A")},
       true},
      {"not JSON after all", QStringLiteral("{not json"), {1}, {0}, {QStringLiteral("{not json")}, false},
      {"odd breaks inside a line",
       QStringLiteral("one\rtwo\u2028three"),
       {1},
       {0},
       {QStringLiteral("one two three")},
       false},
  };
  for (const Row& row : rows) {
    const std::optional<Transcript> transcript = Transcript::parse(row.text);
    ASSERT_TRUE(transcript) << row.why;
    EXPECT_EQ(speakersOf(*transcript), row.speakers) << row.why;
    QStringList texts;
    std::vector<qint64> starts;
    for (const TranscriptSegment& segment : transcript->segments) {
      texts.append(segment.text);
      starts.push_back(segment.start);
    }
    EXPECT_EQ(texts, row.texts) << row.why;
    EXPECT_EQ(starts, row.starts) << row.why;
    EXPECT_EQ(transcript->timed, row.timed) << row.why;
  }
  // The only segment has no following start, so its end is 5000 + 4000.
  EXPECT_EQ(Transcript::parse(QStringLiteral("[0:05] Speaker 2: Hello\nthere"))->segments[0].end, 9000);
}

TEST(TranscriptStoredFormTest, TheNoSpeechMarkerIsNoTranscript) {
  // This text is stored in place of a transcript when a recording has no speech. parse must refuse
  // it, or the marker would be shown as a spoken line.
  EXPECT_EQ(Transcript::kNoSpeech.size(), 37);
  EXPECT_TRUE(Transcript::isNoSpeech(Transcript::kNoSpeech));
  EXPECT_FALSE(Transcript::parse(Transcript::kNoSpeech));
}

TEST(TranscriptQueryTest, ActiveSegmentStaysThroughShortGaps) {
  const Transcript transcript(
      {segmentOf(1, 1000, 2000, QStringLiteral("a")), segmentOf(1, 8000, 9000, QStringLiteral("b")),
       segmentOf(1, 20000, 21000, QStringLiteral("c"))},
      true);
  struct Row {
    qint64 ms;
    int index;
  };
  // The 6 s gap after the first segment is bridged up to the next start, so 7999 still gives 0.
  // The gap after the second is 11 s, too long for that, and the segment stays active only 1500 ms
  // past its end, up to 10,500. The last one has no successor and follows the same 1500 ms rule.
  const Row rows[] = {{999, -1}, {1000, 0},  {3500, 0},   {3501, 0},  {7999, 0},
                      {8000, 1}, {10500, 1}, {10501, -1}, {22500, 2}, {22501, -1}};
  for (const Row& row : rows) EXPECT_EQ(transcript.activeIndex(row.ms), row.index) << row.ms;
  // Times of an untimed transcript mean nothing to the player, so even a moment inside a segment
  // finds none.
  Transcript untimed = transcript;
  untimed.timed = false;
  EXPECT_EQ(untimed.activeIndex(1500), -1);

  TranscriptSegment worded = segmentOf(1, 0, 900, QStringLiteral("a b c"));
  worded.words = std::make_shared<std::vector<qint64>>(
      std::vector<qint64>{100, 200, 0, 1, 300, 400, 2, 3, 500, 600, 4, 5});
  // wordAt returns the number of the last word begun by then, not a position in the flat list. 450
  // lies between two words and gives the earlier one, and long after the end the last word
  // remains. Before the first word, or without a word list, it is -1.
  EXPECT_EQ(worded.wordAt(99), -1);
  EXPECT_EQ(worded.wordAt(100), 0);
  EXPECT_EQ(worded.wordAt(450), 1);
  EXPECT_EQ(worded.wordAt(5000), 2);
  EXPECT_EQ(segmentOf(1, 0, 1, QStringLiteral("x")).wordAt(0), -1);
}

TEST(TranscriptEditTest, TimeStampsTruncateSecondsAndShowHoursFromAnHour) {
  // Fractions are cut off, not rounded: 59,999 ms is still 0:59. Minutes get a leading zero only
  // once hours are shown.
  const std::pair<qint64, const char16_t*> rows[] = {
      {0, u"0:00"},        {59999, u"0:59"},      {65000, u"1:05"},
      {3599999, u"59:59"}, {3600000, u"1:00:00"}, {3725000, u"1:02:05"},
  };
  for (const auto& [ms, text] : rows) EXPECT_EQ(transcript::fmtStamp(ms), QString::fromUtf16(text)) << ms;
}

TEST(TranscriptEditTest, PlainTextLabelsParagraphsOnlyWhenSeveralSpeakersSpeak) {
  const TranscriptSegments three = {segmentOf(1, 0, 4000, QStringLiteral("One.")),
                                    segmentOf(1, 4200, 8000, QStringLiteral("Two.")),
                                    segmentOf(2, 9000, 9500, QStringLiteral("Three."))};
  Transcript two(three, true, false, std::nullopt, {{2, QStringLiteral("Ann")}});
  // The same sentences with a single speaker, to show that the labels depend on the speakers and
  // not on the texts.
  TranscriptSegments alone = three;
  alone[2].speaker = 1;
  Transcript one(alone, true);
  Transcript untimed(alone, false);
  TranscriptSegments back = three;
  back.push_back(segmentOf(1, 10000, 11000, QStringLiteral("Four.")));
  Transcript turns(back, false);
  struct Row {
    const char* why;
    const Transcript* t;
    int from;
    int to;
    const char16_t* text;
  };
  // Both bounds are inclusive, -1 means up to the end, and values out of range are clamped. The
  // range row covers speaker 1 alone but still carries a label, because the whole transcript has
  // two speakers. A paragraph takes the time of its first segment: 4200 ms gives 0:04.
  const Row rows[] = {
      {"two speakers", &two, 0, -1, u"Speaker 1 (0:00)\nOne. Two.\n\nAnn (0:09)\nThree."},
      {"one speaker", &one, 0, -1, u"[0:00]\nOne. Two. Three."},
      {"untimed, one speaker", &untimed, 0, -1, u"One. Two. Three."},
      {"a range starts a paragraph", &two, 1, 1, u"Speaker 1 (0:04)\nTwo."},
      {"a speaker back again is labelled again", &turns, 0, 3,
       u"Speaker 1\nOne. Two.\n\nSpeaker 2\nThree.\n\nSpeaker 1\nFour."},
      {"clamped", &two, -3, 9, u"Speaker 1 (0:00)\nOne. Two.\n\nAnn (0:09)\nThree."},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.t->toPlainText(row.from, row.to), QString::fromUtf16(row.text)) << row.why;
  EXPECT_EQ(Transcript().toPlainText(), u"");
}

TEST(TranscriptEditTest, SentencesSpeakersAndNamesChangeInPlace) {
  TranscriptSegment worded = segmentOf(1, 0, 900, QStringLiteral("Hello there"));
  worded.words = std::make_shared<std::vector<qint64>>(std::vector<qint64>{0, 400, 0, 5, 450, 900, 6, 11});
  worded.speakerFixed = true;
  const Transcript base({worded, segmentOf(2, 1000, 2000, QStringLiteral("Yes.")),
                         segmentOf(3, 2000, 3000, QStringLiteral("No."))},
                        true, false, std::nullopt, {{2, QStringLiteral("Ann")}, {3, QStringLiteral("Cleo")}},
                        {{2, QStringLiteral("high voice")}});

  Transcript t = base;
  // Only the surrounding blanks differ, and they are trimmed before comparing.
  t.setText(0, QStringLiteral("  Hello there "));
  ASSERT_TRUE(t.segments[0].words) << "the same words keep their timings";
  t.setText(0, QStringLiteral(" Hello, there! "));
  EXPECT_EQ(t.segments[0].text, u"Hello, there!");
  // Changed text no longer fits the stored character positions, so the word timings go. The
  // segment's times and its fixed speaker stay.
  EXPECT_FALSE(t.segments[0].words);
  EXPECT_EQ(t.segments[0].start, 0);
  EXPECT_EQ(t.segments[0].end, 900);
  EXPECT_TRUE(t.segments[0].speakerFixed);
  // Setting blank text removes the segment, which moves every later index down by one: "No." is
  // now at 1.
  t.setText(1, QStringLiteral(" \t "));
  ASSERT_EQ(t.segments.size(), 2u);
  EXPECT_EQ(t.segments[1].text, u"No.");

  t = base;
  t.renameSpeaker(1, QStringLiteral("  Bo "));
  // A blank name deletes the entry, and speakerName falls back to the numbered label.
  t.renameSpeaker(2, QStringLiteral("   "));
  EXPECT_EQ(t.speakerName(1), u"Bo");
  EXPECT_EQ(t.speakerName(2), u"Speaker 2");
  EXPECT_FALSE(t.names.count(2));

  t = base;
  // Merging a speaker into itself must change nothing; otherwise its own name would be removed as
  // that of the merged one.
  t.mergeSpeaker(3, 3);
  EXPECT_EQ(speakersOf(t), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(t.speakerName(3), u"Cleo");
  t.mergeSpeaker(2, 1);
  EXPECT_EQ(speakersOf(t), (std::vector<int>{1, 1, 3}));
  EXPECT_FALSE(t.names.count(2));
  EXPECT_FALSE(t.voices.count(2));
  // The next number is one more than the highest in the segments, here 3 + 1, even though 2 has
  // become free.
  EXPECT_EQ(t.nextSpeaker(), 4) << "numbers are not compacted";
  t.names[7] = QStringLiteral("Name only");
  EXPECT_EQ(t.nextSpeaker(), 4) << "a name alone reserves no number";
  EXPECT_EQ(Transcript().nextSpeaker(), 1);
}

}  // namespace
