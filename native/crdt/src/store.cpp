#include "store.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "item.h"
#include "transaction.h"

namespace crdt {

namespace {
// Blocks grow from a few slots to this many, so that a small document (most
// of a store's) does not hold a whole block of empty slots.
constexpr size_t firstBlockSlots = 8;
constexpr size_t slotsPerBlock = 256;
constexpr size_t slotSize = (sizeof(Item) + alignof(Item) - 1) / alignof(Item) * alignof(Item);
}  // namespace

ItemPool::~ItemPool() {
  for (void* slot : free_) ASAN_UNPOISON_MEMORY_REGION(slot, slotSize);
}

Item* ItemPool::make() {
  void* slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
    ASAN_UNPOISON_MEMORY_REGION(slot, slotSize);
  } else {
    if (blocks_.empty() || usedInLast_ == lastBlockSlots_) {
      lastBlockSlots_ = blocks_.empty() ? firstBlockSlots : std::min(slotsPerBlock, 2 * lastBlockSlots_);
      // operator new[] aligns for any fundamental type, Item's pointers and integers included.
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(lastBlockSlots_ * slotSize));
      usedInLast_ = 0;
    }
    slot = blocks_.back().get() + slotSize * usedInLast_++;
  }
  return new (slot) Item;
}

void ItemPool::release(Item* item) {
  item->~Item();
  ASAN_POISON_MEMORY_REGION(item, slotSize);
  free_.push_back(item);
}

StructStore::~StructStore() {
  for (auto& [client, structs] : clients)
    for (Item* s : structs) pool.release(s);
}

void StructList::push_back(Item* item) {
  items_.push_back(item);
  clocks_.push_back(item->id.clock);
}

void StructList::reserveMore(size_t more) {
  size_t needed = items_.size() + more;
  if (needed <= items_.capacity()) return;
  size_t capacity = std::max(needed, items_.capacity() * 2);
  items_.reserve(capacity);
  clocks_.reserve(capacity);
}

void StructList::insert(size_t index, Item* item) {
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), item);
  clocks_.insert(clocks_.begin() + static_cast<std::ptrdiff_t>(index), item->id.clock);
}

void StructList::erase(size_t from, size_t to) {
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(from),
               items_.begin() + static_cast<std::ptrdiff_t>(to));
  clocks_.erase(clocks_.begin() + static_cast<std::ptrdiff_t>(from),
                clocks_.begin() + static_cast<std::ptrdiff_t>(to));
}

size_t StructList::findIndex(uint64_t clock) const {
  // Most lookups hit near the end (recent typing); check it first.
  if (clocks_.back() <= clock) return clocks_.size() - 1;
  // Branch-free halving: the comparisons are unpredictable, a conditional move is not.
  const uint64_t* base = clocks_.data();
  for (size_t n = clocks_.size(); n > 1;) {
    size_t half = n / 2;
    base = base[half] <= clock ? base + half : base;
    n -= half;
  }
  return static_cast<size_t>(base - clocks_.data());
}

StructList& StructStore::structsOf(uint64_t client) {
  if (!last_ || lastClient_ != client) {
    last_ = &clients[client];
    lastClient_ = client;
  }
  return *last_;
}

const StructList* StructStore::findStructs(uint64_t client) const {
  if (last_ && lastClient_ == client) return last_;
  auto it = clients.find(client);
  if (it == clients.end()) return nullptr;
  last_ = const_cast<StructList*>(&it->second);
  lastClient_ = client;
  return last_;
}

uint64_t StructStore::getState(uint64_t client) const {
  const auto* structs = findStructs(client);
  if (!structs || structs->empty()) return 0;
  const Item* last = structs->back();
  return last->id.clock + last->length;
}

StateMap StructStore::stateVector() const {
  StateMap sv;
  sv.reserve(clients.size());
  for (const auto& [client, structs] : clients) {
    if (structs.empty()) continue;
    sv[client] = structs.back()->id.clock + structs.back()->length;
  }
  return sv;
}

size_t StructStore::findIndex(const std::vector<Item*>& structs, uint64_t clock) {
  size_t lo = 0, hi = structs.size() - 1;
  // Most lookups hit near the end (recent typing); check it first.
  const Item* last = structs[hi];
  if (last->id.clock <= clock) return hi;
  // The first probe where the clock would sit if structs were of even length, as Yjs pivots.
  size_t mid = static_cast<size_t>(static_cast<double>(clock) / static_cast<double>(last->id.clock) *
                                   static_cast<double>(hi));
  while (lo <= hi) {
    const Item* s = structs[mid];
    if (s->id.clock <= clock) {
      if (clock < s->id.clock + s->length) return mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
    mid = (lo + hi) / 2;
  }
  return lo;  // unreachable for clocks below the state
}

Item* StructStore::find(ID id) const {
  const auto& structs = *findStructs(id.client);
  return structs[findIndex(structs, id.clock)];
}

void StructStore::add(Item* item) { structsOf(item->id.client).push_back(item); }

Item* StructStore::getItemCleanStart(TxnState& txn, ID id) {
  auto& structs = structsOf(id.client);
  size_t index = findIndex(structs, id.clock);
  Item* s = structs[index];
  if (s->id.clock < id.clock && !s->isGC()) {
    Item* right = splitItem(txn, s, id.clock - s->id.clock);
    structs.insert(index + 1, right);
    return right;
  }
  return s;
}

Item* StructStore::getItemCleanEnd(TxnState& txn, ID id) {
  auto& structs = structsOf(id.client);
  size_t index = findIndex(structs, id.clock);
  Item* s = structs[index];
  if (id.clock != s->id.clock + s->length - 1 && !s->isGC()) {
    Item* right = splitItem(txn, s, id.clock - s->id.clock + 1);
    structs.insert(index + 1, right);
  }
  return s;
}

size_t StructStore::tryToMergeWithLefts(StructList& structs, size_t pos) {
  Item* right = structs[pos];
  size_t i = pos;
  for (; i > 0; --i) {
    Item* left = structs[i - 1];
    if (left->deleted() != right->deleted() || left->isGC() != right->isGC() || !tryMergeItems(left, right))
      break;
    if (right->inMap() && right->entry->item == right) right->entry->item = left;
    pool.release(right);
    right = left;
  }
  size_t merged = pos - i;
  if (merged) {
    structs.erase(pos + 1 - merged, pos + 1);
  }
  return merged;
}

uint32_t StructStore::startVisits() {
  // A walk passes fewer items than the store holds, so with half the range left no walk wraps.
  if (visitClock > UINT32_MAX / 2) {
    for (auto& [client, structs] : clients)
      for (Item* s : structs) s->visit = 0;
    visitClock = 0;
  }
  return visitClock + 1;
}

}  // namespace crdt
