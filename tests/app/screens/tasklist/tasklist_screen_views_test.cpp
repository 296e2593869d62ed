// The small views of the task list screen on the offscreen platform: the
// check circle's colours and hit rule, the display cells' texts, the header
// band's column hits and sort click, the completed header, the rows' fade
// and height, the cell text field's editing reports and Enter, and the bar.
#include <gtest/gtest.h>

#include "editor/text_entry.h"
#include "kit/glass_buttons.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/check_circle.h"
#include "screens/tasklist/col_resize_handle.h"
#include "screens/tasklist/completed_header.h"
#include "screens/tasklist/display_cell.h"
#include "screens/tasklist/task_bottom_bar.h"
#include "screens/tasklist/task_header_band.h"
#include "screens/tasklist/task_row_view.h"
#include "theme/app_theme.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::hex;

class TaskViewsTest : public ::testing::Test {
 protected:
  TaskViewsTest() { ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight)); }
  QPointF centre(QWidget* w) const { return QPointF(w->mapTo(window.widget(), w->rect().center())); }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(600, 300)};
};

TEST(CheckCircleRules, ColoursByStateAndTheClickRadius) {
  const QColor primary(0x1565C0), onPrimary(Qt::white), onSurface(Qt::black), variant(0x44474E),
      red(0xE5484D);
  struct Case {
    const char* name;
    CheckCircleLook look;
    QColor ring, fill, disc;
  };
  QColor fillSub = primary;
  fillSub.setAlphaF(0.6f);
  QColor ringOpen = variant;
  ringOpen.setAlphaF(0.7f);
  QColor ringLocked = onSurface;
  ringLocked.setAlphaF(0.38f);
  QColor disc = variant;
  disc.setAlphaF(0.08f);
  const QList<Case> cases = {
      {"done", {true, true, false, true, 0, 1}, {}, primary, {}},
      {"done sub-task", {true, false, false, true, 0, 1}, {}, fillSub, {}},
      {"late", {false, true, true, true, 0, 1}, red, {}, {}},
      {"open", {false, true, false, true, 0, 1}, ringOpen, {}, {}},
      {"open, view-only", {false, true, false, false, 0, 1}, ringLocked, {}, {}},
      {"parent", {false, true, false, true, 3, 1}, ringOpen, {}, disc},
  };
  for (const Case& c : cases) {
    const check_circle::Colors got =
        check_circle::colorsOf(c.look, primary, onPrimary, onSurface, variant, red);
    EXPECT_EQ(hex(got.ring), hex(c.ring)) << c.name;
    EXPECT_EQ(hex(got.fill), hex(c.fill)) << c.name;
    EXPECT_EQ(hex(got.disc), hex(c.disc)) << c.name;
  }
  // A completed row's fade thins every colour.
  const check_circle::Colors faded =
      check_circle::colorsOf({true, true, false, true, 0, 0.6}, primary, onPrimary, onSurface, variant, red);
  EXPECT_NEAR(faded.fill.alphaF(), 0.6, 0.01);
  EXPECT_TRUE(check_circle::tapHits(8.5, false));
  EXPECT_FALSE(check_circle::tapHits(9, false));
  EXPECT_TRUE(check_circle::tapHits(16, true));
  EXPECT_EQ(check_circle::diameterOf(false), 17);
  EXPECT_EQ(check_circle::boxOf(true), 24);
}

TEST_F(TaskViewsTest, TheCheckCircleRunsItsActionOnlyForAClickNearItsCentreWhenEditable) {
  auto* circle = new CheckCircle(window.widget());
  circle->setGeometry(10, 10, 24, 24);
  circle->show();
  int taps = 0;
  circle->onTap = [&] { ++taps; };
  window.click(centre(circle));
  EXPECT_EQ(taps, 1);
  window.click(centre(circle) + QPointF(10, 0));
  EXPECT_EQ(taps, 1) << "beyond 8.5 px of the centre";
  CheckCircleLook locked;
  locked.editable = false;
  circle->setLook(locked);
  window.click(centre(circle));
  EXPECT_EQ(taps, 1);
}

