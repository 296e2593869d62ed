// Documents in and out as Yjs version-1 updates and state vectors, and the stamp of their changes.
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

OptBytes doc_state_vector(const Text& doc_id) {
  return DocStore::process().read_doc(doc_id, OptBytes{}, [](crdt::Transaction& txn, DocEntry&) -> OptBytes {
    return txn.encodeStateVector();
  });
}

Text doc_change_stamp(const Text& doc_id) {
  return DocStore::process().read_doc(doc_id, Text{}, [](crdt::Transaction&, DocEntry& entry) -> Text {
    return doc_store::change_stamp(entry);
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
  DocStore::process().locked([&](DocStore::Entries& entries) {
    DocEntry& entry = entries.try_emplace(doc_id).first->second;
    entry.body_text.reset();
    auto txn = entry.doc->write();
    // A malformed update is rejected whole by the engine and dropped here;
    // the caller keeps its bytes and nothing of the document is lost.
    (void)txn.applyUpdate(update);
    txn.commit();
  });
}

}  // namespace qen::api
