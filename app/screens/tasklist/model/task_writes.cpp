// The writes of a task list with their undo entries.
#include "screens/tasklist/model/task_writes.h"

#include <algorithm>

#include "base/stored_json.h"
#include "base/uncaught.h"

namespace {

// The sub-task mark: "1" sets it and an empty value clears it. A mark names no parent, since that
// follows from the row's position.
const QString kWriteSub = QStringLiteral("st");
// A row's order lives in TaskRow::order as a number, not among its fields. This key only serves
// snapshotOf; every other change of order here goes through taskSetOrder.
const QString kWriteOrder = QStringLiteral("order");
const QString kWriteCompletedDate = QStringLiteral("completed_date");
const QString kWriteDeadline = QStringLiteral("deadline");

// The parameters of these coroutines are taken by value so that they live in the coroutine's own
// frame. With references, an entry dropped from the history during an await would take its
// captured values away from a write still under way. The fields are written one after another,
// each awaited before the next.
QCoro::Task<> writeFields(std::shared_ptr<TaskStore> store, QString docId, QString taskId, FieldList values) {
  for (const auto& [key, value] : values) co_await store->taskSetField(docId, taskId, key, value);
}

QCoro::Task<> setSubFlags(std::shared_ptr<TaskStore> store, QString docId, QStringList ids, QString value) {
  for (const QString& id : ids) co_await store->taskSetField(docId, id, kWriteSub, value);
}

// Mirrors removeTask in reverse: the task has to be back before its rows are marked again, or the
// marks would attach them for a while to whichever task stands above.
QCoro::Task<> restoreTask(std::shared_ptr<TaskStore> store, QString docId, QString id,
                          QHash<QString, QString> fields, bool completed, QStringList subs) {
  co_await store->taskRestore(docId, id, fields, completed);
  co_await setSubFlags(store, docId, subs, QStringLiteral("1"));
}

// The marks go first. If the task were removed while its rows still carried them, those rows would
// fall to the task above, because parents are found by position.
QCoro::Task<> removeTask(std::shared_ptr<TaskStore> store, QString docId, QString id, QStringList subs) {
  co_await setSubFlags(store, docId, subs, QString());
  co_await store->taskRemove(docId, id);
}

QCoro::Task<> removeTasks(std::shared_ptr<TaskStore> store, QString docId, std::shared_ptr<QStringList> ids) {
  // The loop runs over a copy because duplicateAgain can assign a new list through the same
  // pointer while this coroutine is suspended.
  const QStringList copies = *ids;
  for (const QString& id : copies) co_await store->taskRemove(docId, id);
}

// The copies made again have ids of their own, which the entry reads back after the step.
QCoro::Task<> duplicateAgain(std::shared_ptr<TaskStore> store, QString docId, QString id,
                             std::optional<QStringList> subs, std::shared_ptr<QStringList> copies,
                             std::weak_ptr<TaskEdit> entry) {
  *copies = co_await store->taskDuplicateBlock(docId, id, subs);
  // The lock fails once the entry is gone; the copies are then made all the same and just the
  // entry's row list goes without its update.
  if (const auto made = entry.lock()) made->rows = *copies;
}

QCoro::Task<> copyBlock(std::shared_ptr<TaskStore> store, QString docId, QString targetId, QString id,
                        QStringList subs) {
  co_await store->taskCopyBlockTo(docId, targetId, id, subs);
}

// The task, then each companion: the date first, the flag second.
QCoro::Task<> writeCompletion(std::shared_ptr<TaskStore> store, QString docId, QString taskId, QString date,
                              bool completed, QList<Companion> companions, bool useOldDates) {
  co_await store->taskSetField(docId, taskId, kWriteCompletedDate, date);
  co_await store->taskSetCompleted(docId, taskId, completed);
  for (const Companion& companion : companions) {
    // Undo gives each companion back the date it had, while the first write and a redo stamp them
    // all with the date of the task.
    co_await store->taskSetField(docId, companion.id, kWriteCompletedDate,
                                 useOldDates ? companion.oldDate : date);
    co_await store->taskSetCompleted(docId, companion.id, completed);
  }
}

// Serves undo and redo alike, depending on which mark and orders are passed. Without `subOf` no
// mark is written and `sub` is ignored.
QCoro::Task<> writeDrop(std::shared_ptr<TaskStore> store, QString docId, std::optional<QString> subOf,
                        QString sub, QList<QPair<QString, double>> orders) {
  if (subOf) co_await store->taskSetField(docId, *subOf, kWriteSub, sub);
  for (const auto& [id, order] : orders) co_await store->taskSetOrder(docId, id, order);
}

// taskRestore takes fields and a completed flag but no order, so the order travels along as one
// more field. Without it a restored task would lose its place.
QHash<QString, QString> snapshotOf(const TaskRow& row) {
  QHash<QString, QString> fields = row.fields;
  fields.insert(kWriteOrder, stored_json::numberPointZero(row.order));
  return fields;
}

// Local date and time with milliseconds, no zone.
QString completionStamp(const QDateTime& now) {
  return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Sub-tasks are positional: the sub-task rows right after a row are its own when it is no sub-task or
// is the first row, so a sub-task's parent is the nearest such row above it; -1 when it has none.
qsizetype headAbove(const QList<TaskRow>& rows, qsizetype at) {
  // With the rows sub, sub, task, sub, position 3 gives 2 and position 1 gives 0, as the first row
  // counts as a head even when marked. Position 0 never enters the loop and gives -1.
  for (qsizetype k = at - 1; k >= 0; --k)
    if (k == 0 || !TaskRows::isSub(rows[k])) return k;
  return -1;
}

QCoro::Task<> writeSlide(std::shared_ptr<TaskStore> store, QString docId, QString id, QString sub,
                         std::optional<double> order) {
  co_await store->taskSetField(docId, id, kWriteSub, sub);
  if (order) co_await store->taskSetOrder(docId, id, *order);
}

}  // namespace

// Rows and history are held by reference and must outlive this object. The store is shared
// instead, and the undo entries capture it with the list's id, never `this`, so they can still run
// after this object is gone.
TaskWrites::TaskWrites(std::shared_ptr<TaskStore> store, QString docId, TaskRows& rows, TaskHistory& history)
    : store_(std::move(store)), docId_(std::move(docId)), rows_(rows), history_(history) {}

// ---- fields ----

void TaskWrites::recordField(const QString& taskId, const QString& key, const QString& oldValue,
                             const QString& newValue) {
  // Only the entry is made here; changing the held row and the store is left to the caller, as
  // commitText and rewrite do.
  if (oldValue == newValue) return;
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, taskId, key, oldValue] {
    return writeFields(store, doc, taskId, {{key, oldValue}});
  };
  entry->redo = [store = store_, doc = docId_, taskId, key, newValue] {
    return writeFields(store, doc, taskId, {{key, newValue}});
  };
  entry->rows = {taskId};
  history_.push(std::move(entry));
}

