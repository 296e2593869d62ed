// How the rows are sorted: read from this device's view preferences before the list's older settings,
// written back as preferences, and cycled by clicks on a column's header.
#include "screens/tasklist/model/task_sort_choice.h"

#include <gtest/gtest.h>

#include "json_object.h"

namespace {

// "mode|key±|oldest" of a choice.
QString describe(const TaskSortChoice& sort) {
  // A choice without a column has no key to print, so "none" stands in and the text keeps its
  // three parts.
  const QString column = sort.column() ? sort.column()->key + (sort.column()->asc ? u'+' : u'-') : "none";
  return sort.mode() + u'|' + column + u'|' + (sort.completedOldestFirst() ? "oldest" : "newest");
}

TEST(TaskSortChoice, PreferencesComeBeforeTheListsSettings) {
  struct Case {
    const char* prefs;  // nullptr: none yet
    const char* settings;
    const char* read;
  };
  // The third case shows that a false preference still counts as present: "ca": false wins over
  // completedSortAsc true. A column without "asc" sorts ascending, so "cs" there reads as title+.
  // In the fourth, each preference is of the wrong kind and gives way to the setting on its own,
  // and the setting's "asc": "no" is ignored too, which leaves notes+. A column without a key, as
  // in the last, is no column.
  const Case cases[] = {
      {nullptr, "{}", "manual|none|newest"},
      {nullptr, R"({"sortMode": "deadline", "columnSort": {"key": "notes", "asc": false},
                    "completedSortAsc": true})",
       "deadline|notes-|oldest"},
      {R"({"sm": "number", "cs": {"key": "title"}, "ca": false})",
       R"({"sortMode": "deadline", "columnSort": {"key": "notes"}, "completedSortAsc": true})",
       "number|title+|newest"},
      // Values of the wrong kind read as absent.
      {R"({"sm": 3, "cs": "title", "ca": "yes"})",
       R"({"sortMode": "deadline", "columnSort": {"key": "notes", "asc": "no"}})", "deadline|notes+|newest"},
      {nullptr, R"({"columnSort": {"asc": true}})", "manual|none|newest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    TaskSortChoice sort;
    const stored_json::Object prefs = c.prefs ? jsonObject(c.prefs) : stored_json::Object{};
    // Null means that no preferences exist yet.
    sort.read(c.prefs ? &prefs : nullptr, jsonObject(c.settings));
    EXPECT_EQ(describe(sort), QString::fromLatin1(c.read));
    // What it writes reads back the same.
    const stored_json::Object written = sort.prefs();
    TaskSortChoice again;
    // The settings are empty here, so a value missing from what was written could not be filled in
    // from them.
    again.read(&written, {});
    EXPECT_EQ(describe(again), describe(sort));
  }
}

TEST(TaskSortChoice, AHeaderClickCyclesAscendingDescendingAndNone) {
  TaskSortChoice sort;
  EXPECT_FALSE(sort.byColumn());
  EXPECT_EQ(sort.active(), std::nullopt);
  sort.cycle("title");
  EXPECT_EQ(sort.active(), (ColumnSort{"title", true}));
  sort.cycle("title");
  EXPECT_EQ(sort.active(), (ColumnSort{"title", false}));
  sort.cycle("notes");
  EXPECT_EQ(sort.active(), (ColumnSort{"notes", true})) << "another column starts ascending";
  sort.forgetColumn("title");
  EXPECT_TRUE(sort.column()) << "a sort by another column stays";
  sort.forgetColumn("notes");
  EXPECT_FALSE(sort.column());
  // With no column left the cycle starts afresh: ascending, descending, then none on the third
  // click.
  sort.cycle("notes");
  sort.cycle("notes");
  sort.cycle("notes");
  EXPECT_FALSE(sort.byColumn());
}

TEST(TaskSortChoice, AnOlderModeSortsByItsColumnUntilAColumnIsChosen) {
  TaskSortChoice sort;
  sort.read(nullptr, jsonObject(R"({"sortMode": "number"})"));
  EXPECT_TRUE(sort.byColumn());
  EXPECT_EQ(sort.active(), (ColumnSort{"priority", true}));
  sort.cycle("title");
  EXPECT_EQ(sort.active(), (ColumnSort{"title", true}));
  // Reading again drops the title column chosen by the click, since these settings name no column,
  // and the mode decides once more.
  sort.read(nullptr, jsonObject(R"({"sortMode": "deadline"})"));
  EXPECT_EQ(sort.active(), (ColumnSort{"deadline", true}));
}

}  // namespace
