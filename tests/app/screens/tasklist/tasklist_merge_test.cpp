// One task list edited on two replicas at once: after the updates are merged
// both ways and each side has loaded (and repaired) its copy, both hold the
// same rows, and every edit made on either side is there.
#include "tasklist_test.h"

namespace {

class TaskListMergeTest : public TaskListTest {
 protected:
  // Everything of every row: id, order, state and the fields that are set.
  QStringList everything(const QString& doc) {
    QStringList out;
    for (const TaskRow& r : get(Repo::loadTasks(doc))) {
      QStringList fields;
      for (auto it = r.fields.cbegin(); it != r.fields.cend(); ++it) {
        if (!it.value().isEmpty()) fields.push_back(it.key() + "=" + it.value());
      }
      fields.sort();
      out.push_back(r.id + " " + stored_json::numberPointZero(r.order) + (r.completed ? " x " : " - ") +
                    fields.join(", "));
    }
    return out;
  }
  // Sends each replica what the other lacks.
  static void exchange(const QString& a, const QString& b) {
    const QByteArray toB = *qen::docDiff(a, *qen::docStateVector(b));
    const QByteArray toA = *qen::docDiff(b, *qen::docStateVector(a));
    qen::docImport(b, toB);
    qen::docImport(a, toA);
  }
  std::shared_ptr<TaskListParts> model(const QString& doc) {
    auto out = std::make_shared<TaskListParts>(doc, std::make_shared<RepoTaskStore>(), view());
    await(out->loads().load());
    return out;
  }
};

TEST_F(TaskListMergeTest, BothReplicasKeepEveryEditAndRepairAlike) {
  const QString p = task("p", 60000);
  const QString k1 = task("k1", 120000, true);
  const QString k2 = task("k2", 180000, true);
  const QString q = task("q", 240000);
  const QString replica = repo::newId();
  qen::docImport(replica, *qen::docExport(list));
  // Each replica writes as a device of its own.
  qen::setClientId(1001);
  auto here = model(list);
  qen::setClientId(2002);
  auto there = model(replica);
  // The first load wrote the sub-task links on each side.
  ASSERT_EQ(field(k2, "sp"), p + "@180000.0");
  ASSERT_EQ(qen::taskField(replica, k2, "sp").value_or(QString()), p + "@180000.0");

  // Here: a task added after p's block, k1 completed, q renamed.
  qen::setClientId(1001);
  here->activeRow().set(p);
  await(here->edits().add());
  const QString added = *here->edits().justAdded();
  here->edits().setField(*here->model().rows().byId(added), "title", "here");
  const auto done = watch(here->completion().toggle(*here->model().rows().byId(k1)));
  settle(done);
  clock.advance(TaskCompletion::kDelayMs);
  settle(done);
  here->edits().setField(*here->model().rows().byId(q), "title", "q here");

  // There: a task added at the same place, notes on q, and a task of its own
  // dropped between k1 and k2, which puts k2 under the wrong parent.
  qen::setClientId(2002);
  there->activeRow().set(p);
  await(there->edits().add());
  const QString addedThere = *there->edits().justAdded();
  there->edits().setField(*there->model().rows().byId(addedThere), "title", "there");
  there->edits().setField(*there->model().rows().byId(q), "notes", "q notes");
  const QString wedge = repo::newId();
  qen::taskAdd(replica, wedge, "wedge", repo::nowMs());
  qen::taskSetField(replica, wedge, "order", "150000.0", repo::nowMs());

  exchange(list, replica);
  qen::setClientId(1001);
  await(here->loads().load());
  qen::setClientId(2002);
  await(there->loads().load());
  exchange(list, replica);
  await(here->loads().load());
  await(there->loads().load());

  EXPECT_EQ(everything(list), everything(replica));
  QStringList shown;
  for (const TaskRow& r : here->model().rows().all())
    shown.push_back((r.completed ? "[x]" : "") + r.fields.value("title") +
                    (r.fields.value("st") == "1" ? " (sub)" : ""));
  ASSERT_EQ(shown.size(), 7);
  // k2 went back under p, before the task dropped between.
  EXPECT_EQ(shown.mid(0, 4), (QStringList{"p", "[x]k1 (sub)", "k2 (sub)", "wedge"}));
  EXPECT_EQ(shown.last(), "q here");
  EXPECT_EQ(QSet<QString>(shown.begin() + 4, shown.end() - 1), (QSet<QString>{"here", "there"}));
  EXPECT_EQ(here->model().rows().byId(q)->fields.value("notes"), "q notes");
  EXPECT_NE(here->model().rows().byId(added)->order, here->model().rows().byId(addedThere)->order);
  const TaskRow& moved = *here->model().rows().byId(k2);
  EXPECT_EQ(moved.fields.value("sp"), p + "@" + stored_json::numberPointZero(moved.order));
  there->dispose();
}

}  // namespace
