// The two row views of a task list (open rows with each sub-task under its
// parent, and the completed section), the column sort with the frozen order
// during an edit and the pins of rows added under it, and where a new row goes.
#include <algorithm>
#include <ranges>

#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"

namespace {

const QString kViewCompletedDate = QStringLiteral("completed_date");

// Fields that find leaves out besides every key ending in "_styles".
const QSet<QString> kUnsearched = {
    QStringLiteral("dur"),   QStringLiteral("allDay"), QStringLiteral("rstart"), QStringLiteral("rexc"),
    QStringLiteral("rdone"), QStringLiteral("gcal"),   QStringLiteral("gcalOn"), QStringLiteral("gcalX"),
    QStringLiteral("gkind"), QStringLiteral("st"),     QStringLiteral("sp")};

SortTask toTask(const TaskRow& row) { return SortTask{row.fields, row.id}; }

int manualRowCmp(const TaskRow& a, const TaskRow& b) {
  return task_sort::manualOrderCmp(a.id, b.id, a.order, b.order);
}

qsizetype indexIn(const QList<TaskRow>& rows, const QString& id) {
  const auto it = std::ranges::find(rows, id, &TaskRow::id);
  return it == rows.end() ? -1 : qsizetype(it - rows.begin());
}

// The order of the completed section: by completion date, then in manual order.
int completionOrder(const TaskSorter& sorter, bool ascending, const TaskRow& a, const TaskRow& b) {
  int result = sorter.cmpValues(kViewCompletedDate, toTask(a), toTask(b));
  if (result == 0) result = manualRowCmp(a, b);
  return ascending ? result : -result;
}

// The block of rows[at]: the task heading it and the sub-tasks after that task, as [first, end). Sub-tasks
// are positional, and the first row heads a block even when it is marked as a sub-task.
std::pair<qsizetype, qsizetype> blockAround(const QList<TaskRow>& rows, qsizetype at) {
  qsizetype first = at;
  while (first > 0 && TaskListScreenState::_isSubFlag(rows[first])) --first;
  qsizetype end = first + 1;
  while (end < rows.size() && TaskListScreenState::_isSubFlag(rows[end])) ++end;
  return {first, end};
}

// Touched rows beyond this many are derived with all the others.
constexpr qsizetype kTouchedRowsMax = 64;

}  // namespace

std::vector<qsizetype> TaskListScreenState::_parentIndexes() const {
  // As task_sort::_positionalParents: the first row heads a block even when it is marked as a sub-task.
  std::vector<qsizetype> parents(size_t(_rows.size()), -1);
  qsizetype anchor = -1;
  for (qsizetype i = 0; i < _rows.size(); ++i) {
    if (anchor < 0 || !_isSubFlag(_rows[i]))
      anchor = i;
    else
      parents[size_t(i)] = anchor;
  }
  return parents;
}

QHash<QString, QString> TaskListScreenState::_fullParentMap() const {
  const std::vector<qsizetype> parents = _parentIndexes();
  QHash<QString, QString> out;
  for (qsizetype i = 0; i < _rows.size(); ++i)
    if (parents[size_t(i)] >= 0) out.insert(_rows[i].id, _rows[parents[size_t(i)]].id);
  return out;
}

bool TaskListScreenState::_matches(const TaskRow& row) const {
  if (_findQuery.isEmpty()) return true;
  const QString query = _findQuery.toLower();
  for (auto it = row.fields.cbegin(); it != row.fields.cend(); ++it) {
    if (it.key().endsWith(QLatin1String("_styles")) || kUnsearched.contains(it.key())) continue;
    if (it.value().toLower().contains(query)) return true;
  }
  return false;
}

std::optional<ColumnSort> TaskListScreenState::_activeSort() const { return sort_.active(); }

bool TaskListScreenState::_sortedByColumn() const { return sort_.byColumn(); }

TaskSorter TaskListScreenState::_sorter() const { return TaskSorter(formats_.types()); }

int TaskListScreenState::_cmpValues(const QString& key, const TaskRow& a, const TaskRow& b) const {
  return _sorter().cmpValues(key, toTask(a), toTask(b));
}

int TaskListScreenState::_sortCmp(const TaskRow& a, const TaskRow& b) const {
  const std::optional<ColumnSort> sort = _activeSort();
  if (!sort) return 0;
  const int result = _cmpValues(sort->key, a, b);
  return sort->asc ? result : -result;
}

