#include "update_decoder.h"

#include <algorithm>
#include <map>
#include <optional>

#include "lib0_encoding.h"
#include "transaction.h"
#include "update_encoder.h"

namespace crdt {

namespace {

ID readId(Decoder& d) {
  uint64_t client = d.readVarUint();
  uint64_t clock = d.readVarUint();
  return {client, clock};
}

// A reference to the struct's own client must point before the struct:
// anything else is a cycle or names a struct that cannot exist yet.
// Returns whether the reference names another client.
bool checkReference(const Item& item, ID ref) {
  if (ref.client != item.client()) return true;
  if (ref.clock >= item.clock())
    fail(ErrorCode::invalidReference, "struct refers to itself or to a later struct of its client");
  return false;
}

// `selfContained` is cleared for a Skip struct and for one that refers to another client.
PooledItem readStruct(Decoder& d, ID id, StringPool& strings, ItemPool& items, SharedTexts& texts,
                      bool& selfContained) {
  PooledItem item(items.make(), ItemReleaser{&items});
  item->setId(id);
  uint8_t info = d.readUint8();
  uint8_t ref = info & 0x1F;
  if (ref == 0 || ref == 10) {
    item->setFlags(ref == 0 ? gcFlag : skipFlag);
    item->setLength(d.readVarUint());
    if (ref == 10) selfContained = false;
  } else {
    if (info & 0x80) {
      item->setOrigin(readId(d));
      item->flags |= hasOrigin;
    }
    if (info & 0x40) {
      item->setRightOrigin(readId(d));
      item->flags |= hasRightOrigin;
    }
    if (!(info & 0xC0)) {
      uint64_t parentInfo = d.readVarUint();
      NamedParent named;
      if (parentInfo == 1) {
        named.rootName = strings.intern(d.readString());
      } else if (parentInfo == 0) {
        named.item = readId(d);
      } else {
        fail(ErrorCode::invalidReference, "unknown parent info");
      }
      if (info & 0x20) named.key = strings.intern(d.readString());
      item->setNamedParent(named);
    }
    item->setLength(item->content.read(d, ref, texts));
    bool foreign = ((item->flags & hasOrigin) && checkReference(*item, item->origin())) |
                   ((item->flags & hasRightOrigin) && checkReference(*item, item->rightOrigin()));
    const NamedParent* named = (item->flags & namedParentFlag) ? item->named() : nullptr;
    if (named && !named->rootName && checkReference(*item, named->item)) foreign = true;
    if (foreign) selfContained = false;
  }
  if (item->length() == 0) fail(ErrorCode::zeroLength, "struct of zero length");
  if (item->length() > maxSafeInteger - id.clock)
    fail(ErrorCode::integerOutOfRange, "struct ends beyond 2^53");
  return item;
}

// A decoded struct's place in its section; integrating it moves it out.
using Slot = PooledItem*;

struct Refs {
  std::vector<Slot> items;
  size_t next = 0;
  bool removed = false;  // moved to the rest; Yjs drops the client's entry
};

// Whether integrateStructs would integrate every struct as it comes, highest client first, none
// waiting and none trimmed: each client has one section, starting at the clock we hold; no struct is a
// Skip; and a struct refers only to earlier clocks of its own client or to clocks held by its turn
// (ours, or those a higher client's section of the update brings). `order` gets the sections in
// their turns.
bool inTurns(const StructStore& store, DecodedUpdate& update, std::vector<ClientStructs*>& order) {
  order.clear();
  for (auto& section : update.sections) order.push_back(&section);
  std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->client > b->client; });
  for (size_t i = 1; i < order.size(); ++i)
    if (order[i - 1]->client == order[i]->client) return false;
  std::erase_if(order, [](auto* section) { return section->structs.empty(); });
  for (const ClientStructs* section : order)
    if (store.getState(section->client) != section->structs.front()->clock()) return false;
  if (update.selfContained) return true;
  // The clock `client` is held to when the section of turn `turn` integrates.
  auto heldAt = [&](uint64_t client, size_t turn) {
    auto it = std::lower_bound(order.begin(), order.end(), client,
                               [](const ClientStructs* section, uint64_t c) { return section->client > c; });
    if (it == order.end() || (*it)->client != client) return store.getState(client);
    const auto& structs = (*it)->structs;
    return static_cast<size_t>(it - order.begin()) < turn ? structs.back()->end() : structs.front()->clock();
  };
  for (size_t turn = 0; turn < order.size(); ++turn) {
    for (const PooledItem& s : order[turn]->structs) {
      const Item& item = *s;
      if (item.isSkip()) return false;
      auto held = [&](ID ref) { return ref.client == item.client() || ref.clock < heldAt(ref.client, turn); };
      if ((item.flags & hasOrigin) && !held(item.origin())) return false;
      if ((item.flags & hasRightOrigin) && !held(item.rightOrigin())) return false;
      if ((item.flags & namedParentFlag) && !item.named()->rootName && !held(item.named()->item))
        return false;
    }
  }
  return true;
}

