#pragma once
// The items picked in a selection mode, in the order they were picked. The mode starts with a first item
// and ends when the last one is let go, or all at once.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "base/ordered_map.h"

class PickedIds {
 public:
  // Whether selection mode is on.
  bool active() const { return active_; }
  bool contains(const QString& id) const { return picked_.contains(id); }
  // The picked items in the order they were picked.
  QStringList ids() const { return picked_.values(); }
  qsizetype count() const { return picked_.size(); }

  // Starts the mode with the item, or adds it.
  void enter(const QString& id);
  // Picks the item or lets it go; the mode ends with the last one.
  void toggle(const QString& id);
  // Adds the items not yet picked, after the picked ones; the mode stays as it is.
  void addAll(const QStringList& ids);
  void exit();

 private:
  bool active_ = false;
  OrderedSet<QString> picked_;
};
