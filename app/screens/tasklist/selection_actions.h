#pragma once
// What selection mode does to the picked tasks: deleting them after a question (one notice undoes them
// all), and duplicating, moving or copying them to another list with their sub-tasks; selection mode
// ends and the list is read again.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/selection_mode.h"
#include "screens/tasklist/task_list_view.h"

class SelectionActions {
 public:
  static constexpr qint64 kDeleteNoticeMs = 6000;

  // What the actions need of the rest of the list.
  struct Steps {
    // A hold on the list, and so on these actions, while a step waits.
    std::function<std::shared_ptr<const void>()> keep;
    // Loads the whole list again.
    std::function<QCoro::Task<>()> reload;
    // Reads the rows again and takes them in place.
    std::function<QCoro::Task<>(QStringList ids)> loadRows;
  };

  SelectionActions(TaskListModel& model, CellEditors& cells, SelectionMode& mode, const TaskListView& view,
                   Steps steps);
  SelectionActions(const SelectionActions&) = delete;
  SelectionActions& operator=(const SelectionActions&) = delete;

  QCoro::Task<> remove();
  QCoro::Task<> duplicate();
  QCoro::Task<> moveCopy();

 private:
  // Runs the action on each id, ends selection mode, reads the list again and says "<verb> <count>".
  QCoro::Task<> each(std::function<QCoro::Task<>(QString id)> action, QString verb, QStringList ids);
  // Takes back the deletes of the entries, the last first, and reads their rows again; nothing once the
  // list went.
  static QCoro::Task<> undoAll(SelectionActions* actions, std::weak_ptr<const void> list,
                               QList<TaskEditPtr> kept);

  TaskListModel& model_;
  CellEditors& cells_;
  SelectionMode& mode_;
  const TaskListView& view_;
  Steps steps_;
};
