// The add-to-task sheet, the choice menu, the row-add drop and the amount
// cell at rest on the offscreen platform, over plain data.
#include <gtest/gtest.h>

#include "screens/tasklist/add_to_task_sheet.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/choice_menu.h"
#include "screens/tasklist/column_dialog_parts.h"
#include "screens/tasklist/line_spacing_menu.h"
#include "screens/tasklist/row_add_drop.h"
#include "tasks/amount_format.h"
#include "tasks/amount_formula.h"
#include "theme/app_theme.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/text_editing.h"

namespace {

// Puts each view into a themed window at a given width. AddToTask::moreOpen is shared by all
// sheets and outlives them, so it is reset before and after every test; otherwise one test's open
// More part would show up in the next.
class AddToTaskViewsTest : public ::testing::Test {
 protected:
  AddToTaskViewsTest() {
    ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight));
    AddToTask::moreOpen = false;
  }
  ~AddToTaskViewsTest() override { AddToTask::moreOpen = false; }
  QPointF at(QWidget* w) const { return QPointF(w->mapTo(window.widget(), w->rect().center())); }
  template <typename T>
  T* place(T* view, int width) {
    // Setting the parent hands the view to the window, which then deletes it, and puts it under
    // the provided theme before its size hint is asked for. Qt hides a widget when its parent
    // changes, hence the show() below.
    view->setParent(window.widget());
    view->setGeometry(0, 0, width, view->sizeHint().height());
    view->show();
    env.settle();
    return view;
  }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(560, 800)};
};

// One entry of each kind the sheet test needs: a field that already holds a value (the true in
// "deadline"), an attachments entry that depends on the media window, and an entry in the More
// part.
AddSheet sampleSheet() {
  AddSheet sheet;
  sheet.titleLine = "Call the bank";
  sheet.groups = {
      {"Plan", "When, progress, importance", {{"deadline", "Schedule", "event", "", true, false}}},
      {"Details", "Size, place, files", {{":files", "Attachments", "attach_file", "", false, false}}}};
  sheet.more = {
      {"Create new", "A new column, filled in here", {{":new-text", "Text", "notes", "", false, false}}}};
  sheet.moreCaption = "Notification, new columns";
  return sheet;
}

TEST_F(AddToTaskViewsTest, MoreOpensThePartAndTheFlagOutlivesTheSheet) {
  auto* sheet = place(new AddToTaskSheet(sampleSheet(), false), 400);
  EXPECT_FALSE(sheet->tile(":files")) << "no media window: no attachments tile";
  ASSERT_TRUE(sheet->tile("deadline"));
  EXPECT_EQ(sheet->tile("deadline")->badge, "✓") << "a tile whose field holds a value is done";
  EXPECT_EQ(sheet->moreText(), "More   Notification, new columns");
  EXPECT_FALSE(sheet->tile(":new-text")) << "the part is closed";
  // Kept to show that opening the part makes the sheet ask for more height.
  const int closedH = sheet->sizeHint().height();

  window.click(at(sheet->moreRow()));
  // Waits out the opening animation with 50 ms to spare.
  env.pump(AddToTaskSheet::kMoreMs + 50);
  // Nothing lays the sheet out here, so the larger height has to be given to it by hand.
  sheet->setGeometry(0, 0, 400, sheet->sizeHint().height());
  env.settle();
  EXPECT_TRUE(AddToTask::moreOpen);
  EXPECT_EQ(sheet->moreText(), "Fewer");
  EXPECT_GT(sheet->sizeHint().height(), closedH);
  EXPECT_TRUE(sheet->tile(":new-text"));

  // The first sheet is gone before the second is built, so the open state can come only from the
  // shared flag.
  delete sheet;
  auto* again = place(new AddToTaskSheet(sampleSheet(), true), 400);
  EXPECT_TRUE(again->moreOpen()) << "the next sheet opens with More open";
  EXPECT_TRUE(again->tile(":files"));
}

