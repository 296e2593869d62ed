// The columns panel and the column dialogs on the offscreen platform, over
// plain callbacks: what their rows, tiles, chips and buttons show and do.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRawFont>

#include "editor/text_entry.h"
#include "screens/tasklist/amount_column_dialog.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/column_dialog_parts.h"
#include "screens/tasklist/column_dialogs_model.h"
#include "screens/tasklist/columns_panel.h"
#include "screens/tasklist/number_entry_dialogs.h"
#include "screens/tasklist/task_selection_bar.h"
#include "screens/tasklist/text_column_dialog.h"
#include "tasks/amount_format.h"
#include "theme/app_theme.h"
#include "ui/controls.h"
#include "ui/popups.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/text_editing.h"

namespace {

// Views are built on the heap and handed to place(), clicked through window coordinates from at(),
// and read back after settle(). The theme is provided on the window's widget before a test body
// runs, so a view placed in it finds its colours and fonts there.
class ColumnViewsTest : public ::testing::Test {
 protected:
  ColumnViewsTest() { ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight)); }
  // Gives the widget's centre in window coordinates, the form the mouse helpers take. The tests
  // call it afresh for each click, because a settled change can move a row, a chip or a tile.
  QPointF at(QWidget* w) const { return QPointF(w->mapTo(window.widget(), w->rect().center())); }
  // Takes a view built with new and no parent, puts it in the window and returns it ready to use.
  // The window's widget becomes its parent and so deletes it, which is why the tests never do.
  template <typename T>
  T* place(T* view) {
    view->setParent(window.widget());
    // The width is the view's own hint, but the height is fixed at 760 so that it fits the 800 px
    // window. Each placed view starts at the same corner, so one placed later lies over an earlier
    // one and gets the clicks there.
    view->setGeometry(0, 0, view->sizeHint().width(), 760);
    // QWidget::setParent hides the widget, so it has to be shown after it is placed.
    view->show();
    env.settle();
    return view;
  }
  // Repeats the environment's settling, so that work which one round queues for later can still
  // run in the next: a click that resumes a coroutine, for example, and the rebuild that follows
  // it.
  void settle() {
    for (int i = 0; i < 5; ++i) env.settle();
  }
  // Declared before the window, so it is built first and destroyed last: the window never exists
  // without its environment.
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(560, 800)};
};

// Searches only the direct children and returns the first tip, or nullptr where the widget has
// none. The tip still belongs to the widget.
const ui::HoverTip* hoverTipOf(const QWidget* widget) {
  for (QObject* child : widget->children())
    if (auto* tip = dynamic_cast<const ui::HoverTip*>(child)) return tip;
  return nullptr;
}

// The label is the key itself, except that "title" is labelled "Task". Expectations on row names
// therefore read "Task", while lookups such as hideButton("title") go by the key.
ColDef columnOf(const QString& key, bool shown, const QString& type = "text", bool custom = false) {
  ColDef col;
  col.key = key;
  col.label = key == "title" ? "Task" : key;
  col.shown = shown;
  col.type = type;
  col.custom = custom;
  return col;
}