std::optional<TaskWrites::FieldsWritten> TaskWrites::setFields(const TaskRow& row, const FieldList& values) {
  if (viewOnly()) return std::nullopt;
  // The held row is preferred over the one passed in, which may be an older copy. When the list
  // holds no such row, the passed fields are compared and only the store is written.
  TaskRow* held = rows_.edit(row.id);
  const QHash<QString, QString> current = held ? held->fields : row.fields;
  FieldList olds;
  FieldList news;
  for (const auto& [key, value] : values) {
    // A missing field reads as empty, so setting an absent field to empty text is no change. For
    // the same reason, undoing a newly set field writes empty text back.
    if (current.value(key) == value) continue;
    olds.push_back({key, current.value(key)});
    news.push_back({key, value});
  }
  if (news.isEmpty()) return std::nullopt;
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, id = row.id, olds] {
    return writeFields(store, doc, id, olds);
  };
  entry->redo = [store = store_, doc = docId_, id = row.id, news] {
    return writeFields(store, doc, id, news);
  };
  entry->rows = {row.id};
  history_.push(std::move(entry));
  // The held row has to be copied here, before the loop below alters it, or `before` would already
  // show the new values.
  FieldsWritten out{news, held ? std::optional(*held) : std::nullopt};
  const QString id = row.id;
  for (const auto& [key, value] : news) {
    if (held) held->fields.insert(key, value);
    // The write is not awaited here: the held row has its new value at once, and the caller gets
    // its result without waiting for the store.
    uncaught::launch(store_->taskSetField(docId_, id, key, value));
  }
  return out;
}

// Changes the caller's row in place. The copy in `before` is taken ahead of that insert, so the
// two differ in exactly this field.
std::optional<TaskRow> TaskWrites::commitText(TaskRow& row, const QString& key, const QString& text) {
  const QString old = row.fields.value(key);
  if (text == old) return std::nullopt;
  TaskRow before = row;
  row.fields.insert(key, text);
  recordField(row.id, key, old, text);
  uncaught::launch(store_->taskSetField(docId_, row.id, key, text));
  return before;
}

