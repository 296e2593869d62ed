/*
 * Checks the conversion between a task list and a checkbox note in both directions. tasksToNote
 * writes one checkbox per task, reserves empty lines below it for images and recordings, and hands
 * back in aside what a note cannot hold. noteToTasks reads the lines back into tasks and gives
 * each block to the nearest one by its line number. Line numbers count from 0 over the whole text,
 * so the text and the block maps have to agree. Maps are built from JSON and mostly compared as
 * JSON text.
 */
#include "tasks/note_task_convert.h"

#include <gtest/gtest.h>

#include <ostream>

#include "qt_printers.h"

namespace {

using stored_json::Object;
using stored_json::Value;

// Text that does not parse, or is not an object, gives an empty map instead of failing, so a typo
// in a test's JSON shows up only as a wrong result later on.
Object entry(const char* json) {
  const auto parsed = stored_json::parse(QString::fromUtf8(json));
  return parsed && parsed->asObject() ? *parsed->asObject() : Object{};
}

// Writing the map out makes the order of its keys and the form of its numbers part of each
// comparison.
QString text(const Object& map) {
  stored_json::Writer out;
  out.value(Value(map));
  return out.text();
}

QStringList texts(const QList<Object>& maps) {
  QStringList out;
  for (const Object& map : maps) out.push_back(text(map));
  return out;
}

// "title|done|sub" of each task, with its media.
QStringList describe(const QList<ConvTask>& tasks) {
  QStringList out;
  for (const ConvTask& task : tasks) {
    QString line = task.title + (task.done ? "|x" : "|-") + (task.sub ? "|sub" : "");
    // Each media map follows after one space, so a task with an image reads as "A|- {...}" in the
    // expected lists.
    for (const Object& media : task.media) line += u' ' + text(media);
    out.push_back(line);
  }
  return out;
}

// ---- tasks to note ----

TEST(TasksToNote, CheckboxLinesWithSubTasksAndAnEmptyLastLine) {
  // The two flags after the title are done and sub. A sub-task is indented by two spaces, and the
  // final newline is what makes the empty last line.
  const auto out = note_task_convert::tasksToNote({ConvTask("Buy milk"), ConvTask("Call Ann", true, true)});
  EXPECT_EQ(out.note.text, "- [ ] Buy milk\n  - [x] Call Ann\n");
  EXPECT_TRUE(out.aside.isEmpty());
}

TEST(TasksToNote, TitleStylesMoveBehindTheMarkerAndAreCut) {
  // The marker "- [ ] " is six characters long and the title eight, so the title covers 6 to 14 in
  // the note. The span 0 to 8 moves to 6 to 14, 5 to 99 moves to 11 and is cut at 14, and 20 to 30
  // starts past the title and is dropped.
  std::vector<StyleSpan> styles{StyleSpan(0, 8, true), StyleSpan(5, 99, false, true),
                                StyleSpan(20, 30, true)};
  const auto out = note_task_convert::tasksToNote({ConvTask("Buy milk", false, false, styles)});
  ASSERT_EQ(out.note.styles.size(), 2u);
  EXPECT_EQ((std::pair(out.note.styles[0].s, out.note.styles[0].e)), std::pair(6, 14));
  EXPECT_TRUE(out.note.styles[0].b);
  EXPECT_EQ((std::pair(out.note.styles[1].s, out.note.styles[1].e)), std::pair(11, 14));
  EXPECT_TRUE(out.note.styles[1].i);
}

struct ImageCase {
  const char* name;
  const char* attachment;
  int lines;
};

void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

class ImageLinesTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageLinesTest, ReservesLinesUnderTheTask) {
  const auto out =
      note_task_convert::tasksToNote({ConvTask("T", false, false, {}, {entry(GetParam().attachment)})});
  ASSERT_EQ(out.note.images.size(), 1);
  const Object& image = out.note.images[0];
  EXPECT_EQ(stored_json::numberOr(stored_json::memberOf(image, u"line"), -1), 1);
  EXPECT_EQ(stored_json::numberOr(stored_json::memberOf(image, u"lines"), -1), GetParam().lines);
  // The task line, the reserved lines and the last empty line.
  EXPECT_EQ(out.note.text.count(u'\n') + 1, 1 + GetParam().lines + 1);
}

