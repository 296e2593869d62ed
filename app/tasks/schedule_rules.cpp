// Repeat rules: reading and writing the "repeat" field, the canonical form
// and the generation of occurrences.
#include <QtCore/QRegularExpression>
#include <algorithm>

#include "base/ascii.h"
#include "tasks/schedule.h"

namespace {

// The order matters: the position plus one is Qt's weekday number, Monday 1 to Sunday 7.
// RRule::parse and weekdayCode both convert by position.
const QStringList kWeekdayCodes = {QStringLiteral("MO"), QStringLiteral("TU"), QStringLiteral("WE"),
                                   QStringLiteral("TH"), QStringLiteral("FR"), QStringLiteral("SA"),
                                   QStringLiteral("SU")};
const QStringList kFreqs = {QStringLiteral("DAILY"), QStringLiteral("WEEKLY"), QStringLiteral("MONTHLY"),
                            QStringLiteral("YEARLY")};
const QStringList kLegacyWords = {QStringLiteral("daily"), QStringLiteral("weekly"),
                                  QStringLiteral("monthly"), QStringLiteral("yearly")};

// Bounds of one walk: periods scanned per frequency, and the run of empty
// periods after which a rule is taken to produce nothing more.
constexpr int kMaxDailyPeriods = 60000;
constexpr int kMaxWeeklyPeriods = 9000;
constexpr int kMaxMonthlyPeriods = 2400;
constexpr int kMaxYearlyPeriods = 400;
// The walk stops once the run is greater than this, at 2001 empty periods. A yearly rule reaches
// its own limit of 400 periods first.
constexpr int kMaxEmptyRun = 2000;
// Days, weeks, months or years from the series start beyond which no period
// is scanned; far past any date a schedule can name.
constexpr qint64 kMaxPeriodSpan = 1'000'000;

// Group 1 is the optional ordinal and group 2 the weekday: "-1FR" captures -1 and FR, while a
// plain "FR" leaves group 1 uncaptured.
const QRegularExpression& dayRe() {
  static const QRegularExpression re(QStringLiteral("^([+-]?[0-9]{1,2})?(MO|TU|WE|TH|FR|SA|SU)$"));
  return re;
}

QString weekdayCode(int weekday) { return kWeekdayCodes.value(weekday - 1); }

// An item that readInt cannot read is dropped alone; the others are kept in the order written.
QList<int> intList(const QString& value) {
  QList<int> out;
  for (const QString& item : value.split(u',')) {
    if (const auto n = schedule::readInt(item)) out.push_back(*n);
  }
  return out;
}

QString joinInts(const QList<int>& values) {
  QStringList parts;
  for (int v : values) parts.push_back(QString::number(v));
  return parts.join(u',');
}

QString joinDays(const QList<RRuleDay>& days) {
  QStringList parts;
  for (const RRuleDay& day : days) parts.push_back(RRule::_dayCode(day));
  return parts.join(u',');
}

// A QSet has no fixed order, so the keys are sorted to give equal sets the same text.
QString joinSorted(const QSet<QString>& keys) {
  QStringList sorted(keys.begin(), keys.end());
  std::ranges::sort(sorted);
  return sorted.join(u',');
}

// The distinct weekdays of BYDAY in first-seen order.
QList<int> distinctWeekdays(const QList<RRuleDay>& days) {
  QList<int> out;
  for (const RRuleDay& day : days) {
    if (!out.contains(day.weekday)) out.push_back(day.weekday);
  }
  return out;
}

// Only the hour and minute are carried over to the new date, not the seconds of the time of day.
QDateTime atTimeOf(QDate date, const QDateTime& timeOfDay) {
  return schedule::localDateTime(date, timeOfDay.time().hour(), timeOfDay.time().minute());
}

// The days of a month (or of a year) that fall on a weekday: all of them for
// ordinal 0, else the ordinal-th, counted from the end when negative.
QList<QDate> weekdayDates(QDate first, QDate last, const RRuleDay& day) {
  QList<QDate> all;
  // The offset leads to the first wanted weekday on or after the first day. If the first day is a
  // Wednesday (3) and Monday (1) is wanted, (1 - 3 + 7) % 7 = 5 days are added.
  for (QDate d = first.addDays((day.weekday - first.dayOfWeek() + 7) % 7); d <= last; d = d.addDays(7))
    all.push_back(d);
  if (day.ordinal == 0) return all;
  // With five Fridays, ordinal -1 gives index 5 - 1 = 4, the last one. With four, ordinal 5 also
  // gives index 4, which is out of range, so that month or year has no such day.
  const qsizetype index = day.ordinal > 0 ? day.ordinal - 1 : all.size() + day.ordinal;
  if (index < 0 || index >= all.size()) return {};
  return {all[index]};
}

}  // namespace

