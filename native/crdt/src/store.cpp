#include "store.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "item.h"
#include "transaction.h"

namespace crdt {

ItemPool::ItemPool() : bases_{0}, clients_{0}, clientIndices_{{0, 0}}, parents_{nullptr} {}

ItemPool::~ItemPool() {
  for (void* slot : free_) ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(Item));
  for (std::byte* block : blocks_) ::operator delete (block, std::align_val_t{itemBlockBytes});
}

Item* ItemPool::makeElsewhere() {
  if (!free_.empty()) {
    void* slot = free_.back();
    free_.pop_back();
    ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(Item));
    return new (slot) Item;
  }
  addBlock();
  usedInLast_ = 1;
  return new (blocks_.back() + sizeof(ItemBlockHeader)) Item;
}

void ItemPool::addBlock() {
  // An index keeps the block's number in the bits above the slot's.
  if (bases_.size() >= (size_t{1} << (32 - itemSlotBits)))
    throw std::length_error("too many items in one store");
  size_t bytes = blocks_.empty() ? firstBlockBytes : itemBlockBytes;
  auto* block = static_cast<std::byte*>(::operator new (bytes, std::align_val_t{itemBlockBytes}));
  slotsInLast_ = (bytes - sizeof(ItemBlockHeader)) / sizeof(Item);
  blocks_.push_back(block);
  const uintptr_t* before = bases_.data();
  // The slot numbers of the block's first item.
  auto first = static_cast<uint32_t>(slotsPerBlock - slotsInLast_ + 1);
  bases_.push_back(reinterpret_cast<uintptr_t>(block) + sizeof(ItemBlockHeader) - first * sizeof(Item));
  auto number = static_cast<uint32_t>(bases_.size() - 1);
  new (block)
      ItemBlockHeader{bases_.data(), clients_.data(), parents_.data(), this, number << itemSlotBits | first};
  if (bases_.data() != before) updateHeaders();
}

void ItemPool::updateHeaders() {
  for (std::byte* block : blocks_) {
    auto* header = reinterpret_cast<ItemBlockHeader*>(block);
    header->bases = bases_.data();
    header->clients = clients_.data();
    header->parents = parents_.data();
  }
}

uint32_t ItemPool::clientIndex(uint64_t client) {
  // New items come in runs of one client.
  if (clients_[lastClient_] == client) return lastClient_;
  auto [it, added] = clientIndices_.try_emplace(client, static_cast<uint32_t>(clients_.size()));
  if (added) {
    const uint64_t* before = clients_.data();
    clients_.push_back(client);
    if (clients_.data() != before) updateHeaders();
  }
  return lastClient_ = it->second;
}

uint32_t Item::clientIndex(ItemPool* pool, uint64_t client) { return pool->clientIndex(client); }

uint32_t ItemPool::addNamedParent(NamedParent* parent) { return placeParent(parent); }

void ItemPool::dropNamedParent(uint32_t index) {
  delete static_cast<NamedParent*>(parents_[index]);
  parents_[index] = nullptr;
  freeParents_.push_back(index);
}

uint32_t ItemPool::placeParent(void* parent) {
  if (!freeParents_.empty()) {
    uint32_t index = freeParents_.back();
    freeParents_.pop_back();
    parents_[index] = parent;
    return index;
  }
  if (parents_.size() > UINT32_MAX) throw std::length_error("too many parents in one store");
  void* const* before = parents_.data();
  parents_.push_back(parent);
  if (parents_.data() != before) updateHeaders();
  return static_cast<uint32_t>(parents_.size() - 1);
}

void ItemPool::drop(Item* item) { item->~Item(); }

void ItemPool::release(Item* item) {
  item->~Item();
  ASAN_POISON_MEMORY_REGION(item, sizeof(Item));
  free_.push_back(item);
}

StructStore::~StructStore() {
  for (auto& [client, structs] : clients)
    for (Item* s : structs) pool.drop(s);
}

namespace {
// Index of the last of `n` structs starting at or before `clock`, the i-th of them `itemAt(i)`:
// branch-free halving, as the comparisons are unpredictable and a conditional move is not.
template <class ItemAt>
size_t lastStartingAtOrBefore(size_t n, ItemAt itemAt, uint64_t clock) {
  size_t base = 0;
  for (; n > 1;) {
    size_t half = n / 2;
    base = itemAt(base + half)->clock() <= clock ? base + half : base;
    n -= half;
  }
  return base;
}
}  // namespace

