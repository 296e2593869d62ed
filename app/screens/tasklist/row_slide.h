#pragma once
// What a sideways slide of a row does: a plain task becomes a sub-task of the task above it, a sub-task
// becomes a task of its own, a parent folds or unfolds its sub-tasks (the fold saved 600 ms later).
// Sub-tasks are positional, so a new sub-task moves to the end of its new parent's block and a lifted one
// out of its block.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "screens/tasklist/active_row.h"
#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/model/task_list_model.h"

class RowSlide {
 public:
  static constexpr qint64 kFoldSaveMs = 600;

  // What a slide of the row does.
  struct Act {
    bool allowed = false;
    bool makeSub = true;  // false: lifts a sub-task out
  };
  // What the slide needs of the rest of the list.
  struct Steps {
    // A hold on the list, and so on this slide, while a step waits.
    std::function<std::shared_ptr<const void>()> keep;
    // Reads the rows again and takes them in place.
    std::function<QCoro::Task<>(QStringList ids)> loadRows;
    // The notice of a step with its undo, which follows the row when taken.
    std::function<void(const QString& text, TaskEditPtr entry, const QString& taskId)> undoNotice;
  };

  RowSlide(TaskListModel& model, CellEditors& cells, ActiveRow& active, Steps steps);
  RowSlide(const RowSlide&) = delete;
  RowSlide& operator=(const RowSlide&) = delete;

  Act action(const TaskRow& row) const;
  // Why the row cannot slide; none when it can.
  std::optional<QString> blockedWhy(const TaskRow& row) const;
  // Makes the row a sub-task of the task above, or lifts a sub-task out, with one undo entry; the parent
  // when it had no sub-task before.
  QCoro::Task<std::optional<QString>> commit(TaskRow row);
  // Whether the row heads sub-tasks in its section, and so folds when slid; never under find.
  bool isHead(const TaskRow& row, bool doneSection) const;
  // Folds or unfolds the parent's sub-tasks; the fold is saved 600 ms later.
  void toggleFold(const QString& id, bool doneSection);
  // The list goes: the settings written then hold a fold not yet saved.
  void stop() { foldSaveTimer_.stop(); }

 private:
  TaskListModel& model_;
  CellEditors& cells_;
  ActiveRow& active_;
  Steps steps_;
  Timer foldSaveTimer_;
};