// Pushes no undo entry, so undoing a neighbouring step leaves this value as it is.
void TaskWrites::writeQuiet(TaskRow& row, const QString& key, const QString& value) {
  if (row.fields.value(key) == value) return;
  row.fields.insert(key, value);
  uncaught::launch(store_->taskSetField(docId_, row.id, key, value));
}

QCoro::Task<bool> TaskWrites::rewrite(QString taskId, QString key,
                                      std::function<QString(const QString&)> transform) {
  // Works from the stored value, not the held row, and leaves the held row untouched. A field the
  // store does not have reaches `transform` as empty text.
  const QString stored = (co_await store_->taskField(docId_, taskId, key)).value_or(QString());
  const QString result = transform(stored);
  if (result == stored) co_return false;
  recordField(taskId, key, stored, result);
  co_await store_->taskSetField(docId_, taskId, key, result);
  co_return true;
}

// ---- adding and deleting ----

std::optional<RowPlace> TaskWrites::placeAfter(const std::optional<QString>& anchorId) const {
  if (!anchorId) return std::nullopt;
  const TaskRow* anchor = rows_.byId(*anchorId);
  if (!anchor || anchor->completed) return std::nullopt;
  // The positional parents, as the open rows have them, without deriving the row views.
  const QHash<QString, QString> parents = rows_.fullParentMap();
  // `end` becomes the highest order in the anchor's block. For a task at 2 with sub-tasks at 3 and
  // 4 and the next row at 5, it ends at 4 and the new task gets 4.5. If the anchor is the sub-task
  // at 3, `end` stays 3 and the new sub-task gets 3.5 under the same parent.
  double end = anchor->order;
  const QString parent = parents.value(anchor->id);
  const bool sub = !parent.isEmpty();
  if (!sub) {
    for (const TaskRow& row : rows_.all()) {
      if (parents.value(row.id) == anchor->id) end = std::max(end, row.order);
    }
  }
  // The first row past `end` is taken as the next one, which relies on all() running in ascending
  // order. With no row past it, the new row goes one full step further.
  for (const TaskRow& row : rows_.all()) {
    if (row.order > end) return RowPlace{(end + row.order) / 2, sub, parent};
  }
  return RowPlace{end + task_sort::kOrderStep, sub, parent};
}

// The parent in the place is not passed on: the order and the mark alone put the new row under it.
// No undo entry is made here; recordAdd does that from the row as it then stands.
QCoro::Task<QString> TaskWrites::add(std::optional<RowPlace> place) {
  co_return co_await store_->taskAdd(docId_, place ? std::optional(place->order) : std::nullopt,
                                     place && place->sub);
}

void TaskWrites::recordAdd(const TaskRow& row) {
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, id = row.id] { return store->taskRemove(doc, id); };
  // The snapshot is taken now, under the task's own id, so a redo brings back the same task and
  // later entries that name this id still apply.
  entry->redo = [store = store_, doc = docId_, id = row.id, fields = snapshotOf(row)] {
    return store->taskRestore(doc, id, fields, false);
  };
  entry->rows = {row.id};
  history_.push(std::move(entry));
}

QCoro::Task<TaskEditPtr> TaskWrites::remove(TaskRow row) {
  // Snapshot and block are read before the first await, while the task still stands above its
  // sub-tasks; once it is removed the block can no longer be told from the positions.
  const QHash<QString, QString> snapshot = snapshotOf(row);
  const QStringList subs = rows_.blockSubs(row);
  const std::shared_ptr<TaskStore> store = store_;
  const QString docId = docId_;
  co_await removeTask(store, docId, row.id, subs);
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store, doc = docId, id = row.id, snapshot, completed = row.completed, subs] {
    return restoreTask(store, doc, id, snapshot, completed, subs);
  };
  entry->redo = [store, doc = docId, id = row.id, subs] { return removeTask(store, doc, id, subs); };
  entry->rows = QStringList{row.id} + subs;
  // Pushed only after the removal has gone through: if the store throws, the coroutine ends
  // earlier and no entry is left for a step that did not happen.
  history_.push(entry);
  co_return entry;
}

// ---- the picked rows ----

