#pragma once
// Manual order of task rows, the order every list of tasks is shown in, and
// the repairs that keep orders and sub-task links consistent after merges.
// Pure functions over small records; callers read and write the document.
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <algorithm>
#include <functional>
#include <optional>

// One task as the repository loads it.
struct TaskRow {
  QString id;  // creation time in microseconds, decimal
  bool completed = false;
  QHash<QString, QString> fields;
  double order = 0;  // smaller first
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
