// The small views of the task list screen on the offscreen platform: the
// check circle's colours and hit rule, the display cells' texts, the header
// band's column hits and sort click, the completed header, the rows' fade
// and height, the cell text field's editing reports and Enter, and the bar.
#include <gtest/gtest.h>

#include <QTextEdit>

#include "editor/text_entry.h"
#include "kit/glass_buttons.h"
#include "kit/suggestion_panel.h"
#include "screens/tasklist/cell_text_field.h"
#include "screens/tasklist/check_circle.h"
#include "screens/tasklist/col_resize_handle.h"
#include "screens/tasklist/completed_header.h"
#include "screens/tasklist/display_cell.h"
#include "screens/tasklist/task_bottom_bar.h"
#include "screens/tasklist/task_header_band.h"
#include "screens/tasklist/task_row_view.h"
#include "screens/tasklist/task_selection_bar.h"
#include "tasks/amount_format.h"
#include "text/controllers/styled_text_controller.h"
#include "theme/app_theme.h"
#include "ui/icons.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::hex;

// Gives each test a window whose widget carries the light theme, so views created as its children
// find their colours there. The environment is declared before the window and therefore exists
// first and is destroyed last. Views made with new belong to the window widget unless a test
// deletes them earlier.
class TaskViewsTest : public ::testing::Test {
 protected:
  TaskViewsTest() { ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight)); }
  // QRect counts its last pixel as inside, so the centre of a 24 px box is 11 and not 12. Clicks
  // aimed with this land up to one pixel above and to the left of the true middle.
  QPointF centre(QWidget* w) const { return QPointF(w->mapTo(window.widget(), w->rect().center())); }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(600, 300)};
};

TEST(CheckCircleRules, ColoursByStateAndTheClickRadius) {
  // A QColor made from a plain number ignores the alpha byte, so 0x1565C0 is fully opaque.
  const QColor primary(0x1565C0), onPrimary(Qt::white), onSurface(Qt::black), variant(0x44474E),
      red(0xE5484D);
  // The look's values are, in order: done, top-level, late, editable, number of sub-tasks and
  // fade. An empty colour in a case stands for a part that is not drawn.
  struct Case {
    const char* name;
    CheckCircleLook look;
    QColor ring, fill, disc;
  };
  // A finished sub-task uses the primary colour at 60 percent, which sets it apart from a finished
  // top-level task.
  QColor fillSub = primary;
  fillSub.setAlphaF(0.6f);
  QColor ringOpen = variant;
  ringOpen.setAlphaF(0.7f);
  // The view-only ring is derived from onSurface and not from variant, so a mix-up of the two
  // inputs shows up as a different hue and not just another alpha.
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
  // The unfaded fill of a done task has alpha 1, so a fade of 0.6 must give 0.6. The tolerance
  // covers the rounding of stored colour channels.
  EXPECT_NEAR(faded.fill.alphaF(), 0.6, 0.01);
  // The limit itself still counts as a hit: 8.5 is half of the 17 px diameter checked below. With
  // the flag set the reach is larger, and 16 hits too.
  EXPECT_TRUE(check_circle::tapHits(8.5, false));
  EXPECT_FALSE(check_circle::tapHits(9, false));
  EXPECT_TRUE(check_circle::tapHits(16, true));
  EXPECT_EQ(check_circle::diameterOf(false), 17);
  EXPECT_EQ(check_circle::boxOf(true), 24);
}

