#pragma once

// A shared type (Yjs AbstractType): the list of its items, its map entries
// and position markers for list lookups.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace crdt {

struct Item;

enum class BranchKind : uint8_t { unknown, array, map, text, xmlElement, xmlFragment, xmlHook, xmlText, doc };

// A known position: `item` starts at `index` (API units) and is live.
struct SearchMarker {
  Item* item;
  uint64_t index;
  uint64_t used;
};

struct Branch;

// One key of a map. The items written under it name it as their parent, which
// keeps the key out of every item.
struct MapEntry {
  Branch* branch;
  const std::string* key;    // interned
  Item* item = nullptr;      // the latest write; null until one integrates
  Item* first = nullptr;     // the first of its items in list order, the one without a left neighbour
  uint32_t parentIndex = 0;  // in its document's item pool, once an item names it
};

struct Branch {
  BranchKind kind = BranchKind::unknown;
  Item* item = nullptr;               // the item holding this type; null for a root
  uint32_t parentIndex = 0;           // in its document's item pool, once an item names it
  const std::string* name = nullptr;  // root name
  Item* start = nullptr;
  std::vector<MapEntry*> entries;                             // first-write order
  std::unordered_map<std::string_view, MapEntry> entryIndex;  // holds them; keys are the interned strings
  uint64_t length = 0;                                        // live countable clocks
  uint64_t textBytes = 0;                                     // UTF-8 bytes of live strings
  bool hasFormatting = false;
  // Whether an embed or a type was ever put in: in a text, those take no offsets.
  bool hasEmbeds = false;
  std::vector<SearchMarker> markers;
  uint64_t markerClock = 0;

  Item* mapGet(std::string_view key) const;
  // The entry of `key`, made when new.
  MapEntry* entryOf(const std::string* key);
  // Live length in API units.
  uint64_t apiLength() const { return kind == BranchKind::text ? textBytes : length; }

  // The live countable item holding API position `index` (< apiLength()) and
  // the position where it starts; the nearest marker keeps this short.
  Item* findItem(uint64_t index, uint64_t& itemStart);
  // The marker nearest to `index`, if nearer than the start.
  SearchMarker* nearestMarker(uint64_t index);
  // Keeps a marker at `item`, live and starting at `index`: the nearest one moves there.
  void markAt(Item* item, uint64_t index);
  void insertedAt(uint64_t index, uint64_t count);
  void deletedAt(uint64_t index, uint64_t count);
  void clearMarkers() { markers.clear(); }
  // `gone` was merged into `into`.
  void itemMerged(Item* gone, Item* into);

 private:
  // Puts `moved`, else a new marker or the least recently used one, at `item`.
  void placeMarker(SearchMarker* moved, Item* item, uint64_t index);
};

}  // namespace crdt
