// The rows of a task list, their order repair, and the open and completed views derived from them.
#include "screens/tasklist/model/task_rows.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>
#include <algorithm>
#include <ranges>

namespace {

// The longest task name a notice quotes, in user-perceived characters.
constexpr int kNoticeNameLength = 32;

// Grapheme boundaries of text, the end included.
QList<qsizetype> graphemeEnds(const QString& text) {
  // Every entry is the end of one character in code units: "ab" gives 1, 2, and a letter with a
  // combining mark after it gives the single end 2. So character i starts at ends[i - 1] and ends
  // at ends[i].
  QList<qsizetype> ends;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  while (finder.toNextBoundary() >= 0) ends.push_back(finder.position());
  return ends;
}

const QString kViewCompletedDate = QStringLiteral("completed_date");
const QString kRowSub = QStringLiteral("st");
const QString kRowParentLink = QStringLiteral("sp");

// Fields that find leaves out besides every key ending in "_styles".
const QSet<QString> kUnsearched = {
    QStringLiteral("dur"),   QStringLiteral("allDay"), QStringLiteral("rstart"), QStringLiteral("rexc"),
    QStringLiteral("rdone"), QStringLiteral("gcal"),   QStringLiteral("gcalOn"), QStringLiteral("gcalX"),
    QStringLiteral("gkind"), QStringLiteral("st"),     QStringLiteral("sp")};

SortTask toTask(const TaskRow& row) { return SortTask{row.fields, row.id}; }

// Equal order numbers are settled by the ids handed over with them, so both sorts of the repair
// and the ties of the completed section use one and the same order.
int manualRowCmp(const TaskRow& a, const TaskRow& b) {
  return task_sort::manualOrderCmp(a.id, b.id, a.order, b.order);
}

bool manualRowLess(const TaskRow& a, const TaskRow& b) { return manualRowCmp(a, b) < 0; }

// A plain walk, -1 when the id is absent. Callers have to test for -1 before using it as an index.
qsizetype indexIn(const QList<TaskRow>& rows, const QString& id) {
  const auto it = std::ranges::find(rows, id, &TaskRow::id);
  return it == rows.end() ? -1 : qsizetype(it - rows.begin());
}

// The order of the completed section: by completion date, then in manual order.
int completionOrder(const TaskSorter& sorter, bool ascending, const TaskRow& a, const TaskRow& b) {
  // Rows with equal dates fall back to manual order, and the direction turns the whole result,
  // ties included: newest first is the exact reverse of oldest first.
  int result = sorter.cmpValues(kViewCompletedDate, toTask(a), toTask(b));
  if (result == 0) result = manualRowCmp(a, b);
  return ascending ? result : -result;
}

// The block of rows[at]: the task heading it and the sub-tasks after that task, as [first, end). Sub-tasks
// are positional, and the first row heads a block even when it is marked as a sub-task.
std::pair<qsizetype, qsizetype> blockAround(const QList<TaskRow>& rows, qsizetype at) {
  // For the rows task, sub, sub, task and at = 2, the walk back stops at 0 and the walk forward at
  // 3, giving [0, 3). A task without sub-tasks gives a range of one row.
  qsizetype first = at;
  while (first > 0 && TaskRows::isSub(rows[first])) --first;
  qsizetype end = first + 1;
  while (end < rows.size() && TaskRows::isSub(rows[end])) ++end;
  return {first, end};
}

// Touched rows beyond this many are derived with all the others.
constexpr qsizetype kTouchedRowsMax = 64;

}  // namespace

QSet<QString> RowRepairs::ids() const {
  // A row may need several repairs at once, such as an order and a parent link; the set names it
  // once.
  QSet<QString> out = parents.unSub;
  for (auto it = orders.cbegin(); it != orders.cend(); ++it) out.insert(it.key());
  for (auto it = parents.orders.cbegin(); it != parents.orders.cend(); ++it) out.insert(it.key());
  for (auto it = parents.sp.cbegin(); it != parents.sp.cend(); ++it) out.insert(it.key());
  return out;
}

