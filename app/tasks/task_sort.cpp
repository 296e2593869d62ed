/*
 * Keeps the manual order of task rows consistent and compares rows by a column. The repairs return
 * maps of changes and leave their input as it is: orderRepairs separates rows that share an order,
 * dropOrders finds values for moved rows, and parentRepairs settles flags, then orders, then
 * links, since a link's text contains the row's final order. manualOrderCmp is the one ordering
 * they all rely on. TaskSorter is separate from these: directed applies the sort direction to
 * cmpValues, which tries the rules for particular keys before falling back to numbers and then
 * text.
 */
#include "tasks/task_sort.h"

#include "base/stored_json.h"
#include "base/total_order.h"
#include "tasks/amount_formula.h"
#include "tasks/schedule.h"
#include "tasks/task_media.h"

#include <cmath>

namespace task_sort {

namespace {

// The sort is not stable, but manualOrderCmp breaks equal orders by id, so rows with distinct ids
// come out in one sequence whatever the input order was.
template <typename Entry>
QList<Entry> sortedByManualOrder(QList<Entry> entries) {
  const auto less = [](const Entry& a, const Entry& b) {
    return manualOrderCmp(a.id, b.id, a.order, b.order) < 0;
  };
  // A loaded list comes in manual order: it is only checked, not copied and sorted again.
  if (!std::ranges::is_sorted(std::as_const(entries), less)) std::ranges::sort(entries, less);
  return entries;
}

// Every entry at (position + 1) steps, in manual order.
QHash<QString, double> renumbered(const QList<OrderEntry>& sorted) {
  QHash<QString, double> orders;
  for (qsizetype i = 0; i < sorted.size(); ++i) orders.insert(sorted[i].id, double(i + 1) * kOrderStep);
  return orders;
}

struct Link {
  QString parent;
  double order = 0;
};

// "sp" is read at its last "@": a non-empty parent id, then a number.
std::optional<Link> readLink(const QString& sp) {
  const qsizetype at = sp.lastIndexOf(u'@');
  // Covers both a missing "@" (-1) and an empty parent (0). "a@60000" gives parent "a" and order
  // 60000.
  if (at < 1) return std::nullopt;
  const std::optional<double> order = amount_formula::readDecimal(QStringView(sp).sliced(at + 1));
  if (!order) return std::nullopt;
  return Link{sp.first(at), *order};
}

QString linkText(const QString& parent, double order) {
  return parent + u'@' + stored_json::numberPointZero(order);
}

// Whether sp links to parent at order, as a repair would leave it; the text test as in parentRepairs.
bool linksTo(const QString& sp, const QString& parent, double order) {
  const qsizetype at = sp.lastIndexOf(u'@');
  // Orders are compared as numbers, so another spelling of the same value still counts as a match.
  // An unreadable number is an empty optional, equal to no order, and falls through to the text
  // test.
  if (at >= 1 && QStringView(sp).first(at) == parent &&
      amount_formula::readDecimal(QStringView(sp).sliced(at + 1)) == order)
    return true;
  return sp == linkText(parent, order);
}

// Whether the links need no repair: the entries are in manual order, every sub-task after the first row
// is linked to the nearest row above it that is no sub-task, at its own order, and no other row has a
// link. One pass, without the maps of a repair, for the list that a load finds as it was left.
bool linksHold(const QList<SubLinkEntry>& entries) {
  const SubLinkEntry* anchor = nullptr;
  const SubLinkEntry* before = nullptr;
  for (const SubLinkEntry& entry : entries) {
    // Equality fails too, so two entries with the same id and order send the list to the full
    // repair.
    if (before && manualOrderCmp(before->id, entry.id, before->order, entry.order) >= 0) return false;
    before = &entry;
    // The first row becomes the anchor even when flagged as a sub-task, and must then have no
    // link. _positionalParents treats it the same way; the two have to agree, or a repaired list
    // would be repaired again at the next load.
    if (!anchor || !entry.sub) {
      if (!entry.sp.isEmpty()) return false;
      anchor = &entry;
    } else if (!linksTo(entry.sp, anchor->id, entry.order)) {
      return false;
    }
  }
  return true;
}

// Whether each order is above the one before it (the first above start) and
// below next when there is one.
bool ascendingBetween(double start, const QList<double>& orders, std::optional<double> next) {
  double before = start;
  for (const double order : orders) {
    // Written as negated comparisons so that a NaN, for which both comparisons are false, is
    // refused.
    if (!(order > before) || (next && !(order < *next))) return false;
    before = order;
  }
  return true;
}

}  // namespace

int manualOrderCmp(QStringView idA, QStringView idB, double orderA, double orderB) {
  if (const int byOrder = total_order::cmp(orderA, orderB)) return byOrder;
  return idA.compare(idB, Qt::CaseSensitive);
}

// Walks the sorted rows in runs of equal order; the first row of a run keeps its value and the
// others are spaced evenly up to the next order. Orders 60000, 60000, 120000 give a step of 30000,
// so the second row moves to 90000.
QHash<QString, double> orderRepairs(const QList<OrderEntry>& entries) {
  const QList<OrderEntry> sorted = sortedByManualOrder(entries);
  QHash<QString, double> changed;
  qsizetype start = 0;
  while (start < sorted.size()) {
    const double base = sorted[start].order;
    // NaN equals nothing, itself included, so NaN rows never form a run.
    qsizetype end = start + 1;
    while (end < sorted.size() && sorted[end].order == base) ++end;
    const qsizetype n = end - start;
    if (n >= 2) {
      const bool hasNext = end < sorted.size();
      // A run at the end has no upper neighbour, so one is assumed n steps on: two last rows at
      // 120000 become 120000 and 180000.
      const double next = hasNext ? sorted[end].order : base + double(n) * kOrderStep;
      const double step = (next - base) / double(n);
      double before = base;
      for (qsizetype k = 1; k < n; ++k) {
        const double order = base + step * double(k);
        // Fails when the gap is too narrow for distinct doubles, or when the next order is NaN.
        // The changes gathered so far are dropped in favour of a full renumbering.
        if (!(order > before) || (hasNext && !(order < next))) return renumbered(sorted);
        changed.insert(sorted[start + k].id, order);
        before = order;
      }
    }
    start = end;
  }
  return changed;
}

std::optional<double> _nextOrder(const QList<OrderEntry>& entries, std::optional<double> after,
                                 const QSet<QString>& moving) {
  std::optional<double> next;
  for (const OrderEntry& entry : entries) {
    // A NaN order sorts after every number, so it never lies next to a drop.
    if (moving.contains(entry.id) || std::isnan(entry.order)) continue;
    // Strictly above, so rows that share the order after are passed over and the drop lands behind
    // all of them.
    if (after && !(entry.order > *after)) continue;
    if (!next || total_order::cmp(entry.order, *next) < 0) next = entry.order;
  }
  return next;
}

QList<double> dropOrders(const QList<OrderEntry>& entries, std::optional<double> after,
                         const QSet<QString>& moving, int count) {
  const std::optional<double> next = _nextOrder(entries, after, moving);
  QList<double> orders;
  orders.reserve(count);
  for (int i = 0; i < count; ++i) {
    if (after && next) {
      // Divides the gap into count + 1 parts, leaving both ends free: two rows between 60000 and
      // 120000 get 80000 and 100000.
      orders.push_back(*after + (*next - *after) * double(i + 1) / double(count + 1));
    } else if (after) {
      // At the end of the list rows go up by 1, not by kOrderStep: two rows after 60000 get 60001
      // and 60002.
      orders.push_back(*after + double(i + 1));
    } else if (next) {
      // On top, counts up towards the first row: two rows above 60000 get 59998 and 59999.
      orders.push_back(*next - double(count - i));
    } else {
      orders.push_back(double(i + 1) * kOrderStep);
    }
  }
  return orders;
}

// isSub is a callback because parentRepairs asks twice: first with rows in unSub counted as top
// rows while their flags are still set, then by the updated flags. The first row gets no parent,
// even when isSub holds for it.
QHash<QString, QString> _positionalParents(const QList<SubLinkEntry>& entries,
                                           const std::function<bool(const SubLinkEntry&)>& isSub) {
  QHash<QString, QString> parents;
  const SubLinkEntry* anchor = nullptr;
  for (const SubLinkEntry& entry : entries) {
    if (!anchor || !isSub(entry)) {
      anchor = &entry;
    } else {
      parents.insert(entry.id, anchor->id);
    }
  }
  return parents;
}

// Example: A at 60000, B at 120000 and a sub-task at 180000 linked "A@180000". Its position puts
// it under B but its link says A, so it moves into the gap after A, to 90000, and its link is
// rewritten to name A at that order.
ParentRepairs parentRepairs(const QList<SubLinkEntry>& entries) {
  ParentRepairs repairs;
  if (linksHold(entries)) return repairs;
  QList<SubLinkEntry> sorted = sortedByManualOrder(entries);
  QHash<QString, qsizetype> indexOf;
  for (qsizetype i = 0; i < sorted.size(); ++i) indexOf.insert(sorted[i].id, i);

  // Parents recorded by valid links.
  QHash<QString, QString> recorded;
  for (const SubLinkEntry& entry : sorted) {
    if (!entry.sub) continue;
    const std::optional<Link> link = readLink(entry.sp);
    // A link counts only while it holds the row's present order. With any other order it is
    // ignored, and the row's position decides its parent.
    if (!link || link->order != entry.order) continue;
    const auto parent = indexOf.constFind(link->parent);
    if (parent == indexOf.cend()) {
      // The named parent is not in the list, so the row becomes a top row. A parent that is
      // present but itself a sub-task is merely not recorded, which leaves the choice to position.
      repairs.unSub.insert(entry.id);
    } else if (!sorted[*parent].sub) {
      recorded.insert(entry.id, link->parent);
    }
  }

  const QHash<QString, QString> positional = _positionalParents(
      sorted, [&](const SubLinkEntry& e) { return e.sub && !repairs.unSub.contains(e.id); });

  // Displaced entries, grouped by recorded parent; groups and members in
  // manual order.
  QSet<QString> displaced;
  QList<QString> groupParents;
  QHash<QString, QList<QString>> groups;
  for (const SubLinkEntry& entry : sorted) {
    const auto parent = recorded.constFind(entry.id);
    // A sub-task at the very top has no positional parent, so a recorded one makes it displaced as
    // well.
    if (parent == recorded.cend() || positional.value(entry.id) == *parent) continue;
    displaced.insert(entry.id);
    if (!groups.contains(*parent)) groupParents.push_back(*parent);
    groups[*parent].push_back(entry.id);
  }

  if (!displaced.isEmpty()) {
    QList<OrderEntry> orderEntries;
    for (const SubLinkEntry& entry : sorted) orderEntries.push_back(OrderEntry{entry.id, entry.order});
    for (const QString& parent : groupParents) {
      const QList<QString>& members = groups[parent];
      // Starts at the parent and rises to its last sub-task that stays in place, so returning rows
      // are put behind those. Displaced rows are left out since their orders are about to change.
      double end = sorted[indexOf[parent]].order;
      for (const SubLinkEntry& entry : sorted) {
        if (positional.value(entry.id) != parent || displaced.contains(entry.id)) continue;
        if (total_order::cmp(entry.order, end) > 0) end = entry.order;
      }
      const QList<double> orders = dropOrders(orderEntries, end, displaced, int(members.size()));
      // No room in the gap: the group keeps its orders, and the last loop links its rows to the
      // parent they now stand under.
      if (!ascendingBetween(end, orders, _nextOrder(orderEntries, end, displaced))) continue;
      for (qsizetype i = 0; i < members.size(); ++i) repairs.orders.insert(members[i], orders[i]);
    }
  }

  // Applies the new orders and cleared flags to the working copy first, so that the parents below
  // are worked out from the list as it will be after the repair.
  for (SubLinkEntry& entry : sorted) {
    entry.order = repairs.orders.value(entry.id, entry.order);
    if (repairs.unSub.contains(entry.id)) entry.sub = false;
  }
  sorted = sortedByManualOrder(std::move(sorted));
  const QHash<QString, QString> parents =
      _positionalParents(sorted, [](const SubLinkEntry& e) { return e.sub; });

  for (const SubLinkEntry& entry : sorted) {
    const auto parent = parents.constFind(entry.id);
    if (entry.sub && parent != parents.cend()) {
      const std::optional<Link> link = readLink(entry.sp);
      const QString text = linkText(*parent, entry.order);
      // The text test keeps the link of an order that no number reads back
      // (NaN is written "null"), which would otherwise be rewritten at every load.
      if ((!link || link->parent != *parent || link->order != entry.order) && entry.sp != text)
        repairs.sp.insert(entry.id, text);
    } else if (!entry.sp.isEmpty()) {
      repairs.sp.insert(entry.id, QString());
    }
  }
  return repairs;
}

}  // namespace task_sort

