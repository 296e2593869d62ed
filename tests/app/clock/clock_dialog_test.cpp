// The clock dialog opened through the picker's entry in an offscreen window:
// the face and the 24-hour mode from the settings, the face switch and what it
// stores, the readout boxes and the AM/PM switch, "OK", "Cancel", the barrier,
// the keyboard, and the layout chosen for the window.
#include <QtCore/QCoreApplication>
#include <QtWidgets/QTimeEdit>

#include "clock/clock_dialog.h"
#include "clock/clock_instrument.h"
#include "clock/clock_picker.h"
#include "clock/clock_readout.h"
#include "clock/dial_face.h"
#include "clock/fitted_clock.h"
#include "clock/style_switch.h"
#include "clock/wheel_face.h"
#include "clock_fixture.h"
#include "ui/controls.h"

namespace {

// Fixture for driving the picker from start to finish. A test opens it with openPicker, works on
// the dialog with clicks or keys, ends it, pumps the event loop and then reads the outcome through
// result(). The preferences are read as the dialog opens, so a test that needs other settings
// writes them before openPicker.
class ClockDialogTest : public ClockViewTest {
 protected:
  // Call this before openPicker when the size matters, since openPicker opens a window of its own,
  // 800 by 600, only when there is none yet.
  void openWindow(QSize size = QSize(800, 600)) {
    host = new QWidget;
    open(host, size);
  }
  // Every call looks the dialog up again, so a second opening in the same test replaces the
  // pointer from the first. With wheel false the plain editor comes up instead and dialog ends up
  // null.
  PickerOutcome openPicker(QTime initial, bool wheel = true) {
    if (!window) openWindow();
    PickerOutcome outcome = watch(clock_format::showClockPicker(host, initial, wheel));
    turns();
    dialog = shown<ClockDialog>();
    return outcome;
  }
  // The time the picker completed with; "none" when it completed without one.
  static QString result(const PickerOutcome& outcome) {
    // A picker still waiting gets its own word, so a test that expects "none" fails if the dialog
    // has not really ended.
    if (!outcome->done) return QStringLiteral("(open)");
    // Two levels can be empty: the watched value itself and the optional time inside it. Both read
    // as "none".
    if (!outcome->value || !*outcome->value) return QStringLiteral("none");
    return (*outcome->value)->toString(QStringLiteral("HH:mm"));
  }

  QWidget* host = nullptr;
  ClockDialog* dialog = nullptr;
};

TEST_F(ClockDialogTest, TheFirstDialogShowsTheWheelAndTheFaceSwitchStoresTheDialEvenOnCancel) {
  ASSERT_EQ(KV::get("qen:clockWheel"), std::nullopt);
  PickerOutcome outcome = openPicker(QTime(8, 45));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->wheel());
  EXPECT_TRUE(dialog->wheelFace());
  EXPECT_EQ(dialog->hourBox()->text(), "8");
  EXPECT_EQ(dialog->styleSwitch()->wheelSegment()->toolTip(), "Wheel");
  EXPECT_EQ(dialog->styleSwitch()->dialSegment()->toolTip(), "Clock face");
  click(dialog->styleSwitch()->dialSegment());
  EXPECT_FALSE(dialog->wheel());
  EXPECT_EQ(KV::get("qen:clockWheel"), "0") << "stored when it happened";
  // The flag and the stored value change with the click, but the dial is looked at only after 300
  // ms of event processing.
  pump(300);
  EXPECT_TRUE(dialog->dialFace());
  EXPECT_TRUE(dialog->dialFace()->isVisible());
  EXPECT_EQ(dialog->time(), QTime(8, 45)) << "the face change keeps the time";
  click(dialog->cancelButton());
  pump(50);
  EXPECT_EQ(result(outcome), "none");

  // The first dialog was cancelled, yet this one opens on the dial: Cancel discards the time, not
  // the stored face.
  PickerOutcome again = openPicker(QTime(8, 45));
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->wheel());
  EXPECT_TRUE(dialog->dialFace());
  click(dialog->okButton());
  pump(50);
  EXPECT_EQ(result(again), "08:45") << "OK without touching anything gives the initial time";
}

TEST_F(ClockDialogTest, CancelAfterChangesAndAClickOnTheBarrierGiveNone) {
  PickerOutcome outcome = openPicker(QTime(8, 45));
  // The time is moved off 08:45 first, so that "none" shows a changed time being dropped too.
  dialog->_setTime(QTime(10, 0));
  click(dialog->cancelButton());
  pump(50);
  EXPECT_EQ(result(outcome), "none");
  PickerOutcome barrier = openPicker(QTime(8, 45));
  dialog->_setTime(QTime(10, 0));
  // The dialog is centred in the 800 by 600 window, so a point 5 pixels from the corner falls on
  // the barrier.
  window->click(QPointF(5, 5));
  pump(50);
  EXPECT_EQ(result(barrier), "none");
}

