// Tasks, columns and list settings.
#include <algorithm>

#include "api_fixture.h"

namespace qen::test {
namespace {

using namespace qen::api;

const TextList kBuiltIn = {"title",    "notes",    "deadline", "reminder", "repeat",
                           "location", "priority", "status",   "effort"};

TextList sorted(TextList list) {
  std::sort(list.begin(), list.end());
  return list;
}

TEST(Tasks, AddOverwritesTitleResetsCompletedAndKeepsOtherFields) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_add(id, "t1", "Buy milk", 2);
  EXPECT_EQ(task_field(id, "t1", "title"), "Buy milk");
  EXPECT_FALSE(task_completed(id, "t1"));
  task_set_field(id, "t1", "order", "0.5", 3);
  task_set_completed(id, "t1", true, 4);
  EXPECT_TRUE(task_completed(id, "t1"));
  EXPECT_EQ(task_field(id, "t1", "completed"), std::nullopt);  // a flag, not a text
  task_add(id, "t1", "Buy oat milk", 5);
  EXPECT_EQ(task_field(id, "t1", "title"), "Buy oat milk");
  EXPECT_FALSE(task_completed(id, "t1"));
  EXPECT_EQ(task_field(id, "t1", "order"), "0.5");
  EXPECT_EQ(doc_updated_ms(id), 5);

  auto doc = replica_of(id);
  auto txn = doc->read();
  auto task = txn.map("tasks").get(txn, "t1");
  ASSERT_TRUE(task && std::holds_alternative<crdt::Map>(*task));
  EXPECT_EQ(plain_value(txn, std::get<crdt::Map>(*task), "completed"), crdt::Any(false));
  EXPECT_EQ(plain_value(txn, std::get<crdt::Map>(*task), "order"), crdt::Any("0.5"));
}

TEST(Tasks, SettersMakeATaskHoldingOnlyTheirField) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_set_field(id, "a", "notes", "n", 2);
  task_set_completed(id, "b", true, 3);
  EXPECT_EQ(sorted(task_ids(id)), (TextList{"a", "b"}));
  EXPECT_EQ(task_field(id, "a", "title"), std::nullopt);
  EXPECT_EQ(task_field(id, "b", "title"), std::nullopt);
  EXPECT_TRUE(task_completed(id, "b"));
  EXPECT_EQ(doc_updated_ms(id), 3);
}

TEST(Tasks, CompletedAsATextIsNotTheFlag) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_set_completed(id, "t", true, 2);
  task_set_field(id, "t", "completed", "true", 3);
  EXPECT_FALSE(task_completed(id, "t"));
  EXPECT_EQ(task_field(id, "t", "completed"), "true");
}

TEST(Tasks, RemoveTouchesEvenWhenThereWasNoTask) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_add(id, "t", "x", 2);
  task_remove(id, "nope", 3);
  EXPECT_EQ(task_ids(id), TextList{"t"});
  EXPECT_EQ(doc_updated_ms(id), 3);
  task_remove(id, "t", 4);
  EXPECT_TRUE(task_ids(id).empty());
  EXPECT_EQ(task_field(id, "t", "title"), std::nullopt);
  task_set_field(id, "t", "notes", "again", 5);
  EXPECT_EQ(task_field(id, "t", "title"), std::nullopt);
}

TEST(Tasks, AnEntryThatIsNotAMapIsListedButNotReadAndIsReplacedByWrites) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  edit_as_peer(id, [](crdt::WriteTransaction& txn) { txn.map("tasks").set(txn, "odd", crdt::Any("text")); });
  EXPECT_EQ(task_ids(id), TextList{"odd"});
  EXPECT_EQ(task_field(id, "odd", "title"), std::nullopt);
  EXPECT_FALSE(task_completed(id, "odd"));
  task_set_field(id, "odd", "notes", "now a task", 2);
  EXPECT_EQ(task_field(id, "odd", "notes"), "now a task");
}