// ---- RRule ----

std::optional<RRule> RRule::parse(QStringView line) {
  QString text = line.trimmed().toString();
  if (text.startsWith(QStringLiteral("RRULE:"), Qt::CaseInsensitive)) text = text.mid(6);
  QList<std::pair<QString, QString>> parts;
  for (const QString& part : text.split(u';')) {
    const qsizetype eq = part.indexOf(u'=');
    // Parts without "=" or with nothing before it are skipped and do not reach extra either.
    if (eq < 1) continue;
    const QString name = part.left(eq).trimmed().toUpper();
    const QString value = part.mid(eq + 1).trimmed();
    // When a name occurs twice the later value wins but keeps the first one's place, so each name
    // is in the list once and take finds all there is of it.
    const auto same = std::ranges::find(parts, name, &std::pair<QString, QString>::first);
    if (same != parts.end())
      same->second = value;
    else
      parts.push_back({name, value});
  }
  // Removes the part it returns. Whatever is still in the list after the last take is a name this
  // code does not interpret, and it goes to extra, so a newly supported name must be taken before
  // that assignment.
  auto take = [&parts](const QString& name) -> std::optional<QString> {
    const auto it = std::ranges::find(parts, name, &std::pair<QString, QString>::first);
    if (it == parts.end()) return std::nullopt;
    QString value = it->second;
    parts.erase(it);
    return value;
  };

  RRule rule;
  rule.freq = take(QStringLiteral("FREQ")).value_or(QString()).toUpper();
  // A missing or other frequency makes the whole rule unreadable; the other fields fall back to
  // defaults or stay empty instead.
  if (!kFreqs.contains(rule.freq)) return std::nullopt;
  if (const auto byDay = take(QStringLiteral("BYDAY"))) {
    for (const QString& item : byDay->split(u',')) {
      const auto match = dayRe().match(item.trimmed().toUpper());
      if (!match.hasMatch()) continue;
      // No ordinal is stored as 0, which weekdayDates reads as every such weekday of the month or
      // year.
      const int ordinal = match.hasCaptured(1) ? match.capturedView(1).toInt() : 0;
      rule.byDay.push_back({ordinal, int(kWeekdayCodes.indexOf(match.captured(2))) + 1});
    }
  }
  if (const auto until = take(QStringLiteral("UNTIL"))) {
    if (const auto parsed = schedule::parseIcalDate(*until)) {
      rule.until = parsed->time;
      rule.untilIsDate = parsed->isDate;
    }
  }
  // indexOf gives -1 for a missing or unknown code, and the week then starts on Monday.
  const qsizetype wkst = kWeekdayCodes.indexOf(take(QStringLiteral("WKST")).value_or(QString()).toUpper());
  rule.wkst = wkst < 0 ? 1 : int(wkst) + 1;
  // Zero and negative intervals are raised to 1, because _periodIndexNear divides by the interval
  // and the walk must move forward.
  rule.interval =
      std::max(1, schedule::readInt(take(QStringLiteral("INTERVAL")).value_or(QString())).value_or(1));
  rule.byMonthDay = intList(take(QStringLiteral("BYMONTHDAY")).value_or(QString()));
  rule.byMonth = intList(take(QStringLiteral("BYMONTH")).value_or(QString()));
  rule.bySetPos = intList(take(QStringLiteral("BYSETPOS")).value_or(QString()));
  rule.count = schedule::readInt(take(QStringLiteral("COUNT")).value_or(QString()));
  rule.extra = parts;
  return rule;
}

QString RRule::_dayCode(const RRuleDay& day) {
  return (day.ordinal == 0 ? QString() : QString::number(day.ordinal)) + weekdayCode(day.weekday);
}

