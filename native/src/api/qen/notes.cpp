// The body text of a note and its named properties.
#include "note/body_splice.h"
#include "note/doc_store.h"
#include "note/schema.h"
#include "qen/api.h"
#include "qen/op_frame.h"

namespace qen::api {

using doc_store::DocEntry;
using doc_store::DocStore;
using namespace schema;

namespace {

// One key for the reader and the writer of recordings; note_prop and note_set_prop reach the same
// text when given this name.
constexpr std::string_view kRecordings = "recordings";

// A missing document, a missing property and an empty one all read as an empty text.
Text read_prop(const Text& doc_id, std::string_view name) {
  return op_frame::read_setting(doc_id, root::note_settings, name).value_or("");
}

void write_prop(const Text& doc_id, std::string_view name, const Text& value, F64 now) {
  op_frame::write_setting(doc_id, root::note_settings, name, value, now);
}

}  // namespace

Text note_prop(const Text& doc_id, const Text& name) { return read_prop(doc_id, name); }

Text note_recordings(const Text& doc_id) { return read_prop(doc_id, kRecordings); }

Nothing note_set_prop(const Text& doc_id, const Text& name, const Text& value, F64 now) {
  write_prop(doc_id, name, value, now);
}

Nothing note_set_recordings(const Text& doc_id, const Text& value, F64 now) {
  write_prop(doc_id, kRecordings, value, now);
}

// Reads the body from the document itself, not from the text kept in the entry, which may not have
// been filled yet.
Text note_text(const Text& doc_id) {
  return DocStore::process().read_doc(
      doc_id, Text{}, [](crdt::Transaction& txn, DocEntry&) { return txn.text(root::body).toString(txn); });
}

// Only the changed middle is removed and inserted, so unchanged text keeps its
// CRDT identity and concurrent edits elsewhere in the body survive.
Nothing note_set_text(const Text& doc_id, const Text& text, F64 now) {
  op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry& entry) {
    crdt::Text body = txn.text(root::body);
    if (!entry.body_text) entry.body_text = body.toString(txn);
    const auto splice = body_splice::splice_of(*entry.body_text, text);
    if (!splice) return false;
    if (splice->removed > 0)
      ensure(body.remove(txn, splice->position, splice->removed), "removing from a note body");
    if (!splice->inserted.empty()) {
      ensure(body.insert(txn, splice->position, splice->inserted), "inserting into a note body");
    }
    entry.body_text = text;
    entry.body_place.reset();
    return true;
  });
}

// A splice counted in UTF-16 units, placed by the body as note_set_text last left it. It
// changes nothing and gives false where it does not fit that body.
Bool note_splice_text(const Text& doc_id, U32 position, U32 removed, const Text& inserted, F64 now) {
  bool fits = false;
  op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry& entry) {
    crdt::Text body = txn.text(root::body);
    if (!entry.body_text) {
      entry.body_text = body.toString(txn);
      entry.body_place.reset();
    }
    std::string& text = *entry.body_text;
    const auto from = body_splice::byte_of_unit(text, position, entry.body_place);
    if (!from) return false;
    const auto count = body_splice::bytes_of_units(text, *from, removed);
    if (!count) return false;
    fits = true;
    if (*count == 0 && inserted.empty()) return false;
    if (*count > 0) ensure(body.remove(txn, *from, *count), "removing from a note body");
    if (!inserted.empty()) ensure(body.insert(txn, *from, inserted), "inserting into a note body");
    text.replace(*from, *count, inserted);
    entry.body_place = body_splice::Place{position, *from};
    return true;
  });
  return fits;
}

}  // namespace qen::api
