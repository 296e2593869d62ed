// The wheel face in a window: the drums start on the time they were built
// with, turn one item per notch of the mouse wheel and with a mouse drag,
// loop past their ends and keep the half-day on the 12-hour clock.
#include "clock/wheel_face.h"
#include "clock_fixture.h"

namespace {

class WheelFaceTest : public ClockViewTest {
 protected:
  void make(QTime start, bool h24) {
    time = start;
    face = new WheelFace(time, h24, [this, h24](QTime t) {
      picks.append(t);
      time = t;
      face->setInputs(time, h24);
    });
    open(face, QSize(280, 280));
  }
  QString labelOf(WheelDrum* drum) const { return drum->labelAt(drum->selectedIndex()); }
  // Notches of the mouse wheel over `drum`: positive turns it on to later items.
  void scroll(WheelDrum* drum, int notches) {
    window->wheel(centre(drum), QPoint(0, -120 * notches));
    pump(300);
  }

  QTime time;
  WheelFace* face = nullptr;
  QList<QTime> picks;
};

TEST_F(WheelFaceTest, TwelveHourDrumsStartOnTheTimeAndKeepTheHalfDay) {
  make(QTime(0, 15), false);
  EXPECT_EQ(labelOf(face->hourDrum()), "12");
  EXPECT_EQ(labelOf(face->minuteDrum()), "15");
  scroll(face->hourDrum(), 1);
  EXPECT_EQ(labelOf(face->hourDrum()), "1");
  EXPECT_EQ(hm(time), "01:15");
  scroll(face->hourDrum(), -2);
  EXPECT_EQ(labelOf(face->hourDrum()), "11");
  EXPECT_EQ(hm(time), "11:15") << "back past 12 stays in the morning";
  // The AM/PM switch changes the time from outside; the drum shows the same hour and stays.
  const int index = face->hourDrum()->selectedIndex();
  face->setInputs(QTime(23, 15), false);
  time = QTime(23, 15);
  turns();
  EXPECT_EQ(face->hourDrum()->selectedIndex(), index);
  scroll(face->hourDrum(), 1);
  EXPECT_EQ(hm(time), "12:15") << "12 in the afternoon is noon";
}

TEST_F(WheelFaceTest, DrumsLoopPastTheirEnds) {
  make(QTime(23, 58), true);
  scroll(face->minuteDrum(), 3);
  EXPECT_EQ(labelOf(face->minuteDrum()), "01");
  EXPECT_EQ(hm(time), "23:01") << "past 59 comes 00, the hour unchanged";
  EXPECT_EQ(picks, (QList<QTime>{QTime(23, 59), QTime(23, 0), QTime(23, 1)}));
  scroll(face->hourDrum(), 1);
  EXPECT_EQ(labelOf(face->hourDrum()), "00");
  EXPECT_EQ(hm(time), "00:01");
}

TEST_F(WheelFaceTest, AMouseDragTurnsADrumAndSnapsToAWholeItem) {
  make(QTime(10, 20), true);
  WheelDrum* minutes = face->minuteDrum();
  auto mouse = window->mouse();
  const QPointF from = centre(minutes);
  mouse.down(from);
  // Up by two items and a bit, then held still so the release flings nothing.
  for (int i = 1; i <= 10; ++i) {
    env.clock().advance(16);
    mouse.moveTo(from - QPointF(0, 2.2 * WheelDrum::kExtent * i / 10));
  }
  turns();
  EXPECT_EQ(hm(time), "10:22");
  env.clock().advance(200);
  mouse.up();
  pump(400);
  EXPECT_FALSE(minutes->isSettling());
  EXPECT_DOUBLE_EQ(minutes->position(), 22) << "snapped to a whole item";
  EXPECT_EQ(hm(time), "10:22");
  EXPECT_EQ(time.hour(), 10) << "the hour drum did not move";
}

TEST_F(WheelFaceTest, ATimeTypedElsewhereTurnsTheDrumsToIt) {
  make(QTime(10, 20), true);
  face->setInputs(QTime(14, 35), true);
  turns();
  EXPECT_EQ(labelOf(face->hourDrum()), "14");
  EXPECT_EQ(labelOf(face->minuteDrum()), "35");
  EXPECT_TRUE(picks.isEmpty()) << "placing the drums reports nothing";
}

}  // namespace
