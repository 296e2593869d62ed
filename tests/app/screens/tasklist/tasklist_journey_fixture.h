#pragma once
// What the journeys through the task list screen share: the recording services, a restart from the disk
// and a task list made from titles.
#include "panes_fixture.h"
#include "program_end.h"
#include "recording_services.h"
#include "repo/repo_task_store.h"
#include "screens/tasklist/task_row_view.h"

// The cell flashes painted while it lives, as "task id column key", each once.
class FlashPaints : public QObject {
 public:
  FlashPaints() { qApp->installEventFilter(this); }
  ~FlashPaints() override { qApp->removeEventFilter(this); }
  QSet<QString> seen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || watched->objectName() != u"cellFlash") return false;
    if (const auto* row = dynamic_cast<const TaskRowView*>(static_cast<QWidget*>(watched)->parentWidget()))
      seen.insert(row->row().id + u' ' + watched->property("column").toString());
    return false;
  }
};

class TaskListJourneyFixture : public PanesTest {
 public:
  // For the steps that journeys share.
  ui::test_kit::TestWindow* testWindow() const { return window.get(); }
  void runTurns() { run(); }

 protected:
  // Ends the repository as a restart would and starts it again from the disk.
  void reopenRepository() {
    endProgram();
    Repo::resetForTests();
    KV::resetForTests();
    ASSERT_TRUE(watch(KV::init())->succeeded());
    services.install();
    startRepo();
  }
  // A task list with tasks of these titles in this order; a task added without a place goes on top.
  QString listWith(const QString& name, const QStringList& titles) {
    const QString id = makeDoc("tasklist", name);
    RepoTaskStore store;
    for (const QString& title : QStringList(titles.rbegin(), titles.rend())) {
      const auto added = settle(store.taskAdd(id, std::nullopt, false));
      EXPECT_TRUE(added->value);
      if (added->value) {
        EXPECT_TRUE(settle(store.taskSetField(id, *added->value, "title", title))->succeeded());
      }
    }
    return id;
  }

  RecordingServices services;
};
