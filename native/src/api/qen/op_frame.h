#pragma once

// The frames that the operations repeat: a change that touches the document's
// updated time in the same transaction, and the texts of a settings map.

#include <string_view>
#include <type_traits>

#include "note/doc_store.h"
#include "note/time_convert.h"
#include "qen/api_types.h"

namespace qen::api::op_frame {

// Runs `change(txn, entry)` on the document of `doc_id` in one write
// transaction, then sets its updated time to `now` in that transaction. A
// change that answers false changed nothing and is not touched; a missing id
// writes nothing. Answers whether the document was touched.
template <class Change>
bool change_and_touch(const Text& doc_id, F64 now, Change&& change) {
  const std::int64_t ms = time_convert::ms_from_f64(now);
  return doc_store::DocStore::process().write_doc(
      doc_id, false, [&](crdt::WriteTransaction& txn, doc_store::DocEntry& entry) {
        if constexpr (std::is_void_v<
                          std::invoke_result_t<Change&, crdt::WriteTransaction&, doc_store::DocEntry&>>) {
          change(txn, entry);
        } else if (!change(txn, entry)) {
          return false;
        }
        doc_store::touch_updated(txn, entry, ms);
        return true;
      });
}

// The text under `key` of the root map `settings_root`; absent when the key
// holds anything else or the document is missing.
OptText read_setting(const Text& doc_id, std::string_view settings_root, std::string_view key);
// Writes that text and touches the document.
void write_setting(const Text& doc_id, std::string_view settings_root, std::string_view key,
                   const Text& value, F64 now);

}  // namespace qen::api::op_frame
