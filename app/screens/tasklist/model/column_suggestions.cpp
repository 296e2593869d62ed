#include "screens/tasklist/model/column_suggestions.h"

#include <QSet>
#include <algorithm>

namespace column_suggestions {

QStringList of(const QList<TaskRow>& rows, const QString& key, const QString& taskId, const QString& typed) {
  const QString query = typed.trimmed();
  if (query.isEmpty()) return {};
  QStringList found;
  QSet<QString> seen;
  // Runs at every keystroke over every row: the test of a value allocates nothing.
  for (const TaskRow& row : rows) {
    if (row.id == taskId) continue;
    const auto field = row.fields.constFind(key);
    if (field == row.fields.cend()) continue;
    const QStringView value = QStringView(*field).trimmed();
    if (!value.startsWith(query, Qt::CaseInsensitive) || value.size() == query.size()) continue;
    const QString match = value.toString();
    if (match.contains(u'\n') || seen.contains(match)) continue;
    seen.insert(match);
    found.push_back(match);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
  return found.mid(0, kMost);
}

}  // namespace column_suggestions
