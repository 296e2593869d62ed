#pragma once

// Structs of the store: Items, and GC and Skip structs (an Item with a flag).
#include <cstddef>
#include <cstdint>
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
// then its slot's plus one; 0 is none.
struct ItemBlockHeader {
  // The pool's, by block number: the address one item before the block's first slot, so that an
  // index turns into an address without a branch; 0 at 0, so that none turns into null.
  const uintptr_t* bases;
  const uint64_t* clients;  // the pool's, by index
  void* const* parents;     // the pool's, by index: a Branch, MapEntry or NamedParent as the flags say
  ItemPool* pool;
  uint32_t number;  // this block's
};
constexpr size_t itemBlockBytes = 4096;
constexpr unsigned itemSlotBits = 7;

// 40 bytes: the clocks in 32 bits (its own and both origins', which are the client's own), the
// length and the client's index in 16, the content's eleven bytes beside the flags, the links and
// the parent as indices in the pool. A struct whose values do not fit that keeps them out of line
// (wideFlag).
struct Item {
 private:
  // The struct's values when one of them does not fit the inline form.
  struct Wide {
    uint64_t clock;
    uint64_t length;
    ID origin;
    ID rightOrigin;
    uint32_t client;  // in the pool's table
  };
  // Origins are their clock plus one, 0 for none (the default ID): a struct's origins are mostly
  // its own client's.
  struct Narrow {
    uint32_t clock;
    uint32_t origin;
    uint32_t rightOrigin;
    uint16_t length;
    uint16_t client;  // in the pool's table
  };

  union {
    Narrow narrow_ = {};
    Wide* wide_;  // owned, with wideFlag
  };

 public:
  Content content;
  uint8_t flags = 0;  // beside the clocks: walks over the structs read these first

 private:
  uint32_t left_ = 0;
  uint32_t right_ = 0;
  // The parent, in the pool's table: a list item's branch, a map item's entry (mapEntryFlag), or,
  // for a struct read with its parent spelled out and not yet integrated, what it names
  // (namedParentFlag, owned). 0 is none: GC structs and structs waiting with an origin have none.
  uint32_t parent_ = 0;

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
  [[gnu::always_inline]] uint64_t clock() const { return isWide() ? wide_->clock : narrow_.clock; }
  [[gnu::always_inline]] void setId(ID id) {
    uint32_t slot = slotOf(id.client);
    if (isWide() || id.clock > UINT32_MAX || slot > UINT16_MAX ||
        (slot != narrow_.client && (narrow_.origin || narrow_.rightOrigin)))
      return assign(id, length(), origin(), rightOrigin());
    narrow_.client = static_cast<uint16_t>(slot);
    narrow_.clock = static_cast<uint32_t>(id.clock);
  }
  [[gnu::always_inline]] void setClock(uint64_t clock) { setId({client(), clock}); }
  // Clocks the struct takes.
  [[gnu::always_inline]] uint64_t length() const { return isWide() ? wide_->length : narrow_.length; }
  [[gnu::always_inline]] void setLength(uint64_t length) {
    if (isWide() || length > UINT16_MAX) return assign(id(), length, origin(), rightOrigin());
    narrow_.length = static_cast<uint16_t>(length);
  }
  // The last id of the left neighbour when inserted (hasOrigin).
  [[gnu::always_inline]] ID origin() const { return isWide() ? wide_->origin : inlineOrigin(narrow_.origin); }
  [[gnu::always_inline]] void setOrigin(ID origin) {
    if (isWide() || !fitsInline(origin, client())) return assign(id(), length(), origin, rightOrigin());
    narrow_.origin = inlined(origin);
  }
  // The id of the right neighbour when inserted (hasRightOrigin).
  [[gnu::always_inline]] ID rightOrigin() const {
    return isWide() ? wide_->rightOrigin : inlineOrigin(narrow_.rightOrigin);
  }
  [[gnu::always_inline]] void setRightOrigin(ID rightOrigin) {
    if (isWide() || !fitsInline(rightOrigin, client())) return assign(id(), length(), origin(), rightOrigin);
    narrow_.rightOrigin = inlined(rightOrigin);
  }
  // Sets the id, the length and both origins at once.
  [[gnu::always_inline]] void setValues(ID id, uint64_t length, ID origin, ID rightOrigin) {
    uint32_t slot = slotOf(id.client);
    if (isWide() || id.clock > UINT32_MAX || length > UINT16_MAX || slot > UINT16_MAX ||
        !fitsInline(origin, id.client) || !fitsInline(rightOrigin, id.client))
      return assign(id, length, origin, rightOrigin);
    narrow_ = {static_cast<uint32_t>(id.clock), inlined(origin), inlined(rightOrigin),
               static_cast<uint16_t>(length), static_cast<uint16_t>(slot)};
  }
  // The values of the part of `left` from `diff` clocks on: after `left`'s part, with its right origin.
  [[gnu::always_inline]] void setRightPartOf(const Item& left, uint64_t diff) {
    uint64_t at = left.clock() + diff;
    if (isWide() || left.isWide() || at > UINT32_MAX)
      return setValues({left.client(), at}, left.length() - diff, {left.client(), at - 1},
                       left.rightOrigin());
    // Inline, the origin `at - 1` is kept as `at`.
    narrow_ = {static_cast<uint32_t>(at), static_cast<uint32_t>(at), left.narrow_.rightOrigin,
               static_cast<uint16_t>(left.narrow_.length - diff), left.narrow_.client};
  }
  // Whether this struct's origin is the last id of `left`.
  [[gnu::always_inline]] bool originIsLastOf(const Item& left) const {
    // Inline and of one client, the origin is kept as its clock plus one: the left one's end.
    if (!isWide() && !left.isWide() && narrow_.client == left.narrow_.client)
      return narrow_.origin && narrow_.origin == uint64_t{left.narrow_.clock} + left.narrow_.length;
    return origin() == left.lastId();
  }
  // Whether this struct's right origin is the id of `right`.
  [[gnu::always_inline]] bool rightOriginIs(const Item& right) const {
    if (!isWide() && !right.isWide() && narrow_.client == right.narrow_.client)
      return narrow_.rightOrigin == uint64_t{right.narrow_.clock} + 1;
    return rightOrigin() == right.id();
  }
  // Whether this struct holds the origin of `other`, one with an origin.
  [[gnu::always_inline]] bool holdsOriginOf(const Item& other) const {
    // Inline, an origin of the item's own client is its clock plus one; 0 is the default ID.
    if (isWide() || other.isWide() || !other.narrow_.origin) {
      ID o = other.origin();
      return o.client == client() && clock() <= o.clock && o.clock < end();
    }
    uint32_t at = other.narrow_.origin - 1;
    return other.narrow_.client == narrow_.client && narrow_.clock <= at &&
           at - narrow_.clock < narrow_.length;
  }
  // Whether both right origins are the same ID.
  [[gnu::always_inline]] bool sameRightOriginAs(const Item& other) const {
    // Inline and of one client, equal IDs are equal words.
    if (!isWide() && !other.isWide() && narrow_.client == other.narrow_.client)
      return narrow_.rightOrigin == other.narrow_.rightOrigin;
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
    return headerOf(item).number << itemSlotBits | static_cast<uint32_t>(slot / sizeof(Item) + 1);
  }

  Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  ~Item() {
    dropNamedParent();
    if (isWide()) delete wide_;
  }

