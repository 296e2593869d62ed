/*
 * Finds a shared type's items by map key or by list position. A position lookup starts from a
 * cached marker, or from the list's start when that is nearer, walks the items left or right and
 * leaves a marker where it ends. Markers hold absolute positions, so inserts, deletions and merges
 * have to be reported here, or later lookups start from a wrong place.
 */
#include "branch.h"

#include <algorithm>

#include "item.h"

namespace crdt {

namespace {

// Enough for a few cursors working at once; Yjs keeps up to 80.
constexpr size_t maxMarkers = 8;

// The item's live length in API units: UTF-8 bytes of strings in a text (`text`), items otherwise.
[[gnu::always_inline]] inline uint64_t apiLengthIn(bool text, const Item* item) {
  if (item->deleted()) return 0;  // GC structs too
  if (text) return item->content.ref == ContentRef::string ? item->content.textSize(item->length()) : 0;
  return item->content.countable() ? item->length() : 0;
}

uint64_t apiLengthIn(const Branch& b, const Item* item) {
  return apiLengthIn(b.kind == BranchKind::text, item);
}

uint64_t distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

// The latest write is returned even if it is deleted, so callers have to test for that.
Item* Branch::mapGet(std::string_view key) const {
  auto it = entryIndex.find(key);
  return it == entryIndex.end() ? nullptr : it->second.item;
}

// The index keeps a view of `*key`, not a copy, so that string has to outlive the branch.
MapEntry* Branch::entryOf(const std::string* key) {
  // A node of the index does not move, so the items can point at its entry.
  auto [it, inserted] = entryIndex.try_emplace(std::string_view(*key), MapEntry{this, key});
  if (inserted) entries.push_back(&it->second);
  return &it->second;
}

SearchMarker* Branch::nearestMarker(uint64_t index) {
  SearchMarker* best = nullptr;
  // The distance to beat is the walk from the list's start: for index 10 a marker at 13 is taken
  // (3 away), while one at 25 (15 away) gives null.
  uint64_t bestDistance = index;
  for (SearchMarker& m : markers) {
    uint64_t d = distance(m.index, index);
    if (d < bestDistance) {
      bestDistance = d;
      best = &m;
    }
  }
  return best;
}

Item* Branch::findItem(uint64_t index, uint64_t& itemStart) {
  SearchMarker* best = nearestMarker(index);
  if (best && best->item->deleted()) {
    std::erase_if(markers, [](const SearchMarker& m) { return m.item->deleted(); });
    // Erasing shifts the markers inside their vector, so the pointer found before it is stale.
    best = nearestMarker(index);
  }
  Item* n = best ? best->item : start;
  uint64_t pos = best ? best->index : 0;
  const bool text = kind == BranchKind::text;
  if (!n) return nullptr;
  const uintptr_t* bases = Item::headerOf(n).bases;
  if (index >= pos) {
    for (; n; n = Item::atIn(bases, n->rightIndex())) {
      uint64_t len = apiLengthIn(text, n);
      if (index < pos + len) break;
      pos += len;
    }
  } else {
    // Going left, `pos` becomes the start of each item passed: from a marker at 20 to index 12
    // over lengths 5, 0 and 6 it reads 15, 15, 9, and the item at 9 holds the index.
    for (n = n->left(); n; n = Item::atIn(bases, n->leftIndex())) {
      uint64_t len = apiLengthIn(text, n);
      pos -= len;
      if (len > 0 && pos <= index) break;
    }
  }
  if (!n) return nullptr;
  placeMarker(best, n, pos);
  itemStart = pos;
  return n;
}

void Branch::markAt(Item* item, uint64_t index) { placeMarker(nearestMarker(index), item, index); }

void Branch::placeMarker(SearchMarker* moved, Item* item, uint64_t index) {
  ++markerClock;
  if (moved) {
    *moved = {item, index, markerClock};
  } else if (markers.size() < maxMarkers) {
    markers.push_back({item, index, markerClock});
  } else {
    auto oldest =
        std::min_element(markers.begin(), markers.end(),
                         [](const SearchMarker& a, const SearchMarker& b) { return a.used < b.used; });
    *oldest = {item, index, markerClock};
  }
}

void Branch::insertedAt(uint64_t index, uint64_t count) {
  for (SearchMarker& m : markers)
    if (m.index >= index) m.index += count;
}

void Branch::deletedAt(uint64_t index, uint64_t count) {
  // Deleting 3 units at 5 drops the markers at 5 to 7 and then moves one at 8 to 5.
  std::erase_if(markers, [&](const SearchMarker& m) { return m.index >= index && m.index < index + count; });
  for (SearchMarker& m : markers)
    if (m.index >= index + count) m.index -= count;
}

// Needs `into` at its length from before the merge: with `gone` at 10 and `into` 4 long, the
// marker lands on 6, where `into` starts.
void Branch::itemMerged(Item* gone, Item* into) {
  for (SearchMarker& m : markers)
    if (m.item == gone) {
      m.item = into;
      m.index -= apiLengthIn(*this, into);
    }
}

}  // namespace crdt
