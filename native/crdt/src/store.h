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
  size_t usedInLast_ = 0;  // slots taken from the last block
  std::vector<void*> free_;
};

// Owns an item of a pool until it is moved into the store.
struct ItemReleaser {
  ItemPool* pool;
  void operator()(Item* item) const { pool->release(item); }
};
using PooledItem = std::unique_ptr<Item, ItemReleaser>;

struct StructStore {
  ItemPool pool;  // first: it outlives the structs
  std::unordered_map<uint64_t, std::vector<Item*>> clients;

  StructStore() = default;
  StructStore(const StructStore&) = delete;
  ~StructStore();

  // The client's structs, made empty when new. Lookups come in runs for one
  // client (decoding, typing), so the last one is remembered.
  std::vector<Item*>& structsOf(uint64_t client);
  // Null when the store holds nothing of the client.
  const std::vector<Item*>* findStructs(uint64_t client) const;
  uint64_t getState(uint64_t client) const;
  StateMap stateVector() const;
  // Index of the struct holding `clock`; the clock must be below the state.
  static size_t findIndex(const std::vector<Item*>& structs, uint64_t clock);
  Item* find(ID id) const;
  void add(Item* item);
  // The struct starting at `id`, splitting the one that holds it.
  Item* getItemCleanStart(TxnState& txn, ID id);
  // The struct ending at `id`, splitting the one that holds it.
  Item* getItemCleanEnd(TxnState& txn, ID id);
  // Merges structs[pos] into its left neighbours; returns how many merged.
  size_t tryToMergeWithLefts(std::vector<Item*>& structs, size_t pos);

 private:
  // Entries are never erased, so the pointer stays valid.
  mutable uint64_t lastClient_ = 0;
  mutable std::vector<Item*>* last_ = nullptr;
};

}  // namespace crdt