TaskRows::TaskRows(std::shared_ptr<TaskStore> store, QString docId, const ColumnFormats& formats,
                   const TaskSortChoice& sort, SortPins& pins)
    : store_(std::move(store)), docId_(std::move(docId)), formats_(formats), sort_(sort), pins_(pins) {}

bool TaskRows::isSub(const TaskRow& row) {
  // Read in place: every walk over the rows asks it of each row.
  const auto it = row.fields.constFind(kRowSub);
  // Only the exact text "1" marks a sub-task. The repair takes the mark away by storing an empty
  // text, which reads as no sub-task here just like a missing field.
  return it != row.fields.cend() && *it == u"1";
}

// The pointer goes into rows_ itself: it holds only until the list is changed or replaced. Null
// when the id is not in the list.
const TaskRow* TaskRows::byId(const QString& id) const {
  const auto it = std::ranges::find(rows_, id, &TaskRow::id);
  return it == rows_.end() ? nullptr : &*it;
}

TaskRow* TaskRows::edit(const QString& id) {
  // The change is counted before the row is handed out, as the caller writes through the pointer
  // afterwards. It counts even when the id is not found and null is returned.
  changedOne(id);
  const auto it = std::ranges::find(rows_, id, &TaskRow::id);
  return it == rows_.end() ? nullptr : &*it;
}

void TaskRows::editEach(const std::function<void(TaskRow&)>& visit) {
  // Any row may be written by the visitor, so no single row can be named as the changed one.
  changedAll();
  for (TaskRow& row : rows_) visit(row);
}

void TaskRows::changedOne(const QString& id) {
  // Edits of one row in a series keep the revision the series began at. From revision 5, two edits
  // of a leave soleId_ a, soleSince_ 5 and revision 7; an edit of b then sets soleSince_ to 7.
  // Whoever last read at soleSince_ or later has missed changes of soleId_ alone.
  if (soleId_ != id) {
    soleId_ = id;
    soleSince_ = revision_;
  }
  ++revision_;
}

void TaskRows::changedAll() {
  // Without a sole id the next single edit starts a new series, so it cannot be taken for the only
  // change since before this one.
  soleId_.clear();
  ++revision_;
}

QStringList TaskRows::blockSubs(const TaskRow& row) const {
  QStringList out;
  // Sub-tasks are found by position, not by their parent link: the run of marked rows right after
  // the task, ended by the first row without the mark.
  if (isSub(row)) return out;
  const auto it = std::ranges::find(rows_, row.id, &TaskRow::id);
  if (it == rows_.end()) return out;
  for (auto next = it + 1; next != rows_.end() && isSub(*next); ++next) out.push_back(next->id);
  return out;
}

void TaskRows::changed(const QStringList& ids, bool refit) {
  // The ids gather over several calls until deriveTouched takes them, so one derivation can serve
  // many edits. The refit wish gathers too: a later call with false does not take back an earlier
  // true.
  for (const QString& id : ids) touched_.insert(id);
  refit_ = refit_ || refit;
  moved_ = true;
  changes_.notify();
}

void TaskRows::setBusy(const QSet<QString>& ids, bool busy) {
  // The set holds no count: a row marked busy twice is free after the first call with false.
  if (busy)
    busy_ += ids;
  else
    busy_ -= ids;
  restyled(ids);
}

void TaskRows::restyled(const QSet<QString>& ids) {
  // Neither moved_ nor touched_ is set: a row that only looks different keeps its place, and the
  // views need no new derivation for it.
  restyled_ += ids;
  changes_.notify();
}

void TaskRows::forgetChanges() {
  // Only the marks of moved, restyled and touched rows go. refit_ stays as it is.
  moved_ = false;
  restyled_.clear();
  touched_.clear();
}

