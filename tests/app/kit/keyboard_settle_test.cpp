// The settled keyboard height and the lift, with remembered rest heights
// per window size, on the manual clock.
#include <gtest/gtest.h>

#include "kit/keyboard_settle.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "service_test.h"

namespace {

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
  clock.advance(90 - 16 - 1);
  EXPECT_EQ(settled(), 0);
  clock.advance(1);
  EXPECT_EQ(settled(), 300);
  EXPECT_EQ(KeyboardSettle::lift().value(), 0);
  EXPECT_EQ(stored, QStringLiteral("1280x800=300"));
}

TEST_F(KeyboardSettleTest, ASecondOpeningJumpsToTheRememberedHeightAndWaitsWhileItClimbs) {
  stored = QStringLiteral("1280x800=300");
  report(100);
  EXPECT_EQ(settled(), 300) << "anticipated at the first rising report";
  clock.advance(449);
  EXPECT_EQ(settled(), 300);
  report(200);
  clock.advance(449);
  EXPECT_EQ(settled(), 300);
  clock.advance(1);
  EXPECT_EQ(settled(), 200) << "it came to rest lower";
}

TEST_F(KeyboardSettleTest, ATallerKeyboardSettlesAfter300MsAndReplacesTheRest) {
  stored = QStringLiteral("1280x800=300");
  report(150);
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
  inset = 400;
  KeyboardInset::_syncUp();
  EXPECT_EQ(settled(), 0);
  KeyboardInset::resetForTests();
}

TEST_F(KeyboardSettleTest, ASeventhWindowSizePushesOutTheOldest) {
  for (int i = 0; i < 7; ++i) {
    const QSizeF window(1000 + i, 800);
    KeyboardSettle::update(window, 250 + i, 0);
    clock.advance(90);
    KeyboardSettle::update(window, 0, 0);
    clock.advance(90);
  }
  const auto rests = KeyboardSettle::decodeRests(stored.value_or(QString()));
  ASSERT_EQ(rests.size(), 6u);
  EXPECT_EQ(rests.front().first, QStringLiteral("1001x800"));
  EXPECT_EQ(rests.back(), std::make_pair(QStringLiteral("1006x800"), 256.0));
}

TEST_F(KeyboardSettleTest, MalformedStoredEntriesAreSkipped) {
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
  EXPECT_EQ(clock.pendingTimers(), 0);
}

}  // namespace