// ---- column sorter ----

namespace {

// Column keys with a rule of their own in cmpValues, except kText, which is a column type.
const QString kCompletedDate = QStringLiteral("completed_date");
const QString kCreated = QStringLiteral("created");
const QString kDeadline = QStringLiteral("deadline");
const QString kReminder = QStringLiteral("reminder");
const QString kPriority = QStringLiteral("priority");
const QString kText = QStringLiteral("text");

// Reduced to -1, 0 or 1, so directed can negate the result without overflow.
int cmpText(QStringView a, QStringView b) {
  const int byText = a.compare(b, Qt::CaseSensitive);
  return (byText > 0) - (byText < 0);
}

// Amount columns may hold formulas, so they are evaluated; other types must read as a plain
// decimal.
std::optional<double> readNumber(const QString& type, QStringView text) {
  return type == u"number" ? amount_formula::evalAmount(text) : amount_formula::readDecimal(text);
}

}  // namespace

QString TaskSorter::typeOf(const QString& key) const { return columnTypes_.value(key, kText); }

bool TaskSorter::isMedia(const QString& key) const { return task_media::isMediaType(typeOf(key)); }

int TaskSorter::cmpValues(const QString& key, const SortTask& a, const SortTask& b) const {
  // Compares the row's id, not a field. Ids are decimal creation times, so text order matches time
  // order as long as they have equally many digits.
  if (key == kCreated) return cmpText(a.id, b.id);
  if (isMedia(key)) return _cmpMedia(key, a, b);
  const QString textA = a.fields.value(key).trimmed();
  const QString textB = b.fields.value(key).trimmed();
  // Gives 0 for two empty cells and 1 when just a is empty, which puts it after b.
  if (textA.isEmpty() || textB.isEmpty()) return int(textA.isEmpty()) - int(textB.isEmpty());
  if (key == kDeadline || key == kCompletedDate) {
    const std::optional<QDateTime> timeA = schedule::readIso(textA);
    const std::optional<QDateTime> timeB = schedule::readIso(textB);
    // When either side does not read as a time, control falls through to the number and text rules
    // below. The reminder and priority rules do the same.
    if (timeA && timeB) return (*timeA > *timeB) - (*timeA < *timeB);
  }
  if (key == kReminder) {
    const QList<ReminderSpec> remindersA = schedule::parseReminders(textA);
    const QList<ReminderSpec> remindersB = schedule::parseReminders(textB);
    if (!remindersA.isEmpty() && !remindersB.isEmpty()) {
      // Only the first reminder of a cell takes part, by its lead in minutes.
      const int leadA = remindersA.front().minutes;
      const int leadB = remindersB.front().minutes;
      return (leadA > leadB) - (leadA < leadB);
    }
  }
  // Stands before the type lookup, so a priority column of type "number" is tried as plain
  // decimals before amounts are evaluated.
  if (key == kPriority) {
    const std::optional<double> numberA = amount_formula::readDecimal(textA);
    const std::optional<double> numberB = amount_formula::readDecimal(textB);
    if (numberA && numberB) return total_order::cmp(*numberA, *numberB);
  }
  const QString type = typeOf(key);
  const std::optional<double> numberA = readNumber(type, textA);
  const std::optional<double> numberB = readNumber(type, textB);
  // Both sides have to be numbers; a mixed pair compares as text. That can form a cycle: "10" is
  // before "5x" and "5x" before "9" as text, yet 9 is before 10 as a number.
  if (numberA && numberB) return total_order::cmp(*numberA, *numberB);
  return cmpText(textA.toLower(), textB.toLower());
}

