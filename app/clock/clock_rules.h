#pragma once
// The clock picker's rules without a window: the dialog's layout choice, the
// readout texts and the AM/PM switch, the dial's labels, hand and picking
// from a point, the wheel drums' items, and typed entry from the keyboard.
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QTime>

// The part of the time that the dial edits.
enum class ClockUnit { hour, minute };

// The dial's hand: the angle in radians clockwise from 12 o'clock, the knob's
// radius and the knob centre's distance from the dial's centre.
struct ClockHand {
  double angle = 0;
  double knob = 22;
  double radius = 100;
  bool operator==(const ClockHand&) const = default;
};

// One numeral of the dial.
struct DialLabel {
  double angle = 0;
  bool inner = false;
  QString text;
  bool operator==(const DialLabel&) const = default;
};

// How the dialog's content box sits in the space it is given.
struct ClockDialogLayout {
  bool landscape = false;
  double scale = 1;  // never above 1
  QSizeF box;        // the content box before scaling: 608 x 380 or 328 x 504
};

// How the frame of the plain time picker sizes it.
struct FittedClockLayout {
  bool landscape = false;
  QSizeF size;  // the size the picker is laid out at
  double scale = 1;
};

// Typing digits into the readout: what a digit makes of the time.
struct TypedTime {
  QTime time;
  QString pending;        // digits of the unit typed so far that a next digit may extend
  bool unitDone = false;  // the unit is complete; typing moves on to the next
};

namespace clock_rules {

inline constexpr double kDial = 256;         // the dial square
inline constexpr double kOuterRadius = 100;  // outer ring of numerals and the hand
inline constexpr double kInnerRadius = 64;
inline constexpr double kRingBoundary = 82;  // a touch nearer than this picks the inner ring
inline constexpr double kOuterKnob = 22;
inline constexpr double kInnerKnob = 18;
inline constexpr qint64 kFinishHourMs = 260;

// The space left inside the 16 / 24 margins decides between the two layouts;
// the portrait one wins between two nearly equal fits.
ClockDialogLayout dialogLayout(double width, double height);
FittedClockLayout fittedLayout(double width, double height);

// Two digits in 24-hour mode, else 1 to 12 without padding.
QString hourText(QTime time, bool h24);
QString minuteText(QTime time);
bool isPm(QTime time);
// The same minute in the chosen half of the day.
QTime withPm(QTime time, bool pm);

QList<DialLabel> dialLabels(ClockUnit unit, bool h24);
ClockHand dialHand(QTime time, ClockUnit unit, bool h24);
// The time picked at `point` of the dial square: snap picks whole five-minute
// steps (a tap), without it single minutes (a drag).
QTime dialSelect(QTime time, ClockUnit unit, bool h24, QPointF point, bool snap);
// The hand between a and b, sweeping the shorter way round.
ClockHand lerpHand(const ClockHand& a, const ClockHand& b, double t);
// The point at `angle` and distance r from `centre`.
QPointF polar(QPointF centre, double angle, double radius);

// A looping drum's index reduced to 0 .. count - 1.
int reduceItem(int index, int count);
int hourItemCount(bool h24);
QString hourItemLabel(int item, bool h24);
int hourItemOf(QTime time, bool h24);
// The hour drum keeps the half-day in 12-hour mode; the minute is kept.
QTime withHourItem(QTime time, int item, bool h24);
QTime withMinuteItem(QTime time, int item);

// One typed digit (0-9) into `unit` with `pending` digits before it.
TypedTime typeDigit(QTime time, ClockUnit unit, bool h24, const QString& pending, int digit);
// Up and Down: one step of the unit, wrapping within the hour or, on the
// 12-hour clock, within the half-day.
QTime stepUnit(QTime time, ClockUnit unit, bool h24, int steps);

}  // namespace clock_rules
