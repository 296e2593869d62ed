// The child ids of a folder.
#include "note/doc_store.h"
#include "note/schema.h"
#include "note/time_convert.h"
#include "qen/api.h"

namespace qen::api {

using doc_store::DocEntry;
using doc_store::DocStore;
using namespace schema;

TextList folder_children(const Text& folder_id) {
  return DocStore::process().read_doc(folder_id, TextList{}, [](crdt::Transaction& txn, DocEntry&) {
    return array_texts(txn, txn.array(root::children));
  });
}

Nothing folder_add_child(const Text& folder_id, const Text& child_id, F64 now) {
  const std::int64_t ms = time_convert::ms_from_f64(now);
  DocStore::process().write_doc(folder_id, [&](crdt::WriteTransaction& txn, DocEntry& entry) {
    crdt::Array children = txn.array(root::children);
    if (!array_has_text(txn, children, child_id)) {
      ensure(children.insert(txn, children.length(txn), {crdt::Any(child_id)}), "appending a child id");
    }
    doc_store::touch_updated(txn, entry, ms);
  });
}

Nothing folder_remove_child(const Text& folder_id, const Text& child_id, F64 now) {
  const std::int64_t ms = time_convert::ms_from_f64(now);
  DocStore::process().write_doc(folder_id, [&](crdt::WriteTransaction& txn, DocEntry& entry) {
    crdt::Array children = txn.array(root::children);
    array_remove_text(txn, children, child_id);
    doc_store::touch_updated(txn, entry, ms);
  });
}

}  // namespace qen::api