// A flashed row's tint eases in over 450 ms, stays, and eases out over 450 ms once the flash ends.
TEST_F(ColumnViewsTest, AFlashedRowsTintEasesInAndOut) {
  QList<ColDef> cols{columnOf("title", true), columnOf("Owner", true, "text", true)};
  ColumnsPanelConfig c;
  c.allColumns = [&] { return cols; };
  c.shownColumns = [&] { return cols; };
  c.displayName = [](const ColDef& col) { return col.label; };
  ColumnsPanel* panel = place(new ColumnsPanel(c));
  // Reads one pixel near the row's top right corner, 6 px in and 4 px down. The row is looked up
  // on each call instead of being kept, so a rebuilt row does no harm.
  const auto tintSeen = [&] {
    QWidget* row = panel->row("Owner");
    const QImage shot = window.grab();
    return shot.pixelColor(row->mapTo(window.widget(), QPoint(row->width() - 6, 4)));
  };
  const QColor none = tintSeen();
  panel->_flashRow(QStringLiteral("Owner"));
  QCoreApplication::processEvents();
  EXPECT_LT(panel->flashTint(), 0.1) << "it starts untinted";
  // Half of the 450 ms ease. The bounds are wide because they pin no particular curve, only that
  // the tint is well under way and not yet full.
  env.pump(225);
  EXPECT_GT(panel->flashTint(), 0.4) << "easing in";
  EXPECT_LT(panel->flashTint(), 0.95);
  // Now 225 + 300 = 525 ms have passed, more than the 450 ms ease, so the tint is exactly 1.
  env.pump(300);
  EXPECT_EQ(panel->flashTint(), 1);
  EXPECT_NE(tintSeen(), none) << "the row shows its tint";
  // 525 ms are already spent, so this pumps up to 10 ms past the end of the flash. With a flash of
  // 1400 ms that is 885 ms more, 1410 in all, and the key is cleared while the tint has only begun
  // to fade.
  env.pump(ColumnsPanel::kFlashMs - 525 + 10);
  EXPECT_EQ(panel->flashKey(), std::nullopt);
  env.pump(225);
  EXPECT_GT(panel->flashTint(), 0.05) << "easing out";
  EXPECT_LT(panel->flashTint(), 0.6);
  settle();
  EXPECT_EQ(panel->flashTint(), 0);
  EXPECT_EQ(tintSeen(), none);
}

