// The store itself: the client id of new documents, the list of ids, and removal.
#include "note/doc_store.h"
#include "note/time_convert.h"
#include "qen/api.h"

namespace qen::api {

using doc_store::CLIENT_ID;
using doc_store::DocStore;

Nothing set_client_id(F64 client_id) {
  CLIENT_ID.store(time_convert::client_id_from_f64(client_id), std::memory_order_relaxed);
}

TextList list_doc_ids() {
  return DocStore::process().locked([](DocStore::Entries& entries) {
    TextList ids;
    ids.reserve(entries.size());
    for (const auto& entry : entries) ids.push_back(entry.first);
    return ids;
  });
}

Bool doc_exists(const Text& doc_id) {
  return DocStore::process().locked([&](DocStore::Entries& entries) { return entries.contains(doc_id); });
}

Nothing doc_remove(const Text& doc_id) {
  DocStore::process().locked([&](DocStore::Entries& entries) { entries.erase(doc_id); });
}

}  // namespace qen::api
