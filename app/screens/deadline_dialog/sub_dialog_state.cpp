/*
 * Turns a stored repeat text or reminder into fields that can be edited, and turns those fields
 * back into a result, without touching any widget. The constructors do the reading and fall back
 * to defaults where nothing usable is given; done() and _result() do the writing from whatever the
 * fields hold at that moment. The two directions must agree on units and offsets, or opening and
 * confirming a dialog would alter the value. The time-zone part keeps no state and works out its
 * rows afresh from its arguments.
 */
#include "screens/deadline_dialog/sub_dialog_state.h"

#include <algorithm>

#include "tasks/time_zones.h"

// ---- custom recurrence ----

CustomRecurrenceState::CustomRecurrenceState(const QString& repeat, const QDateTime& start_) : start(start_) {
  // A text that doesn't parse leaves rule null, and the fields then take their defaults: weekly,
  // interval 1, no end. The pointer refers into the local recurrence, so it must not be kept
  // beyond the constructor.
  const std::optional<Recurrence> recurrence = Recurrence::parse(repeat);
  const RRule* rule = recurrence ? &recurrence->rule : nullptr;
  _freq = rule ? rule->freq : QStringLiteral("WEEKLY");
  _interval = rule ? std::clamp(rule->interval, 1, kMaxInterval) : 1;
  if (rule)
    for (const RRuleDay& day : rule->byDay) _weekdays.insert(day.weekday);
  // The set starts with at least one weekday, and toggleWeekday() refuses to remove the last, so
  // done() has a day to pass on.
  if (_weekdays.isEmpty()) _weekdays.insert(start.date().dayOfWeek());
  _monthly = QStringLiteral("day");
  // Only the first listed day decides: ordinal -1 means "last", and other ordinals count as "nth".
  if (rule && rule->freq == u"MONTHLY" && !rule->byDay.isEmpty())
    _monthly = rule->byDay.front().ordinal == -1 ? QStringLiteral("last") : QStringLiteral("nth");
  // A rule with both a count and an end date is shown as ending after the count.
  _ends = rule && rule->count   ? QStringLiteral("after")
          : rule && rule->until ? QStringLiteral("on")
                                : QStringLiteral("never");
  _until = rule && rule->until ? rule->until->date() : start.date().addDays(0);
  if (!(rule && rule->until)) {
    // Three months on; a day the month lacks runs over into the next month.
    const QDate d = start.date();
    // Months count from zero here so that the division carries into the year. For 30 November
    // 2024, month0 is 13, giving 1 February 2025; adding 29 days lands on 2 March.
    const int month0 = d.month() - 1 + 3;
    const QDate first(d.year() + month0 / 12, month0 % 12 + 1, 1);
    _until = first.addDays(d.day() - 1);
  }
  _count = rule && rule->count ? std::clamp(*rule->count, 1, kMaxCount) : 13;
}

QList<std::pair<QString, QString>> CustomRecurrenceState::unitItems() const {
  const QString s = _interval == 1 ? QString() : QStringLiteral("s");
  return {{QStringLiteral("DAILY"), QStringLiteral("day") + s},
          {QStringLiteral("WEEKLY"), QStringLiteral("week") + s},
          {QStringLiteral("MONTHLY"), QStringLiteral("month") + s},
          {QStringLiteral("YEARLY"), QStringLiteral("year") + s}};
}

QList<std::pair<QString, QString>> CustomRecurrenceState::monthlyItems() const {
  const int n = schedule::nthWeekdayOfMonth(start);
  const QString weekday = schedule::weekdayName(start.date().dayOfWeek());
  QList<std::pair<QString, QString>> items{
      {QStringLiteral("day"), QStringLiteral("Monthly on day ") + QString::number(start.date().day())}};
  if (n != -1)
    items.push_back({QStringLiteral("nth"),
                     QStringLiteral("Monthly on the ") + schedule::ordinalWord(n) + u' ' + weekday});
  if (schedule::isLastWeekdayOfMonth(start))
    items.push_back({QStringLiteral("last"), QStringLiteral("Monthly on the last ") + weekday});
  return items;
}

void CustomRecurrenceState::setInterval(int interval) { _interval = std::clamp(interval, 1, kMaxInterval); }

// Setting a count also selects the "after" ending, just as setUntil() selects "on".
void CustomRecurrenceState::setCount(int count) {
  _count = std::clamp(count, 1, kMaxCount);
  _ends = QStringLiteral("after");
}

void CustomRecurrenceState::setUntil(QDate until) {
  _until = until;
  _ends = QStringLiteral("on");
}

void CustomRecurrenceState::toggleWeekday(int weekday) {
  if (_weekdays.contains(weekday)) {
    if (_weekdays.size() > 1) _weekdays.remove(weekday);
  } else {
    _weekdays.insert(weekday);
  }
}

