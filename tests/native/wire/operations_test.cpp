// One call of every operation of the built qenlib through its exported entry points, each checked by an
// effect that would differ if the wire function had taken its arguments in another order or answered
// another type.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "loaded_library.h"
#include "qen/api.h"
#include "wire/codec.h"
#include "wire/fault_guard.h"

namespace wire_test {
namespace {

using namespace qen::api;
using qen::wire::ByteBuffer;
using qen::wire::WireReader;
using qen::wire::WireWriter;

// A client of the loaded library with one method per row of the interface definition, the way the
// application's client is made.
class Client {
 public:
  // Keeps entry points found in the library, so the library must outlive the client.
  explicit Client(const LoadedLibrary& library)
      : bridge_(library), dispatch_(library.symbol<decltype(bridge_dispatch_sync)>("bridge_dispatch_sync")) {}

// Turns each row into a method that passes its id and a null pointer of the operation's type to
// call(). The values may be of any type that converts to the parameters, so tests can write plain
// literals.
#define QEN_OP(id, name, result, arguments)                                      \
  template <typename... Values>                                                  \
  result name(const Values&... values) {                                         \
    return call(id, static_cast<decltype(&qen::api::name)>(nullptr), values...); \
  }
#include "qen_api.def"
#undef QEN_OP

 private:
  // Encodes the values, dispatches them and decodes the answer. Parameters are deduced from the
  // null function pointer, and each value is converted to its parameter type before it is written:
  // the int 1000 goes out as an f64 where the signature has a double. Without that the literal's
  // type would decide the bytes.
  template <typename Result, typename... Parameters, typename... Values>
  Result call(std::int32_t id, Result (*)(Parameters...), const Values&... values) {
    static_assert(sizeof...(Parameters) == sizeof...(Values), "wrong number of arguments");
    ByteBuffer message;
    WireWriter writer(message);
    (qen::wire::write_value(writer, std::decay_t<Parameters>(values)), ...);

    const auto length = static_cast<std::int32_t>(message.size());
    // The vector has at least 8 bytes while the data length stays exact: list_doc_ids sends 8
    // bytes of vector with data length 0.
    std::uint8_t* vector = bridge_.vec_new(std::max(length, 8));
    if (length > 0) std::copy(message.data(), message.data() + length, vector);
    const BridgeResult result = dispatch_(id, vector, std::max(length, 8), length);
    // Copied and freed before decoding, because the decoding below can throw and would then leave
    // the result unfreed.
    const std::vector<std::uint8_t> bytes(result.ptr, result.ptr + result.len);
    bridge_.free_result(result);

    WireReader reader(bytes.data(), bytes.size());
    // A fault result becomes an exception with the fault's text, so an unexpected fault fails the
    // test and an expected one can be caught with EXPECT_THROW.
    if (reader.read_u8() != qen::wire::kActionSuccess)
      throw std::runtime_error("fault: " + reader.read_text());
    // A void operation answers the action byte alone, so the reader must already be at the end.
    if constexpr (std::is_void_v<Result>) {
      expect_end(reader, bytes.size());
    } else {
      Result value = qen::wire::read_value<Result>(reader);
      expect_end(reader, bytes.size());
      return value;
    }
  }

  // Catches an answer of another type whose first bytes happen to decode as the expected one.
  static void expect_end(const WireReader& reader, std::size_t size) {
    if (reader.position() != size) throw std::runtime_error("result longer than its type");
  }

