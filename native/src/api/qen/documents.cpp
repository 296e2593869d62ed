// Making a document and reading or changing its kind.
#include "note/doc_store.h"
#include "note/schema.h"
#include "note/time_convert.h"
#include "qen/api.h"
#include "qen/op_frame.h"

namespace qen::api {

using doc_store::DocEntry;
using doc_store::DocStore;
using namespace schema;

// An unknown kind falls back to a note here, while set_doc_kind ignores it. The entry is filled
// completely before it goes into the store, so no other caller can see a document with half of its
// meta.
Nothing create_doc(const Text& doc_id, const Text& kind, F64 now) {
  const DocKind parsed = parse_kind(kind).value_or(DocKind::note);
  const std::int64_t ms = time_convert::ms_from_f64(now);
  DocEntry entry;
  {
    auto txn = entry.doc->write();
    write_text(txn, entry.meta, "id", doc_id);
    write_text(txn, entry.meta, "kind", kind_text(parsed));
    write_text(txn, entry.meta, "title", "");
    write_int(txn, entry.meta, "created_ms", ms);
    write_int(txn, entry.meta, "updated_ms", ms);
    // The order starts as the creation time, so a document made later gets a higher order until
    // set_doc_order writes another number.
    write_number(txn, entry.meta, "order", static_cast<double>(ms));
    write_flag(txn, entry.meta, "favorite", false);
    write_flag(txn, entry.meta, "archived", false);
    txn.commit();
  }
  // The block above ends the write transaction before the entry, which owns the document it works
  // on, is moved away.
  DocStore::process().put(doc_id, std::move(entry));
}

// Absent both for a missing document and for a stored kind that does not parse; there is no
// fallback to a note as in create_doc.
OptText doc_kind(const Text& doc_id) {
  return DocStore::process().read_meta(doc_id, OptText{}, [](const doc_store::MetaView& meta) -> OptText {
    const auto kind = parse_kind(meta.text("kind").value_or(""));
    if (!kind) return std::nullopt;
    return Text(kind_text(*kind));
  });
}

Nothing set_doc_kind(const Text& doc_id, const Text& kind, F64 now) {
  const auto parsed = parse_kind(kind);
  // Returning before the frame leaves the updated time alone too.
  if (!parsed) return;
  op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry& entry) {
    write_text(txn, entry.meta, "kind", kind_text(*parsed));
  });
}

}  // namespace qen::api
