// The sketchpad settings panel clicked through a real window: each segment hands a change of the
// preferences, the hints follow the choice, and the card's width follows the room.
#include "screens/sketch/chrome/sketch_gear_panel.h"

#include <gtest/gtest.h>

#include "screens/sketch/chrome/sketch_gestures_panel.h"
#include "screens/sketch/chrome/sketch_panels.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"

namespace {

// Builds the settings panel in a 600 by 500 test window, clicks its segments and rows at their
// real positions, and compares what the callbacks recorded with what was expected. Callbacks run
// during the click: a segment's change is stored as a function and applied later by the test,
// while the row callbacks raise counters. Other tests read geometry after a build, at 576 for the
// wide card and 288 for the narrow one. The recorded changes and counters belong to the fixture,
// so they outlast a rebuilt panel within one test.
class SketchGearPanelTest : public ::testing::Test {
 protected:
  // Replaces the panel under test. Pointers taken from the previous panel, its rows and segments
  // included, dangle after this call; fetch them again from the panel. The recorded changes and
  // counters are not reset. The height comes from heightFor at the same width, so geometry checks
  // see the card as tall as it asks to be.
  void build(const SketchPrefs& shown, int width = 576,
             std::optional<QString> summary = QStringLiteral("Ruled \u00b7 Paper")) {
    // Without this the old panel would stay a child of the window alongside the new one. On the
    // first call the pointer is null and delete does nothing.
    delete panel;
    SketchGearPanel::Actions actions;
    actions.onChanged = [this](SketchGearPanel::Change change) { changes << change; };
    actions.onDelete = [this] { ++deletes; };
    actions.onPageSetup = [this] { ++pageSetups; };
    actions.onGestures = [this] { ++gestures; };
    panel = new SketchGearPanel(shown, std::move(actions), summary, window.widget());
    panel->setGeometry(0, 0, width, panel->heightFor(width));
    panel->show();
    env.pump(16);
  }
  // The segment's rectangle is in the segment control's own coordinates, so its centre is mapped
  // to the window before the click.
  void clickSegment(int section, int index) {
    SketchSeg* seg = panel->segments().at(section);
    const QPointF at = seg->mapTo(window.widget(), seg->segmentRect(index).center().toPoint());
    window.click(at);
    env.pump(16);
  }

  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(600, 500)};
  // Owned by the window's widget as its Qt parent, so a test need not delete it.
  SketchGearPanel* panel = nullptr;
  QList<SketchGearPanel::Change> changes;
  int deletes = 0;
  int pageSetups = 0;
  int gestures = 0;
};