// ---- order repair ----

RowRepairs TaskRows::repairInMemory(QList<TaskRow>& rows) {
  // Works in two passes whose order matters: the order numbers are repaired and the rows sorted
  // first, because the parent links are then checked against the position of each row.
  RowRepairs out;
  QList<OrderEntry> entries;
  entries.reserve(rows.size());
  for (const TaskRow& row : rows) entries.push_back({row.id, row.order});
  out.orders = task_sort::orderRepairs(entries);
  if (!out.orders.isEmpty()) {
    for (TaskRow& row : rows) row.order = out.orders.value(row.id, row.order);
    std::ranges::stable_sort(rows, manualRowLess);
  }
  // Built only after the sort above, so that the entries carry the repaired order numbers and
  // stand in the order the parents are derived from.
  QList<SubLinkEntry> links;
  links.reserve(rows.size());
  for (const TaskRow& row : rows)
    links.push_back({row.id, row.order, row.fields.value(kRowParentLink), isSub(row)});
  out.parents = task_sort::parentRepairs(links);
  if (out.parents.isEmpty()) return out;
  for (TaskRow& row : rows) {
    if (out.parents.unSub.contains(row.id)) row.fields.insert(kRowSub, QString());
    if (const auto it = out.parents.sp.constFind(row.id); it != out.parents.sp.cend())
      row.fields.insert(kRowParentLink, *it);
    // The second pass may give a row a new order again; it replaces the one from the first pass.
    // Rows it does not name keep theirs.
    row.order = out.parents.orders.value(row.id, row.order);
  }
  if (!out.parents.orders.isEmpty()) std::ranges::stable_sort(rows, manualRowLess);
  return out;
}

QCoro::Task<QSet<QString>> TaskRows::repair(QList<TaskRow>& rows) {
  const RowRepairs repairs = repairInMemory(rows);
  // Repairs found in a view-only list apply in memory only.
  if (repairs.isEmpty() || store_->isViewOnly(docId_)) co_return repairs.ids();
  // The writes wait on the store, and this object may go in the meantime. The copies keep the
  // store and the id alive, and nothing of the object is read after this. The caller has to keep
  // `rows` alive until the task ends.
  const std::shared_ptr<TaskStore> store = store_;
  const QString docId = docId_;
  co_await store->housekeeping([&]() -> QCoro::Task<> {
    const ParentRepairs& parents = repairs.parents;
    // Walking the rows instead of the repairs writes in list order, as a hash has no fixed order.
    for (const TaskRow& row : rows) {
      if (const auto it = repairs.orders.constFind(row.id); it != repairs.orders.cend())
        co_await store->taskSetOrder(docId, row.id, *it);
    }
    // Written after the first orders: a row with a repair in both passes must end with the later
    // number, as it does in memory.
    for (const TaskRow& row : rows) {
      if (const auto it = parents.orders.constFind(row.id); it != parents.orders.cend())
        co_await store->taskSetOrder(docId, row.id, *it);
    }
    for (const TaskRow& row : rows) {
      if (parents.unSub.contains(row.id)) co_await store->taskSetField(docId, row.id, kRowSub, QString());
    }
    for (const TaskRow& row : rows) {
      if (const auto it = parents.sp.constFind(row.id); it != parents.sp.cend())
        co_await store->taskSetField(docId, row.id, kRowParentLink, *it);
    }
  });
  co_return repairs.ids();
}

// ---- the views ----

std::vector<qsizetype> TaskRows::parentIndexes() const {
  // As task_sort::_positionalParents: the first row heads a block even when it is marked as a sub-task.
  std::vector<qsizetype> parents(size_t(rows_.size()), -1);
  // Stays -1 only until the first row, which therefore always becomes a head. The rows sub, sub,
  // task, sub give the parents -1, 0, -1, 2.
  qsizetype anchor = -1;
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    if (anchor < 0 || !isSub(rows_[i]))
      anchor = i;
    else
      parents[size_t(i)] = anchor;
  }
  return parents;
}