// A faded parent keeps its colours and fades as a whole; a faded done task without sub-tasks has its
// tick cut out of the disc; only a parent carries the fold slide's hint.
TEST(CheckCircleRules, FadesTheCutOutTickAndTheHint) {
  // Fading works in two ways here. A circle with sub-tasks keeps its colours and gets an opacity,
  // while a circle without them has the fade multiplied into its colours and keeps opacity 1.
  // Applying both to one circle would fade it twice.
  const QColor primary(0x1565C0), onPrimary(Qt::white), onSurface(Qt::black), variant(0x44474E),
      red(0xE5484D);
  // A ringAlpha of 0 means that the case makes no claim about the ring; the loop skips that check.
  struct Case {
    const char* name;
    CheckCircleLook look;
    double ringAlpha, opacity;
    bool knocked;
    QString tooltip;
  };
  const QList<Case> cases = {
      {"open parent in a completed section",
       {false, true, false, true, 2, 0.6, true},
       0.7,
       0.6,
       false,
       "Slide right to hide sub-tasks"},
      {"folded parent",
       {false, true, false, true, 2, 1, false},
       0.7,
       1,
       false,
       "Slide right to show sub-tasks"},
      {"open sub-task", {false, false, false, true, 0, 0.72}, 0.7 * 0.72, 1, false, ""},
      {"done, completed section", {true, true, false, true, 0, 0.6}, 0, 1, true, ""},
      {"done, unfaded", {true, true, false, true, 0, 1}, 0, 1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const check_circle::Colors got =
        check_circle::colorsOf(c.look, primary, onPrimary, onSurface, variant, red);
    if (c.ringAlpha > 0) {
      EXPECT_NEAR(got.ring.alphaF(), c.ringAlpha, 0.01);
    }
    // For the parent in a completed section this is 0.6 with the ring still at 0.7. For the open
    // sub-task it is 1, since its ring already went down to 0.7 * 0.72 = 0.504.
    EXPECT_DOUBLE_EQ(check_circle::opacityOf(c.look), c.opacity);
    // The tick is cut out only when a done circle without sub-tasks is faded; the same circle at
    // fade 1 keeps a drawn tick.
    EXPECT_EQ(check_circle::knocksTickOut(c.look), c.knocked);
    EXPECT_EQ(check_circle::tooltipOf(c.look), c.tooltip);
  }
  // The cut-out disc keeps the disc round the tick and leaves out the tick's corner.
  const QPainterPath& disc = check_circle::discWithoutTick(24, 20, 11.5, 2.3);
  // The box is 24 px with its centre at 12, and the disc's radius is 10. The point (6, 9) is about
  // 6.7 from the centre, inside the disc and away from the tick.
  EXPECT_TRUE(disc.contains(QPointF(12 - 6, 12 - 3)));
  // The tick's 11.5 px square starts at 12 - 5.75 = 6.25. Its corner, at 0.4 across and 0.8 down,
  // is therefore near (10.85, 15.45), and the probe sits 0.3 above it, within the stroke.
  EXPECT_FALSE(disc.contains(QPointF(12 - 5.75 + 0.4 * 11.5, 12 - 5.75 + 0.8 * 11.5 - 0.3)));
  EXPECT_FALSE(disc.contains(QPointF(12, 12 + 10.5))) << "nothing beyond the disc";
  // A head starts under the circle's edge and its rounded tip, aimed at 16 (open) or 17 (done) from the
  // centre, ends half of its 0.7 rounding short; the gap clip keeps a done head 1.2 clear of the disc.
  EXPECT_NEAR(check_circle::headPath(false, 20).boundingRect().right(), 15.65, 0.01);
  // The right edge is the aimed distance less half the rounding: 17 - 0.35 = 16.65, where the open
  // head has 16 - 0.35 = 15.65.
  EXPECT_NEAR(check_circle::headPath(true, 20).boundingRect().right(), 16.65, 0.01);
  EXPECT_NEAR(check_circle::headPath(false, 20).boundingRect().left(), 8.6, 0.01);
  // Distances run from the circle's centre. The disc ends at 10 and the gap at 11.2, so 11.1 is
  // still clipped away while 11.3 is drawn.
  EXPECT_FALSE(check_circle::gapClip(20).contains(QPointF(11.1, 0)));
  EXPECT_TRUE(check_circle::gapClip(20).contains(QPointF(11.3, 0)));
}

TEST_F(TaskViewsTest, TheCheckCircleRunsItsActionOnlyForAClickNearItsCentreWhenEditable) {
  auto* circle = new CheckCircle(window.widget());
  circle->setGeometry(10, 10, 24, 24);
  circle->show();
  int taps = 0;
  circle->onTap = [&] { ++taps; };
  window.click(centre(circle));
  EXPECT_EQ(taps, 1);
  // The box's middle is at (22, 22) in the window, and this click lands at (31, 21). That is about
  // 9.06 px away: still inside the 24 px widget, but outside the hit circle.
  window.click(centre(circle) + QPointF(10, 0));
  EXPECT_EQ(taps, 1) << "beyond 8.5 px of the centre";
  CheckCircleLook locked;
  locked.editable = false;
  // Locking the circle leaves its action in place, so the unchanged count shows that the look
  // alone stops the click.
  circle->setLook(locked);
  window.click(centre(circle));
  EXPECT_EQ(taps, 1);
}

TEST(DisplayCellText, ShowsEachColumnsValueItsWay) {
  TaskRow row;
  // The id is the creation time in microseconds, hence the factor of 1000 on milliseconds. The
  // moment is built in local time and shown in local time, so the expected text does not depend on
  // the machine's time zone.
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
  // Each column takes its left edge but not its right one. The title covers 48.5 up to 348.5 and
  // the notes 348.5 up to 528.5, so a shared edge belongs to the column on its right.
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
  // The band keeps no widths of its own here: it asks the given function for a column's width by
  // key, and reports a click on a label by the same key.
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
  // At x = 20 the click falls in the check column, before the first label at 48.5, and so must ask
  // for no sort.
  window.click(QPointF(20, 10));
  EXPECT_EQ(sorts, QStringList({"title"}));
}

// The darkest pixel of an area: the ink of what is drawn there on a light surface.
int darkest(const QImage& image, const QRect& area) {
  // Starts at white, so an area with nothing darker yields 255. QRect's bottom and right are its
  // last pixels, which is why both loops run up to and including them. Image pixels are taken as
  // widget pixels, which holds at a device pixel ratio of 1.
  int least = 255;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) least = std::min(least, qGray(image.pixel(x, y)));
  return least;
}

