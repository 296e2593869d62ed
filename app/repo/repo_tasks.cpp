// Task lists: rows in manual order, field writes only on change, and adding,
// restoring, copying, moving and duplicating tasks and blocks of a task with
// its sub-tasks, with the orders that place the new rows.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/doc_kinds.h"
#include "bridge/packed_task_rows.h"
#include "bridge/qen.h"
#include "repo/content_reads.h"
#include "repo/repo_internal.h"
#include "tasks/task_fields.h"
#include "tasks/task_sort.h"

namespace {

using doc_kinds::kTaskList;
using task_fields::kOrder;
using task_fields::kParentLink;
using task_fields::kSub;
using task_fields::kTitle;

// The fixed fields a copy takes along, so that a moved task keeps its
// schedule and form. The calendar links belong to the source list's events,
// and the parent link follows from where the copy lands.
bool travelsWithCopy(const QString& field) {
  return !field.startsWith(QLatin1String("gcal")) && field != kParentLink;
}

// The number of a stored order. Orders are written as plain decimals, which from_chars reads at a
// fraction of QString::toDouble's cost; anything else goes the lenient way.
double orderOf(const QString& text, bool* ok) {
  char digits[32];
  const qsizetype n = text.size();
  if (n > 0 && n < qsizetype(sizeof digits)) {
    qsizetype i = 0;
    for (; i < n && text[i].unicode() < 0x80; ++i) digits[i] = char(text[i].unicode());
    double value = 0;
    if (i == n) {
      const auto [end, error] = std::from_chars(digits, digits + n, value);
      if (error == std::errc() && end == digits + n && std::isfinite(value)) {
        *ok = true;
        return value;
      }
    }
  }
  return text.toDouble(ok);
}

double effectiveOrder(const QString& taskId, const std::optional<QString>& orderText) {
  if (orderText) {
    bool ok = false;
    const double order = orderOf(*orderText, &ok);
    // A stored 0 counts as no order. NaN is not equal to 0, so it passes this test and is
    // returned; callers that compare orders must expect it.
    if (ok && order != 0) return order;
  }
  bool ok = false;
  const qint64 micros = taskId.toLongLong(&ok);
  // The id is read as microseconds and scaled to milliseconds, the unit of repo::nowMs: id
  // "1700000000000000" gives 1700000000000. An id that is no number gives 0.
  return ok ? double(micros) / 1000 : 0;
}

// effectiveOrder of an order as packed: a plain decimal is read from its bytes, as orderOf reads it,
// without a text made for it.
double effectiveOrder(const QString& taskId, QByteArrayView orderBytes, PackedTaskRows& packed) {
  const qsizetype n = orderBytes.size();
  if (n > 0 && n < 32 && std::ranges::all_of(orderBytes, [](char c) { return uchar(c) < 0x80; })) {
    double value = 0;
    const auto [end, error] = std::from_chars(orderBytes.data(), orderBytes.data() + n, value);
    // Must agree with the text version, or a row would sort differently depending on how it was
    // read. A 0 therefore falls back to the id's time, and bytes that fail here are turned into
    // text and take the lenient route.
    if (error == std::errc() && end == orderBytes.data() + n && std::isfinite(value))
      return value != 0 ? value : effectiveOrder(taskId, std::nullopt);
  }
  return effectiveOrder(taskId, packed.textOf(orderBytes));
}

// Only the exact text "1" marks a sub-task; a missing or empty field means a task of its own.
bool isSub(const TaskRow& row) { return row.fields.value(kSub) == QLatin1String("1"); }

qsizetype indexOf(const QList<TaskRow>& rows, const QString& taskId) {
  const auto it = std::ranges::find(rows, taskId, &TaskRow::id);
  return it == rows.end() ? -1 : qsizetype(it - rows.begin());
}

// The index of the last row of the block that starts at start: the row and
// the sub-tasks right after it (none for a sub-task), stopping at stopId.
qsizetype blockEnd(const QList<TaskRow>& rows, qsizetype start, const QString& stopId = {}) {
  // start must be a valid index. With rows A, a1, a2, B, where a1 and a2 are sub-tasks, start 0
  // gives 2, while starts 1 and 3 give themselves. The default empty stopId stops at no row that
  // has an id.
  qsizetype last = start;
  if (isSub(rows[start])) return last;
  while (last + 1 < rows.size() && rows[last + 1].id != stopId && isSub(rows[last + 1])) ++last;
  return last;
}

// The fields a loaded row carries where it holds them: the list's columns and the fixed ones.
QStringList rowFieldNames(const QString& listId) {
  // A fixed field that is also a column is named only once, at its column's place.
  QStringList names = qen::tasklistColumns(listId);
  for (const QString& field : task_fields::kFixed) {
    if (!names.contains(field)) names.push_back(field);
  }
  return names;
}

// The row fields split for a read that names them one per line: a name the read cannot carry (one
// with a line break) is read row by row. The order is always carried, at orderPlace.
struct ReadNames {
  QStringList carried;
  QStringList apart;
  // False when the order was requested only for sorting; it must then stay out of the row's
  // fields.
  bool orderIsField = false;
  qsizetype orderPlace = -1;
};

ReadNames readNames(const QStringList& names) {
  ReadNames read;
  for (const QString& name : names) (name.contains(u'\n') ? read.apart : read.carried).push_back(name);
  read.orderIsField = names.contains(kOrder);
  // Added at the end, so the places of the other names do not shift: two carried names put the
  // order at place 2.
  if (!read.orderIsField) read.carried.push_back(kOrder);
  read.orderPlace = read.carried.indexOf(kOrder);
  return read;
}

}  // namespace

