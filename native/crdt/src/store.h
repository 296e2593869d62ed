#pragma once

// The struct store: every client's structs, sorted by clock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "id.h"
#include "item.h"

namespace crdt {

struct TxnState;

using StateMap = std::unordered_map<uint64_t, uint64_t>;

// The items of one store come from blocks of it (see ItemBlockHeader): they sit close together,
// so walks over a client's structs touch few pages, and freeing one is a push on a free list.
// Released slots are poisoned under AddressSanitizer.
class ItemPool {
 public:
  ItemPool();
  ItemPool(const ItemPool&) = delete;
  ItemPool& operator=(const ItemPool&) = delete;
  // Every item made must have been released or dropped by now.
  ~ItemPool();

  Item* make() {
    // Slots of the last block go first; a slot freed is taken again before a new block.
    if (free_.empty() && usedInLast_ < slotsInLast_)
      return new (blocks_.back() + sizeof(ItemBlockHeader) + sizeof(Item) * usedInLast_++) Item;
    return makeElsewhere();
  }
  void release(Item* item);
  // Ends an item whose slot is not used again: the pool is about to go.
  void drop(Item* item);
  // Bound of the items' indices (Item::indexOf).
  size_t indexBound() const { return bases_.size() << itemSlotBits; }
  // The slots of all blocks in the order they are made, by position from 0: items made one after
  // another, none freed in between, take consecutive positions. The first block's slots are the
  // last of its positions.
  static uint32_t positionOf(uint32_t index) {
    return ((index >> itemSlotBits) - 1) * slotsPerBlock + (index & ((1u << itemSlotBits) - 1)) - 1;
  }
  static uint32_t indexAt(uint32_t position) {
    return (position / slotsPerBlock + 1) << itemSlotBits | (position % slotsPerBlock + 1);
  }
  // The item at `position`, given the blocks' addresses.
  static Item* atPosition(const uintptr_t* bases, uint32_t position) {
    return reinterpret_cast<Item*>(bases[position / slotsPerBlock + 1] +
                                   (position % slotsPerBlock + 1) * sizeof(Item));
  }
  // The blocks' addresses that turn an index into its item (Item::atIn); they move when a block is added.
  const uintptr_t* bases() const { return bases_.data(); }
  // The client's index in the table of the items' clients, added when new.
  uint32_t clientIndex(uint64_t client);
  // The index of a branch or a map entry in the table of the items' parents; `kept` is where the
  // parent keeps it, 0 until it is added.
  uint32_t parentIndex(void* parent, uint32_t& kept) {
    if (!kept) kept = placeParent(parent);
    return kept;
  }
  // Takes `parent` into the table, at an index of its own until dropNamedParent.
  uint32_t addNamedParent(NamedParent* parent);
  void dropNamedParent(uint32_t index);

