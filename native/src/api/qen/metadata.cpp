// Title, colour, order, favourite, archive and trash state, and the updated time.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "note/doc_store.h"
#include "note/schema.h"
#include "note/time_convert.h"
#include "qen/api.h"
#include "qen/op_frame.h"
#include "qen/packing.h"

namespace qen::api {

using doc_store::DocEntry;
using doc_store::DocStore;
using namespace schema;

namespace {

// Writes one field of meta with `write`, then touches; every call writes, equal value or not.
template <class Write>
void set_meta(const Text& doc_id, F64 now, Write&& write) {
  // Converted here as well as in change_and_touch, from the same `now`, so a time that `write`
  // stores equals the updated time set after it.
  const std::int64_t ms = time_convert::ms_from_f64(now);
  op_frame::change_and_touch(
      doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry& entry) { write(txn, entry.meta, ms); });
}

// `missing` stands in only for a missing document. A document without the field is up to `read`,
// so the callers below give the same fallback in both places.
template <class R, class Read>
R read_meta(const Text& doc_id, R missing, Read&& read) {
  return DocStore::process().read_meta(doc_id, missing,
                                       [&](const doc_store::MetaView& meta) -> R { return read(meta); });
}

}  // namespace

// Empty for a missing document, a missing title and an empty title alike.
Text doc_title(const Text& doc_id) {
  return read_meta(doc_id, Text{}, [](const auto& meta) { return meta.text("title").value_or(""); });
}

Nothing set_doc_title(const Text& doc_id, const Text& title, F64 now) {
  set_meta(doc_id, now, [&](auto& txn, auto& meta, std::int64_t) { write_text(txn, meta, "title", title); });
}

// Unlike the title, a colour that was never set stays absent and can be told apart from an empty
// text.
OptText doc_color(const Text& doc_id) {
  return read_meta(doc_id, OptText{}, [](const auto& meta) { return meta.text("color"); });
}

Nothing set_doc_color(const Text& doc_id, const Text& color, F64 now) {
  set_meta(doc_id, now, [&](auto& txn, auto& meta, std::int64_t) { write_text(txn, meta, "color", color); });
}

// 0 when the document or its order is missing; create_doc writes the creation time, so a document
// made there does not start at 0.
F64 doc_order(const Text& doc_id) {
  return read_meta(doc_id, F64{0}, [](const auto& meta) { return meta.number("order").value_or(0); });
}

Nothing set_doc_order(const Text& doc_id, F64 order, F64 now) {
  set_meta(doc_id, now,
           [&](auto& txn, auto& meta, std::int64_t) { write_number(txn, meta, "order", order); });
}

Bool is_favorite(const Text& doc_id) {
  return read_meta(doc_id, false, [](const auto& meta) { return meta.flag("favorite"); });
}

Nothing set_favorite(const Text& doc_id, Bool favorite, F64 now) {
  set_meta(doc_id, now,
           [&](auto& txn, auto& meta, std::int64_t) { write_flag(txn, meta, "favorite", favorite); });
}

Bool is_archived(const Text& doc_id) {
  return read_meta(doc_id, false, [](const auto& meta) { return meta.flag("archived"); });
}

// Sets only the archived flag. The trash state lives in keys of its own, so a document can be
// archived and trashed at once.
Nothing archive_doc(const Text& doc_id, F64 now) {
  set_meta(doc_id, now, [](auto& txn, auto& meta, std::int64_t) { write_flag(txn, meta, "archived", true); });
}

Nothing unarchive_doc(const Text& doc_id, F64 now) {
  set_meta(doc_id, now,
           [](auto& txn, auto& meta, std::int64_t) { write_flag(txn, meta, "archived", false); });
}

// The presence of the key is the trash state, whatever its value: a stored 0 still counts as
// trashed. Writing 0 would therefore not restore a document; the key has to go.
Bool is_trashed(const Text& doc_id) {
  return read_meta(doc_id, false, [](const auto& meta) { return meta.integer("trashed_ms").has_value(); });
}

// Gives 0 for a document that is not in the trash, so ask is_trashed for the state and use this
// for the time only.
F64 doc_trashed_ms(const Text& doc_id) {
  return read_meta(doc_id, F64{0},
                   [](const auto& meta) { return static_cast<F64>(meta.integer("trashed_ms").value_or(0)); });
}