// Applies the same fallback as the loaded rows, so an order worked out from this value fits beside
// TaskRow::order.
double Repo::_taskOrderMs(const QString& listId, const QString& taskId) {
  return effectiveOrder(taskId, qen::taskField(listId, taskId, kOrder));
}

double Repo::_taskOrderOf(const QString& taskId, const std::optional<QString>& orderText) {
  return effectiveOrder(taskId, orderText);
}

namespace {

bool notOnlySpace(const QString& text) {
  // An empty text counts as only space, because all_of is true for an empty range.
  return !std::ranges::all_of(text, [](QChar c) { return c.isSpace(); });
}

// Besides the sorted rows, this collects in held the names of fields that have visible text in at
// least one row. Fields holding only spaces still go into the row but do not count as held.
LoadedTaskRows readTaskRows(const QString& listId) {
  const ReadNames read = readNames(rowFieldNames(listId));
  // One read of every row, with the row fields and the order; the names come back as their places.
  PackedTaskRows packed(qen::taskRowsPacked(listId, read.carried.join(u'\n')), read.carried.size());
  LoadedTaskRows loaded;
  // A place is looked at only until some row holds a text there.
  std::vector<bool> heldAt(size_t(read.carried.size()), false);
  QList<TaskRow>& rows = loaded.rows;
  while (!packed.atEnd()) {
    PackedTaskRows::Head head = packed.head();
    TaskRow row{std::move(head.id), head.completed, {}, 0};
    row.fields.reserve(head.fields + read.apart.size());
    std::optional<QString> orderText;
    std::optional<QByteArrayView> orderBytes;
    for (qsizetype i = 0; i < head.fields; ++i) {
      const PackedTaskRows::RawField field = packed.rawField();
      if (field.place == read.orderPlace && !read.orderIsField) {
        // Kept as bytes so that no text is made for a value used only in sorting, and skipped
        // before it could become a field of the row.
        orderBytes = field.bytes;
        continue;
      }
      QString text = packed.textOf(field.bytes);
      // Copied before the text is moved into the row's fields below.
      if (field.place == read.orderPlace) orderText = text;
      if (!heldAt[size_t(field.place)] && notOnlySpace(text)) heldAt[size_t(field.place)] = true;
      row.fields.emplace(read.carried[field.place], std::move(text));
    }
    for (const QString& name : read.apart) {
      std::optional<QString> text = qen::taskField(listId, row.id, name);
      if (!text) continue;
      if (notOnlySpace(*text)) loaded.held.insert(name);
      row.fields.emplace(name, std::move(*text));
    }
    // At most one of the two sources is set: the bytes when the order is not a row field, the text
    // when it is. With neither, the id's time decides.
    row.order = orderBytes ? effectiveOrder(row.id, *orderBytes, packed) : effectiveOrder(row.id, orderText);
    rows.push_back(std::move(row));
  }
  for (qsizetype place = 0; place < read.carried.size(); ++place)
    if (heldAt[size_t(place)]) loaded.held.insert(read.carried[place]);
  // Rows are sorted by effective order, not by stored text, so tasks without a stored order take
  // their place by the time in their id.
  std::ranges::sort(rows, [](const TaskRow& a, const TaskRow& b) {
    return task_sort::manualOrderCmp(a.id, b.id, a.order, b.order) < 0;
  });
  return loaded;
}

}  // namespace

