// The recordings attached to documents: reading, writing, derived ids, and
// the list that keeps what it could not read.
#include "audio/sketch_recordings.h"

#include <gtest/gtest.h>

namespace {

// Keeps the entries alone and drops the unread text, so a list that could not be read looks the
// same here as an empty one.
QList<SketchRecording> read(const char* json) {
  return SketchRecordings::parseList(QString::fromUtf8(json)).items;
}

TEST(SketchRecordings, ParseListTable) {
  struct Case {
    const char* why;
    const char* json;
    QStringList ids;
  };
  // Faults have two weights. An entry without an id, or one that is no object, is dropped alone; a
  // wrong type in id, title or duration empties the whole list, even the good entries before it. A
  // wrongly typed media costs just that field.
  const Case cases[] = {
      {"empty text", "", {}},
      {"an empty array", "[]", {}},
      {"an object is not a list", "{}", {}},
      {"not JSON", "[{\"id\":", {}},
      {"entries without an id are dropped", R"([{"title":"x"},{"id":"rec-1"},{"id":null}])", {"rec-1"}},
      {"a non-object entry is dropped", R"([{"id":"rec-1"},5])", {"rec-1"}},
      {"a wrongly typed duration empties the list", R"([{"id":"rec-1"},{"id":"rec-2","dur":"9"}])", {}},
      {"a wrongly typed title empties the list", R"([{"id":"rec-1","title":3}])", {}},
      {"an id that is not a string empties the list", R"([{"id":"rec-1"},{"id":7}])", {}},
      {"a wrongly typed media is ignored", R"([{"id":"rec-1","media":4}])", {"rec-1"}},
  };
  for (const Case& c : cases) {
    QStringList ids;
    for (const SketchRecording& r : read(c.json)) ids << r.id;
    EXPECT_EQ(ids, c.ids) << c.why;
  }
}

TEST(SketchRecordings, AnIdAloneReadsAsTheDefaultsAndWritesBackFiveKeys) {
  const QList<SketchRecording> list = read(R"([{"id":"rec-1"}])");
  ASSERT_EQ(list.size(), 1);
  const SketchRecording& r = list[0];
  EXPECT_EQ(r.title, "Recording");
  EXPECT_EQ(r.at, 0);
  EXPECT_EQ(r.dur, 0);
  EXPECT_EQ(r.mime, "audio/webm");
  // The optional fields stay unset, which is why the text written below has five keys and no
  // nulls.
  EXPECT_FALSE(r.len || r.line || r.segs || r.orig || r.media);
  EXPECT_EQ(r.toJson(), R"({"id":"rec-1","title":"Recording","at":0,"dur":0,"mime":"audio/webm"})");
}

TEST(SketchRecordings, AFullRecordWritesEveryKeyInOrderAndReadsBackEqual) {
  SketchRecording r;
  r.id = "rec-9";
  r.title = "Lecture \"one\"";
  // Larger than 32 bits can hold, so this also shows that the time survives the round trip in
  // full.
  r.at = 1'700'000'000'123;
  r.dur = 61'000;
  r.mime = "audio/mp4";
  r.len = 123'456;
  r.line = 3;
  r.segs = audio_edit::Segments{};  // set and empty: still written
  r.orig = RecordingOriginal{"audio/webm", 200'000, 90'000, audio_edit::Segments{{0, 500}}};
  r.media = "rec-10";
  const QString json = SketchRecordings::encodeList({r});
  EXPECT_EQ(json,
            R"([{"id":"rec-9","title":"Lecture \"one\"","at":1700000000123,"dur":61000,"mime":"audio/mp4",)"
            R"("len":123456,"line":3,"segs":[],"orig":{"mime":"audio/webm","len":200000,"dur":90000,)"
            R"("segs":[[0,500]]},"media":"rec-10"}])");
  // An empty segment list reads as none: no entry was taken.
  SketchRecording expected = r;
  expected.segs.reset();
  EXPECT_EQ(read(json.toUtf8().constData()), QList<SketchRecording>{expected});
}

