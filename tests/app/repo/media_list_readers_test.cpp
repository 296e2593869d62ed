// Every reader of a stored media list sees the same entries: the list
// itself, the column sorter's media information and the note tile's
// attachment markers, over one table of stored lists.
#include <gtest/gtest.h>

#include <ostream>

#include "qt_printers.h"
#include "repo/note_tile_preview.h"
#include "tasks/task_media.h"
#include "tasks/task_sort.h"

namespace {

struct ListCase {
  const char* name;
  const char* stored;
  QStringList entries;  // id and label of each entry, in order
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class MediaListReadersTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(MediaListReadersTest, AgreeOnTheEntries) {
  const ListCase& c = GetParam();
  const QString stored = QString::fromUtf8(c.stored);

  QStringList listed;
  for (const MediaEntry& entry : TaskCellMedia::parse(stored).entries)
    listed.push_back(TaskCellMedia::idOf(entry) + u':' + TaskCellMedia::titleOf(entry));
  EXPECT_EQ(listed, c.entries) << "media list";

  const auto [count, title] = TaskSorter::_mediaInfo(stored);
  EXPECT_EQ(count, c.entries.size()) << "sorter";
  EXPECT_EQ(title, c.entries.isEmpty() ? QString() : c.entries.front().section(u':', 1).toLower())
      << "sorter";

  // Every entry pinned to a line of its own, in list order.
  stored_json::Writer lines;
  lines.beginObject();
  for (qsizetype i = 0; i < c.entries.size(); ++i) lines.key(c.entries[i].section(u':', 0, 0)).integer(i);
  lines.endObject();
  QStringList markers;
  for (const NoteTileAtt& marker : NoteTileAtt::parse({}, {}, stored, lines.text()))
    markers.push_back(c.entries.value(marker.line).section(u':', 0, 0) + u':' + marker.title);
  EXPECT_EQ(markers, c.entries) << "tile markers";
}

INSTANTIATE_TEST_SUITE_P(
    Table, MediaListReadersTest,
    ::testing::Values(
        ListCase{"Empty", "", {}}, ListCase{"NotJson", "[{", {}}, ListCase{"NotAList", R"({"id":"a"})", {}},
        ListCase{"FileLinkRecording",
                 R"([{"id":"f","name":"Plan.pdf","mime":"application/pdf"},{"docId":"d","title":"Notes"},)"
                 R"({"id":"r","title":"Talk","dur":5}])",
                 {"f:Plan.pdf", "d:Notes", "r:Talk"}},
        // A link that carries a title is still a link.
        ListCase{"LinkWithTitleIsNoRecording", R"([{"docId":"d","title":"T","dur":1}])", {"d:T"}},
        ListCase{"FileDefaults", R"([{"id":"f"}])", {"f:File"}},
        ListCase{"RecordingDefaults", R"([{"id":"r","dur":1000}])", {"r:Recording"}},
        ListCase{"EntriesWithoutIdSkipped", R"([{"name":"x"},{"title":"y"},{"id":"b","name":"B"}])", {"b:B"}},
        ListCase{"OtherElementsSkipped", R"([1,"x",null,{"id":"a","name":"A"}])", {"a:A"}},
        // A member of the wrong type ends every reader's list there.
        ListCase{
            "WrongTypeEndsTheList", R"([{"id":"a","name":"A"},{"id":"b","name":7},{"id":"c"}])", {"a:A"}},
        ListCase{"WrongRecordingTypeEndsTheList",
                 R"([{"id":"a","name":"A"},{"id":"r","dur":"5"},{"id":"c"}])",
                 {"a:A"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