TEST_F(TaskViewsTest, AMediaHeaderIsItsIconWithTheLabelAsTooltipAndAHiddenScheduleDimsItsLabels) {
  ColDef title, files, reminder;
  title.key = "title";
  title.label = "Task";
  files.key = "c1";
  files.type = "files";
  files.label = "Photos";
  reminder.key = "reminder";
  // The same label as the title's on purpose: equal text lets the ink of the two columns be
  // compared directly.
  reminder.label = "Task";
  TaskHeaderBand::Config config;
  config.columns = {title, files, reminder};
  config.width = [](const QString& key) { return key == u"c1" ? 38.0 : 150.0; };
  auto* band = new TaskHeaderBand(config, window.widget());
  band->setGeometry(0, 0, 500, band->sizeHint().height());
  band->show();
  env.pump(20);
  const int h = band->height();
  // Columns: title 48.5–198.5, media 198.5–236.5, reminder 236.5–386.5.
  EXPECT_EQ(band->toolTipAt(QPointF(217, h / 2.0)), "Photos");
  EXPECT_EQ(band->toolTipAt(QPointF(100, h / 2.0)), "");
  // Samples 40 px from 11 px inside the column and leaves out the band's last two rows. For the
  // reminder column that is x 247 to 286, well inside its 150 px.
  const auto labelInk = [&](const QImage& image, double left) {
    return darkest(image, QRect(int(left) + 11, 0, 40, h - 2));
  };
  const QImage shown = band->grab().toImage();
  EXPECT_LT(darkest(shown, QRect(209, 0, 20, h - 2)), 200) << "the attach icon is drawn";
  EXPECT_NEAR(labelInk(shown, 236.5), labelInk(shown, 48.5), 10) << "the same label, the same ink";
  // The media column ends in a bar 2 wide and 12 tall, centred on its edge and on the band.
  const int ground = qGray(shown.pixel(450, h / 2));
  const double top = (h - 12) / 2.0;
  // Measured as the difference from the background, so a higher number means darker and 0 means
  // nothing drawn.
  const auto ink = [&](int x, int y) { return ground - qGray(shown.pixel(x, y)); };
  EXPECT_GT(ink(236, h / 2), 30) << "the bar on the edge at 236.5";
  // The bar covers 235.5 to 237.5. Pixel 236 is fully covered while 235 and 237 are half covered,
  // so the clean pixels to check are 234 and 238.
  for (const int x : {234, 238}) EXPECT_LE(ink(x, h / 2), 2) << "beside the bar at " << x;
  // The rows keep a pixel of distance from the bar's ends, because an odd band height puts those
  // ends on half pixels. With a height of 31 the bar runs from 9.5 to 21.5, and rows 10 and 20 are
  // probed inside it, 7 and 23 outside.
  for (const int y : {int(std::floor(top)) + 1, int(std::ceil(top + 12)) - 2})
    EXPECT_GT(ink(236, y), 30) << "inside its 12 px at " << y;
  for (const int y : {int(std::floor(top)) - 2, int(std::ceil(top + 12)) + 1})
    EXPECT_LE(ink(236, y), 2) << "outside its 12 px at " << y;

  config.scheduleShown = false;
  band->setConfig(config);
  env.pump(20);
  const QImage hidden = band->grab().toImage();
  // A dimmed label is lighter, so its darkest pixel has a higher grey value; 40 is far above the
  // difference of 10 allowed between equal labels.
  EXPECT_GT(labelInk(hidden, 236.5), labelInk(hidden, 48.5) + 40) << "Notification is dimmed";
  EXPECT_NEAR(labelInk(hidden, 48.5), labelInk(shown, 48.5), 2) << "the title stays as it was";
}

// The rectangles a widget is asked to paint while it lives.
class PaintedRects : public QObject {
 public:
  // Watches through an event filter, so the widget needs no change to be observed. Qt drops the
  // filter when this object is destroyed.
  explicit PaintedRects(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }
  QList<QRect> rects;

 protected:
  // Returning false passes the event on, so the widget still paints as usual. The recorded
  // rectangle is the bounds of the area asked for, not of what the widget then draws.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == watched_ && event->type() == QEvent::Paint)
      rects.push_back(static_cast<QPaintEvent*>(event)->rect());
    return false;
  }

 private:
  QWidget* watched_;
};

