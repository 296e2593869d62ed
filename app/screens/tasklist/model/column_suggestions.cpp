/*
 * Collects a column's distinct values, sorted by their lower-cased form, and finds those with a
 * typed prefix by binary search. CellSuggestions rebuilds the collection only when another row has
 * changed.
 */
#include "screens/tasklist/model/column_suggestions.h"

#include <QSet>
#include <algorithm>

namespace column_suggestions {

ColumnValues::ColumnValues(const QList<TaskRow>& rows, const QString& key, const QString& taskId) {
  QSet<QString> seen;
  for (const TaskRow& row : rows) {
    if (row.id == taskId) continue;
    const auto field = row.fields.constFind(key);
    if (field == row.fields.cend()) continue;
    const QString text = field->trimmed();
    // Duplicates are told apart by exact text, so "Berlin" and "berlin" both stay.
    if (text.isEmpty() || text.contains(u'\n') || seen.contains(text)) continue;
    seen.insert(text);
    values_.push_back({text.toLower(), text});
  }
  std::ranges::stable_sort(values_, {}, &Value::folded);
}

QStringList ColumnValues::startingWith(const QString& typed) const {
  const QString query = typed.trimmed().toLower();
  if (query.isEmpty()) return {};
  QStringList found;
  // Values sharing a prefix lie side by side in this order, so the walk can stop at the first
  // mismatch.
  auto it = std::ranges::lower_bound(values_, query, {}, &Value::folded);
  for (; it != values_.end() && it->folded.startsWith(query) && found.size() < kMost; ++it)
    if (it->folded.size() != query.size()) found.push_back(it->text);
  return found;
}

QStringList CellSuggestions::of(const TaskRows& rows, const QString& typed) {
  // The cell's own row is ignored, so typing in it does not force a rebuild.
  if (!values_ || !rows.othersUnchangedSince(revision_, taskId_)) {
    values_.emplace(rows.all(), key_, taskId_);
    revision_ = rows.revision();
  }
  return values_->startingWith(typed);
}

}  // namespace column_suggestions