  EntryPoints bridge_;
  decltype(&bridge_dispatch_sync) dispatch_;
};

bool contains(const TextList& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

class Operations : public ::testing::Test {
 protected:
  // Must stay above the client, which is built from it and calls into it until it is destroyed.
  LoadedLibrary library{QEN_LIBRARY};
  Client qen{library};
};

TEST_F(Operations, StartUpAndStore) {
  qen.init_app();
  qen.set_client_id(77.0);
  EXPECT_FALSE(qen.doc_exists("n"));
  qen.create_doc("n", "sketchpad", 1000);
  EXPECT_TRUE(qen.doc_exists("n"));
  // Would be true if the id and the kind had been taken in the wrong order.
  EXPECT_FALSE(qen.doc_exists("sketchpad"));
  EXPECT_EQ(qen.doc_kind("n"), OptText("sketchpad"));
  EXPECT_EQ(qen.doc_updated_ms("n"), 1000.0);
  EXPECT_EQ(qen.list_doc_ids(), TextList{"n"});
  qen.doc_remove("n");
  EXPECT_FALSE(qen.doc_exists("n"));
}

TEST_F(Operations, Metadata) {
  qen.create_doc("d", "note", 1000);
  qen.set_doc_kind("d", "tasklist", 2000);
  EXPECT_EQ(qen.doc_kind("d"), OptText("tasklist"));
  EXPECT_EQ(qen.doc_updated_ms("d"), 2000.0);
  qen.set_doc_title("d", "Title", 3000);
  EXPECT_EQ(qen.doc_title("d"), "Title");
  EXPECT_EQ(qen.doc_color("d"), std::nullopt);
  qen.set_doc_color("d", "#ff0000", 3100);
  EXPECT_EQ(qen.doc_color("d"), OptText("#ff0000"));
  // Order and time are both f64 and stand side by side, so they get different values: a swap would
  // store 4000 as the order and 2.5 as the time.
  qen.set_doc_order("d", 2.5, 4000);
  EXPECT_EQ(qen.doc_order("d"), 2.5);
  EXPECT_EQ(qen.doc_updated_ms("d"), 4000.0);
  qen.set_favorite("d", true, 5000);
  EXPECT_TRUE(qen.is_favorite("d"));
  qen.archive_doc("d", 6000);
  EXPECT_TRUE(qen.is_archived("d"));
  qen.unarchive_doc("d", 6100);
  EXPECT_FALSE(qen.is_archived("d"));
  qen.trash_doc("d", 7000);
  EXPECT_TRUE(qen.is_trashed("d"));
  // The time of trashing is kept apart from the time of the last update, which restoring moves on
  // to 8000.
  EXPECT_EQ(qen.doc_trashed_ms("d"), 7000.0);
  qen.restore_doc("d", 8000);
  EXPECT_FALSE(qen.is_trashed("d"));
  EXPECT_EQ(qen.doc_updated_ms("d"), 8000.0);
}

TEST_F(Operations, Exchange) {
  qen.create_doc("a", "note", 1000);
  qen.set_doc_title("a", "Shared", 2000);
  const OptBytes update = qen.doc_export("a");
  ASSERT_TRUE(update.has_value());
  qen.doc_import("b", *update);
  EXPECT_EQ(qen.doc_title("b"), "Shared");

  // The state vector tells what b already holds, so the diff made against it carries what b lacks
  // and comes out smaller than the full export.
  const OptBytes vector_of_b = qen.doc_state_vector("b");
  ASSERT_TRUE(vector_of_b.has_value());
  qen.set_doc_title("a", "Changed", 3000);
  const OptBytes diff = qen.doc_diff("a", *vector_of_b);
  ASSERT_TRUE(diff.has_value());
  EXPECT_LT(diff->size(), qen.doc_export("a")->size());
  qen.doc_import("b", *diff);
  EXPECT_EQ(qen.doc_title("b"), "Changed");
  // A document that does not exist gives no value, not a fault.
  EXPECT_EQ(qen.doc_export("missing"), std::nullopt);
}

TEST_F(Operations, ADocumentKeptAsStoredInAFileIsReadFromItOnceItsStateIsDropped) {
  qen.create_doc("source", "note", 1000);
  qen.note_set_text("source", "on disk", 2000);
  const Bytes update = *qen.doc_export("source");
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "operations_test_kept_file";
  // The stream is a temporary, closed at the end of this statement, so the whole update is in the
  // file before the library is pointed at it. trunc drops what an earlier run may have left there.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(update.data()), static_cast<std::streamsize>(update.size()));
  qen.doc_import("kept", update);
  // The stamp has to match the document's current one. A stamp that does not match is refused with
  // false, and the same call with the current stamp is accepted.
  EXPECT_FALSE(qen.doc_keep_stored("kept", path.string(), "0.0"));
  ASSERT_TRUE(qen.doc_keep_stored("kept", path.string(), qen.doc_change_stamp("kept")));
  const double held = qen.doc_held_bytes();
  // With no budget the bytes of "kept" are let go, and the total falls by exactly the size of its
  // update. "source" has no file to be read from again, so it stays counted.
  qen.doc_set_held_budget(0);
  EXPECT_EQ(qen.doc_held_bytes(), held - double(update.size()));
  // The text now has to come back from the file, whose bytes are the exported update.
  EXPECT_EQ(qen.note_text("kept"), "on disk");

  // Once parked and dropped again (after as many other documents used as stay decoded), a file that is
  // gone is an error of that call only.
  for (int n = 0; n < 64; ++n) {
    // Creating and then reading each of these documents makes them the recently used ones, which
    // pushes "kept" out of the decoded set.
    qen.create_doc("other" + std::to_string(n), "note", 1000);
    qen.note_text("other" + std::to_string(n));
  }
  // Removed only now: while "kept" was still decoded, its text could be answered without the file
  // and the next call would not throw.
  std::filesystem::remove(path);
  EXPECT_THROW(qen.note_text("kept"), std::runtime_error);
  EXPECT_EQ(qen.note_text("source"), "on disk");
  // Gives the library a budget of 32 MiB (33,554,432 bytes) again, so that it does not go on
  // running with none.
  qen.doc_set_held_budget(32 << 20);
  for (int n = 0; n < 64; ++n) qen.doc_remove("other" + std::to_string(n));
  qen.doc_remove("kept");
  qen.doc_remove("source");
}

TEST_F(Operations, Notes) {
  qen.create_doc("n", "note", 1000);
  qen.note_set_text("n", "héllo", 2000);
  EXPECT_EQ(qen.note_text("n"), "héllo");
  qen.note_set_prop("n", "font", "mono", 3000);
  EXPECT_EQ(qen.note_prop("n", "font"), "mono");
  // "mono" is the value stored above, so a hit here would mean key and value were swapped. A
  // property that is not set reads as empty text.
  EXPECT_EQ(qen.note_prop("n", "mono"), "");
  qen.note_set_recordings("n", "[1]", 4000);
  EXPECT_EQ(qen.note_recordings("n"), "[1]");
  EXPECT_EQ(qen.doc_updated_ms("n"), 4000.0);
  // Positions count characters, not bytes: in "héllo" position 2 is the first l, while byte 2 lies
  // inside the two-byte é.
  EXPECT_TRUE(qen.note_splice_text("n", 2, 1, "L", 5000));
  EXPECT_EQ(qen.note_text("n"), "héLlo");
  // Position 9 is past the end of the 5 characters, so the call returns false and leaves both the
  // text and the update time as they were.
  EXPECT_FALSE(qen.note_splice_text("n", 9, 0, "x", 6000));
  EXPECT_EQ(qen.doc_updated_ms("n"), 5000.0);
}

TEST_F(Operations, Tasks) {
  qen.create_doc("l", "tasklist", 1000);
  qen.task_add("l", "t1", "Buy", 2000);
  EXPECT_EQ(qen.task_ids("l"), TextList{"t1"});
  EXPECT_EQ(qen.task_field("l", "t1", "title"), OptText("Buy"));
  EXPECT_FALSE(qen.task_completed("l", "t1"));
  qen.task_set_completed("l", "t1", true, 3000);
  EXPECT_TRUE(qen.task_completed("l", "t1"));
  qen.task_set_field("l", "t1", "note", "milk", 4000);
  EXPECT_EQ(qen.task_field("l", "t1", "note"), OptText("milk"));
  // As with the note property, this would find something if field name and value were swapped; a
  // missing field gives no value here, not empty text.
  EXPECT_EQ(qen.task_field("l", "t1", "milk"), std::nullopt);
  qen.task_remove("l", "t1", 5000);
  EXPECT_TRUE(qen.task_ids("l").empty());

  qen.tasklist_add_column("l", "Extra", 6000);
  // A new column goes after the existing ones.
  EXPECT_EQ(qen.tasklist_columns("l").back(), "Extra");
  qen.tasklist_remove_column("l", "Extra", 7000);
  EXPECT_FALSE(contains(qen.tasklist_columns("l"), "Extra"));
  qen.tasklist_set_settings("l", "{\"sort\":1}", 8000);
  EXPECT_EQ(qen.tasklist_settings("l"), "{\"sort\":1}");
}

TEST_F(Operations, SketchPagesAndStrokes) {
  qen.create_doc("s", "sketchpad", 1000);
  EXPECT_EQ(qen.sketch_add_page("s", 2000), 0u);
  EXPECT_EQ(qen.sketch_add_page("s", 2000), 1u);
  // Index 9 is past the two existing pages, so the page goes to the end and the answer is its real
  // index, 2.
  EXPECT_EQ(qen.sketch_insert_page("s", 9u, 2000), 2u);
  EXPECT_EQ(qen.sketch_page_count("s"), 3u);

  qen.sketch_add_stroke("s", 1u, "abc", 3000);
  qen.sketch_add_stroke("s", 1u, "abcdefghij", 3000);
  EXPECT_EQ(qen.sketch_strokes("s", 1u), (TextList{"abc", "abcdefghij"}));
  EXPECT_TRUE(qen.sketch_strokes("s", 0u).empty());
  // The number before the colon is the page's stroke count, 2 here and 0 for the empty page. The
  // rest is fixed by the strokes added above, so changing either text or the way the stamp is made
  // fails this line.
  EXPECT_EQ(qen.sketch_page_stamp("s", 1u), "2:b9369173d5d37f27");
  EXPECT_EQ(qen.sketch_page_stamp("s", 0u), "0:0000000000000000");
  // The list holds indices into the page: 0 takes out "abc" and leaves the longer stroke.
  qen.sketch_remove_strokes("s", 1u, U32List{0}, 4000);
  EXPECT_EQ(qen.sketch_strokes("s", 1u), TextList{"abcdefghij"});
  // Undo takes away the last stroke still on the page. It does not reverse the removal before it:
  // "abc" stays gone and the page ends up empty.
  EXPECT_TRUE(qen.sketch_undo("s", 1u, 5000));
  EXPECT_TRUE(qen.sketch_strokes("s", 1u).empty());
  qen.sketch_add_stroke("s", 1u, "s3", 6000);
  EXPECT_TRUE(qen.sketch_clear("s", 1u, 7000));
  // The page is already empty, so there is nothing to clear and the answer is false.
  EXPECT_FALSE(qen.sketch_clear("s", 1u, 7000));

  qen.sketch_set_page_settings("s", 1u, "{\"bg\":1}", 8000);
  EXPECT_EQ(qen.sketch_page_settings("s", 1u), OptText("{\"bg\":1}"));
  EXPECT_EQ(qen.sketch_page_settings("s", 0u), std::nullopt);
  qen.sketch_set_page_text("s", 1u, "words", 8000);
  EXPECT_EQ(qen.sketch_page_text("s", 1u), "words");

  // The copy lands right after its original, so pages 1 and 2 both read "words" and the former
  // page 2 becomes page 3.
  EXPECT_TRUE(qen.sketch_duplicate_page("s", 1u, 9000));
  EXPECT_EQ(qen.sketch_page_count("s"), 4u);
  EXPECT_EQ(qen.sketch_page_text("s", 2u), "words");
  // Moving 2 to 0 turns "", words, words, "" into words, "", words, "". Swapped indices would give
  // words, words, "", "", which the checks on pages 1 and 2 tell apart.
  EXPECT_TRUE(qen.sketch_move_page("s", 2u, 0u, 9100));
  EXPECT_EQ(qen.sketch_page_text("s", 0u), "words");
  EXPECT_EQ(qen.sketch_page_text("s", 2u), "words");
  EXPECT_EQ(qen.sketch_page_text("s", 1u), "");
  EXPECT_TRUE(qen.sketch_remove_page("s", 1u, 9200));
  EXPECT_EQ(qen.sketch_page_count("s"), 3u);
  // Three pages are left, so index 3 is one past the last and nothing is removed.
  EXPECT_FALSE(qen.sketch_remove_page("s", 3u, 9300));
}

TEST_F(Operations, SketchSettings) {
  qen.create_doc("s", "sketchpad", 1000);
  EXPECT_EQ(qen.sketch_paper("s"), "plain");
  qen.sketch_set_paper("s", "grid", 2000);
  EXPECT_EQ(qen.sketch_paper("s"), "grid");
  qen.sketch_set_recordings("s", "[r]", 3000);
  EXPECT_EQ(qen.sketch_recordings("s"), "[r]");
  qen.sketch_set_tool_prefs("s", "{pen}", 4000);
  EXPECT_EQ(qen.sketch_tool_prefs("s"), "{pen}");
  // The last of the three setters gave 4000, so each time must have reached the document and not
  // the stored text.
  EXPECT_EQ(qen.doc_updated_ms("s"), 4000.0);
}

TEST_F(Operations, Folders) {
  qen.create_doc("f", "folder", 1000);
  qen.folder_add_child("f", "c1", 2000);
  qen.folder_add_child("f", "c2", 3000);
  // Children are listed in the order they were added.
  EXPECT_EQ(qen.folder_children("f"), (TextList{"c1", "c2"}));
  qen.folder_remove_child("f", "c1", 4000);
  EXPECT_EQ(qen.folder_children("f"), TextList{"c2"});
}

TEST_F(Operations, Cards) {
  qen.create_doc("k", "flashcards", 1000);
  qen.card_add("k", "c1", "front", "back", 2000);
  EXPECT_EQ(qen.card_ids("k"), TextList{"c1"});
  EXPECT_EQ(qen.card_front("k", "c1"), OptText("front"));
  EXPECT_EQ(qen.card_back("k", "c1"), OptText("back"));
  EXPECT_EQ(qen.card_due_ms("k", "c1"), 2000.0);
  // A new card is due at the time it was added, and the limit is inclusive: 2000 finds it, 1999
  // does not.
  EXPECT_EQ(qen.cards_due("k", 2000), TextList{"c1"});
  EXPECT_TRUE(qen.cards_due("k", 1999).empty());

  qen.card_set_front("k", "c1", "f2", 3000);
  qen.card_set_back("k", "c1", "b2", 3000);
  qen.card_set_media("k", "c1", "[m]", 3000);
  // Two f64 again: 3.5 must end up as the card's order and 4000 as the document's update time.
  qen.card_set_order("k", "c1", 3.5, 4000);
  EXPECT_EQ(qen.card_front("k", "c1"), OptText("f2"));
  EXPECT_EQ(qen.card_back("k", "c1"), OptText("b2"));
  EXPECT_EQ(qen.card_media("k", "c1"), "[m]");
  EXPECT_EQ(qen.card_order("k", "c1"), 3.5);
  EXPECT_EQ(qen.doc_updated_ms("k"), 4000.0);

  qen.cards_set_settings("k", "{deck}", 5000);
  EXPECT_EQ(qen.cards_settings("k"), "{deck}");

  const double now = 10'000'000;
  // The last value is the due time, one day (86,400,000 ms) after the review: 10,000,000 becomes
  // 96,400,000.
  EXPECT_EQ(qen.card_review("k", "c1", "good", now), (CardSchedule{1, 2.5, 1, 0, now + 86'400'000}));
  EXPECT_EQ(qen.card_review("k", "missing", "good", now), std::nullopt);
  // The first number is the card's due time and the second the time of the change; the two checks
  // on 5000 and 6000 would fail if they were swapped.
  qen.card_review_level("k", "c1", "easy", 5000.0, 6000.0);
  EXPECT_EQ(qen.card_level("k", "c1"), "easy");
  EXPECT_EQ(qen.card_due_ms("k", "c1"), 5000.0);
  EXPECT_EQ(qen.doc_updated_ms("k"), 6000.0);

  qen.card_remove("k", "c1", 7000);
  EXPECT_TRUE(qen.card_ids("k").empty());
}

// A set_doc_title message with one byte more than its arguments: the call faults before the store.
TEST_F(Operations, ACallWhoseArgumentsDoNotEndAtTheDataLengthNeverReachesTheStore) {
  qen.create_doc("d", "note", 1000);
  ByteBuffer message;
  WireWriter writer(message);
  writer.write_text("d");
  writer.write_text("Changed");
  writer.write_f64(2000);
  // The extra byte that makes the message one longer than its arguments. The client's own methods
  // cannot produce it, so the message is built and dispatched by hand.
  writer.write_u8(0);
  const auto length = static_cast<std::int32_t>(message.size());
  // Uses the same loaded library as the client, so both work on the same store and the client can
  // check what the raw call left behind.
  EntryPoints bridge(library);
  std::uint8_t* vector = bridge.vec_new(length);
  std::copy(message.data(), message.data() + length, vector);
  const BridgeResult result =
      library.symbol<decltype(bridge_dispatch_sync)>("bridge_dispatch_sync")(52, vector, length, length);
  ASSERT_GT(result.len, 0);
  EXPECT_EQ(result.ptr[0], qen::wire::kActionFault);
  bridge.free_result(result);
  // The title was never set and the time is still that of create_doc, so nothing of the message
  // was applied.
  EXPECT_EQ(qen.doc_title("d"), "");
  EXPECT_EQ(qen.doc_updated_ms("d"), 1000.0);
}

// One test, because init_app's hook stays for the life of the process.
TEST_F(Operations, AfterInitAppAFaultResultCarriesTheTraceOfItsThrow) {
  EntryPoints bridge(library);
  auto dispatch = library.symbol<decltype(bridge_dispatch_sync)>("bridge_dispatch_sync");
  // Four bytes of 0xFF read as the text length -1. Decoding fails on them before any document is
  // looked up, so none has to exist.
  auto fault_of_negative_prefix = [&] {
    std::uint8_t* vector = bridge.vec_new(4);
    std::fill(vector, vector + 4, 0xFF);
    const BridgeResult result = dispatch(30, vector, 4, 4);
    WireReader reader(result.ptr, static_cast<std::size_t>(result.len));
    EXPECT_EQ(reader.read_u8(), qen::wire::kActionFault);
    std::string message = reader.read_text();
    bridge.free_result(result);
    return message;
  };
  // Has to run before init_app: until then the fault text stands alone and can be compared whole.
  EXPECT_EQ(fault_of_negative_prefix(), "negative length prefix -1 at offset 0");
  qen.init_app();
  const std::string traced = fault_of_negative_prefix();
  // rfind from position 0 tests the beginning only, as the frames after the heading differ from
  // build to build.
  EXPECT_EQ(traced.rfind("negative length prefix -1 at offset 0\nstack backtrace:\n", 0), 0u) << traced;
}

}  // namespace
}  // namespace wire_test