TEST_F(TaskViewsTest, TheHeaderBandPaintsAgainOnlyWhatItShowsThatChanged) {
  ColDef title, cost;
  title.key = "title";
  title.label = "Task";
  cost.key = "Cost";
  cost.label = "Cost";
  cost.type = "number";
  // The total and the title's width are captured by reference below. Changing these locals is what
  // changes the band's content, but the band notices only at the next refresh() or setConfig().
  QString total = "10.00";
  double titleWidth = 150;
  TaskHeaderBand::Config config;
  config.columns = {title, cost};
  config.width = [&](const QString& key) { return key == u"title" ? titleWidth : 120.0; };
  config.totalOf = [&](const QString&) { return total; };
  auto* band = new TaskHeaderBand(config, window.widget());
  band->setGeometry(0, 0, 500, band->sizeHint().height());
  band->show();
  // Brings pending repaints to the screen at once. Posted events go first, as they may ask for
  // further updates; the update request sent to the window then paints whatever is marked dirty.
  // Without a dirty area no paint event reaches the band, which is what the empty expectations
  // rely on.
  const auto frame = [&] {
    env.pump(16);
    QCoreApplication::sendPostedEvents();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window.widget(), &request);
  };
  // The band's first full paint has to be over before recording starts, or it would be counted for
  // the first case.
  frame();
  PaintedRects painted(band);
  const int h = band->height();
  struct Case {
    const char* what;
    std::function<void()> change;
    QList<QRect> expected;
  };
  // The cases build on each other: the changed total stays in place for the case after it.
  const Case cases[] = {
      {"the same config again", [&] { band->setConfig(config); }, {}},
      {"the same totals asked for", [&] { band->refresh(); }, {}},
      {"a total changed",
       [&] {
         // Only the cost column may be painted. It covers 48.5 + 150 = 198.5 to 318.5, which is
         // widened to whole pixels: 198 to 319, so 121 px wide.
         total = "12.50";
         band->refresh();
       },
       {QRectF(48.5 + 150, 0, 120, h).toAlignedRect()}},
      {"a column wider",
       [&] {
         // A wider title shifts the column after it, so the old and new places both need paint and
         // the whole band is expected.
         titleWidth = 160;
         band->setConfig(config);
       },
       {band->rect()}},
  };
  for (const Case& c : cases) {
    // Cleared before the change and not after it, so that a paint made directly by the change
    // would be counted as well.
    painted.rects.clear();
    c.change();
    frame();
    EXPECT_EQ(painted.rects, c.expected) << c.what;
  }
  EXPECT_EQ(band->shownAmountTotal("Cost"), "12.50");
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
  // The last 160 px hold the order switch: 48.5 + 200 + 44 + 160 = 452.5, rounded up to 453.
  EXPECT_EQ(header->sizeHint().width(), int(std::ceil(48.5 + 200 + 44 + 160)));
  window.click(QPointF(20, 10));
  // The first click was in the check column and this one is on the title; both toggle the section,
  // hence two toggles.
  window.click(QPointF(100, 10));
  EXPECT_EQ(toggles, 2);
  // x = 312.5 is 20 px into the end part, which starts at 292.5, so the order flips and the
  // section stays as it is.
  window.click(QPointF(48.5 + 200 + 44 + 20, 10));
  EXPECT_EQ(flips, 1);
}

TEST(RowRules, LinkLinesJoinAParentToItsSubTasks) {
  QList<TaskRow> shown;
  for (const char* id : {"P", "A", "B", "Q", "R"}) {
    TaskRow row;
    row.id = id;
    shown.push_back(row);
  }
  const QHash<QString, QString> parentOf = {{"A", "P"}, {"B", "P"}, {"R", "Q"}};
  using task_table::Links;
  // The three flags say whether a line leaves the row's circle downwards to its sub-tasks, whether
  // one arrives from the parent, and whether it runs on to a further sibling below. The second set
  // is what is expected once P is folded.
  struct Case {
    const char* id;
    Links open, openFolded;
  };
  const QList<Case> cases = {
      {"P", {true, false, false}, {false, false, false}}, {"A", {false, true, true}, {false, true, true}},
      {"B", {false, true, false}, {false, true, false}},  {"Q", {true, false, false}, {true, false, false}},
      {"R", {false, true, false}, {false, true, false}},
  };
  // The index serves both lists, so the cases must stand in the same order as the shown rows.
  for (qsizetype i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].id);
    EXPECT_EQ(task_table::linksOf(shown, parentOf, {}, i, false), cases[i].open);
    // Folding P takes away P's own line but leaves the rows of A and B as they were, and Q is not
    // affected.
    EXPECT_EQ(task_table::linksOf(shown, parentOf, {"P"}, i, false), cases[i].openFolded);
    EXPECT_EQ(task_table::linksOf(shown, parentOf, {}, i, true), cases[i].open)
        << "the completed section alike";
  }
  EXPECT_EQ(task_table::linksOf(shown, parentOf, {}, 9, false), Links{}) << "a row past the end";
  // A completed sub-task whose sibling below is of another entry stops at its circle.
  EXPECT_EQ(task_table::linksOf(shown, {{"A", "P"}, {"B", "X"}}, {}, 1, true), (Links{false, true, false}));
}