TEST(SketchRecordings, FieldRules) {
  // Fractions are cut towards zero: 12.9 gives 12 and -3.7 gives -3, where rounding down would
  // give -4.
  const QList<SketchRecording> list =
      read(R"([{"id":"a","at":12.9,"dur":-3.7,"len":5.5,"line":2.99,"media":"",)"
           R"("segs":[[0,1000],[1000,2500],[3000,3000]],"orig":{"mime":"audio/webm","dur":5}},)"
           R"({"id":"b","orig":{"mime":"m","len":1.5,"dur":2,"segs":"no"},"media":"m-2"}])");
  ASSERT_EQ(list.size(), 2);
  const SketchRecording& a = list[0];
  EXPECT_EQ(a.at, 12);
  EXPECT_EQ(a.dur, -3);
  EXPECT_EQ(a.len, 5);
  EXPECT_EQ(a.line, 2);
  // The first two segments touch at 1000 and become one, [0,2500]; the third starts and ends at
  // 3000, holds nothing and is dropped.
  EXPECT_EQ(a.segs, (audio_edit::Segments{{0, 2500}}));
  EXPECT_FALSE(a.orig) << "an original without len is none, and the rest still reads";
  EXPECT_FALSE(a.media) << "an empty media id counts as none";
  // Without a media id the recording's own id names its audio, and the transcript id is built from
  // whichever of the two is current.
  EXPECT_EQ(a.currentMediaId(), "a");
  EXPECT_EQ(a.transcriptId(), "txt-a");
  EXPECT_EQ(a.origMediaId(), "orig-a");

  const SketchRecording& b = list[1];
  ASSERT_TRUE(b.orig);
  // The length 1.5 is cut to 1, and segments of the wrong type read as none without losing the
  // original.
  EXPECT_EQ(*b.orig, (RecordingOriginal{"m", 1, 2, std::nullopt}));
  EXPECT_EQ(b.currentMediaId(), "m-2");
  EXPECT_EQ(b.transcriptId(), "txt-m-2");
  // Built from the recording's id and not from media, unlike the transcript id above, so the
  // original's id stays the same when media changes.
  EXPECT_EQ(b.origMediaId(), "orig-b");
}

TEST(SketchRecordings, AListThatCouldNotBeReadIsKeptWhenWrittenBack) {
  // The text duration of rec-2 makes the list unreadable. The unknown key x-future and the stray 5
  // show what is kept and what is dropped when it is written back.
  const char* stored = R"([{"id":"rec-1","title":"Kept","dur":4000,"x-future":[1,2]},)"
                       R"({"id":"rec-2","dur":"long","title":"Odd"},5,{"id":"rec-3","title":"Replaced"}])";
  SketchRecordings list = SketchRecordings::parseList(QString::fromUtf8(stored));
  EXPECT_TRUE(list.items.isEmpty());
  ASSERT_TRUE(list.unreadText);

  // A recording made meanwhile, and one that takes over an id already stored.
  SketchRecording made;
  made.id = "rec-4";
  made.title = "New";
  SketchRecording replacing;
  replacing.id = "rec-3";
  replacing.title = "Mine";
  list.items = {made, replacing};
  const QString written = list.encodeList();
  // Stored entries keep their places: rec-1 with its unknown key, rec-2 without the duration that
  // could not be read. The 5 is gone. The new rec-3 replaces the stored one where it stood, and
  // rec-4, though first in items, goes to the end because its id was not stored.
  EXPECT_EQ(written,
            R"([{"id":"rec-1","title":"Kept","dur":4000,"x-future":[1,2]},{"id":"rec-2","title":"Odd"},)"
            R"({"id":"rec-3","title":"Mine","at":0,"dur":0,"mime":"audio/webm"},)"
            R"({"id":"rec-4","title":"New","at":0,"dur":0,"mime":"audio/webm"}])");

  // And it reads again, everything in it.
  QStringList titles;
  // Dropping the bad duration is what makes the text readable again; had it been kept, this list
  // would come back empty.
  for (const SketchRecording& r : read(written.toUtf8().constData())) titles << r.title;
  EXPECT_EQ(titles, QStringList({"Kept", "Odd", "Mine", "New"}));
}

TEST(SketchRecordings, TextThatHoldsNoListIsReplacedOnWrite) {
  // None of these holds an entry worth keeping, so the result equals a plain encoding of the new
  // items, with nothing merged in.
  for (const char* stored : {"{}", "not json", "[]"}) {
    SketchRecordings list = SketchRecordings::parseList(QString::fromUtf8(stored));
    SketchRecording r;
    r.id = "rec-1";
    list.items = {r};
    EXPECT_EQ(list.encodeList(), SketchRecordings::encodeList({r})) << stored;
  }
}

}  // namespace