// Parts with their default value are left out: an interval of 1, a Monday week start and empty
// lists. With gcal set, the form of UNTIL follows allDay; without it, UNTIL keeps the form it was
// read in.
QString RRule::toText(bool gcal, bool allDay) const {
  QString out = QStringLiteral("RRULE:FREQ=") + freq;
  if (interval > 1) out += QStringLiteral(";INTERVAL=") + QString::number(interval);
  if (!byDay.isEmpty()) out += QStringLiteral(";BYDAY=") + joinDays(byDay);
  if (!byMonthDay.isEmpty()) out += QStringLiteral(";BYMONTHDAY=") + joinInts(byMonthDay);
  if (!byMonth.isEmpty()) out += QStringLiteral(";BYMONTH=") + joinInts(byMonth);
  if (!bySetPos.isEmpty()) out += QStringLiteral(";BYSETPOS=") + joinInts(bySetPos);
  if (count) out += QStringLiteral(";COUNT=") + QString::number(*count);
  if (until) {
    const QDate date = until->date();
    const QString dateForm =
        QString::number(date.year()) + ascii::twoDigits(date.month()) + ascii::twoDigits(date.day());
    QString value;
    if (!gcal)
      value = untilIsDate ? dateForm : schedule::icalUtc(*until);
    else if (allDay)
      value = dateForm;
    else
      value = schedule::icalUtc(untilIsDate ? schedule::localDateTime(date, 23, 59, 59) : *until);
    out += QStringLiteral(";UNTIL=") + value;
  }
  if (wkst != 1) out += QStringLiteral(";WKST=") + weekdayCode(wkst);
  for (const auto& [name, value] : extra) out += u';' + name + u'=' + value;
  return out;
}

// Unset changes leave the field as it is. The form of UNTIL is a separate change: a caller that
// replaces a date with a time, or the reverse, must set untilIsDate too, or the old flag is
// applied to the new value.
RRule RRule::copyWith(const RRuleChanges& changes) const {
  RRule copy = *this;
  if (changes.byDay) copy.byDay = *changes.byDay;
  if (changes.byMonth) copy.byMonth = *changes.byMonth;
  if (changes.byMonthDay) copy.byMonthDay = *changes.byMonthDay;
  if (changes.count) copy.count = changes.count();
  if (changes.until) copy.until = changes.until();
  if (changes.untilIsDate) copy.untilIsDate = *changes.untilIsDate;
  return copy;
}

// A date-only UNTIL includes its whole day: 30 June admits 30 June 18:00. A timed one is inclusive
// to the instant, so 10:00 admits 10:00 but nothing later.
bool RRule::withinUntil(const QDateTime& time) const {
  if (!until) return true;
  if (untilIsDate) return time.date() <= until->date();
  return time <= *until;
}

// ---- Recurrence ----

std::optional<Recurrence> Recurrence::parse(const std::optional<QString>& text) {
  const QString trimmed = text.value_or(QString()).trimmed();
  if (trimmed.isEmpty() || trimmed == u"once") return std::nullopt;
  const QString lower = trimmed.toLower();
  // The old single words become a bare frequency with legacy set. That flag matters for monthly
  // and yearly rules, where _periodCandidates then uses _clampedDay instead of _daysInMonth.
  if (kLegacyWords.contains(lower)) {
    Recurrence legacy;
    legacy.rule.freq = lower.toUpper();
    legacy.legacy = lower;
    return legacy;
  }

  static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
  std::optional<RRule> rule;
  Recurrence out;
  for (const QString& raw : trimmed.split(lineBreaks)) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    const QString upper = line.toUpper();
    if (upper.startsWith(QStringLiteral("EXDATE"))) {
      const qsizetype colon = line.indexOf(u':');
      if (colon < 0) continue;
      for (const QString& value : line.mid(colon + 1).split(u',')) {
        const auto date = schedule::parseIcalDate(value);
        if (!date) continue;
        // Date-only exclusions and timed ones go to separate sets, because the first removes
        // whatever falls on that day and the second only an occurrence at that minute.
        // OccurrenceWalk::next checks both.
        if (date->isDate)
          out.exDates.insert(schedule::dateKey(date->time));
        else
          out.exMinutes.insert(schedule::minuteKey(date->time));
      }
      // The line is also kept as written, since gcalLines sends it back out; the parsed keys serve
      // only the walk and the canonical text.
      out.lines.push_back(line);
    } else if (upper.startsWith(QStringLiteral("RRULE")) || upper.startsWith(QStringLiteral("FREQ="))) {
      // Only the first readable rule is used. Further rule lines are dropped and do not appear in
      // lines.
      if (!rule) rule = RRule::parse(line);
    } else {
      // Other lines are carried along for gcalLines but have no effect on the occurrences
      // generated here.
      out.lines.push_back(line);
    }
  }
  // Exclusions or other lines without a readable rule do not make a recurrence.
  if (!rule) return std::nullopt;
  out.rule = *rule;
  return out;
}

