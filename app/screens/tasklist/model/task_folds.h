#pragma once
// The tasks whose sub-tasks are folded away, in the open rows and in the completed section apart, as
// the list's settings hold them ("collapsed", "collapsedDone").
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

class TaskFolds {
 public:
  // The folded tasks of the open rows, or of the completed section.
  const QSet<QString>& of(bool doneSection) const { return doneSection ? done_ : open_; }
  bool isFolded(const QString& id, bool doneSection = false) const { return of(doneSection).contains(id); }
  bool any() const { return !open_.isEmpty() || !done_.isEmpty(); }

  // Adds the folds the settings hold to the ones held.
  void read(const QStringList& open, const QStringList& done);
  // Folds the task in the open rows.
  void fold(const QString& id) { open_.insert(id); }
  // Unfolds the task in the open rows; true when it was folded.
  bool unfold(const QString& id) { return open_.remove(id); }
  void toggle(const QString& id, bool doneSection);
  // The task went: its folds go in both sections.
  void forget(const QString& id);
  void forgetIf(const std::function<bool(const QString& id)>& gone);

 private:
  QSet<QString> open_;
  QSet<QString> done_;
};
