/*
 * Gathers media ids from the stored JSON of notes, recordings, attachment cells, sketch pages and
 * cards, and rewrites them through a map of old to new ids. A collector accumulates: its visits
 * add to the same ordered sets, so one document is read by several calls and their order shows in
 * the result. The rewriting functions come one per kind of text, matching the visits. The
 * companion files that the collector names with the prefixes txt- and orig- are matched again when
 * pairs of files are derived from the map.
 */
#include "repo/media_refs.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Visit = void (MediaRefCollector::*)(const QString&);

// Keeps the set's insertion order, so the comparisons check the order of the ids and not just
// their presence.
QStringList list(const OrderedSet<QString>& set) { return set.values(); }

// One visit and the four sets it should leave. The last three default to empty and are still
// compared, so a row that omits them demands that nothing was added there.
struct CollectRow {
  const char* why;
  Visit visit;
  QString text;
  QStringList files;
  // Plain file entries, which bring no transcript: the image att-2 is listed here, the audio file
  // att-1 is not.
  QStringList bare = {};
  // Ids that name an entry but no file, because the entry has a media id of its own: rec-1 with
  // media m-1 gives the file m-1 and the alias rec-1.
  QStringList alias = {};
  QStringList recs = {};
};

TEST(MediaRefCollectorTest, EachStoredTextGivesTheFilesItNames) {
  // A recording's file is its media id, or its own id if it has none. The transcript is named
  // after the file (txt-m-1), but the kept original after the entry (orig-rec-1).
  const CollectRow rows[] = {
      {"note images: objects with an id; empty ids and other values skipped",
       &MediaRefCollector::noteImages,
       R"([{"id":"img-1767225600000123"},{"id":""},{"w":1},"img-x",{"id":7}])",
       {"img-1767225600000123"}},
      {"a recording with its own media id, a title and a kept original",
       &MediaRefCollector::recordings,
       R"([{"id":"rec-1","media":"m-1","title":"Talk","orig":{"segs":[]}}])",
       {"m-1", "txt-m-1", "orig-rec-1"},
       {},
       {"rec-1"},
       {"rec-1"}},
      {"a recording whose file is its id; an original that is not an object is no file",
       &MediaRefCollector::recordings,
       R"([{"id":"rec-2","dur":3,"orig":true}])",
       {"rec-2", "txt-rec-2"},
       {},
       {},
       {"rec-2"}},
      {"attachment list: links, audio in any case, bare files, aliases, recordings",
       &MediaRefCollector::taskCell,
       R"([{"docId":"d1","id":"x"},{"id":"att-1","mime":"AUDIO/mp4","name":"Voice"},{"id":"att-2","mime":"image/png"},)"
       R"({"id":"att-3","media":"m-3","name":"Doc"},{"title":"T","id":"rec-9"}])",
       {"att-1", "txt-att-1", "att-2", "m-3", "rec-9", "txt-rec-9"},
       {"att-2"},
       {"att-3"},
       {"rec-9"}},
      {"a media cell may start after blanks",
       &MediaRefCollector::taskCell,
       " \n\t[{\"id\":\"a\"}]",
       {"a"},
       {"a"}},
      {"a field with text before the bracket is not a media cell",
       &MediaRefCollector::taskCell,
       R"(see [{"id":"a"}])",
       {}},
      {"sketch page: PDF, images, recording entries; links and pins are not its files",
       &MediaRefCollector::sketchPage,
       R"({"pdfId":"pdf-1","images":[{"id":"img-2"}],"audio":[{"id":"link:doc-4"},{"id":"pin-1"},)"
       R"({"id":"rec-5","title":"R"},{"id":""},"rec-6"]})",
       {"pdf-1", "img-2", "rec-5", "txt-rec-5"},
       {},
       {},
       {"rec-5"}},
      {"card sides: image texts, audio entries and files; a side that is not an object is skipped",
       &MediaRefCollector::cardMedia,
       R"({"front":{"images":["img-3","",5],"audio":[{"id":"rec-7","dur":2}],"files":[{"id":"f-1","name":"N"}]},)"
       R"("back":"nope"})",
       {"img-3", "rec-7", "txt-rec-7", "f-1"},
       {"f-1"},
       {},
       {"rec-7"}},
      {"malformed JSON adds nothing", &MediaRefCollector::cardMedia, R"({"front":)", {}},
      {"a list where an object is expected adds nothing",
       &MediaRefCollector::sketchPage,
       R"([{"pdfId":"p"}])",
       {}},
      {"an object where a list is expected adds nothing",
       &MediaRefCollector::recordings,
       R"({"id":"r"})",
       {}},
  };
  for (const CollectRow& row : rows) {
    // A new collector for each row, because the sets would otherwise carry over from the row
    // before.
    MediaRefCollector refs;
    (refs.*row.visit)(row.text);
    // This reads the fileIds member and not files(), which also brings in the pins of sketch
    // pages.
    EXPECT_EQ(list(refs.fileIds), row.files) << row.why;
    EXPECT_EQ(list(refs.bareIds), row.bare) << row.why;
    EXPECT_EQ(list(refs.aliasIds), row.alias) << row.why;
    EXPECT_EQ(list(refs.recIds), row.recs) << row.why;
  }
}

