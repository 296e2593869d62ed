// The suggestions of a text cell: the other rows' values of its column that start with what is typed.
#include <gtest/gtest.h>

#include "screens/tasklist/model/column_suggestions.h"

namespace {

// Each row's id is its position as text, so a taskId of "0" in the tests means the first place
// listed.
QList<TaskRow> placeRows(const QStringList& places) {
  QList<TaskRow> rows;
  for (qsizetype i = 0; i < places.size(); ++i) {
    TaskRow row;
    row.id = QString::number(i);
    row.fields = {{"place", places[i]}};
    rows.push_back(row);
  }
  return rows;
}

TEST(ColumnSuggestions, OtherRowsValuesThatStartWithTheTypedText) {
  // Bergen is there twice, as rows 0 and 5, so it is still offered to row 0, while Berlin is only
  // in row 4 and is not offered there. "Basel\nnorth" starts with "ba" but is missing from that
  // case's result: a value of several lines is not offered.
  const QList<TaskRow> rows = placeRows(
      {"Bergen", "bar", "Apple", "apple", " Berlin ", "Bergen", "Basel\nnorth", "Bern", "", "Oslo", "Ba"});
  struct Case {
    const char* name;
    QString typed, taskId;
    QStringList offered;
  };
  const QList<Case> cases = {
      {"in order of the letters, each value once, trimmed", "be", "x", {"Bergen", "Berlin", "Bern"}},
      {"any case; the two spellings stay two", " AP", "x", {"Apple", "apple"}},
      {"a value as typed is no suggestion", "ba", "x", {"bar"}},
      {"the row's own value is skipped", "ber", "0", {"Bergen", "Berlin", "Bern"}},
      {"the row's own value is skipped, when it is the only one", "berl", "4", {}},
      {"an empty text offers nothing", "  ", "x", {}},
      {"no match", "z", "x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The id "x" belongs to no row, so those cases skip no row as their own.
    EXPECT_EQ(column_suggestions::ColumnValues(rows, "place", c.taskId).startingWith(c.typed), c.offered);
  }
}

TEST(ColumnSuggestions, AtMostSix) {
  // The values stand in reverse order so that the result shows sorting before the cut: a7 and a8
  // are left out, although they come early in the rows.
  const QList<TaskRow> rows = placeRows({"a8", "a7", "a6", "a5", "a4", "a3", "a2", "a1"});
  EXPECT_EQ(column_suggestions::ColumnValues(rows, "place", "x").startingWith("a"),
            QStringList({"a1", "a2", "a3", "a4", "a5", "a6"}));
}

// A cell keeps its column's values while only its own row changes, and reads the rows again when
// another row changes or the rows are replaced.
TEST(ColumnSuggestions, ACellReadsTheRowsAgainWhenAnotherRowChanged) {
  ColumnFormats formats;
  TaskSortChoice sort;
  SortPins pins;
  TaskRows rows{nullptr, "list", formats, sort, pins};
  rows.replace(placeRows({"Bergen", "Bern", "Oslo"}));
  // One cell of row 2 is asked throughout, because the test is about what it keeps between calls.
  column_suggestions::CellSuggestions cell("place", "2");
  EXPECT_EQ(cell.of(rows, "ber"), QStringList({"Bergen", "Bern"}));

  rows.edit("2")->fields.insert("place", "Berlin");
  EXPECT_EQ(cell.of(rows, "ber"), QStringList({"Bergen", "Bern"})) << "its own row is never offered";

  // Berlin is offered from here on because row 1 holds it now, not because row 2 does.
  rows.edit("1")->fields.insert("place", "Berlin");
  EXPECT_EQ(cell.of(rows, "ber"), QStringList({"Bergen", "Berlin"}));

  rows.editEach([](TaskRow& row) { row.fields.insert("place", row.fields.value("place").toUpper()); });
  EXPECT_EQ(cell.of(rows, "ber"), QStringList({"BERGEN", "BERLIN"}));

  // The new rows have the same ids 0 to 2 as the old ones, so equal ids must not make the cell
  // keep its old values.
  rows.replace(placeRows({"Bergamo", "Bari", "x"}));
  EXPECT_EQ(cell.of(rows, "ber"), QStringList({"Bergamo"}));
}

}  // namespace
