/*
 * Reads and writes single texts in a root map that the caller names. Reading yields nothing for a
 * missing document. Writing goes through change_and_touch with a change that returns nothing, so
 * even an equal value moves the updated time.
 */
#include "qen/op_frame.h"

#include "note/schema.h"

namespace qen::api::op_frame {

OptText read_setting(const Text& doc_id, std::string_view settings_root, std::string_view key) {
  return doc_store::DocStore::process().read_doc(doc_id, OptText{},
                                                 [&](crdt::Transaction& txn, doc_store::DocEntry&) {
                                                   return schema::read_text(txn, txn.map(settings_root), key);
                                                 });
}

void write_setting(const Text& doc_id, std::string_view settings_root, std::string_view key,
                   const Text& value, F64 now) {
  change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, doc_store::DocEntry&) {
    crdt::Map settings = txn.map(settings_root);
    schema::write_text(txn, settings, key, value);
  });
}

}  // namespace qen::api::op_frame