TEST(MediaRefCollectorTest, ANoteWithAnImageAndAnEditedRecordingNamesItsFilesInOrder) {
  MediaRefCollector refs;
  refs.noteImages(R"([{"id":"img-1"}])");
  refs.recordings(R"([{"id":"rec-1","media":"m-1","title":"Lecture","orig":{}}])");
  // The image comes first because its visit did, followed by the recording, its transcript and its
  // original.
  EXPECT_EQ(list(refs.files()), QStringList({"img-1", "m-1", "txt-m-1", "orig-rec-1"}));
  EXPECT_EQ(*refs.names.find("img-1"), "image");
  EXPECT_EQ(*refs.names.find("m-1"), "Lecture");
  // Companions take the recording's title with a suffix, so each file has a label of its own.
  EXPECT_EQ(*refs.names.find("txt-m-1"), "Lecture (transcript)");
  EXPECT_EQ(*refs.names.find("orig-rec-1"), "Lecture (original)");
  // This set holds the ids as they stand in the texts, the entry's as well as its media id,
  // without the derived txt- and orig- names.
  EXPECT_EQ(list(refs.ids), QStringList({"img-1", "rec-1", "m-1"}));
}

TEST(MediaRefCollectorTest, TheFirstLabelOfAFileWins) {
  MediaRefCollector refs;
  // The same id comes twice in one cell and once more as a note image. Neither the second name nor
  // the label "image" may replace the first.
  refs.taskCell(R"([{"id":"f","name":"First"},{"id":"f","name":"Second"}])");
  refs.noteImages(R"([{"id":"f"}])");
  EXPECT_EQ(*refs.names.find("f"), "First");
  // A separate collector for an entry without a name, which gets the label "File".
  MediaRefCollector unnamed;
  unnamed.taskCell(R"([{"id":"g"}])");
  EXPECT_EQ(*unnamed.names.find("g"), "File");
}

TEST(MediaRefCollectorTest, APagePinBringsItsTranscriptUnlessItIsARecordingOfTheSketchpad) {
  MediaRefCollector refs;
  refs.recordings(R"([{"id":"rec-5","title":"Talk"}])");
  // Both audio entries hold nothing but an id, which makes them pins here; an entry with a title
  // would be read as a recording.
  refs.sketchPage(R"({"audio":[{"id":"rec-5"},{"id":"pin-1"}]})");
  EXPECT_EQ(list(refs.pinIds), QStringList({"rec-5", "pin-1"}));
  // rec-5 brought its file and transcript as a recording and is not listed twice. pin-1 is known
  // only as a pin and gets its transcript name here.
  EXPECT_EQ(list(refs.files()), QStringList({"rec-5", "txt-rec-5", "pin-1", "txt-pin-1"}));
}

struct RemapRow {
  const char* why;
  std::function<std::optional<QString>(const QString&, const MediaIdMap&)> remap;
  QString text;
  // No value means that there is nothing to write back, whether because no id changed or because
  // the text could not be read as the expected kind.
  std::optional<QString> expected;
};

// The results are compared as exact text, so members that hold no id, such as "w" and "paper",
// must keep both their value and their place.
TEST(MediaRemapTest, EachTextIsRewrittenOnlyWhereAnIdIsMappedElsewhere) {
  // "same" maps to itself to show that a hit in the map is not yet a change. "z" is left out on
  // purpose and stands for an id that was not copied.
  const MediaIdMap map{{"a", "b"}, {"r1", "r2"}, {"m1", "m2"}, {"p1", "p2"}, {"same", "same"}};
  const RemapRow rows[] = {
      {"image ids, other members kept in their order", MediaRemap::noteImages,
       R"([{"w":1,"id":"a"},{"id":"z"}])", QString(R"([{"w":1,"id":"b"},{"id":"z"}])")},
      {"recording id and media id both, neither short-circuits the other", MediaRemap::recordings,
       R"([{"id":"r1","media":"m1"}])", QString(R"([{"id":"r2","media":"m2"}])")},
      {"a document link keeps its id", MediaRemap::taskCell, R"([{"docId":"d","id":"a"},{"id":"a"}])",
       QString(R"([{"docId":"d","id":"a"},{"id":"b"}])")},
      {"text before the bracket is not a cell", MediaRemap::taskCell, R"(x[{"id":"a"}])", std::nullopt},
      {"page: PDF, images, pins and recording entries", MediaRemap::sketchPage,
       R"({"pdfId":"p1","images":[{"id":"a"}],"audio":[{"id":"a"},{"id":"r1","title":"t","media":"m1"}],"paper":"x"})",
       QString(
           R"({"pdfId":"p2","images":[{"id":"b"}],"audio":[{"id":"b"},{"id":"r2","title":"t","media":"m2"}],"paper":"x"})")},
      {"card: image texts in place, audio and files", MediaRemap::cardMedia,
       R"({"front":{"images":["a","z"],"audio":[{"id":"r1"}]},"back":{"files":[{"id":"m1"},{"docId":"d","id":"a"}]}})",
       QString(
           R"({"front":{"images":["b","z"],"audio":[{"id":"r2"}]},"back":{"files":[{"id":"m2"},{"docId":"d","id":"a"}]}})")},
      {"a card whose ids are all unmapped", MediaRemap::cardMedia, R"({"front":{"images":["z"]}})",
       std::nullopt},
      {"an id mapped to itself is no change", MediaRemap::noteImages, R"([{"id":"same"}])", std::nullopt},
      {"malformed text", MediaRemap::sketchPage, R"({"pdfId":)", std::nullopt},
  };
  for (const RemapRow& row : rows) EXPECT_EQ(row.remap(row.text, map), row.expected) << row.why;
}