QList<TaskRow> content_reads::loadTasks(const QString& listId) { return readTaskRows(listId).rows; }

QCoro::Task<QList<TaskRow>> Repo::loadTasks(QString listId) {
  QList<TaskRow> rows = content_reads::loadTasks(listId);
  co_return rows;
}

QCoro::Task<LoadedTaskRows> Repo::loadTaskRows(QString listId) { co_return readTaskRows(listId); }

QCoro::Task<QList<TaskRow>> Repo::loadTasksOf(QString listId, QStringList taskIds) {
  const ReadNames read = readNames(rowFieldNames(listId));
  const QStringList& carried = read.carried;
  const QStringList& apart = read.apart;
  const bool orderIsField = read.orderIsField;
  // The ids are sent joined by line breaks, so an empty id or one containing a break would garble
  // the request. Such ids yield no row.
  taskIds.removeIf([](const QString& id) { return id.isEmpty() || id.contains(u'\n'); });
  QList<TaskRow> rows;
  if (taskIds.isEmpty()) co_return rows;
  const QStringList flat = qen::taskRowsOf(listId, taskIds.join(u'\n'), carried.join(u'\n'));
  // Each task takes its id, its completed flag, a presence mask and one value per carried name.
  // With 5 names that is 8 strings, so the second task starts at index 8.
  const qsizetype stride = 3 + carried.size();
  for (qsizetype at = 0; at + stride <= flat.size(); at += stride) {
    TaskRow row{flat[at], flat[at + 1] == QLatin1String("1"), {}, 0};
    const QString& mask = flat[at + 2];
    std::optional<QString> orderText;
    for (qsizetype i = 0; i < carried.size(); ++i) {
      // The mask tells an absent field from one stored as empty text; a place beyond the mask's
      // end counts as absent.
      const bool present = i < mask.size() && mask[i] == u'1';
      const QString& value = flat[at + 3 + i];
      if (carried[i] == kOrder) {
        if (present) orderText = value;
        // The order has been noted for the row; it becomes a field only if the list's own names
        // include it.
        if (!orderIsField) continue;
      }
      if (present) row.fields.insert(carried[i], value);
    }
    for (const QString& name : apart)
      if (std::optional<QString> text = qen::taskField(listId, row.id, name)) row.fields.insert(name, *text);
    row.order = effectiveOrder(row.id, orderText);
    // Rows stay in the order the core returned them; unlike loadTasks, nothing is sorted here.
    rows.push_back(std::move(row));
  }
  co_return rows;
}

// ---- field writes ----

QCoro::Task<std::optional<QString>> Repo::taskField(QString listId, QString taskId, QString field) {
  co_return qen::taskField(listId, taskId, field);
}

QCoro::Task<> Repo::taskSetField(QString listId, QString taskId, QString field, QString value) {
  // Absent and empty count as equal, so clearing a field that was never set neither writes nor
  // marks the list as changed.
  if (qen::taskField(listId, taskId, field).value_or(QString()) == value) co_return;
  qen::taskSetField(listId, taskId, field, value, repo::nowMs());
  _touch(listId, DocChange::text);
}