QHash<QString, QString> TaskRows::fullParentMap() const {
  const std::vector<qsizetype> parents = parentIndexes();
  // Holds sub-tasks only; a row that heads a block has no entry. Open and completed rows are both
  // in it, unlike the parentOf of either view.
  QHash<QString, QString> out;
  for (qsizetype i = 0; i < rows_.size(); ++i)
    if (parents[size_t(i)] >= 0) out.insert(rows_[i].id, rows_[parents[size_t(i)]].id);
  return out;
}

bool TaskRows::matches(const TaskRow& row) const {
  if (findQuery_.isEmpty()) return true;
  const QString query = findQuery_.toLower();
  for (auto it = row.fields.cbegin(); it != row.fields.cend(); ++it) {
    // A left-out field is skipped before its text is looked at, so a query such as "1" does not
    // find every row marked as a sub-task.
    if (it.key().endsWith(QLatin1String("_styles")) || kUnsearched.contains(it.key())) continue;
    if (it.value().toLower().contains(query)) return true;
  }
  return false;
}

int TaskRows::cmpValues(const QString& key, const TaskRow& a, const TaskRow& b) const {
  // Compares without the sort's direction, so the sign does not tell which row is shown first;
  // sortCmp does that.
  return sorter().cmpValues(key, toTask(a), toTask(b));
}

int TaskRows::sortCmp(const TaskRow& a, const TaskRow& b) const {
  const std::optional<ColumnSort> sort = sort_.active();
  // Without an active sort all rows compare as equal.
  if (!sort) return 0;
  return sorter().directed(sort->key, sort->asc, toTask(a), toTask(b));
}

const TaskRow& TaskRows::sortProxy(const TaskRow& row, const std::optional<QList<TaskRow>>& subs) const {
  const std::optional<ColumnSort> sort = sort_.active();
  if (!sort) return row;
  // Unless the caller gives the sub-tasks, they come from the last derived open view, so that view
  // has to be derived before this is asked.
  const auto kids = open_.kids.constFind(row.id);
  const QList<TaskRow>& list = subs ? *subs : kids != open_.kids.cend() ? *kids : QList<TaskRow>{};
  const TaskRow& proxy = sorter().proxyFor(row, list, sort->key, sort->asc, toTask);
  // The proxy may be an element of a temporary list; hand out the row of rows_.
  if (&proxy == &row) return row;
  // A proxy no longer among the rows falls back to the task itself, so the reference handed out
  // never points into the temporary list.
  const TaskRow* stored = byId(proxy.id);
  return stored ? *stored : row;
}

QList<TaskRow> TaskRows::deriveOpen() { return deriveOpen(parentIndexes()); }

