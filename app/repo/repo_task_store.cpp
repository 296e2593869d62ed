// The task list screen's model over the repository: each call forwards to
// the Repo operation of the same name.
#include "repo/repo_task_store.h"

#include "repo/held_edits.h"
#include "repo/repo_internal.h"

// The forwarders keep no state of their own, so a rule such as refusing a write belongs in Repo,
// where callers that do not come through here meet it too.
bool RepoTaskStore::isViewOnly(const QString& listId) { return Repo::isViewOnly(listId); }

void RepoTaskStore::noteHeldEdit() { Repo::noteHeldEdit(); }

// Like most calls below, this is not a coroutine itself: it hands on Repo's own task, so results
// and exceptions reach the caller's co_await directly.
QCoro::Task<QStringList> RepoTaskStore::taskColumns(QString listId) { return Repo::taskColumns(listId); }

QCoro::Task<> RepoTaskStore::taskAddColumn(QString listId, QString column) {
  return Repo::taskAddColumn(listId, column);
}

QCoro::Task<> RepoTaskStore::taskRemoveColumn(QString listId, QString column) {
  return Repo::taskRemoveColumn(listId, column);
}

// Of the three loads, this one and loadTaskRows give the rows in manual order, and loadTaskRows
// also names the fields in which some row holds text.
QCoro::Task<QList<TaskRow>> RepoTaskStore::loadTasks(QString listId) { return Repo::loadTasks(listId); }

QCoro::Task<LoadedTaskRows> RepoTaskStore::loadTaskRows(QString listId) { return Repo::loadTaskRows(listId); }

// Repo does not sort these rows, and ids that are empty or contain a line break are left out, so
// the caller has to match rows by id and not by position.
QCoro::Task<QList<TaskRow>> RepoTaskStore::loadTasksOf(QString listId, QStringList taskIds) {
  return Repo::loadTasksOf(listId, taskIds);
}

// An empty optional means the field is not there, which differs from a field that holds an empty
// text.
QCoro::Task<std::optional<QString>> RepoTaskStore::taskField(QString listId, QString taskId, QString field) {
  return Repo::taskField(listId, taskId, field);
}

QCoro::Task<> RepoTaskStore::taskSetField(QString listId, QString taskId, QString field, QString value) {
  return Repo::taskSetField(listId, taskId, field, value);
}

QCoro::Task<> RepoTaskStore::taskSetOrder(QString listId, QString taskId, double order) {
  return Repo::taskSetOrder(listId, taskId, order);
}

QCoro::Task<> RepoTaskStore::taskSetCompleted(QString listId, QString taskId, bool completed) {
  return Repo::taskSetCompleted(listId, taskId, completed);
}

QCoro::Task<QString> RepoTaskStore::taskListSettings(QString listId) {
  return Repo::taskListSettings(listId);
}

QCoro::Task<> RepoTaskStore::taskSetListSettings(QString listId, QString settings) {
  return Repo::taskSetListSettings(listId, settings);
}

std::optional<stored_json::Object> RepoTaskStore::tasklistViewPrefs(const QString& listId) {
  return Repo::tasklistViewPrefs(listId);
}

void RepoTaskStore::setTasklistViewPrefs(const QString& listId, const stored_json::Object& prefs) {
  Repo::setTasklistViewPrefs(listId, prefs);
}

// The body is moved along, so its captures pass to Repo without a copy.
QCoro::Task<> RepoTaskStore::housekeeping(std::function<QCoro::Task<>()> body) {
  return Repo::housekeeping(std::move(body));
}

// Without an order, Repo places the task above the first one, or at the current time in an empty
// list.
QCoro::Task<QString> RepoTaskStore::taskAdd(QString listId, std::optional<double> order, bool sub) {
  return Repo::taskAdd(listId, order, sub);
}

QCoro::Task<> RepoTaskStore::taskRemove(QString listId, QString taskId) {
  return Repo::taskRemove(listId, taskId);
}

QCoro::Task<> RepoTaskStore::taskRestore(QString listId, QString taskId, QHash<QString, QString> fields,
                                         bool completed) {
  return Repo::taskRestore(listId, taskId, fields, completed);
}

// No subIds means every sub-task of the block, while an empty list means the task alone.
QCoro::Task<QStringList> RepoTaskStore::taskDuplicateBlock(QString listId, QString taskId,
                                                           std::optional<QStringList> subIds) {
  return Repo::taskDuplicateBlock(listId, taskId, subIds);
}

QCoro::Task<QStringList> RepoTaskStore::taskCopyBlockTo(QString listId, QString targetId, QString taskId,
                                                        QStringList subIds) {
  return Repo::taskCopyBlockTo(listId, targetId, taskId, subIds);
}

QCoro::Task<> RepoTaskStore::taskMoveBlockTo(QString listId, QString targetId, QString taskId,
                                             QStringList subIds) {
  return Repo::taskMoveBlockTo(listId, targetId, taskId, subIds);
}

// The one coroutine among these calls, because the result has to be converted: the screen gets
// only the id and title of each list. Trashed and archived lists are already left out by Repo.
QCoro::Task<QList<TaskListTarget>> RepoTaskStore::taskListTargets(QString excludeId) {
  QList<TaskListTarget> out;
  const auto targets = co_await Repo::taskListTargets(excludeId);
  for (const DocSummary& doc : targets) out.push_back({doc.id, doc.title});
  co_return out;
}

// Asks for remote changes only and drops the flags, so the listener learns that the list changed
// but not how, and has to read again what it shows. The caller owns the returned subscription.
Subscription RepoTaskStore::listenListChanges(const QString& listId, std::function<void()> listener) {
  return Repo::changes.listen(listId, doc_change::kRemote,
                              [listener = std::move(listener)](DocChangeFlags) { listener(); });
}