 private:
  static constexpr uint32_t slotsPerBlock = (itemBlockBytes - sizeof(ItemBlockHeader)) / sizeof(Item);
  static_assert(slotsPerBlock < (1u << itemSlotBits) && alignof(Item) <= alignof(ItemBlockHeader));
  // The first block is smaller, aligned as the others: the store of a short document holds a few
  // items, and a home holds many such documents.
  static constexpr size_t firstBlockBytes = 512;
  Item* makeElsewhere();
  void addBlock();
  // Puts `parent` in the table at a free index, returning the index.
  uint32_t placeParent(void* parent);
  // Every header names the tables where they are now.
  void updateHeaders();
  std::vector<std::byte*> blocks_;  // owned, each aligned to itemBlockBytes and of that size but the first
  std::vector<uintptr_t> bases_;    // ItemBlockHeader::bases
  std::vector<uint64_t> clients_;   // client ids by index; client 0 at 0, as a fresh item says
  std::unordered_map<uint64_t, uint32_t> clientIndices_;
  uint32_t lastClient_ = 0;            // the index clientIndex() gave last
  std::vector<void*> parents_;         // ItemBlockHeader::parents; null at 0
  std::vector<uint32_t> freeParents_;  // indices named parents left
  size_t usedInLast_ = 0;              // slots taken from the last block
  size_t slotsInLast_ = 0;             // slots the last block has
  std::vector<void*> free_;
};

// Owns an item of a pool until it is moved into the store.
struct ItemReleaser {
  ItemPool* pool;
  void operator()(Item* item) const { pool->release(item); }
};
using PooledItem = std::unique_ptr<Item, ItemReleaser>;

// Consecutive structs of a list: their indices in the pool (Item::indexOf), or, without them,
// the structs at consecutive positions of the pool from `start` (ItemPool::positionOf).
class ItemRun {
 public:
  ItemRun(std::span<const uint32_t> indices, const uintptr_t* bases)
      : indices_(indices.data()), size_(indices.size()), bases_(bases) {}
  ItemRun(uint32_t start, size_t size, const uintptr_t* bases) : start_(start), size_(size), bases_(bases) {}
  size_t size() const { return size_; }
  Item* operator[](size_t i) const {
    return Item::atIn(bases_, indices_ ? indices_[i] : ItemPool::indexAt(start_ + static_cast<uint32_t>(i)));
  }

 private:
  const uint32_t* indices_ = nullptr;
  uint32_t start_ = 0;
  size_t size_;
  const uintptr_t* bases_;
};

// One client's structs in clock order. They cover the clocks from 0 without
// gaps, so the struct holding a clock is the last one starting at or before
// it. The structs are kept as their 32-bit indices in the pool of their items,
// in chunks of at most `maxChunk`, so a split or merge in the middle of a long
// history moves a chunk's worth of indices, not all the later ones. A chunk of
// structs made one after another, as a document read in one update holds, keeps
// no indices but where they start in the pool.
class StructList {
 public:
  static constexpr size_t maxChunk = 512;

  class const_iterator {
   public:
    Item* operator*() const { return list_->at(list_->chunks_[chunk_][offset_]); }
    const_iterator& operator++() {
      if (++offset_ == list_->chunks_[chunk_].size()) {
        ++chunk_;
        offset_ = 0;
      }
      return *this;
    }
    bool operator==(const const_iterator& other) const = default;

