// The model of a list: its read gives the rows repaired, with the repairs written back unless the list is
// view-only, and the columns, held fields and settings as stored; the parts it owns work together.
#include "screens/tasklist/model/task_list_model.h"

#include <gtest/gtest.h>

#include "memory_task_store.h"
#include "task_outcome.h"
#include "typed_cell_texts.h"

namespace {

class TaskListModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // b and c share an order; the list's settings hold a column of its own.
    for (const auto& [id, order] :
         QList<std::pair<QString, double>>{{"a", 60000}, {"b", 120000}, {"c", 120000}}) {
      TaskRow row;
      row.id = id;
      row.order = order;
      row.fields.insert("title", id.toUpper());
      store->lists["list"].insert(id, row);
    }
    store->lists["list"]["a"].fields.insert("notes", " ");
    store->lists["list"]["c"].fields.insert("location", "Oslo");
    run(store->taskSetListSettings("list", R"({"colTypes":{"Cost":"number"}})"));
  }
  ReadTaskList read() {
    const auto outcome = watch(model.read());
    EXPECT_TRUE(outcome->succeeded());
    return outcome->value.value_or(ReadTaskList{});
  }
  void run(QCoro::Task<> task) { EXPECT_TRUE(watch(std::move(task))->succeeded()); }

  std::shared_ptr<MemoryTaskStore> store = std::make_shared<MemoryTaskStore>();
  TypedTexts cells;
  TaskListModel model{"list", store, cells};
};

TEST_F(TaskListModelTest, AReadRepairsTheRowsAndWritesTheRepairsBack) {
  const ReadTaskList list = read();
  QStringList ids;
  for (const TaskRow& row : list.rows) ids.push_back(row.id);
  EXPECT_EQ(ids, (QStringList{"a", "b", "c"}));
  EXPECT_LT(list.rows[1].order, list.rows[2].order) << "the shared order is spread";
  EXPECT_EQ(store->find("list", "c")->order, list.rows[2].order) << "and written back";
  EXPECT_TRUE(list.held.contains("location"));
  EXPECT_FALSE(list.held.contains("notes")) << "white space holds no text";
  EXPECT_EQ(list.settings, R"({"colTypes":{"Cost":"number"}})");
  EXPECT_TRUE(model.rows().isEmpty()) << "the rows are not taken by the read";
}

TEST_F(TaskListModelTest, AViewOnlyListIsRepairedInMemoryOnly) {
  store->viewOnly = true;
  const ReadTaskList list = read();
  EXPECT_LT(list.rows[1].order, list.rows[2].order);
  EXPECT_EQ(store->find("list", "b")->order, 120000);
  EXPECT_EQ(store->find("list", "c")->order, 120000);
  EXPECT_TRUE(model.viewOnly());
}

TEST_F(TaskListModelTest, ThePartsWorkOnTheRowsTaken) {
  model.rows().replace(read().rows);
  model.formats().setType("notes", "number");
  model.writes().setFields(*model.rows().byId("b"), {{"notes", "5"}});
  EXPECT_EQ(model.amounts().sum("notes", false), 5);
  EXPECT_EQ(model.history().undoCount(), 1);
  EXPECT_EQ(store->find("list", "b")->fields.value("notes"), "5");
  EXPECT_TRUE(model.open());
  model.dispose();
  EXPECT_FALSE(model.open());
}

}  // namespace
