#pragma once

// The struct store: every client's structs, sorted by clock.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "id.h"

namespace crdt {

struct Item;
struct TxnState;

using StateMap = std::unordered_map<uint64_t, uint64_t>;

struct StructStore {
  std::unordered_map<uint64_t, std::vector<Item*>> clients;

  StructStore() = default;
  StructStore(const StructStore&) = delete;
  ~StructStore();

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
};

}  // namespace crdt