size_t StructList::Clocks::lastAtOrBefore(uint64_t clock) const {
  const uintptr_t* bases = bases_;
  if (const uint32_t* indices = indices_)
    return lastStartingAtOrBefore(
        items_.size(), [bases, indices](size_t i) { return Item::atIn(bases, indices[i]); }, clock);
  uint32_t start = items_.runStart();
  return lastStartingAtOrBefore(
      items_.size(),
      [bases, start](size_t i) { return ItemPool::atPosition(bases, start + static_cast<uint32_t>(i)); },
      clock);
}

void StructList::Chunk::appendIndex(uint32_t index, size_t expected) {
  // Room for the structs the list expects, else growing as a vector does.
  size_t wanted = std::min(maxChunk, size() + std::max<size_t>(expected, 1));
  if (run_) {
    listIndices(std::max(wanted, std::min(maxChunk, size_t{2} * run_)));
  } else if (wanted > items_.capacity() && expected > 1) {
    items_.reserve(std::max(wanted, std::min(maxChunk, items_.capacity() * 2)));
  }
  items_.push_back(index);
}

void StructList::Chunk::listIndices(size_t capacity) {
  if (!run_) return;
  std::vector<uint32_t> items;
  items.reserve(std::max<size_t>(capacity, run_));
  for (uint32_t i = 0; i < run_; ++i) items.push_back(ItemPool::indexAt(start_ + i));
  items_.swap(items);
  run_ = 0;
}

void StructList::Chunk::insert(size_t at, uint32_t index) {
  listIndices(std::min(maxChunk + 1, size_t{2} * run_));
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), index);
}

void StructList::Chunk::erase(size_t from, size_t to) {
  if (run_ && to == run_) return truncate(from);
  if (run_ && from == 0) {
    start_ += static_cast<uint32_t>(to);
    run_ -= static_cast<uint32_t>(to);
    return;
  }
  listIndices(run_);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(from),
               items_.begin() + static_cast<std::ptrdiff_t>(to));
}

void StructList::Chunk::truncate(size_t size) {
  if (run_) {
    run_ = static_cast<uint32_t>(size);
  } else {
    items_.resize(size);
  }
}

void StructList::Chunk::takeTail(Chunk& left, size_t from) {
  items_.assign(left.items_.begin() + static_cast<std::ptrdiff_t>(from), left.items_.end());
  left.items_.resize(from);
}

void StructList::Chunk::append(const Chunk& right) {
  if (run_ && right.run_ && right.start_ == start_ + run_) {
    run_ += right.run_;
    return;
  }
  listIndices(size() + right.size());
  items_.reserve(items_.size() + right.size());
  for (size_t i = 0; i < right.size(); ++i) items_.push_back(right[i]);
}

void StructList::reserveMore(size_t more) {
  expected_ = static_cast<uint32_t>(std::min<size_t>(size_ + more, UINT32_MAX));
}

void StructList::addChunk(size_t at, size_t start, uint64_t firstClock) {
  chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(at), Chunk{});
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(at), start);
  firsts_.insert(firsts_.begin() + static_cast<std::ptrdiff_t>(at), firstClock);
}

void StructList::insert(size_t index, Item* item) {
  if (index == size_) {
    push_back(item);
    return;
  }
  size_t c = chunkOf(index);
  Chunk& chunk = chunks_[c];
  size_t offset = index - starts_[c];
  chunk.insert(offset, Item::indexOf(item));
  if (offset == 0) firsts_[c] = item->clock();
  ++size_;
  shiftStarts(c + 1, 1);
  if (chunk.size() > maxChunk) splitChunk(c);
}

void StructList::splitChunk(size_t c) {
  size_t half = chunks_[c].size() / 2;
  addChunk(c + 1, starts_[c] + half, clocksOf(c)[half]);
  chunks_[c + 1].takeTail(chunks_[c], half);
}

void StructList::eraseChunk(size_t c) {
  chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
  starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(c));
  firsts_.erase(firsts_.begin() + static_cast<std::ptrdiff_t>(c));
  lastChunk_ = 0;
}

void StructList::erase(size_t from, size_t to) {
  // Typing merges structs at the end, within the last chunk: nothing after them moves.
  if (to == size_ && from > starts_.back()) {
    chunks_.back().truncate(from - starts_.back());
    size_ = from;
    back_ = at(chunks_.back().back());
    return;
  }
  while (from < to) {
    size_t c = chunkOf(from);
    Chunk& chunk = chunks_[c];
    size_t offset = from - starts_[c];
    size_t n = std::min(to - from, chunk.size() - offset);
    chunk.erase(offset, offset + n);
    size_ -= n;
    to -= n;
    shiftStarts(c + 1, -static_cast<std::ptrdiff_t>(n));
    if (chunk.size() == 0) {
      eraseChunk(c);
      continue;
    }
    if (offset == 0) firsts_[c] = clocksOf(c).front();
    if (c + 1 < chunks_.size() && chunk.size() + chunks_[c + 1].size() <= maxChunk / 2) {
      // Two small neighbours become one, so merges cannot leave many tiny chunks.
      chunk.append(chunks_[c + 1]);
      eraseChunk(c + 1);
    }
  }
  back_ = size_ ? at(chunks_.back().back()) : nullptr;
}