const TaskRow& TaskListScreenState::_sortProxy(const TaskRow& row,
                                               const std::optional<QList<TaskRow>>& subs) const {
  const std::optional<ColumnSort> sort = _activeSort();
  if (!sort) return row;
  const auto kids = _kids.constFind(row.id);
  const QList<TaskRow>& list = subs ? *subs : kids != _kids.cend() ? *kids : QList<TaskRow>{};
  const TaskRow& proxy = _sorter().proxyFor(row, list, sort->key, sort->asc, toTask);
  // The proxy may be an element of a temporary list; hand out the row of _rows.
  if (&proxy == &row) return row;
  const TaskRow* stored = _taskById(proxy.id);
  return stored ? *stored : row;
}

QList<TaskRow> TaskListScreenState::_activeRows() { return _activeRows(_parentIndexes()); }

QList<TaskRow> TaskListScreenState::_activeRows(const std::vector<qsizetype>& parents) {
  _activeGhosts.clear();
  _kids.clear();
  _parentOf.clear();
  const bool finding = !_findQuery.isEmpty();
  const std::optional<ColumnSort> sort = finding ? std::nullopt : _activeSort();
  // The tasks to sort. Without a sort they are the rows as shown: each task's open sub-tasks follow it
  // in list order already, and a completed task goes before its first open one.
  QList<TaskRow> top;
  if (!finding) top.reserve(_rows.size());
  QList<TaskRow> open;
  QSet<QString> placedGhosts;
  for (qsizetype i = 0; i < _rows.size(); ++i) {
    const TaskRow& row = _rows[i];
    if (row.completed) continue;
    if (finding) open.push_back(row);
    if (const qsizetype parent = parents[size_t(i)]; parent >= 0) {
      const TaskRow& head = _rows[parent];
      _kids[head.id].push_back(row);
      _parentOf.insert(row.id, head.id);
      if (head.completed && !placedGhosts.contains(head.id)) {
        placedGhosts.insert(head.id);
        if (!finding) top.push_back(head);
        _activeGhosts.insert(head.id);
      }
      if (!finding && !sort) top.push_back(row);
      continue;
    }
    if (!finding) top.push_back(row);
  }
  if (finding) {
    _activeGhosts.clear();
    QList<TaskRow> found;
    for (const TaskRow& row : open) {
      if (_matches(row)) found.push_back(row);
    }
    _shown = found;
    return found;
  }
  if (!sort) {
    _shown = top;
    return top;
  }
  _sorter().sortWithSubs(top, _kids, sort->key, sort->asc, toTask);
  if (_sortedByColumn()) pins_.applyFrozen(top, _kids);
  QList<TaskRow> shown;
  shown.reserve(top.size() + _parentOf.size());
  for (const TaskRow& row : top) {
    shown.push_back(row);
    if (const auto kids = _kids.constFind(row.id); kids != _kids.cend()) shown += *kids;
  }
  if (_sortedByColumn()) pins_.applyPins(shown, _parentOf);
  _shown = shown;
  return shown;
}

QList<TaskRow> TaskListScreenState::_completedRows() { return _completedRows(nullptr); }