TEST_F(AddToTaskViewsTest, TheChoiceGridSplitsItsWidthAndMarksTheCurrentValue) {
  // Tiles stand 8 px apart and widths are rounded down: (396 - 8) / 2 = 194, and (396 - 4 × 8) / 5
  // = 72.8 gives 72.
  EXPECT_EQ(ChoiceMenu::tileWidth(396, 2), 194);
  EXPECT_EQ(ChoiceMenu::tileWidth(396, 5), 72);
  ChoiceAsk ask;
  ask.key = "status";
  ask.title = "Status";
  ask.options = {{"Not started", "Not started", "", 0xFF8A94A6}, {"Done", "Done", "", 0xFF2FA36B}};
  ask.current = "Done";
  auto* menu = place(new ChoiceMenu(ask), 420);
  ASSERT_EQ(menu->tiles().size(), 2);
  EXPECT_TRUE(menu->tile("Done")->current());
  EXPECT_FALSE(menu->tile("Not started")->current());
  EXPECT_EQ(menu->tile("Done")->colour(), QColor(0x2F, 0xA3, 0x6B));
  // The menu keeps 12 px free at each side, so 420 px leave 396 for the tiles.
  EXPECT_EQ(menu->tile("Done")->width(), ChoiceMenu::tileWidth(420 - 24, 2));
  ASSERT_TRUE(menu->clearButton());
  EXPECT_EQ(menu->clearButton()->text(), "Clear selection");
  // The same question without a current value; the clear button depends on there being one.
  ask.current.clear();
  auto* fresh = place(new ChoiceMenu(ask), 420);
  EXPECT_FALSE(fresh->clearButton()) << "nothing to clear";
}

TEST_F(AddToTaskViewsTest, TheArrowKeysMoveOverTheChoiceGridAndReturnChooses) {
  ChoiceAsk ask;
  ask.key = "status";
  ask.title = "Status";
  // The five options form the rows A B, C D and E, so the last row has a gap in its second column.
  ask.perRow = 2;
  ask.options = {{"A", "A", "", 0xFF8A94A6},
                 {"B", "B", "", 0xFF8A94A6},
                 {"C", "C", "", 0xFF8A94A6},
                 {"D", "D", "", 0xFF8A94A6},
                 {"E", "E", "", 0xFF8A94A6}};
  ask.current = "B";
  auto* menu = place(new ChoiceMenu(ask), 420);
  QString chosen;
  // Replaces the tiles' own handlers to record the choice. The tile is captured by value, because
  // the loop variable changes.
  for (ChoiceTile* tile : menu->tiles()) tile->onPressed = [&chosen, tile] { chosen = tile->spec().value; };
  const auto focused = [&] {
    for (ChoiceTile* tile : menu->tiles())
      if (tile->hasFocus()) return tile->spec().value;
    // A text no option uses, so a lost focus is readable in the failure message.
    return QStringLiteral("<none>");
  };
  EXPECT_EQ(focused(), "B") << "the current value has the focus as the menu opens";
  // Each step starts from the focus the one before left. Down from D finds no tile beneath and
  // goes to the last one, E; Left from E goes back over the row's start to D; Down at E and Left
  // at A stay where they are.
  const std::pair<int, const char*> steps[] = {
      {Qt::Key_Down, "D"}, {Qt::Key_Down, "E"}, {Qt::Key_Down, "E"}, {Qt::Key_Left, "D"},
      {Qt::Key_Up, "B"},   {Qt::Key_Left, "A"}, {Qt::Key_Left, "A"}, {Qt::Key_Right, "B"},
  };
  for (const auto& [key, after] : steps) {
    window.key(key);
    EXPECT_EQ(focused(), after) << "after key " << key;
  }
  window.key(Qt::Key_Return);
  env.settle();
  EXPECT_EQ(chosen, "B");
}

TEST_F(AddToTaskViewsTest, TheDropOutlineFlaresIntoTheEdgeAsTheTabComesOut) {
  EXPECT_TRUE(row_add_drop::outline(-16, 50, 56).isEmpty()) << "fully in: nothing painted";
  const QRectF half = row_add_drop::outline(4, 50, 56).boundingRect();
  const QRectF out = row_add_drop::outline(23, 50, 56).boundingRect();
  // The outline's left end is the box width less the reach less 16 for the flare: 50 - 23 - 16 =
  // 11. At a reach of -16 that is 50, the box's right edge, so nothing is left to paint.
  EXPECT_NEAR(out.left(), 50 - 23 - 16, 0.01);
  EXPECT_NEAR(half.left(), 50 - 4 - 16, 0.01);
  // Fully out, the flare meets the right edge over the box's full height.
  EXPECT_NEAR(out.top(), 0, 0.01);
  EXPECT_NEAR(out.bottom(), 56, 0.01);
  EXPECT_GT(half.top(), out.top());
  // The reach runs from -16 to 23 as the progress goes from 0 to 1, passing 23 on the way before
  // it settles.
  EXPECT_NEAR(row_add_drop::reachOf(0, true), -16, 1e-9);
  EXPECT_NEAR(row_add_drop::reachOf(1, true), 23, 1e-9);
  EXPECT_GT(row_add_drop::reachOf(0.7, true), 23) << "ease-out-back overshoots";
}

