/*
 * Copies a page in two steps joined only by a plain PageSnapshot: snapshot_page reads the strokes
 * and the text fields out of one page, and insert_page_copy builds a new map from them. The
 * snapshot owns its strings and holds no CRDT handle, so it stays good after the source page
 * changes or goes.
 */
#include "note/page_copy.h"

#include "note/schema.h"

namespace qen::page_copy {

namespace {
constexpr std::string_view kCopiedFields[] = {"settings", "text", "pdf"};
}

std::optional<PageSnapshot> snapshot_page(const crdt::Array& pages, const crdt::Transaction& txn,
                                          std::uint32_t index) {
  const auto page = schema::map_at(txn, pages, index);
  if (!page) return std::nullopt;
  PageSnapshot snapshot;
  if (const auto strokes = schema::find_array(txn, *page, "strokes"))
    snapshot.strokes = schema::array_texts(txn, *strokes);
  // A field that is absent or not a text is left out, so the copy lacks the key as well instead of
  // gaining an empty text.
  for (std::string_view key : kCopiedFields) {
    if (auto text = schema::read_text(txn, *page, key)) snapshot.fields.emplace_back(key, std::move(*text));
  }
  return snapshot;
}

void insert_page_copy(crdt::Array& pages, crdt::WriteTransaction& txn, std::uint32_t index,
                      const PageSnapshot& snapshot) {
  crdt::Map page = schema::ensure(pages.insertMap(txn, index), "inserting a page copy");
  // Always made, as on a new page, so that first strokes from two devices meet in one array.
  crdt::Array strokes = schema::child_array(txn, page, "strokes");
  if (!snapshot.strokes.empty()) {
    // One insert at 0 keeps the strokes in order.
    std::vector<crdt::Any> texts(snapshot.strokes.begin(), snapshot.strokes.end());
    schema::ensure(strokes.insert(txn, 0, std::move(texts)), "copying the strokes of a page");
  }
  for (const auto& [key, text] : snapshot.fields) schema::write_text(txn, page, key, text);
}

}  // namespace qen::page_copy
