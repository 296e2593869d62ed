// The sketchpad-wide texts (paper, recordings, tools) and the texts of each page.
#include "note/doc_store.h"
#include "note/schema.h"
#include "qen/api.h"
#include "qen/op_frame.h"

namespace qen::api {

using doc_store::DocEntry;
using doc_store::DocStore;
using namespace schema;

namespace {

// Binds the sketchpad's settings map to the shared reader. The qualified call is needed: the plain
// name would find this function instead.
std::optional<Text> read_setting(const Text& doc_id, std::string_view key) {
  return op_frame::read_setting(doc_id, root::sketch_settings, key);
}

// Goes through the touching frame, so each setter below moves the updated time even when the value
// is equal.
void write_setting(const Text& doc_id, std::string_view key, const Text& value, F64 now) {
  op_frame::write_setting(doc_id, root::sketch_settings, key, value, now);
}

// Absent when the document or the page is missing, or when the key holds no text; the callers
// decide whether these cases need telling apart.
OptText read_page_field(const Text& doc_id, U32 page_index, std::string_view key) {
  return DocStore::process().read_doc(doc_id, OptText{}, [&](crdt::Transaction& txn, DocEntry&) -> OptText {
    const auto page = map_at(txn, txn.array(root::pages), page_index);
    if (!page) return std::nullopt;
    return read_text(txn, *page, key);
  });
}

// Writes only onto an existing page; no page means no write and no touch.
void write_page_field(const Text& doc_id, U32 page_index, std::string_view key, const Text& value, F64 now) {
  op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    auto page = map_at(txn, txn.array(root::pages), page_index);
    if (!page) return false;
    write_text(txn, *page, key, value);
    return true;
  });
}

}  // namespace

// The default applies only when no paper is stored; a stored empty text comes back as empty, not
// as "plain".
Text sketch_paper(const Text& doc_id) { return read_setting(doc_id, "paper").value_or("plain"); }

Text sketch_recordings(const Text& doc_id) { return read_setting(doc_id, "recordings").value_or(""); }

// An empty text means either that nothing was stored or that an empty text was.
Text sketch_tool_prefs(const Text& doc_id) { return read_setting(doc_id, "tools").value_or(""); }

Nothing sketch_set_paper(const Text& doc_id, const Text& paper, F64 now) {
  write_setting(doc_id, "paper", paper, now);
}

Nothing sketch_set_recordings(const Text& doc_id, const Text& recordings, F64 now) {
  write_setting(doc_id, "recordings", recordings, now);
}

Nothing sketch_set_tool_prefs(const Text& doc_id, const Text& tool_prefs, F64 now) {
  write_setting(doc_id, "tools", tool_prefs, now);
}

// Passes the absence on, so a caller can tell a page without settings of its own from one whose
// settings are empty.
OptText sketch_page_settings(const Text& doc_id, U32 page_index) {
  return read_page_field(doc_id, page_index, "settings");
}

// Here a missing page and a page without text both read as empty; use sketch_page_count to learn
// whether the page exists.
Text sketch_page_text(const Text& doc_id, U32 page_index) {
  return read_page_field(doc_id, page_index, "text").value_or("");
}

// Answers nothing, so a page index past the end is dropped without a sign to the caller.
Nothing sketch_set_page_settings(const Text& doc_id, U32 page_index, const Text& settings, F64 now) {
  write_page_field(doc_id, page_index, "settings", settings, now);
}

// Replaces the whole text under the key, with no merging of the changed part as note_set_text does
// for a body.
Nothing sketch_set_page_text(const Text& doc_id, U32 page_index, const Text& text, F64 now) {
  write_page_field(doc_id, page_index, "text", text, now);
}

}  // namespace qen::api
