#pragma once
// The rows a closed task list held, freed in idle time a slice at a time: freeing thousands of rows,
// each with its map of fields, takes milliseconds that whatever opens next need not wait for.
#include <QtCore/QList>
#include <vector>

#include "tasks/task_sort.h"

namespace rows_release {

// Rows freed per slice: a slice stays well under a frame.
constexpr qsizetype kSliceRows = 500;

// Takes the lists and frees them, the last one first, once the UI is idle, kSliceRows rows per turn of
// the event loop; without an application, at once.
void freeWhenIdle(std::vector<QList<TaskRow>> lists);

// The rows waiting to be freed.
qsizetype pendingRows();

// Frees the rows waiting at once and forgets the slice asked for.
void resetForTests();

}  // namespace rows_release