// Yjs integrateStructs: integrates what it can, highest client first, and
// returns what waits for missing structs as a v1 update.
std::optional<PendingStructs> integrateStructs(TxnState& txn, DecodedUpdate& update,
                                               StructOrder structOrder) {
  // Most updates come whole and in order (a document read in, a peer's edits): those go without
  // the search for missing structs.
  std::vector<ClientStructs*> order;
  if (structOrder == StructOrder::asTheyCome && inTurns(txn.store(), update, order)) {
    for (ClientStructs* section : order) {
      txn.store().structsOf(section->client).reserveMore(section->structs.size());
      for (PooledItem& s : section->structs) {
        findNeighbours(txn, s.get());
        integrate(txn, s.release(), 0);
      }
    }
    return std::nullopt;
  }
  std::map<uint64_t, Refs> clientRefs;
  for (auto& section : update.sections) {
    txn.store().structsOf(section.client).reserveMore(section.structs.size());
    Refs refs;
    refs.items.reserve(section.structs.size());
    for (auto& s : section.structs) refs.items.push_back(&s);
    clientRefs[section.client] = std::move(refs);
  }
  std::vector<uint64_t> ids;
  for (auto& [client, refs] : clientRefs) ids.push_back(client);
  if (ids.empty()) return std::nullopt;

  auto nextTarget = [&]() -> Refs* {
    while (!ids.empty()) {
      Refs& r = clientRefs[ids.back()];
      if (r.next < r.items.size()) return &r;
      ids.pop_back();
    }
    return nullptr;
  };
  Refs* target = nextTarget();
  if (!target) return std::nullopt;

  StructStore& store = txn.store();
  std::map<uint64_t, std::vector<Item*>> rest;
  StateMap missingSV;
  auto updateMissing = [&](uint64_t client, uint64_t clock) {
    auto it = missingSV.find(client);
    if (it == missingSV.end() || it->second > clock) missingSV[client] = clock;
  };
  // Yjs notes the one clock it found missing, and tries the waiting structs again once that comes.
  // A reader of our export integrates a waiting struct as soon as it holds what the struct names,
  // or the struct's own first clock (the rest then follows that clock): each of those is noted.
  auto noteWaiting = [&](const Item& s) {
    updateMissing(s.client(), s.clock());
    auto note = [&](ID ref) {
      if (ref.client != s.client() && ref.clock >= store.getState(ref.client))
        updateMissing(ref.client, ref.clock);
    };
    if (s.flags & hasOrigin) note(s.origin());
    if (s.flags & hasRightOrigin) note(s.rightOrigin());
    if ((s.flags & namedParentFlag) && !s.named()->rootName) note(s.named()->item);
  };
  std::vector<Slot> stack;
  auto addStackToRest = [&]() {
    for (Slot slot : stack) {
      uint64_t client = (*slot)->client();
      auto it = clientRefs.find(client);
      auto& items = rest[client];
      if (it != clientRefs.end() && !it->second.removed) {
        Refs& r = it->second;
        r.next--;
        items.clear();
        for (size_t i = r.next; i < r.items.size(); ++i) items.push_back(r.items[i]->get());
        r.items.clear();
        r.next = 0;
        r.removed = true;
      } else {
        items = {slot->get()};
      }
      noteWaiting(*items.front());
      std::erase(ids, client);
    }
    stack.clear();
  };

  Slot headSlot = target->items[target->next++];
  while (true) {
    Item* head = headSlot->get();
    if (!head->isSkip()) {
      // Yjs keeps these in a map of its own; the store's last struct says the same.
      uint64_t localClock = store.getState(head->client());
      if (localClock < head->clock()) {
        stack.push_back(headSlot);
        updateMissing(head->client(), head->clock() - 1);
        addStackToRest();
      } else if (localClock >= head->clock() + head->length()) {
        // A struct whose clocks we hold adds nothing, so what it names cannot hold up the structs
        // after it: Yjs waits for it, yet its own export leaves it out, and a reader of that export
        // (or Yjs once the named client arrives) integrates the rest.
      } else {
        uint64_t offset = localClock - head->clock();
        if (offset > 0 && !head->isGC()) {
          dropHeldStart(head, offset);
          offset = 0;
        }
        uint64_t missing = 0;
        if (getMissing(txn, head, missing)) {
          stack.push_back(headSlot);
          auto it = clientRefs.find(missing);
          if (it == clientRefs.end() || it->second.next == it->second.items.size()) {
            updateMissing(missing, store.getState(missing));
            addStackToRest();
          } else {
            headSlot = it->second.items[it->second.next++];
            continue;
          }
        } else {
          integrate(txn, headSlot->release(), offset);
        }
      }
    }
    if (!stack.empty()) {
      headSlot = stack.back();
      stack.pop_back();
    } else if (target && target->next < target->items.size()) {
      headSlot = target->items[target->next++];
    } else {
      target = nextTarget();
      if (!target) break;
      headSlot = target->items[target->next++];
    }
  }
  if (rest.empty()) return std::nullopt;
  Encoder e;
  e.writeVarUint(rest.size());
  for (auto it = rest.rbegin(); it != rest.rend(); ++it) writeStructs(e, it->second, it->first, 0);
  e.writeVarUint(0);
  return PendingStructs{std::move(missingSV), e.take()};
}

