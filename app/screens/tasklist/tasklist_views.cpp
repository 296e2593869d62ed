// The column sort over the rows with the frozen order during an edit and the
// pins of rows added under it, and where a new row goes.
#include <algorithm>
#include <ranges>

#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"

namespace {

qsizetype indexIn(const QList<TaskRow>& rows, const QString& id) {
  const auto it = std::ranges::find(rows, id, &TaskRow::id);
  return it == rows.end() ? -1 : qsizetype(it - rows.begin());
}

}  // namespace

std::optional<ColumnSort> TaskListScreenState::_activeSort() const { return model_.sort().active(); }

bool TaskListScreenState::_sortedByColumn() const { return model_.sort().byColumn(); }

// ---- frozen order and sort pins ----

void TaskListScreenState::_freezeSortedOrder(const QString& rowId) {
  if (!_sortedByColumn() || !model_.rows().findQuery().isEmpty()) return;
  model_.pins().freeze(model_.rows().open().shown, rowId);
}

void TaskListScreenState::_scheduleSortPinSettle() {
  if (!model_.pins().holding()) return;
  if (!_pinSettleTimer) {
    _pinSettleTimer = std::make_unique<Timer>([this] {
      if (!_mounted || !model_.pins().holding()) return;
      const bool idle = !view_.idleForPins || view_.idleForPins();
      if (!active_.editLocked() && idle) {
        _releaseSortPins();
      } else {
        _pinSettleTimer->start(kPinSettleMs);
      }
    });
  }
  _pinSettleTimer->start(kPinSettleMs);
}

void TaskListScreenState::_releaseSortPins() {
  const QStringList follow = model_.pins().release();
  QHash<QString, qsizetype> before;
  for (const QString& id : follow) before.insert(id, indexIn(model_.rows().open().shown, id));
  model_.rows().deriveOpen();
  model_.rebuild();
  for (qsizetype i = follow.size() - 1; i >= 0; --i) {
    const qsizetype now = indexIn(model_.rows().open().shown, follow[i]);
    if (now < 0 || now == before.value(follow[i])) continue;
    active_.set(follow[i]);
    _orderLockToast(QStringLiteral("Moved into the ") + _sortLabel() + QStringLiteral(" order"));
    return;
  }
}

void TaskListScreenState::_orderLockToast(const QString& text) {
  if (view_.hideNotice) view_.hideNotice();
  TaskNotice shown;
  shown.text = text;
  shown.durationMs = kOrderNoticeMs;
  notice(shown);
}

QString TaskListScreenState::_colLabel(const QString& key) const {
  const ColDef* col = model_.columns().byKey(key);
  return col ? col->label : key;
}

QString TaskListScreenState::_sortLabel() const {
  if (!model_.sort().column()) return model_.sort().mode();
  const QString label = _colLabel(model_.sort().column()->key);
  return label.isEmpty() ? QStringLiteral("that column") : u'"' + label + u'"';
}

// ---- where a new row goes ----

std::optional<QString> TaskListScreenState::_addAnchorRow() const {
  if (active_.editingRow()) return active_.editingRow();
  return active_.row();
}

void TaskListScreenState::_onHeaderSort(const QString& key) {
  model_.pins().clear();
  _pinSettleTimer.reset();
  model_.sort().cycle(key);
  model_.rebuild();
  uncaught::launch(_saveSettings());
}
