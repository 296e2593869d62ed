/*
 * Computes layouts, labels, hand positions and new times from plain values, with no widget and no
 * stored state. Functions that edit take a time and return a new one, leaving the other unit
 * alone. The dial works with angles, turned into times by dialSelect() and back by dialHand(); the
 * drums, and the steps of stepUnit(), work with item numbers that wrap through reduceItem(). On
 * the 12-hour clock these edits keep the current half-day, and withPm() is what changes it.
 */
#include "clock/clock_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/ascii.h"

namespace clock_rules {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kStep30 = kPi / 6;
constexpr double kStep6 = kPi / 30;

// The hour shown on the 12-hour clock put back into the time's half-day.
int inHalfDay(QTime time, int hour12) { return hour12 % 12 + (isPm(time) ? 12 : 0); }

}  // namespace

ClockDialogLayout dialogLayout(double width, double height) {
  const double w = std::max(1.0, width - 32);
  const double h = std::max(1.0, height - 48);
  const double landscape = std::min({w / 608, h / 380, 1.0});
  // The 0.01 serves the comparison alone, and the scale returned is computed without it. In a
  // large window both fits reach 1, so 1.01 makes portrait win; at 1000 x 500 landscape reaches 1
  // against about 0.91 and is taken.
  const double portrait = std::min({w / 328, h / 504, 1.0}) + 0.01;
  if (landscape > portrait) return {true, landscape, QSizeF(608, 380)};
  return {false, std::min({w / 328, h / 504, 1.0}), QSizeF(328, 504)};
}

FittedClockLayout fittedLayout(double width, double height) {
  const double landscape = std::min({width / 556, height / 390, 1.0});
  const double portrait = std::min({width / 342, height / 516, 1.0});
  FittedClockLayout out;
  out.landscape = landscape > portrait;
  // Space beyond the minimum size is used in full, so the scale drops below 1 only when a side is
  // too short: 171 x 516 is laid out at 342 x 516 and scaled by 0.5.
  out.size = out.landscape ? QSizeF(std::max(width, 556.0), std::max(height, 296.0))
                           : QSizeF(std::max(width, 342.0), std::max(height, 516.0));
  out.scale = std::min({width / out.size.width(), height / out.size.height(), 1.0});
  return out;
}

QString hourText(QTime time, bool h24) {
  if (h24) return ascii::twoDigits(time.hour());
  // Hours 0 and 12 both read 12, and 15 reads 3.
  return QString::number(time.hour() % 12 == 0 ? 12 : time.hour() % 12);
}

QString minuteText(QTime time) { return ascii::twoDigits(time.minute()); }

bool isPm(QTime time) { return time.hour() >= 12; }

QTime withPm(QTime time, bool pm) {
  if (pm == isPm(time)) return time;
  return QTime(time.hour() % 12 + (pm ? 12 : 0), time.minute());
}

QList<DialLabel> dialLabels(ClockUnit unit, bool h24) {
  QList<DialLabel> out;
  for (int i = 0; i < 12; ++i) {
    const double angle = i * kStep30;
    if (unit == ClockUnit::minute)
      out.append({angle, false, ascii::twoDigits(i * 5)});
    else if (!h24)
      out.append({angle, false, QString::number(i == 0 ? 12 : i)});
    else
      out.append({angle, false, ascii::twoDigits(i)});
  }
  if (unit == ClockUnit::hour && h24)
    for (int i = 0; i < 12; ++i) out.append({i * kStep30, true, ascii::twoDigits(i + 12)});
  return out;
}

ClockHand dialHand(QTime time, ClockUnit unit, bool h24) {
  if (unit == ClockUnit::minute) return {time.minute() * kStep6, kOuterKnob, kOuterRadius};
  const double angle = (time.hour() % 12) * kStep30;
  if (h24 && time.hour() >= 12) return {angle, kInnerKnob, kInnerRadius};
  return {angle, kOuterKnob, kOuterRadius};
}