// Yjs readAndApplyDeleteSet: deletes what we hold, returns the rest as a
// deletions-only v1 update.
std::optional<Bytes> applyDeleteSet(TxnState& txn, const DeleteSet& ds) {
  DeleteSet unapplied;
  StructStore& store = txn.store();
  // In wire order, as Yjs applies them: the formatting cleanup depends on it.
  for (uint64_t client : ds.clientOrder) {
    const auto& ranges = ds.clients.at(client);
    uint64_t state = store.getState(client);
    size_t near = 0;
    // A range the transaction deleted already (an update's own deleted contents, say) changes
    // nothing: it is passed over while the transaction's ranges are in clock order. Those it adds
    // meanwhile go after the ones looked at.
    const std::vector<DeleteRange>* done = nullptr;
    size_t doneCount = 0;
    size_t doneAt = 0;
    if (auto it = txn.deleteSet.clients.find(client); it != txn.deleteSet.clients.end()) {
      done = &it->second;
      bool sorted =
          std::is_sorted(done->begin(), done->end(),
                         [](const DeleteRange& a, const DeleteRange& b) { return a.clock < b.clock; });
      doneCount = sorted ? done->size() : 0;
    }
    for (const DeleteRange& r : ranges) {
      uint64_t clock = r.clock;
      uint64_t clockEnd = r.clock + r.length;
      if (clock >= state) {
        unapplied.add(client, clock, clockEnd - clock);
        continue;
      }
      if (state < clockEnd) unapplied.add(client, state, clockEnd - state);
      while (doneAt < doneCount && (*done)[doneAt].clock + (*done)[doneAt].length <= clock) ++doneAt;
      if (doneAt < doneCount && (*done)[doneAt].clock <= clock &&
          std::min(clockEnd, state) <= (*done)[doneAt].clock + (*done)[doneAt].length)
        continue;
      auto& structs = store.structsOf(client);
      size_t index = structs.findIndexNear(near, clock);
      Item* s = structs[index];
      if (!s->deleted() && s->clock() < clock) {
        structs.insert(index + 1, splitItem(txn, s, clock - s->clock()));
        ++index;
      }
      while (index < structs.size()) {
        s = structs[index++];
        if (s->clock() >= clockEnd) break;
        if (s->deleted()) continue;
        if (clockEnd < s->end()) {
          structs.insert(index, splitItem(txn, s, clockEnd - s->clock()));
        }
        deleteItem(txn, s);
      }
      near = index - 1;
    }
  }
  if (unapplied.empty()) return std::nullopt;
  Encoder e;
  e.writeVarUint(0);
  unapplied.write(e);
  return e.take();
}