TEST_F(SketchGearPanelTest, EachSegmentAssignsItsFieldAndTheSelectedOneShowsTheChoice) {
  SketchPrefs prefs;
  prefs.scrollDir = QStringLiteral("horizontal");
  prefs.viewMode = QStringLiteral("spread");
  prefs.fingerMode = false;
  prefs.leftHanded = false;
  build(prefs);
  ASSERT_EQ(panel->segments().size(), 4);
  EXPECT_EQ(panel->segments()[0]->selected(), 1) << "sideways";
  EXPECT_EQ(panel->segments()[1]->selected(), 1) << "two pages";
  EXPECT_EQ(panel->segments()[2]->selected(), 0) << "the pen and the mouse draw";
  EXPECT_EQ(panel->segments()[3]->selected(), 0) << "right-handed";

  struct Case {
    int section, index;
    std::function<bool(const SketchPrefs&)> holds;
  };
  const Case cases[] = {
      {0, 0, [](const SketchPrefs& p) { return p.scrollDir == u"vertical"; }},
      {0, 1, [](const SketchPrefs& p) { return p.scrollDir == u"horizontal"; }},
      {1, 0, [](const SketchPrefs& p) { return p.viewMode == u"single"; }},
      {1, 1, [](const SketchPrefs& p) { return p.viewMode == u"spread"; }},
      {2, 1, [](const SketchPrefs& p) { return p.fingerMode; }},
      {2, 0, [](const SketchPrefs& p) { return !p.fingerMode; }},
      {3, 1, [](const SketchPrefs& p) { return p.leftHanded; }},
      {3, 0, [](const SketchPrefs& p) { return !p.leftHanded; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.section << "/" << c.index);
    // Leaves only this click's change to count. The panel itself is not rebuilt between cases.
    changes.clear();
    clickSegment(c.section, c.index);
    ASSERT_EQ(changes.size(), 1) << "the selected segment too hands a change";
    SketchPrefs changed = prefs;
    // Each field is first set to the opposite of what the click should give, so the check passes
    // only if the change writes it. For section 2, index 1, fingerMode starts false and must
    // become true; for section 0, index 0, scrollDir starts horizontal and must become vertical.
    changed.scrollDir = c.index == 0 ? QStringLiteral("horizontal") : QStringLiteral("vertical");
    changed.viewMode = c.index == 0 ? QStringLiteral("spread") : QStringLiteral("single");
    changed.fingerMode = c.index == 0;
    changed.leftHanded = c.index == 0;
    changes[0](changed);
    EXPECT_TRUE(c.holds(changed));
  }
  // None of the eight segment clicks may have reached the delete row.
  EXPECT_EQ(deletes, 0);
  window.click(QPointF(panel->deleteRow()->mapTo(window.widget(), panel->deleteRow()->rect().center())));
  env.pump(16);
  EXPECT_EQ(deletes, 1);
}

TEST_F(SketchGearPanelTest, EveryHintHasRoomForAllItsLinesAboveWhatFollowsIt) {
  // Sideways, two pages, a finger and the left hand: the longest hints, in the wide card's columns and the
  // narrow card.
  SketchPrefs prefs;
  prefs.fingerMode = prefs.leftHanded = true;
  prefs.scrollDir = QStringLiteral("horizontal");
  prefs.viewMode = QStringLiteral("spread");
  for (const int width : {576, 288}) {
    SCOPED_TRACE(width);
    build(prefs, width);
    const QFontMetricsF metrics(ui::fontOf(panel, 12));
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(panel->hint(i).toStdString());
      const QRectF box = panel->hintBox(i);
      const QRectF lines =
          metrics.boundingRect(QRectF(0, 0, box.width(), 1e6), Qt::TextWordWrap, panel->hint(i));
      // The needed height is measured by wrapping at the box's width with practically unlimited
      // height. Half a pixel is allowed for fractions: 32.4 of text passes in a box of 32.
      EXPECT_GE(box.height() + 0.5, lines.height()) << "every line of the hint";
      for (const SketchSeg* seg : panel->segments()) EXPECT_FALSE(box.intersects(QRectF(seg->geometry())));
      EXPECT_LT(box.bottom(), panel->gesturesRow()->geometry().top());
    }
  }
}

TEST_F(SketchGearPanelTest, EveryGestureRowShowsAllOfItsTitleAboveItsHint) {
  for (const int width : {576, 288}) {
    SCOPED_TRACE(width);
    // This local hides the fixture's counter of the same name. The panel is made without build, so
    // the loop deletes it itself before the next width.
    auto* gestures = new SketchGesturesPanel(SketchPrefs{}, {}, window.widget());
    gestures->setGeometry(0, 0, width, gestures->heightFor(width));
    gestures->show();
    env.pump(16);
    const QFontMetricsF metrics(ui::fontOf(gestures, 15));
    for (const SketchGestureRow* row : gestures->rows()) {
      SCOPED_TRACE(row->title().toStdString());
      const QRectF title = row->titleBox(row->width());
      const QRectF lines =
          metrics.boundingRect(QRectF(0, 0, title.width(), 1e6), Qt::TextWordWrap, row->title());
      EXPECT_GE(title.height() + 0.5, lines.height()) << "every line of the title";
      EXPECT_GE(row->hintBox(row->width()).top(), title.bottom()) << "the hint below the title";
      // Title and hint boxes are in the row's own coordinates, hence the comparison with its
      // height.
      EXPECT_LE(row->hintBox(row->width()).bottom(), row->height());
    }
    delete gestures;
  }
}