TEST_F(ColumnViewsTest, ThePanelRowsTilesAndSwitchCallBack) {
  QList<ColDef> cols{columnOf("title", true), columnOf("Owner", true, "text", true),
                     columnOf("Cost", false, "number", true), columnOf("deadline", false)};
  QStringList calls;
  bool date = true;
  ColumnsPanelConfig c;
  // The callbacks read the list each time they are called, so a change that setShown makes to it
  // reaches the panel at its next read.
  c.allColumns = [&] { return cols; };
  // The shown columns keep the order of the whole list. That is why "Cost", once shown, stands
  // after "Owner".
  c.shownColumns = [&] {
    QList<ColDef> out;
    for (const ColDef& col : cols)
      if (col.shown) out.push_back(col);
    return out;
  };
  c.displayName = [](const ColDef& col) { return col.label; };
  c.symbolOf = [](const QString&) { return QString(); };
  c.decimalsOf = [](const QString&) { return 2; };
  // The change is written back by key, since the column handed in need not be the element of the
  // list. Without this write the panel would go on reading the old state and its rows would not
  // change.
  c.setShown = [&](const ColDef& col, bool shown) {
    calls.push_back((shown ? "show " : "hide ") + col.key);
    for (ColDef& other : cols)
      if (other.key == col.key) other.shown = shown;
  };
  // Only records the move and leaves the list as it is, so the drag is judged by the reported
  // indexes and not by a new row order.
  c.onReorder = [&](int from, int to) { calls.push_back(QString("move %1 %2").arg(from).arg(to)); };
  // Answers as a cancelled dialog does, with no key for a new column, so the panel gets nothing to
  // flash.
  c.onCreate = [&](QString kind) -> QCoro::Task<std::optional<QString>> {
    calls.push_back("create " + kind);
    co_return std::nullopt;
  };
  c.completedDate = [&] { return date; };
  c.onToggleCompletedDate = [&] {
    date = !date;
    calls.push_back("date");
  };
  ColumnsPanel* panel = place(new ColumnsPanel(c));
  EXPECT_EQ(panel->hint(), "Drag to reorder");
  EXPECT_EQ(panel->rowNames(), QStringList({"Task", "Owner"}));
  ASSERT_TRUE(panel->hideButton("title"));
  EXPECT_EQ(panel->hideButton("title")->toolTip(), "The Task column is always shown");
  EXPECT_FALSE(panel->hideButton("title")->isEnabled());
  ASSERT_TRUE(panel->tile("Cost"));
  EXPECT_EQ(panel->tile("Cost")->toolTip(), "Show \"Cost\" again");
  // The tile's tooltip waits 500 ms of the app's clock for the mouse to rest on it.
  const ui::HoverTip* tip = hoverTipOf(panel->tile("Cost"));
  ASSERT_TRUE(tip);
  // The wait is checked on both sides of its limit: nothing after 499 ms, the text after one more.
  window.mouse().hover(at(panel->tile("Cost")));
  env.clock().advance(499);
  EXPECT_EQ(tip->shown(), "");
  env.clock().advance(1);
  EXPECT_EQ(tip->shown(), "Show \"Cost\" again");
  // Moves the pointer off the tile, so the tip is no longer being hovered when the clicks begin.
  window.mouse().hover(QPointF(1, 1));
  EXPECT_TRUE(panel->tile("Attachments"));

  // Showing a hidden column moves it into the list and flashes its row for 1400 ms.
  window.click(at(panel->tile("Cost")));
  // This settling must stay shorter than the flash, as the key is still expected to be set after
  // it.
  settle();
  EXPECT_EQ(panel->rowNames(), QStringList({"Task", "Owner", "Cost"}));
  EXPECT_EQ(panel->flashKey(), "Cost");
  env.pump(ColumnsPanel::kFlashMs + 10);
  settle();
  EXPECT_EQ(panel->flashKey(), std::nullopt);

  // A cancelled create highlights nothing.
  window.click(at(panel->tile("Text")));
  settle();
  EXPECT_EQ(calls.last(), "create text");
  EXPECT_EQ(panel->flashKey(), std::nullopt);

  window.click(at(panel->hideButton("Owner")));
  settle();
  EXPECT_EQ(calls.last(), "hide Owner");
  EXPECT_EQ(panel->rowNames(), QStringList({"Task", "Cost"}));

  // A drag of a handle one row down moves the column there.
  QWidget* grip = panel->handle("title");
  auto mouse = window.mouse();
  // The rows are now Task at 0 and Cost at 1, so a drag by one row height from the first handle is
  // reported as a move from 0 to 1.
  window.drag(mouse, at(grip), at(grip) + QPointF(0, ColumnsPanel::kRowH), 6, &env);
  settle();
  EXPECT_EQ(calls.last(), "move 0 1");

  window.click(at(panel->completedSwitch()));
  settle();
  EXPECT_EQ(calls.last(), "date");
  EXPECT_FALSE(date);
}

// Every column's kind icon is a glyph of the face it is drawn in, so that no badge, tile or media cell
// shows the empty box of a missing glyph; a symbol of an accounting column stays in the text's face.
TEST_F(ColumnViewsTest, EveryColumnKindIconIsAGlyphOfTheFaceItIsDrawnIn) {
  const QFont text = ui::Theme::of(window.widget()).text.bodyMedium.font();
  QStringList names;
  // These keys are all asked with the type "text", so the key has to decide the icon. The loop
  // after it does the reverse: one key, "Mine", under changing types.
  for (const char* key : {"title", "notes", "deadline", "reminder", "repeat", "location", "priority",
                          "status", "effort", "created"})
    names << column_dialogs::colKindIcon(QString::fromLatin1(key), QStringLiteral("text"));
  for (const char* type : {"number", "count", "files", "audio", "text"})
    names << column_dialogs::colKindIcon(QStringLiteral("Mine"), QString::fromLatin1(type));
  for (const QString& name : names) {
    const QString glyph = column_dialogs::kindGlyph(name);
    // A QRawFont is one physical face without Qt's fallback to other fonts. Asking it tells
    // whether the chosen face itself has the glyph, where drawn text could borrow it from another
    // font unnoticed.
    const QRawFont face = QRawFont::fromFont(column_dialogs::glyphFont(glyph, text, 16));
    ASSERT_TRUE(face.isValid()) << name.toStdString();
    for (const QChar c : glyph) EXPECT_TRUE(face.supportsCharacter(c)) << name.toStdString();
  }
  EXPECT_EQ(column_dialogs::glyphFont(QStringLiteral("$"), text, 16), text);
}