QCoro::Task<> Repo::taskMergeField(QString listId, QString taskId, QString field, QString value) {
  if (qen::taskField(listId, taskId, field).value_or(QString()) == value) co_return;
  qen::taskSetField(listId, taskId, field, value, repo::nowMs());
  // Differs from taskSetField only in the remote flag on the change.
  _touch(listId, DocChange::text | DocChange::remote);
}

QCoro::Task<> Repo::taskSetOrder(QString listId, QString taskId, double order) {
  const QString text = stored_json::numberPointZero(order);
  // Compares the stored text, not the number, and an absent order differs from every text. An
  // order equal to the id's time is therefore still written when none was stored.
  if (qen::taskField(listId, taskId, kOrder) == text) co_return;
  qen::taskSetField(listId, taskId, kOrder, text, repo::nowMs());
  _touch(listId, DocChange::structure);
}

QCoro::Task<> Repo::taskSetCompleted(QString listId, QString taskId, bool completed) {
  // Not compared with the current state first: setting the same state again is written and marks
  // the list as changed.
  qen::taskSetCompleted(listId, taskId, completed, repo::nowMs());
  _touch(listId, DocChange::text);
  co_return;
}

QCoro::Task<QStringList> Repo::taskColumns(QString listId) { co_return qen::tasklistColumns(listId); }

QCoro::Task<> Repo::taskAddColumn(QString listId, QString column) {
  qen::tasklistAddColumn(listId, column, repo::nowMs());
  _touch(listId, DocChange::structure);
  co_return;
}

QCoro::Task<> Repo::taskRemoveColumn(QString listId, QString column) {
  qen::tasklistRemoveColumn(listId, column, repo::nowMs());
  _touch(listId, DocChange::structure);
  co_return;
}

QCoro::Task<QString> Repo::taskListSettings(QString listId) { co_return qen::tasklistSettings(listId); }

QCoro::Task<> Repo::taskSetListSettings(QString listId, QString settings) {
  // A view-only list is left alone without an error, so the caller cannot tell this from unchanged
  // settings.
  if (isViewOnly(listId) || qen::tasklistSettings(listId) == settings) co_return;
  qen::tasklistSetSettings(listId, settings, repo::nowMs());
  _touch(listId, DocChange::settings, false);
}

// ---- adding, removing, restoring ----

QCoro::Task<QString> Repo::taskAdd(QString listId, std::optional<double> order, bool sub) {
  const QString taskId = repo::newId();
  const double now = repo::nowMs();
  if (!order) {
    // The first task by the orders that are numbers; a NaN from another
    // device must not turn the new order into NaN.
    std::optional<double> first;
    for (const QString& other : qen::taskIds(listId)) {
      // Tasks without a stored order take part with their id's time, as they do when the rows are
      // sorted.
      const double otherOrder = _taskOrderMs(listId, other);
      if (!std::isnan(otherOrder) && (!first || otherOrder < *first)) first = otherOrder;
    }
    // The new task goes one step above the first one, or takes the current time in a list with no
    // usable order. If the lowest order equals kOrderStep, the difference is 0 and the correction
    // below makes it -kOrderStep.
    order = first ? *first - task_sort::kOrderStep : now;
    // An order of exactly 0 reads back as no order (the id's time), which
    // would put the task last; it takes one more step up.
    if (*order == 0) *order -= task_sort::kOrderStep;
  }
  qen::taskAdd(listId, taskId, QString(), now);
  qen::taskSetField(listId, taskId, kOrder, stored_json::numberPointZero(*order), now);
  if (sub) qen::taskSetField(listId, taskId, kSub, QStringLiteral("1"), now);
  _touch(listId, DocChange::structure);
  co_return taskId;
}

QCoro::Task<> Repo::taskRemove(QString listId, QString taskId) {
  qen::taskRemove(listId, taskId, repo::nowMs());
  _touch(listId, DocChange::structure);
  co_return;
}