// Both keys are written in one transaction, so a reader finds them together. Trashing a document
// again replaces the earlier time with the new one.
Nothing trash_doc(const Text& doc_id, F64 now) {
  set_meta(doc_id, now, [](auto& txn, auto& meta, std::int64_t ms) {
    write_int(txn, meta, "trashed_ms", ms);
    write_text(txn, meta, "deleted_from", "lists");
  });
}

// Removes the keys instead of clearing their values, because is_trashed looks only for the
// presence of the time. The archived flag stays as it was.
Nothing restore_doc(const Text& doc_id, F64 now) {
  set_meta(doc_id, now, [](auto& txn, auto& meta, std::int64_t) {
    meta.remove(txn, "trashed_ms");
    meta.remove(txn, "deleted_from");
  });
}

F64 doc_updated_ms(const Text& doc_id) {
  return read_meta(doc_id, F64{0},
                   [](const auto& meta) { return static_cast<F64>(meta.integer("updated_ms").value_or(0)); });
}

namespace {

// The shortest text that reads back as the same number.
std::string number_text(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

void append_head(std::string_view doc_id, const doc_store::MetaView& meta, TextList& out) {
  const auto kind = parse_kind(meta.text("kind").value_or(""));
  out.emplace_back(doc_id);
  out.emplace_back(kind ? kind_text(*kind) : std::string_view());
  out.push_back(meta.text("title").value_or(""));
  out.push_back(meta.text("color").value_or(""));
  out.emplace_back(meta.flag("favorite") ? "1" : "0");
  out.emplace_back(meta.flag("archived") ? "1" : "0");
  out.emplace_back(meta.integer("trashed_ms").has_value() ? "1" : "0");
  out.push_back(number_text(static_cast<double>(meta.integer("updated_ms").value_or(0))));
  out.push_back(number_text(meta.number("order").value_or(0)));
}

// One document's place in the tree, as doc_tree_heads packs it.
void append_tree_head(std::string_view doc_id, const doc_store::MetaView& meta, Bytes& out) {
  const auto kind = parse_kind(meta.text("kind").value_or(""));
  packing::append_text(out, doc_id);
  packing::append_text(out, kind ? kind_text(*kind) : std::string_view());
  const bool archived = meta.flag("archived");
  const bool trashed = meta.integer("trashed_ms").has_value();
  out.push_back(static_cast<std::uint8_t>((archived ? 1 : 0) | (trashed ? 2 : 0)));
  const std::vector<std::string> children = meta.children();
  packing::append_u32(out, children.size());
  for (const std::string& child : children) packing::append_text(out, child);
}

}  // namespace

// Every document's kind, hidden flags and children, in the order of list_doc_ids, packed so that the
// reader makes a text of nothing it skips: per document its id, its kind (empty when unknown), one byte
// with bit 0 for archived and bit 1 for trashed, the number of its children and their ids. A text is
// its byte length and its bytes; numbers are 4-byte little-endian. What a search of every document
// walks the folders by, read from the meta maps without decoding a parked document.
Bytes doc_tree_heads() {
  return DocStore::process().locked([](DocStore::Entries& entries) {
    Bytes out;
    for (auto& [doc_id, entry] : entries) {
      if (!entry.doc) {
        append_tree_head(doc_id, doc_store::MetaView(*entry.kept), out);
        continue;
      }
      auto txn = entry.doc->read();
      append_tree_head(doc_id, doc_store::MetaView(txn, entry.meta), out);
    }
    return out;
  });
}

// Every document's head, nine values each: id, kind (empty when unknown), title, colour, favourite,
// archived and trashed flags ("1" or "0"), updated time and order. What a list of tiles sorts and
// filters by, read from the meta maps without decoding a parked document.
TextList doc_heads() {
  return DocStore::process().locked([](DocStore::Entries& entries) {
    TextList out;
    out.reserve(entries.size() * 9);
    for (auto& [doc_id, entry] : entries) {
      if (!entry.doc) {
        append_head(doc_id, doc_store::MetaView(*entry.kept), out);
        continue;
      }
      auto txn = entry.doc->read();
      append_head(doc_id, doc_store::MetaView(txn, entry.meta), out);
    }
    return out;
  });
}

}  // namespace qen::api
