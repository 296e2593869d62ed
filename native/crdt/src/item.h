#pragma once

// Structs of the store: Items, and GC and Skip structs (an Item with a flag).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "branch.h"
#include "content.h"
#include "id.h"

namespace crdt {

struct TxnState;
struct StructStore;
class Encoder;
class ItemPool;
class ConflictWalk;

enum ItemFlag : uint8_t {
  hasOrigin = 1,
  hasRightOrigin = 2,
  deletedFlag = 4,
  gcFlag = 8,            // a GC struct: only id and length mean anything
  skipFlag = 16,         // a Skip struct: a gap in a merged update, never integrated
  namedParentFlag = 32,  // read from an update, not yet integrated: named says its parent
  mapEntryFlag = 64,     // a map item: entry says its parent and key
  wideFlag = 128,        // the clocks and origins are kept out of line (Item::Wide)
};

// The parent a struct read from an update names: a root by name, or the item of a type.
struct NamedParent {
  const std::string* rootName = nullptr;  // null: `item` names the parent
  ID item;
  const std::string* key = nullptr;  // map key, interned
};

// Items live in the blocks of an ItemPool, aligned to itemBlockBytes (and that long but for the first) and
// headed by this: an item names its neighbours by their index in the pool, its client by its index in the
// pool's table of clients and its parent by its index in the pool's table of parents, which the header of
// the item's own block turns into addresses and ids. A neighbour's index is its block's number (from 1),
// then its slot's: from 1, but in the smaller first block, whose slots are numbered so that its last is
// the others' last; 0 is none.
// Aligned to an item's size, so that no item of a block straddles a cache line.
struct alignas(32) ItemBlockHeader {
  // The pool's, by block number: the address of the block's slot 0 as the indices number them, so
  // that an index turns into an address without a branch; 0 at 0, so that none turns into null.
  const uintptr_t* bases;
  const uint64_t* clients;  // the pool's, by index
  void* const* parents;     // the pool's, by index: a Branch, MapEntry or NamedParent as the flags say
  ItemPool* pool;
  uint32_t firstIndex;  // of the block's first slot
};
constexpr size_t itemBlockBytes = 4096;
constexpr unsigned itemSlotBits = 7;

// 32 bytes: the clocks in 24 bits (its own and both origins', which are the client's own), the
// length and the client's index in 8, the parent's index in 16, the content's ten bytes beside the
// flags, the links as indices in the pool. A struct whose values do not fit that keeps them out of
// line (wideFlag).
struct Item {
 private:
  // The struct's values when one of them does not fit the inline form.
  struct Wide {
    uint64_t clock;
    uint64_t length;
    ID origin;
    ID rightOrigin;
    uint32_t client;  // in the pool's table
    uint32_t parent;  // in the pool's table, when parent_ is wideParent
  };
  static constexpr uint32_t maxInlineClock = (1u << 24) - 1;
  static constexpr uint32_t maxInlineLength = 255;
  static constexpr uint32_t maxInlineClient = 255;
  // parent_ of a struct whose parent's index is kept out of line.
  static constexpr uint16_t wideParent = UINT16_MAX;

  // Inline, the first eight bytes hold the clock, the origin (24 bits each), the length and the
  // client's index (8 bits each), the last three the right origin. Origins are their clock plus
  // one, 0 for none (the default ID): a struct's origins are mostly its own client's. With
  // wideFlag, the first eight hold the owned Wide.
  std::byte values_[11] = {};

 public:
  uint8_t flags = 0;  // beside the clocks: walks over the structs read these first
  Content content;

 private:
  // The parent, in the pool's table: a list item's branch, a map item's entry (mapEntryFlag), or,
  // for a struct read with its parent spelled out and not yet integrated, what it names
  // (namedParentFlag, owned). 0 is none: GC structs and structs waiting with an origin have none.
  uint16_t parent_ = 0;
  uint32_t left_ = 0;
  uint32_t right_ = 0;

