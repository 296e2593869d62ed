// The columns of a list as its settings, its held values and this device's widths build them, and the
// steps that name, add, drop, move, show, hide and size them; a column sort by a column that goes or
// hides is let go.
#include "screens/tasklist/model/task_columns.h"

#include <gtest/gtest.h>

#include "json_object.h"

namespace {

// Builds one TaskColumns over a ColumnFormats and a TaskSortChoice that it shares with the tests,
// so a change made to either side is seen by the other. They are declared before the columns
// because members are constructed in order and the columns are handed both. Each test calls build,
// which passes one settings text to the formats and to reconcile, then checks the columns through
// line() or byKey(). A step works on what the steps before it left, so their order within a test
// matters.
class TaskColumnsModelTest : public ::testing::Test {
 protected:
  ColumnFormats formats;
  TaskSortChoice sort;
  TaskColumns columns{formats, sort};

  // "key" for a shown column, "(key)" for a hidden one, in order.
  QString line() const {
    QStringList out;
    for (const ColDef& col : columns.all()) out.push_back(col.shown ? col.key : u'(' + col.key + u')');
    return out.join(u' ');
  }
  // A second call in a test reconciles the same columns object again; whatever it does not pass
  // falls back to empty settings, widths and rows.
  void build(const QStringList& names, const char* settings = "{}", const char* widths = "{}",
             const QList<TaskRow>& rows = {}) {
    formats.read(jsonObject(settings));
    columns.reconcile(names, rows, jsonObject(settings), jsonObject(widths));
  }
  // The id is the same for each row made here, so two rows differ only in the field they hold.
  static TaskRow row(const QString& key, const QString& value) {
    TaskRow out;
    out.id = QStringLiteral("1");
    out.fields.insert(key, value);
    return out;
  }
};

TEST_F(TaskColumnsModelTest, BuiltInsFirstTheListsOwnBeforeCreatedTypedAndSizedByKind) {
  // Mine has no entry in colTypes and is expected as text; status is also the key of a built-in
  // column.
  build({"Cost", "Files", "Mine", "status"}, R"({"colTypes": {"Cost": "number", "Files": "files"}})");
  EXPECT_EQ(line(),
            "(notes) title (deadline) (reminder) (repeat) (location) (priority) (status) (effort) Cost Files "
            "Mine (created)")
      << "a built-in name among the list's columns is not taken twice";
  struct Case {
    const char* key;
    const char* type;
    double width;
  };
  const Case cases[] = {{"Cost", "number", 165}, {"Files", "files", 38}, {"Mine", "text", 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const ColDef* col = columns.byKey(c.key);
    // Stops the test here when the column is missing, before the checks below read through a null
    // pointer.
    ASSERT_TRUE(col);
    EXPECT_EQ(col->type, c.type);
    EXPECT_EQ(col->width, c.width);
    EXPECT_TRUE(col->custom);
    EXPECT_EQ(col->label, c.key);
  }
  EXPECT_EQ(TaskColumns::defaultWidth("count"), 90);
  // An unknown type gets 170, not the 120 of a text column.
  EXPECT_EQ(TaskColumns::defaultWidth("weird"), 170);
}

TEST_F(TaskColumnsModelTest, SettingsGiveVisibilityLabelsAndOrderAndTheDeviceItsWidths) {
  // Some values have the wrong kind on purpose: "yes" for a visibility, 3 for a label and "wide"
  // for a width. Each must be passed over without spoiling the values beside it.
  build({"Mine"},
        R"({"visibility": {"title": false, "created": true, "status": "yes", "Mine": false},
            "labels": {"title": "Todo", "notes": 3}, "order": ["Mine", "created", "title"]})",
        R"({"title": 420, "status": 9000, "notes": 10, "effort": 80, "Mine": "wide"})");
  EXPECT_EQ(
      line(),
      "(Mine) created title (notes) (deadline) (reminder) (repeat) (location) (priority) (status) (effort)")
      << "the title is never hidden by the settings, the unlisted keep their order after the listed";
  const ColDef* title = columns.byKey("title");
  EXPECT_EQ(title->label, "Todo");
  // The false stored for the title is not kept as a choice of the user either.
  EXPECT_FALSE(title->userShown.has_value());
  // The column keyed notes is the one labelled "Title" by default; the column keyed title has
  // another label.
  EXPECT_EQ(columns.byKey("notes")->label, "Title") << "a label that is no text is skipped";
  EXPECT_EQ(columns.byKey("Mine")->userShown, false);
  EXPECT_FALSE(columns.byKey("status")->userShown.has_value())
      << "a visibility that is no boolean is skipped";
  struct Case {
    const char* key;
    double width;
    bool user;
  };
  // Clamped to 50..2000; the default width is no width of the user's.
  const Case cases[] = {{"title", 420, true},
                        {"status", 2000, true},
                        {"notes", 50, true},
                        {"effort", 80, false},
                        {"Mine", 120, false}};
  // 9000 comes down to 2000 and 10 goes up to 50. 80 is already the default for effort, and "wide"
  // leaves Mine at the 120 of a text column, so neither counts as the user's.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(columns.byKey(c.key)->width, c.width);
    EXPECT_EQ(columns.byKey(c.key)->userWidth, c.user);
  }
  // Only the user's widths are written, as clamped and in column order: effort and Mine are left
  // out.
  EXPECT_EQ(columns.userWidthsText(), R"({"title":420,"notes":50,"status":2000})");
}

