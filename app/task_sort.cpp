/*
 * Compares rows by order, then by id text, so rows with different ids never tie.
 */
#include "task_sort.h"

#include "platform/total_order.h"

namespace task_sort {

int manualOrderCmp(QStringView idA, QStringView idB, double orderA, double orderB) {
  if (const int byOrder = total_order::cmp(orderA, orderB)) return byOrder;
  return idA.compare(idB, Qt::CaseSensitive);
}

}  // namespace task_sort