SelectionPlan TaskWrites::planOf(const TaskSelection& selection) const {
  // Take a task A with sub-tasks b, c and d. Picking A and c plans A with c; picking A alone plans
  // it with b, c and d; picking only c leaves c loose.
  SelectionPlan out;
  QSet<QString> carried;
  const QList<TaskRow>& rows = rows_.all();
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const TaskRow& row = rows[i];
    if (TaskRows::isSub(row)) continue;
    QStringList block;
    for (qsizetype k = i + 1; k < rows.size() && TaskRows::isSub(rows[k]); ++k) block.push_back(rows[k].id);
    if (!selection.contains(row.id)) continue;
    QStringList subs;
    for (const QString& sub : block) {
      if (selection.contains(sub)) subs.push_back(sub);
    }
    if (subs.isEmpty()) subs = block;
    // The whole block is noted, not only the picked part, so that none of its rows can also turn
    // up as loose.
    for (const QString& sub : block) carried.insert(sub);
    out.plan.set(row.id, subs);
  }
  // Whatever was picked but neither planned nor carried ends up here, including marked rows that
  // stand before the first task and ids that all() does not hold.
  for (const QString& id : selection.ids()) {
    if (!out.plan.contains(id) && !carried.contains(id)) out.loose.push_back(id);
  }
  return out;
}

QCoro::Task<> TaskWrites::duplicate(QString id, std::optional<QStringList> subIds) {
  const std::shared_ptr<TaskStore> store = store_;
  const QString docId = docId_;
  // Undo and redo share this one list. A redo makes copies with new ids and stores them in it, so
  // the next undo removes those and not the ids of the first run.
  auto copies = std::make_shared<QStringList>(co_await store->taskDuplicateBlock(docId, id, subIds));
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store, doc = docId, copies] { return removeTasks(store, doc, copies); };
  // The entry owns this function, so capturing the entry strongly would form a cycle that never
  // frees it; hence the weak pointer.
  entry->redo = [store, doc = docId, id, subIds, copies, weak = std::weak_ptr<TaskEdit>(entry)] {
    return duplicateAgain(store, doc, id, subIds, copies, weak);
  };
  entry->rows = *copies;
  history_.push(std::move(entry));
}

QCoro::Task<> TaskWrites::carry(QString targetId, QString id, QStringList subIds, bool copy) {
  if (copy)
    co_await copyBlock(store_, docId_, targetId, id, subIds);
  else
    co_await store_->taskMoveBlockTo(docId_, targetId, id, subIds);
}

// ---- completion ----

QCoro::Task<std::optional<RolledTask>> TaskWrites::rollIfDue(TaskRow row, QDateTime now) {
  if (row.completed) co_return std::nullopt;
  const bool birthday = SchedKind::of(row.fields) == u"bday";
  const std::optional<FieldList> updates = schedule::rollFields(row.fields, now, birthday);
  if (!updates) co_return std::nullopt;
  RolledTask rolled{row.fields, std::nullopt};
  FieldList olds;
  // Only fields in the updates are recorded for undo, while `rolled.fields` is the full set with
  // the updates laid over it. The deadline stays unset when the roll does not write one.
  for (const auto& [key, value] : *updates) {
    if (key == kWriteDeadline) rolled.deadline = schedule::readIso(value);
    olds.push_back({key, row.fields.value(key)});
    rolled.fields.insert(key, value);
  }
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, id = row.id, olds] {
    return writeFields(store, doc, id, olds);
  };
  entry->redo = [store = store_, doc = docId_, id = row.id, news = *updates] {
    return writeFields(store, doc, id, news);
  };
  entry->rows = {row.id};
  history_.push(entry);
  // The first write is the redo itself, so the two cannot drift apart. The held row is not
  // changed; the caller gets the new fields in the result.
  co_await entry->redo();
  co_return rolled;
}

QList<Companion> TaskWrites::companionsOf(const TaskRow& row) {
  const QList<TaskRow>& rows = rows_.all();
  // Equals rows.size() when the row is not among all(), which the branches below must check before
  // using it as an index.
  const qsizetype at = qsizetype(std::ranges::find(rows, row.id, &TaskRow::id) - rows.begin());
  QList<Companion> companions;
  if (!row.completed) {
    if (at < rows.size() && (at == 0 || !TaskRows::isSub(row))) {
      // Rows already completed are passed over and so keep their own date. For a task with one
      // done and one open sub-task, only the open one goes along. An open sub-task that is not the
      // first row takes nobody with it.
      for (qsizetype k = at + 1; k < rows.size() && TaskRows::isSub(rows[k]); ++k)
        if (!rows[k].completed) companions.push_back({rows[k].id, rows[k].fields.value(kWriteCompletedDate)});
    }
    return companions;
  }
  const qsizetype head = at < rows.size() ? headAbove(rows, at) : -1;
  // A sub-task switched back on takes its parent along only if that is completed too; under an
  // open parent the list stays empty. A row without a head above it goes on to the completed rows
  // below.
  if (TaskRows::isSub(row) && head >= 0) {
    if (const TaskRow& parent = rows[head]; parent.completed)
      companions.push_back({parent.id, parent.fields.value(kWriteCompletedDate)});
    return companions;
  }
  // The completed rows must be derived before completed() is read, or the kids could be out of
  // date.
  rows_.deriveCompleted();
  for (const TaskRow& kid : rows_.completed().kids.value(row.id))
    companions.push_back({kid.id, kid.fields.value(kWriteCompletedDate)});
  return companions;
}

