// The body text and the properties of a note.
#include "api_fixture.h"

namespace qen::test {
namespace {

using namespace qen::api;

TEST(NoteText, EqualTextWritesNothingAndDoesNotTouch) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  note_set_text(id, "same", 2);
  const auto before = doc_export(id);
  note_set_text(id, "same", 3);
  EXPECT_EQ(doc_export(id), before);
  EXPECT_EQ(doc_updated_ms(id), 2);

  const std::string empty = doc_id("empty");
  create_doc(empty, "note", 1);
  note_set_text(empty, "", 5);
  EXPECT_EQ(doc_updated_ms(empty), 1);
  EXPECT_EQ(clock_sum(empty), 8u);
}

TEST(NoteText, SequenceOfEditsOverMultiByteText) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  const char* texts[] = {
      "caf\xC3\xA9",                     // two-byte last character
      "cafe",                            // replaced by one byte
      "\xC3\xA9",                        // whole text replaced
      "\xC3\xA8",                        // shares the lead byte
      "\xC4\xA9",                        // shares the trailing byte
      "a\xF0\x9F\x98\x80z",              // four-byte character in the middle
      "a\xF0\x9F\x98\x81z",              // differing only in its last byte
      "a\xE4\xB8\xAD\xF0\x9F\x98\x81z",  // insertion before it
      "",                                // cleared
      "hello world",
      "hello brave world",
  };
  double now = 2;
  for (const char* text : texts) {
    note_set_text(id, text, now);
    EXPECT_EQ(note_text(id), text);
    EXPECT_EQ(doc_updated_ms(id), now);
    now += 1;
  }
  // Another device reads the same body.
  auto doc = replica_of(id);
  auto txn = doc->read();
  EXPECT_EQ(txn.text("body").toString(txn), "hello brave world");
}

// The splice keeps the unchanged text as it was, so a concurrent edit made
// elsewhere by another device survives a whole-text set.
TEST(NoteText, UnchangedTextKeepsItsIdentityAcrossAMerge) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  note_set_text(id, "alpha beta", 2);
  auto peer = replica_of(id);
  {
    auto txn = peer->write();
    ASSERT_TRUE(txn.text("body").insert(txn, 2, "X"));
  }
  note_set_text(id, "alpha beta gamma", 3);  // an append only
  note_set_text(id, "alpha gamma", 4);       // a deletion only
  doc_import(id, peer->encodeStateAsUpdate());
  // Had the whole body been replaced, "X" would sit outside the new text.
  EXPECT_EQ(note_text(id), "alXpha gamma");
}

// The body changes behind note_set_text's back only through imports; the next
// set must see what they brought.
TEST(NoteText, SetAfterAnImportSeesTheImportedBody) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  note_set_text(id, "abc", 2);
  auto peer = replica_of(id);
  {
    auto txn = peer->write();
    crdt::Text body = txn.text("body");
    ASSERT_TRUE(body.remove(txn, 2, 1));
    ASSERT_TRUE(body.insert(txn, 2, "X"));
  }
  doc_import(id, peer->encodeStateAsUpdate());
  EXPECT_EQ(note_text(id), "abX");
  note_set_text(id, "abc", 3);
  EXPECT_EQ(note_text(id), "abc");
  EXPECT_EQ(doc_updated_ms(id), 3);
}

TEST(NoteText, ClearingABodyRemovesAllAndTouches) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  note_set_text(id, "abc", 2);
  note_set_text(id, "", 3);
  EXPECT_EQ(note_text(id), "");
  EXPECT_EQ(doc_updated_ms(id), 3);
}

TEST(NoteText, WorksOnDocumentsOfAnyKind) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  note_set_text(id, "list body", 2);
  EXPECT_EQ(note_text(id), "list body");
  auto doc = replica_of(id);
  auto txn = doc->read();
  EXPECT_EQ(txn.text("body").toString(txn), "list body");
}

TEST(NoteProps, SetAlwaysWritesAndRecordingsIsAProperty) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  EXPECT_EQ(note_prop(id, "styles"), "");
  note_set_prop(id, "styles", "[1]", 2);
  const auto clocks = clock_sum(id);
  note_set_prop(id, "styles", "[1]", 3);
  EXPECT_GT(clock_sum(id), clocks);
  EXPECT_EQ(doc_updated_ms(id), 3);
  EXPECT_EQ(note_prop(id, "styles"), "[1]");

  note_set_recordings(id, "[\"r\"]", 4);
  EXPECT_EQ(note_prop(id, "recordings"), "[\"r\"]");
  note_set_prop(id, "recordings", "[]", 5);
  EXPECT_EQ(note_recordings(id), "[]");
  EXPECT_EQ(doc_updated_ms(id), 5);

  note_set_prop(id, "", "nameless", 6);
  EXPECT_EQ(note_prop(id, ""), "nameless");
  note_set_prop(id, "styles", "", 7);
  EXPECT_EQ(note_prop(id, "styles"), "");

  auto doc = replica_of(id);
  auto txn = doc->read();
  EXPECT_EQ(plain_value(txn, txn.map("note_settings"), "recordings"), crdt::Any("[]"));
}

TEST(NoteProps, ValuesOfOtherKindsReadEmpty) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    crdt::Map settings = txn.map("note_settings");
    settings.set(txn, "size", crdt::Any(14.0));
    settings.setText(txn, "shared");
    settings.set(txn, "recordings", crdt::Any(false));
  });
  EXPECT_EQ(note_prop(id, "size"), "");
  EXPECT_EQ(note_prop(id, "shared"), "");
  EXPECT_EQ(note_recordings(id), "");
}

TEST(NoteOps, MissingIdReadsEmptyAndWritesNothing) {
  const std::string id = doc_id();
  EXPECT_EQ(note_text(id), "");
  EXPECT_EQ(note_prop(id, "x"), "");
  EXPECT_EQ(note_recordings(id), "");
  note_set_text(id, "x", 1);
  note_set_prop(id, "x", "y", 1);
  note_set_recordings(id, "z", 1);
  EXPECT_FALSE(doc_exists(id));
}

}  // namespace
}  // namespace qen::test