  [[gnu::always_inline]] uint64_t packed() const {
    uint64_t v;
    std::memcpy(&v, values_, sizeof v);
    return v;
  }
  [[gnu::always_inline]] uint32_t inlineClock() const { return packed() & maxInlineClock; }
  [[gnu::always_inline]] uint32_t inlineOriginWord() const { return (packed() >> 24) & maxInlineClock; }
  [[gnu::always_inline]] uint32_t inlineLength() const { return (packed() >> 48) & maxInlineLength; }
  [[gnu::always_inline]] uint32_t inlineClient() const { return static_cast<uint32_t>(packed() >> 56); }
  [[gnu::always_inline]] uint32_t inlineRightOriginWord() const {
    uint32_t v;
    std::memcpy(&v, values_ + 7, sizeof v);
    return v >> 8;
  }
  [[gnu::always_inline]] void setInline(uint32_t clock, uint32_t origin, uint32_t rightOrigin,
                                        uint32_t length, uint32_t client) {
    uint64_t v = clock | uint64_t{origin} << 24 | uint64_t{length} << 48 | uint64_t{client} << 56;
    std::memcpy(values_, &v, sizeof v);
    std::memcpy(values_ + 8, &rightOrigin, 3);
  }
  [[gnu::always_inline]] void setInlineLength(uint32_t length) {
    uint64_t v = (packed() & ~(uint64_t{maxInlineLength} << 48)) | uint64_t{length} << 48;
    std::memcpy(values_, &v, sizeof v);
  }
  [[gnu::always_inline]] void setInlineClockAndClient(uint32_t clock, uint32_t client) {
    uint64_t v = (packed() & ~(uint64_t{maxInlineClock} | uint64_t{maxInlineClient} << 56)) | clock |
                 uint64_t{client} << 56;
    std::memcpy(values_, &v, sizeof v);
  }
  [[gnu::always_inline]] Wide* wide() const {
    Wide* w;
    std::memcpy(&w, values_, sizeof w);
    return w;
  }
  // Whether the values fit the inline form.
  [[gnu::always_inline]] static bool fitsValues(uint64_t clock, uint64_t length, uint32_t slot) {
    return clock <= maxInlineClock && length <= maxInlineLength && slot <= maxInlineClient;
  }

 public:
  // The neighbours in the parent's list.
  [[gnu::always_inline]] Item* left() const { return at(left_); }
  [[gnu::always_inline]] Item* right() const { return at(right_); }
  [[gnu::always_inline]] void setLeft(const Item* item) { left_ = indexOf(item); }
  [[gnu::always_inline]] void setRight(const Item* item) { right_ = indexOf(item); }
  [[gnu::always_inline]] bool rightIs(const Item* item) const { return right_ == indexOf(item); }
  // The same as indices in the pool (indexOf), for walks that mark what they pass by index.
  [[gnu::always_inline]] uint32_t leftIndex() const { return left_; }
  [[gnu::always_inline]] uint32_t rightIndex() const { return right_; }
  // The item of `index` in this one's pool, null for 0.
  [[gnu::always_inline]] Item* at(uint32_t index) const { return atIn(headerOf(this).bases, index); }
  // The item of `index` given the pool's block addresses (ItemBlockHeader::bases), which walks over
  // many items read once.
  [[gnu::always_inline]] static Item* atIn(const uintptr_t* bases, uint32_t index) {
    return reinterpret_cast<Item*>(bases[index >> itemSlotBits] +
                                   (index & ((1u << itemSlotBits) - 1)) * sizeof(Item));
  }

