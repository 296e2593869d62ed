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

std::optional<ColumnSort> TaskListScreenState::_activeSort() const { return sort_.active(); }

bool TaskListScreenState::_sortedByColumn() const { return sort_.byColumn(); }

// ---- frozen order and sort pins ----

void TaskListScreenState::_freezeSortedOrder(const QString& rowId) {
  if (!_sortedByColumn() || !rows_.findQuery().isEmpty()) return;
  pins_.freeze(rows_.open().shown, rowId);
}

void TaskListScreenState::_scheduleSortPinSettle() {
  if (!pins_.holding()) return;
  if (!_pinSettleTimer) {
    _pinSettleTimer = std::make_unique<Timer>([this] {
      if (!_mounted || !pins_.holding()) return;
      const bool idle = !view_.idleForPins || view_.idleForPins();
      if (!_editLock && idle) {
        _releaseSortPins();
      } else {
        _pinSettleTimer->start(kPinSettleMs);
      }
    });
  }
  _pinSettleTimer->start(kPinSettleMs);
}

void TaskListScreenState::_releaseSortPins() {
  const QStringList follow = pins_.release();
  QHash<QString, qsizetype> before;
  for (const QString& id : follow) before.insert(id, indexIn(rows_.open().shown, id));
  rows_.deriveOpen();
  rebuild();
  for (qsizetype i = follow.size() - 1; i >= 0; --i) {
    const qsizetype now = indexIn(rows_.open().shown, follow[i]);
    if (now < 0 || now == before.value(follow[i])) continue;
    _setActiveRow(follow[i]);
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
  const auto it = std::ranges::find(_cols, key, &ColDef::key);
  return it == _cols.end() ? key : it->label;
}

QString TaskListScreenState::_sortLabel() const {
  if (!sort_.column()) return sort_.mode();
  const QString label = _colLabel(sort_.column()->key);
  return label.isEmpty() ? QStringLiteral("that column") : u'"' + label + u'"';
}

// ---- where a new row goes ----

std::optional<QString> TaskListScreenState::_addAnchorRow() const {
  if (_editingRow) return _editingRow;
  return _activeRowN.value();
}

void TaskListScreenState::_onHeaderSort(const QString& key) {
  pins_.clear();
  _pinSettleTimer.reset();
  sort_.cycle(key);
  rebuild();
  uncaught::launch(_saveSettings());
}