  bool deleted() const { return flags & (deletedFlag | gcFlag); }
  bool isGC() const { return flags & gcFlag; }
  bool isSkip() const { return flags & skipFlag; }
  bool countable() const { return !isGC() && content.countable(); }
  // The clock after the struct's last.
  [[gnu::always_inline]] uint64_t end() const {
    return isWide() ? wide_->clock + wide_->length : uint64_t{narrow_.clock} + narrow_.length;
  }
  [[gnu::always_inline]] ID lastId() const { return {client(), end() - 1}; }
  // Whether this struct was inserted right after `left` and takes the clocks after its own.
  [[gnu::always_inline]] bool continues(const Item& left) const {
    if (isWide() || left.isWide())
      return origin() == left.lastId() && clientSlot() == left.clientSlot() && clock() == left.end();
    // Inline, the origin is its clock plus one: this clock.
    return narrow_.client == left.narrow_.client && narrow_.origin == narrow_.clock &&
           narrow_.clock == left.end();
  }
  // Length in the units of the parent's API: UTF-8 bytes for strings, items otherwise.
  uint64_t apiLength() const {
    return content.ref == ContentRef::string ? content.textSize(length()) : length();
  }

  Branch* parent() const {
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
    parent_ = (other.flags & namedParentFlag) ? 0 : other.parent_;
  }
  void setNamedParent(const NamedParent& parent);
  void dropNamedParent() {
    if (flags & namedParentFlag) releaseNamedParent();
  }

  // Writes the struct, skipping its first `offset` clocks.
  void write(Encoder& e, uint64_t offset) const;

 private:
  // The client's index in the pool's table.
  [[gnu::always_inline]] uint32_t clientSlot() const { return isWide() ? wide_->client : narrow_.client; }
  // The index of `client` in the pool's table: this item's own, or looked up (added when new).
  [[gnu::always_inline]] uint32_t slotOf(uint64_t client) const {
    const ItemBlockHeader& header = headerOf(this);
    uint32_t own = clientSlot();
    return header.clients[own] == client ? own : clientIndex(header.pool, client);
  }
  [[gnu::noinline]] static uint32_t clientIndex(ItemPool* pool, uint64_t client);
  void releaseNamedParent();
  void* parentPointer() const { return headerOf(this).parents[parent_]; }
  bool isWide() const { return flags & wideFlag; }
  [[gnu::always_inline]] ID inlineOrigin(uint32_t stored) const {
    return stored ? ID{client(), stored - 1} : ID{};
  }
  // Whether `origin` fits the inline form of a struct of `client`.
  [[gnu::always_inline]] static bool fitsInline(ID origin, uint64_t client) {
    return origin == ID{} || (origin.client == client && origin.clock < UINT32_MAX);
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

static_assert(sizeof(Item) == 40, "the item's layout packs its clocks and its content beside the flags");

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
