// What the columns panel and the column dialogs show, worked out without widgets.
#include "screens/tasklist/column_dialogs_model.h"

#include <gtest/gtest.h>

#include "qt_printers.h"

namespace {

namespace cd = column_dialogs;

// Builds a column for the tests. An empty label falls back to the key, so a test passes a label
// just where the two must differ, as with "notes" and "Title".
ColDef colOf(const QString& key, bool shown, const QString& type = "text", bool custom = false,
             const QString& label = {}) {
  ColDef col;
  col.key = key;
  col.label = label.isEmpty() ? key : label;
  col.shown = shown;
  col.type = type;
  col.custom = custom;
  return col;
}

// Flattens a group to its tile labels in order, with "~" after a muted one, so one list comparison
// checks presence, order and muting together.
QStringList tileLabels(const cd::AddGroup& group) {
  QStringList out;
  for (const cd::AddTile& tile : group.tiles) out.push_back(tile.label + (tile.muted ? "~" : ""));
  return out;
}

// The first three columns have the type "text", as "Owner" has, yet get captions of their own: a
// known key decides before the type is looked at.
TEST(ColumnsPanelModel, CaptionsByKeyThenType) {
  EXPECT_EQ(cd::caption(colOf("title", true), {}, 2), "Main column");
  EXPECT_EQ(cd::caption(colOf("repeat", true), {}, 2), "Dates & reminders");
  EXPECT_EQ(cd::caption(colOf("effort", true), {}, 2), "Detail");
  // The parts are joined by middle dots and an empty symbol drops its part. The last argument is
  // the decimals: 1 takes the singular, 0 the plural, and -1 reads "as typed".
  EXPECT_EQ(cd::caption(colOf("Cost", true, "number"), "€", 2), "Accounting · € · 2 decimals");
  EXPECT_EQ(cd::caption(colOf("Cost", true, "number"), "", 1), "Accounting · 1 decimal");
  EXPECT_EQ(cd::caption(colOf("Cost", true, "number"), "kg", -1), "Accounting · kg · as typed");
  EXPECT_EQ(cd::caption(colOf("Cost", true, "number"), "", 0), "Accounting · 0 decimals");
  EXPECT_EQ(cd::caption(colOf("Voice", true, "audio"), {}, 2), "Attachments");
  EXPECT_EQ(cd::caption(colOf("Pages", true, "count"), {}, 2), "Count");
  EXPECT_EQ(cd::caption(colOf("Owner", true), {}, 2), "Text");
  EXPECT_EQ(cd::colKindIcon("status", "number"), "donut_large") << "the key goes first";
  // With a key that is not known, here an empty one, the type alone picks the icon.
  EXPECT_EQ(cd::colKindIcon("", "count"), "onetwothree");
  EXPECT_EQ(cd::colKindIcon("Files", "files"), "attach_file");
  EXPECT_EQ(cd::colKindIcon("Owner", "text"), "short_text");
}

TEST(ColumnsPanelModel, AddTilesFollowWhatIsHidden) {
  const auto name = [](const ColDef& col) { return col.label; };
  // A mix of hidden and shown, built-in and custom columns. The shown ones ("title", "repeat",
  // "Cost") must give no tile. The test later changes this list by position, so index 2 has to
  // stay the deadline.
  QList<ColDef> all{colOf("notes", false, "text", false, "Title"),
                    colOf("title", true, "text", false, "Task"),
                    colOf("deadline", false, "text", false, "Schedule"),
                    colOf("reminder", false, "text", false, "Notification"),
                    colOf("repeat", true, "text", false, "Repeat"),
                    colOf("status", false, "text", false, "Status"),
                    colOf("Owner", false, "text", true),
                    colOf("Cost", true, "number", true),
                    colOf("created", false, "text", false, "Created")};
  // The groups come in a fixed order: dates, kinds of column to create, other hidden built-in
  // columns, then hidden custom columns.
  QList<cd::AddGroup> groups = cd::addGroups(all, name);
  // An assertion that stops the test, since the lines below index up to groups[3] and would read
  // past the end of a shorter list.
  ASSERT_EQ(groups.size(), 4);
  EXPECT_EQ(groups[0].title, "Dates & reminders");
  // The reminder needs the schedule: muted while the Schedule column is hidden.
  EXPECT_EQ(tileLabels(groups[0]), QStringList({"Schedule", "Notification~"}));
  EXPECT_EQ(groups[0].tiles[1].tooltip, "Needs the Schedule column");
  EXPECT_EQ(groups[0].tiles[0].tooltip, "An event, a task's due date, or a birthday");
  // These tiles create a column instead of showing one, so "Accounting" is offered although the
  // "Cost" column exists.
  EXPECT_EQ(tileLabels(groups[1]), QStringList({"Text", "Accounting", "Count", "Attachments"}));
  // A hidden notes column never gets a tile.
  EXPECT_EQ(tileLabels(groups[2]), QStringList({"Status", "Created"}));
  EXPECT_EQ(tileLabels(groups[3]), QStringList({"Owner"}));
  EXPECT_EQ(groups[3].tiles[0].tooltip, "Show \"Owner\" again");

  // Index 2 is the deadline. Once it is shown its own tile goes away, and the reminder's tile
  // loses its "~" because the column it needs is there.
  all[2].shown = true;
  all.push_back(colOf("Voice", false, "audio", true));
  groups = cd::addGroups(all, name);
  EXPECT_EQ(tileLabels(groups[0]), QStringList({"Notification"}));
  EXPECT_EQ(tileLabels(groups[1]), QStringList({"Text", "Accounting", "Count"}))
      << "no Attachments tile once a media column exists, even a hidden one";
}

TEST(TextColumnDialogModel, NamesInUseAndBlankNames) {
  // Each name maps to whether its column is shown. The keys are in lower case, and the lookups
  // below find them whatever the case typed.
  const ColumnNames existing{{"owner", true}, {"deadline", false}, {"schedule", false}, {"phone", false}};
  cd::NameCheck c = cd::checkTextColumnName("  ", false, existing);
  EXPECT_FALSE(c.allowed);
  // The status of a blank name is one space, not an empty string.
  EXPECT_EQ(c.status, " ");
  EXPECT_TRUE(cd::checkTextColumnName("", true, existing).allowed) << "a count column may be unnamed";
  c = cd::checkTextColumnName(" OWNER ", false, existing);
  // The clash has three states: true for a shown column of that name, false for a hidden one, and
  // no value for a free name. An empty optional does not equal false, so this comparison and the
  // one for "Phone" tell the three apart.
  EXPECT_EQ(c.clash, true);
  EXPECT_FALSE(c.allowed);
  EXPECT_TRUE(c.statusIsError);
  // The message quotes the name trimmed but in the case it was typed: " OWNER " becomes "OWNER",
  // not the stored "owner".
  EXPECT_EQ(c.status, "\"OWNER\" is already in this list.");
  c = cd::checkTextColumnName("Phone", false, existing);
  EXPECT_EQ(c.clash, false);
  EXPECT_TRUE(c.allowed);
  EXPECT_EQ(c.status, "Shows your hidden \"Phone\" column again.");
  EXPECT_EQ(c.button, "Show column");
  c = cd::checkTextColumnName("Room", false, existing);
  EXPECT_EQ(c.clash, std::nullopt);
  EXPECT_EQ(c.button, "Create column");
}

TEST(AmountColumnDialogModel, AnExistingColumnIsNeverComparedAndReadsSave) {
  const ColumnNames existing{{"budget", true}, {"old", false}};
  // The first argument tells whether a column is being created. With false the name is not looked
  // up, so a column can keep its own name "Budget" without clashing with itself.
  EXPECT_EQ(cd::amountNameMatch(false, "Budget", existing), std::nullopt);
  EXPECT_EQ(cd::amountButton(false, "Budget", existing), "Save");
  // When creating, the name is trimmed and compared without case, so " budget" finds the shown
  // "budget".
  EXPECT_EQ(cd::amountNameMatch(true, " budget", existing), true);
  EXPECT_EQ(cd::amountButton(true, "Old", existing), "Show column");
  // An accounting column may go without a name, so a blank one still gets the create button,
  // unlike a text column.
  EXPECT_EQ(cd::amountButton(true, "", existing), "Create column");
  bool error = false;
  EXPECT_EQ(cd::amountStatus(true, "", existing, &error),
            "Leave blank to show only the symbol and the total.");
  EXPECT_EQ(cd::amountStatus(true, "Budget", existing, &error), "\"Budget\" is already in this list.");
  EXPECT_TRUE(error);
}

// Turns the browser's rows into strings that keep their kinds apart: headings stand in brackets
// and a custom offer gets a prefix, so "custom Kr" cannot be taken for a table symbol "Kr".
QStringList browserText(const QString& search) {
  QStringList out;
  for (const cd::BrowserRow& row : cd::browserRows(search)) {
    switch (row.kind) {
      case cd::BrowserRow::Kind::Heading:
        out.push_back("[" + row.label + "]");
        break;
      case cd::BrowserRow::Kind::Custom:
        out.push_back("custom " + row.symbol);
        break;
      case cd::BrowserRow::Kind::Symbol:
        out.push_back(row.symbol);
        break;
      case cd::BrowserRow::Kind::Empty:
        out.push_back(row.label);
        break;
    }
  }
  return out;
}

TEST(AmountColumnDialogModel, TheSymbolBrowserSearchesBothTables) {
  // These sizes are used again in the row count at the end of this test, so a symbol added to
  // either table changes both places.
  EXPECT_EQ(cd::currencies().size(), 34);
  EXPECT_EQ(cd::units().size(), 26);
  EXPECT_EQ(cd::currencies()[23].symbol, QString(QChar(0xFDFC)));
  // Capital Kr is no table symbol: offered as custom, beside the krona and every label holding kr:
  // the hryvnia ("Ukrainian") and the rupee ("PKR, LKR").
  EXPECT_EQ(browserText("Kr"), QStringList({"[CUSTOM]", "custom Kr", "[CURRENCIES]", "₴", "₨", "kr"}));
  EXPECT_EQ(browserText("kr"), QStringList({"[CURRENCIES]", "₴", "₨", "kr"}));
  EXPECT_EQ(browserText("zzzzzzz"), QStringList({"No matches."}));
  // The search ignores case and finds "°C", but a table symbol must match exactly to count as
  // known, so "°c" is offered as custom beside it.
  EXPECT_EQ(browserText("°c"), QStringList({"[CUSTOM]", "custom °c", "[UNITS]", "°C"}));
  EXPECT_EQ(cd::customSymbol("kg"), std::nullopt) << "Enter picks nothing for a table symbol";
  // The text is trimmed before it becomes a symbol.
  EXPECT_EQ(cd::customSymbol("  pts "), "pts");
  // An empty search lists both tables under their two headings, with no custom offer: 2 + 34 + 26
  // = 62 rows.
  EXPECT_EQ(cd::browserRows("").size(), 2 + 34 + 26);
}

TEST(AmountColumnDialogModel, DecimalSegments) {
  QStringList labels, tips;
  for (int d : cd::decimalChoices()) {
    labels.push_back(cd::decimalsLabel(d));
    tips.push_back(cd::decimalsTooltip(d));
  }
  // Each label shows the number 1 at that precision, so "1" stands for zero decimals and "1.0" for
  // one. The tooltips below follow the same order.
  EXPECT_EQ(labels, QStringList({"Auto", "1", "1.0", "1.00", "1.000", "1.0000"}));
  EXPECT_EQ(tips, QStringList({"As typed — no fixed decimals", "0 decimal places", "1 decimal place",
                               "2 decimal places", "3 decimal places", "4 decimal places"}));
}

}  // namespace
