#pragma once
// A task store in memory for the model's tests: the rows of its lists by id, each step done at once.
// Duplicates go right after their block; a block moved or copied to another list goes to its end.
#include <QtCore/QHash>
#include <algorithm>

#include "tasks/task_store.h"

// Keeps the rows in nested hashes, list id first and task id second, and answers the TaskStore
// calls from them. Reads of a whole list go through rowsOf, which sorts afresh, while steps on a
// single row go through find and edit the stored row in place, doing nothing when it is missing.
// Settings and view preferences sit in hashes of their own. Apart from housekeeping, which awaits
// its body, no coroutine here awaits anything.
class MemoryTaskStore final : public TaskStore {
 public:
  bool viewOnly = false;
  // The rows of each list by task id.
  QHash<QString, QHash<QString, TaskRow>> lists;

  // The list's rows in manual order.
  QList<TaskRow> rowsOf(const QString& listId) const {
    // value() gives an empty hash for an unknown list and adds no entry for it. A hash has no
    // order of its own, so the sort alone decides the result.
    QList<TaskRow> out = lists.value(listId).values();
    std::ranges::sort(out, [](const TaskRow& a, const TaskRow& b) {
      return task_sort::manualOrderCmp(a.id, b.id, a.order, b.order) < 0;
    });
    return out;
  }
  // The pointer leads into the hash, so it holds only until the next insert or removal in that
  // list; null when the list or the task is unknown.
  TaskRow* find(const QString& listId, const QString& taskId) {
    const auto list = lists.find(listId);
    if (list == lists.end()) return nullptr;
    const auto it = list->find(taskId);
    return it == list->end() ? nullptr : &*it;
  }