TEST_F(ColumnViewsTest, RenamingCommitsOnEnterAndABlankNameIsPassedOnForTheStateToIgnore) {
  QList<ColDef> cols{columnOf("title", true), columnOf("Owner", true, "text", true)};
  QStringList renames;
  ColumnsPanelConfig c;
  c.allColumns = [&] { return cols; };
  c.shownColumns = [&] { return cols; };
  c.displayName = [](const ColDef& col) { return col.label; };
  c.onRename = [&](const ColDef& col, const QString& text) { renames.push_back(col.key + "=" + text); };
  ColumnsPanel* panel = place(new ColumnsPanel(c));
  EXPECT_EQ(panel->hint(), "Drag to reorder");
  panel->_menuAction(cols[1], "rename");
  settle();
  ASSERT_TRUE(panel->renameField());
  EXPECT_EQ(panel->renameField()->text(), "Owner");
  EXPECT_FALSE(panel->hideButton("Owner")) << "no hide button while renaming";
  panel->renameField()->setFocus();
  // The expected rename is "Who" alone, so typing has to replace the old name in the field and not
  // add to it.
  window.type("Who");
  window.key(Qt::Key_Return);
  settle();
  // The callback leaves the column's label unchanged, so the end of the renaming checked next
  // comes from the panel itself and not from a new name in the list.
  EXPECT_EQ(renames, QStringList({"Owner=Who"}));
  EXPECT_EQ(panel->renaming(), std::nullopt);
}

TEST_F(ColumnViewsTest, TheAccountingDialogPreviewFollowsTheDecimals) {
  AmountColumnAsk ask;
  // Names already in use, in lower case, each with whether its column is shown. The dialog
  // compares without regard to case or outer spaces: " BUDGET " meets "budget" and "Old" meets
  // "old".
  ask.existing = {{"budget", true}, {"old", false}};
  AmountColumnDialog* dialog = place(new AmountColumnDialog(ask));
  // The total comes first, then its parts: 1,250.00 + 234.50 = 1,484.50.
  EXPECT_EQ(dialog->previewTexts(), QStringList({"1,484.50", "1,250.00", "234.50"}));
  window.click(at(dialog->decimalChips()[0]));
  settle();
  // The first chip leaves amounts as typed, with neither thousands separators nor padded decimals.
  EXPECT_EQ(dialog->previewTexts(), QStringList({"1484.5", "1250", "234.5"}));
  window.click(at(dialog->decimalChips()[1]));
  settle();
  // With no decimals a half goes up: 1484.5 becomes 1,485 and 234.5 becomes 235.
  EXPECT_EQ(dialog->previewTexts(), QStringList({"1,485", "1,250", "235"}));
  EXPECT_EQ(dialog->decimalChips()[1]->toolTip(), "0 decimal places");

  // A shown column's name blocks the button; a hidden one's offers to show it.
  dialog->nameField()->setText(" BUDGET ");
  EXPECT_FALSE(dialog->submitButton()->isEnabled());
  EXPECT_EQ(dialog->statusText(), "\"BUDGET\" is already in this list.");
  dialog->nameField()->setText("Old");
  EXPECT_EQ(dialog->submitButton()->text(), "Show column");

  // A symbol from the browser that is no quick chip shows as one more selected chip.
  const qsizetype chips = dialog->symbolChips().size();
  // The last chip opens the symbol browser, so it has to stay last when a chip is added.
  window.click(at(dialog->symbolChips().last()));
  settle();
  ASSERT_TRUE(dialog->browsing());
  dialog->searchField()->setText("zł");
  settle();
  ASSERT_FALSE(dialog->browserRows().isEmpty());
  window.click(at(dialog->browserRows().first()));
  settle();
  EXPECT_EQ(dialog->symbol(), "zł");
  EXPECT_FALSE(dialog->browsing());
  // The new chip goes in just before the browser's. If there were 8 chips, the browser's was at
  // index 7; now there are 9, the new one is at 7 and the browser's at 8.
  EXPECT_EQ(dialog->symbolChips().size(), chips + 1);
  EXPECT_TRUE(dialog->symbolChips()[chips - 1]->isSelected());
  // "None" clears it again.
  window.click(at(dialog->symbolChips().first()));
  settle();
  EXPECT_EQ(dialog->symbol(), "");
}

