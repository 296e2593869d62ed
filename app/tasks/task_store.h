#pragma once
// The repository as the task list screen's model uses it: the reads and
// writes of one task list, its view preferences and the change notices. The
// repository implements it; the model, which cannot see the repository,
// reads and writes the list only through it. The screen above the model
// calls the repository itself for the rest (media, schedules, the list's
// menu, opening).
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "base/stored_json.h"
#include "tasks/task_sort.h"

// A task list that can receive tasks.
struct TaskListTarget {
  QString id;
  QString title;
  bool operator==(const TaskListTarget&) const = default;
};

class TaskStore {
 public:
  virtual ~TaskStore() = default;

  // This user may only read the document.
  virtual bool isViewOnly(const QString& listId) = 0;
  // A cell holds typing in its pause: the next local save takes it along.
  virtual void noteHeldEdit() = 0;
  virtual QCoro::Task<QStringList> taskColumns(QString listId) = 0;
  virtual QCoro::Task<> taskAddColumn(QString listId, QString column) = 0;
  virtual QCoro::Task<> taskRemoveColumn(QString listId, QString column) = 0;
  // All rows in manual order.
  virtual QCoro::Task<QList<TaskRow>> loadTasks(QString listId) = 0;
  // The same, with the names of the fields some row holds a text in that is not only white space.
  virtual QCoro::Task<LoadedTaskRows> loadTaskRows(QString listId) = 0;
  // The named rows as loadTasks gives them, in the order named; ids the list does not hold are left out.
  virtual QCoro::Task<QList<TaskRow>> loadTasksOf(QString listId, QStringList taskIds) = 0;
  virtual QCoro::Task<std::optional<QString>> taskField(QString listId, QString taskId, QString field) = 0;
  virtual QCoro::Task<> taskSetField(QString listId, QString taskId, QString field, QString value) = 0;
  virtual QCoro::Task<> taskSetOrder(QString listId, QString taskId, double order) = 0;
  virtual QCoro::Task<> taskSetCompleted(QString listId, QString taskId, bool completed) = 0;
  virtual QCoro::Task<QString> taskListSettings(QString listId) = 0;
  virtual QCoro::Task<> taskSetListSettings(QString listId, QString settings) = 0;
  // The per-account view preferences; none when the account has none yet.
  virtual std::optional<stored_json::Object> tasklistViewPrefs(const QString& listId) = 0;
  virtual void setTasklistViewPrefs(const QString& listId, const stored_json::Object& prefs) = 0;
  // Runs body with its writes not counted as the user's authored edits.
  virtual QCoro::Task<> housekeeping(std::function<QCoro::Task<>()> body) = 0;
  // order none: above all other tasks.
  virtual QCoro::Task<QString> taskAdd(QString listId, std::optional<double> order, bool sub) = 0;
  virtual QCoro::Task<> taskRemove(QString listId, QString taskId) = 0;
  virtual QCoro::Task<> taskRestore(QString listId, QString taskId, QHash<QString, QString> fields,
                                    bool completed) = 0;
  // subIds none: every sub-task of the block. The ids of the copies.
  virtual QCoro::Task<QStringList> taskDuplicateBlock(QString listId, QString taskId,
                                                      std::optional<QStringList> subIds) = 0;
  virtual QCoro::Task<QStringList> taskCopyBlockTo(QString listId, QString targetId, QString taskId,
                                                   QStringList subIds) = 0;
  virtual QCoro::Task<> taskMoveBlockTo(QString listId, QString targetId, QString taskId,
                                        QStringList subIds) = 0;
  virtual QCoro::Task<QList<TaskListTarget>> taskListTargets(QString excludeId) = 0;
  // Called when the list changed from elsewhere (another device, a live room), once per turn.
  virtual Subscription listenListChanges(const QString& listId, std::function<void()> listener) = 0;
};
