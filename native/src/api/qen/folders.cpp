// The child ids of a folder.
#include "note/doc_store.h"
#include "note/schema.h"
#include "qen/api.h"
#include "qen/op_frame.h"

namespace qen::api {

using doc_store::DocEntry;
using doc_store::DocStore;
using namespace schema;

// A missing folder gives an empty list, the same as a folder without children.
TextList folder_children(const Text& folder_id) {
  return DocStore::process().read_meta(folder_id, TextList{},
                                       [](const doc_store::MetaView& meta) { return meta.children(); });
}

// Appends the id unless it is already there, so a repeated call adds no second entry. The change
// returns nothing, so the folder's updated time moves in both cases.
Nothing folder_add_child(const Text& folder_id, const Text& child_id, F64 now) {
  op_frame::change_and_touch(folder_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    crdt::Array children = txn.array(root::children);
    if (!array_has_text(txn, children, child_id)) {
      ensure(children.insert(txn, children.length(txn), {crdt::Any(child_id)}), "appending a child id");
    }
  });
}

// The answer of array_remove_text is dropped, so the updated time moves even when the id was not
// among the children.
Nothing folder_remove_child(const Text& folder_id, const Text& child_id, F64 now) {
  op_frame::change_and_touch(folder_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    crdt::Array children = txn.array(root::children);
    array_remove_text(txn, children, child_id);
  });
}

}  // namespace qen::api