QList<TaskRow> TaskRows::deriveOpen(const std::vector<qsizetype>& parents) {
  // Tells takeSteps that the view was built anew and that single steps cannot describe the change.
  derivedWhole_ = true;
  open_.ghosts.clear();
  open_.kids.clear();
  open_.parentOf.clear();
  const bool finding = !findQuery_.isEmpty();
  // Find wins over a sort: the found rows are shown in the list's own order.
  const std::optional<ColumnSort> sort = finding ? std::nullopt : sort_.active();
  // The tasks to sort. Without a sort they are the rows as shown: each task's open sub-tasks follow it
  // in list order already, and a completed task goes before its first open one.
  QList<TaskRow> top;
  if (!finding) top.reserve(rows_.size());
  QList<TaskRow> openRows;
  QSet<QString> placedGhosts;
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    const TaskRow& row = rows_[i];
    if (row.completed) continue;
    if (finding) openRows.push_back(row);
    if (const qsizetype parent = parents[size_t(i)]; parent >= 0) {
      const TaskRow& head = rows_[parent];
      open_.kids[head.id].push_back(row);
      open_.parentOf.insert(row.id, head.id);
      // A completed task with open sub-tasks is shown among the open rows as a ghost, to head
      // them. Done A with open a1 and then open B gives A, a1, B, with A as ghost. The set keeps A
      // from being added again at its second open sub-task.
      if (head.completed && !placedGhosts.contains(head.id)) {
        placedGhosts.insert(head.id);
        if (!finding) top.push_back(head);
        open_.ghosts.insert(head.id);
      }
      // With a sort the sub-tasks stay out of `top`: they are sorted within `kids` and follow
      // their task when the shown rows are put together.
      if (!finding && !sort) top.push_back(row);
      continue;
    }
    if (!finding) top.push_back(row);
  }
  if (finding) {
    // Found rows are shown flat and a completed head is not among them, so no ghost may remain.
    open_.ghosts.clear();
    QList<TaskRow> found;
    for (const TaskRow& row : openRows) {
      if (matches(row)) found.push_back(row);
    }
    open_.shown = found;
    return found;
  }
  if (!sort) {
    open_.shown = top;
    return top;
  }
  sorter().sortWithSubs(top, open_.kids, sort->key, sort->asc, toTask);
  // The frozen order works on the tasks and their sub-tasks apart, so it comes before they are
  // joined; the pins move whole blocks and need the joined list below. Both apply to a sort by
  // column only.
  if (sort_.byColumn()) pins_.applyFrozen(top, open_.kids);
  QList<TaskRow> shown;
  shown.reserve(top.size() + open_.parentOf.size());
  for (const TaskRow& row : top) {
    shown.push_back(row);
    if (const auto kids = open_.kids.constFind(row.id); kids != open_.kids.cend()) shown += *kids;
  }
  if (sort_.byColumn()) pins_.applyPins(shown, open_.parentOf);
  open_.shown = shown;
  return shown;
}

QList<TaskRow> TaskRows::deriveCompleted() { return deriveCompleted(nullptr); }

QList<TaskRow> TaskRows::deriveCompleted(const std::vector<qsizetype>* given) {
  derivedWhole_ = true;
  completed_.ghosts.clear();
  completed_.subIds.clear();
  completed_.parentOf.clear();
  completed_.kids.clear();
  const TaskSorter sorter = this->sorter();
  const auto completionCmp = [&](const TaskRow& a, const TaskRow& b) {
    return completionOrder(sorter, sort_.completedOldestFirst(), a, b);
  };
  QList<TaskRow> done;
  // The place in rows_ of each completed row, as the parents are given by that place and not by
  // the place in `done`.
  std::vector<qsizetype> doneAt;
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    if (!rows_[i].completed) continue;
    done.push_back(rows_[i]);
    doneAt.push_back(i);
  }
  // A list without completed tasks needs no sub-task marks for this section.
  if (done.isEmpty()) {
    completed_.shown = {};
    return {};
  }
  if (!findQuery_.isEmpty()) {
    QList<TaskRow> found;
    for (const TaskRow& row : done) {
      if (matches(row)) found.push_back(row);
    }
    task_sort::_stableSort(found, completionCmp);
    completed_.shown = found;
    return found;
  }
  // `own` has to live as long as `parents`, which refers to it when no parents were given.
  const std::vector<qsizetype> own = given ? std::vector<qsizetype>{} : parentIndexes();
  const std::vector<qsizetype>& parents = given ? *given : own;
  OrderedMap<QString, QList<TaskRow>> groups;
  QList<TaskRow> entries;
  for (qsizetype d = 0; d < done.size(); ++d) {
    const TaskRow& row = done[d];
    if (const qsizetype parent = parents[size_t(doneAt[size_t(d)])]; parent >= 0) {
      // The group is kept under the parent's id whether or not the parent is completed; the loop
      // over the groups sorts that out.
      const QString& parentId = rows_[parent].id;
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
    const TaskRow* parent = byId(parentId);
    if (!parent) continue;
    // A task still open gets a copy to head its completed sub-tasks here. The copy's date is set
    // below for sorting, and the row in rows_ stays untouched.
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
    // With sub-tasks completed on the 1st and the 5th, the ghost takes the 5th and sorts as if
    // completed then. When none is dated, it counts as undated.
    ghost.fields.insert(kViewCompletedDate, last ? last->fields.value(kViewCompletedDate) : QString());
    entries.push_back(std::move(ghost));
    completed_.ghosts.insert(parentId);
  }
  task_sort::_stableSort(entries, completionCmp);
  QList<TaskRow> out;
  for (const TaskRow& entry : entries) {
    out.push_back(entry);
    const QList<TaskRow>* found = groups.find(entry.id);
    if (!found || found->isEmpty()) continue;
    QList<TaskRow> group = *found;
    task_sort::_stableSort(group, completionCmp);
    completed_.kids.insert(entry.id, group);
    for (const TaskRow& kid : group) {
      completed_.subIds.insert(kid.id);
      completed_.parentOf.insert(kid.id, entry.id);
      out.push_back(kid);
    }
  }
  completed_.shown = out;
  return out;
}

