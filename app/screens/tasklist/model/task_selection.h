#pragma once
// The rows picked in selection mode, in the order they were picked. The mode starts with a first row
// and ends when the last one is let go, or all at once.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "base/ordered_map.h"

class TaskSelection {
 public:
  // Whether selection mode is on.
  bool active() const { return active_; }
  bool contains(const QString& id) const { return picked_.contains(id); }
  // The picked rows in the order they were picked.
  QStringList ids() const { return picked_.values(); }
  qsizetype count() const { return picked_.size(); }

  // Starts the mode with the row, or adds it.
  void enter(const QString& id);
  // Picks the row or lets it go; the mode ends with the last one.
  void toggle(const QString& id);
  void exit();

 private:
  bool active_ = false;
  OrderedSet<QString> picked_;
};