TEST_F(TaskColumnsModelTest, ColumnsThatShowByValueFollowTheRowsUnlessTheUserChose) {
  build({}, R"({"visibility": {"priority": false}})", "{}",
        {row("location", "Home"), row("status", "  "), row("priority", "1")});
  EXPECT_TRUE(columns.byKey("location")->shown);
  EXPECT_FALSE(columns.byKey("status")->shown) << "white space is no value";
  EXPECT_FALSE(columns.byKey("priority")->shown) << "the user hid it";
  // The names the load found held stand for the rows.
  const QSet<QString> held{"effort"};
  // The row still has a location, but held names effort alone, so location hiding shows that the
  // rows are not asked once held is given.
  columns.reconcile({}, {row("location", "Home")}, {}, {}, &held);
  EXPECT_TRUE(columns.byKey("effort")->shown);
  EXPECT_FALSE(columns.byKey("location")->shown);

  // The rows given replace what was held before: status appears, and effort, which no row holds,
  // hides again.
  EXPECT_TRUE(columns.showHeld({row("status", "Waiting")}));
  EXPECT_TRUE(columns.byKey("status")->shown);
  EXPECT_FALSE(columns.byKey("effort")->shown);
  // Another value in the same field leaves the same columns held, so there is nothing to report.
  EXPECT_FALSE(columns.showHeld({row("status", "Done")})) << "nothing changed";
}

