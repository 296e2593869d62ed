// The settled keyboard height and the lift, with remembered rest heights
// per window size, on the manual clock.
#include <gtest/gtest.h>

#include "keyboard_inset_stand_in.h"
#include "kit/keyboard_settle.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "service_test.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// KeyboardSettle keeps its state in statics, so it is reset on both sides of each test. The hooks
// put the remembered heights into a plain string that the tests can fill and read.
class KeyboardSettleTest : public ServiceTest {
 protected:
  KeyboardSettleTest() {
    KeyboardSettle::resetForTests();
    KeyboardSettle::setLoadHook([this] { return stored; });
    KeyboardSettle::setSaveHook([this](const QString& text) {
      stored = text;
      ++saves;
    });
  }
  ~KeyboardSettleTest() override { KeyboardSettle::resetForTests(); }

  static double settled() { return KeyboardSettle::settled().value(); }
  static void report(double inset, QSizeF window = {1280, 800}) { KeyboardSettle::update(window, inset, 0); }
  // A keyboard rising over frames to height.
  void rise(const QList<double>& insets) {
    for (double inset : insets) {
      report(inset);
      clock.advance(16);
    }
  }

  std::optional<QString> stored;
  int saves = 0;
};

TEST_F(KeyboardSettleTest, TheFirstKeyboardSettlesNinetyMsAfterTheInsetStopsAndIsRemembered) {
  rise({100, 200, 300});
  EXPECT_EQ(settled(), 0);
  EXPECT_GT(KeyboardSettle::lift().value(), 0);
  // The wait of 90 ms counts from the last report. With 16 gone in rise, this stops 1 ms short of
  // its end.
  clock.advance(90 - 16 - 1);
  EXPECT_EQ(settled(), 0);
  clock.advance(1);
  EXPECT_EQ(settled(), 300);
  EXPECT_EQ(KeyboardSettle::lift().value(), 0);
  EXPECT_EQ(stored, QStringLiteral("1280x800=300"));
}

TEST_F(KeyboardSettleTest, ASecondOpeningJumpsToTheRememberedHeightAndWaitsWhileItClimbs) {
  // The text is read when a keyboard first rises and not when the hook is set, so filling it here
  // is early enough.
  stored = QStringLiteral("1280x800=300");
  report(100);
  EXPECT_EQ(settled(), 300) << "anticipated at the first rising report";
  clock.advance(449);
  EXPECT_EQ(settled(), 300);
  // Below the remembered height the wait is 450 ms, and each report starts it afresh. Without the
  // restart the height would have settled 1 ms after this report.
  report(200);
  clock.advance(449);
  EXPECT_EQ(settled(), 300);
  clock.advance(1);
  EXPECT_EQ(settled(), 200) << "it came to rest lower";
}

TEST_F(KeyboardSettleTest, ATallerKeyboardSettlesAfter300MsAndReplacesTheRest) {
  stored = QStringLiteral("1280x800=300");
  report(150);
  // Passing the remembered 300 shows that it is out of date, so the wait is now 300 ms from this
  // report, and the new height replaces the old one for this window size.
  report(320);
  clock.advance(299);
  EXPECT_EQ(settled(), 300);
  clock.advance(1);
  EXPECT_EQ(settled(), 320);
  EXPECT_EQ(stored, QStringLiteral("1280x800=320"));
}

TEST_F(KeyboardSettleTest, ThroughTheInsetTrackerClosingDropsTheSettledHeightAtTheFirstFallingReport) {
  // Physical pixels at a device pixel ratio of 2, as the platform reports them.
  double inset = 600;
  KeyboardInset::_setMetricsSource([&] {
    return std::optional<WindowMetrics>(WindowMetrics{{2560, 1600}, 2, inset, 0});
  });
  KeyboardSettle::install();
  KeyboardInset::install();
  clock.advance(90);
  ASSERT_EQ(settled(), 300);
  EXPECT_EQ(stored, QStringLiteral("1280x800=300"));
  // The source reads this variable by reference, so the next sync sees 200 logical pixels, a fall
  // from 300. The settled height must go to 0 in that call, with no time passing.
  inset = 400;
  KeyboardInset::_syncUp();
  EXPECT_EQ(settled(), 0);
  // The metrics source refers to a local variable, so the tracker is reset before that goes out of
  // scope.
  KeyboardInset::resetForTests();
}

TEST_F(KeyboardSettleTest, ASeventhWindowSizePushesOutTheOldest) {
  for (int i = 0; i < 7; ++i) {
    const QSizeF window(1000 + i, 800);
    KeyboardSettle::update(window, 250 + i, 0);
    clock.advance(90);
    // The keyboard closes before the next size is tried, so each size gets a full opening of its
    // own.
    KeyboardSettle::update(window, 0, 0);
    clock.advance(90);
  }
  const auto rests = KeyboardSettle::decodeRests(stored.value_or(QString()));
  ASSERT_EQ(rests.size(), 6u);
  // Seven sizes from 1000 to 1006 were stored and six are kept, oldest first: 1000 has gone and
  // 1006 with 250 + 6 = 256 is last.
  EXPECT_EQ(rests.front().first, QStringLiteral("1001x800"));
  EXPECT_EQ(rests.back(), std::make_pair(QStringLiteral("1006x800"), 256.0));
}

