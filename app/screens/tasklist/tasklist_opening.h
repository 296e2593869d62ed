#pragma once
// What opening a task list starts beside its first load: a calendar sync pass
// with this list first, the mark that the list is in view (a recording into
// one of its cells then shows in its cell, not on the floating card), and,
// once the first load is in, the upload of the list's media that never
// reached Drive and the reveal of the task the list was opened for.
#include <QtCore/QObject>
#include <QtCore/QString>
#include <optional>

#include "base/observable.h"

class TaskListModel;
class TaskLoads;
class TaskReveal;

class TaskListOpening : public QObject {
 public:
  // `revealId`: the task the list was opened to show; none shows the top.
  TaskListOpening(QString docId, TaskListModel& model, TaskLoads& loads, TaskReveal& reveal,
                  std::optional<QString> revealId, QObject* parent = nullptr);
  ~TaskListOpening() override;

 private:
  void firstLoaded();

  QString docId_;
  TaskListModel& model_;
  TaskLoads& loads_;
  TaskReveal& reveal_;
  std::optional<QString> revealId_;
  Subscription loadWatch_;
  bool visible_ = false;
};