TEST(Tasks, MissingIdAndEmptyList) {
  const std::string id = doc_id();
  EXPECT_TRUE(task_ids(id).empty());
  EXPECT_FALSE(task_completed(id, "t"));
  EXPECT_EQ(task_field(id, "t", "title"), std::nullopt);
  EXPECT_TRUE(tasklist_columns(id).empty());
  EXPECT_EQ(tasklist_settings(id), "");
  task_add(id, "t", "x", 1);
  task_set_field(id, "t", "f", "v", 1);
  task_set_completed(id, "t", true, 1);
  task_remove(id, "t", 1);
  tasklist_add_column(id, "c", 1);
  tasklist_remove_column(id, "c", 1);
  tasklist_set_settings(id, "s", 1);
  EXPECT_FALSE(doc_exists(id));

  create_doc(id, "tasklist", 1);
  EXPECT_TRUE(task_ids(id).empty());
  EXPECT_EQ(tasklist_settings(id), "");
}

TEST(Columns, BuiltInNamesFirstAndEachNameOnce) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  EXPECT_EQ(tasklist_columns(id), kBuiltIn);

  tasklist_add_column(id, "Cost", 2);
  tasklist_add_column(id, "cost", 3);
  tasklist_add_column(id, "priority", 4);  // stored, but listed at its built-in place
  tasklist_add_column(id, "Cost", 5);      // already there: no change, still a touch
  EXPECT_EQ(doc_updated_ms(id), 5);
  TextList expected = kBuiltIn;
  expected.insert(expected.end(), {"Cost", "cost"});
  EXPECT_EQ(tasklist_columns(id), expected);

  auto doc = replica_of(id);
  auto txn = doc->read();
  EXPECT_EQ(txn.array("columns").length(txn), 3u);
}

TEST(Columns, RemoveTakesTheFirstMatchAndTouchesOnlyThen) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  tasklist_add_column(id, "A", 2);
  // Two devices added the same name, and a foreign item stands first.
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    crdt::Array columns = txn.array("columns");
    ASSERT_TRUE(columns.insert(txn, 0, {crdt::Any(1.0)}));
    ASSERT_TRUE(columns.insert(txn, 2, {crdt::Any("B"), crdt::Any("A")}));
  });
  TextList expected = kBuiltIn;
  expected.insert(expected.end(), {"A", "B"});
  EXPECT_EQ(tasklist_columns(id), expected);

  tasklist_remove_column(id, "missing", 3);
  EXPECT_EQ(doc_updated_ms(id), 2);
  tasklist_remove_column(id, "A", 4);
  EXPECT_EQ(doc_updated_ms(id), 4);
  {
    auto doc = replica_of(id);
    auto txn = doc->read();
    crdt::Array columns = txn.array("columns");
    ASSERT_EQ(columns.length(txn), 3u);
    EXPECT_EQ(std::get<crdt::Any>(*columns.get(txn, 0)), crdt::Any(1.0));
    EXPECT_EQ(std::get<crdt::Any>(*columns.get(txn, 1)), crdt::Any("B"));
    EXPECT_EQ(std::get<crdt::Any>(*columns.get(txn, 2)), crdt::Any("A"));
  }
  expected = kBuiltIn;
  expected.insert(expected.end(), {"B", "A"});  // the second copy still lists it
  EXPECT_EQ(tasklist_columns(id), expected);
  tasklist_remove_column(id, "A", 5);
  expected.pop_back();
  EXPECT_EQ(tasklist_columns(id), expected);
}

TEST(ListSettings, ReplacedWholeAndAlwaysTouching) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  tasklist_set_settings(id, "{\"a\":1}", 2);
  tasklist_set_settings(id, "{\"a\":1}", 3);
  EXPECT_EQ(tasklist_settings(id), "{\"a\":1}");
  EXPECT_EQ(doc_updated_ms(id), 3);
  auto doc = replica_of(id);
  auto txn = doc->read();
  EXPECT_EQ(plain_value(txn, txn.map("tasklist_settings"), "ui"), crdt::Any("{\"a\":1}"));
  EXPECT_FALSE(txn.map("ui").has(txn, "ui"));
}

}  // namespace
}  // namespace qen::test
