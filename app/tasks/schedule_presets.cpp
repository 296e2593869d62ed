// The repeat choices of the schedule editor, the description of any repeat
// and the repeat built from the custom-repeat choices.
#include <algorithm>

#include "base/clock.h"
#include "tasks/schedule.h"

namespace {

// Monday comes first to match QDate::dayOfWeek, which counts from 1 for Monday to 7 for Sunday;
// the name functions below subtract 1.
const QStringList kWeekdays = {QStringLiteral("Monday"),    QStringLiteral("Tuesday"),
                               QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                               QStringLiteral("Friday"),    QStringLiteral("Saturday"),
                               QStringLiteral("Sunday")};
const QStringList kShortWeekdays = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                    QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                    QStringLiteral("Sun")};
const QStringList kMonths = {
    QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
    QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
    QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
    QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
const QStringList kShortMonths = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                  QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                  QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                  QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};

// "Weekly" for an interval of 1, else "Every 2 weeks".
QString everyHead(int interval, const QString& single, const QString& unit) {
  if (interval == 1) return single;
  return QStringLiteral("Every %1 ").arg(interval) + schedule::_plural(interval, unit);
}

// Names the rule's weekdays from Monday on, or the due's weekday when the rule lists none.
QString describeWeekly(const RRule& rule, const QDate& due) {
  const QString head = everyHead(rule.interval, QStringLiteral("Weekly"), QStringLiteral("week"));
  QList<int> days;
  for (const RRuleDay& day : rule.byDay) {
    // Repeated weekdays are dropped so that the size test below counts different days.
    if (!days.contains(day.weekday)) days.push_back(day.weekday);
  }
  if (days.isEmpty()) days = {due.dayOfWeek()};
  std::ranges::sort(days);
  if (days.size() == 7) return head + QStringLiteral(" on every day");
  QStringList names;
  for (int day : days) names.push_back(schedule::shortWeekdayName(day));
  return head + QStringLiteral(" on ") + names.join(QStringLiteral(", "));
}

// Weekdays take precedence over month days, and the first weekday entry alone is described.
QString describeMonthly(const RRule& rule, const QDate& due) {
  const QString head = everyHead(rule.interval, QStringLiteral("Monthly"), QStringLiteral("month"));
  if (!rule.byDay.isEmpty()) {
    const RRuleDay& first = rule.byDay.first();
    const QString ordinal = schedule::ordinalWord(first.ordinal);
    const QString weekday = schedule::weekdayName(first.weekday);
    // An ordinal of 2 with Tuesday gives "on the second Tuesday". An ordinal of 0 has no word and
    // falls through to "on Tuesdays".
    if (!ordinal.isEmpty()) return head + QStringLiteral(" on the ") + ordinal + u' ' + weekday;
    return head + QStringLiteral(" on ") + weekday + u's';
  }
  const QList<int> days = rule.byMonthDay.isEmpty() ? QList<int>{due.day()} : rule.byMonthDay;
  // In a rule, -1 counts from the end of the month, so on its own it gets words instead of a
  // number.
  if (days == QList<int>{-1}) return head + QStringLiteral(" on the last day");
  QStringList numbers;
  for (int day : days) numbers.push_back(QString::number(day));
  return head + QStringLiteral(" on day ") + numbers.join(QStringLiteral(", "));
}

// Month and day each fall back to the due separately, so a rule that sets just the month still
// gets a day.
QString describeYearly(const RRule& rule, const QDate& due) {
  const QString head = everyHead(rule.interval, QStringLiteral("Annually"), QStringLiteral("year"));
  const int month = rule.byMonth.isEmpty() ? due.month() : rule.byMonth.first();
  const int day = rule.byMonthDay.isEmpty() ? due.day() : rule.byMonthDay.first();
  return head + QStringLiteral(" on ") + schedule::monthName(month) + u' ' + QString::number(day);
}