void StructList::shiftStarts(size_t fromChunk, std::ptrdiff_t by) {
  for (size_t c = fromChunk; c < starts_.size(); ++c) starts_[c] += static_cast<size_t>(by);
}

size_t StructList::findChunk(size_t i) const {
  size_t c = lastChunk_ + 1;
  if (c >= chunks_.size() || starts_[c] > i || i - starts_[c] >= chunks_[c].size())
    c = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
  lastChunk_ = static_cast<uint32_t>(c);
  return c;
}

size_t StructList::findIndex(uint64_t clock) const {
  auto [c, offset] = locate(clock);
  return starts_[c] + offset;
}

Item* StructList::holder(uint64_t clock, size_t& index) const {
  auto [c, offset] = locate(clock);
  index = starts_[c] + offset;
  return at(chunks_[c][offset]);
}

std::pair<size_t, size_t> StructList::locate(uint64_t clock) const {
  // Most lookups hit near the end (recent typing); check it first.
  const uintptr_t* bases = pool_->bases();
  if (back_->clock() <= clock) {
    lastChunk_ = static_cast<uint32_t>(chunks_.size() - 1);
    return {lastChunk_, chunks_.back().size() - 1};
  }
  // Lookups come in runs at one place (an edit's splits, then its commit's merges): the struct
  // found last and the two after it are tried first.
  if (foundChunk_ < chunks_.size()) {
    Clocks clocks(chunks_[foundChunk_], bases);
    bool lastOfList = foundChunk_ + 1 == chunks_.size();
    for (size_t i = foundOffset_; i < clocks.size() && i <= foundOffset_ + 2 && clocks[i] <= clock; ++i) {
      bool nextIsPast =
          i + 1 < clocks.size() ? clocks[i + 1] > clock : lastOfList || firsts_[foundChunk_ + 1] > clock;
      if (nextIsPast) {
        lastChunk_ = foundChunk_;
        foundOffset_ = static_cast<uint32_t>(i);
        return {foundChunk_, i};
      }
    }
  }
  // The last chunk starting at or before the clock (lookups come in runs near
  // one place, so the last one found is tried first), then the struct within it.
  size_t lo = foundChunk_;
  if (lo >= firsts_.size() || firsts_[lo] > clock || (lo + 1 < firsts_.size() && firsts_[lo + 1] <= clock)) {
    const uint64_t* base = firsts_.data();
    for (size_t n = firsts_.size(); n > 1;) {
      size_t half = n / 2;
      base = base[half] <= clock ? base + half : base;
      n -= half;
    }
    lo = static_cast<size_t>(base - firsts_.data());
    foundChunk_ = static_cast<uint32_t>(lo);
  }
  lastChunk_ = static_cast<uint32_t>(lo);
  size_t offset = Clocks(chunks_[lo], bases).lastAtOrBefore(clock);
  foundOffset_ = static_cast<uint32_t>(offset);
  return {lo, offset};
}

size_t StructList::findIndexNear(size_t near, uint64_t clock) const {
  constexpr size_t reach = 8;
  if (near < size_) {
    // A few steps from `near` over its chunk's clocks, toward the clock.
    size_t c = chunkOf(near);
    Clocks clocks = clocksOf(c);
    size_t i = near - starts_[c];
    // Each step reads a struct, so a clock past the reach goes to the search at once.
    if (clocks[i] <= clock) {
      size_t end = std::min(clocks.size(), i + reach);
      if (end < clocks.size() && clocks[end] <= clock) return findIndex(clock);
      while (i + 1 < end && clocks[i + 1] <= clock) ++i;
      bool nextIsPast =
          i + 1 < clocks.size() ? clocks[i + 1] > clock : c + 1 == chunks_.size() || firsts_[c + 1] > clock;
      if (nextIsPast) return starts_[c] + i;
    } else {
      size_t stop = i > reach ? i - reach : 0;
      if (clocks[stop] > clock) return findIndex(clock);
      // Each step leaves a struct starting past the clock on the right.
      while (clocks[i] > clock) --i;
      return starts_[c] + i;
    }
  }
  return findIndex(clock);
}

StructList& StructStore::remember(uint64_t client) {
  last_ = &clients[client];
  lastClient_ = client;
  return *last_;
}

