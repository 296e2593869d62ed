#include "screens/tasklist/model/column_suggestions.h"

#include <QSet>
#include <algorithm>

namespace column_suggestions {

QStringList of(const QList<TaskRow>& rows, const QString& key, const QString& taskId, const QString& typed) {
  const QString query = typed.trimmed().toLower();
  if (query.isEmpty()) return {};
  QStringList found;
  QSet<QString> seen;
  for (const TaskRow& row : rows) {
    if (row.id == taskId) continue;
    const QString value = row.fields.value(key).trimmed();
    if (value.isEmpty() || value.contains(u'\n') || value.compare(query, Qt::CaseInsensitive) == 0) continue;
    if (!value.toLower().startsWith(query) || seen.contains(value)) continue;
    seen.insert(value);
    found.push_back(value);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
  return found.mid(0, kMost);
}

}  // namespace column_suggestions
