/*
 * Checks how the text stored in a media cell becomes typed entries and turns back into text, and
 * how MIME types and byte counts are classified and shown. The parse table flattens each result
 * into one string through describe, so a single comparison covers kind, order and defaults. The
 * encode tests feed parsed text back and compare it exactly, which also pins key order. The cases
 * share no state and can run in any order.
 */
#include "tasks/task_media.h"

#include <gtest/gtest.h>

#include <ostream>

#include "qt_printers.h"

namespace {

// One word per entry: its kind, id and label.
QString describe(const TaskCellMedia& media) {
  QStringList out;
  for (const MediaEntry& entry : media.entries) {
    if (const auto* att = std::get_if<TaskAtt>(&entry)) {
      // The three-argument form of arg fills every marker in one pass, so a name that itself holds
      // "%1" is not expanded again.
      out.push_back(QStringLiteral("att:%1:%2:%3").arg(att->id, att->name, att->mime));
    } else if (const auto* link = std::get_if<DocLink>(&entry)) {
      out.push_back(QStringLiteral("link:%1:%2:%3").arg(link->docId, link->kind, link->title));
    } else {
      // Any alternative that is neither TaskAtt nor DocLink lands here, so a kind added to
      // MediaEntry would also print as "rec:".
      out.push_back(QStringLiteral("rec:") + TaskCellMedia::idOf(entry));
    }
  }
  return out.join(u' ');
}

struct ParseCase {
  const char* name;
  const char* stored;
  const char* entries;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class TaskCellMediaParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TaskCellMediaParseTest, Entries) {
  EXPECT_EQ(describe(TaskCellMedia::parse(QString::fromUtf8(GetParam().stored))),
            QString::fromUtf8(GetParam().entries));
}

// Two outcomes must stay apart: an entry without a usable id is skipped and reading goes on, while
// a wrongly typed value drops its own entry and all later ones. So {"name":"x"} before "b" still
// yields "b", but a text "len" in the first entry yields nothing. The names become test names and
// must be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, TaskCellMediaParseTest,
    ::testing::Values(ParseCase{"EmptyText", "", ""}, ParseCase{"EmptyArray", "[]", ""},
                      ParseCase{"NotJson", "[{", ""}, ParseCase{"NotAnArray", R"({"id":"a"})", ""},
                      // "docId" wins over "title": a link, not a recording.
                      ParseCase{"LinkWithTitle", R"([{"docId":"d","title":"T"}])", "link:d:note:T"},
                      ParseCase{"RecordingByDur", R"([{"id":"r","dur":5}])", "rec:r"},
                      ParseCase{"RecordingByTitle", R"([{"id":"r","title":"Talk"}])", "rec:r"},
                      ParseCase{"AttDefaults", R"([{"id":"a"}])", "att:a:File:application/octet-stream"},
                      ParseCase{"NullsAreDefaults", R"([{"id":"a","name":null,"mime":null}])",
                                "att:a:File:application/octet-stream"},
                      ParseCase{"WithoutIdSkipped", R"([{"name":"x"},{"id":"b"}])",
                                "att:b:File:application/octet-stream"},
                      ParseCase{"LinkWithoutDocIdSkipped", R"([{"docId":null},{"id":"b"}])",
                                "att:b:File:application/octet-stream"},
                      // A wrong type ends the reading; what came before stays.
                      ParseCase{"WrongIdTypeEndsList", R"([{"id":"a"},{"id":5},{"id":"c"}])",
                                "att:a:File:application/octet-stream"},
                      ParseCase{"WrongLenTypeEndsList", R"([{"id":"a","len":"9"},{"id":"c"}])", ""},
                      ParseCase{"WrongLinkKindEndsList", R"([{"docId":"d","kind":1},{"id":"c"}])", ""},
                      ParseCase{"WrongRecordingTitleEndsList", R"([{"id":"r","title":5},{"id":"c"}])", ""},
                      ParseCase{"NonObjectsSkipped", R"([1,{"id":"a"},"x",{"id":"b"}])",
                                "att:a:File:application/octet-stream att:b:File:application/octet-stream"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaskCellMedia, EmptyListEncodesAsEmptyArray) { EXPECT_EQ(TaskCellMedia::encode({}), "[]"); }

TEST(TaskCellMedia, AllEightKeysRoundTripInOrder) {
  // No value equals its default, and "ar" has a fraction, so a key lost or cut to an integer shows
  // up in the comparison.
  const QString stored =
      R"([{"id":"a","name":"n.pdf","mime":"application/pdf","len":10,"sk":"s","ar":1.5,"nl":3,"media":"m"}])";
  EXPECT_EQ(TaskCellMedia::encode(TaskCellMedia::parse(stored)), stored);
}

TEST(TaskCellMedia, IntegersCutTowardZeroAndEmptyMediaDropped) {
  // The negative value tells cutting from rounding down: -2.5 gives -2, where a floor would give
  // -3.
  const TaskCellMedia media = TaskCellMedia::parse(uR"([{"id":"a","len":10.9,"nl":-2.5,"media":""}])");
  // ASSERT stops the test here, since the lines below index the first file.
  ASSERT_EQ(media.files().size(), 1);
  EXPECT_EQ(media.files()[0].len, 10);
  EXPECT_EQ(media.files()[0].nl, -2);
  // Defaults for name and mime are written out, while absent keys such as "sk" stay absent.
  EXPECT_EQ(TaskCellMedia::encode(media),
            R"([{"id":"a","name":"File","mime":"application/octet-stream","len":10,"nl":-2}])");
}

TEST(TaskCellMedia, LinksAndRecordingsKeepTheirForm) {
  // The unfamiliar key "x" must survive the round trip.
  const QString stored =
      R"([{"docId":"d","kind":"tasklist","title":"T"},{"id":"r","title":"Talk","dur":5,"x":[1]}])";
  const TaskCellMedia media = TaskCellMedia::parse(stored);
  EXPECT_EQ(TaskCellMedia::encode(media), stored);
  EXPECT_EQ(TaskCellMedia::idOf(media.entries[0]), "d");
  EXPECT_EQ(TaskCellMedia::titleOf(media.entries[1]), "Talk");
  EXPECT_TRUE(media.files().isEmpty());
}

struct MimeCase {
  const char* mime;
  bool audio;
  bool image;
  bool pdf;
};

TEST(TaskMedia, MimeTests) {
  for (const MimeCase& c :
       {MimeCase{"audio/mp4", true, false, false}, MimeCase{"AUDIO/webm", true, false, false},
        MimeCase{"image/png", false, true, false}, MimeCase{"image", false, false, false},
        MimeCase{"APPLICATION/PDF", false, false, true}, MimeCase{"application/x-pdf", false, false, true}}) {
    EXPECT_EQ(task_media::isAudioMime(QString::fromLatin1(c.mime)), c.audio) << c.mime;
    EXPECT_EQ(task_media::isImageMime(QString::fromLatin1(c.mime)), c.image) << c.mime;
    EXPECT_EQ(task_media::isPdfMime(QString::fromLatin1(c.mime)), c.pdf) << c.mime;
  }
}

TEST(TaskMedia, FormatBytes) {
  // An unknown size gives no text, unlike 0. The unit is chosen before rounding: 1048575 is still
  // below 1048576, so it shows as 1024 KB.
  const std::pair<std::optional<qint64>, const char*> cases[] = {
      {std::nullopt, ""}, {0, "0 B"},           {1023, "1023 B"},    {1024, "1 KB"},
      {10240, "10 KB"},   {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {52428800, "50.0 MB"}};
  for (const auto& [bytes, label] : cases)
    EXPECT_EQ(task_media::formatBytes(bytes), QString::fromLatin1(label));
}

}  // namespace
