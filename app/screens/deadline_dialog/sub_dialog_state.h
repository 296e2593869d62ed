#pragma once
// The model halves of the schedule dialog's three small dialogs: the custom
// recurrence editor, the custom notification and the time-zone list.
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "tasks/schedule.h"

class CustomRecurrenceState {
 public:
  CustomRecurrenceState(const QString& repeat, const QDateTime& start);

  // Menu values and texts of the unit drop-down ("day" or "days" by the interval).
  QList<std::pair<QString, QString>> unitItems() const;
  // Values and texts of the monthly choices the start allows.
  QList<std::pair<QString, QString>> monthlyItems() const;
  void setInterval(int interval);
  void setCount(int count);
  void setUntil(QDate until);
  // Adds a weekday, or removes it unless it is the only one left.
  void toggleWeekday(int weekday);
  QString countWord() const {
    return _count == 1 ? QStringLiteral("occurrence") : QStringLiteral("occurrences");
  }
  // The repeat text of "Done".
  QString done() const;

  QDateTime start;
  QString _freq;
  int _interval = 1;
  QSet<int> _weekdays;
  QString _monthly;
  QString _ends;
  QDate _until;
  int _count = 13;

  static constexpr int kMaxInterval = 99;
  static constexpr int kMaxCount = 999;
};

class CustomReminderState {
 public:
  CustomReminderState(const std::optional<ReminderSpec>& initial, bool allDayForm, bool emailChoice);

  QStringList _units() const;
  // The unit's radio text: the first with " before".
  QString unitText(int index) const;
  std::optional<ReminderSpec> _result() const;
  // "Up to 4 weeks before" while a typed amount is too large.
  QString error() const;

  bool allDayForm = false;
  bool emailChoice = false;
  QString _amount;
  QString _unit;
  int _atMinute = 540;
  bool _email = false;
};

namespace time_zone_list {

struct Row {
  QString value;  // empty for the device zone
  QString title;
  QString subtitle;
  bool current = false;
};

// The picker's rows for a search text: the device row first for an empty
// query, then at most 200 matching zones in their order.
QList<Row> rows(const QStringList& zones, const QString& search, const QString& currentZone);

}  // namespace time_zone_list
