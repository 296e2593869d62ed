// Sketchpad pages and the strokes on them.
#include <algorithm>

#include "note/doc_store.h"
#include "note/page_copy.h"
#include "note/page_stamp.h"
#include "note/schema.h"
#include "note/time_convert.h"
#include "qen/api.h"
#include "qen/op_frame.h"

namespace qen::api {

using doc_store::DocEntry;
using doc_store::DocStore;
using namespace schema;

namespace {

// Creating, finding and appending must all use this one key, or strokes would land in an array
// that the readers never look at.
constexpr std::string_view kStrokes = "strokes";

U32 page_count(const crdt::Transaction& txn, const crdt::Array& pages) {
  return static_cast<U32>(pages.length(txn));
}

// A new page gets its strokes array at once: were it made by the first stroke,
// two devices drawing the first strokes of a page at the same time would each
// make one under the same key, and one device's strokes would be lost.
U32 insert_empty_page(crdt::WriteTransaction& txn, DocEntry& entry, U32 index, std::int64_t ms) {
  crdt::Array pages = txn.array(root::pages);
  // An index past the end is clamped to an append: with 3 pages, index 7 becomes 3. The clamped
  // index is the one returned.
  const U32 at = std::min(index, page_count(txn, pages));
  crdt::Map page = ensure(pages.insertMap(txn, at), "inserting a page");
  child_array(txn, page, kStrokes);
  // Touched here because the callers use write_doc directly: they have to answer with an index,
  // and change_and_touch can only answer true or false.
  doc_store::touch_updated(txn, entry, ms);
  return at;
}

// The strokes array of the page at the index, when there is a page holding one.
std::optional<crdt::Array> find_strokes(crdt::Transaction& txn, U32 page_index) {
  const auto page = map_at(txn, txn.array(root::pages), page_index);
  if (!page) return std::nullopt;
  return find_array(txn, *page, kStrokes);
}

// Runs `change` on the page's strokes array; it gives whether it removed anything, which touches.
template <class Change>
Bool change_strokes(const Text& doc_id, U32 page_index, F64 now, Change&& change) {
  return op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    // No page or no strokes array answers false, so nothing is written and the updated time stays.
    auto strokes = find_strokes(txn, page_index);
    return strokes && change(txn, *strokes);
  });
}

// Where each text of the array stands in it: the places sketch_strokes counts, ascending.
std::vector<std::size_t> text_places(const crdt::Transaction& txn, const crdt::Array& strokes) {
  std::vector<std::size_t> places;
  std::size_t place = 0;
  strokes.forEach(txn, [&](const crdt::ValueView& value) {
    if (value.string()) places.push_back(place);
    ++place;
  });
  return places;
}

// Removes the texts at `positions` (counted as sketch_strokes counts, as the array stood before), from
// the end; the places of the texts left, as the array then stands.
std::vector<std::size_t> remove_texts(crdt::WriteTransaction& txn, crdt::Array& strokes, U32List positions) {
  std::vector<std::size_t> places = text_places(txn, strokes);
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  while (!positions.empty() && positions.back() >= places.size()) positions.pop_back();
  for (auto at = positions.rbegin(); at != positions.rend(); ++at)
    ensure(strokes.remove(txn, places[*at], 1), "removing a stroke");
  std::vector<std::size_t> kept;
  kept.reserve(places.size() - positions.size());
  std::size_t gone = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (gone < positions.size() && positions[gone] == i) {
      ++gone;
      continue;
    }
    kept.push_back(places[i] - gone);
  }
  return kept;
}

// Puts texts[k] at position at[k] of the array's texts, the positions ascending, each run of consecutive
// ones as one insert; a position past the texts appends.
void insert_texts(crdt::WriteTransaction& txn, crdt::Array& strokes, const std::vector<std::size_t>& kept,
                  const U32List& at, const TextList& texts) {
  const std::size_t count = std::min(at.size(), texts.size());
  std::size_t put = 0;
  while (put < count) {
    std::size_t end = put + 1;
    while (end < count && at[end] == at[end - 1] + 1) ++end;
    // The kept text the run goes before: as many of them stand before it as its position less the
    // strokes put so far.
    const std::size_t before = at[put] > put ? std::min<std::size_t>(at[put] - put, kept.size()) : 0;
    const std::size_t length = strokes.length(txn);
    const std::size_t place = before < kept.size() ? std::min(kept[before] + put, length) : length;
    std::vector<crdt::Any> values;
    for (std::size_t k = put; k < end; ++k) values.emplace_back(texts[k]);
    ensure(strokes.insert(txn, place, std::move(values)), "inserting strokes");
    put = end;
  }
}

}  // namespace

