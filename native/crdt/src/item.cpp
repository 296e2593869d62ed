#include "item.h"

#include "branch.h"
#include "lib0_encoding.h"
#include "transaction.h"

namespace crdt {

namespace {

// The index of the struct holding the origin of `item`: mostly its left neighbour.
uint32_t originHolderIndex(const StructStore& store, const Item* item) {
  const Item* near = item->left();
  if (near && near->holdsOriginOf(*item)) return item->leftIndex();
  return Item::indexOf(store.find(item->origin()));
}

// A leading 1 announces a root name and a leading 0 the id of the item that holds the parent type.
void writeParent(Encoder& e, const std::string* rootName, ID item) {
  if (rootName) {
    e.writeVarUint(1);
    e.writeString(*rootName);
  } else {
    e.writeVarUint(0);
    e.writeVarUint(item.client);
    e.writeVarUint(item.clock);
  }
}

void makeGC(Item* item) {
  item->setParent(nullptr);
  item->setFlags(gcFlag);
  item->content = Content();
}

void addLength(Branch* parent, const Item* item, bool add) {
  if (item->inMap() || !item->countable()) return;
  uint64_t bytes = item->content.ref == ContentRef::string ? item->content.textSize(item->length()) : 0;
  if (add) {
    parent->length += item->length();
    parent->textBytes += bytes;
  } else {
    parent->length -= item->length();
    parent->textBytes -= bytes;
  }
}

BranchKind kindOf(TypeRef ref) {
  switch (ref) {
    case TypeRef::array:
      return BranchKind::array;
    case TypeRef::map:
      return BranchKind::map;
    case TypeRef::text:
      return BranchKind::text;
    case TypeRef::xmlElement:
      return BranchKind::xmlElement;
    case TypeRef::xmlFragment:
      return BranchKind::xmlFragment;
    case TypeRef::xmlHook:
      return BranchKind::xmlHook;
    case TypeRef::xmlText:
      return BranchKind::xmlText;
  }
  return BranchKind::unknown;
}

// Marks one item deleted; a deleted type's branch is queued for its children.
void deleteOne(TxnState& txn, Item* item, std::vector<Branch*>& types) {
  if (item->deleted()) return;
  Branch* parent = item->parent();
  addLength(parent, item, false);
  item->flags |= deletedFlag;
  txn.deleted(item->client(), item->clock(), item->length());
  txn.collects = true;
  txn.touched(parent);
  if (item->content.ref == ContentRef::type && item->content.type()) types.push_back(item->content.type());
}

void deleteChildOrRemember(TxnState& txn, Item* child, std::vector<Branch*>& types) {
  if (!child->deleted()) {
    deleteOne(txn, child, types);
  } else {
    if (child->clock() < txn.clockBefore(child->client())) txn.mergeStructs.push_back(child->id());
  }
}

}  // namespace

const std::string* Item::parentSub() const {
  if (flags & mapEntryFlag) return entry()->key;
  return (flags & namedParentFlag) ? named()->key : nullptr;
}

void Item::assign(ID id, uint64_t length, ID origin, ID rightOrigin) {
  uint32_t slot = slotOf(id.client);
  if (fitsValues(id.clock, length, slot) && fitsInline(origin, id.client) &&
      fitsInline(rightOrigin, id.client) && parent_ != wideParent) {
    if (isWide()) delete wide();
    flags &= ~wideFlag;
    setInline(static_cast<uint32_t>(id.clock), inlined(origin), inlined(rightOrigin),
              static_cast<uint32_t>(length), slot);
    return;
  }
  Wide* w = isWide() ? wide() : new Wide{};
  *w = {id.clock, length, origin, rightOrigin, slot, w->parent};
  std::memcpy(values_, &w, sizeof w);
  flags |= wideFlag;
}

void Item::setWideParent(uint32_t index) {
  if (!isWide()) {
    auto* w = new Wide{clock(), length(), origin(), rightOrigin(), clientSlot(), 0};
    std::memcpy(values_, &w, sizeof w);
    flags |= wideFlag;
  }
  wide()->parent = index;
  parent_ = wideParent;
}

void Item::setParent(Branch* branch) {
  dropNamedParent();
  flags &= ~mapEntryFlag;
  setParentIndex(branch ? headerOf(this).pool->parentIndex(branch, branch->parentIndex) : 0);
}

void Item::setEntry(MapEntry* mapEntry) {
  dropNamedParent();
  flags |= mapEntryFlag;
  setParentIndex(headerOf(this).pool->parentIndex(mapEntry, mapEntry->parentIndex));
}

void Item::setNamedParent(const NamedParent& parent) {
  dropNamedParent();
  flags &= ~mapEntryFlag;
  setParentIndex(headerOf(this).pool->addNamedParent(new NamedParent(parent)));
  flags |= namedParentFlag;
}

void Item::releaseNamedParent() {
  headerOf(this).pool->dropNamedParent(parentIndex());
  setParentIndex(0);
  flags &= ~namedParentFlag;
}

void Item::write(Encoder& e, uint64_t offset) const {
  if (isGC() || isSkip()) {
    uint8_t* p = e.room(1 + Encoder::maxVarUint);
    *p = isGC() ? 0 : 10;
    e.wrote(putVarUint(p + 1, length() - offset));
    return;
  }
  bool writeOrigin = offset > 0 || (flags & hasOrigin);
  bool writeRight = flags & hasRightOrigin;
  // The info byte, both origins and a short payload with one check for room.
  uint8_t* p = e.room(1 + 4 * Encoder::maxVarUint + Content::maxPutWhole);
  *p++ = static_cast<uint8_t>((static_cast<uint8_t>(content.ref) & 0x1F) | (writeOrigin ? 0x80 : 0) |
                              (writeRight ? 0x40 : 0) | (parentSub() ? 0x20 : 0));
  if (writeOrigin) {
    ID o = offset > 0 ? ID{client(), clock() + offset - 1} : origin();
    p = putVarUint(putVarUint(p, o.client), o.clock);
  }
  if (writeRight) p = putVarUint(putVarUint(p, rightOrigin().client), rightOrigin().clock);
  if (offset == 0 && (writeOrigin || writeRight)) {
    if (uint8_t* end = content.putWhole(p)) {
      e.wrote(end);
      return;
    }
  }
  e.wrote(p);
  if (!writeOrigin && !writeRight) {
    if (flags & namedParentFlag) {
      writeParent(e, named()->rootName, named()->item);
    } else if (const Branch* p = parent()) {
      writeParent(e, p->item ? nullptr : p->name, p->item ? p->item->id() : ID{});
    }
    if (const std::string* key = parentSub()) e.writeString(*key);
  }
  content.write(e, offset);
}

Item* splitItem(TxnState& txn, Item* left, uint64_t diff) {
  Item* right = txn.store().pool.make();
  right->setRightPartOf(*left, diff);
  right->setLeft(left);
  right->setRight(left->right());
  right->setFlags(static_cast<uint8_t>(hasOrigin | (left->flags & (hasRightOrigin | deletedFlag))));
  right->setParentOf(*left);
  size_t bytesBefore = left->content.text().size();
  right->content = left->content.splice(diff);
  left->setLength(diff);
  left->setRight(right);
  if (right->right()) right->right()->setLeft(right);
  txn.mergeStructs.push_back(right->id());
  Branch* parent = right->parent();
  if (right->inMap() && !right->right()) right->entry()->item = right;
  size_t bytesAfter = left->content.text().size() + right->content.text().size();
  if (parent && bytesAfter != bytesBefore) {
    // A surrogate pair was cut: both halves became U+FFFD.
    if (!left->deleted()) parent->textBytes += bytesAfter - bytesBefore;
    parent->clearMarkers();
  }
  return right;
}

bool tryMergeItems(Item* left, Item* right) {
  if (!canMerge(left, right)) return false;
  if (left->isGC()) {
    left->setLength(left->length() + right->length());
    return true;
  }
  if (Branch* parent = left->parent()) parent->itemMerged(right, left);
  left->content.merge(std::move(right->content));
  left->setRight(right->right());
  if (left->right()) left->right()->setLeft(left);
  left->setLength(left->length() + right->length());
  return true;
}

namespace {

// Sets the parent of a struct whose neighbours are found; a map item takes its
// neighbour's entry, or the entry of the key it names.
void resolveParent(TxnState& txn, Item* item) {
  Item* left = item->left();
  Item* right = item->right();
  if ((left && left->isGC()) || (right && right->isGC())) {
    item->setParent(nullptr);
    return;
  }
  const NamedParent* named = (item->flags & namedParentFlag) ? item->named() : nullptr;
  if (!named) {
    Item* neighbour = left ? left : right;
    if (neighbour) {
      item->setParentOf(*neighbour);
    } else {
      item->setParent(nullptr);
    }
    return;
  }
  Branch* parent = nullptr;
  if (named->rootName) {
    parent = txn.doc.root(named->rootName);
  } else if (Item* p = txn.store().find(named->item); !p->isGC() && p->content.ref == ContentRef::type) {
    parent = p->content.type();
  }
  if (parent && named->key) {
    item->setEntry(parent->entryOf(named->key));
  } else {
    item->setParent(parent);
  }
}

}  // namespace

void dropHeldStart(Item* item, uint64_t offset) {
  item->setClock(item->clock() + offset);
  item->setOrigin({item->client(), item->clock() - 1});
  item->flags |= hasOrigin;
  // A struct that reuses held clocks with other content can name another parent: taking it from
  // the held part keeps each parent's length counting only items of its own list.
  item->setParent(nullptr);
  item->content = item->content.splice(offset);
  item->setLength(item->length() - offset);
}

bool getMissing(TxnState& txn, Item* item, uint64_t& missing) {
  StructStore& store = txn.store();
  uint64_t own = item->client();
  if ((item->flags & hasOrigin) && item->origin().client != own &&
      item->origin().clock >= store.getState(item->origin().client)) {
    missing = item->origin().client;
    return true;
  }
  if ((item->flags & hasRightOrigin) && item->rightOrigin().client != own &&
      item->rightOrigin().clock >= store.getState(item->rightOrigin().client)) {
    missing = item->rightOrigin().client;
    return true;
  }
  const NamedParent* named = (item->flags & namedParentFlag) ? item->named() : nullptr;
  if (named && !named->rootName && named->item.client != own &&
      named->item.clock >= store.getState(named->item.client)) {
    missing = named->item.client;
    return true;
  }
  findNeighbours(txn, item);
  return false;
}

void findNeighbours(TxnState& txn, Item* item) {
  StructStore& store = txn.store();
  Item* left = nullptr;
  if (item->flags & hasOrigin) {
    // Typed text comes in runs: the origin is where the struct integrated last ends.
    Item* last = txn.lastIntegrated;
    if (last && item->originIsLastOf(*last)) {
      left = last;
    } else {
      left = store.getItemCleanEnd(txn, item->origin());
      item->setOrigin(left->lastId());
    }
    item->setLeft(left);
  }
  if (item->flags & hasRightOrigin) {
    // Without a concurrent insert the right origin is the left one's neighbour (a GC struct's
    // neighbours are not kept); a struct starting at the id stays the one starting there when
    // later ones split it.
    Item* next = left && !left->isGC() ? left->right() : nullptr;
    if (next && item->rightOriginIs(*next)) {
      item->setRight(next);
    } else {
      if (!txn.lastRight || !item->rightOriginIs(*txn.lastRight))
        txn.lastRight = store.getItemCleanStart(txn, item->rightOrigin());
      item->setRight(txn.lastRight);
      item->setRightOrigin(txn.lastRight->id());
    }
  }
  resolveParent(txn, item);
}

// Yjs's conflict loop for an item whose neighbours have something between them: the item after
// which it goes. Out of line, as few items need it.
[[gnu::noinline]] Item* ConflictWalk::leftOf(StructStore& store, Item* item, Branch* parent) {
  // The pool's tables and the item's values are read once: for the compiler, each mark written
  // could change them.
  const uintptr_t* bases = Item::headerOf(item).bases;
  const uint64_t* clients = Item::headerOf(item).clients;
  Item* left = item->left();
  Item* o;
  if (left) {
    o = left->right();
  } else if (item->inMap()) {
    o = item->entry()->first;
  } else {
    o = parent->start;
  }
  const uint32_t stop = item->right_;
  uint32_t at = Item::indexOf(o);
  if (!at || at == stop) return left;
  // Yjs's sets itemsBeforeOrigin and conflictingItems, as marks: each item the walk passes gets
  // the next visit mark, so the first set is the marks since the walk began and the second the
  // marks since it last cleared. The marks are kept by link index, which the walk follows.
  const uint32_t walkStart = store.startVisits();
  uint32_t* visits = store.visits();
  uint32_t clock = store.visitClock;
  uint32_t conflictStart = walkStart;
  const uint64_t client = clients[item->clientSlot()];
  // The item's inline values; no client index is UINT32_MAX, so a wide item compares with none.
  const uint32_t itemClient = item->isWide() ? UINT32_MAX : item->inlineClient();
  const uint8_t flags = item->flags;
  const uint32_t origin = item->inlineOriginWord();
  const uint32_t rightOrigin = item->inlineRightOriginWord();
  // The clocks of the item passed last, when inline (else a length of 0): it mostly holds the next
  // one's origin, and its mark is then the one before the next one's.
  uint32_t lastClient = 0, lastClock = 0, lastLength = 0;
  while (at && at != stop) {
    o = Item::atIn(bases, at);
    visits[at] = ++clock;
    const uint8_t oFlags = o->flags;
    const bool oInline = !(oFlags & wideFlag);
    // The inline client index: of no use but with oInline (a wide item keeps its own out of line).
    const uint32_t oClient = o->inlineClient();
    // Origins are alike when neither has one; inline and of one client, equal ones are equal words.
    const bool comparable = oInline && itemClient == oClient;
    const uint8_t differ = flags ^ oFlags;
    if (!(differ & hasOrigin) && (!(flags & hasOrigin) || (comparable ? origin == o->inlineOriginWord()
                                                                      : item->origin() == o->origin()))) {
      if (clients[oInline ? oClient : o->wide()->client] < client) {
        left = o;
        conflictStart = clock + 1;
      } else if (!(differ & hasRightOrigin) &&
                 (!(flags & hasRightOrigin) || (comparable ? rightOrigin == o->inlineRightOriginWord()
                                                           : item->rightOrigin() == o->rightOrigin()))) {
        break;
      }
    } else if (oFlags & hasOrigin) {
      // An inline origin is its clock plus one.
      const uint32_t originClock = o->inlineOriginWord() - 1;
      const bool lastHolds = oInline && oClient == lastClient && originClock >= lastClock &&
                             originClock - lastClock < lastLength;
      const uint32_t originVisit = lastHolds ? clock - 1 : visits[originHolderIndex(store, o)];
      if (originVisit < walkStart) break;
      if (originVisit < conflictStart) {
        left = o;
        conflictStart = clock + 1;
      }
    } else {
      break;
    }
    lastClient = oClient;
    lastClock = o->inlineClock();
    lastLength = oInline ? o->inlineLength() : 0;
    at = o->right_;
  }
  store.visitClock = clock;
  return left;
}

void integrate(TxnState& txn, Item* item, uint64_t offset) {
  StructStore& store = txn.store();
  txn.willAdd(item->client());
  if (item->isGC()) {
    item->setClock(item->clock() + offset);
    item->setLength(item->length() - offset);
    store.add(item);
    return;
  }
  if (offset > 0) {
    dropHeldStart(item, offset);
    findNeighbours(txn, item);
  }
  Branch* parent = item->parent();
  if (!parent) {
    makeGC(item);
    store.add(item);
    return;
  }
  if ((!item->left() && (!item->right() || item->right()->left())) ||
      (item->left() && item->left()->right() != item->right()))
    item->setLeft(ConflictWalk::leftOf(store, item, parent));
  if (item->left()) {
    item->setRight(item->left()->right());
    item->left()->setRight(item);
  } else {
    Item* r;
    if (item->inMap()) {
      r = item->entry()->first;
      item->entry()->first = item;
    } else {
      r = parent->start;
      parent->start = item;
    }
    item->setRight(r);
  }
  if (item->right()) {
    item->right()->setLeft(item);
  } else if (item->inMap()) {
    item->entry()->item = item;
    if (item->left()) deleteItem(txn, item->left());
  }
  if (!item->deleted()) addLength(parent, item, true);
  store.add(item);
  txn.lastIntegrated = item;
  switch (item->content.ref) {
    case ContentRef::type: {
      Branch* b = txn.doc.newBranch(kindOf(item->content.typeRef));
      b->item = item;
      item->content.setType(b);
      parent->hasEmbeds = true;
      break;
    }
    case ContentRef::embed:
      parent->hasEmbeds = true;
      break;
    case ContentRef::deleted:
      txn.deleted(item->client(), item->clock(), item->length());
      item->flags |= deletedFlag;
      break;
    case ContentRef::format:
      parent->hasFormatting = true;
      parent->clearMarkers();
      break;
    default:
      break;
  }
  txn.touched(parent);
  if ((parent->item && parent->item->deleted()) || (item->inMap() && item->right())) deleteItem(txn, item);
}

void deleteItem(TxnState& txn, Item* item) {
  std::vector<Branch*> types;
  deleteOne(txn, item, types);
  while (!types.empty()) {
    Branch* b = types.back();
    types.pop_back();
    b->clearMarkers();
    for (Item* child = b->start; child; child = child->right()) deleteChildOrRemember(txn, child, types);
    for (auto& entry : b->entries)
      if (entry->item) deleteChildOrRemember(txn, entry->item, types);
  }
}

void gcItem(StructStore& store, Item* item, bool parentGCd) {
  (void)store;
  if (!parentGCd && item->content.ref == ContentRef::deleted) return;  // collected already
  std::vector<Branch*> types;
  if (item->content.ref == ContentRef::type && item->content.type()) types.push_back(item->content.type());
  while (!types.empty()) {
    Branch* b = types.back();
    types.pop_back();
    b->clearMarkers();
    auto collect = [&](Item* child) {
      if (child->content.ref == ContentRef::type && child->content.type())
        types.push_back(child->content.type());
      makeGC(child);
    };
    for (Item* child = b->start; child;) {
      Item* next = child->right();
      collect(child);
      child = next;
    }
    b->start = nullptr;
    for (auto& entry : b->entries) {
      for (Item* child = entry->item; child;) {
        Item* next = child->left();
        collect(child);
        child = next;
      }
    }
    b->entries.clear();
    b->entryIndex.clear();
    b->length = 0;
    b->textBytes = 0;
  }
  if (parentGCd) {
    makeGC(item);
  } else {
    item->content = Content::makeDeleted(item->length());
  }
}

}  // namespace crdt