TEST_F(ClockDialogTest, TheAmPmSwitchMovesTheTimeBetweenHalvesAndOnlyAChangeGivesAHaptic) {
  PickerOutcome outcome = openPicker(QTime(0, 30));
  ASSERT_TRUE(dialog->amPmSwitch()) << "12-hour mode when the preference is unset";
  // Hour 0 reads as 12 in the morning half, so 00:30 is shown with "12" in the hour box.
  EXPECT_EQ(dialog->hourBox()->text(), "12");
  EXPECT_FALSE(dialog->amPmSwitch()->pm());
  AmPmSwitch* halves = dialog->amPmSwitch();
  // Three quarters down the switch lies the PM half. Picking it adds twelve hours, 00:30 to 12:30,
  // and keeps the minutes.
  window->click(at(halves, QPointF(halves->width() / 2.0, halves->height() * 0.75)));
  turns();
  EXPECT_EQ(dialog->time(), QTime(12, 30));
  EXPECT_TRUE(halves->pm());
  EXPECT_EQ(dialog->haptics(), 1);
  window->click(at(halves, QPointF(halves->width() / 2.0, halves->height() * 0.75)));
  turns();
  EXPECT_EQ(dialog->time(), QTime(12, 30));
  EXPECT_EQ(dialog->haptics(), 1) << "the half already set: nothing, no haptic";
  // A quarter of the way down is the AM half, which takes the twelve hours off again.
  window->click(at(halves, QPointF(halves->width() / 2.0, halves->height() * 0.25)));
  turns();
  EXPECT_EQ(dialog->time(), QTime(0, 30));
  EXPECT_EQ(dialog->haptics(), 2);
  dialog->_setTime(QTime(0, 30));
  EXPECT_EQ(dialog->haptics(), 2) << "an equal time changes nothing";
  click(dialog->okButton());
  pump(50);
  EXPECT_EQ(result(outcome), "00:30");
}

TEST_F(ClockDialogTest, TheBoxesPickTheDialsUnitAndAFaceChangeResetsItToHours) {
  KV::set("qen:clockWheel", "0");
  KV::set("qen:is24Hour", "1");
  openPicker(QTime(15, 40));
  ASSERT_TRUE(dialog->dialFace());
  EXPECT_FALSE(dialog->amPmSwitch()) << "no AM/PM in 24-hour mode";
  EXPECT_EQ(dialog->hourBox()->text(), "15");
  EXPECT_TRUE(dialog->hourBox()->selected());
  // The box has to move the dialog's unit and the dial's own unit together, so both are checked.
  click(dialog->minuteBox());
  EXPECT_EQ(dialog->unit(), ClockUnit::minute);
  EXPECT_EQ(dialog->dialFace()->unit(), ClockUnit::minute);
  EXPECT_TRUE(dialog->minuteBox()->selected());
  EXPECT_FALSE(dialog->hourBox()->selected());
  click(dialog->styleSwitch()->wheelSegment());
  // The unit falls back to hours with the click itself, before the new face has had its 300 ms.
  EXPECT_EQ(dialog->unit(), ClockUnit::hour);
  pump(300);
  // With the wheel the boxes take no clicks and neither is highlighted.
  click(dialog->minuteBox());
  EXPECT_EQ(dialog->unit(), ClockUnit::hour);
  EXPECT_FALSE(dialog->minuteBox()->selected());
  EXPECT_FALSE(dialog->hourBox()->selected());
  click(dialog->styleSwitch()->dialSegment());
  pump(300);
  EXPECT_EQ(dialog->dialFace()->unit(), ClockUnit::hour);
}

TEST_F(ClockDialogTest, ThePreferencesAreReadOnceWhenTheDialogOpens) {
  KV::set("qen:is24Hour", "1");
  openPicker(QTime(15, 40));
  // Both stored settings are turned round under the open dialog. Had it followed them, 15:40 would
  // show "3" in the hour box.
  Prefs::setIs24Hour(false);
  Prefs::setClockWheel(false);
  turns();
  EXPECT_TRUE(dialog->h24());
  EXPECT_TRUE(dialog->wheel());
  EXPECT_EQ(dialog->hourBox()->text(), "15");
}

TEST_F(ClockDialogTest, TheKeyboardTypesStepsAndConfirms) {
  KV::set("qen:clockWheel", "0");
  KV::set("qen:is24Hour", "1");
  PickerOutcome outcome = openPicker(QTime(9, 0));
  // Two digits fill the hour, 14, and the next two go to the minutes, 35.
  window->type("1435");
  turns();
  EXPECT_EQ(dialog->time(), QTime(14, 35));
  EXPECT_EQ(dialog->unit(), ClockUnit::minute) << "the hour complete, typing moved on";
  // The arrows act on the current unit. After typing that is the minute, so Up gives 14:36; Left
  // goes back to the hour, and Down then gives 13:36 with the minutes kept.
  key(Qt::Key_Up);
  EXPECT_EQ(dialog->time(), QTime(14, 36));
  key(Qt::Key_Left);
  key(Qt::Key_Down);
  EXPECT_EQ(dialog->time(), QTime(13, 36));
  EXPECT_EQ(dialog->dialFace()->unit(), ClockUnit::hour);
  key(Qt::Key_Return);
  pump(50);
  EXPECT_EQ(result(outcome), "13:36");

  PickerOutcome escaped = openPicker(QTime(9, 0));
  window->type("7");
  key(Qt::Key_Escape);
  pump(50);
  EXPECT_EQ(result(escaped), "none");
}

