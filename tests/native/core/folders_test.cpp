// The child list of a folder.
#include "api_fixture.h"

namespace qen::test {
namespace {

using namespace qen::api;

TEST(Folders, AddKeepsOneCopyAndAlwaysTouches) {
  const std::string id = doc_id();
  create_doc(id, "folder", 1);
  EXPECT_TRUE(folder_children(id).empty());
  folder_add_child(id, "A", 2);
  folder_add_child(id, "B", 3);
  // A is already listed, so the order stays A, B, yet the time moves from 3 to 4. A changed time
  // is therefore no proof of a changed list.
  folder_add_child(id, "A", 4);
  EXPECT_EQ(folder_children(id), (TextList{"A", "B"}));
  EXPECT_EQ(doc_updated_ms(id), 4);
  folder_add_child(id, "a", 5);  // case counts
  folder_add_child(id, "", 6);
  // The list does not check what an id means: the empty id and the folder's own id are both taken.
  // Code that descends through children has to cope with a folder that contains itself.
  folder_add_child(id, id, 7);
  EXPECT_EQ(folder_children(id), (TextList{"A", "B", "a", "", id}));
}

TEST(Folders, RemoveTakesTheFirstCopyAndAlwaysTouches) {
  const std::string id = doc_id();
  create_doc(id, "folder", 1);
  folder_add_child(id, "A", 2);
  folder_add_child(id, "B", 3);
  // C is not in the list, but the call still sets the updated time.
  folder_remove_child(id, "C", 4);
  EXPECT_EQ(folder_children(id), (TextList{"A", "B"}));
  EXPECT_EQ(doc_updated_ms(id), 4);
  // Another device appended A before the two merged.
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    // Writing at index 2, straight into the array, goes past the duplicate check of
    // folder_add_child, as a merge of two appends does.
    ASSERT_TRUE(txn.array("children").insert(txn, 2, {crdt::Any("A")}));
  });
  EXPECT_EQ(folder_children(id), (TextList{"A", "B", "A"}));
  // Just the copy at index 0 goes; the later one stays. That is why the add at time 6 finds A
  // present and appends nothing.
  folder_remove_child(id, "A", 5);
  EXPECT_EQ(folder_children(id), (TextList{"B", "A"}));
  folder_add_child(id, "A", 6);
  EXPECT_EQ(folder_children(id), (TextList{"B", "A"}));
}

TEST(Folders, ForeignElementsAreSkippedButCounted) {
  const std::string id = doc_id();
  create_doc(id, "folder", 1);
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    // The number takes array index 0 and "A" index 1, while folder_children shows "A" as its first
    // entry. Removal must work with array indexes: using the position in the filtered list would
    // delete the number, which the replica below shows to be intact.
    ASSERT_TRUE(txn.array("children").insert(txn, 0, {crdt::Any(4.0), crdt::Any("A")}));
  });
  EXPECT_EQ(folder_children(id), TextList{"A"});
  folder_remove_child(id, "A", 2);
  EXPECT_TRUE(folder_children(id).empty());
  auto doc = replica_of(id);
  auto txn = doc->read();
  crdt::Array children = txn.array("children");
  ASSERT_EQ(children.length(txn), 1u);
  EXPECT_EQ(std::get<crdt::Any>(*children.get(txn, 0)), crdt::Any(4.0));
}

TEST(Folders, MissingFolder) {
  const std::string id = doc_id();
  EXPECT_TRUE(folder_children(id).empty());
  // Neither call makes the folder; an edit on an unknown id has no effect.
  folder_add_child(id, "A", 1);
  folder_remove_child(id, "A", 1);
  EXPECT_FALSE(doc_exists(id));
}

}  // namespace
}  // namespace qen::test