QStringList Recurrence::gcalLines(bool allDay) const {
  return QStringList{rule.toText(true, allDay)} + lines;
}

// Fills in what the rule leaves to the due date and sorts the lists, so different spellings of a
// pattern give the same text. For a due date on a Wednesday, "weekly", "FREQ=WEEKLY" and
// "RRULE:FREQ=WEEKLY;BYDAY=WE" all become "FREQ=WEEKLY;BYDAY=WE".
QString Recurrence::canonical(const QDateTime& due) const {
  QList<RRuleDay> byDay = rule.byDay;
  QList<int> byMonthDay = rule.byMonthDay;
  QList<int> byMonth = rule.byMonth;
  const QDate dueDate = due.date();
  if (rule.freq == u"WEEKLY") {
    if (byDay.isEmpty()) byDay = {{0, dueDate.dayOfWeek()}};
    QList<RRuleDay> unique;
    // Ordinals are dropped because _periodCandidates ignores them in weekly rules too; "2MO,MO" is
    // just MO.
    for (int weekday : distinctWeekdays(byDay)) unique.push_back({0, weekday});
    byDay = unique;
  } else if (rule.freq == u"MONTHLY") {
    if (byDay.isEmpty() && byMonthDay.isEmpty()) byMonthDay = {dueDate.day()};
  } else if (rule.freq == u"YEARLY") {
    // A yearly rule with no lists, due on 5 March, becomes BYMONTHDAY=5;BYMONTH=3. BYDAY blocks
    // both defaults, since it names the days by itself.
    if (byMonth.isEmpty() && byDay.isEmpty()) byMonth = {dueDate.month()};
    if (byMonthDay.isEmpty() && byDay.isEmpty()) byMonthDay = {dueDate.day()};
  }
  std::ranges::sort(byDay, {}, [](const RRuleDay& d) { return std::pair(d.ordinal, d.weekday); });
  std::ranges::sort(byMonthDay);
  std::ranges::sort(byMonth);
  QList<int> bySetPos = rule.bySetPos;
  std::ranges::sort(bySetPos);

  QStringList parts{QStringLiteral("FREQ=") + rule.freq};
  auto add = [&parts](const char* name, const QString& value) {
    if (!value.isEmpty()) parts.push_back(QLatin1String(name) + u'=' + value);
  };
  if (rule.interval > 1) add("INTERVAL", QString::number(rule.interval));
  add("BYDAY", joinDays(byDay));
  add("BYMONTHDAY", joinInts(byMonthDay));
  add("BYMONTH", joinInts(byMonth));
  add("BYSETPOS", joinInts(bySetPos));
  if (rule.count) add("COUNT", QString::number(*rule.count));
  if (rule.until) add("UNTIL", schedule::dateKey(*rule.until));
  // The week start changes the days of a multi-week rule only when the rule
  // has more than one weekday.
  if (rule.freq == u"WEEKLY" && rule.interval > 1 && byDay.size() >= 2 && rule.wkst != 1)
    add("WKST", weekdayCode(rule.wkst));
  QList<std::pair<QString, QString>> extra = rule.extra;
  std::ranges::stable_sort(extra, {}, &std::pair<QString, QString>::first);
  for (const auto& [name, value] : extra) parts.push_back(name + u'=' + value);
  add("EX", joinSorted(exMinutes));
  add("EXD", joinSorted(exDates));
  return parts.join(u';');
}