QCoro::Task<> Repo::taskRestore(QString listId, QString taskId, QHash<QString, QString> fields,
                                bool completed) {
  const double now = repo::nowMs();
  // The row returns under the id it is given, so whatever refers to that id finds it again. The
  // title goes in here and is therefore skipped in the loop.
  qen::taskAdd(listId, taskId, fields.value(kTitle), now);
  for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
    // Empty values are not written. If the fields bring no order, the task is placed by its id's
    // time.
    if (it.key() != kTitle && !it.value().isEmpty())
      qen::taskSetField(listId, taskId, it.key(), it.value(), now);
  }
  if (completed) qen::taskSetCompleted(listId, taskId, true, now);
  _touch(listId, DocChange::structure);
  co_return;
}

// ---- copies and moves ----

QCoro::Task<QString> Repo::taskCopyTo(QString sourceId, QString targetId, QString taskId) {
  const double now = repo::nowMs();
  const QString copy = repo::newId();
  qen::taskAdd(targetId, copy, qen::taskField(sourceId, taskId, kTitle).value_or(QString()), now);

  const QStringList sourceColumns = qen::tasklistColumns(sourceId);
  QStringList targetColumns = qen::tasklistColumns(targetId);
  for (const QString& column : sourceColumns) {
    if (column == kTitle) continue;
    const QString value = qen::taskField(sourceId, taskId, column).value_or(QString());
    if (value.isEmpty()) continue;
    // A column is added to the target only when this task has a value for it, so empty source
    // columns do not spread. The local list is kept in step with the additions.
    if (!targetColumns.contains(column)) {
      qen::tasklistAddColumn(targetId, column, now);
      targetColumns.push_back(column);
    }
    qen::taskSetField(targetId, copy, column, value, now);
  }
  for (const QString& field : task_fields::kFixed) {
    // Fixed fields that are also source columns were already copied by the loop above.
    if (sourceColumns.contains(field) || !travelsWithCopy(field)) continue;
    const QString value = qen::taskField(sourceId, taskId, field).value_or(QString());
    if (!value.isEmpty()) qen::taskSetField(targetId, copy, field, value, now);
  }

  // Copies made in a quick series keep their order.
  const double order = now > _state._lastCopyOrder ? now : _state._lastCopyOrder + 1;
  // Shared by all lists. Copies made at times 1000, 1000 and 1001 get the orders 1000, 1001 and
  // 1002, provided no later order was given out before.
  _state._lastCopyOrder = order;
  // Written after both copy loops, so it replaces any order they carried over from the source.
  qen::taskSetField(targetId, copy, kOrder, stored_json::numberPointZero(order), now);
  if (qen::taskCompleted(sourceId, taskId)) qen::taskSetCompleted(targetId, copy, true, now);
  _touch(targetId, DocChange::structure);
  co_return copy;
}

QCoro::Task<QStringList> Repo::taskCopyBlockTo(QString sourceId, QString targetId, QString taskId,
                                               QStringList subIds) {
  QStringList copies;
  // The main task is copied first and the sub-tasks one after another, so their rising orders keep
  // the block together in the target. The first id returned is the main task's copy.
  copies.push_back(co_await taskCopyTo(sourceId, targetId, taskId));
  for (const QString& sub : subIds) copies.push_back(co_await taskCopyTo(sourceId, targetId, sub));
  co_return copies;
}

QCoro::Task<> Repo::taskMoveBlockTo(QString sourceId, QString targetId, QString taskId, QStringList subIds) {
  // Read before anything is removed, because the extent of the block can only be told while its
  // first row is still there.
  const QList<TaskRow> rows = co_await loadTasks(sourceId);
  QStringList leftBehind;
  if (const qsizetype at = indexOf(rows, taskId); at >= 0 && !isSub(rows[at])) {
    for (qsizetype i = at + 1; i <= blockEnd(rows, at); ++i) {
      if (!subIds.contains(rows[i].id)) leftBehind.push_back(rows[i].id);
    }
  }
  // The copy must come before the removals below, since it reads every field from the source rows.
  co_await taskCopyBlockTo(sourceId, targetId, taskId, subIds);
  const double now = repo::nowMs();
  qen::taskRemove(sourceId, taskId, now);
  for (const QString& sub : subIds) qen::taskRemove(sourceId, sub, now);
  // Sub-tasks that were not chosen become ordinary tasks. Still marked, they would join the block
  // of whatever task now stands above them. Moving A with only a1 out of A, a1, a2 leaves a2 as a
  // task of its own.
  for (const QString& sub : leftBehind) co_await taskSetField(sourceId, sub, kSub, QString());
  _touch(sourceId, DocChange::structure);
}