TEST(RowRules, FadeAndHeight) {
  // The flags have a fixed rank and their fades are not multiplied: the first gives 0.45 whatever
  // the others are, then the second 0.6, then the third 0.72.
  EXPECT_EQ(task_table::fadeOf(true, true, true), 0.45);
  EXPECT_EQ(task_table::fadeOf(false, true, true), 0.6);
  EXPECT_EQ(task_table::fadeOf(false, false, true), 0.72);
  EXPECT_EQ(task_table::fadeOf(false, false, false), 1);
  // The text line is 15 * 1.35 = 20.25 high, so a spacing of 8 gives 33.25 and a spacing of 1
  // gives 26.25.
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
  // Deleting the field in the middle of an edit must still report its end, or the owner would go
  // on treating the cell as edited. The report comes during the deletion, so everything the
  // callback captures has to be alive at this point.
  delete field;
  EXPECT_EQ(reports, QList<bool>({true, false}));
}

TEST_F(TaskViewsTest, AFilteredCellKeepsOnlyWhatItsFilterKeepsOfWhatIsTyped) {
  ui::TextEditingController controller;
  QStringList changes;
  CellTextFieldConfig c;
  c.controller = &controller;
  c.sentenceCase = false;
  c.filterEdit = [](const QString& text) { return amount_format::leadingDecimal(text); };
  c.onChanged = [&](const QString& text) { changes.append(text); };
  auto* field = new CellTextField(c, window.widget());
  field->setGeometry(10, 10, 200, 24);
  field->show();
  env.pump(20);
  window.click(centre(field));
  env.pump(20);
  // The keys are filtered one at a time: "x" leaves an empty text, then "1" is kept. Filtering
  // "x1" in one go would keep nothing, as the last step of this test shows.
  window.type("x1");
  EXPECT_EQ(controller.text(), "1") << "the letter is dropped";
  // The text goes "1.", "1.2", then "1.2." is cut back to "1.2", and so is "1.2x".
  window.type(".2.x");
  EXPECT_EQ(controller.text(), "1.2") << "a second point and a letter are dropped";
  window.type("5");
  EXPECT_EQ(controller.text(), "1.25") << "the caret stayed at the end of what was kept";
  window.key(Qt::Key_Home);
  // Typed at the start, the letter makes "a1.25", which has no leading number, so the whole amount
  // goes.
  window.type("a");
  EXPECT_EQ(controller.text(), "") << "a text that starts with a letter keeps nothing";
  // Filtering a reported text again must not alter it, which shows that the raw input never
  // reaches the callback.
  for (const QString& change : changes) EXPECT_EQ(amount_format::leadingDecimal(change), change);
}

TEST_F(TaskViewsTest, ACellOffersSuggestionsWhileTypedTakesOneAndClosesThemAPauseAfterTheEditEnds) {
  ui::TextEditingController controller;
  QStringList changes;
  CellTextFieldConfig c;
  c.controller = &controller;
  c.sentenceCase = false;
  // The length limit keeps the full six-letter names from matching. After "Berlin" is taken the
  // list therefore stays closed, while "Berl" matches again.
  c.suggest = [](const QString& text) {
    return text.startsWith("be", Qt::CaseInsensitive) && text.size() < 6 ? QStringList{"Bergen", "Berlin"}
                                                                         : QStringList();
  };
  c.onChanged = [&](const QString& text) { changes.append(text); };
  auto* field = new CellTextField(c, window.widget());
  field->setGeometry(10, 10, 150, 24);
  field->show();
  ui::TextEditingController otherText;
  CellTextFieldConfig o;
  o.controller = &otherText;
  // A second cell is needed to take the focus and so end the first one's edit. It sits far below,
  // away from the list that opens under the first.
  auto* other = new CellTextField(o, window.widget());
  other->setGeometry(10, 250, 150, 24);
  other->show();
  env.pump(20);
  window.click(centre(field));
  env.pump(20);
  window.type("b");
  EXPECT_FALSE(field->suggestionPanel()) << "nothing matches yet";
  window.type("e");
  SuggestionPanel* panel = field->suggestionPanel();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->mapTo(window.widget(), QPoint(0, 0)), QPoint(10, 10 + 24 + 4)) << "just under the cell";
  EXPECT_GE(panel->width(), 200) << "at least 200 wide";

  // Taking one puts it into the cell with the caret at its end and does not open the list again.
  panel->onChoose("Berlin");
  env.pump(20);
  EXPECT_EQ(controller.text(), "Berlin");
  EXPECT_EQ(controller.value().selection, ui::TextSelection::collapsed(6));
  EXPECT_EQ(changes.last(), "Berlin");
  EXPECT_FALSE(field->suggestionPanel());

  // Typed back to a match, the list opens again; once the edit ends it stays a moment, then goes.
  window.key(Qt::Key_Backspace);
  window.key(Qt::Key_Backspace);
  EXPECT_EQ(controller.text(), "Berl");
  ASSERT_TRUE(field->suggestionPanel());
  window.click(centre(other));
  // Checks both sides of the delay: 50 ms before it ends the list is still open, and the 100 ms
  // that follow pass the end by 50.
  env.pump(CellTextField::kSuggestCloseMs - 50);
  EXPECT_TRUE(field->suggestionPanel()) << "still there just after the edit ended";
  env.pump(100);
  EXPECT_FALSE(field->suggestionPanel());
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
  // Gives a delayed report the chance to arrive before the list is found empty.
  env.pump(20);
  EXPECT_TRUE(reports.isEmpty());
  EXPECT_EQ(controller.text(), "milk");
}

