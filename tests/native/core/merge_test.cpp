// Two replicas of one document in the store, made with different client ids,
// edit concurrently and exchange diffs against each other's state vectors.
#include <algorithm>

#include "api_fixture.h"

namespace qen::test {
namespace {

using namespace qen::api;

// Sends each side what the other lacks, the way two devices sync.
void sync(const std::string& a, const std::string& b) {
  const auto to_b = doc_diff(a, *doc_state_vector(b));
  const auto to_a = doc_diff(b, *doc_state_vector(a));
  doc_import(b, *to_b);
  doc_import(a, *to_a);
}

// A second replica of `a` under the id `b`, writing with its own client id.
void fork(const std::string& a, const std::string& b, double client) {
  set_client_id(client);
  doc_import(b, *doc_export(a));
  set_client_id(1);
}

TextList sortedIds(TextList list) {
  std::sort(list.begin(), list.end());
  return list;
}

TEST(Merge, ConcurrentEditsOfNoteTasksAndSketchpadConverge) {
  const std::string a = doc_id("A");
  const std::string b = doc_id("B");
  set_client_id(1);
  create_doc(a, "note", 1);
  note_set_text(a, "The quick fox", 2);
  task_add(a, "t1", "first", 3);
  sketch_add_page(a, 4);
  sketch_add_stroke(a, 0, "s0", 5);
  fork(a, b, 2);

  note_set_text(a, "The quick brown fox", 10);
  note_set_text(b, "The quick fox jumps", 11);
  task_set_field(a, "t1", "notes", "from A", 12);
  task_set_completed(b, "t1", true, 13);
  task_add(b, "t2", "second", 14);
  sketch_add_stroke(a, 0, "a1", 15);
  sketch_add_stroke(b, 0, "b1", 16);
  sketch_add_page(b, 17);
  folder_add_child(a, "x", 18);
  folder_add_child(b, "x", 19);
  set_doc_title(a, "from A", 20);
  set_doc_title(b, "from B", 21);

  sync(a, b);
  EXPECT_EQ(doc_state_vector(a), doc_state_vector(b));
  EXPECT_EQ(note_text(a), "The quick brown fox jumps");
  EXPECT_EQ(note_text(b), note_text(a));
  EXPECT_EQ(task_field(b, "t1", "notes"), "from A");
  EXPECT_TRUE(task_completed(a, "t1"));
  EXPECT_EQ(sortedIds(task_ids(a)), (TextList{"t1", "t2"}));
  EXPECT_EQ(sketch_page_count(a), 2u);
  EXPECT_EQ(sketch_strokes(a, 0).size(), 3u);
  EXPECT_EQ(sketch_strokes(a, 0), sketch_strokes(b, 0));
  EXPECT_EQ(sketch_page_stamp(a, 0), sketch_page_stamp(b, 0));
  // Both appended the same id before they met: the list holds it twice.
  EXPECT_EQ(folder_children(a), (TextList{"x", "x"}));
  EXPECT_EQ(doc_title(a), doc_title(b));
  EXPECT_EQ(doc_updated_ms(a), doc_updated_ms(b));

  // A second round after both sides deleted something.
  note_set_text(a, "quick brown fox jumps", 30);
  folder_remove_child(b, "x", 31);
  sketch_remove_strokes(a, 0, {0}, 32);
  sync(a, b);
  EXPECT_EQ(note_text(b), "quick brown fox jumps");
  EXPECT_EQ(folder_children(a), TextList{"x"});
  EXPECT_EQ(sketch_strokes(b, 0), sketch_strokes(a, 0));
  EXPECT_EQ(sketch_strokes(b, 0).size(), 2u);
}

TEST(Merge, ACopyMadeByAMoveLosesWhatTheOtherSideWroteIntoTheSource) {
  const std::string a = doc_id("A");
  const std::string b = doc_id("B");
  create_doc(a, "sketchpad", 1);
  sketch_add_page(a, 2);
  sketch_add_page(a, 3);
  sketch_set_page_text(a, 0, "first", 4);
  fork(a, b, 3);
  EXPECT_TRUE(sketch_move_page(a, 0, 1, 5));
  sketch_add_stroke(b, 0, "late", 6);
  sync(a, b);
  EXPECT_EQ(sketch_page_count(a), 2u);
  EXPECT_EQ(sketch_page_text(b, 1), "first");
  EXPECT_TRUE(sketch_strokes(b, 1).empty());
  EXPECT_EQ(doc_state_vector(a), doc_state_vector(b));
}

}  // namespace
}  // namespace qen::test