// A line count worked out from the ratio stops at 30, while a stored "nl" may go up to 40. A
// stored count of 1 is raised to 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageLinesTest,
    ::testing::Values(ImageCase{"FromDefaultRatio", R"({"id":"i","mime":"image/png"})", 11},
                      ImageCase{"WideRatioCapped", R"({"id":"i","mime":"image/png","ar":8})", 30},
                      ImageCase{"StoredLinesCapped", R"({"id":"i","mime":"image/png","nl":50})", 40},
                      ImageCase{"StoredLinesAtLeastTwo", R"({"id":"i","mime":"image/png","nl":1})", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TasksToNote, ImageMapFields) {
  // The ratio 0.01 is raised to 0.05 and the image still gets two lines. The missing name is
  // filled with "Image", while the length is carried over as it is.
  const auto out = note_task_convert::tasksToNote(
      {ConvTask("T", false, false, {}, {entry(R"({"id":"i","mime":"image/jpeg","len":7,"ar":0.01})")})});
  EXPECT_EQ(
      texts(out.note.images),
      QStringList{R"({"id":"i","line":1,"lines":2,"ar":0.05,"name":"Image","mime":"image/jpeg","len":7})"});
}

TEST(TasksToNote, LinksAndOtherFilesGoAside) {
  const auto out = note_task_convert::tasksToNote(
      {ConvTask("A"),
       ConvTask("B", false, false, {},
                {entry(R"({"docId":"d","title":"x"})"), entry(R"({"id":"p","mime":"application/pdf"})")})});
  EXPECT_EQ(out.note.text, "- [ ] A\n- [ ] B\n");
  ASSERT_EQ(out.aside.size(), 2);
  // The task number is an index into the list passed in, so 1 is B. Entries put aside reserve no
  // lines, which is why B has nothing below it in the text.
  EXPECT_EQ(out.aside[0].task, 1);
  EXPECT_EQ(text(out.aside[1].entry), R"({"id":"p","mime":"application/pdf"})");
}

TEST(TasksToNote, AudioFilesBecomeRecordingsOnTheirOwnLines) {
  // An audio file's title is its name without the extension; ".m4a" leaves nothing, so "Audio"
  // stands in. Start and duration are filled with 0, and "len" appears only where the file had
  // one. The entry that already is a recording keeps its own fields and only gains a line. Each of
  // the three takes one empty line, numbered 1 to 3.
  const auto out = note_task_convert::tasksToNote(
      {ConvTask("A", false, false, {},
                {entry(R"({"id":"a1","name":"Talk 2.m4a","mime":"audio/mp4","len":9})"),
                 entry(R"({"id":"a2","name":".m4a","mime":"audio/mp4"})"),
                 entry(R"({"id":"r","title":"Memo","dur":5})")})});
  EXPECT_EQ(texts(out.note.recordings),
            (QStringList{R"({"id":"a1","title":"Talk 2","at":0,"dur":0,"mime":"audio/mp4","len":9,"line":1})",
                         R"({"id":"a2","title":"Audio","at":0,"dur":0,"mime":"audio/mp4","line":2})",
                         R"({"id":"r","title":"Memo","dur":5,"line":3})"}));
  EXPECT_EQ(out.note.text, "- [ ] A\n\n\n\n");
}

TEST(TasksToNote, AMultiLineTitleTakesItsLinesBeforeTheMedia) {
  const auto out = note_task_convert::tasksToNote(
      {ConvTask("Plan\nsecond line"),
       ConvTask("B", false, false, {}, {entry(R"({"id":"r","title":"Memo"})")})});
  EXPECT_EQ(out.note.text, "- [ ] Plan\nsecond line\n- [ ] B\n\n");
  ASSERT_EQ(out.note.recordings.size(), 1);
  // Line 3 is the empty line reserved under B, not the title's second line.
  EXPECT_EQ(stored_json::numberOr(stored_json::memberOf(out.note.recordings[0], u"line"), -1), 3);
  EXPECT_TRUE(out.note.text.split(u'\n')[3].isEmpty());
}

// ---- note to tasks ----

struct LineCase {
  const char* name;
  const char* text;
  QStringList tasks;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class NoteLinesTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(NoteLinesTest, Tasks) {
  EXPECT_EQ(describe(note_task_convert::noteToTasks(ConvNote{QString::fromUtf8(GetParam().text)})),
            GetParam().tasks);
}

// A lead-in counts only when a blank follows it, and just one is removed per line, so "- - x"
// keeps its second dash. A check box directly after the dash is the exception: "-[x]tight" is read
// as done. Indentation makes a sub-task only when a task stands before it. Blank lines give no
// task at all.
INSTANTIATE_TEST_SUITE_P(Table, NoteLinesTest,
                         ::testing::Values(LineCase{"Empty", "", {}},
                                           LineCase{"BlankLinesOnly", "\n  \n\t", {}},
                                           LineCase{"LeadIns",
                                                    "1. one\n## two\n> three\n+ four\n7) five",
                                                    {"one|-", "two|-", "three|-", "four|-", "five|-"}},
                                           LineCase{"CheckMarkers",
                                                    "* [X] done\n-[x]tight\n- [ ] open\n- [ ]  spaced",
                                                    {"done|x", "tight|x", "open|-", "spaced|-"}},
                                           LineCase{"IndentMakesSubTasksButNotTheFirst",
                                                    "  first\n\tsecond\nthird",
                                                    {"first|-", "second|-|sub", "third|-"}},
                                           LineCase{"OnlyOneLeadInSkipped", "- - x", {"- x|-"}},
                                           LineCase{"NoLeadInWithoutBlank", "-x\n1.x", {"-x|-", "1.x|-"}},
                                           LineCase{"ControlsTrimmed", "- [ ] a\x01 \x7f", {"a\x01 \x7f|-"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoteToTasks, TitleSpansMoveToTheTitleWithoutSize) {
  // The title starts at 6, so the span 0 to 14 becomes 0 to 8 and keeps its bold but not its size.
  // The second span lies wholly inside the marker and carries nothing but a size, so no span is
  // left of it.
  ConvNote note{"- [ ] Buy milk",
                {StyleSpan(0, 14, true, false, false, {}, {}, QStringLiteral("l")),
                 StyleSpan(0, 3, false, false, false, {}, {}, QStringLiteral("m"))}};
  const QList<ConvTask> tasks = note_task_convert::noteToTasks(note);
  ASSERT_EQ(tasks.size(), 1);
  ASSERT_EQ(tasks[0].styles.size(), 1u);
  EXPECT_EQ((std::pair(tasks[0].styles[0].s, tasks[0].styles[0].e)), std::pair(0, 8));
  EXPECT_TRUE(tasks[0].styles[0].b);
  EXPECT_FALSE(tasks[0].styles[0].sz);
}

struct PlaceCase {
  const char* name;
  const char* text;
  int imageLine;
  int imageLines;
  QStringList tasks;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class ImagePlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ImagePlaceTest, GoesToTheNearestTask) {
  const PlaceCase& c = GetParam();
  Object image{{"id", Value(QStringLiteral("i"))},
               {"line", Value(double(c.imageLine))},
               {"lines", Value(double(c.imageLines))}};
  const QList<ConvTask> tasks =
      note_task_convert::noteToTasks(ConvNote{QString::fromUtf8(c.text), {}, {image}});
  EXPECT_EQ(describe(tasks), c.tasks);
}

const char* kImageEntry = R"({"id":"i","name":"Image","mime":"image/*","nl":2})";

INSTANTIATE_TEST_SUITE_P(
    Table, ImagePlaceTest,
    ::testing::Values(
        // Right under A, one blank line before B: A is nearer.
        PlaceCase{"UnderTheTaskAbove", "A\n\n\n\nB", 1, 2, {QStringLiteral("A|- ") + kImageEntry, "B|-"}},
        // Two blank lines to A, one to B: B is strictly nearer.
        PlaceCase{"NearerTaskBelow", "A\n\n\n\n\n\nB", 3, 2, {"A|-", QStringLiteral("B|- ") + kImageEntry}},
        PlaceCase{"TieGoesAbove", "A\n\n\n\n\nB", 2, 2, {QStringLiteral("A|- ") + kImageEntry, "B|-"}},
        PlaceCase{"NoTaskAbove", "\n\nB", 0, 2, {QStringLiteral("B|- ") + kImageEntry}},
        PlaceCase{"OnlyAnImage", "\n\n", 0, 2, {QStringLiteral("|- ") + kImageEntry}},
        // Past the note's last line: the last task is the nearest.
        PlaceCase{"PastTheLastLine", "A\nB", 7, 2, {"A|-", QStringLiteral("B|- ") + kImageEntry}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoteToTasks, RecordingsWithoutLineGoToTheFirstTaskAndLoseTheirLine) {
  const QList<Object> recordings{entry(R"({"id":"r1","title":"T","line":2})"),
                                 entry(R"({"id":"r2","title":"U"})"), entry(R"({"title":"no id"})")};
  const QList<ConvTask> tasks = note_task_convert::noteToTasks(ConvNote{"A\nB\n\nC", {}, {}, recordings});
  EXPECT_EQ(describe(tasks),
            (QStringList{R"(A|- {"id":"r2","title":"U"})", R"(B|- {"id":"r1","title":"T"})", "C|-"}));
}

TEST(NoteToTasks, ReservedLinesOfOtherBlocksAreNotCounted) {
  // The image at 1..4 stands between A and the recording at 5; the recording
  // is nearer to A than to C over the image's lines.
  const QList<Object> images{entry(R"({"id":"i","line":1,"lines":4})")};
  const QList<Object> recordings{entry(R"({"id":"r","title":"T","line":5})")};
  const QList<ConvTask> tasks =
      note_task_convert::noteToTasks(ConvNote{"A\n\n\n\n\n\n\nC", {}, images, recordings});
  ASSERT_EQ(tasks.size(), 2);
  EXPECT_EQ(tasks[0].media.size(), 2);
  EXPECT_TRUE(tasks[1].media.isEmpty());
}

TEST(NoteToTasks, RoundTripKeepsTasksImagesAndRecordings) {
  const QList<ConvTask> tasks{
      ConvTask("Buy milk", false, false, {StyleSpan(0, 3, true)},
               {entry(R"({"id":"i","name":"p.png","mime":"image/png","ar":1.5})")}),
      ConvTask("Call Ann", true, true, {}, {entry(R"({"id":"r","title":"Memo","dur":5})")})};
  const NoteFromTasks note = note_task_convert::tasksToNote(tasks);
  const QList<ConvTask> back = note_task_convert::noteToTasks(note.note);
  // The trip is not quite an identity: the image comes back with "nl":22, the number of lines
  // reserved for it in the note. The line numbers added on the way out are removed again.
  EXPECT_EQ(describe(back),
            (QStringList{R"(Buy milk|- {"id":"i","name":"p.png","mime":"image/png","ar":1.5,"nl":22})",
                         R"(Call Ann|x|sub {"id":"r","title":"Memo","dur":5})"}));
  ASSERT_EQ(back[0].styles.size(), 1u);
  // The span went out as 6 to 9 behind the marker and is moved back by the same six characters.
  EXPECT_EQ((std::pair(back[0].styles[0].s, back[0].styles[0].e)), std::pair(0, 3));
}

TEST(EntryKinds, ByTheirKeys) {
  // "docId" marks a link, and its title does not turn it into a recording. For a recording it
  // matters that "dur" is there, not that it is above 0. Types are put in lower case so that they
  // can be compared directly, and a missing one reads as empty text.
  EXPECT_TRUE(note_task_convert::_isLinkEntry(entry(R"({"docId":"d","title":"t"})")));
  EXPECT_FALSE(note_task_convert::_isRecEntry(entry(R"({"docId":"d","title":"t"})")));
  EXPECT_TRUE(note_task_convert::_isRecEntry(entry(R"({"id":"r","dur":0})")));
  EXPECT_EQ(note_task_convert::_mimeOf(entry(R"({"id":"f","mime":"Image/PNG"})")), "image/png");
  EXPECT_EQ(note_task_convert::_mimeOf(entry(R"({"id":"f"})")), "");
}

}  // namespace