// Passes the largest index so that insert_empty_page clamps it to the end. A missing document
// answers 0, which is also the index of the first page added to an empty sketchpad.
U32 sketch_add_page(const Text& doc_id, F64 now) {
  const std::int64_t ms = time_convert::ms_from_f64(now);
  return DocStore::process().write_doc(doc_id, U32{0}, [&](crdt::WriteTransaction& txn, DocEntry& entry) {
    return insert_empty_page(txn, entry, std::numeric_limits<U32>::max(), ms);
  });
}

// Answers where the page really went, which differs from `index` when that lies past the end.
U32 sketch_insert_page(const Text& doc_id, U32 index, F64 now) {
  const std::int64_t ms = time_convert::ms_from_f64(now);
  return DocStore::process().write_doc(doc_id, U32{0}, [&](crdt::WriteTransaction& txn, DocEntry& entry) {
    return insert_empty_page(txn, entry, index, ms);
  });
}

U32 sketch_page_count(const Text& doc_id) {
  return DocStore::process().read_doc(doc_id, U32{0}, [](crdt::Transaction& txn, DocEntry&) {
    return page_count(txn, txn.array(root::pages));
  });
}

Bool sketch_remove_page(const Text& doc_id, U32 page_index, F64 now) {
  return op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    crdt::Array pages = txn.array(root::pages);
    // Checked before removing, so an index past the end is an ordinary false without a touch and
    // never reaches ensure.
    if (page_index >= page_count(txn, pages)) return false;
    ensure(pages.remove(txn, page_index, 1), "removing a page");
    return true;
  });
}

// The target is the page's index after the move. Of pages A B C D, moving 1 to 3 takes out B,
// leaving A C D, and inserts at 3: A C D B. Moving 3 to 1 gives A D B C. No index correction is
// needed, since the removal comes first and the target is below the old count.
Bool sketch_move_page(const Text& doc_id, U32 source_index, U32 target_index, F64 now) {
  if (source_index == target_index) return false;
  return op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    crdt::Array pages = txn.array(root::pages);
    const U32 count = page_count(txn, pages);
    if (source_index >= count || target_index >= count) return false;
    // Copied before the removal, because the contents are gone from the array afterwards. The page
    // comes back as a new map, so a handle to the old page must not be used after this.
    const auto snapshot = page_copy::snapshot_page(pages, txn, source_index);
    if (!snapshot) return false;
    ensure(pages.remove(txn, source_index, 1), "removing a moved page");
    page_copy::insert_page_copy(pages, txn, target_index, *snapshot);
    return true;
  });
}

// The copy goes directly behind its source: duplicating page 1 of 3 puts the copy at 2 and shifts
// the old page 2 to 3. Without a snapshot nothing is inserted or touched.
Bool sketch_duplicate_page(const Text& doc_id, U32 page_index, F64 now) {
  return op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    crdt::Array pages = txn.array(root::pages);
    const auto snapshot = page_copy::snapshot_page(pages, txn, page_index);
    if (!snapshot) return false;
    page_copy::insert_page_copy(pages, txn, page_index + 1, *snapshot);
    return true;
  });
}

Nothing sketch_add_stroke(const Text& doc_id, U32 page_index, const Text& stroke, F64 now) {
  op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    auto page = map_at(txn, txn.array(root::pages), page_index);
    if (!page) return false;
    // Takes the array through child_array, not find_strokes, so a page that came without a strokes
    // array gets one with its first stroke.
    crdt::Array strokes = child_array(txn, *page, kStrokes);
    ensure(strokes.insert(txn, strokes.length(txn), {crdt::Any(stroke)}), "appending a stroke");
    return true;
  });
}

// A missing document, page or strokes array gives an empty list, as does a page with no strokes.
TextList sketch_strokes(const Text& doc_id, U32 page_index) {
  return DocStore::process().read_doc(doc_id, TextList{}, [&](crdt::Transaction& txn, DocEntry&) {
    const auto strokes = find_strokes(txn, page_index);
    return strokes ? array_texts(txn, *strokes) : TextList{};
  });
}