  bool isViewOnly(const QString&) override { return viewOnly; }
  void noteHeldEdit() override {}
  QCoro::Task<QStringList> taskColumns(QString) override { co_return QStringList{}; }
  QCoro::Task<> taskAddColumn(QString, QString) override { co_return; }
  QCoro::Task<> taskRemoveColumn(QString, QString) override { co_return; }
  QCoro::Task<QList<TaskRow>> loadTasks(QString listId) override { co_return rowsOf(listId); }
  QCoro::Task<LoadedTaskRows> loadTaskRows(QString listId) override {
    LoadedTaskRows loaded{rowsOf(listId), {}};
    // A field is held when at least one row has text in it: a location of "Oslo" counts, notes of
    // one space do not.
    for (const TaskRow& row : loaded.rows)
      for (auto it = row.fields.cbegin(); it != row.fields.cend(); ++it)
        if (!it->trimmed().isEmpty()) loaded.held.insert(it.key());
    co_return loaded;
  }
  QCoro::Task<QList<TaskRow>> loadTasksOf(QString listId, QStringList taskIds) override {
    QList<TaskRow> out;
    // Rows come in the order asked for; an unknown id is left out, and an id given twice gives its
    // row twice.
    for (const QString& id : taskIds)
      if (const TaskRow* row = find(listId, id)) out.push_back(*row);
    co_return out;
  }
  QCoro::Task<std::optional<QString>> taskField(QString listId, QString taskId, QString field) override {
    const TaskRow* row = find(listId, taskId);
    // contains() tells a field that is absent, which gives nullopt, from one stored empty, which
    // gives an empty string.
    if (!row || !row->fields.contains(field)) co_return std::nullopt;
    co_return row->fields.value(field);
  }
  QCoro::Task<> taskSetField(QString listId, QString taskId, QString field, QString value) override {
    if (TaskRow* row = find(listId, taskId)) row->fields.insert(field, value);
    co_return;
  }
  QCoro::Task<> taskSetOrder(QString listId, QString taskId, double order) override {
    if (TaskRow* row = find(listId, taskId)) row->order = order;
    co_return;
  }
  QCoro::Task<> taskSetCompleted(QString listId, QString taskId, bool completed) override {
    if (TaskRow* row = find(listId, taskId)) row->completed = completed;
    co_return;
  }
  QCoro::Task<QString> taskListSettings(QString listId) override { co_return settings_.value(listId); }
  QCoro::Task<> taskSetListSettings(QString listId, QString text) override {
    settings_.insert(listId, text);
    co_return;
  }
  std::optional<stored_json::Object> tasklistViewPrefs(const QString& listId) override {
    // nullopt means never set; an empty object that was stored comes back as an object.
    if (!prefs_.contains(listId)) return std::nullopt;
    return prefs_.value(listId);
  }
  void setTasklistViewPrefs(const QString& listId, const stored_json::Object& value) override {
    prefs_.insert(listId, value);
  }
  // body is a parameter held in this coroutine's frame, so it outlives the task it returns while
  // that is awaited.
  QCoro::Task<> housekeeping(std::function<QCoro::Task<>()> body) override { co_await body(); }
  QCoro::Task<QString> taskAdd(QString listId, std::optional<double> order, bool sub) override {
    TaskRow row;
    row.id = nextId();
    const QList<TaskRow> rows = rowsOf(listId);
    // Without a given order the row goes one step above the first row, or to 0 in an empty list.
    row.order = order ? *order : (rows.isEmpty() ? 0 : rows.first().order - task_sort::kOrderStep);
    if (sub) row.fields.insert("st", "1");
    lists[listId].insert(row.id, row);
    co_return row.id;
  }
  QCoro::Task<> taskRemove(QString listId, QString taskId) override {
    lists[listId].remove(taskId);
    co_return;
  }
  QCoro::Task<> taskRestore(QString listId, QString taskId, QHash<QString, QString> fields,
                            bool completed) override {
    TaskRow row;
    row.id = taskId;
    row.completed = completed;
    // take() moves the order out of the fields, so it is kept in row.order alone; one that is
    // missing or no number becomes 0.
    row.order = fields.take("order").toDouble();
    row.fields = fields;
    lists[listId].insert(taskId, row);
    co_return;
  }
  QCoro::Task<QStringList> taskDuplicateBlock(QString listId, QString taskId,
                                              std::optional<QStringList> subIds) override {
    const QList<TaskRow> rows = rowsOf(listId);
    const auto at = std::ranges::find(rows, taskId, &TaskRow::id);
    if (at == rows.end()) co_return QStringList{};
    QList<TaskRow> block{*at};
    // The block ends at the first row without the sub-task mark. A sub-task that subIds leaves out
    // is passed over but does not end it.
    for (auto next = at + 1; next != rows.end() && next->fields.value("st") == u"1"; ++next)
      if (!subIds || subIds->contains(next->id)) block.push_back(*next);
    const double end = block.back().order;
    QStringList copies;
    for (qsizetype i = 0; i < block.size(); ++i) {
      TaskRow copy = block[i];
      copy.id = nextId();
      // The copies share the gap between end and end + 1: three of them get end + 0.25, end + 0.5
      // and end + 0.75. The next row stays after them when its order is at least end + 1.
      copy.order = end + double(i + 1) / double(block.size() + 1);
      lists[listId].insert(copy.id, copy);
      copies.push_back(copy.id);
    }
    co_return copies;
  }
  QCoro::Task<QStringList> taskCopyBlockTo(QString listId, QString targetId, QString taskId,
                                           QStringList subIds) override {
    co_return carry(listId, targetId, taskId, subIds, false);
  }
  QCoro::Task<> taskMoveBlockTo(QString listId, QString targetId, QString taskId,
                                QStringList subIds) override {
    carry(listId, targetId, taskId, subIds, true);
    co_return;
  }
  QCoro::Task<QList<TaskListTarget>> taskListTargets(QString excludeId) override {
    QList<TaskListTarget> out;
    // The list's id fills both members of a target, and the targets come in the hash's order,
    // which is arbitrary.
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
      if (it.key() != excludeId) out.push_back({it.key(), it.key()});
    co_return out;
  }
  Subscription listenListChanges(const QString&, std::function<void()>) override { return {}; }

 private:
  QString nextId() { return QString::number(++lastId_); }
  QStringList carry(const QString& listId, const QString& targetId, const QString& taskId,
                    const QStringList& subIds, bool move) {
    QStringList ids{taskId};
    ids += subIds;
    QStringList made;
    const QList<TaskRow> target = rowsOf(targetId);
    // The first row carried lands one step past the target's last row, or one step past 0 in an
    // empty list. Each further row found adds a step; a missing one uses none up.
    double order = target.isEmpty() ? 0 : target.last().order;
    for (const QString& id : ids) {
      const TaskRow* row = find(listId, id);
      if (!row) continue;
      // Copied before the insert below, which may move the rows that the pointer leads into.
      TaskRow copy = *row;
      copy.id = nextId();
      copy.order = order += task_sort::kOrderStep;
      lists[targetId].insert(copy.id, copy);
      made.push_back(copy.id);
      // A moved row lives on under its new id; the old entry goes once the copy is in.
      if (move) lists[listId].remove(id);
    }
    return made;
  }

  QHash<QString, QString> settings_;
  QHash<QString, stored_json::Object> prefs_;
  // Raised before use, so the first id given is 1001.
  qint64 lastId_ = 1000;
};