QCoro::Task<QString> Repo::taskDuplicate(QString listId, QString taskId) {
  const QString copy = co_await taskCopyTo(listId, listId, taskId);
  const QList<TaskRow> rows = co_await loadTasks(listId);
  const qsizetype at = indexOf(rows, taskId);
  // A task that is not in the list still yields a copy, which keeps the time-based order from
  // taskCopyTo.
  if (at < 0) co_return copy;
  // The rows were loaded after the copy was made, so the copy is among them. Naming it as the stop
  // keeps a copied sub-task from being counted into the original's block.
  const qsizetype last = blockEnd(rows, at, copy);
  const qsizetype next = last + 1;
  const bool endsList = next >= rows.size() || rows[next].id == copy;
  // The copy goes after the whole block: between orders 10 and 20 it gets 15, and at the end of
  // the list after 10 it gets 11. A next row that is the copy itself counts as the end.
  const double order = endsList ? rows[last].order + 1 : (rows[last].order + rows[next].order) / 2;
  co_await taskSetOrder(listId, copy, order);
  co_return copy;
}

QCoro::Task<QStringList> Repo::taskDuplicateBlock(QString listId, QString taskId,
                                                  std::optional<QStringList> subIds) {
  const QList<TaskRow> rows = co_await loadTasks(listId);
  const qsizetype at = indexOf(rows, taskId);
  if (at < 0) co_return QStringList(co_await taskDuplicate(listId, taskId));
  const qsizetype last = blockEnd(rows, at);
  // No list means the whole block, while an empty list means the task alone.
  if (!subIds) {
    subIds.emplace();
    for (qsizetype i = at + 1; i <= last; ++i) subIds->push_back(rows[i].id);
  }
  QStringList toCopy{taskId};
  for (const QString& sub : *subIds) {
    // Ids no longer in the list are dropped, so they neither make empty copies nor take up a share
    // of the gap.
    if (indexOf(rows, sub) >= 0) toCopy.push_back(sub);
  }
  if (toCopy.size() == 1) co_return QStringList(co_await taskDuplicate(listId, taskId));

  const double from = rows[last].order;
  const bool endsList = last + 1 >= rows.size();
  // The gap after the block is divided evenly. Between 10 and 40, two copies get a step of 10 and
  // the orders 20 and 30; at the end of the list they get 11 and 12. The rows were read before any
  // copy existed, so no copy can disturb these bounds.
  const double step = endsList ? 1 : (rows[last + 1].order - from) / double(toCopy.size() + 1);
  QStringList copies;
  for (qsizetype k = 0; k < toCopy.size(); ++k) {
    const QString copy = co_await taskCopyTo(listId, listId, toCopy[k]);
    co_await taskSetOrder(listId, copy, from + double(k + 1) * step);
    copies.push_back(copy);
  }
  co_return copies;
}

QCoro::Task<QList<DocSummary>> Repo::taskListTargets(std::optional<QString> excludeId) {
  QList<DocSummary> out;
  for (const QString& id : qen::listDocIds()) {
    // With no excludeId the first test matches no document, so every task list that is neither
    // trashed nor archived is offered.
    if (id == excludeId || qen::docKind(id) != kTaskList || qen::isTrashed(id) || qen::isArchived(id))
      continue;
    out.push_back(DocSummary{id, kTaskList, qen::docTitle(id)});
  }
  co_return out;
}