TEST_F(KeyboardSettleTest, MalformedStoredEntriesAreSkipped) {
  // Skipped are an entry without an equals sign, one whose height is no number and one whose
  // height is 0.
  EXPECT_EQ(KeyboardSettle::decodeRests(QStringLiteral("800x600;1x1=abc;1280x800=300;2x2=0")),
            (std::vector<std::pair<QString, double>>{{"1280x800", 300}}));
  EXPECT_EQ(KeyboardSettle::encodeRests({{"1280x800", 312.4}, {"800x1280", 290}}),
            QStringLiteral("1280x800=312;800x1280=290"));
}

TEST_F(KeyboardSettleTest, WithoutASoftKeyboardNothingMovesAndNothingIsRemembered) {
  for (int i = 0; i < 5; ++i) {
    report(0);
    clock.advance(100);
  }
  EXPECT_EQ(settled(), 0);
  EXPECT_EQ(KeyboardSettle::lift().value(), 0);
  EXPECT_EQ(saves, 0);
  // Reports of no keyboard must not start a wait either, or an idle window would keep waking up.
  EXPECT_EQ(clock.pendingTimers(), 0);
}

// A footer whose bottom edge sits on the keyboard's top edge rides up with a rising keyboard until the
// height settles; a view 10 px above that edge, and a lift inside the lifted footer, stay where they are.
TEST(KeyboardLift, AFooterOnTheKeyboardsEdgeRisesWithItAndNothingElseMoves) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(800, 600));
  KeyboardSettle::resetForTests();
  KeyboardInsetStandIn keyboard(QSizeF(800, 600));
  auto* footer = new QWidget(window.widget());
  // The footer ends at 556 + 44 = 600, the window's bottom edge. The other view ends at 500 + 90 =
  // 590, which is what keeps it still.
  footer->setGeometry(0, 556, 800, 44);
  auto* inner = new QWidget(footer);
  inner->setGeometry(10, 0, 40, 44);
  auto* above = new QWidget(window.widget());
  above->setGeometry(0, 500, 800, 90);
  for (QWidget* w : {footer, above}) w->show();
  auto* lift = new KeyboardLift(footer);
  // The inner view already moves with its parent; a shift of its own would raise it twice.
  new KeyboardLift(inner);
  new KeyboardLift(above);

  keyboard.set(120);
  EXPECT_EQ(KeyboardSettle::lift().value(), 120);
  EXPECT_EQ(lift->offset(), -120);
  EXPECT_EQ(footer->y(), 556 - 120) << "on the keyboard's top edge";
  EXPECT_EQ(inner->y(), 0) << "a nested lift never moves";
  EXPECT_EQ(above->y(), 500) << "10 px above the edge";
  keyboard.set(260);
  EXPECT_EQ(footer->y(), 556 - 260);

  // The owner lays the footer out again while the keyboard moves: the lift shifts the new place.
  footer->move(0, 550);
  // A move by the owner is taken as the new resting place and shifted by the current 260 at once,
  // giving 290.
  EXPECT_EQ(footer->y(), 550 - 260);
  footer->move(0, 556);

  // Once the height settles the lift falls to 0 and the footer returns, since from then on the
  // layout is expected to follow the settled height.
  env.clock().advance(90);
  EXPECT_EQ(KeyboardSettle::settled().value(), 260);
  EXPECT_EQ(KeyboardSettle::lift().value(), 0);
  EXPECT_EQ(footer->y(), 556) << "settled: back where its owner put it";
  EXPECT_EQ(above->y(), 500);
  KeyboardSettle::resetForTests();
}

// A tracked list hears of each new settled height as settled + 250 + its extra extent, until it is
// untracked or gone.
TEST(KeyboardSettleViewport, ATrackedListTakesTheExtentAheadOfTheKeyboard) {
  ui::test_kit::UiEnvironment env;
  KeyboardSettle::resetForTests();
  auto* view = new ui::ScrollView(ui::ScrollAxis::Vertical);
  std::vector<double> extents;
  double extra = 40;
  // The extra extent is a function, so it is asked again for every notice: 300 + 250 + 40 = 590
  // first, then 0 + 250 + 0 = 250 after the variable has changed.
  Subscription listener = KeyboardSettle::trackViewport(
      view, [&] { return extra; }, [&](double e) { extents.push_back(e); });
  KeyboardSettle::update({1280, 800}, 300, 0);
  env.clock().advance(90);
  extra = 0;
  KeyboardSettle::update({1280, 800}, 0, 0);
  env.clock().advance(90);
  EXPECT_EQ(extents, (std::vector<double>{590, 250}));
  KeyboardSettle::untrackViewport(listener);
  KeyboardSettle::update({1280, 800}, 200, 0);
  env.clock().advance(90);
  EXPECT_EQ(extents.size(), 2u) << "untracked";

  Subscription other = KeyboardSettle::trackViewport(view, {}, [&](double e) { extents.push_back(e); });
  // The subscription is still held here, so it is the view's end alone that must stop the notices.
  delete view;
  KeyboardSettle::update({1280, 800}, 0, 0);
  env.clock().advance(90);
  EXPECT_EQ(extents.size(), 2u) << "the view is gone";
  KeyboardSettle::resetForTests();
}

}  // namespace