TEST_F(SketchGearPanelTest, ThePageSetupRowShowsThePaperAndOpensThePanelAndHasNoValueWithoutPages) {
  build(SketchPrefs{});
  SketchNavRow* row = panel->pageSetupRow();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->label(), "Page setup");
  EXPECT_EQ(row->value(), "Ruled \u00b7 Paper");
  // QRect's bottom is the last row of pixels inside, so rows that touch pass: top 10 and height 20
  // give bottom 29, and the next may start at 30.
  EXPECT_LT(row->geometry().bottom(), panel->deleteRow()->geometry().top());
  window.click(QPointF(row->mapTo(window.widget(), row->rect().center())));
  env.pump(16);
  EXPECT_EQ(pageSetups, 1);
  EXPECT_EQ(deletes + gestures, 0);
  // This deletes the panel that row points into, so the lines below ask the new panel for its row.
  build(SketchPrefs{}, 576, std::nullopt);
  ASSERT_TRUE(panel->pageSetupRow());
  EXPECT_TRUE(panel->pageSetupRow()->value().isEmpty());
}

TEST_F(SketchGearPanelTest, TheTouchGesturesRowCountsTheFourShortcutsAndLeadsToThem) {
  struct Case {
    const char* why;
    bool undo, redo, eraser, hold, writeAlong;
    const char* shown;
  };
  // Write-along is set against the count to show that it is left out: with three on, counting it
  // would make four and read "All on".
  const Case cases[] = {
      {"none on, whatever write-along is", false, false, false, false, true, "Off"},
      {"all four on, write-along off", true, true, true, true, false, "All on"},
      {"three on", true, false, true, true, true, "3 of 4 on"},
      {"one on", false, false, false, true, false, "1 of 4 on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SketchPrefs prefs;
    prefs.twoFingerUndo = c.undo;
    prefs.threeFingerRedo = c.redo;
    prefs.doubleTapEraser = c.eraser;
    prefs.holdPrevTool = c.hold;
    prefs.writeAlong = c.writeAlong;
    build(prefs);
    ASSERT_TRUE(panel->gesturesRow());
    EXPECT_EQ(panel->gesturesRow()->value(), QString::fromUtf8(c.shown));
  }
  // Taken after the loop because each build deletes the previous rows; these belong to the last
  // case's panel.
  const QList<SketchNavRow*> order{panel->gesturesRow(), panel->pageSetupRow(), panel->deleteRow()};
  for (int i = 1; i < order.size(); ++i)
    EXPECT_GE(order[i]->geometry().top(), order[i - 1]->geometry().bottom())
        << order[i]->label().toStdString();
  EXPECT_LE(panel->deleteRow()->geometry().bottom(), panel->height());
  window.click(QPointF(panel->gesturesRow()->mapTo(window.widget(), panel->gesturesRow()->rect().center())));
  env.pump(16);
  EXPECT_EQ(gestures, 1);
  EXPECT_EQ(pageSetups + deletes, 0);
}

TEST_F(SketchGearPanelTest, AWideRoomGivesTwoColumnsAndANarrowOneASingleColumn) {
  // Room for 576 gives the wide card, less gives 288, and a room narrower than that is filled: 200
  // stays 200.
  EXPECT_EQ(SketchGearPanel::widthIn(600), 576);
  EXPECT_EQ(SketchGearPanel::widthIn(560), 288);
  EXPECT_EQ(SketchGearPanel::widthIn(200), 200);
  build(SketchPrefs{}, 576);
  EXPECT_TRUE(panel->twoColumns());
  const auto& segs = panel->segments();
  // Segments 0 and 1 form the left column, 2 and 3 the right.
  EXPECT_EQ(segs[0]->geometry().left(), segs[1]->geometry().left()) << "scroll direction over page view";
  EXPECT_LT(segs[0]->geometry().bottom(), segs[1]->geometry().top());
  EXPECT_LT(segs[1]->geometry().right(), segs[2]->geometry().left()) << "beside drawing input";
  EXPECT_EQ(segs[0]->geometry().top(), segs[2]->geometry().top());
  EXPECT_EQ(segs[2]->geometry().left(), segs[3]->geometry().left());
  build(SketchPrefs{}, 288);
  EXPECT_FALSE(panel->twoColumns());
  // Read afresh, since the segments listed in segs went with the wide panel.
  const auto& one = panel->segments();
  for (int i = 1; i < one.size(); ++i) EXPECT_LT(one[i - 1]->geometry().bottom(), one[i]->geometry().top());
  EXPECT_LT(one[3]->geometry().bottom(), panel->deleteRow()->geometry().top());
}

}  // namespace
