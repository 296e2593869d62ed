#pragma once
// The cards picked in multi-select mode, in the order they were picked, and
// the cards folded to one line.
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "base/picked_ids.h"

using CardSelection = PickedIds;

class CardFolds {
 public:
  const QSet<QString>& ids() const { return folded_; }
  bool contains(const QString& id) const { return folded_.contains(id); }
  // Whether the last fold of the whole deck folded it.
  bool all() const { return all_; }
  void toggle(const QString& id);
  // Folds all the cards, or unfolds every card when they were all folded.
  void toggleAll(const QStringList& ids);

 private:
  QSet<QString> folded_;
  bool all_ = false;
};