// A count wins over an end date. The result begins with a comma because it is appended to a
// finished description, and it is empty for an endless rule.
QString describeEnding(const RRule& rule) {
  if (rule.count)
    return QStringLiteral(", %1 ").arg(*rule.count) +
           (*rule.count == 1 ? QStringLiteral("time") : QStringLiteral("times"));
  if (!rule.until) return {};
  const QDate until = rule.until->date();
  QString out = QStringLiteral(", ending %1 ").arg(until.day()) + schedule::shortMonthName(until.month());
  if (until.year() != Clock::now().date().year()) out += u' ' + QString::number(until.year());
  return out;
}

}  // namespace

namespace schedule {

// The empty result for other numbers matters: describeMonthly uses it to tell a plain weekday from
// a numbered one.
QString ordinalWord(int ordinal) {
  switch (ordinal) {
    case 1:
      return QStringLiteral("first");
    case 2:
      return QStringLiteral("second");
    case 3:
      return QStringLiteral("third");
    case 4:
      return QStringLiteral("fourth");
    case -1:
      return QStringLiteral("last");
    default:
      return {};
  }
}

// QList::value returns an empty string outside the list, so weekday 0, which QDate gives for an
// invalid date, yields no name instead of a failed access.
QString weekdayName(int weekday) { return kWeekdays.value(weekday - 1); }
QString shortWeekdayName(int weekday) { return kShortWeekdays.value(weekday - 1); }
QString monthName(int month) { return kMonths.value(month - 1); }
QString shortMonthName(int month) { return kShortMonths.value(month - 1); }

// Takes the singular and adds the "s", the reverse of _unit in the schedule labels, which takes
// the plural.
QString _plural(int n, const QString& word) { return n == 1 ? word : word + u's'; }

// Days 1 to 7 hold the first of each weekday, 8 to 14 the second, and so on: day 17 gives (17 - 1)
// / 7 = 2, hence the third. Days 29 to 31 give -1, "last", because not every month has a fifth.
int nthWeekdayOfMonth(const QDateTime& date) {
  const int index = (date.date().day() - 1) / 7;
  return index < 4 ? index + 1 : -1;
}

// True when the same weekday a week later falls outside the month: in a month of 30 days this
// holds from the 24th on.
bool isLastWeekdayOfMonth(const QDateTime& date) { return date.date().daysInMonth() < date.date().day() + 7; }

// Builds the choices for one due date, so labels and rules change with it. The ids are matched by
// name in describeRepeat and must stay in step with it.
QList<RepeatPreset> repeatPresets(const QDateTime& due) {
  const QDate date = due.date();
  const QString weekday = weekdayName(date.dayOfWeek());
  // The ordinal 0 asks for the bare weekday code, since the monthly rules below put their own
  // number in front.
  const QString code = RRule::_dayCode({0, date.dayOfWeek()});
  const int nth = nthWeekdayOfMonth(due);
  QList<RepeatPreset> out{
      {QStringLiteral("none"), QStringLiteral("Does not repeat"), QString()},
      {QStringLiteral("daily"), QStringLiteral("Daily"), QStringLiteral("daily")},
      {QStringLiteral("weekly"), QStringLiteral("Weekly on ") + weekday, QStringLiteral("weekly")},
      {QStringLiteral("monthlyNth"), QStringLiteral("Monthly on the ") + ordinalWord(nth) + u' ' + weekday,
       QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=") + QString::number(nth) + code},
  };
  // Friday 28 March 2025 is both the fourth and the last Friday, so both choices are offered. From
  // day 29 on, nth is already -1 and the entry above is the "last" choice, so a second one would
  // repeat it.
  if (nth == 4 && isLastWeekdayOfMonth(due))
    out.push_back({QStringLiteral("monthlyLast"), QStringLiteral("Monthly on the last ") + weekday,
                   QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=-1") + code});
  out.push_back({QStringLiteral("monthlyDay"), QStringLiteral("Monthly on day %1").arg(date.day()),
                 QStringLiteral("monthly")});
  out.push_back(
      {QStringLiteral("yearly"),
       QStringLiteral("Annually on ") + monthName(date.month()) + QStringLiteral(" %1").arg(date.day()),
       QStringLiteral("yearly")});
  out.push_back({QStringLiteral("weekdays"), QStringLiteral("Every weekday (Monday to Friday)"),
                 QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR")});
  return out;
}

// Compares canonical forms, so different spellings of one repeat find the same preset. The
// canonical form depends on the due, and therefore both sides are given the same one.
QString repeatPresetId(const QString& repeat, const QDateTime& due) {
  const QString canonical = canonicalRepeat(repeat, due);
  if (canonical.isEmpty()) return QStringLiteral("none");
  for (const RepeatPreset& preset : repeatPresets(due)) {
    // The "none" preset has an empty rule and was dealt with above. The first match wins, so the
    // order of the presets counts.
    if (!preset.rule.isEmpty() && canonicalRepeat(preset.rule, due) == canonical) return preset.id;
  }
  return QStringLiteral("custom");
}

// Uses a preset's label where the repeat matches one and otherwise words the rule by its
// frequency. A repeat that does not parse gives an empty text.
QString describeRepeat(const QString& repeat, const QDateTime& due) {
  const auto recurrence = Recurrence::parse(repeat);
  if (!recurrence) return {};
  const RRule& rule = recurrence->rule;
  // The ending is removed before the comparison, because the presets are endless: a daily rule
  // with a count of 5 still matches "Daily", and describeEnding then adds ", 5 times" from the
  // untouched rule.
  const RRule endless = rule.copyWith(
      {.count = [] { return std::optional<int>(); }, .until = [] { return std::optional<QDateTime>(); }});
  const QString id = repeatPresetId((QStringList{endless.toText()} + recurrence->lines).join(u'\n'), due);
  QString text;
  if (id == u"weekdays") {
    // Shorter than the preset's own label, which adds the days in brackets.
    text = QStringLiteral("Every weekday");
  } else if (id != u"custom" && id != u"none") {
    const QList<RepeatPreset> presets = repeatPresets(due);
    // The id was found in the list for this same due, so the search meets it again and the
    // iterator can be read.
    text = std::ranges::find(presets, id, &RepeatPreset::id)->label;
  } else if (rule.freq == u"DAILY") {
    text = everyHead(rule.interval, QStringLiteral("Daily"), QStringLiteral("day"));
  } else if (rule.freq == u"WEEKLY") {
    text = describeWeekly(rule, due.date());
  } else if (rule.freq == u"MONTHLY") {
    text = describeMonthly(rule, due.date());
  } else {
    text = describeYearly(rule, due.date());
  }
  return text + describeEnding(rule);
}

// Turns the editor's choices into a rule and returns the short word for it where one means the
// same. The weekdays matter for weekly rules and the monthly mode for monthly ones; with any other
// mode a monthly rule names no day, which leaves it to the date.
QString buildRepeat(std::optional<int> count, const QString& freq, int interval, const QString& monthlyMode,
                    const QDateTime& due, const std::optional<QDateTime>& endDate,
                    const QList<int>& weekdays) {
  const int dueWeekday = due.date().dayOfWeek();
  RRule rule;
  rule.freq = freq;
  // An interval below 1 is raised to 1.
  rule.interval = std::max(1, interval);
  if (freq == u"WEEKLY") {
    QList<int> days = weekdays;
    std::ranges::sort(days);
    days.erase(std::unique(days.begin(), days.end()), days.end());
    // With no weekday chosen, the due's own is used, so a weekly rule built here names at least
    // one day.
    if (days.isEmpty()) days = {dueWeekday};
    for (int day : days) rule.byDay.push_back({0, day});
  } else if (freq == u"MONTHLY" && monthlyMode == u"nth") {
    // For a due on day 29 to 31 this number is -1, so "nth" then gives the same rule as "last".
    rule.byDay = {{nthWeekdayOfMonth(due), dueWeekday}};
  } else if (freq == u"MONTHLY" && monthlyMode == u"last") {
    rule.byDay = {{-1, dueWeekday}};
  }
  rule.count = count;
  // The time of day of the end date is dropped.
  if (endDate) rule.until = localDateTime(endDate->date());
  const QString text = rule.toText();
  const QString canonical = canonicalRepeat(text, due);
  // A weekly rule with interval 1, no ending and just the due's weekday comes back as "weekly". A
  // rule that equals none of the four words keeps its full text.
  for (const char* word : {"daily", "weekly", "monthly", "yearly"}) {
    if (canonicalRepeat(QLatin1String(word), due) == canonical) return QLatin1String(word);
  }
  return text;
}

}  // namespace schedule
