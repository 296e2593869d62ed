/*
 * Names the dialog's sections and searches its answer's ordered pairs linearly by key.
 */
#include "tasks/deadline_result.h"

#include <algorithm>

QString toText(DeadlineFocus focus) {
  switch (focus) {
    case DeadlineFocus::when:
      return QStringLiteral("DeadlineFocus.when");
    case DeadlineFocus::repeat:
      return QStringLiteral("DeadlineFocus.repeat");
    case DeadlineFocus::reminders:
      return QStringLiteral("DeadlineFocus.reminders");
  }
  return {};
}

bool DeadlineResult::has(const QString& key) const {
  return std::ranges::any_of(fields, [&](const auto& field) { return field.first == key; });
}

// The first match wins. A field stored as empty text looks absent here; has() tells the two apart.
QString DeadlineResult::value(const QString& key) const {
  for (const auto& [name, text] : fields)
    if (name == key) return text;
  return {};
}
