#pragma once
// The tasks whose sub-tasks are folded away, in the open rows and in the completed section apart, as
// the list's settings hold them ("collapsed", "collapsedDone").
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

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
  // Folds a parent of the open rows over its sub-tasks while it is dragged; the settings never hold
  // this fold.
  void foldForDrag(const QString& id) {
    drag_ = id;
    open_.insert(id);
  }
  // The drag's fold goes; false when there was none.
  bool unfoldDrag();
  const std::optional<QString>& dragFold() const { return drag_; }
  // The folded tasks of a section as the settings keep them, sorted; the drag's fold left out.
  QStringList stored(bool doneSection) const;
  // The task went: its folds go in both sections.
  void forget(const QString& id);
  void forgetIf(const std::function<bool(const QString& id)>& gone);

 private:
  QSet<QString> open_;
  QSet<QString> done_;
  std::optional<QString> drag_;
};
