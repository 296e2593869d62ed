#pragma once
// The actions on a task list as a whole: the plain-text checklist of its rows saved to a file, the
// calendar sync switched on or off with the notices that follow, the row line spacing kept for the list
// on this device, and whether the calendar strip shows.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>

#include "screens/tasklist/cell_editors.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/task_list_view.h"

class ListActions {
 public:
  struct SpacingChoice {
    QString label;
    double spacing = 8;
  };
  // What the actions need of the rest of the list.
  struct Steps {
    // A hold on the list, and so on these actions, while a step waits.
    std::function<std::shared_ptr<const void>()> keep;
    // Writes the list's settings.
    std::function<QCoro::Task<>()> saveSettings;
  };

  ListActions(TaskListModel& model, CellEditors& cells, const TaskListView& view, Steps steps);
  ListActions(const ListActions&) = delete;
  ListActions& operator=(const ListActions&) = delete;

  // "Minimal", "Compact", "Normal" and "Comfortable".
  static const QList<SpacingChoice>& spacingChoices();

  // The plain-text checklist: the title, an empty line, then a line per shown row.
  QString exportText(const QString& title) const;
  // Offers the checklist to be saved as "<title>.txt".
  QCoro::Task<> exportTxt();
  QCoro::Task<> toggleCalendarSync();
  // Takes the spacing and keeps it for this list on this device.
  void setLineSpacing(double spacing);
  // A calendar problem while the list, or one of its tasks, syncs to the calendar.
  bool calendarStripShown() const;

 private:
  void notice(const QString& text) const;

  TaskListModel& model_;
  CellEditors& cells_;
  const TaskListView& view_;
  Steps steps_;
};