// The from time only chooses where scanning begins. The walk can still return occurrences before
// it, so callers must filter, as ScheduleWalk::next and TaskSchedule::hasSlot do.
OccurrenceWalk Recurrence::occurrences(const QDateTime& seriesStart, std::optional<QDateTime> from) const {
  return OccurrenceWalk(*this, seriesStart, std::move(from));
}

// Tests the bare pattern: COUNT, UNTIL and exclusions are not looked at. The index is one period
// low, so the three periods tried are the one before the estimate, the estimated one and the one
// after.
bool Recurrence::matchesAt(const QDateTime& seriesStart, const QDateTime& time) const {
  if (time < seriesStart) return false;
  const int near = _periodIndexNear(seriesStart, time);
  for (int period = std::max(0, near); period <= near + 2; ++period) {
    if (_periodCandidates(seriesStart, period).contains(time)) return true;
  }
  return false;
}

// Gives the number of whole periods between the two times, less one, so that a scan from there
// does not start too late. Every 3 days and 10 days on, 10 / 3 - 1 = 2: scanning starts at day 6
// and goes on to 9 and 12. The result can be -1, which callers raise to 0.
int Recurrence::_periodIndexNear(const QDateTime& seriesStart, const QDateTime& time) const {
  // 64-bit throughout: a rule from another device may carry any INTERVAL,
  // and seven of the largest ones overflow int.
  const QDate s = seriesStart.date();
  const QDate t = time.date();
  const qint64 interval = rule.interval;
  const qint64 days = s.daysTo(t);
  qint64 index = 0;
  if (rule.freq == u"DAILY") {
    index = days / interval - 1;
  } else if (rule.freq == u"WEEKLY") {
    index = days / (7 * interval) - 1;
  } else if (rule.freq == u"MONTHLY") {
    index = ((qint64(t.year()) - s.year()) * 12 + t.month() - s.month()) / interval - 1;
  } else {
    index = (qint64(t.year()) - s.year()) / interval - 1;
  }
  return int(std::clamp<qint64>(index, -1, kMaxPeriodSpan));
}