TEST(DisplayCellText, ShowsEachColumnsValueItsWay) {
  TaskRow row;
  row.id = QString::number(QDateTime(QDate(2026, 3, 2), QTime(9, 30)).toMSecsSinceEpoch() * 1000);
  row.fields = {{"status", "Waiting\nsecond line"}, {"completed_date", ""}};
  EXPECT_EQ(display_cell::textOf(row, "status"), "Waiting");
  EXPECT_EQ(display_cell::textOf(row, "completed_date"), "");
  EXPECT_EQ(display_cell::textOf(row, "deadline"), "") << "no schedule";
  EXPECT_TRUE(display_cell::textOf(row, "created").contains("9:30"));
  EXPECT_TRUE(display_cell::textOf(row, "created").contains("2 Mar"));
  row.id = "12";
  EXPECT_EQ(display_cell::textOf(row, "created"), "") << "an id that is no creation time";
}

TEST(HeaderBandRules, ColumnHitsStartAfterTheCheckColumnAndEndAtTheLastColumn) {
  ColDef a, b;
  a.key = "title";
  b.key = "notes";
  const auto width = [](const QString& key) { return key == u"title" ? 300.0 : 180.0; };
  const QList<std::pair<double, std::optional<QString>>> cases = {{10, std::nullopt}, {48.5, "title"},
                                                                  {348.4, "title"},   {348.5, "notes"},
                                                                  {528.4, "notes"},   {528.5, std::nullopt}};
  for (const auto& [x, key] : cases) EXPECT_EQ(task_header::columnAt({a, b}, width, x), key) << x;
}

TEST_F(TaskViewsTest, AClickOnAHeaderLabelAsksForItsSort) {
  ColDef a;
  a.key = "title";
  a.label = "Task";
  QStringList sorts;
  auto* band = new TaskHeaderBand({{a},
                                   [](const QString&) { return 300.0; },
                                   ColumnSort{"title", true},
                                   8,
                                   [&](const QString& key) { sorts.append(key); }},
                                  window.widget());
  band->setGeometry(0, 0, 400, band->sizeHint().height());
  band->show();
  EXPECT_EQ(band->sizeHint().width(), 393);  // 48.5 + 300 + 44, rounded up
  window.click(QPointF(200, 10));
  window.click(QPointF(20, 10));
  EXPECT_EQ(sorts, QStringList({"title"}));
}

TEST_F(TaskViewsTest, TheCompletedHeaderCountsAndFoldsTheSectionAndFlipsItsOrder) {
  ColDef a;
  a.key = "title";
  a.label = "Task";
  int toggles = 0;
  int flips = 0;
  CompletedHeader::Config c;
  c.columns = {a};
  c.width = [](const QString&) { return 200.0; };
  c.count = 2;
  c.onToggleShown = [&] { ++toggles; };
  c.onFlipOrder = [&] { ++flips; };
  auto* header = new CompletedHeader(c, window.widget());
  header->setGeometry(0, 0, 500, header->sizeHint().height());
  header->show();
  EXPECT_EQ(header->firstLabel(), "TASK (2)");
  EXPECT_EQ(header->sizeHint().width(), int(std::ceil(48.5 + 200 + 44 + 160)));
  window.click(QPointF(20, 10));
  window.click(QPointF(100, 10));
  EXPECT_EQ(toggles, 2);
  window.click(QPointF(48.5 + 200 + 44 + 20, 10));
  EXPECT_EQ(flips, 1);
}

TEST(RowRules, FadeAndHeight) {
  EXPECT_EQ(task_table::fadeOf(true, true, true), 0.45);
  EXPECT_EQ(task_table::fadeOf(false, true, true), 0.6);
  EXPECT_EQ(task_table::fadeOf(false, false, true), 0.72);
  EXPECT_EQ(task_table::fadeOf(false, false, false), 1);
  EXPECT_DOUBLE_EQ(task_table::rowHeight(8), 8 + 15 * 1.35 + 4 + 1);
  EXPECT_DOUBLE_EQ(task_table::rowHeight(1), 1 + 15 * 1.35 + 4 + 1);
}