TEST_F(TaskColumnsModelTest, ASortByAColumnThatGoesOrHidesIsLetGo) {
  build({"Cost"}, R"({"colTypes": {"Cost": "number"}})", "{}", {row("status", "x")});
  using Step = std::function<void()>;
  struct Case {
    const char* what;
    const char* sortKey;
    Step step;
    bool kept;
  };
  // The steps run one after another on the same columns. No row holds a location, so that column
  // is hidden before its step as well and the sort by it stays.
  const Case cases[] = {
      {"hidden", "Cost", [&] { columns.toggle("Cost"); }, false},
      {"dropped", "status", [&] { columns.remove("status"); }, false},
      {"no longer held", "location", [&] { columns.showHeld({}); }, true},
      {"another hidden", "title", [&] { columns.toggle("created"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each case, since the step before may have let the sort go.
    sort.setColumn(ColumnSort{c.sortKey, true});
    c.step();
    EXPECT_EQ(sort.column().has_value(), c.kept);
  }
  sort.setColumn(ColumnSort{"effort", false});
  // No row holds an effort, so this load leaves the column hidden and the sort by it goes.
  build({});
  EXPECT_FALSE(sort.column()) << "a sort by a column that a load hides";
}

TEST_F(TaskColumnsModelTest, NamesAndKeysAreUniqueInAnyCase) {
  build({"Count", "count 2", "amount"});
  columns.setLabel("amount", "");
  // "Count" and "count 2" are both taken in any case, so the first free number is 3; the letters
  // stay as asked for.
  EXPECT_EQ(columns.uniqueName("COUNT"), "COUNT 3");
  EXPECT_EQ(columns.uniqueName("task"), "task 2") << "the title's label is taken";
  EXPECT_EQ(columns.uniqueName("Price"), "Price");
  // The key amount is taken by the list's own column, so the next one is numbered.
  EXPECT_EQ(columns.uniqueKey(), "amount 2");
  ASSERT_TRUE(columns.named("TODO") == nullptr);
  ASSERT_TRUE(columns.named("cOUNT"));
  EXPECT_EQ(columns.named("cOUNT")->key, "Count");
  EXPECT_EQ(columns.displayName(*columns.byKey("amount")), "Accounting");
  // Changed on the formats directly and without a new build: displayName reads them when asked, so
  // the currency shows at once.
  formats.setType("amount", "number");
  formats.setAmountFormat("amount", "€", 2);
  EXPECT_EQ(columns.displayName(*columns.byKey("amount")), "Accounting (€)");
  const ColumnNames names = columns.existingNames();
  EXPECT_EQ(names.value("task"), true);
  EXPECT_EQ(names.value("count 2"), true);
  EXPECT_EQ(names.value("notes"), false);
  EXPECT_FALSE(names.contains("")) << "an empty label is no name";
}

TEST_F(TaskColumnsModelTest, StepsOnOneColumn) {
  // Both widths count as the user's; showing status and clearing the title's width take them away
  // further down.
  build({"Mine"}, "{}", R"({"status": 200, "title": 400})");
  ColDef added;
  added.key = "New";
  // Only the key is set, and the column still counts as shown.
  columns.insertAfterTitle(added);
  EXPECT_EQ(line(),
            "(notes) title New (deadline) (reminder) (repeat) (location) (priority) (status) (effort) Mine "
            "(created)");
  EXPECT_FALSE(columns.rename("New", "  ")) << "a blank name";
  // The spaces around the name are trimmed off.
  EXPECT_TRUE(columns.rename("New", " Later "));
  EXPECT_EQ(columns.byKey("New")->label, "Later");

  // Among the shown ones (title, New, Mine): Mine first; hidden columns keep their places.
  EXPECT_FALSE(columns.reorder(3, 0));
  // Three columns are shown, so index 3 above is past the end. Index 2 is Mine; the three shown
  // places are then filled with Mine, title and New in turn, which puts New where Mine was.
  EXPECT_TRUE(columns.reorder(2, 0));
  EXPECT_EQ(line(),
            "(notes) Mine title (deadline) (reminder) (repeat) (location) (priority) (status) (effort) New "
            "(created)");

  EXPECT_FALSE(columns.toggle("title")) << "the title stays";
  bool reset = false;
  EXPECT_TRUE(columns.show("status", &reset));
  EXPECT_TRUE(reset) << "a width set before it was hidden goes";
  EXPECT_FALSE(columns.byKey("status")->userWidth);
  EXPECT_EQ(columns.byKey("status")->userShown, true);
  EXPECT_FALSE(columns.show("status")) << "already shown";

  EXPECT_TRUE(columns.toggle("Mine"));
  EXPECT_FALSE(columns.showUnlessHidden("Mine")) << "the user hid it";
  // effort was hidden only for want of a value, so it may show, and this is not recorded as the
  // user's choice.
  EXPECT_TRUE(columns.showUnlessHidden("effort"));
  EXPECT_FALSE(columns.byKey("effort")->userShown.has_value());

  columns.setUserWidth("effort", 95);
  columns.clearUserWidth("title");
  // The 200 of status went when it was shown and the 400 of the title was cleared, so only the 95
  // is left.
  EXPECT_EQ(columns.userWidthsText(), R"({"effort":95})");
  EXPECT_TRUE(columns.remove("effort"));
  EXPECT_FALSE(columns.remove("effort"));
  EXPECT_FALSE(columns.has("effort"));
}

}  // namespace
