#pragma once
// Manual order of task rows, the order every list of tasks is shown in, the
// repairs that keep orders and sub-task links consistent after merges, and
// the sort by a column. Pure functions over small records; callers read and
// write the document.
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <utility>

// One task as the repository loads it.
struct TaskRow {
  QString id;  // creation time in microseconds, decimal
  bool completed = false;
  // The fields the task holds among the list's columns and the fixed ones; one it never held is absent
  // and reads as empty.
  QHash<QString, QString> fields;
  double order = 0;  // smaller first
};

// Every row of a list as one load reads them, with the names of the fields that some row holds a text in
// that is not only white space: the columns that show by their values, known without a walk of the rows.
struct LoadedTaskRows {
  QList<TaskRow> rows;
  QSet<QString> held;
};

// A row as the order repairs and drops see it.
struct OrderEntry {
  QString id;
  double order = 0;
};

// A row as the parent repair sees it.
struct SubLinkEntry {
  QString id;
  double order = 0;
  QString sp;        // parent link, empty when absent
  bool sub = false;  // "st" is "1"
};

struct ParentRepairs {
  QHash<QString, double> orders;  // rows moved back under their parent
  QSet<QString> unSub;            // rows that stop being sub-tasks
  QHash<QString, QString> sp;     // new parent links; empty text clears one

  bool isEmpty() const { return orders.isEmpty() && unSub.isEmpty() && sp.isEmpty(); }
};

namespace task_sort {

// The standard distance between neighbouring orders.
inline constexpr double kOrderStep = 60000;

// Orders ascending in their total order, equal orders by id text (code unit
// by code unit, a prefix first). Negative, zero or positive.
int manualOrderCmp(QStringView idA, QStringView idB, double orderA, double orderB);

// New orders that spread rows sharing an order between it and the next one.
// When the precision of the doubles runs out, every row is renumbered and
// the map holds them all; it is empty when no two rows share an order.
QHash<QString, double> orderRepairs(const QList<OrderEntry>& entries);

// count ascending orders for rows dropped after the order after (none: on
// top). entries are all rows of the list, the moving ones included. The
// values may collide; the next orderRepairs spreads them.
QList<double> dropOrders(const QList<OrderEntry>& entries, std::optional<double> after,
                         const QSet<QString>& moving, int count);

// The smallest order above after (none: the smallest at all) among the rows
// not in moving.
std::optional<double> _nextOrder(const QList<OrderEntry>& entries, std::optional<double> after,
                                 const QSet<QString>& moving);

// Sub-task id → the nearest row above it that is not a sub-task. entries in
// manual order; a list that starts with sub-tasks takes its first row as the
// parent of those that follow it.
QHash<QString, QString> _positionalParents(const QList<SubLinkEntry>& entries,
                                           const std::function<bool(const SubLinkEntry&)>& isSub);

// Orphans lose their flag, sub-tasks moved away from the parent they are
// linked to go back under it, and every link names the positional parent.
ParentRepairs parentRepairs(const QList<SubLinkEntry>& entries);

// Sorts list in place by compare (negative, zero or positive); items that
// compare equal keep their order. A merge sort, so that a comparison that is
// not transitive (text and numbers mixed in one column) only misorders.
template <typename T, typename Compare>
void _stableSort(QList<T>& list, Compare compare) {
  std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) { return compare(a, b) < 0; });
}

}  // namespace task_sort

// What the column sorter sees of a row.
struct SortTask {
  QHash<QString, QString> fields;
  QString id;
};

// Compares and sorts tasks by the value of one column, with rules by the
// column's type and key. It only reads values.
class TaskSorter {
 public:
  // Column key → type as the list settings store it (types other than "text").
  explicit TaskSorter(QHash<QString, QString> columnTypes = {}) : columnTypes_(std::move(columnTypes)) {}

  QString typeOf(const QString& key) const;

  // a against b in the column key: negative, zero or positive. Empty cells
  // come last; numbers compare as numbers, other texts without case.
  int cmpValues(const QString& key, const SortTask& a, const SortTask& b) const;

  // cmpValues in the direction of the sort: negated when descending, except that an amount column keeps
  // its empty cells after its amounts both ways.
  int directed(const QString& key, bool ascending, const SortTask& a, const SortTask& b) const;

  // Whether a has a value in the column; never for "created", so a parent
  // always sorts by its own id there.
  bool hasSortValue(const QString& key, const SortTask& a) const;

  // The row whose value stands for row: itself when it has a value, else its
  // first sub-task with one in the direction of the sort, else itself.
  template <typename Row, typename ToTask>
  const Row& proxyFor(const Row& row, const QList<Row>& subs, const QString& key, bool ascending,
                      ToTask toTask) const {
    if (hasSortValue(key, toTask(row))) return row;
    const Row* best = nullptr;
    std::optional<SortTask> bestTask;
    for (const Row& sub : subs) {
      SortTask task = toTask(sub);
      if (!hasSortValue(key, task)) continue;
      if (bestTask && directed(key, ascending, task, *bestTask) >= 0) continue;
      best = &sub;
      bestTask = std::move(task);
    }
    return best ? *best : row;
  }

  // Sorts top rows and every list of sub-tasks in place by the column. Rows
  // that compare equal keep their order; rows without a value come last when
  // ascending and first when descending, but last both ways in an amount
  // column. Callers place each parent's sorted
  // sub-tasks after it.
  template <typename Row, typename ToTask>
  void sortWithSubs(QList<Row>& top, QHash<QString, QList<Row>>& subsByParent, const QString& key,
                    bool ascending, ToTask toTask) const {
    for (QList<Row>& subs : subsByParent) {
      QList<SortTask> tasks;
      tasks.reserve(subs.size());
      for (const Row& sub : subs) tasks.push_back(toTask(sub));
      reorder(subs, tasks, key, ascending);
    }
    QList<SortTask> proxies;
    proxies.reserve(top.size());
    for (const Row& row : top) {
      SortTask task = toTask(row);
      const auto subs = subsByParent.constFind(task.id);
      proxies.push_back(subs == subsByParent.cend() ? std::move(task)
                                                    : toTask(proxyFor(row, *subs, key, ascending, toTask)));
    }
    reorder(top, proxies, key, ascending);
  }

  int _cmpMedia(const QString& key, const SortTask& a, const SortTask& b) const;
  // (number of map entries, lower-cased title of the first) of a media cell.
  static std::pair<int, QString> _mediaInfo(QStringView cell);

 private:
  bool isMedia(const QString& key) const;

  // Puts rows in the stable order of their tasks.
  template <typename Row>
  void reorder(QList<Row>& rows, const QList<SortTask>& tasks, const QString& key, bool ascending) const {
    QList<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    task_sort::_stableSort(
        order, [&](qsizetype a, qsizetype b) { return directed(key, ascending, tasks[a], tasks[b]); });
    QList<Row> sorted;
    sorted.reserve(rows.size());
    for (const qsizetype i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
  }

  QHash<QString, QString> columnTypes_;
};