QList<QDateTime> Recurrence::_periodCandidates(const QDateTime& seriesStart, int period) const {
  // A huge INTERVAL from another device would carry dates beyond the
  // calendar; such periods have no candidates.
  if (qint64(period) * rule.interval > kMaxPeriodSpan) return {};
  // The check above keeps n within a million, so this product and the 7 * n of weekly rules fit in
  // int.
  const int n = period * rule.interval;
  const QDate s = seriesStart.date();
  QList<QDateTime> out;
  if (rule.freq == u"DAILY") {
    // A daily period is a single day, so the BY lists can only keep or reject it; they add no
    // days.
    const QDateTime day = schedule::addDays(seriesStart, n);
    const bool monthOk = rule.byMonth.isEmpty() || rule.byMonth.contains(day.date().month());
    const bool monthDayOk = rule.byMonthDay.isEmpty() || std::ranges::any_of(rule.byMonthDay, [&](int v) {
                              return _monthDayMatches(v, day);
                            });
    const bool weekdayOk =
        rule.byDay.isEmpty() || distinctWeekdays(rule.byDay).contains(day.date().dayOfWeek());
    if (monthOk && monthDayOk && weekdayOk) out.push_back(day);
  } else if (rule.freq == u"WEEKLY") {
    // Steps back to the start of the week that holds the series start, then n weeks on. From a
    // Wednesday (3) that is 2 days back with a Monday week start and (3 - 7 + 7) % 7 = 3 with a
    // Sunday one. Week 0 can therefore hold days before the series start, which nextRaw drops.
    const QDateTime weekStart = schedule::addDays(seriesStart, 7 * n - (s.dayOfWeek() - rule.wkst + 7) % 7);
    const QList<int> weekdays =
        rule.byDay.isEmpty() ? QList<int>{s.dayOfWeek()} : distinctWeekdays(rule.byDay);
    for (int weekday : weekdays) {
      const QDateTime day = schedule::addDays(weekStart, (weekday - rule.wkst + 7) % 7);
      if (rule.byMonth.isEmpty() || rule.byMonth.contains(day.date().month())) out.push_back(day);
    }
  } else if (rule.freq == u"MONTHLY") {
    // Months are counted from 0 so that division carries into the year: November is 10, and 3
    // months on, 13 gives month 13 % 12 + 1 = 2 of the next year.
    const int m = s.month() - 1 + n;
    const int month = m % 12 + 1;
    const int year = s.year() + m / 12;
    if (!rule.byMonth.isEmpty() && !rule.byMonth.contains(month)) return {};
    if (legacy) {
      out.push_back(schedule::_clampedDay(year, month, s.day(), seriesStart));
    } else {
      for (int day : _daysInMonth(year, month, seriesStart))
        out.push_back(atTimeOf(QDate(year, month, day), seriesStart));
    }
  } else {
    const int year = s.year() + n;
    if (legacy) {
      // Like the monthly case, an old-style yearly rule has one candidate per period, built from
      // the series start's own month and day.
      out.push_back(schedule::_clampedDay(year, s.month(), s.day(), seriesStart));
    } else if (rule.byMonth.isEmpty() && !rule.byDay.isEmpty() && rule.byMonthDay.isEmpty()) {
      // With BYDAY alone the ordinals count through the whole year, so 20MO is the twentieth
      // Monday of the year. Once BYMONTH or BYMONTHDAY is present they count within a month,
      // through _daysInMonth.
      for (const RRuleDay& day : rule.byDay) {
        for (QDate date : weekdayDates(QDate(year, 1, 1), QDate(year, 12, 31), day))
          out.push_back(atTimeOf(date, seriesStart));
      }
    } else {
      const QList<int> months = rule.byMonth.isEmpty() ? QList<int>{s.month()} : rule.byMonth;
      for (int month : months) {
        if (month < 1 || month > 12) continue;
        for (int day : _daysInMonth(year, month, seriesStart))
          out.push_back(atTimeOf(QDate(year, month, day), seriesStart));
      }
    }
  }

  // A date beyond the calendar is no candidate.
  out.removeIf([](const QDateTime& candidate) { return !candidate.isValid(); });
  // The lists may name days in any order, while BYSETPOS counts in time order and nextRaw needs
  // rising candidates.
  std::ranges::stable_sort(out);
  if (!rule.bySetPos.isEmpty() && !out.isEmpty()) {
    QList<QDateTime> picks;
    for (int pos : rule.bySetPos) {
      // Positions count from 1, or from the end when negative: with 22 candidates, -1 picks index
      // 21. Zero and positions past either end pick nothing.
      if (pos >= 1 && pos <= out.size()) picks.push_back(out[pos - 1]);
      // Negated in 64 bits because the smallest int has no positive counterpart in int.
      if (pos <= -1 && -qint64(pos) <= out.size()) picks.push_back(out[out.size() + pos]);
    }
    std::ranges::stable_sort(picks);
    out = picks;
  }
  // Entries such as "FR,-1FR" name the same date twice. Only neighbours are compared, so this has
  // to follow the sorting; a repeat left in would use up a place of COUNT.
  const auto [first, last] = std::ranges::unique(out);
  out.erase(first, last);
  return out;
}

QList<int> Recurrence::_daysInMonth(int year, int month, const QDateTime& seriesStart) const {
  const int e = schedule::daysInMonth(year, month);
  QList<int> fromMonthDays;
  for (int v : rule.byMonthDay) {
    // Negative values count from the end: in a 30-day month, -1 becomes -1 + 30 + 1 = 30. A value
    // of 31 is dropped there, and so is 0, which becomes 31.
    const int day = v < 1 ? v + e + 1 : v;
    if (day >= 1 && day <= e) fromMonthDays.push_back(day);
  }
  QList<int> fromWeekdays;
  for (const RRuleDay& day : rule.byDay) {
    for (QDate date : weekdayDates(QDate(year, month, 1), QDate(year, month, e), day))
      fromWeekdays.push_back(date.day());
  }
  QList<int> out;
  if (rule.byMonthDay.isEmpty() && rule.byDay.isEmpty()) {
    // A month too short for the series start's day gives nothing, so a monthly rule starting on
    // the 31st skips April.
    if (seriesStart.date().day() <= e) out.push_back(seriesStart.date().day());
  } else if (rule.byDay.isEmpty()) {
    out = fromMonthDays;
  } else if (rule.byMonthDay.isEmpty()) {
    out = fromWeekdays;
  } else {
    // With both lists given a day must satisfy both: BYDAY=FR with BYMONTHDAY=13 leaves only a
    // Friday the 13th.
    for (int day : fromMonthDays) {
      if (fromWeekdays.contains(day)) out.push_back(day);
    }
  }
  std::ranges::sort(out);
  return out;
}