  [[gnu::always_inline]] ID id() const { return {client(), clock()}; }
  [[gnu::always_inline]] uint64_t client() const { return headerOf(this).clients[clientSlot()]; }
  [[gnu::always_inline]] uint64_t clock() const { return isWide() ? wide()->clock : inlineClock(); }
  [[gnu::always_inline]] void setId(ID id) {
    uint32_t slot = slotOf(id.client);
    if (isWide() || id.clock > maxInlineClock || slot > maxInlineClient ||
        (slot != inlineClient() && (inlineOriginWord() || inlineRightOriginWord())))
      return assign(id, length(), origin(), rightOrigin());
    setInlineClockAndClient(static_cast<uint32_t>(id.clock), slot);
  }
  [[gnu::always_inline]] void setClock(uint64_t clock) { setId({client(), clock}); }
  // Clocks the struct takes.
  [[gnu::always_inline]] uint64_t length() const { return isWide() ? wide()->length : inlineLength(); }
  [[gnu::always_inline]] void setLength(uint64_t length) {
    if (isWide() || length > maxInlineLength) return assign(id(), length, origin(), rightOrigin());
    setInlineLength(static_cast<uint32_t>(length));
  }
  // The last id of the left neighbour when inserted (hasOrigin).
  [[gnu::always_inline]] ID origin() const {
    return isWide() ? wide()->origin : inlineOrigin(inlineOriginWord());
  }
  [[gnu::always_inline]] void setOrigin(ID origin) {
    if (isWide() || !fitsInline(origin, client())) return assign(id(), length(), origin, rightOrigin());
    uint64_t v = (packed() & ~(uint64_t{maxInlineClock} << 24)) | uint64_t{inlined(origin)} << 24;
    std::memcpy(values_, &v, sizeof v);
  }
  // The id of the right neighbour when inserted (hasRightOrigin).
  [[gnu::always_inline]] ID rightOrigin() const {
    return isWide() ? wide()->rightOrigin : inlineOrigin(inlineRightOriginWord());
  }
  [[gnu::always_inline]] void setRightOrigin(ID rightOrigin) {
    if (isWide() || !fitsInline(rightOrigin, client())) return assign(id(), length(), origin(), rightOrigin);
    uint32_t word = inlined(rightOrigin);
    std::memcpy(values_ + 8, &word, 3);
  }
  // Sets the id, the length and both origins at once.
  [[gnu::always_inline]] void setValues(ID id, uint64_t length, ID origin, ID rightOrigin) {
    uint32_t slot = slotOf(id.client);
    if (isWide() || !fitsValues(id.clock, length, slot) || !fitsInline(origin, id.client) ||
        !fitsInline(rightOrigin, id.client))
      return assign(id, length, origin, rightOrigin);
    setInline(static_cast<uint32_t>(id.clock), inlined(origin), inlined(rightOrigin),
              static_cast<uint32_t>(length), slot);
  }
  // The values of the part of `left` from `diff` clocks on: after `left`'s part, with its right origin.
  [[gnu::always_inline]] void setRightPartOf(const Item& left, uint64_t diff) {
    uint64_t at = left.clock() + diff;
    if (isWide() || left.isWide() || at > maxInlineClock)
      return setValues({left.client(), at}, left.length() - diff, {left.client(), at - 1},
                       left.rightOrigin());
    // Inline, the origin `at - 1` is kept as `at`.
    setInline(static_cast<uint32_t>(at), static_cast<uint32_t>(at), left.inlineRightOriginWord(),
              left.inlineLength() - static_cast<uint32_t>(diff), left.inlineClient());
  }
  // Whether this struct's origin is the last id of `left`.
  [[gnu::always_inline]] bool originIsLastOf(const Item& left) const {
    // Inline and of one client, the origin is kept as its clock plus one: the left one's end.
    if (!isWide() && !left.isWide() && inlineClient() == left.inlineClient()) {
      uint32_t origin = inlineOriginWord();
      return origin && origin == left.inlineClock() + left.inlineLength();
    }
    return origin() == left.lastId();
  }
  // Whether this struct's right origin is the id of `right`.
  [[gnu::always_inline]] bool rightOriginIs(const Item& right) const {
    if (!isWide() && !right.isWide() && inlineClient() == right.inlineClient())
      return inlineRightOriginWord() == right.inlineClock() + 1;
    return rightOrigin() == right.id();
  }
  // Whether this struct holds the origin of `other`, one with an origin.
  [[gnu::always_inline]] bool holdsOriginOf(const Item& other) const {
    // Inline, an origin of the item's own client is its clock plus one; 0 is the default ID.
    if (isWide() || other.isWide() || !other.inlineOriginWord()) {
      ID o = other.origin();
      return o.client == client() && clock() <= o.clock && o.clock < end();
    }
    uint32_t at = other.inlineOriginWord() - 1;
    uint32_t clock = inlineClock();
    return other.inlineClient() == inlineClient() && clock <= at && at - clock < inlineLength();
  }
  // Whether both right origins are the same ID.
  [[gnu::always_inline]] bool sameRightOriginAs(const Item& other) const {
    // Inline and of one client, equal IDs are equal words.
    if (!isWide() && !other.isWide() && inlineClient() == other.inlineClient())
      return inlineRightOriginWord() == other.inlineRightOriginWord();
    return rightOrigin() == other.rightOrigin();
  }
  // Sets the flags but the one saying where the values above are kept.
  void setFlags(uint8_t kind) { flags = static_cast<uint8_t>((flags & wideFlag) | (kind & ~wideFlag)); }

