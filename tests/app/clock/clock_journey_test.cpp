// Journeys through a real offscreen window: a caller asks for a time, the user
// picks 14:35 with the mouse on the dial or on the wheel, and the caller gets
// 14:35; the face chosen is still the choice after the settings are read
// again from disk.
#include <QtCore/QCoreApplication>
#include <cmath>
#include <numbers>

#include "clock/clock_dialog.h"
#include "clock/clock_picker.h"
#include "clock/clock_readout.h"
#include "clock/dial_face.h"
#include "clock/style_switch.h"
#include "clock/wheel_face.h"
#include "clock_fixture.h"
#include "ui/controls.h"

namespace {

// Each journey calls ask(), which opens the picker over the host and keeps the dialog it finds,
// then drives that dialog with window input and reads the caller's answer through result(). The
// outcome is shared, so it can still be read after the dialog closes. restart() replaces the
// window and host and loads the settings afresh, which leaves the dialog pointer stale until the
// next ask() sets it again.
class ClockJourneyTest : public ClockViewTest {
 protected:
  ClockJourneyTest() {
    host = new QWidget;
    open(host, QSize(900, 700));
  }
  PickerOutcome ask(QTime initial) {
    PickerOutcome outcome = watch(clock_format::showClockPicker(host, initial, true));
    turns();
    // The dialog can only be found once the turns have run; when none is visible this is null, so
    // the tests assert it before use.
    dialog = shown<ClockDialog>();
    return outcome;
  }
  QPointF onDial(double degrees, double distance) const {
    DialFace* face = dialog->dialFace();
    // The point is built on the 256-unit dial square centred at 128, 128, then mapped to the face
    // and on to the window. The dial must be showing, since the face is dereferenced.
    return at(face, face->toFace(clock_rules::polar(QPointF(128, 128), degrees * kClockDegree, distance)));
  }
  // The program ends (its settings written) and starts again, reading them from disk.
  void restart() {
    // The window goes first, so no view is left using the settings while they are reset.
    window.reset();
    ASSERT_TRUE(settle(KV::flush())->succeeded());
    KV::resetForTests();
    Prefs::resetForTests();
    ASSERT_TRUE(watch(KV::init())->succeeded());
    host = new QWidget;
    open(host, QSize(900, 700));
  }
  static QString result(const PickerOutcome& outcome) {
    // An unfinished request, one without a value and one answered with no time, as after Cancel,
    // give the same text.
    if (!outcome->done || !outcome->value || !*outcome->value) return QStringLiteral("none");
    return (*outcome->value)->toString(QStringLiteral("HH:mm"));
  }

  QWidget* host = nullptr;
  ClockDialog* dialog = nullptr;
};

TEST_F(ClockJourneyTest, PickingTwentyFivePastTwoOnTheDialAndKeepingTheDial) {
  KV::set("qen:is24Hour", "1");
  PickerOutcome outcome = ask(QTime(9, 0));
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(dialog->wheelFace()) << "a user who never chose gets the wheel";
  click(dialog->styleSwitch()->dialSegment());
  pump(300);
  ASSERT_TRUE(dialog->dialFace());
  // 14 sits on the inner ring at 2 o'clock.
  window->click(onDial(60, 64));
  turns();
  EXPECT_EQ(dialog->hourBox()->text(), "14");
  // Long enough to pass the 260 ms the dial waits after an hour is picked.
  pump(300);
  ASSERT_EQ(dialog->unit(), ClockUnit::minute) << "the dial moved on to the minutes";
  // 210 degrees is 7 steps of 30, and 7 times 5 gives minute 35.
  window->click(onDial(210, 100));
  pump(300);
  EXPECT_EQ(dialog->minuteBox()->text(), "35");
  EXPECT_TRUE(window->savePng(QCoreApplication::applicationDirPath() + "/clock_dial.png"));
  click(dialog->okButton());
  pump(50);
  EXPECT_EQ(result(outcome), "14:35");

  restart();
  EXPECT_FALSE(Prefs::clockWheel().value());
  PickerOutcome next = ask(QTime(14, 35));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->dialFace()) << "the dial is still the choice";
  EXPECT_TRUE(dialog->h24());
  click(dialog->cancelButton());
  pump(50);
  EXPECT_EQ(result(next), "none");
}

TEST_F(ClockJourneyTest, PickingTwentyFivePastTwoOnTheWheelsWithTheMouseWheel) {
  PickerOutcome outcome = ask(QTime(9, 0));
  ASSERT_TRUE(dialog && dialog->wheelFace());
  WheelDrum* hours = dialog->wheelFace()->hourDrum();
  WheelDrum* minutes = dialog->wheelFace()->minuteDrum();
  window->wheel(centre(hours), QPoint(0, 120 * 7));  // from 9 back to 2
  pump(300);
  window->wheel(centre(minutes), QPoint(0, -120 * 35));
  pump(300);
  EXPECT_EQ(dialog->time(), QTime(2, 35));
  AmPmSwitch* halves = dialog->amPmSwitch();
  // Three quarters of the way down falls in the lower half of the switch, PM, which turns 02:35
  // into 14:35.
  window->click(at(halves, QPointF(halves->width() / 2.0, halves->height() * 0.75)));
  turns();
  EXPECT_EQ(hours->labelAt(hours->selectedIndex()), "2") << "the switch does not turn the drum";
  pump(300);
  EXPECT_TRUE(window->savePng(QCoreApplication::applicationDirPath() + "/clock_wheel.png"));
  click(dialog->okButton());
  pump(50);
  EXPECT_EQ(result(outcome), "14:35");
  restart();
  EXPECT_TRUE(Prefs::clockWheel().value());
  // The true read above is therefore the default, not a stored choice.
  EXPECT_EQ(KV::get("qen:clockWheel"), std::nullopt) << "closing stores nothing";
}

}  // namespace
