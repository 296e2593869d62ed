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

// A splice is counted in UTF-16 units over the body as last written; one that
// does not fit that body changes nothing.
TEST(NoteText, SpliceInUtf16UnitsOrNothingWhereItDoesNotFit) {
  struct Case {
    const char* name;
    const char* before;
    std::uint32_t position;
    std::uint32_t removed;
    const char* inserted;
    bool fits;
    const char* after;
  };
  const Case cases[] = {
      {"insert at the start", "bc", 0, 0, "a", true, "abc"},
      {"insert at the end", "ab", 2, 0, "c", true, "abc"},
      {"replace across lines", "one\ntwo\nthree", 2, 7, "E\nT", true, "onE\nThree"},
      {"after a pair", "a\xF0\x9F\x98\x80z", 3, 0, "!", true, "a\xF0\x9F\x98\x80!z"},
      {"remove a pair", "a\xF0\x9F\x98\x80z", 1, 2, "", true, "az"},
      {"after three-byte text", "\xE4\xB8\xAD\xC3\xA9x", 2, 1, "y", true, "\xE4\xB8\xAD\xC3\xA9y"},
      {"long ASCII run", "0123456789abcdefghij", 17, 2, "-", true, "0123456789abcdefg-j"},
      {"inside a pair", "a\xF0\x9F\x98\x80z", 2, 0, "!", false, "a\xF0\x9F\x98\x80z"},
      {"removal ends inside a pair", "a\xF0\x9F\x98\x80z", 0, 2, "", false, "a\xF0\x9F\x98\x80z"},
      {"past the end", "ab", 3, 0, "c", false, "ab"},
      {"removal past the end", "ab", 1, 2, "", false, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = doc_id(c.name);
    create_doc(id, "note", 1);
    note_set_text(id, c.before, 2);
    EXPECT_EQ(note_splice_text(id, c.position, c.removed, c.inserted, 3), c.fits);
    EXPECT_EQ(note_text(id), c.after);
    EXPECT_EQ(doc_updated_ms(id), c.fits ? 3 : 2);
    // Another device reads the same body.
    auto doc = replica_of(id);
    auto txn = doc->read();
    EXPECT_EQ(txn.text("body").toString(txn), c.after);
  }
}

// Splices one after another count their place from the one before, forwards
// and backwards over characters of every width, refuse a place inside a pair
// from either side, and count afresh after the body is set whole.
TEST(NoteText, SplicesInTurnPlaceThemselvesFromTheOneBefore) {
  struct Step {
    const char* name;
    std::uint32_t position;
    std::uint32_t removed;
    const char* inserted;
    bool fits;
    const char* after;
  };
  const Step steps[] = {
      {"forward from the start", 16, 0, "X", true,
       "0123456789abc\xF0\x9F\x98\x80"
       "dXef"},
      {"back over a pair", 13, 0, "[", true,
       "0123456789abc[\xF0\x9F\x98\x80"
       "dXef"},
      {"forward into a pair", 15, 0, "!", false,
       "0123456789abc[\xF0\x9F\x98\x80"
       "dXef"},
      {"a pair removed", 14, 2, "", true, "0123456789abc[dXef"},
      {"back, two bytes in", 11, 1, "\xC3\xA9", true,
       "0123456789a\xC3\xA9"
       "c[dXef"},
      {"forward over two bytes", 13, 1, "", true,
       "0123456789a\xC3\xA9"
       "cdXef"},
      {"back one, a pair in", 12, 0, "\xF0\x9F\x98\x81", true,
       "0123456789a\xC3\xA9\xF0\x9F\x98\x81"
       "cdXef"},
      {"back over two bytes", 10, 2, "A", true,
       "0123456789A\xF0\x9F\x98\x81"
       "cdXef"},
      {"forward over a pair", 13, 0, ">", true, "0123456789A\xF0\x9F\x98\x81>cdXef"},
      {"back into a pair", 12, 0, "?", false, "0123456789A\xF0\x9F\x98\x81>cdXef"},
  };
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  note_set_text(id,
                "0123456789abc\xF0\x9F\x98\x80"
                "def",
                2);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(note_splice_text(id, step.position, step.removed, step.inserted, 3), step.fits);
    EXPECT_EQ(note_text(id), step.after);
  }
  note_set_text(id, "a fresh text of thirty letters", 4);
  EXPECT_TRUE(note_splice_text(id, 20, 0, "!", 5));
  EXPECT_EQ(note_text(id), "a fresh text of thir!ty letters");
  auto doc = replica_of(id);
  auto txn = doc->read();
  EXPECT_EQ(txn.text("body").toString(txn), "a fresh text of thir!ty letters");
}

// The splice places itself by the body the engine holds when no written copy
// is kept, as after an import.
TEST(NoteText, SpliceAfterAnImportPlacesItselfByTheImportedBody) {
  const std::string id = doc_id();
  create_doc(id, "note", 1);
  note_set_text(id, "hello world", 2);
  auto peer = replica_of(id);
  {
    auto txn = peer->write();
    ASSERT_TRUE(txn.text("body").insert(txn, 5, ","));
  }
  doc_import(id, peer->encodeStateAsUpdate());
  EXPECT_TRUE(note_splice_text(id, 12, 0, "!", 3));
  EXPECT_EQ(note_text(id), "hello, world!");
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