TaskEditPtr TaskWrites::completion(const TaskRow& row, const QList<Companion>& companions,
                                   const QDateTime& now) const {
  const bool wasDone = row.completed;
  const QString oldDate = row.fields.value(kWriteCompletedDate);
  const QString newDate = wasDone ? QString() : completionStamp(now);
  auto entry = std::make_shared<TaskEdit>();
  // One flag serves the row and its companions because companionsOf only picks rows in the same
  // state as the row itself. Switching back on clears the date, and undo restores each row's own.
  entry->undo = [store = store_, doc = docId_, id = row.id, oldDate, wasDone, companions] {
    return writeCompletion(store, doc, id, oldDate, wasDone, companions, true);
  };
  entry->redo = [store = store_, doc = docId_, id = row.id, newDate, wasDone, companions] {
    return writeCompletion(store, doc, id, newDate, !wasDone, companions, false);
  };
  entry->rows = {row.id};
  for (const Companion& companion : companions) entry->rows.push_back(companion.id);
  return entry;
}

// ---- dropping rows at a new place ----

QCoro::Task<> TaskWrites::drop(RowDrop drop) {
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, subOf = drop.subOf, oldSub = drop.oldSub,
                 orders = drop.oldOrders] { return writeDrop(store, doc, subOf, oldSub, orders); };
  // A drop can set a mark but not clear one, so redo always writes "1", while undo puts back
  // whatever mark the row had.
  entry->redo = [store = store_, doc = docId_, subOf = drop.subOf, orders = drop.newOrders] {
    return writeDrop(store, doc, subOf, QStringLiteral("1"), orders);
  };
  entry->rows = drop.block;
  history_.push(entry);
  co_await writeDrop(store_, docId_, drop.subOf, QStringLiteral("1"), drop.newOrders);
}

QCoro::Task<TaskEditPtr> TaskWrites::slide(TaskRow row, QString sub, std::optional<double> order) {
  auto entry = std::make_shared<TaskEdit>();
  // The old order is kept only when the slide changes the order, so undo touches no more than the
  // step did.
  entry->undo = [store = store_, doc = docId_, id = row.id, oldSub = row.fields.value(kWriteSub),
                 oldOrder = order ? std::optional(row.order) : std::nullopt] {
    return writeSlide(store, doc, id, oldSub, oldOrder);
  };
  entry->redo = [store = store_, doc = docId_, id = row.id, sub, order] {
    return writeSlide(store, doc, id, sub, order);
  };
  entry->rows = {row.id};
  history_.push(entry);
  co_await writeSlide(store_, docId_, row.id, sub, order);
  co_return entry;
}

QCoro::Task<TaskEditPtr> TaskWrites::addColumn(QString key) {
  co_await store_->taskAddColumn(docId_, key);
  // Returned as well as pushed, so that the caller can later hand it to removeColumn as `forget`.
  // It names no rows.
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, key] { return store->taskRemoveColumn(doc, key); };
  entry->redo = [store = store_, doc = docId_, key] { return store->taskAddColumn(doc, key); };
  history_.push(entry);
  co_return entry;
}

QCoro::Task<> TaskWrites::removeColumn(QString key, TaskEditPtr forget) {
  co_await store_->taskRemoveColumn(docId_, key);
  // With `forget`, neither the creation nor the removal stays in the history, as if the column had
  // never been added; otherwise the removal is a step of its own.
  if (forget) {
    history_.forget(forget);
    co_return;
  }
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, key] { return store->taskAddColumn(doc, key); };
  entry->redo = [store = store_, doc = docId_, key] { return store->taskRemoveColumn(doc, key); };
  history_.push(std::move(entry));
}