TEST_F(TaskViewsTest, TheCellFieldReportsEditingAlsoWhenItGoesAwayAndEnterRunsItsAction) {
  ui::TextEditingController controller(QStringLiteral("milk"));
  QList<bool> reports;
  int enters = 0;
  CellTextFieldConfig c;
  c.controller = &controller;
  c.onEditing = [&](bool editing) { reports.append(editing); };
  c.onEnter = [&] { ++enters; };
  auto* field = new CellTextField(c, window.widget());
  field->setGeometry(10, 10, 200, 24);
  field->show();
  env.pump(20);
  window.click(centre(field));
  env.pump(20);
  EXPECT_EQ(reports, QList<bool>({true}));
  window.key(Qt::Key_Return);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(controller.text(), "milk") << "the cell's own action decides what Enter does";
  delete field;
  EXPECT_EQ(reports, QList<bool>({true, false}));
}

TEST_F(TaskViewsTest, AViewOnlyCellNeverReportsEditing) {
  ui::TextEditingController controller(QStringLiteral("milk"));
  QList<bool> reports;
  CellTextFieldConfig c;
  c.controller = &controller;
  c.editable = false;
  c.onEditing = [&](bool editing) { reports.append(editing); };
  auto* field = new CellTextField(c, window.widget());
  field->setGeometry(10, 10, 200, 24);
  field->show();
  window.click(centre(field));
  window.type("x");
  env.pump(20);
  EXPECT_TRUE(reports.isEmpty());
  EXPECT_EQ(controller.text(), "milk");
}

TEST_F(TaskViewsTest, TheResizeHandleFollowsPastThreePixelsAndResetsOnTwoQuickClicks) {
  QList<double> travels;
  int saves = 0;
  int resets = 0;
  auto* handle = new ColResizeHandle(
      {[&](double d) { travels.push_back(d); }, [&] { ++saves; }, [&] { ++resets; }}, window.widget());
  handle->setGeometry(100, 0, int(ColResizeHandle::kWidth), 40);
  handle->show();
  const QPointF c = centre(handle);
  ui::test_kit::TestWindow::Pointer mouse = window.mouse();
  // Moving 2 px is still a click.
  mouse.down(c);
  mouse.moveTo(c + QPointF(2, 0));
  mouse.up();
  EXPECT_TRUE(travels.isEmpty());
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(resets, 0);
  env.pump(200);
  window.click(c);
  EXPECT_EQ(resets, 1) << "a second click within 300 ms";
  window.click(c);
  env.pump(ColResizeHandle::kDoubleClickMs + 20);
  window.click(c);
  EXPECT_EQ(resets, 1) << "two clicks too far apart";
  // Away from the handle its bar shrinks back to 12 over 120 ms.
  mouse.moveTo(c + QPointF(200, 100));
  env.pump(ColResizeHandle::kGrowMs + 20);
  EXPECT_EQ(handle->barHeight(), 12);
  // The first step brings the whole travel; then each move its own; the release saves once.
  mouse.moveTo(c);
  mouse.down(c);
  env.pump(ColResizeHandle::kGrowMs / 2);
  EXPECT_GT(handle->barHeight(), 12) << "growing";
  EXPECT_LT(handle->barHeight(), 18);
  mouse.moveTo(c + QPointF(2, 0));
  mouse.moveTo(c + QPointF(5, 0));
  mouse.moveTo(c + QPointF(9, 0));
  EXPECT_TRUE(handle->dragging());
  env.pump(ColResizeHandle::kGrowMs);
  EXPECT_EQ(handle->barHeight(), 18) << "taller while dragged";
  mouse.up();
  EXPECT_EQ(travels, QList<double>({5, 4}));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(resets, 1) << "a resize is no click";
}

TEST_F(TaskViewsTest, TheBarCentresItsAddButton) {
  int adds = 0;
  auto* bar = new TaskBottomBar([&] { ++adds; }, window.widget());
  bar->setGeometry(0, 200, 600, 44);
  bar->show();
  env.pump(20);
  EXPECT_NEAR(bar->addButton()->mapTo(bar, QRectF(bar->addButton()->rect()).center()).x(), 300, 1);
  window.click(centre(bar->addButton()));
  env.pump(20);
  EXPECT_EQ(adds, 1);
}

}  // namespace
