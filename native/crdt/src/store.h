#pragma once

// The struct store: every client's structs, sorted by clock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "id.h"

namespace crdt {

struct Item;
struct TxnState;

using StateMap = std::unordered_map<uint64_t, uint64_t>;

// The items of one store come from blocks of it: they sit close together, so
// walks over a client's structs touch few pages, and freeing one is a push on
// a free list. Released slots are poisoned under AddressSanitizer.
class ItemPool {
 public:
  ItemPool() = default;
  ItemPool(const ItemPool&) = delete;
  ItemPool& operator=(const ItemPool&) = delete;
  // Every item made must have been released by now.
  ~ItemPool();

  Item* make();
  void release(Item* item);

 private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  size_t usedInLast_ = 0;      // slots taken from the last block
  size_t lastBlockSlots_ = 0;  // slots of the last block
  std::vector<void*> free_;
};

// Owns an item of a pool until it is moved into the store.
struct ItemReleaser {
  ItemPool* pool;
  void operator()(Item* item) const { pool->release(item); }
};
using PooledItem = std::unique_ptr<Item, ItemReleaser>;

// One client's structs in clock order. They cover the clocks from 0 without
// gaps, so the struct holding a clock is the last one starting at or before
// it; the start clocks are kept beside the structs, so that search reads one
// compact array instead of an item per step.
class StructList {
 public:
  using const_iterator = std::vector<Item*>::const_iterator;

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Item* operator[](size_t i) const { return items_[i]; }
  Item* front() const { return items_.front(); }
  Item* back() const { return items_.back(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const std::vector<Item*>& items() const { return items_; }

  void push_back(Item* item);
  // Makes room for `more` structs: exactly, on the first update into an empty list, so that a
  // document read in one update holds no spare slots; else growing as push_back would.
  void reserveMore(size_t more);
  void insert(size_t index, Item* item);
  // Removes the structs at [from, to).
  void erase(size_t from, size_t to);
  // Index of the struct holding `clock`, which must be below the client's state.
  size_t findIndex(uint64_t clock) const;

 private:
  std::vector<Item*> items_;
  std::vector<uint64_t> clocks_;  // clocks_[i] == items_[i]->id.clock
};

struct StructStore {
  ItemPool pool;  // first: it outlives the structs
  std::unordered_map<uint64_t, StructList> clients;

  StructStore() = default;
  StructStore(const StructStore&) = delete;
  ~StructStore();

  // The client's structs, made empty when new. Lookups come in runs for one
  // client (decoding, typing), so the last one is remembered.
  StructList& structsOf(uint64_t client);
  // Null when the store holds nothing of the client.
  const StructList* findStructs(uint64_t client) const;
  uint64_t getState(uint64_t client) const;
  StateMap stateVector() const;
  // Index of the struct holding `clock`; the clock must be below the state.
  static size_t findIndex(const std::vector<Item*>& structs, uint64_t clock);
  static size_t findIndex(const StructList& structs, uint64_t clock) { return structs.findIndex(clock); }
  Item* find(ID id) const;
  void add(Item* item);
  // The struct starting at `id`, splitting the one that holds it.
  Item* getItemCleanStart(TxnState& txn, ID id);
  // The struct ending at `id`, splitting the one that holds it.
  Item* getItemCleanEnd(TxnState& txn, ID id);
  // Merges structs[pos] into its left neighbours; returns how many merged.
  size_t tryToMergeWithLefts(StructList& structs, size_t pos);
  // The first mark of a new conflict walk; marks of earlier walks are all below it.
  uint32_t startVisits();

  // Counts the items that conflict walks passed, each getting the next value as its mark.
  uint32_t visitClock = 0;

 private:
  // Entries are never erased, so the pointer stays valid.
  mutable uint64_t lastClient_ = 0;
  mutable StructList* last_ = nullptr;
};

}  // namespace crdt