void TaskRows::derive() {
  // The parents are worked out once for both views.
  const std::vector<qsizetype> parents = parentIndexes();
  deriveOpen(parents);
  deriveCompleted(&parents);
}

std::optional<QSet<QString>> TaskRows::deriveTouched() {
  // Emptied at the start, so no touched row is left over for the next call, whichever way this one
  // ends.
  const QSet<QString> touched = std::exchange(touched_, {});
  const auto whole = [this]() -> std::optional<QSet<QString>> {
    derive();
    return std::nullopt;
  };
  // With no touched row named, nothing tells what changed. With many rows a full pass is taken,
  // and under find or a sort a row's place does not follow from the list order alone.
  if (touched.isEmpty() || touched.size() > kTouchedRowsMax || !findQuery_.isEmpty() || sort_.active())
    return whole();
  QList<std::pair<qsizetype, qsizetype>> blocks;
  for (const QString& id : touched) {
    const qsizetype at = indexIn(rows_, id);
    if (at < 0) return whole();
    const auto block = blockAround(rows_, at);
    // A row that became a sub-task or stopped being one changes the blocks beside its own.
    const bool wasSub = open_.parentOf.contains(id) || completed_.parentOf.contains(id);
    // A row is a sub-task now when its block starts at another row. If the views held it
    // otherwise, a neighbouring block grew or shrank, and that one is not in `blocks`.
    if (wasSub != (block.first != at)) return whole();
    // A block part done and part open shows its head as a ghost in the other section.
    for (qsizetype k = block.first; k < block.second; ++k)
      if (rows_[k].completed != rows_[block.first].completed) return whole();
    blocks.push_back(block);
  }
  // Two touched rows of one block give the same range twice; sorting brings equals together for
  // the removal. The counting of rows above further down also needs the blocks in ascending order.
  std::ranges::sort(blocks);
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());

  QSet<QString> moved;
  for (const auto& [first, end] : blocks) {
    const QString& head = rows_[first].id;
    open_.kids.remove(head);
    completed_.kids.remove(head);
    open_.ghosts.remove(head);
    completed_.ghosts.remove(head);
    moved.insert(head);
    for (qsizetype k = first + 1; k < end; ++k) {
      moved.insert(rows_[k].id);
      open_.parentOf.remove(rows_[k].id);
      completed_.parentOf.remove(rows_[k].id);
      completed_.subIds.remove(rows_[k].id);
    }
  }
  // Both views lose the blocks, as a task just completed stands in the open one and goes into the
  // other. All must be out before any goes in: the search in the completed section needs the
  // remaining rows in order.
  takeOut(open_.shown, moved, false);
  takeOut(completed_.shown, moved, true);

  // Without find and a column sort the open rows are the list's rows that are open or head open
  // sub-tasks, in list order: a block goes after as many of them as lie above it.
  qsizetype shownAbove = 0;
  // The first row not looked at yet. Since it only moves forward, all blocks together cost one
  // walk over the list.
  qsizetype counted = 0;
  const TaskSorter sorter = this->sorter();
  const auto completionCmp = [&](const TaskRow& a, const TaskRow& b) {
    return completionOrder(sorter, sort_.completedOldestFirst(), a, b);
  };
  // The entry a row of the completed section belongs to: itself, or the task its sub-task group follows.
  const auto entryOf = [&](qsizetype i) -> const TaskRow& {
    while (i > 0 && completed_.parentOf.contains(completed_.shown[i].id)) --i;
    return completed_.shown[i];
  };
  for (const auto& [first, end] : blocks) {
    const TaskRow& head = rows_[first];
    QList<TaskRow> kids(rows_.cbegin() + first + 1, rows_.cbegin() + end);
    if (!head.completed) {
      // For open A and a1, completed D and touched B at index 3, A and a1 count and D does not: B
      // goes in at place 2. A completed row counts only as a ghost, since only then is it among
      // the open rows.
      for (; counted < first; ++counted)
        if (!rows_[counted].completed || open_.ghosts.contains(rows_[counted].id)) ++shownAbove;
      putIn(open_.shown, shownAbove, head, false);
      for (qsizetype k = 0; k < kids.size(); ++k) {
        putIn(open_.shown, shownAbove + 1 + k, kids[k], false);
        open_.parentOf.insert(kids[k].id, head.id);
      }
      if (!kids.isEmpty()) open_.kids.insert(head.id, kids);
      // The block was just put in whole, so its rows count as shown and the walk goes on behind
      // it.
      shownAbove += end - first;
      counted = end;
      continue;
    }
    const auto positions = std::views::iota(qsizetype(0), completed_.shown.size());
    // A binary search: each shown row answers for its entry, so a group of sub-tasks falls on one
    // side as a whole and the new block cannot land inside it.
    const auto after = std::ranges::partition_point(
        positions, [&](qsizetype i) { return completionCmp(entryOf(i), head) < 0; });
    const qsizetype at = qsizetype(after - positions.begin());
    task_sort::_stableSort(kids, completionCmp);
    putIn(completed_.shown, at, head, true);
    for (qsizetype k = 0; k < kids.size(); ++k) {
      putIn(completed_.shown, at + 1 + k, kids[k], true);
      completed_.subIds.insert(kids[k].id);
      completed_.parentOf.insert(kids[k].id, head.id);
    }
    if (!kids.isEmpty()) completed_.kids.insert(head.id, kids);
  }
  // All rows of the touched blocks, heads and sub-tasks, not just the touched ones.
  return moved;
}

