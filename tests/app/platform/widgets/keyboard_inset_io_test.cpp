/*
 * Feeds invented window metrics to the keyboard tracking and checks when the keyboard counts as
 * up, when a dismissal asks for it to be hidden, and what reaches the settle tracker. The fixture
 * supplies the metrics and counts the hide requests; a test installs the tracking, then changes
 * the metrics and syncs. The last test needs no window and checks how a settled height turns into
 * insets for a child.
 */
#include <gtest/gtest.h>

#include <QtGui/QWindow>

#include "platform/widgets/keyboard_inset_io.h"
#include "service_test.h"

namespace {

class KeyboardInsetTest : public ServiceTest {
 protected:
  // Both functions read or change the fixture's own members, so a test only has to edit metrics
  // and sync to be seen.
  KeyboardInsetTest() {
    KeyboardInset::_setMetricsSource([this]() -> std::optional<WindowMetrics> { return metrics; });
    KeyboardInset::_setHideRequest([this] { ++hides; });
  }
  // Takes physical pixels and needs metrics to hold a value; a test that resets it calls _syncUp
  // itself.
  void inset(double physical) {
    metrics->bottomInset = physical;
    KeyboardInset::_syncUp();
  }

  // At ratio 2 this window is 1000 by 800 logical pixels, with a bottom padding of 68 / 2 = 34.
  std::optional<WindowMetrics> metrics = WindowMetrics{QSizeF(2000, 1600), 2.0, 0, 68};
  int hides = 0;
};

TEST_F(KeyboardInsetTest, ADismissedKeyboardComesBackWhenTheInsetGrowsOrReturns) {
  KeyboardInset::install();
  EXPECT_TRUE(KeyboardInset::hooksInstalled());
  EXPECT_FALSE(KeyboardInset::keyboardUp.value());
  inset(300);
  EXPECT_TRUE(KeyboardInset::keyboardUp.value());
  EXPECT_TRUE(KeyboardInset::dismissSoftKeyboard());
  EXPECT_EQ(hides, 1);
  EXPECT_FALSE(KeyboardInset::keyboardUp.value());
  inset(300);
  EXPECT_FALSE(KeyboardInset::keyboardUp.value());  // still dismissed
  inset(320);
  EXPECT_TRUE(KeyboardInset::keyboardUp.value());  // rose again

  EXPECT_TRUE(KeyboardInset::softKeyboard().dismiss());
  // An inset of 0 ends the dismissal, so the following 300 counts as up although it is lower than
  // the 320 before.
  inset(0);
  inset(300);
  EXPECT_TRUE(KeyboardInset::keyboardUp.value());
}

TEST_F(KeyboardInsetTest, DismissWithNoKeyboardSendsNothing) {
  KeyboardInset::install();
  EXPECT_FALSE(KeyboardInset::dismissSoftKeyboard());
  EXPECT_EQ(hides, 0);
}

TEST_F(KeyboardInsetTest, TheSettleTrackerGetsLogicalPixels) {
  std::vector<std::tuple<QSizeF, double, double>> fed;
  KeyboardInset::setSettleTracker(
      [&](QSizeF size, double in, double pad) { fed.emplace_back(size, in, pad); });
  KeyboardInset::install();
  inset(600);
  metrics->devicePixelRatio = 0;  // a window without a usable ratio is not fed
  inset(500);
  metrics.reset();  // no window: inset 0, nothing fed
  KeyboardInset::_syncUp();
  ASSERT_EQ(fed.size(), 2u);  // the sync at install, then the change
  // 600 physical pixels at ratio 2 give the 300 here; the size and the padding are divided the
  // same way.
  EXPECT_EQ(fed[1], std::make_tuple(QSizeF(1000, 800), 300.0, 34.0));
  EXPECT_FALSE(KeyboardInset::keyboardUp.value());
}

TEST_F(KeyboardInsetTest, TheRealWindowOfTheDesktopHasNoKeyboard) {
  KeyboardInset::_setMetricsSource({});
  QWindow window;
  window.resize(400, 300);
  window.show();
  KeyboardInset::install();
  EXPECT_FALSE(KeyboardInset::keyboardUp.value());
}

// The child is told once at construction and once per change. Its padding is what the keyboard
// leaves of the 34: 34 - 20 = 14, and 0 at a height of 300. The last value stays at 34 throughout.
TEST(KeyboardInsetScope, ChildSeesTheSettledHeight) {
  Observable<double> settled{0.0};
  std::vector<MediaInsets> seen;
  KeyboardInsetScope scope(settled, MediaInsets{0, 34, 34}, [&](const MediaInsets& m) { seen.push_back(m); });
  settled.set(300);
  settled.set(20);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (MediaInsets{0, 34, 34}));
  EXPECT_EQ(seen[1], (MediaInsets{300, 0, 34}));  // padding never below 0
  EXPECT_EQ(seen[2], (MediaInsets{20, 14, 34}));
}

}  // namespace
