// The dial face in a window, driven by the mouse and a finger through the
// window's input: a drag picks the hour and then, 260 ms after it ends, the
// dial asks for the minutes; clicks snap to numerals; the hand's motion; what
// the dial paints and when it repaints.
#include <cmath>
#include <numbers>

#include "clock/dial_face.h"
#include "clock_fixture.h"
#include "ui/theme.h"

namespace {

// The dial alone, with the dialog's part played here: it keeps the time and
// the unit and hands them back after every change.
class DialFaceTest : public ClockViewTest {
 protected:
  void make(QTime start, bool h24, ClockUnit startUnit = ClockUnit::hour) {
    time = start;
    unit = startUnit;
    face = new DialFace(
        time, h24, unit,
        [this, h24](QTime t) {
          picks.append(t);
          if (t == time) return;
          time = t;
          face->setInputs(time, h24, unit);
        },
        [this, h24](ClockUnit u) {
          unitCalls.append(u);
          unit = u;
          face->setInputs(time, h24, unit);
        });
    open(face, QSize(280, 280));
    pump(300);  // the labels' fade-in
  }
  // The window point at `degrees` and `distance` from the dial's centre.
  QPointF dial(double degrees, double distance) const {
    return at(face, face->toFace(clock_rules::polar(QPointF(128, 128), degrees * kClockDegree, distance)));
  }