void TaskRows::takeOut(QList<TaskRow>& shown, const QSet<QString>& ids, bool done) {
  // Found by a plain walk that compares ids, the last first, so that each place holds when it is taken.
  std::vector<qsizetype> places;
  for (const QString& id : ids)
    if (const qsizetype at = indexIn(shown, id); at >= 0) places.push_back(at);
  std::ranges::sort(places, std::greater<>());
  for (const qsizetype at : places) {
    // Noted before the removal, while the id can still be read at that place. Each place holds for
    // the list as it stands at that step, so the steps must be replayed in order.
    steps_.push_back({.done = done, .insert = false, .at = at, .id = shown[at].id});
    shown.remove(at);
  }
}

void TaskRows::putIn(QList<TaskRow>& shown, qsizetype at, const TaskRow& row, bool done) {
  shown.insert(at, row);
  steps_.push_back({.done = done, .insert = true, .at = at, .id = row.id});
}

std::optional<QList<ShownStep>> TaskRows::takeSteps() {
  // Both are reset on each call. After a full derivation the steps gathered are dropped and none
  // is returned: the table has to be built again. An empty list means that nothing moved.
  const bool whole = std::exchange(derivedWhole_, false);
  QList<ShownStep> steps = std::exchange(steps_, {});
  if (whole) return std::nullopt;
  return steps;
}

