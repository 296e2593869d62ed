#pragma once
// Fixture of the task list model's tests: a started repository over the real
// core, one task list, and the model over it with a view that records its
// notices and answers its questions from plain fields.
#include "repo/repo_task_store.h"
#include "repo_ops_test.h"
#include "screens/tasklist/task_list_parts.h"
#include "text/controllers/styled_text_controller.h"

class TaskListTest : public RepoOpsTest {
 protected:
  void SetUp() override {
    RepoOpsTest::SetUp();
    list = makeDoc("tasklist", "List");
  }
  void TearDown() override {
    if (state) state->dispose();
    state.reset();
  }

  // The model of the list, loaded once.
  TaskListParts& open() {
    state = std::make_shared<TaskListParts>(list, std::make_shared<RepoTaskStore>(), view());
    await(state->loads().load());
    return *state;
  }
  TaskListView view() {
    TaskListView v;
    v.showNotice = [this](const TaskNotice& n) { notices.push_back(n); };
    v.textFieldFocused = [this] { return focused; };
    v.confirm = [this](QString title) -> QCoro::Task<bool> {
      asked.push_back(title);
      co_return answer;
    };
    v.takeJustCreated = [this] { return std::exchange(justCreated, false); };
    return v;
  }

  // A task through the core alone, as another device would write it.
  QString task(const QString& title, double order, bool sub = false, bool done = false) {
    const QString id = repo::newId();
    qen::taskAdd(list, id, title, repo::nowMs());
    qen::taskSetField(list, id, "order", stored_json::numberPointZero(order), repo::nowMs());
    if (sub) qen::taskSetField(list, id, "st", "1", repo::nowMs());
    if (done) qen::taskSetCompleted(list, id, true, repo::nowMs());
    return id;
  }
  QString field(const QString& taskId, const QString& name) const {
    return qen::taskField(list, taskId, name).value_or(QString());
  }
  QStringList titles(const QList<TaskRow>& rows) const {
    QStringList out;
    for (const TaskRow& row : rows) out.push_back(row.fields.value("title"));
    return out;
  }
  // The stored titles in manual order, "[x]" before completed ones.
  QStringList stored() {
    QStringList out;
    for (const TaskRow& row : get(Repo::loadTasks(list)))
      out.push_back((row.completed ? "[x]" : "") + row.fields.value("title") +
                    (row.fields.value("st") == "1" ? " (sub)" : ""));
    return out;
  }
  const TaskRow& row(const QString& id) const { return *state->model().rows().byId(id); }

  QString list;
  std::shared_ptr<TaskListParts> state;
  QList<TaskNotice> notices;
  QStringList asked;
  bool answer = true;
  bool focused = false;
  bool justCreated = false;
};