  QTime time;
  ClockUnit unit = ClockUnit::hour;
  DialFace* face = nullptr;
  QList<QTime> picks;
  QList<ClockUnit> unitCalls;
};

TEST_F(DialFaceTest, ADragPicksTheHourAndThenTheDialAsksForTheMinutes) {
  make(QTime(9, 0), true);
  auto mouse = window->mouse();
  mouse.down(dial(90, 100));
  for (double degrees = 100; degrees <= 150; degrees += 10) {
    env.clock().advance(16);
    mouse.moveTo(dial(degrees, 100));
    turns(1);
    EXPECT_TRUE(face->dragging());
    // Under the pointer the hand stands at the picked value, not on its way there.
    EXPECT_EQ(face->painter().hand, clock_rules::dialHand(time, ClockUnit::hour, true)) << degrees;
  }
  EXPECT_EQ(hm(time), "05:00");
  mouse.moveTo(dial(150, 60));  // into the inner ring
  turns();
  EXPECT_EQ(hm(time), "17:00");
  mouse.up();
  turns();
  EXPECT_FALSE(face->dragging());
  EXPECT_TRUE(unitCalls.isEmpty());
  pump(250);
  EXPECT_TRUE(unitCalls.isEmpty()) << "the minutes come 260 ms after the hour";
  pump(20);
  ASSERT_EQ(unitCalls, QList<ClockUnit>{ClockUnit::minute});
  EXPECT_EQ(face->accessibleName(), "Select minutes");

  // On the minutes a drag picks single minutes and never changes the unit.
  mouse.down(dial(20, 100));
  env.clock().advance(16);
  mouse.moveTo(dial(44, 100));
  turns();
  mouse.up();
  pump(400);
  EXPECT_EQ(hm(time), "17:07");
  EXPECT_EQ(unitCalls.size(), 1);
}

TEST_F(DialFaceTest, ClicksSnapAndASecondClickWithin260MsKeepsTheHours) {
  make(QTime(9, 0), true);
  window->click(dial(44, 100));
  turns();
  EXPECT_EQ(hm(time), "01:00");
  pump(200);
  window->click(dial(120, 100));
  turns();
  EXPECT_EQ(hm(time), "04:00");
  pump(200);
  EXPECT_TRUE(unitCalls.isEmpty()) << "the second click restarted the wait";
  pump(80);
  ASSERT_EQ(unitCalls.size(), 1);
  // A click on the minutes picks whole five-minute steps: 44/30 rounds to 1.
  window->click(dial(44, 100));
  turns();
  EXPECT_EQ(hm(time), "04:05");
  // A click on the value already set reports it; nothing changes.
  picks.clear();
  window->click(dial(30, 100));
  turns();
  EXPECT_EQ(picks, QList<QTime>{QTime(4, 5)});
}

TEST_F(DialFaceTest, ACancelledDragDoesNotMoveOnToTheMinutes) {
  make(QTime(9, 0), true);
  auto finger = window->finger(1);
  finger.down(dial(90, 100));
  for (int i = 1; i <= 4; ++i) {
    env.clock().advance(16);
    finger.moveTo(dial(90 + i * 10, 100));
  }
  turns();
  EXPECT_TRUE(face->dragging());
  finger.cancel();
  turns();
  EXPECT_FALSE(face->dragging());
  pump(600);
  EXPECT_TRUE(unitCalls.isEmpty());
  EXPECT_FALSE(face->finishPending());
}

TEST_F(DialFaceTest, AfterAClickTheHandSweepsTheShortWayIn220Ms) {
  make(QTime(11, 0), false);
  window->click(dial(30, 100));
  turns();
  EXPECT_EQ(hm(time), "01:00");
  pump(48);
  // From 11 to 1 the hand passes 12: on its way it stands beyond 330 degrees, not near 6 o'clock.
  const double angle = std::fmod(face->painter().hand.angle / kClockDegree + 360, 360);
  EXPECT_TRUE(angle > 330 || angle < 30) << angle;
  EXPECT_NE(face->painter().hand, clock_rules::dialHand(time, ClockUnit::hour, false));
  pump(200);
  EXPECT_EQ(face->painter().hand, clock_rules::dialHand(time, ClockUnit::hour, false));
}

TEST_F(DialFaceTest, GoingToTheMinutesMovesAnInnerKnobOutAndGrowsIt) {
  make(QTime(15, 40), true);
  EXPECT_EQ(face->painter().hand.knob, 18);
  unit = ClockUnit::minute;
  face->setInputs(time, true, unit);
  pump(100);
  const ClockHand mid = face->painter().hand;
  EXPECT_GT(mid.radius, 64);
  EXPECT_LT(mid.radius, 100);
  EXPECT_GT(mid.knob, 18);
  EXPECT_LT(mid.knob, 22);
  EXPECT_LT(face->painter().fade, 1) << "the labels fade in again for the new unit";
  pump(200);
  EXPECT_EQ(face->painter().hand, clock_rules::dialHand(time, ClockUnit::minute, true));
  EXPECT_EQ(face->painter().hand.knob, 22);
  EXPECT_EQ(face->painter().fade, 1);
}

TEST_F(DialFaceTest, AMinuteBetweenNumeralsShowsADotInTheKnob) {
  make(QTime(10, 7), true, ClockUnit::minute);
  EXPECT_TRUE(face->painter().offStep);
  const ui::Theme& theme = ui::Theme::of(face);
  const QPointF knob = dial(42, 100);
  EXPECT_EQ(ui::test_kit::hex(window->grab().pixelColor(knob.toPoint())),
            ui::test_kit::hex(theme.colors.onPrimary));
  time = QTime(10, 10);
  face->setInputs(time, true, unit);
  pump(300);
  EXPECT_FALSE(face->painter().offStep);
  EXPECT_EQ(ui::test_kit::hex(window->grab().pixelColor(dial(60, 84).toPoint())),
            ui::test_kit::hex(theme.colors.primary))
      << "the knob over 10 in the primary colour";
}

TEST_F(DialFaceTest, TheMouseWheelStepsTheUnitBeingEdited) {
  make(QTime(9, 0), true);
  window->wheel(centre(face), QPoint(0, -120));
  turns();
  EXPECT_EQ(hm(time), "10:00");
  pump(400);
  EXPECT_TRUE(unitCalls.isEmpty()) << "stepping the hour does not move on to the minutes";
  unit = ClockUnit::minute;
  face->setInputs(time, true, unit);
  window->wheel(centre(face), QPoint(0, 240));
  turns();
  EXPECT_EQ(hm(time), "10:58") << "two notches back, past 00, the hour kept";
}

TEST_F(DialFaceTest, AnEqualRebuildDoesNotRepaint) {
  make(QTime(10, 10), true);
  const int before = face->paints();
  face->setInputs(time, true, unit);
  turns();
  EXPECT_EQ(face->paints(), before);
  face->setInputs(QTime(11, 10), true, unit);
  pump(300);
  EXPECT_GT(face->paints(), before);
  EXPECT_TRUE(DialPainter::_sameLabels(clock_rules::dialLabels(ClockUnit::hour, true),
                                       clock_rules::dialLabels(ClockUnit::hour, true)));
  EXPECT_FALSE(DialPainter::_sameLabels(clock_rules::dialLabels(ClockUnit::hour, true),
                                        clock_rules::dialLabels(ClockUnit::hour, false)));
}

}  // namespace