  // The header of the block holding `slot`.
  static const ItemBlockHeader& headerOf(const void* slot) {
    return *reinterpret_cast<const ItemBlockHeader*>(reinterpret_cast<uintptr_t>(slot) &
                                                     ~(itemBlockBytes - 1));
  }

  // The item's index in its pool, 0 for none.
  [[gnu::always_inline]] static uint32_t indexOf(const Item* item) {
    if (!item) return 0;
    auto address = reinterpret_cast<uintptr_t>(item);
    auto slot = (address & (itemBlockBytes - 1)) - sizeof(ItemBlockHeader);
    return headerOf(item).firstIndex + static_cast<uint32_t>(slot / sizeof(Item));
  }

  Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  ~Item() {
    dropNamedParent();
    if (isWide()) delete wide();
  }

  bool deleted() const { return flags & (deletedFlag | gcFlag); }
  bool isGC() const { return flags & gcFlag; }
  bool isSkip() const { return flags & skipFlag; }
  bool countable() const { return !isGC() && content.countable(); }
  // The clock after the struct's last.
  [[gnu::always_inline]] uint64_t end() const {
    return isWide() ? wide()->clock + wide()->length : uint64_t{inlineClock()} + inlineLength();
  }
  [[gnu::always_inline]] ID lastId() const { return {client(), end() - 1}; }
  // Whether this struct was inserted right after `left` and takes the clocks after its own.
  [[gnu::always_inline]] bool continues(const Item& left) const {
    if (isWide() || left.isWide())
      return origin() == left.lastId() && clientSlot() == left.clientSlot() && clock() == left.end();
    // Inline, the origin is its clock plus one: this clock.
    uint32_t clock = inlineClock();
    return inlineClient() == left.inlineClient() && inlineOriginWord() == clock && clock == left.end();
  }
  // Length in the units of the parent's API: UTF-8 bytes for strings, items otherwise.
  uint64_t apiLength() const {
    return content.ref == ContentRef::string ? content.textSize(length()) : length();
  }

  [[gnu::always_inline]] Branch* parent() const {
    if (flags & mapEntryFlag) return entry()->branch;
    return (flags & namedParentFlag) ? nullptr : static_cast<Branch*>(parentPointer());
  }
  // A map item's entry (inMap()).
  MapEntry* entry() const { return static_cast<MapEntry*>(parentPointer()); }
  // The parent a struct read from an update names, until it integrates (namedParentFlag).
  const NamedParent* named() const { return static_cast<const NamedParent*>(parentPointer()); }
  // The map key: of the entry, or as read.
  const std::string* parentSub() const;
  bool inMap() const { return flags & mapEntryFlag; }
  void setParent(Branch* branch);
  void setEntry(MapEntry* mapEntry);
  // The parent of `other`, an integrated item of the same pool, whose index names the same parent here.
  void setParentOf(const Item& other) {
    dropNamedParent();
    flags = static_cast<uint8_t>((flags & ~mapEntryFlag) | (other.flags & mapEntryFlag));
    setParentIndex((other.flags & namedParentFlag) ? 0 : other.parentIndex());
  }
  void setNamedParent(const NamedParent& parent);
  void dropNamedParent() {
    if (flags & namedParentFlag) releaseNamedParent();
  }

  // Writes the struct, skipping its first `offset` clocks.
  void write(Encoder& e, uint64_t offset) const;