QList<TaskRow> TaskListScreenState::_completedRows(const std::vector<qsizetype>* parentIndexes) {
  _completedGhosts.clear();
  _completedSubIds.clear();
  _completedParentOf.clear();
  _completedKids.clear();
  const TaskSorter sorter = _sorter();
  const auto completionCmp = [&](const TaskRow& a, const TaskRow& b) {
    return completionOrder(sorter, sort_.completedOldestFirst(), a, b);
  };
  QList<TaskRow> done;
  std::vector<qsizetype> doneAt;
  for (qsizetype i = 0; i < _rows.size(); ++i) {
    if (!_rows[i].completed) continue;
    done.push_back(_rows[i]);
    doneAt.push_back(i);
  }
  // A list without completed tasks needs no sub-task marks for this section.
  if (done.isEmpty()) {
    _completedShown = {};
    return {};
  }
  if (!_findQuery.isEmpty()) {
    QList<TaskRow> found;
    for (const TaskRow& row : done) {
      if (_matches(row)) found.push_back(row);
    }
    task_sort::_stableSort(found, completionCmp);
    _completedShown = found;
    return found;
  }
  const std::vector<qsizetype> own = parentIndexes ? std::vector<qsizetype>{} : _parentIndexes();
  const std::vector<qsizetype>& parents = parentIndexes ? *parentIndexes : own;
  OrderedMap<QString, QList<TaskRow>> groups;
  QList<TaskRow> entries;
  for (qsizetype d = 0; d < done.size(); ++d) {
    const TaskRow& row = done[d];
    if (const qsizetype parent = parents[size_t(doneAt[size_t(d)])]; parent >= 0) {
      const QString& parentId = _rows[parent].id;
      QList<TaskRow> group = groups.find(parentId) ? *groups.find(parentId) : QList<TaskRow>{};
      group.push_back(row);
      groups.set(parentId, std::move(group));
      continue;
    }
    entries.push_back(row);
    if (!groups.contains(row.id)) groups.set(row.id, {});
  }
  for (const auto& [parentId, group] : groups) {
    if (std::ranges::find(entries, parentId, &TaskRow::id) != entries.end()) continue;
    const TaskRow* parent = _taskById(parentId);
    if (!parent) continue;
    TaskRow ghost = *parent;
    ghost.completed = false;
    // The date of the sub-task that sorts last by completion date; undated ones sort after the dated.
    QString latest;
    std::optional<TaskRow> last;
    for (const TaskRow& kid : group) {
      const bool dated = !kid.fields.value(kViewCompletedDate).trimmed().isEmpty();
      if (!dated) continue;
      if (!last || sorter.cmpValues(kViewCompletedDate, toTask(kid), toTask(*last)) > 0) last = kid;
    }
    ghost.fields.insert(kViewCompletedDate, last ? last->fields.value(kViewCompletedDate) : QString());
    entries.push_back(std::move(ghost));
    _completedGhosts.insert(parentId);
  }
  task_sort::_stableSort(entries, completionCmp);
  QList<TaskRow> out;
  for (const TaskRow& entry : entries) {
    out.push_back(entry);
    const QList<TaskRow>* found = groups.find(entry.id);
    if (!found || found->isEmpty()) continue;
    QList<TaskRow> group = *found;
    task_sort::_stableSort(group, completionCmp);
    _completedKids.insert(entry.id, group);
    for (const TaskRow& kid : group) {
      _completedSubIds.insert(kid.id);
      _completedParentOf.insert(kid.id, entry.id);
      out.push_back(kid);
    }
  }
  _completedShown = out;
  return out;
}

void TaskListScreenState::_deriveRows() {
  const std::vector<qsizetype> parents = _parentIndexes();
  _activeRows(parents);
  _completedRows(&parents);
}

std::optional<QSet<QString>> TaskListScreenState::_deriveTouched() {
  const QSet<QString> touched = std::exchange(_rowsTouched, {});
  const auto whole = [this]() -> std::optional<QSet<QString>> {
    _deriveRows();
    return std::nullopt;
  };
  if (touched.isEmpty() || touched.size() > kTouchedRowsMax || !_findQuery.isEmpty() || _activeSort())
    return whole();
  QList<std::pair<qsizetype, qsizetype>> blocks;
  for (const QString& id : touched) {
    const qsizetype at = indexIn(_rows, id);
    if (at < 0) return whole();
    const auto block = blockAround(_rows, at);
    // A row that became a sub-task or stopped being one changes the blocks beside its own.
    const bool wasSub = _parentOf.contains(id) || _completedParentOf.contains(id);
    if (wasSub != (block.first != at)) return whole();
    // A block part done and part open shows its head as a ghost in the other section.
    for (qsizetype k = block.first; k < block.second; ++k)
      if (_rows[k].completed != _rows[block.first].completed) return whole();
    blocks.push_back(block);
  }
  std::ranges::sort(blocks);
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());

  QSet<QString> moved;
  for (const auto& [first, end] : blocks) {
    const QString& head = _rows[first].id;
    _kids.remove(head);
    _completedKids.remove(head);
    _activeGhosts.remove(head);
    _completedGhosts.remove(head);
    moved.insert(head);
    for (qsizetype k = first + 1; k < end; ++k) {
      moved.insert(_rows[k].id);
      _parentOf.remove(_rows[k].id);
      _completedParentOf.remove(_rows[k].id);
      _completedSubIds.remove(_rows[k].id);
    }
  }
  const auto isMoved = [&](const TaskRow& row) { return moved.contains(row.id); };
  _shown.removeIf(isMoved);
  _completedShown.removeIf(isMoved);

  // Without find and a column sort the open rows are the list's rows that are open or head open
  // sub-tasks, in list order: a block goes after as many of them as lie above it.
  qsizetype shownAbove = 0;
  qsizetype counted = 0;
  const TaskSorter sorter = _sorter();
  const auto completionCmp = [&](const TaskRow& a, const TaskRow& b) {
    return completionOrder(sorter, sort_.completedOldestFirst(), a, b);
  };
  // The entry a row of the completed section belongs to: itself, or the task its sub-task group follows.
  const auto entryOf = [&](qsizetype i) -> const TaskRow& {
    while (i > 0 && _completedParentOf.contains(_completedShown[i].id)) --i;
    return _completedShown[i];
  };
  for (const auto& [first, end] : blocks) {
    const TaskRow& head = _rows[first];
    QList<TaskRow> kids(_rows.cbegin() + first + 1, _rows.cbegin() + end);
    if (!head.completed) {
      for (; counted < first; ++counted)
        if (!_rows[counted].completed || _activeGhosts.contains(_rows[counted].id)) ++shownAbove;
      _shown.insert(shownAbove, head);
      for (qsizetype k = 0; k < kids.size(); ++k) {
        _shown.insert(shownAbove + 1 + k, kids[k]);
        _parentOf.insert(kids[k].id, head.id);
      }
      if (!kids.isEmpty()) _kids.insert(head.id, kids);
      shownAbove += end - first;
      counted = end;
      continue;
    }
    const auto positions = std::views::iota(qsizetype(0), _completedShown.size());
    const auto after = std::ranges::partition_point(
        positions, [&](qsizetype i) { return completionCmp(entryOf(i), head) < 0; });
    const qsizetype at = qsizetype(after - positions.begin());
    task_sort::_stableSort(kids, completionCmp);
    _completedShown.insert(at, head);
    for (qsizetype k = 0; k < kids.size(); ++k) {
      _completedShown.insert(at + 1 + k, kids[k]);
      _completedSubIds.insert(kids[k].id);
      _completedParentOf.insert(kids[k].id, head.id);
    }
    if (!kids.isEmpty()) _completedKids.insert(head.id, kids);
  }
  return moved;
}

