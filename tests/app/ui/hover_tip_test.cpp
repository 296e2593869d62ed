// A widget's tooltip on the app's clock: the wait, what ends it, the pointers that never show it, and Qt's
// own tooltip held back meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>

#include "ui/popups.h"
#include "ui/test_kit/ui_test_kit.h"

namespace ui {
namespace {

using test_kit::TestWindow;

// Drives a HoverTip over widgets in a test window and reads back the text and box it shows. The
// tests move a pointer, advance the environment's clock by hand and then check shown(), which is
// empty while no tip is up. Because time passes only through advance(), the edge between 499 and
// 500 ms can be checked exactly and without sleeping.
class HoverTipTest : public ::testing::Test {
 public:
  HoverTipTest() {
    target->setGeometry(100, 100, 40, 40);
    target->setToolTip(QStringLiteral("Slide right"));
    target->show();
    other->setGeometry(200, 100, 40, 40);
    other->show();
  }
  // Members are built in this order: window.widget() must exist before the children are parented
  // to it, and target before the tip attaches to it.
  test_kit::UiEnvironment env;
  TestWindow window{QSize(400, 300)};
  QWidget* target = new QWidget(window.widget());
  QWidget* other = new QWidget(window.widget());
  HoverTip* tip = new HoverTip(target, 500);
  // In window coordinates, the middle of target, which spans 100 to 139 both ways.
  const QPointF inside{120, 120};
};

TEST_F(HoverTipTest, ShowsAfterItsWaitOnTheAppClockBelowThePointer) {
  window.mouse().hover(inside);
  env.clock().advance(499);
  EXPECT_EQ(tip->shown(), "") << "1 ms before the wait ends";
  env.clock().advance(1);
  EXPECT_EQ(tip->shown(), "Slide right");
  const QRect box = tip->shownGeometry();
  EXPECT_GT(box.top(), int(inside.y())) << "below the pointer";
  // The y comes from the box itself, so only the horizontal placement is tested here.
  EXPECT_TRUE(box.contains(int(inside.x()), box.center().y())) << "centred on the pointer";
  env.clock().advance(10'000);
  EXPECT_EQ(tip->shown(), "Slide right") << "it stays while the pointer rests";
}

TEST_F(HoverTipTest, AMoveStartsTheWaitAgain) {
  auto mouse = window.mouse();
  mouse.hover(inside);
  env.clock().advance(400);
  mouse.hover(inside + QPointF(3, 0));
  env.clock().advance(400);
  EXPECT_EQ(tip->shown(), "") << "800 ms over the widget, 400 since it came to rest";
  // The tip appears 900 ms after the first hover but exactly 400 + 100 = 500 ms after the second.
  env.clock().advance(100);
  EXPECT_EQ(tip->shown(), "Slide right");
  mouse.hover(inside + QPointF(6, 2));
  EXPECT_EQ(tip->shown(), "Slide right") << "a move over the same text keeps it";
}

TEST_F(HoverTipTest, LeavingPressingOrHidingTakesItAwayOrStopsTheWait) {
  struct Row {
    const char* name;
    std::function<void(HoverTipTest&)> act;
  };
  const std::vector<Row> rows = {
      {"leave", [](HoverTipTest& t) { t.window.mouse().hover(QPointF(220, 120)); }},
      {"press", [](HoverTipTest& t) { t.window.mouse().down(t.inside); }},
      {"key", [](HoverTipTest& t) { t.window.key(Qt::Key_A); }},
      {"hide", [](HoverTipTest& t) { t.target->hide(); }},
  };
  for (const Row& row : rows) {
    for (const bool shownFirst : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (shownFirst ? " once shown" : " during the wait"));
      // Undoes what the previous round left behind: a hidden target, a held button, a resting
      // pointer. The stop at (300, 250) is off both widgets, so the next hover enters target
      // afresh.
      target->show();
      target->setFocus();
      window.mouse().up();
      window.mouse().hover(QPointF(300, 250));
      window.mouse().hover(inside);
      env.clock().advance(shownFirst ? 500 : 300);
      ASSERT_EQ(tip->shown(), shownFirst ? "Slide right" : "");
      row.act(*this);
      EXPECT_EQ(tip->shown(), "");
      // Well past the 200 ms left of an interrupted wait, so a timer still running would show the
      // tip.
      env.clock().advance(1000);
      EXPECT_EQ(tip->shown(), "") << "the wait does not go on";
    }
  }
}

TEST_F(HoverTipTest, ATouchNeverShowsIt) {
  auto finger = window.finger(1);
  finger.down(inside);
  env.clock().advance(2000);
  EXPECT_EQ(tip->shown(), "") << "a long press";
  finger.up();
  env.clock().advance(2000);
  EXPECT_EQ(tip->shown(), "") << "after the tap";
}

TEST_F(HoverTipTest, FollowsTheTextAndQtsOwnTooltipIsHeldBack) {
  window.mouse().hover(inside);
  env.clock().advance(500);
  // The pointer does not move here; the change of text alone drops the tip and starts a full new
  // wait.
  target->setToolTip(QStringLiteral("Slide left"));
  EXPECT_EQ(tip->shown(), "") << "another text waits again";
  env.clock().advance(500);
  EXPECT_EQ(tip->shown(), "Slide left");
  target->setToolTip(QString());
  EXPECT_EQ(tip->shown(), "");

  QHelpEvent help(QEvent::ToolTip, QPoint(20, 20), target->mapToGlobal(QPoint(20, 20)));
  target->setToolTip(QStringLiteral("Slide right"));
  EXPECT_TRUE(QApplication::sendEvent(target, &help)) << "the filter takes Qt's tooltip event";
  target->setToolTip(QString());
  // An event starts out accepted, so a fresh one is needed; QWidget ignores a tooltip event when
  // its text is empty, which clears the flag.
  QHelpEvent none(QEvent::ToolTip, QPoint(20, 20), target->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(target, &none);
  EXPECT_FALSE(none.isAccepted()) << "with no text the widget's own handling answers";
}

TEST_F(HoverTipTest, ATextByPointShowsOnlyWhereThereIsOne) {
  // The callback gets points relative to other, whose left edge is at 200: 230 becomes 30 and has
  // no text, 205 becomes 5 and has one.
  auto* half = new HoverTip(other, 500,
                            [](QPoint at) { return at.x() < 20 ? QStringLiteral("Left half") : QString(); });
  auto mouse = window.mouse();
  mouse.hover(QPointF(230, 120));
  env.clock().advance(1000);
  EXPECT_EQ(half->shown(), "");
  mouse.hover(QPointF(205, 120));
  env.clock().advance(500);
  EXPECT_EQ(half->shown(), "Left half");
  mouse.hover(QPointF(230, 120));
  EXPECT_EQ(half->shown(), "") << "moving to a point without a text takes it away";
}

TEST_F(HoverTipTest, StaysInsideTheWindowAndGoesAboveThePointerAtTheBottom) {
  // Flush with the window's bottom right corner, so a box centred on x = 395 or placed below y =
  // 295 would run outside.
  target->setGeometry(360, 270, 40, 30);
  target->setToolTip(QStringLiteral("A rather long tooltip text at the corner"));
  window.mouse().hover(QPointF(395, 295));
  env.clock().advance(500);
  const QRect box = tip->shownGeometry();
  // A null QRect has bottom() == -1 and would pass the last check, so a missing tip must stop the
  // test here.
  ASSERT_FALSE(box.isEmpty());
  EXPECT_TRUE(window.widget()->rect().contains(box)) << box.x() << "," << box.y() << " " << box.width();
  EXPECT_LT(box.bottom(), 295);
}

}  // namespace
}  // namespace ui