bool Recurrence::_monthDayMatches(int value, const QDateTime& day) {
  const QDate date = day.date();
  // Counts from the end as _daysInMonth does. Zero becomes one more than the month's length and so
  // matches no day.
  const int wanted = value < 1 ? value + date.daysInMonth() + 1 : value;
  return wanted == date.day();
}

// ---- the walk ----

OccurrenceWalk::OccurrenceWalk(const Recurrence& recurrence, const QDateTime& start,
                               std::optional<QDateTime> from)
    : recurrence_(recurrence), start_(start), from_(std::move(from)) {}

// Exclusions are applied after nextRaw has counted the occurrence, so an excluded one still uses
// up a place: COUNT=5 with one excluded date gives four.
std::optional<QDateTime> OccurrenceWalk::next() {
  while (const auto raw = nextRaw()) {
    if (recurrence_.exMinutes.isEmpty() && recurrence_.exDates.isEmpty()) return raw;
    if (!recurrence_.exMinutes.contains(schedule::minuteKey(*raw)) &&
        !recurrence_.exDates.contains(schedule::dateKey(*raw)))
      return raw;
  }
  return std::nullopt;
}

// Returns the series start itself first, whether or not it fits the pattern, and then the
// candidates after it, one period at a time. Once done_ is set, every further call returns
// nothing.
std::optional<QDateTime> OccurrenceWalk::nextRaw() {
  const RRule& rule = recurrence_.rule;
  if (done_) return std::nullopt;
  if (!started_) {
    started_ = true;
    if (!rule.withinUntil(start_)) {
      done_ = true;
      return std::nullopt;
    }
    // A walk from a late time skips the periods before it; one with COUNT
    // starts at the series start, since every occurrence uses up a place.
    if (from_ && !rule.count) period_ = std::max(0, recurrence_._periodIndexNear(start_, *from_));
    // Set before the start is returned, so a COUNT of 1 or less gives the start and nothing more.
    if (rule.count && *rule.count <= 1) done_ = true;
    if (!from_ || start_ >= *from_ || rule.count) {
      produced_ = 1;
      return start_;
    }
  }
  const int maxPeriods = rule.freq == u"DAILY"     ? kMaxDailyPeriods
                         : rule.freq == u"WEEKLY"  ? kMaxWeeklyPeriods
                         : rule.freq == u"MONTHLY" ? kMaxMonthlyPeriods
                                                   : kMaxYearlyPeriods;
  while (!done_) {
    while (next_ < candidates_.size()) {
      const QDateTime candidate = candidates_[next_++];
      // The first period can contain the start itself, already dealt with above, and days before
      // it.
      if (candidate <= start_) continue;
      // Candidates come in rising order, so the first one past UNTIL ends the walk rather than
      // just being skipped.
      if (!rule.withinUntil(candidate)) {
        done_ = true;
        return std::nullopt;
      }
      ++produced_;
      // The start was number 1, so with COUNT=3 the second candidate makes produced_ 3. It is
      // still returned, and the next call finds done_ set.
      if (rule.count && produced_ >= *rule.count) done_ = true;
      return candidate;
    }
    // Counts the periods scanned by this walk, not those since the series start, so a walk that
    // begins late still has its full allowance.
    if (scanned_ >= maxPeriods) {
      done_ = true;
      break;
    }
    candidates_ = recurrence_._periodCandidates(start_, period_++);
    ++scanned_;
    next_ = 0;
    emptyRun_ = candidates_.isEmpty() ? emptyRun_ + 1 : 0;
    if (emptyRun_ > kMaxEmptyRun) done_ = true;
  }
  return std::nullopt;
}

namespace schedule {

// Text without a readable rule, "once" included, gives an empty string.
QString canonicalRepeat(const QString& repeat, const QDateTime& due) {
  const auto recurrence = Recurrence::parse(repeat);
  return recurrence ? recurrence->canonical(due) : QString();
}

}  // namespace schedule