TextList sketch_strokes_range(const Text& doc_id, U32 page_index, U32 first, U32 count) {
  return DocStore::process().read_doc(doc_id, TextList{}, [&](crdt::Transaction& txn, DocEntry& entry) {
    TextList texts;
    const auto strokes = find_strokes(txn, page_index);
    if (!strokes || count == 0) return texts;
    // Counted as sketch_strokes lists them: items that are not texts take no place. A read of the
    // range after the last one goes on from where that one ended.
    const std::uint64_t changes = doc_store::changes(entry);
    DocEntry::StrokeCursor& cursor = entry.stroke_cursor;
    std::uint64_t seen = 0;
    std::uint64_t position = 0;
    if (cursor.changes == changes && cursor.page == page_index && cursor.texts <= first) {
      seen = cursor.texts;
      position = cursor.position;
    }
    strokes->forEachFrom(txn, position, [&](const crdt::ValueView& value) {
      ++position;
      const auto stroke = value.string();
      if (!stroke) return true;
      if (seen++ >= first) texts.emplace_back(*stroke);
      return texts.size() < count;
    });
    cursor = {changes, page_index, seen, position};
    return texts;
  });
}

Text sketch_page_stamp(const Text& doc_id, U32 page_index) {
  return DocStore::process().read_doc(doc_id, Text{}, [&](crdt::Transaction& txn, DocEntry& entry) {
    // Stamps hold until the document changes, locally or by an import.
    const std::uint64_t changes = doc_store::changes(entry);
    if (entry.page_stamps_changes != changes) {
      entry.page_stamps.clear();
      entry.page_stamps_changes = changes;
    }
    auto [kept, fresh] = entry.page_stamps.try_emplace(page_index);
    if (fresh) {
      page_stamp::StrokeHash hash;
      if (const auto strokes = find_strokes(txn, page_index)) {
        strokes->forEach(txn, [&](const crdt::ValueView& value) {
          if (auto stroke = value.string()) hash.add(*stroke);
        });
      }
      kept->second = hash.stamp();
    }
    return kept->second;
  });
}

// Positions may come in any order, repeated or past the end; those past the end are skipped. The
// document is touched whenever the page has a strokes array, even if no position matched.
Nothing sketch_remove_strokes(const Text& doc_id, U32 page_index, const U32List& positions, F64 now) {
  op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    auto strokes = find_strokes(txn, page_index);
    if (!strokes) return false;
    U32List sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    // std::unique drops only neighbouring equals, hence the sort first. With 5 strokes and
    // positions 3, 1, 3, the list becomes 1, 3; a second 3 would otherwise remove the stroke that
    // had been at 4.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Read once, before any removal. Going downwards, each removal leaves the lower positions in
    // place, so the old count stays a valid bound.
    const std::size_t count = strokes->length(txn);
    // From the end, so every position still names the item it named before the call.
    for (auto at = sorted.rbegin(); at != sorted.rend(); ++at) {
      if (*at < count) ensure(strokes->remove(txn, *at, 1), "removing a stroke");
    }
    return true;
  });
}

Nothing sketch_splice_strokes(const Text& doc_id, U32 page_index, const U32List& removed, const U32List& at,
                              const TextList& strokes, F64 now) {
  op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    auto page = map_at(txn, txn.array(root::pages), page_index);
    if (!page) return false;
    std::optional<crdt::Array> array =
        strokes.empty() || at.empty() ? find_array(txn, *page, kStrokes) : child_array(txn, *page, kStrokes);
    if (!array) return false;
    const std::vector<std::size_t> kept = remove_texts(txn, *array, removed);
    insert_texts(txn, *array, kept, at, strokes);
    return true;
  });
}

// Takes off the last stroke in array order, whichever device drew it. An empty page answers false
// and is not touched.
Bool sketch_undo(const Text& doc_id, U32 page_index, F64 now) {
  return change_strokes(doc_id, page_index, now, [](crdt::WriteTransaction& txn, crdt::Array& strokes) {
    const std::size_t count = strokes.length(txn);
    if (count == 0) return false;
    ensure(strokes.remove(txn, count - 1, 1), "removing the last stroke");
    return true;
  });
}

// Empties the array but keeps it, so strokes added later still go into the same shared array on
// every device.
Bool sketch_clear(const Text& doc_id, U32 page_index, F64 now) {
  return change_strokes(doc_id, page_index, now, [](crdt::WriteTransaction& txn, crdt::Array& strokes) {
    const std::size_t count = strokes.length(txn);
    if (count == 0) return false;
    ensure(strokes.remove(txn, 0, count), "clearing the strokes");
    return true;
  });
}

}  // namespace qen::api
