/*
 * Turns raw fuzz input into updates, builds small known documents, and checks that whatever the
 * store holds after importing those updates is consistent. A target splits its input, may make a
 * document first, imports the parts, then calls read_everything and check_export on the same id.
 * The store behind the operations is the shared state, and nothing here removes a document, so the
 * target does that at the end of a run. Contradictions go to fault, which aborts the process so
 * that the fuzzer keeps the input.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "crdt/crdt.h"

namespace qen::fuzz {

namespace {

using namespace qen::api;

// Enough pages, tasks and cards to reach every reader; a mutant can claim thousands.
constexpr U32 kMaxVisited = 12;

// Reads seven bits per byte, lowest group first; a set high bit means another byte follows. 0x96
// 0x01 gives 22 + (1 << 7) = 150. `at` moves past what was read, so calls can be chained. Reading
// stops at the end of the bytes or after ten bytes, and a number cut short returns the bits read
// so far without any signal.
std::uint64_t read_var_uint(const Bytes& bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
    const std::uint8_t byte = bytes[at++];
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) break;
  }
  return value;
}

// The next clock of each client in a v1 state vector that the engine wrote.
std::map<std::uint64_t, std::uint64_t> clocks_of(const Bytes& state_vector) {
  std::map<std::uint64_t, std::uint64_t> clocks;
  std::size_t at = 0;
  // The layout is a count, then a client and its clock for each entry: 1, 5, 4 becomes {5: 4}. The
  // client must be read before the clock, since both calls advance the same position.
  for (std::uint64_t n = read_var_uint(state_vector, at); n > 0; --n) {
    const std::uint64_t client = read_var_uint(state_vector, at);
    clocks[client] = read_var_uint(state_vector, at);
  }
  return clocks;
}

// Compares three views of one array: the stored length, the number of items a walk meets, and
// access by index. An import that miscounts deleted or foreign items makes them disagree.
void walk_array(crdt::Transaction& txn, std::string_view name) {
  crdt::Array array = txn.array(name);
  const std::size_t length = array.length(txn);
  std::size_t visited = 0;
  array.forEach(txn, [&](const crdt::ValueView&) { ++visited; });
  if (visited != length) fault("an array's length counts items that are not in its list");
  for (std::size_t i = 0; i < length; ++i)
    if (!array.get(txn, i)) fault("an array index below its length holds nothing");
}

// size() counts the bytes of the returned string, so this holds only while length counts bytes
// too; an emoji of four bytes must add four.
void walk_text(crdt::Transaction& txn, std::string_view name) {
  crdt::Text text = txn.text(name);
  if (text.toString(txn).size() != text.length(txn)) fault("a text's length differs from its content");
}

void walk_map(crdt::Transaction& txn, std::string_view name) {
  crdt::Map map = txn.map(name);
  if (map.entries(txn).size() != map.size(txn)) fault("a map's size differs from its entries");
}

}  // namespace

void fault(std::string_view what) {
  // A string_view need not end in a zero byte, so the length is passed as the precision.
  std::fprintf(stderr, "fuzz fault: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// Yields one part more than there are separators, and parts may be empty: "ab#QEN#" gives "ab" and
// "". Even input of size 0 gives one empty part, and callers rely on that when they take back() or
// front() without a check.
std::vector<Bytes> split_updates(const std::uint8_t* data, std::size_t size) {
  std::vector<Bytes> updates;
  const std::uint8_t* end = data + size;
  const auto* sep = reinterpret_cast<const std::uint8_t*>(kSeparator.data());
  for (const std::uint8_t* part = data;;) {
    const std::uint8_t* next = std::search(part, end, sep, sep + kSeparator.size());
    updates.emplace_back(part, next);
    // std::search returns `end` when no separator is left. One at the very end of the input is
    // found before `end`, so the loop runs once more and adds the empty last part.
    if (next == end) break;
    part = next + kSeparator.size();
  }
  return updates;
}

// Any byte is a valid choice: 7 % 5 = 2 makes a sketchpad. The ids t1, t2, c1, c2 and child-a are
// also named by the edits in edit_fuzzer.cpp; renamed here, those edits would find no target.
// make_seeds.cpp exports these documents too, so changes here change the seeds.
void make_document(const std::string& id, std::uint8_t kind) {
  switch (kind % 5) {
    case 0:
      create_doc(id, "note", 1);
      note_set_text(id, "first line\nsecond \xF0\x9F\x98\x80 line", 2);
      note_set_prop(id, "font", "serif", 3);
      break;
    case 1:
      create_doc(id, "tasklist", 1);
      task_add(id, "t1", "milk", 2);
      task_add(id, "t2", "bread", 3);
      task_set_completed(id, "t1", true, 4);
      tasklist_add_column(id, "due", 5);
      break;
    case 2:
      create_doc(id, "sketchpad", 1);
      sketch_add_page(id, 2);
      sketch_add_stroke(id, 0, "s1", 3);
      sketch_add_stroke(id, 0, "s2", 4);
      sketch_add_page(id, 5);
      sketch_set_page_text(id, 1, "caption", 6);
      break;
    case 3:
      create_doc(id, "flashcards", 1);
      card_add(id, "c1", "front", "back", 2);
      card_add(id, "c2", "question", "answer", 3);
      break;
    default:
      create_doc(id, "folder", 1);
      folder_add_child(id, "child-a", 2);
      folder_add_child(id, "child-b", 3);
      break;
  }
}

// Most answers are thrown away, since the point is that reading ends without a crash. The readers
// run whatever the kind, because an update can fill any root. The document must exist: a missing
// one has no export and ends in the fault at the bottom.
void read_everything(const std::string& id, const Bytes& state_vector) {
  (void)doc_kind(id);
  (void)doc_title(id);
  (void)doc_color(id);
  (void)doc_order(id);
  (void)doc_updated_ms(id);
  (void)doc_trashed_ms(id);
  (void)is_archived(id);
  (void)is_favorite(id);
  (void)is_trashed(id);

  (void)note_text(id);
  (void)note_prop(id, "font");
  (void)note_recordings(id);

  const U32 pages = sketch_page_count(id);
  // The <= is deliberate: with 2 pages it reads 0, 1 and 2, so one index past the end is tried as
  // well. With thousands of pages it stops after index 12.
  for (U32 page = 0; page <= std::min(pages, kMaxVisited); ++page) {
    (void)sketch_strokes(id, page);
    (void)sketch_page_settings(id, page);
    (void)sketch_page_stamp(id, page);
    (void)sketch_page_text(id, page);
  }
  (void)sketch_paper(id);
  (void)sketch_recordings(id);
  (void)sketch_tool_prefs(id);

  const TextList tasks = task_ids(id);
  for (std::size_t i = 0; i < std::min<std::size_t>(tasks.size(), kMaxVisited); ++i) {
    (void)task_completed(id, tasks[i]);
    (void)task_field(id, tasks[i], "title");
    (void)task_field(id, tasks[i], "parent");
  }
  (void)tasklist_columns(id);
  (void)tasklist_settings(id);

  const TextList cards = card_ids(id);
  for (std::size_t i = 0; i < std::min<std::size_t>(cards.size(), kMaxVisited); ++i) {
    (void)card_front(id, cards[i]);
    (void)card_back(id, cards[i]);
    (void)card_due_ms(id, cards[i]);
    (void)card_level(id, cards[i]);
    (void)card_media(id, cards[i]);
    (void)card_order(id, cards[i]);
  }
  (void)cards_due(id, 1e12);
  (void)cards_settings(id);

  (void)folder_children(id);

  if (!doc_export(id) || !doc_state_vector(id) || !doc_diff(id, state_vector))
    fault("a held document has no export");
}

void check_export(const std::string& id) {
  const auto held = doc_export(id);
  // No document means nothing to check; unlike read_everything, this is no fault.
  if (!held) return;
  crdt::Doc replica(3);
  if (!replica.applyUpdate(*held)) fault("the export of a held document does not apply");
  // Pending structs go out with the export and may apply at once on a replica: it holds at least as much.
  const auto replica_clocks = clocks_of(replica.encodeStateVector());
  // If the document holds client 5 up to clock 4, the replica must know client 5 with clock 4 or
  // more. A higher clock or additional clients are fine.
  for (const auto& [client, clock] : clocks_of(*doc_state_vector(id))) {
    const auto found = replica_clocks.find(client);
    if (found == replica_clocks.end() || found->second < clock)
      fault("the export carries less than the document holds");
  }
  auto txn = replica.read();
  // The roots are walked on the replica, so this tests what a receiver of the export would see.
  // peer_check.cpp prints the same root names; a root added to one list belongs in the other.
  for (std::string_view name : {"pages", "columns", "children"}) walk_array(txn, name);
  walk_text(txn, "body");
  for (std::string_view name :
       {"meta", "note_settings", "tasks", "tasklist_settings", "sketch_settings", "cards", "card_settings"})
    walk_map(txn, name);
}

}  // namespace qen::fuzz
