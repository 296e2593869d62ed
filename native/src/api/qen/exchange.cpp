// Documents in and out as Yjs version-1 updates and state vectors, the stamp of their changes, their
// summaries, read in without decoding, and the files that hold their states.
#include "note/doc_store.h"
#include "qen/api.h"

namespace qen::api {

using doc_store::DocEntry;
using doc_store::DocStore;

OptBytes doc_export(const Text& doc_id) {
  return DocStore::process().read_doc(doc_id, OptBytes{}, [](crdt::Transaction& txn, DocEntry&) -> OptBytes {
    return txn.encodeStateAsUpdate();
  });
}

OptBytes doc_state_vector(const Text& doc_id) { return DocStore::process().state_vector(doc_id); }

Text doc_change_stamp(const Text& doc_id) {
  // Read beside the document, which stays parked.
  return DocStore::process().locked([&](DocStore::Entries& entries) {
    const auto found = entries.find(doc_id);
    return found == entries.end() ? Text{} : doc_store::change_stamp(found->second);
  });
}

OptBytes doc_diff(const Text& doc_id, const Bytes& state_vector) {
  return DocStore::process().read_doc(doc_id, OptBytes{}, [&](crdt::Transaction& txn, DocEntry&) -> OptBytes {
    auto diff = txn.encodeStateAsUpdate(state_vector);
    // A state vector that does not decode counts as empty: the peer gets everything.
    if (!diff.ok()) return txn.encodeStateAsUpdate();
    return std::move(diff).value();
  });
}

Nothing doc_import(const Text& doc_id, const Bytes& update) {
  DocStore::process().import(doc_id, update, DocStore::Source::elsewhere);
}

// A document's own stored state, read in as doc_import reads an update; what only an earlier version let
// into a document still opens from its file.
Nothing doc_load(const Text& doc_id, const Bytes& update) {
  DocStore::process().import(doc_id, update, DocStore::Source::stored);
}

OptBytes doc_summary(const Text& doc_id) { return DocStore::process().summary(doc_id); }

// The summary goes first, so that the update's bytes are the last of the call's arguments: the argument
// buffer then grows to their length once, without a copy of them.
Bool doc_import_summarized(const Text& doc_id, const Bytes& summary, const Bytes& update) {
  return DocStore::process().import_summarized(doc_id, update, summary);
}

// The file holds exactly the summarised state: the store reads it from there when the document is first
// used, so that its bytes need not cross the bridge.
Bool doc_import_stored(const Text& doc_id, const Bytes& summary, const Text& path) {
  return DocStore::process().import_stored(doc_id, summary, path);
}

// The file holds the document as of the stamp, so that the store may drop its parked state and read it
// from there again.
Bool doc_keep_stored(const Text& doc_id, const Text& path, const Text& change_stamp) {
  return DocStore::process().keep_stored(doc_id, path, change_stamp);
}

F64 doc_held_bytes() { return static_cast<F64>(DocStore::process().held_bytes()); }

Nothing doc_set_held_budget(F64 bytes) {
  DocStore::process().set_held_budget(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
}

}  // namespace qen::api