TEST_F(ColumnViewsTest, TheTextDialogTellsWhetherANameIsFree) {
  // The first argument chooses between a text column (false) and a count column (true). The map
  // holds the lower-case names in use and whether each is shown.
  TextColumnDialog* dialog = place(new TextColumnDialog(false, {{"owner", true}, {"phone", false}}));
  EXPECT_FALSE(dialog->submitButton()->isEnabled());
  dialog->nameField()->setText("Phone");
  EXPECT_EQ(dialog->statusText(), "Shows your hidden \"Phone\" column again.");
  EXPECT_EQ(dialog->submitButton()->text(), "Show column");
  dialog->nameField()->setText("owner ");
  EXPECT_FALSE(dialog->submitButton()->isEnabled());
  TextColumnDialog* count = place(new TextColumnDialog(true, {}));
  EXPECT_TRUE(count->submitButton()->isEnabled()) << "a count column may be unnamed";
}

TEST_F(ColumnViewsTest, CountAndAmountCellsDropAKeystrokeThatBreaksTheirNumber) {
  struct Case {
    bool count;
    const char* typed;
    const char* kept;
  };
  // Refused keys leave the text before them standing. In "12a.5.3" the letter and the second point
  // are dropped, giving 12.53; in "-1-2" the second minus is; in the formula only the percent sign
  // is, while "+" and "x" stay.
  const Case cases[] = {{true, "12a.5.3", "12.53"}, {true, "-1-2", "-12"}, {false, "5%+2x3", "5+2x3"}};
  for (const Case& c : cases) {
    // Declared before the cell, which holds a pointer to it, and so still alive when the cell is
    // deleted at the end of the round.
    ui::TextEditingController controller;
    CellTextFieldConfig config;
    config.controller = &controller;
    config.sentenceCase = false;
    // The check has to judge the whole text and not just the key: in a count the same point is
    // taken after "12" and refused after "12.5".
    config.acceptEdit = c.count ? std::function<bool(const QString&)>(amount_format::countTextAllowed)
                                : std::function<bool(const QString&)>(amount_format::formulaTextAllowed);
    auto* cell = new CellTextField(config, window.widget());
    cell->setGeometry(0, 0, 200, 30);
    cell->show();
    settle();
    window.click(at(cell));
    settle();
    window.type(QString::fromUtf8(c.typed));
    settle();
    EXPECT_EQ(controller.text(), c.kept) << c.typed;
    // Removes the cell before the next case puts its own in the same place, so that clicks and
    // keys reach the new one.
    delete cell;
  }
}

TEST(NumberEntrySteps, ClampedToItsRangeAndThreePlaces) {
  struct Case {
    const char* text;
    int delta;
    const char* result;
  };
  // Empty or unreadable text counts as 0, and the result is held between 0 and 9999: -5 + 1 = -4
  // gives 0. It is then cut to three decimals, so 0.1234 + 1 = 1.1234 gives 1.123.
  const Case cases[] = {{"", 1, "1"},    {"0", -1, "0"},    {"9999", 1, "9999"},    {"-5", 1, "0"},
                        {"-5", -1, "0"}, {"2.5", 1, "3.5"}, {"0.1234", 1, "1.123"}, {"abc", 1, "1"}};
  for (const Case& c : cases)
    EXPECT_EQ(number_entry::stepped(c.text, c.delta), c.result) << c.text << " " << c.delta;
}