TEST_F(ClockDialogTest, TypingOnTheWheelFaceTurnsTheDrumsAndPPicksTheAfternoon) {
  PickerOutcome outcome = openPicker(QTime(9, 0));
  ASSERT_TRUE(dialog->wheelFace());
  // In 12-hour mode 23 is no hour, so "2" stands alone as the hour and "30" becomes the minutes. P
  // then moves 2:30 to 14:30.
  window->type("230");
  key(Qt::Key_P);
  EXPECT_EQ(dialog->time(), QTime(14, 30));
  WheelDrum* hours = dialog->wheelFace()->hourDrum();
  WheelDrum* minutes = dialog->wheelFace()->minuteDrum();
  // The label is compared, not the index, so the check does not depend on how the drum numbers its
  // rows. Hour 14 stands as "2" on the 12-hour drum.
  EXPECT_EQ(hours->labelAt(hours->selectedIndex()), "2");
  EXPECT_EQ(minutes->labelAt(minutes->selectedIndex()), "30");
  // Typing marks its box through the keyboard focus, which is separate from selected(): with the
  // wheel face no box is selected.
  EXPECT_TRUE(dialog->minuteBox()->keyboardFocus());
  key(Qt::Key_Enter);
  pump(50);
  EXPECT_EQ(result(outcome), "14:30");
}

TEST_F(ClockDialogTest, TheLayoutFollowsTheWindow) {
  openWindow(QSize(400, 900));
  openPicker(QTime(9, 0));
  EXPECT_FALSE(dialog->chosenLayout().landscape);
  EXPECT_EQ(dialog->size(), QSize(328, 504));
  EXPECT_EQ(dialog->geometry().center(), QRect(0, 0, 400, 900).center());
  EXPECT_EQ(dialog->instrument()->size(), QSize(280, 280));
  click(dialog->cancelButton());
  pump(50);
  // The first window goes before the landscape one is opened.
  window.reset();

  openWindow(QSize(1000, 420));
  openPicker(QTime(9, 0));
  // The height limits the size here: 420 less 48 leaves 372, and 372 / 380 is about 0.979. The
  // dialog is then about 595 wide and the instrument about 274; the tolerance of 1 leaves room for
  // whole pixels.
  const double scale = (420.0 - 48) / 380;
  EXPECT_TRUE(dialog->chosenLayout().landscape);
  EXPECT_DOUBLE_EQ(dialog->chosenLayout().scale, scale);
  EXPECT_NEAR(dialog->width(), 608 * scale, 1);
  EXPECT_NEAR(dialog->height(), 380 * scale, 1);
  EXPECT_NEAR(dialog->instrument()->width(), 280 * scale, 1);
  // The instrument stands to the right of the readout.
  EXPECT_GT(dialog->instrument()->x(), dialog->minuteBox()->geometry().right());
  EXPECT_TRUE(window->savePng(QCoreApplication::applicationDirPath() + "/clock_landscape.png"));

  // The window made tall while the dialog is open: it takes the portrait layout.
  window->widget()->resize(400, 900);
  turns();
  EXPECT_FALSE(dialog->chosenLayout().landscape);
  // Back to the exact portrait size of the first window, so nothing of the landscape scale is left
  // over.
  EXPECT_EQ(dialog->size(), QSize(328, 504));
  EXPECT_EQ(dialog->geometry().center(), QRect(0, 0, 400, 900).center());
}

TEST_F(ClockDialogTest, WithoutTheWheelFlagThePlainEditorAsks) {
  PickerOutcome outcome = openPicker(QTime(9, 0), false);
  auto* plain = shown<FittedClock>();
  ASSERT_TRUE(plain);
  EXPECT_FALSE(dialog);
  EXPECT_EQ(plain->editor()->time(), QTime(9, 0));
  // The time is set on the editor directly, so this part checks only that OK hands over what the
  // editor holds.
  plain->editor()->setTime(QTime(14, 35));
  click(plain->okButton());
  pump(50);
  EXPECT_EQ(result(outcome), "14:35");
  PickerOutcome escaped = openPicker(QTime(9, 0), false);
  key(Qt::Key_Escape);
  pump(50);
  EXPECT_EQ(result(escaped), "none");
  // The editor's own keys: Up steps the hour, Enter confirms.
  PickerOutcome typed = openPicker(QTime(9, 0), false);
  key(Qt::Key_Up);
  key(Qt::Key_Return);
  pump(50);
  EXPECT_EQ(result(typed), "10:00");
}

}  // namespace