// A one-line cell draws itself until it needs its editor; what it draws is what its editor, made and
// not focused, draws: text, formats, find marks, hint, alignment and fade.
TEST_F(TaskViewsTest, ACellAtRestDrawsWhatItsEditorDrawsOnceMade) {
  StyledTextController title;
  // The bold run covers offsets 4 up to 8, which is "milk".
  title.setContent(QStringLiteral("Buy milk and bread"), {StyleSpan(4, 8, true)});
  title.setFindMarks(styled_text::findMatchRanges(title.text(), u"bread"));
  FindableTextController notes;
  notes.setText(QStringLiteral("Milk from the farm"));
  notes.query = QStringLiteral("farm");
  ui::TextEditingController empty;
  ui::TextEditingController count(QStringLiteral("42"));
  ui::TextEditingController priority(QStringLiteral("3"));
  // Three repeats make the text far longer than the 220 px cell, so the comparison also covers how
  // the text is cut off at the cell's edge.
  ui::TextEditingController longText(QString("a long text that runs past the end of its cell ").repeated(3));
  const auto config = [](ui::TextEditingController* controller) {
    CellTextFieldConfig c;
    c.controller = controller;
    return c;
  };
  struct Case {
    const char* name;
    CellTextFieldConfig config;
  };
  QList<Case> cases;
  cases.append({"a title with a bold run and a find mark", config(&title)});
  cases.append({"a text cell with a find mark", config(&notes)});
  {
    Case c{"an empty cell shows its hint", config(&empty)};
    c.config.hint = QStringLiteral("—");
    cases.append(c);
  }
  {
    Case c{"an empty cell of a faded row", config(&empty)};
    c.config.hint = QStringLiteral("—");
    c.config.fade = 0.6;
    cases.append(c);
  }
  {
    Case c{"a count on the right", config(&count)};
    c.config.align = Qt::AlignRight;
    cases.append(c);
  }
  {
    Case c{"a priority in the middle, smaller", config(&priority)};
    c.config.align = Qt::AlignHCenter;
    c.config.fontSize = 13;
    cases.append(c);
  }
  {
    Case c{"a sub-task's text longer than its cell", config(&longText)};
    c.config.fade = 0.72;
    cases.append(c);
  }
  {
    Case c{"a view-only cell", config(&notes)};
    c.config.editable = false;
    cases.append(c);
  }
  for (const Case& c : cases) {
    auto* cell = new CellTextField(c.config, window.widget());
    cell->setGeometry(10, 10, 220, 28);
    cell->show();
    env.pump(20);
    // A cell that already had an editor would be compared with itself, and the check below would
    // prove nothing.
    ASSERT_FALSE(cell->entry()) << c.name;
    // Grabs the window and cuts the cell out of it, so the cell's drawing is compared on the
    // ground it really stands on. The cell is a direct child of the window widget, so its geometry
    // fits the image as it is.
    const QImage rest = window.grab().copy(cell->geometry());
    cell->makeEntry();
    env.pump(20);
    ASSERT_TRUE(cell->entry()) << c.name;
    // A focused editor may show a caret, which would count as differing pixels.
    EXPECT_FALSE(cell->entry()->editor()->fieldHasFocus()) << c.name;
    const QImage live = window.grab().copy(cell->geometry());
    int differ = 0;
    for (int y = 0; y < rest.height(); ++y)
      for (int x = 0; x < rest.width(); ++x) differ += rest.pixel(x, y) != live.pixel(x, y);
    EXPECT_EQ(differ, 0) << c.name << ": pixels that differ between the cell at rest and its editor";
    // The next case uses the same place, and some share a controller, so the old cell has to be
    // gone first.
    delete cell;
  }
}

