#include "screens/tasklist/rows_release.h"

#include <QCoreApplication>
#include <algorithm>

#include "base/service_resets.h"
#include "ui/ui_idle.h"

namespace rows_release {

namespace {

struct Releases {
  std::vector<QList<TaskRow>> lists;
  bool asked = false;  // a slice waits for idle time
  int generation = 0;  // a reset drops the slice asked for before it
};

Releases& releases() {
  static Releases r;
  return r;
}

void askForSlice();

void slice(int generation) {
  Releases& r = releases();
  if (generation != r.generation) return;
  r.asked = false;
  qsizetype budget = kSliceRows;
  while (budget > 0 && !r.lists.empty()) {
    QList<TaskRow>& last = r.lists.back();
    // A list still shared elsewhere frees no row here: only this hold on it goes.
    if (!last.isDetached() || last.size() <= budget) {
      if (last.isDetached()) budget -= last.size();
      r.lists.pop_back();
      continue;
    }
    last.resize(last.size() - budget);
    budget = 0;
  }
  if (r.lists.empty()) return;
  // The next slice on a later turn of the event loop, so that one idle moment frees one slice.
  QMetaObject::invokeMethod(
      qApp,
      [generation] {
        if (generation == releases().generation) askForSlice();
      },
      Qt::QueuedConnection);
}

void askForSlice() {
  Releases& r = releases();
  if (r.asked) return;
  r.asked = true;
  const int generation = r.generation;
  UiIdle::run([generation] { slice(generation); });
}

}  // namespace

void freeWhenIdle(std::vector<QList<TaskRow>> lists) {
  if (!QCoreApplication::instance()) return;
  Releases& r = releases();
  for (QList<TaskRow>& list : lists)
    if (!list.isEmpty()) r.lists.push_back(std::move(list));
  if (!r.lists.empty()) askForSlice();
}

qsizetype pendingRows() {
  qsizetype rows = 0;
  for (const QList<TaskRow>& list : releases().lists) rows += list.size();
  return rows;
}

void resetForTests() {
  Releases& r = releases();
  ++r.generation;
  r.asked = false;
  r.lists.clear();
}

}  // namespace rows_release

namespace {
[[maybe_unused]] const bool joinedRowsReleaseResets =
    ServiceResets::join("rows_release", &rows_release::resetForTests);
}  // namespace
