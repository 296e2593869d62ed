#pragma once
// While the rows follow a column sort, the rows the user just added or edited keep their place until
// the list settles: a new row stays pinned right after the row it was added below, and after an edit
// the order shown then is frozen. Letting go names the rows to follow to their sorted places.
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "base/ordered_map.h"
#include "tasks/task_sort.h"

class SortPins {
 public:
  // Whether a row is pinned or the order frozen: the rows do not follow the sort yet.
  bool holding() const { return !pins_.isEmpty() || frozen_.has_value(); }
  bool pinned() const { return !pins_.isEmpty(); }

  // The row stays right after the anchor's block; none: first.
  void pin(const QString& id, const std::optional<QString>& anchor) { pins_.set(id, anchor); }
  // The order of `shown` is frozen unless it already is; the edited row is followed when let go.
  void freeze(const QList<TaskRow>& shown, const QString& editedId);
  // The row takes a place of its own: it keeps no pin and no frozen place.
  void forget(const QString& id);

  // Each list back in the frozen order; a row without a frozen place stays after the row before it.
  void applyFrozen(QList<TaskRow>& top, QHash<QString, QList<TaskRow>>& subs) const;
  // Each pinned row with its sub-tasks (by parentOf) moved right after its anchor's block.
  void applyPins(QList<TaskRow>& shown, const QHash<QString, QString>& parentOf) const;

  // Lets go of everything; the rows to follow, the edited ones first, then the pinned ones.
  QStringList release();
  // Lets go of everything without following any row.
  void clear();

 private:
  OrderedMap<QString, std::optional<QString>> pins_;
  std::optional<QHash<QString, qsizetype>> frozen_;
  QStringList edited_;
};