std::optional<TaskRow> TaskListScreenState::_primaryBeside(qsizetype index, int step) const {
  for (qsizetype i = index + step; i >= 0 && i < _shown.size(); i += step) {
    if (!_parentOf.contains(_shown[i].id)) return _shown[i];
  }
  return std::nullopt;
}

bool TaskListScreenState::_hasSortTwin(qsizetype index) const {
  if (index < 0 || index >= _shown.size()) return false;
  const TaskRow& row = _shown[index];
  if (const auto parent = _parentOf.constFind(row.id); parent != _parentOf.cend()) {
    for (const qsizetype other : {index - 1, index + 1}) {
      if (other < 0 || other >= _shown.size()) continue;
      if (_parentOf.value(_shown[other].id) == *parent && _sortCmp(_shown[other], row) == 0) return true;
    }
    return false;
  }
  const std::optional<ColumnSort> sort = _activeSort();
  if (!sort) return false;
  const TaskRow& proxy = _sortProxy(row);
  for (const int step : {-1, 1}) {
    const std::optional<TaskRow> beside = _primaryBeside(index, step);
    if (beside && _cmpValues(sort->key, _sortProxy(*beside), proxy) == 0) return true;
  }
  return false;
}

// ---- frozen order and sort pins ----

void TaskListScreenState::_freezeSortedOrder(const QString& rowId) {
  if (!_sortedByColumn() || !_findQuery.isEmpty()) return;
  pins_.freeze(_shown, rowId);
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
  for (const QString& id : follow) before.insert(id, indexIn(_shown, id));
  _activeRows();
  rebuild();
  for (qsizetype i = follow.size() - 1; i >= 0; --i) {
    const qsizetype now = indexIn(_shown, follow[i]);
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

std::optional<TaskListScreenState::Insertion> TaskListScreenState::_insertionAfterSelection() {
  const std::optional<QString> anchorId = _addAnchorRow();
  if (!anchorId) return std::nullopt;
  const TaskRow* anchor = _taskById(*anchorId);
  if (!anchor || anchor->completed) return std::nullopt;
  // The positional parents, as the open rows have them, without deriving the row views.
  const QHash<QString, QString> parents = _fullParentMap();
  double end = anchor->order;
  const QString parent = parents.value(anchor->id);
  const bool sub = !parent.isEmpty();
  if (!sub) {
    for (const TaskRow& row : _rows) {
      if (parents.value(row.id) == anchor->id) end = std::max(end, row.order);
    }
  }
  for (const TaskRow& row : _rows) {
    if (row.order > end) return Insertion{(end + row.order) / 2, sub, parent};
  }
  return Insertion{end + task_sort::kOrderStep, sub, parent};
}

void TaskListScreenState::_onHeaderSort(const QString& key) {
  pins_.clear();
  _pinSettleTimer.reset();
  sort_.cycle(key);
  rebuild();
  uncaught::launch(_saveSettings());
}