void applyDecoded(TxnState& txn, DecodedUpdate& update, StructOrder structOrder) {
  DocState& doc = txn.doc;
  auto rest = integrateStructs(txn, update, structOrder);
  bool retry = false;
  if (doc.pending) {
    for (const auto& [client, clock] : doc.pending->missing) {
      if (clock < doc.store.getState(client)) {
        retry = true;
        break;
      }
    }
    if (rest) {
      for (const auto& [client, clock] : rest->missing) {
        auto it = doc.pending->missing.find(client);
        if (it == doc.pending->missing.end() || it->second > clock) doc.pending->missing[client] = clock;
      }
      doc.pending->update = mergeDecodableUpdates({doc.pending->update, rest->update});
    }
  } else {
    doc.pending = std::move(rest);
  }
  auto dsRest = applyDeleteSet(txn, update.deleteSet);
  if (doc.pendingDs) {
    DecodedUpdate pendingDeletes = decodeUpdate(*doc.pendingDs, doc.strings, doc.store.pool);
    auto dsRest2 = applyDeleteSet(txn, pendingDeletes.deleteSet);
    if (dsRest && dsRest2) {
      doc.pendingDs = mergeDecodableUpdates({*dsRest, *dsRest2});
    } else {
      doc.pendingDs = dsRest ? std::move(dsRest) : std::move(dsRest2);
    }
  } else {
    doc.pendingDs = std::move(dsRest);
  }
  if (retry) {
    Bytes pendingUpdate = std::move(doc.pending->update);
    doc.pending.reset();
    DecodedUpdate again = decodeUpdate(pendingUpdate, doc.strings, doc.store.pool);
    applyDecoded(txn, again, structOrder);
  }
}

}  // namespace

bool integratesInOrder(const StructStore& store, DecodedUpdate& update) {
  std::vector<ClientStructs*> order;
  return inTurns(store, update, order);
}

DecodedUpdate decodeUpdate(std::span<const uint8_t> bytes, StringPool& strings, ItemPool& items) {
  Decoder d(bytes);
  DecodedUpdate update;
  SharedTexts texts;
  uint64_t clients = d.readCount();
  update.sections.reserve(clients);
  for (uint64_t c = 0; c < clients; ++c) {
    uint64_t count = d.readCount();
    uint64_t client = d.readVarUint();
    uint64_t clock = d.readVarUint();
    ClientStructs section{client, {}};
    section.structs.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
      auto s = readStruct(d, {client, clock}, strings, items, texts, update.selfContained);
      clock += s->length();
      section.structs.push_back(std::move(s));
    }
    update.sections.push_back(std::move(section));
  }
  update.deleteSet = DeleteSet::read(d);
  texts.place();
  return update;
}

void refuseUnreadableByYjs(const DecodedUpdate& update) {
  for (const ClientStructs& section : update.sections)
    for (const PooledItem& s : section.structs)
      if (s->content.docWithoutOptions())
        fail(ErrorCode::missingOptions, "sub-document with null or undefined options, which Yjs cannot read");
}

Result<void> applyUpdate(TxnState& txn, std::span<const uint8_t> bytes, UpdateSource source,
                         StructOrder structOrder) {
  DecodedUpdate update;
  try {
    update = decodeUpdate(bytes, txn.doc.strings, txn.store().pool);
    if (source == UpdateSource::elsewhere) refuseUnreadableByYjs(update);
  } catch (const DecodeError& e) {
    return e.error;
  }
  txn.local = false;
  txn.lastTouched = nullptr;
  applyDecoded(txn, update, structOrder);
  return {};
}

}  // namespace crdt