 private:
  // The client's index in the pool's table.
  [[gnu::always_inline]] uint32_t clientSlot() const { return isWide() ? wide()->client : inlineClient(); }
  // The index of `client` in the pool's table: this item's own, or looked up (added when new).
  [[gnu::always_inline]] uint32_t slotOf(uint64_t client) const {
    const ItemBlockHeader& header = headerOf(this);
    uint32_t own = clientSlot();
    return header.clients[own] == client ? own : clientIndex(header.pool, client);
  }
  [[gnu::noinline]] static uint32_t clientIndex(ItemPool* pool, uint64_t client);
  void releaseNamedParent();
  [[gnu::always_inline]] void* parentPointer() const { return headerOf(this).parents[parentIndex()]; }
  [[gnu::always_inline]] uint32_t parentIndex() const {
    return parent_ != wideParent ? parent_ : wide()->parent;
  }
  [[gnu::always_inline]] void setParentIndex(uint32_t index) {
    if (index < wideParent) {
      parent_ = static_cast<uint16_t>(index);
      return;
    }
    setWideParent(index);
  }
  // Keeps an index past the inline form's out of line.
  [[gnu::noinline]] void setWideParent(uint32_t index);
  bool isWide() const { return flags & wideFlag; }
  [[gnu::always_inline]] ID inlineOrigin(uint32_t stored) const {
    return stored ? ID{client(), stored - 1} : ID{};
  }
  // Whether `origin` fits the inline form of a struct of `client`.
  [[gnu::always_inline]] static bool fitsInline(ID origin, uint64_t client) {
    return origin == ID{} || (origin.client == client && origin.clock < maxInlineClock);
  }
  static uint32_t inlined(ID origin) { return origin == ID{} ? 0 : static_cast<uint32_t>(origin.clock + 1); }
  // Keeps the values inline when they fit, out of line otherwise.
  [[gnu::noinline]] void assign(ID id, uint64_t length, ID origin, ID rightOrigin);

  friend class ConflictWalk;
};

// Yjs's conflict loop of integrate, which reads the items it passes by their inline values.
class ConflictWalk {
 public:
  // The item after which `item` goes among the items between its neighbours.
  static Item* leftOf(StructStore& store, Item* item, Branch* parent);
};

// The inline values are read and written as little-endian words.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(Item) == 32, "the item's layout packs its clocks and its content beside the flags");

// Splits `left` at `diff` clocks, returning the new right part (linked in,
// but not yet in the store).
Item* splitItem(TxnState& txn, Item* left, uint64_t diff);
[[gnu::always_inline]] inline bool sameRightOrigin(const Item* a, const Item* b) {
  bool ha = a->flags & hasRightOrigin, hb = b->flags & hasRightOrigin;
  return ha == hb && (!ha || a->sameRightOriginAs(*b));
}

// Whether `right` merges into `left`, its neighbour in the store, as Yjs merges them: GC structs
// with GC structs, items of one run and one kind of content otherwise.
[[gnu::always_inline]] inline bool canMerge(const Item* left, const Item* right) {
  if (left->deleted() != right->deleted() || left->isGC() != right->isGC()) return false;
  if (left->isGC()) return true;
  return (right->flags & hasOrigin) && left->rightIs(right) && right->continues(*left) &&
         sameRightOrigin(left, right) && left->content.ref == right->content.ref && left->content.mergeable();
}

// Merges `right` into `left` when canMerge says so; the caller frees `right`.
bool tryMergeItems(Item* left, Item* right);
// Integrates a struct, skipping its first `offset` clocks (a GC struct; an item comes trimmed by
// dropHeldStart).
void integrate(TxnState& txn, Item* item, uint64_t offset);
// Drops the first `offset` clocks of an item read from an update, which we hold already. The rest
// follows our last clock of its client and takes its parent from there, as a reader of our export
// finds it; the origin and parent it was written with no longer count.
void dropHeldStart(Item* item, uint64_t offset);
void deleteItem(TxnState& txn, Item* item);
// Replaces deleted content by ContentDeleted, or by a GC struct when its
// parent was collected too; children of a type become GC structs.
void gcItem(StructStore& store, Item* item, bool parentGCd);
// Finds neighbours and parent; returns a client whose structs are missing.
bool getMissing(TxnState& txn, Item* item, uint64_t& missingClient);
// Finds neighbours and parent of a struct whose references are all held.
void findNeighbours(TxnState& txn, Item* item);

}  // namespace crdt