   private:
    friend class StructList;
    const_iterator(const StructList* list, size_t chunk, size_t offset)
        : list_(list), chunk_(chunk), offset_(offset) {}
    const StructList* list_;
    size_t chunk_;
    size_t offset_;
  };

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  [[gnu::always_inline]] Item* operator[](size_t i) const {
    size_t c = chunkOf(i);
    return at(chunks_[c][i - starts_[c]]);
  }
  Item* front() const { return at(chunks_.front()[0]); }
  Item* back() const { return back_; }
  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, chunks_.size(), 0}; }

  [[gnu::always_inline]] void push_back(Item* item) {
    if (!pool_) pool_ = Item::headerOf(item).pool;
    if (chunks_.empty() || chunks_.back().size() == maxChunk) addChunk(chunks_.size(), size_, item->clock());
    chunks_.back().push_back(Item::indexOf(item), expected_ > size_ ? expected_ - size_ : 0);
    ++size_;
    back_ = item;
  }
  // Expects `more` structs: a chunk that turns from a run into indices makes room for them
  // exactly, so that a document read in one update holds no spare slots.
  void reserveMore(size_t more);
  void insert(size_t index, Item* item);
  // Removes the structs at [from, to).
  void erase(size_t from, size_t to);
  // Index of the struct holding `clock`, which must be below the client's state.
  size_t findIndex(uint64_t clock) const;
  // The struct holding `clock`, its index in `index`.
  Item* holder(uint64_t clock, size_t& index) const;
  // The same, looked for first among the few structs around index `near` (none when it is past
  // the end): walks over a delete set's ranges find each next one there.
  size_t findIndexNear(size_t near, uint64_t clock) const;
  // Calls `f` with runs of the structs from index `from` to the end, in order (ItemRun).
  template <class F>
  void forEachRun(size_t from, F f) const {
    if (from >= size_) return;
    const uintptr_t* bases = pool_->bases();
    size_t c = chunkOf(from);
    f(chunks_[c].run(from - starts_[c], bases));
    for (++c; c < chunks_.size(); ++c) f(chunks_[c].run(0, bases));
  }

 private:
  // The indices of up to maxChunk structs, or, while they are at consecutive positions in the
  // pool (ItemPool::positionOf), where they start.
  class Chunk {
   public:
    size_t size() const { return run_ ? run_ : items_.size(); }
    [[gnu::always_inline]] uint32_t operator[](size_t i) const {
      return run_ ? ItemPool::indexAt(start_ + static_cast<uint32_t>(i)) : items_[i];
    }
    uint32_t back() const { return run_ ? ItemPool::indexAt(start_ + run_ - 1) : items_.back(); }
    // The indices, null for a run.
    const uint32_t* indices() const { return run_ ? nullptr : items_.data(); }
    // A run's first position.
    uint32_t runStart() const { return start_; }
    ItemRun run(size_t from, const uintptr_t* bases) const {
      if (run_) return ItemRun(start_ + static_cast<uint32_t>(from), run_ - from, bases);
      return ItemRun(std::span<const uint32_t>(items_).subspan(from), bases);
    }
    // Appends `index`; `expected` is how many the list expects, this one included.
    [[gnu::always_inline]] void push_back(uint32_t index, size_t expected) {
      if (run_ && ItemPool::positionOf(index) == start_ + run_) {
        ++run_;
      } else if (!run_ && items_.empty()) {
        start_ = ItemPool::positionOf(index);
        run_ = 1;
      } else {
        appendIndex(index, expected);
      }
    }
    void insert(size_t at, uint32_t index);
    void erase(size_t from, size_t to);
    // Keeps the first `size`.
    void truncate(size_t size);
    // Takes the structs of `left`, a chunk grown past maxChunk by an insert and so no run, from
    // `from` on; `left` drops them.
    void takeTail(Chunk& left, size_t from);
    void append(const Chunk& right);

   private:
    void appendIndex(uint32_t index, size_t expected);
    // Turns a run into its indices, with room for `capacity`.
    void listIndices(size_t capacity);
    std::vector<uint32_t> items_;  // without a run
    uint32_t start_ = 0;           // the run's first position
    uint32_t run_ = 0;             // the run's length; 0 without one
  };

  // The start clocks of a chunk's structs, read from the structs.
  class Clocks {
   public:
    Clocks(const Chunk& chunk, const uintptr_t* bases)
        : items_(chunk), indices_(chunk.indices()), bases_(bases) {}
    size_t size() const { return items_.size(); }
    [[gnu::always_inline]] uint64_t operator[](size_t i) const {
      return Item::atIn(bases_, indices_ ? indices_[i] : items_[i])->clock();
    }
    uint64_t front() const { return (*this)[0]; }
    uint64_t back() const { return (*this)[size() - 1]; }
    // Index of the last clock at or before `clock`, which must not be below the first.
    size_t lastAtOrBefore(uint64_t clock) const;

   private:
    const Chunk& items_;
    const uint32_t* indices_;  // items_'s, when it keeps them
    const uintptr_t* bases_;
  };
  Clocks clocksOf(size_t c) const { return Clocks(chunks_[c], pool_->bases()); }

  Item* at(uint32_t index) const { return Item::atIn(pool_->bases(), index); }

  // The chunk holding index `i`; walks over the structs go in order, so the
  // last chunk found is tried first, then its successor.
  [[gnu::always_inline]] size_t chunkOf(size_t i) const {
    size_t c = lastChunk_;
    if (c < chunks_.size() && starts_[c] <= i && i - starts_[c] < chunks_[c].size()) return c;
    return findChunk(i);
  }
  size_t findChunk(size_t i) const;
  // The chunk and the offset in it of the struct holding `clock`.
  std::pair<size_t, size_t> locate(uint64_t clock) const;
  void addChunk(size_t at, size_t start, uint64_t firstClock);
  void splitChunk(size_t c);
  void eraseChunk(size_t c);
  void shiftStarts(size_t fromChunk, std::ptrdiff_t by);

  const ItemPool* pool_ = nullptr;  // the items', known from the first
  std::vector<Chunk> chunks_;
  std::vector<size_t> starts_;    // starts_[c]: index of chunks_[c]'s first struct
  std::vector<uint64_t> firsts_;  // firsts_[c]: the clock of chunks_[c]'s first struct
  size_t size_ = 0;
  Item* back_ = nullptr;  // the last struct, whose end is the client's state
  // Struct and chunk counts fit 32 bits, as the items' indices do.
  uint32_t expected_ = 0;           // the size reserveMore was told of
  mutable uint32_t lastChunk_ = 0;  // chunkOf()'s
  // Where locate() found a struct last, short of the list's end: walks by index do not move it.
  mutable uint32_t foundChunk_ = 0;
  mutable uint32_t foundOffset_ = 0;
};