TEST_F(AddToTaskViewsTest, TheDropSlidesOutBesideItsRowAndTakesAClick) {
  auto* drop = new RowAddDrop(window.widget());
  QStringList pressed;
  drop->onPress = [&](QString row, std::function<std::optional<QPointF>()> origin) {
    pressed.push_back(row);
    // The origin is a function and gives an optional point, so the receiver can ask for it when
    // needed and must expect none.
    EXPECT_TRUE(origin().has_value());
  };
  drop->setTarget(QString("a"));
  drop->place(200, 60, 800, 560);
  env.pump(RowAddDrop::kOutMs + 50);
  EXPECT_TRUE(drop->isVisible());
  // The drop is centred on y 200 and ends at x 560: 200 - 56 / 2 = 172 and 560 - 50 = 510.
  EXPECT_EQ(drop->geometry(), QRect(510, 172, 50, 56));
  EXPECT_NEAR(drop->reach(), 23, 1e-6);
  window.click(at(drop) + QPointF(2, 0));
  EXPECT_EQ(pressed, QStringList({"a"}));

  // Above the band it is not drawn; no target slides it back in and hides it.
  drop->place(40, 60, 800, 560);
  EXPECT_FALSE(drop->isVisible());
  // Brought back into the band first, so that the next step tests the slide back from a visible
  // drop.
  drop->place(200, 60, 800, 560);
  drop->setTarget(std::nullopt);
  env.pump(RowAddDrop::kBackMs + 50);
  EXPECT_FALSE(drop->isVisible());
  EXPECT_FALSE(drop->clickable());
}

TEST_F(AddToTaskViewsTest, AnAmountCellAtRestShowsTheFormattedAmount) {
  // A local, while the cell belongs to the fixture's window and would outlive this body. That is
  // why the cell is deleted at the end.
  ui::TextEditingController controller;
  controller.setText("1200.5");
  CellTextFieldConfig c;
  c.controller = &controller;
  c.align = Qt::AlignRight;
  // Text that does not evaluate is handed back unchanged, so nothing the user typed disappears at
  // rest.
  c.atRest = [](const QString& text) {
    const std::optional<double> value = amount_formula::evalAmount(text);
    return value ? amount_format::formatAmount(2, *value) : text;
  };
  auto* cell = place(new CellTextField(c), 120);
  EXPECT_EQ(cell->restText(), "1,200.50");
  controller.setText("=10+1");
  EXPECT_EQ(cell->restText(), "11.00");
  controller.setText("ten");
  EXPECT_EQ(cell->restText(), "ten") << "not a formula: shown as typed";
  controller.setText("");
  EXPECT_EQ(cell->restText(), std::nullopt) << "empty: the field with its hint";
  controller.setText("7");
  // At rest this would read "7.00"; the click starts the edit, and the formatted text must give
  // way to the raw "7".
  window.click(at(cell));
  EXPECT_EQ(cell->restText(), std::nullopt) << "edited: the text as typed";
  EXPECT_TRUE(cell->editing());
  delete cell;  // before the controller it shows
}

TEST_F(AddToTaskViewsTest, TheSpacingGlyphsLinesStandAsFarApartAsTheRowsWillBe) {
  const auto gap = [](double spacing) {
    const QList<double> ys = spacing_glyph::lineYs(spacing, 18);
    return ys[1] - ys[0] - 2;  // the clear gap between two 2 px lines
  };
  // Both values fit 1.6 + 0.32 × spacing: 1.6 + 0.32 = 1.92 and 1.6 + 4.48 = 6.08.
  EXPECT_NEAR(gap(1), 1.92, 1e-9);
  EXPECT_NEAR(gap(14), 6.08, 1e-9);
  const QList<double> ys = spacing_glyph::lineYs(14, 18);
  // The positions are the lines' centres, so 1 px is added at each outer side to get the edges.
  // Their middle must be half of the 18 px glyph.
  EXPECT_NEAR((ys[0] - 1 + ys[2] + 1) / 2, 9, 1e-9) << "centred in the glyph";
}

}  // namespace
