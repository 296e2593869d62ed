#pragma once
// Manual order of task rows, the order every list of tasks is shown in.
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringView>

// One task as the repository loads it.
struct TaskRow {
  QString id;  // creation time in microseconds, decimal
  bool completed = false;
  QHash<QString, QString> fields;
  double order = 0;  // smaller first
};

namespace task_sort {

// Orders ascending in their total order, equal orders by id text (code unit
// by code unit, a prefix first). Negative, zero or positive.
int manualOrderCmp(QStringView idA, QStringView idB, double orderA, double orderB);

}  // namespace task_sort