// The last run of at least 13 digits is replaced by the new core and the text around it stays.
// Without such a run the core is appended after a hyphen, so "x123456789012" with its 12 digits
// becomes "x123456789012-1767225600000123".
TEST(MediaIdFormsTest, MintLikeReplacesTheLastLongDigitRun) {
  const QString core = QStringLiteral("1767225600000123");
  struct Row {
    const char* why;
    QString old;
    QString expected;
  };
  const Row rows[] = {
      {"prefix and extension kept", "img-1767225600000.png", "img-1767225600000123.png"},
      {"only the last of two runs", "a1111111111111-b2222222222222x", "a1111111111111-b1767225600000123x"},
      {"a run of 12 digits is no core", "x123456789012", "x123456789012-1767225600000123"},
      {"no digits at all", "photo", "photo-1767225600000123"},
      {"a bare core", "1767225600000", "1767225600000123"},
  };
  for (const Row& row : rows) EXPECT_EQ(mintLike(row.old, core), row.expected) << row.why;
}

// A companion is looked up by the id behind its prefix, and the prefix is put back on the result:
// txt-m1 gives m1, which maps to m2, so the pair ends in txt-m2.
TEST(MediaIdFormsTest, FilePairsFollowTheIdsThroughTheirCompanions) {
  const MediaIdMap map{{"m1", "m2"}, {"r1", "r2"}, {"img", "img2"}};
  const auto pairs = mediaFilePairs({"txt-m1", "orig-r1", "x", "img", "orig-zz"}, map);
  // "x" and "orig-zz" lead to no mapped id and get no pair. The others keep the order of the
  // input.
  EXPECT_EQ(pairs.keys(), QStringList({"txt-m1", "orig-r1", "img"}));
  EXPECT_EQ(*pairs.find("txt-m1"), "txt-m2");
  EXPECT_EQ(*pairs.find("orig-r1"), "orig-r2");
  EXPECT_EQ(*pairs.find("img"), "img2");
}

TEST(MediaIdFormsTest, DriveNamesFoldCutAndJoinTheirParts) {
  // Joins the parts of a name. It may appear only between parts that are present, so a missing
  // folder or label leaves no stray separator behind.
  const QString sep = QStringLiteral(" \u203A ");
  // 38 letters, a blank and 11 letters make 50 characters. The cut keeps the first 39, the last of
  // which is the blank; it is trimmed before the ellipsis, leaving 38 letters and the ellipsis.
  const QString fifty = QString(38, u'a') + u' ' + QString(11, u'b');
  struct Row {
    const char* why;
    // A missing folder or label and one of only white space are treated alike: the part is left
    // out. A blank title is different and becomes "Untitled".
    std::optional<QString> folder;
    std::optional<QString> label;
    QString title;
    QString expected;
  };
  // The limit for the title counts the ellipsis: 40 letters are cut to 31 plus the ellipsis, 32 in
  // all. White space is folded to single blanks and trimmed at the ends, so "  Big\n\tDoc " gives
  // "Big Doc".
  const Row rows[] = {
      {"blank title", QStringLiteral("Work"), QStringLiteral("image"), "  ",
       "Work" + sep + "Untitled" + sep + "image"},
      {"no folder, blank label", std::nullopt, QStringLiteral(" "), "Notes", "Notes"},
      {"white space folded", QStringLiteral(" "), std::nullopt, "  Big\n\tDoc ", "Big Doc"},
      {"a 50-character label keeps 39 less its trailing blank", std::nullopt, fifty, "T",
       "T" + sep + QString(38, u'a') + QChar(0x2026)},
      {"a long title is cut to 32", std::nullopt, std::nullopt, QString(40, u'x'),
       QString(31, u'x') + QChar(0x2026)},
  };
  for (const Row& row : rows)
    EXPECT_EQ(mediaDriveName(row.folder, row.label, row.title), row.expected) << row.why;
}

}  // namespace