struct StructStore {
  ItemPool pool;  // first: it outlives the structs
  std::unordered_map<uint64_t, StructList> clients;

  StructStore() = default;
  StructStore(const StructStore&) = delete;
  ~StructStore();

  // The client's structs, made empty when new. Lookups come in runs for one
  // client (decoding, typing), so the last one is remembered.
  StructList& structsOf(uint64_t client) {
    if (last_ && lastClient_ == client) return *last_;
    return remember(client);
  }
  // Null when the store holds nothing of the client.
  const StructList* findStructs(uint64_t client) const {
    if (last_ && lastClient_ == client) return last_;
    return lookUp(client);
  }
  uint64_t getState(uint64_t client) const {
    const StructList* structs = findStructs(client);
    return structs && !structs->empty() ? structs->back()->end() : 0;
  }
  StateMap stateVector() const;
  // Index of the struct holding `clock`; the clock must be below the state.
  static size_t findIndex(const std::vector<Item*>& structs, uint64_t clock);
  static size_t findIndex(const StructList& structs, uint64_t clock) { return structs.findIndex(clock); }
  Item* find(ID id) const;
  [[gnu::always_inline]] void add(Item* item) { structsOf(item->client()).push_back(item); }
  // The struct starting at `id`, splitting the one that holds it.
  Item* getItemCleanStart(TxnState& txn, ID id);
  // The struct ending at `id`, splitting the one that holds it.
  Item* getItemCleanEnd(TxnState& txn, ID id);
  // Merges structs[pos] into its left neighbours; returns how many merged.
  size_t tryToMergeWithLefts(StructList& structs, size_t pos);
  // Merges every struct from index `first` (at least 1) on into its left neighbours where it can.
  void mergeFrom(StructList& structs, size_t first);
  // The first mark of a new conflict walk that passes items; marks of earlier walks are all below it.
  uint32_t startVisits();
  // By item index (Item::indexOf), when the last conflict walk passed each item; kept beside the
  // pool, made on the first walk.
  uint32_t* visits() { return visits_.data(); }

  // Counts the items that conflict walks passed, each getting the next value as its mark.
  uint32_t visitClock = 0;

 private:
  // The client's structs, made empty when new, as the last ones looked up.
  StructList& remember(uint64_t client);
  // findStructs of a client other than the last one.
  const StructList* lookUp(uint64_t client) const;
  // Entries are never erased, so the pointer stays valid.
  mutable uint64_t lastClient_ = 0;
  mutable StructList* last_ = nullptr;
  std::vector<uint32_t> visits_;
  // mergeFrom's list of the structs that merge, kept between calls.
  std::vector<size_t> mergeable_;
};

}  // namespace crdt
