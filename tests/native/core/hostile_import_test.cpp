// Mutated documents from outside, imported through the operations: each ends
// in a refusal or a document that every reader and edit can walk.
#include <fstream>
#include <optional>
#include <sstream>

#include "api_fixture.h"
#include "support/shared_data.h"

namespace qen::test {
namespace {

using namespace qen::api;

// Returns nothing if the file cannot be opened, so the test can report missing data instead of
// importing empty bytes.
std::optional<Bytes> hostile_file(const std::string& name) {
  std::ifstream in(shared_data::crdtTreeDir() + "/hostile/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  return Bytes(s.begin(), s.end());
}

TEST(HostileImport, TwoMutantsOfANoteLeaveASketchpadThatEveryPageOperationWalks) {
  const auto first = hostile_file("null-item-1.bin");
  const auto second = hostile_file("null-item-2.bin");
  // Has to stop the test here, because both results are dereferenced below.
  ASSERT_TRUE(first && second) << "hostile/null-item-*.bin are missing from " << shared_data::crdtTreeDir();
  const std::string id = doc_id();
  doc_import(id, *first);
  doc_import(id, *second);
  // The pages array holds two plain strings, no page maps.
  ASSERT_EQ(sketch_page_count(id), 2u);
  // Indexes 0 and 1 exist but are no page maps, and 2 lies past the end; all three must answer
  // alike, with no strokes, no settings and nothing to undo or clear.
  for (U32 page = 0; page < 3; ++page) {
    EXPECT_EQ(sketch_strokes(id, page), TextList{}) << page;
    EXPECT_EQ(sketch_page_settings(id, page), std::nullopt) << page;
    EXPECT_FALSE(sketch_undo(id, page, 5)) << page;
    EXPECT_FALSE(sketch_clear(id, page, 5)) << page;
    sketch_add_stroke(id, page, "ignored", 5);
  }
  // The new page gets index 2, as the two strings count as pages. It also shows that the strokes
  // added in the loop made no page of their own.
  EXPECT_EQ(sketch_add_page(id, 6), 2u);
  sketch_add_stroke(id, 2, "s1", 7);
  // Just "s1" is there, so the "ignored" stroke aimed at index 2 before the page existed was
  // dropped and not kept for later.
  EXPECT_EQ(sketch_strokes(id, 2), TextList{"s1"});
  EXPECT_TRUE(sketch_undo(id, 2, 8));
  EXPECT_EQ(note_text(id), "petext \xF0\x9F\x98\x80");
  note_set_text(id, "petext \xF0\x9F\x98\x80 and more", 9);
  EXPECT_EQ(note_text(id), "petext \xF0\x9F\x98\x80 and more");

  // The odd entries must survive being handed on: the copy counts the two strings and the added
  // page, and exports the same bytes.
  const std::string copy = doc_id("copy");
  doc_import(copy, *doc_export(id));
  EXPECT_EQ(sketch_page_count(copy), 3u);
  EXPECT_EQ(note_text(copy), note_text(id));
  EXPECT_EQ(doc_export(copy), doc_export(id));
}

}  // namespace
}  // namespace qen::test
