#pragma once
// What a text cell offers while it is typed in: the values other tasks hold in the same column.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "screens/tasklist/model/task_rows.h"
#include "tasks/task_store.h"

namespace column_suggestions {

constexpr int kMost = 6;

// The one-line values of a column in every row but one, trimmed, each once, in the order of their
// letters without regard to case (list order among equals), for lookups by what is typed.
class ColumnValues {
 public:
  ColumnValues(const QList<TaskRow>& rows, const QString& key, const QString& taskId);
  // The values that start with the typed text (trimmed, any case) without being it; at most kMost.
  // Nothing for an empty text.
  QStringList startingWith(const QString& typed) const;

 private:
  struct Value {
    QString folded;
    QString text;
  };
  std::vector<Value> values_;
};

// The suggestions of one cell, its column's values kept from keystroke to keystroke while no other
// row changes: a keystroke in a long list looks them up instead of reading every row.
class CellSuggestions {
 public:
  CellSuggestions(QString key, QString taskId) : key_(std::move(key)), taskId_(std::move(taskId)) {}
  QStringList of(const TaskRows& rows, const QString& typed);

 private:
  QString key_;
  QString taskId_;
  std::optional<ColumnValues> values_;
  quint64 revision_ = 0;
};

}  // namespace column_suggestions