const StructList* StructStore::lookUp(uint64_t client) const {
  auto it = clients.find(client);
  if (it == clients.end()) return nullptr;
  last_ = const_cast<StructList*>(&it->second);
  lastClient_ = client;
  return last_;
}

StateMap StructStore::stateVector() const {
  StateMap sv;
  sv.reserve(clients.size());
  for (const auto& [client, structs] : clients) {
    if (structs.empty()) continue;
    sv[client] = structs.back()->end();
  }
  return sv;
}

size_t StructStore::findIndex(const std::vector<Item*>& structs, uint64_t clock) {
  size_t lo = 0, hi = structs.size() - 1;
  // Most lookups hit near the end (recent typing); check it first.
  const Item* last = structs[hi];
  if (last->clock() <= clock) return hi;
  // The first probe where the clock would sit if structs were of even length, as Yjs pivots.
  size_t mid = static_cast<size_t>(static_cast<double>(clock) / static_cast<double>(last->clock()) *
                                   static_cast<double>(hi));
  while (lo <= hi) {
    const Item* s = structs[mid];
    if (s->clock() <= clock) {
      if (clock < s->end()) return mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
    mid = (lo + hi) / 2;
  }
  return lo;  // unreachable for clocks below the state
}

Item* StructStore::find(ID id) const {
  size_t index;
  return findStructs(id.client)->holder(id.clock, index);
}

Item* StructStore::getItemCleanStart(TxnState& txn, ID id) {
  auto& structs = structsOf(id.client);
  size_t index;
  Item* s = structs.holder(id.clock, index);
  if (s->clock() < id.clock && !s->isGC()) {
    Item* right = splitItem(txn, s, id.clock - s->clock());
    structs.insert(index + 1, right);
    return right;
  }
  return s;
}

Item* StructStore::getItemCleanEnd(TxnState& txn, ID id) {
  auto& structs = structsOf(id.client);
  size_t index;
  Item* s = structs.holder(id.clock, index);
  if (id.clock != s->end() - 1 && !s->isGC()) {
    Item* right = splitItem(txn, s, id.clock - s->clock() + 1);
    structs.insert(index + 1, right);
  }
  return s;
}

size_t StructStore::tryToMergeWithLefts(StructList& structs, size_t pos) {
  Item* right = structs[pos];
  // Most structs do not merge: tell that before anything else.
  if (pos == 0 || !canMerge(structs[pos - 1], right)) return 0;
  size_t i = pos;
  for (; i > 0; --i) {
    Item* left = structs[i - 1];
    if (!tryMergeItems(left, right)) break;
    if (right->inMap() && right->entry()->item == right) right->entry()->item = left;
    pool.release(right);
    right = left;
  }
  size_t merged = pos - i;
  if (merged) {
    structs.erase(pos + 1 - merged, pos + 1);
  }
  return merged;
}

void StructStore::mergeFrom(StructList& structs, size_t first) {
  // Few structs merge: find those in one pass over the structs, then merge them from the end, as
  // a walk back calling tryToMergeWithLefts on each would. A merge does not change whether the
  // structs left of it merge.
  std::vector<size_t>& mergeable = mergeable_;
  mergeable.clear();
  size_t index = first - 1;
  const Item* left = nullptr;
  structs.forEachRun(
      first - 1, [&](const ItemRun& run) __attribute__((always_inline)) {
        for (size_t i = 0; i < run.size(); ++i) {
          const Item* right = run[i];
          if (left && canMerge(left, right)) mergeable.push_back(index);
          left = right;
          ++index;
        }
      });
  // A struct merges into a chain of neighbours at once, each of them next in the list. The leftmost
  // one's chain can go on left of where the pass began, over older structs that this transaction
  // made alike (entries of a collected type become GC structs), which the list does not hold.
  for (auto it = mergeable.rbegin(); it != mergeable.rend();) {
    size_t merged = std::max<size_t>(1, tryToMergeWithLefts(structs, *it));
    it += static_cast<std::ptrdiff_t>(std::min<size_t>(merged, mergeable.rend() - it));
  }
  // The room of a few stays for the next commit; a large update's goes.
  if (mergeable.capacity() > 64) std::vector<size_t>().swap(mergeable);
}

uint32_t StructStore::startVisits() {
  // A walk makes no items: marks of all there are have room.
  if (visits_.size() < pool.indexBound()) visits_.resize(pool.indexBound());
  // A walk passes fewer items than the store holds, so with half the range left no walk wraps.
  if (visitClock > UINT32_MAX / 2) {
    std::fill(visits_.begin(), visits_.end(), 0);
    visitClock = 0;
  }
  return visitClock + 1;
}

}  // namespace crdt