QString CustomRecurrenceState::done() const {
  // The start may have no "nth" position although that choice is still stored; the repeat then
  // uses "last".
  const QString monthly =
      _monthly == u"nth" && schedule::nthWeekdayOfMonth(start) == -1 ? QStringLiteral("last") : _monthly;
  // A QSet has no fixed order, so the days are sorted to make equal choices give equal input.
  QList<int> days(_weekdays.cbegin(), _weekdays.cend());
  std::ranges::sort(days);
  // Only the selected ending is passed on; the other's value stays in its field without effect.
  return schedule::buildRepeat(
      _ends == u"after" ? std::optional<int>(_count) : std::nullopt, _freq, _interval, monthly, start,
      _ends == u"on" ? std::optional<QDateTime>(schedule::localDateTime(_until)) : std::nullopt, days);
}

// ---- custom reminder ----

CustomReminderState::CustomReminderState(const std::optional<ReminderSpec>& initial, bool allDayForm_,
                                         bool emailChoice_)
    : allDayForm(allDayForm_), emailChoice(emailChoice_) {
  _email = initial && initial->email;
  int amount = 0;
  if (allDayForm) {
    if (!initial) {
      amount = 1;
      _unit = QStringLiteral("days");
    } else {
      const int m = initial->minutes;
      // All-day minutes count back from midnight of the event's day, so the days round up and the
      // rest becomes a time of day. 900 gives 1 day and _atMinute 540, which is 9:00 the day
      // before; -540 gives 0 days at 9:00.
      const int d = m <= 0 ? 0 : (m + 1439) / 1440;
      _atMinute = d * 1440 - m;
      if (d >= 1 && d % 7 == 0) {
        amount = d / 7;
        _unit = QStringLiteral("weeks");
      } else {
        amount = d;
        _unit = QStringLiteral("days");
      }
    }
  } else if (!initial) {
    amount = 10;
    _unit = QStringLiteral("minutes");
  } else {
    const int m = initial->minutes;
    // The largest unit that divides evenly wins: 2880 becomes 2 days, 120 becomes 2 hours and 90
    // stays in minutes. Zero divides by everything, so it is kept out and shown as minutes.
    if (m != 0 && m % 10080 == 0) {
      amount = m / 10080;
      _unit = QStringLiteral("weeks");
    } else if (m != 0 && m % 1440 == 0) {
      amount = m / 1440;
      _unit = QStringLiteral("days");
    } else if (m == 0 || m % 60 != 0) {
      amount = m;
      _unit = QStringLiteral("minutes");
    } else {
      amount = m / 60;
      _unit = QStringLiteral("hours");
    }
  }
  _amount = QString::number(amount);
}

QStringList CustomReminderState::_units() const {
  if (allDayForm) return {QStringLiteral("days"), QStringLiteral("weeks")};
  return {QStringLiteral("minutes"), QStringLiteral("hours"), QStringLiteral("days"),
          QStringLiteral("weeks")};
}

QString CustomReminderState::unitText(int index) const {
  const QString unit = _units().value(index);
  QString text = unit.left(1).toUpper() + unit.mid(1);
  if (index == 0) text += QStringLiteral(" before");
  return text;
}

std::optional<ReminderSpec> CustomReminderState::_result() const {
  const std::optional<int> amount = schedule::readInt(_amount.trimmed());
  if (!amount || *amount < 0) return std::nullopt;
  qint64 minutes = 0;
  if (allDayForm) {
    // The product is formed in 64 bits so that a huge typed amount can't overflow before the limit
    // check below.
    const qint64 days = qint64(*amount) * (_unit == u"weeks" ? 7 : 1);
    // This reverses the constructor's split: 1 day at minute 540 gives 1440 - 540 = 900. Zero days
    // gives a negative value, meaning a time on the day itself.
    minutes = days * 1440 - _atMinute;
  } else {
    const int unit = _unit == u"hours" ? 60 : _unit == u"days" ? 1440 : _unit == u"weeks" ? 10080 : 1;
    minutes = qint64(*amount) * unit;
  }
  // The limit of 40320 minutes is four weeks, and four weeks exactly still passes.
  if (minutes > 40320) return std::nullopt;
  return ReminderSpec{int(minutes), emailChoice && _email};
}

QString CustomReminderState::error() const {
  // A blank field shows no error, though it gives no result either; other input without a result
  // gets this text.
  return !_result() && !_amount.trimmed().isEmpty() ? QStringLiteral("Up to 4 weeks before") : QString();
}

// ---- time-zone list ----

namespace time_zone_list {

QList<Row> rows(const QStringList& zones, const QString& search, const QString& currentZone) {
  // Zone names such as America/New_York use underscores, so a typed "new york" is turned into
  // "new_york" before matching.
  const QString query = search.trimmed().toLower().replace(u' ', u'_');
  QList<Row> out;
  if (query.isEmpty())
    out.push_back({QString(), QStringLiteral("Device time zone"), QString(), currentZone.isEmpty()});
  int matches = 0;
  for (const QString& zone : zones) {
    if (!zone.toLower().contains(query)) continue;
    out.push_back({zone, time_zones::zoneCity(zone), QString(zone).replace(u'_', u' '), zone == currentZone});
    // The cap counts matching zones only, so an empty query can return 201 rows with the device
    // row.
    if (++matches == 200) break;
  }
  return out;
}

}  // namespace time_zone_list
