#pragma once
// What a text cell offers while it is typed in: the values other tasks hold in the same column.
#include <QList>
#include <QString>
#include <QStringList>

#include "tasks/task_store.h"

namespace column_suggestions {

constexpr int kMost = 6;

// The one-line values of the column in the other rows that start with the typed text (trimmed, any
// case) without being it, each once, sorted without regard to case; at most kMost. Nothing for an empty
// text.
QStringList of(const QList<TaskRow>& rows, const QString& key, const QString& taskId, const QString& typed);

}  // namespace column_suggestions
