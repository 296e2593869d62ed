// The "reminder" field: comma-separated tokens such as 0,15,e15,1440, or "-".
#include <QtCore/QHashFunctions>
#include <algorithm>

#include "tasks/schedule.h"

QString ReminderSpec::token() const {
  return (email ? QStringLiteral("e") : QString()) + QString::number(minutes);
}

size_t qHash(const ReminderSpec& reminder, size_t seed) {
  return qHashMulti(seed, reminder.minutes, reminder.email);
}

namespace schedule {

// Empty items, "-" and items that readInt cannot read are dropped, so a missing field and an
// explicit "-" both give an empty list; remindersExplicitNone tells the two apart. For example,
// "E15, 0,15,15" gives 0, 15, e15.
QList<ReminderSpec> parseReminders(const std::optional<QString>& text) {
  QList<ReminderSpec> out;
  for (const QString& raw : text.value_or(QString()).split(u',')) {
    QString item = raw.trimmed().toLower();
    if (item.isEmpty() || item == u"-") continue;
    const bool email = item.startsWith(u'e');
    // A leading "p" is accepted and dropped, so "p15" and "15" are the same reminder.
    if (email || item.startsWith(u'p')) item.remove(0, 1);
    const auto minutes = readInt(item);
    if (!minutes) continue;
    const ReminderSpec reminder{*minutes, email};
    if (!out.contains(reminder)) out.push_back(reminder);
  }
  std::ranges::sort(out, {}, [](const ReminderSpec& r) { return std::pair(r.minutes, r.email); });
  return out;
}

bool remindersExplicitNone(const std::optional<QString>& text) {
  return text.value_or(QString()).trimmed() == u"-";
}

QString formatReminders(const QList<ReminderSpec>& reminders, bool explicitNone) {
  if (reminders.isEmpty()) return explicitNone ? QStringLiteral("-") : QString();
  QStringList tokens;
  for (const ReminderSpec& reminder : reminders) tokens.push_back(reminder.token());
  QStringList written;
  // Going back through parseReminders sorts the tokens and drops duplicates, so the same reminders
  // in another order are written as the same text.
  for (const ReminderSpec& reminder : parseReminders(tokens.join(u','))) written.push_back(reminder.token());
  return written.join(u',');
}

}  // namespace schedule