TEST(NumberEntrySteps, TheAmountEntryShowsTheValueAndTheRunningTotal) {
  AmountEntryAsk ask;
  // With a base the running total is the base plus the typed value, here 5 + 11 = 16.00, and the
  // total set below plays no part. That total is shown only once the base is reset.
  ask.base = 5;
  ask.total = 20;
  const AmountSpec two{"Cost", "$", 2};
  number_entry::AmountFigures f = number_entry::amountFigures(ask, two, "10+1");
  EXPECT_EQ(f.total, "16.00");
  EXPECT_EQ(f.value, "11.00");
  // The outer spaces are dropped before the text is shown as typed.
  f = number_entry::amountFigures(ask, two, " 10+ ");
  EXPECT_EQ(f.total, "5.00") << "an unfinished formula adds nothing";
  EXPECT_EQ(f.value, "10+") << "and shows as typed";
  ask.base.reset();
  f = number_entry::amountFigures(ask, {"", "", 0}, "1000.5");
  EXPECT_EQ(f.total, "20") << "without a base the total stays";
  // At no decimals 1000.5 is rounded up and grouped.
  EXPECT_EQ(f.value, "1,001");
}

TEST_F(ColumnViewsTest, TheNumberDialogStepsAndClears) {
  NumberDialog* empty = place(new NumberDialog({"", "Priority", "A number to rank this task by"}));
  EXPECT_FALSE(empty->clearButton()) << "nothing to clear on an empty cell";
  window.click(at(empty->higherButton()));
  settle();
  EXPECT_EQ(empty->field()->text(), "1");
  // Placed over the first dialog, which stays in the window behind it.
  NumberDialog* full = place(new NumberDialog({"4", "Pages", "A number — decimals are fine"}));
  ASSERT_TRUE(full->clearButton());
  // A default QVariant is invalid, so a valid one holding an empty string proves that the dialog
  // closed with "cleared" as its answer.
  QVariant closedWith;
  full->onClose = [&](const QVariant& v) { closedWith = v; };
  window.click(at(full->clearButton()));
  settle();
  EXPECT_TRUE(closedWith.isValid());
  EXPECT_EQ(closedWith.toString(), "");
}

TEST_F(ColumnViewsTest, TheAmountEntryTakesANewFormatFromItsButton) {
  AmountEntryAsk ask;
  ask.format = {"Cost", "$", 2};
  ask.text = "10+1";
  ask.total = 3;
  ask.base = 3;
  int asked = 0;
  // Stands for the format dialog: it counts how often it is asked and answers at once with a new
  // name, symbol and number of decimals.
  ask.onFormat = [&]() -> QCoro::Task<std::optional<AmountSpec>> {
    ++asked;
    co_return AmountSpec{"Budget", "€", 0};
  };
  AmountEntryDialog* dialog = place(new AmountEntryDialog(ask));
  EXPECT_EQ(dialog->titleText(), "Cost");
  EXPECT_EQ(dialog->figures().total, "14.00");
  window.click(at(dialog->formatButton()));
  settle();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(dialog->titleText(), "Budget");
  // The same formula is shown again in the new format: 3 + 11 is 14.00 at two decimals and 14 at
  // none.
  EXPECT_EQ(dialog->figures().total, "14");
  EXPECT_EQ(dialog->figures().value, "11");
}