// A click on a cell at rest makes its editor, focused, with the caret where the click was; typing
// then goes through the cell's edits as before.
TEST_F(TaskViewsTest, AClickOnACellAtRestPutsTheCaretWhereItClickedAndTypingGoesOnFromThere) {
  ui::TextEditingController controller(QStringLiteral("milk bread"));
  QList<bool> reports;
  QStringList changes;
  CellTextFieldConfig c;
  c.controller = &controller;
  c.onEditing = [&](bool editing) { reports.append(editing); };
  c.onChanged = [&](const QString& text) { changes.append(text); };
  // The same cell with its editor made tells where the caret of each offset lies.
  ui::TextEditingController twin(controller.text());
  // Copied so that both cells lay out their text alike. The callbacks are cleared, or the twin
  // could add to the lists that are checked for the real cell.
  CellTextFieldConfig t = c;
  t.controller = &twin;
  t.onEditing = nullptr;
  t.onChanged = nullptr;
  auto* ruler = new CellTextField(t, window.widget());
  // The same left edge and width as the cell under test, so an x measured in this one is valid in
  // the other.
  ruler->setGeometry(10, 60, 220, 24);
  ruler->show();
  QTextEdit* rulerField = ruler->makeEntry()->editor()->field();
  env.pump(20);
  // Uses a cursor of its own on the document, so measuring an offset does not move the field's
  // caret. The result is relative to the cell, not to the text field inside it, because the clicks
  // are mapped from the cell too.
  const auto xOf = [&](int offset) {
    QTextCursor at(rulerField->document());
    at.setPosition(offset);
    return rulerField->viewport()->mapTo(ruler, rulerField->cursorRect(at).center()).x();
  };
  auto* cell = new CellTextField(c, window.widget());
  cell->setGeometry(10, 10, 220, 24);
  cell->show();
  env.pump(20);
  ASSERT_FALSE(cell->entry());
  // Just right of the end of "milk": the caret goes between "milk" and the space.
  window.click(QPointF(cell->mapTo(window.widget(), QPointF(xOf(4) + 1, 12))));
  env.pump(20);
  ASSERT_TRUE(cell->entry());
  EXPECT_TRUE(cell->entry()->editor()->fieldHasFocus());
  // Offset 4 is the end of "milk". That the next key makes "milky bread" shows that the new editor
  // really types at this caret.
  EXPECT_EQ(controller.value().selection, ui::TextSelection::collapsed(4));
  EXPECT_EQ(reports, QList<bool>({true}));
  window.type("y");
  env.pump(20);
  EXPECT_EQ(controller.text(), "milky bread");
  EXPECT_EQ(changes, QStringList({"milky bread"}));
  // A drag from the start of "bread" to its end selects it.
  ui::test_kit::TestWindow::Pointer mouse = window.mouse();
  ui::TextEditingController second(QStringLiteral("milk bread"));
  CellTextFieldConfig d = c;
  d.controller = &second;
  d.onEditing = nullptr;
  d.onChanged = nullptr;
  auto* dragged = new CellTextField(d, window.widget());
  dragged->setGeometry(10, 110, 220, 24);
  dragged->show();
  env.pump(20);
  // The press has to make the editor and then hand it the rest of the drag; with an editor already
  // there, that handover would not be tested.
  ASSERT_FALSE(dragged->entry());
  // "bread" spans the offsets 5 to 10, and both ends are aimed 1 px to the right of the caret
  // position, so rounding cannot pull them to the letter before.
  mouse.down(QPointF(dragged->mapTo(window.widget(), QPointF(xOf(5) + 1, 12))));
  mouse.moveTo(QPointF(dragged->mapTo(window.widget(), QPointF(xOf(10) + 1, 12))));
  mouse.up();
  env.pump(20);
  EXPECT_EQ(second.value().selection, (ui::TextSelection{5, 10}));
  // The cells point to controllers that are locals of this test, so they are deleted before those
  // go out of scope.
  delete dragged;
  delete cell;
  delete ruler;
}

