// The sort pins' settle.
#include "screens/tasklist/pin_settle.h"

#include <QtCore/QHash>
#include <algorithm>

#include "base/uncaught.h"

namespace {

qsizetype indexIn(const QList<TaskRow>& rows, const QString& id) {
  const auto it = std::ranges::find(rows, id, &TaskRow::id);
  return it == rows.end() ? -1 : qsizetype(it - rows.begin());
}

}  // namespace

PinSettle::PinSettle(TaskListModel& model, ActiveRow& active, Steps steps)
    : model_(model), active_(active), steps_(std::move(steps)) {}

void PinSettle::freeze(const QString& rowId) {
  // Without a column sort, or while a find text is set, nothing is pinned.
  if (!model_.sort().byColumn() || !model_.rows().findQuery().isEmpty()) return;
  model_.pins().freeze(model_.rows().open().shown, rowId);
}

void PinSettle::settleSoon() {
  if (!model_.pins().holding()) return;
  if (!timer_) {
    timer_ = std::make_unique<Timer>([this] {
      // The pins or the open list may have gone during the wait, so both are checked again.
      if (!model_.open() || !model_.pins().holding()) return;
      const bool idle = !steps_.idle || steps_.idle();
      if (!active_.editLocked() && idle) {
        release();
      } else {
        timer_->start(kSettleMs);
      }
    });
  }
  timer_->start(kSettleMs);
}

void PinSettle::release() {
  const QStringList follow = model_.pins().release();
  QHash<QString, qsizetype> before;
  // The places are noted before deriveOpen() makes the new order, as there would be nothing to
  // compare with afterwards.
  for (const QString& id : follow) before.insert(id, indexIn(model_.rows().open().shown, id));
  model_.rows().deriveOpen();
  model_.rebuild();
  // The search runs from the last id back and stops at the first row that is still shown at
  // another index, so at most one row is followed.
  for (qsizetype i = follow.size() - 1; i >= 0; --i) {
    const qsizetype now = indexIn(model_.rows().open().shown, follow[i]);
    if (now < 0 || now == before.value(follow[i])) continue;
    active_.set(follow[i]);
    if (steps_.moved) steps_.moved(follow[i]);
    return;
  }
}

void PinSettle::sortBy(const QString& key) {
  model_.pins().clear();
  // Dropping the timer keeps a waiting settle from running under the new sort.
  cancel();
  model_.sort().cycle(key);
  model_.rebuild();
  uncaught::launch(model_.saveSettings());
}