std::optional<TaskRow> TaskRows::primaryBeside(qsizetype index, int step) const {
  // Steps over sub-tasks to the nearest row that heads a block, a ghost included. `step` has to be
  // -1 or 1; none is returned past either end.
  for (qsizetype i = index + step; i >= 0 && i < open_.shown.size(); i += step) {
    if (!open_.parentOf.contains(open_.shown[i].id)) return open_.shown[i];
  }
  return std::nullopt;
}

bool TaskRows::hasSortTwin(qsizetype index) const {
  if (index < 0 || index >= open_.shown.size()) return false;
  const TaskRow& row = open_.shown[index];
  // A sub-task is compared only with the rows directly beside it, and only when they belong to the
  // same task; a task beside it has no parent and never matches.
  if (const auto parent = open_.parentOf.constFind(row.id); parent != open_.parentOf.cend()) {
    for (const qsizetype other : {index - 1, index + 1}) {
      if (other < 0 || other >= open_.shown.size()) continue;
      if (open_.parentOf.value(open_.shown[other].id) == *parent && sortCmp(open_.shown[other], row) == 0)
        return true;
    }
    return false;
  }
  const std::optional<ColumnSort> sort = sort_.active();
  if (!sort) return false;
  // Tasks are compared by the row that stands for each of them in the sort, which may be a
  // sub-task, and not by their own values.
  const TaskRow& proxy = sortProxy(row);
  for (const int step : {-1, 1}) {
    const std::optional<TaskRow> beside = primaryBeside(index, step);
    if (beside && cmpValues(sort->key, sortProxy(*beside), proxy) == 0) return true;
  }
  return false;
}

QString TaskRows::noticeName(const TaskRow& row) const {
  // The row passed may be an older copy, so the name comes from the list's present row; the copy
  // serves when the task has gone.
  const TaskRow* fresh = byId(row.id);
  const QString title = (fresh ? *fresh : row).fields.value(QStringLiteral("title")).trimmed();
  const qsizetype lineEnd = title.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
  const QString name = (lineEnd < 0 ? title : title.first(lineEnd)).trimmed();
  if (name.isEmpty()) return QStringLiteral("Untitled task");
  const QList<qsizetype> ends = graphemeEnds(name);
  if (ends.size() <= kNoticeNameLength) return u'"' + name + u'"';
  // Keeps the first 32 characters. Cutting at a character's end leaves emoji and combined letters
  // whole.
  QString head = name.first(ends[kNoticeNameLength - 1]);
  // Cut at the last blank when it leaves more than half of the name.
  for (qsizetype i = kNoticeNameLength - 1; i > 15; --i) {
    // Where character i starts. The search runs from the 32nd character back to the 17th: with the
    // last blank after 20 characters the name is cut to those 20, and with none there it stays at
    // 32.
    const qsizetype start = i == 0 ? 0 : ends[i - 1];
    if (head[start] == u' ') {
      head = head.first(start);
      break;
    }
  }
  while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
  return u'"' + head + QStringLiteral("…\"");
}

std::optional<QDateTime> TaskRows::created(const QString& taskId) {
  // 2000-01-01 to 2100-01-01 UTC, in microseconds.
  constexpr qint64 kFirst = 946684800000000;
  constexpr qint64 kLast = 4102444800000000;
  bool ok = false;
  // An id is read as its creation time in microseconds: 1700000000000000 becomes 1700000000000
  // milliseconds. Ids that are no number, or lie outside the range, give no time.
  const qint64 micros = taskId.toLongLong(&ok);
  if (!ok || micros < kFirst || micros > kLast) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(micros / 1000);
}