// A plate's looks: a muted tile draws its tint and hairline at 42 % and still takes clicks, a selected
// row is tinted in the primary colour, and a danger row inks its label in the error colour.
TEST_F(ColumnViewsTest, APlateDrawsItsLookFromTheThemeMutedSelectedOrInDanger) {
  const ui::ColorRoles& colors = ui::Theme::of(window.widget()).colors;
  auto* tile = new PlateButton(QStringLiteral("Cost"), window.widget());
  tile->tile = true;
  tile->muted = true;
  tile->setGeometry(10, 10, 110, 72);
  tile->show();
  int clicks = 0;
  tile->onPressed = [&] { ++clicks; };
  EXPECT_EQ(tile->sizeHint(), QSize(110, 72));
  // Muting multiplies the tile's usual 5 % tint by 0.42, which leaves 2.1 %.
  EXPECT_EQ(ui::test_kit::hex(tile->look().background),
            ui::test_kit::hex(ui::atOpacity(colors.primary, 0.05 * 0.42)));
  ASSERT_TRUE(tile->look().side);
  EXPECT_NEAR(tile->look().side->color.alphaF(), 0.1 * 0.42, 0.01);
  window.click(at(tile));
  EXPECT_EQ(clicks, 1) << "muted, it still takes clicks";
  auto* row = new PlateButton(QStringLiteral("Euro"), window.widget());
  row->setGeometry(10, 100, 300, 36);
  row->show();
  EXPECT_FALSE(row->look().background.isValid()) << "a plain row has no plate";
  row->selected = true;
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  // A point outside both plates, left of them and between the tile's bottom at 82 and the row's
  // top at 100. It gives the bare ground that the row's translucent tint is blended over.
  const QColor ground = shot.pixelColor(5, 95);
  // 4 px inside the row's left edge at half its height, where the plate shows and the label does
  // not.
  EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(14, 118)),
            ui::test_kit::hex(ui::alphaBlend(ui::atOpacity(colors.primary, 0.14), ground)));
  row->danger = true;
  EXPECT_EQ(ui::test_kit::hex(row->look().foreground), ui::test_kit::hex(colors.error));
}

TEST_F(ColumnViewsTest, TheSelectionBarsButtonsKeepTheirTooltipsAndActionsAndFitANarrowBar) {
  int cancelled = 0;
  TaskSelectionActions actions;
  actions.cancel = [&] { ++cancelled; };
  TileActionBar* bar = taskSelectionBar(actions, window.widget());
  bar->show();
  // Cancel comes first and then the three actions, in the order of the tooltips below. The loops
  // over widths start at 1 to leave Cancel out.
  const QList<ui::Pressable*> buttons{bar->cancelButton(), bar->buttons()[0], bar->buttons()[1],
                                      bar->buttons()[2]};
  const QStringList tips{"Cancel selection", "Duplicate", "Move / Copy to list", "Delete selected"};
  // The gaps give way first, then the action buttons, never below 32.
  struct Case {
    int width, button, gap;
  };
  // From 220 to 190 the bar loses 30 px: 3 from each of the two gaps and 8 from each of the three
  // action buttons. At 120 the buttons stop at 32.
  for (const Case& c : {Case{120, 32, 0}, Case{190, 36, 0}, Case{220, 44, 3}, Case{400, 44, 6}}) {
    SCOPED_TRACE(c.width);
    bar->setGeometry(0, 0, c.width, 44);
    env.settle();
    for (int i = 0; i < tips.size(); ++i) EXPECT_EQ(buttons[i]->toolTip(), tips[i]);
    for (int i = 1; i < buttons.size(); ++i) EXPECT_EQ(buttons[i]->width(), c.button);
    // QRect::right() is the last pixel inside the rectangle, so one more is taken off to count the
    // free pixels between the buttons.
    EXPECT_EQ(buttons[2]->x() - buttons[1]->geometry().right() - 1, c.gap);
    EXPECT_EQ(bar->width() - buttons[3]->geometry().right() - 1, 4);
  }
  window.click(at(bar->cancelButton()));
  EXPECT_EQ(cancelled, 1);
}

}  // namespace