QTime dialSelect(QTime time, ClockUnit unit, bool h24, QPointF point, bool snap) {
  const double dx = point.x() - kDial / 2;
  const double dy = point.y() - kDial / 2;
  // Swapping the usual arguments and negating dy, as y grows downwards, measures the angle
  // clockwise from the top: a point straight to the right gives a quarter turn, 3 o'clock. atan2
  // is negative on the left half, so a full turn is added there.
  double angle = std::atan2(dx, -dy);
  if (angle < 0) angle += 2 * kPi;
  if (unit == ClockUnit::hour) {
    // Rounding can reach 12 just before the top, and the remainder brings it back to 0: 350
    // degrees / 30 rounds to 12.
    const int h = int(std::round(angle / kStep30)) % 12;
    int hour;
    if (h24)
      hour = std::hypot(dx, dy) < kRingBoundary ? h + 12 : h;
    else
      hour = time.hour() < 12 ? h : h + 12;
    return QTime(hour, time.minute());
  }
  // At 100 degrees a snapped pick rounds to the third numeral, 15 minutes, while a free one rounds
  // to minute 17.
  const int minute =
      snap ? (int(std::round(angle / kStep30)) % 12) * 5 : int(std::round(angle / kStep6)) % 60;
  return QTime(time.hour(), minute);
}

ClockHand lerpHand(const ClockHand& a, const ClockHand& b, double t) {
  // Brings the difference into half a turn either way. From 330 to 30 degrees it is -300, which
  // becomes 60, so the hand crosses the top and ends at 390; sine and cosine read that as 30.
  double d = std::fmod(b.angle - a.angle, 2 * kPi);
  if (d < 0) d += 2 * kPi;
  if (d > kPi) d -= 2 * kPi;
  return {a.angle + d * t, a.knob + (b.knob - a.knob) * t, a.radius + (b.radius - a.radius) * t};
}

QPointF polar(QPointF centre, double angle, double radius) {
  return centre + QPointF(std::sin(angle) * radius, -std::cos(angle) * radius);
}

// The remainder of a negative number is negative in C++, hence the second step: -1 of 12 gives 11.
int reduceItem(int index, int count) { return ((index % count) + count) % count; }

int hourItemCount(bool h24) { return h24 ? 24 : 12; }

QString hourItemLabel(int item, bool h24) { return h24 ? ascii::twoDigits(item) : QString::number(item + 1); }

// On the 12-hour drum item 0 is labelled 1, so hours 1 and 13 map to item 0, and hours 0 and 12 to
// item 11.
int hourItemOf(QTime time, bool h24) { return h24 ? time.hour() : (time.hour() + 11) % 12; }

QTime withHourItem(QTime time, int item, bool h24) {
  const int i = reduceItem(item, hourItemCount(h24));
  if (h24) return QTime(i, time.minute());
  return QTime((i + 1) % 12 + (isPm(time) ? 12 : 0), time.minute());
}

QTime withMinuteItem(QTime time, int item) { return QTime(time.hour(), reduceItem(item, 60)); }

TypedTime typeDigit(QTime time, ClockUnit unit, bool h24, const QString& pending, int digit) {
  const auto hourTo = [&](int value) {
    return h24 ? QTime(value, time.minute()) : QTime(inHalfDay(time, value), time.minute());
  };
  if (unit == ClockUnit::hour) {
    const int maxHour = h24 ? 23 : 12;
    if (!pending.isEmpty()) {
      // On the 12-hour clock 1 then 2 gives 12, but 1 then 5 makes 15, so the 5 is typed afresh
      // and becomes the hour. The retry passes no pending digits, so it cannot recurse again.
      const int both = pending.toInt() * 10 + digit;
      if (both <= maxHour && (h24 || both >= 1)) return {hourTo(both), {}, true};
      // Not an hour together: the digit starts a new one.
      return typeDigit(time, unit, h24, {}, digit);
    }
    // A digit that some second digit can still extend waits for it.
    if (digit * 10 <= maxHour) {
      // A leading 0 is not an hour on the 12-hour clock, so the time stays as it is while the 0
      // waits for a second digit.
      const bool shown = h24 || digit >= 1;
      return {shown ? hourTo(digit) : time, QString::number(digit), false};
    }
    return {hourTo(digit), {}, true};
  }
  // Only 0 to 5 are left pending for the minute, so two digits reach 59 at most.
  if (!pending.isEmpty()) return {QTime(time.hour(), pending.toInt() * 10 + digit), {}, true};
  if (digit <= 5) return {QTime(time.hour(), digit), QString::number(digit), false};
  return {QTime(time.hour(), digit), {}, true};
}

// Stepping up from 11 AM gives 12 AM rather than noon, and from minute 59 gives 0 with the hour
// unchanged.
QTime stepUnit(QTime time, ClockUnit unit, bool h24, int steps) {
  if (unit == ClockUnit::minute) return withMinuteItem(time, time.minute() + steps);
  return withHourItem(time, hourItemOf(time, h24) + steps, h24);
}

}  // namespace clock_rules