// The keyboard's focus reaches a cell at rest as it reached its field: Tab from one cell's editor
// makes the next cell's editor and puts the caret there.
TEST_F(TaskViewsTest, TabFromAnEditedCellMovesTheEditToTheNextCellAtRest) {
  ui::TextEditingController first(QStringLiteral("milk"));
  ui::TextEditingController next(QStringLiteral("bread"));
  QList<bool> firstReports, nextReports;
  CellTextFieldConfig a;
  a.controller = &first;
  a.onEditing = [&](bool editing) { firstReports.append(editing); };
  CellTextFieldConfig b;
  b.controller = &next;
  b.onEditing = [&](bool editing) { nextReports.append(editing); };
  auto* one = new CellTextField(a, window.widget());
  one->setGeometry(10, 10, 200, 24);
  auto* two = new CellTextField(b, window.widget());
  two->setGeometry(220, 10, 200, 24);
  one->show();
  two->show();
  env.pump(20);
  window.click(centre(one));
  env.pump(20);
  ASSERT_TRUE(one->editing());
  ASSERT_FALSE(two->entry());
  window.key(Qt::Key_Tab);
  env.pump(20);
  ASSERT_TRUE(two->entry());
  EXPECT_TRUE(two->entry()->editor()->fieldHasFocus());
  // The first cell ends its edit exactly once when the focus leaves, and the second begins its
  // own, so the two are never both left in editing.
  EXPECT_EQ(firstReports, QList<bool>({true, false}));
  EXPECT_EQ(nextReports, QList<bool>({true}));
  window.type("s");
  EXPECT_EQ(first.text(), "milk");
  // Five letters and the new one. The length is checked and not the text, so the test does not fix
  // whether the caret entered at the start or at the end.
  EXPECT_EQ(next.text().size(), 6) << "typed into the cell the focus went to";
  delete one;
  delete two;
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
  // 200 ms after the first click, so the click that follows still falls within the 300 ms.
  env.pump(200);
  window.click(c);
  EXPECT_EQ(resets, 1) << "a second click within 300 ms";
  // Comes right after a reset and must not pair with the click that caused it, or three quick
  // clicks would reset twice.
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
  // Halfway through the growth the bar must lie strictly between its two heights, which shows that
  // it is animated and does not jump.
  env.pump(ColResizeHandle::kGrowMs / 2);
  EXPECT_GT(handle->barHeight(), 12) << "growing";
  EXPECT_LT(handle->barHeight(), 18);
  mouse.moveTo(c + QPointF(2, 0));
  // The first move of 2 px stays under the threshold and reports nothing. At 5 px the drag starts
  // with the full 5, and the move to 9 adds 4, so the sum equals the pointer's travel and the
  // column edge stays under it.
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

TEST_F(TaskViewsTest, TheBarsChipsShowTheirIconsAndOnlyTheColumnChipALabel) {
  auto* bar = new TaskBottomBar([] {}, window.widget());
  bar->setGeometry(0, 200, 600, 44);
  bar->show();
  env.pump(20);
  struct Chip {
    BarChipButton* chip;
    char16_t glyph;
    QString label, tip;
  };
  // Two chips share a glyph, so their label, tooltip and icon size are what tells them apart.
  const QList<Chip> chips = {{bar->lineSpacingChip(), icons::lineSpacing, "", "Line spacing"},
                             {bar->columnsChip(), icons::tune, "Column", "Column settings"},
                             {bar->listSettingsChip(), icons::tune, "", "List settings"}};
  for (const Chip& c : chips) {
    SCOPED_TRACE(c.tip.toStdString());
    EXPECT_EQ(c.chip->icon(), icons::text(c.glyph));
    EXPECT_EQ(c.chip->label(), c.label);
    EXPECT_EQ(c.chip->toolTip(), c.tip);
  }
  EXPECT_DOUBLE_EQ(bar->columnsChip()->look().iconSize, 16);
  EXPECT_DOUBLE_EQ(bar->listSettingsChip()->look().iconSize, 18);
}

TEST_F(TaskViewsTest, TheSelectionBarsButtonsEachDrawAGlyphOfTheirOwn) {
  TileActionBar* bar = taskSelectionBar({[] {}, [] {}, [] {}, [] {}}, window.widget());
  bar->setGeometry(0, 0, 600, 44);
  bar->show();
  env.pump(20);
  // The cancel button and the first three actions; the bar must have at least three actions for
  // these indices to be valid.
  const QList<ui::Pressable*> buttons{bar->cancelButton(), bar->buttons()[0], bar->buttons()[1],
                                      bar->buttons()[2]};
  QList<QImage> drawn;
  for (ui::Pressable* button : buttons) drawn.push_back(button->grab().toImage());
  // Starting the inner loop at i + 1 compares each pair once, which makes 6 comparisons for 4
  // buttons. Comparing two QImage objects looks at their content.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      EXPECT_NE(drawn[i], drawn[j]) << buttons[i]->toolTip().toStdString() << " looks like "
                                    << buttons[j]->toolTip().toStdString();
}

TEST_F(TaskViewsTest, TheBarCentresItsAddButton) {
  int adds = 0;
  auto* bar = new TaskBottomBar([&] { ++adds; }, window.widget());
  bar->setGeometry(0, 200, 600, 44);
  bar->show();
  env.pump(20);
  // Uses QRectF, whose centre is exact, where a QRect would round it to a whole pixel. The bar is
  // 600 wide, so the middle is 300, with 1 px left for rounding in the layout.
  EXPECT_NEAR(bar->addButton()->mapTo(bar, QRectF(bar->addButton()->rect()).center()).x(), 300, 1);
  window.click(centre(bar->addButton()));
  env.pump(20);
  EXPECT_EQ(adds, 1);
}

}  // namespace
