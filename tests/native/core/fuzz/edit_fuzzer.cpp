// libFuzzer target: a valid document of each kind, a mutated update applied
// on top, then an edit operation and an export. The first byte picks the
// kind, the second the edit; the rest are the updates.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

using namespace qen::api;

// Takes one fuzz input through the whole life of a document: made, changed by imports, edited once
// from a table, read, exported and removed. The table's entries are bound to one fixed id, so the
// steps share that document, and the removal at the end lets the next input start afresh.
const std::string kId = "fuzz-edit";

// Position gives the second byte its meaning: 25 % 24 is 1, which clears the note. Adding or
// moving entries changes the edit a stored input runs. The document's kind is not consulted, so a
// folder may get a stroke.
const std::vector<std::function<void()>> kEdits = {
    [] { note_set_text(kId, "first line\nedited", 10); },
    [] { note_set_text(kId, "", 10); },
    [] { sketch_add_stroke(kId, 0, "s3", 10); },
    [] { (void)sketch_undo(kId, 0, 10); },
    [] { (void)sketch_clear(kId, 1, 10); },
    [] {
      sketch_remove_strokes(kId, 0, {0, 1, 7}, 10);
    },
    [] { (void)sketch_move_page(kId, 1, 0, 10); },
    [] { (void)sketch_duplicate_page(kId, 0, 10); },
    [] { (void)sketch_remove_page(kId, 0, 10); },
    [] { (void)sketch_insert_page(kId, 1, 10); },
    [] { sketch_set_page_settings(kId, 0, R"({"paper":"grid"})", 10); },
    [] { task_add(kId, "t3", "eggs", 10); },
    [] { task_set_field(kId, "t1", "title", "oat milk", 10); },
    [] { task_remove(kId, "t2", 10); },
    [] { tasklist_remove_column(kId, "due", 10); },
    [] { card_add(kId, "c3", "new", "card", 10); },
    [] { (void)card_review(kId, "c1", "good", 10); },
    [] { card_remove(kId, "c2", 10); },
    [] { folder_add_child(kId, "child-c", 10); },
    [] { folder_remove_child(kId, "child-a", 10); },
    [] { set_doc_title(kId, "Renamed", 10); },
    [] { set_doc_kind(kId, "sketchpad", 10); },
    [] { trash_doc(kId, 10); },
    [] {
      sketch_splice_strokes(kId, 0, {1, 0}, {0, 1, 5}, {"p1", "p2", "p3"}, 10);
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  qen::fuzz::make_document(kId, data[0]);
  const auto updates = qen::fuzz::split_updates(data + 2, size - 2);
  for (const Bytes& update : updates) doc_import(kId, update);
  kEdits[data[1] % kEdits.size()]();
  // back() needs at least one part, even when the input is just the two choice bytes.
  qen::fuzz::read_everything(kId, updates.back());
  qen::fuzz::check_export(kId);
  doc_remove(kId);
  return 0;
}