bool TaskSorter::hasSortValue(const QString& key, const SortTask& a) const {
  if (key == kCreated) return false;
  const QString text = a.fields.value(key).trimmed();
  if (text.isEmpty()) return false;
  // A media cell such as "[]" has text but no entries, and counts as having no value.
  return !isMedia(key) || _mediaInfo(text).first > 0;
}

int TaskSorter::directed(const QString& key, bool ascending, const SortTask& a, const SortTask& b) const {
  // Settled before the negation below, which would otherwise bring empty amounts to the front of a
  // descending sort.
  if (!ascending && typeOf(key) == u"number") {
    const bool emptyA = a.fields.value(key).trimmed().isEmpty();
    const bool emptyB = b.fields.value(key).trimmed().isEmpty();
    if (emptyA != emptyB) return emptyA ? 1 : -1;
  }
  const int result = cmpValues(key, a, b);
  return ascending ? result : -result;
}

int TaskSorter::_cmpMedia(const QString& key, const SortTask& a, const SortTask& b) const {
  const auto [countA, titleA] = _mediaInfo(a.fields.value(key));
  const auto [countB, titleB] = _mediaInfo(b.fields.value(key));
  // Needed because the count comparison below would put a cell with 0 entries before one with 1.
  if ((countA == 0) != (countB == 0)) return countA == 0 ? 1 : -1;
  if (countA == countB) return cmpText(titleA, titleB);
  return countA < countB ? -1 : 1;
}

// Counts the entries that parse keeps, so a cell that cannot be read has 0. The title is
// lower-cased here because cmpText minds case.
std::pair<int, QString> TaskSorter::_mediaInfo(QStringView cell) {
  const TaskCellMedia media = TaskCellMedia::parse(cell.trimmed());
  if (media.entries.isEmpty()) return {0, {}};
  return {int(media.entries.size()), TaskCellMedia::titleOf(media.entries.front()).toLower()};
}
