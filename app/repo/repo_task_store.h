/*
 * Adapts Repo's static operations to the TaskStore interface, so that the task list model can work
 * without knowing Repo. The object holds no data: lists and tasks are named by their ids in each
 * call, and the state lives behind Repo. Reads and edits mostly come back as tasks to be awaited,
 * while the view preferences, the view-only test and the held-edit note answer at once. Changes
 * from elsewhere arrive through a listener that the model registers for a list.
 */
#pragma once
// The repository as the task list screen's model sees it.
#include "tasks/task_store.h"

class RepoTaskStore final : public TaskStore {
 public:
  bool isViewOnly(const QString& listId) override;
  void noteHeldEdit() override;
  QCoro::Task<QStringList> taskColumns(QString listId) override;
  QCoro::Task<> taskAddColumn(QString listId, QString column) override;
  QCoro::Task<> taskRemoveColumn(QString listId, QString column) override;
  QCoro::Task<QList<TaskRow>> loadTasks(QString listId) override;
  QCoro::Task<LoadedTaskRows> loadTaskRows(QString listId) override;
  QCoro::Task<QList<TaskRow>> loadTasksOf(QString listId, QStringList taskIds) override;
  QCoro::Task<std::optional<QString>> taskField(QString listId, QString taskId, QString field) override;
  QCoro::Task<> taskSetField(QString listId, QString taskId, QString field, QString value) override;
  QCoro::Task<> taskSetOrder(QString listId, QString taskId, double order) override;
  QCoro::Task<> taskSetCompleted(QString listId, QString taskId, bool completed) override;
  QCoro::Task<QString> taskListSettings(QString listId) override;
  QCoro::Task<> taskSetListSettings(QString listId, QString settings) override;
  std::optional<stored_json::Object> tasklistViewPrefs(const QString& listId) override;
  void setTasklistViewPrefs(const QString& listId, const stored_json::Object& prefs) override;
  QCoro::Task<> housekeeping(std::function<QCoro::Task<>()> body) override;
  QCoro::Task<QString> taskAdd(QString listId, std::optional<double> order, bool sub) override;
  QCoro::Task<> taskRemove(QString listId, QString taskId) override;
  QCoro::Task<> taskRestore(QString listId, QString taskId, QHash<QString, QString> fields,
                            bool completed) override;
  // The ids of the copies come back with the task's own copy first, followed by those of its
  // sub-tasks.
  QCoro::Task<QStringList> taskDuplicateBlock(QString listId, QString taskId,
                                              std::optional<QStringList> subIds) override;
  QCoro::Task<QStringList> taskCopyBlockTo(QString listId, QString targetId, QString taskId,
                                           QStringList subIds) override;
  QCoro::Task<> taskMoveBlockTo(QString listId, QString targetId, QString taskId,
                                QStringList subIds) override;
  QCoro::Task<QList<TaskListTarget>> taskListTargets(QString excludeId) override;
  // The listener is kept beyond this call, so whatever it captures has to live as long as the
  // subscription.
  Subscription listenListChanges(const QString& listId, std::function<void()> listener) override;
};
