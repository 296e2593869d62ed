/*
 * Commits a write transaction: commitTransaction sorts the delete set, records the clients' new
 * clocks, collects deleted contents, merges neighbouring structs and encodes the update from the
 * store as it then stands. The clocks in beforeState tell which structs were added, and the delete
 * set steers the collecting and part of the merging. A remote change to a formatted text opens a
 * second, local transaction, committed last by recursion. The TxnState methods here note touched
 * texts and deletions while edits run, and empty the bookkeeping for reuse.
 */
#include "transaction.h"

#include <algorithm>
#include <random>

#include "item.h"
#include "lib0_encoding.h"
#include "update_encoder.h"

namespace crdt {

namespace {

// A missing client reads as 0, though in beforeState it may merely be unchanged; the results are
// used only for clients that the after state lists.
uint64_t clockIn(const ClientClocks& clocks, uint64_t client) {
  const uint64_t* clock = clocks.find(client);
  return clock ? *clock : 0;
}

void tryGcDeleteSet(const DeleteSet& ds, StructStore& store) {
  for (const auto& [client, ranges] : ds.clients) {
    auto& structs = store.structsOf(client);
    // No index to start from yet: the first range is looked up where the transaction's edits left
    // the list's search.
    size_t near = structs.size();
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
      uint64_t end = r->clock + r->length;
      near = structs.findIndexNear(near, r->clock);
      // A range of clock 10 and length 5 ends at 15: structs starting at 10 and 13 are visited,
      // one starting at 15 stops the walk.
      for (size_t si = near; si < structs.size(); ++si) {
        Item* s = structs[si];
        if (s->clock() >= end) break;
        // Deleted contents are collected already.
        if (!s->isGC() && s->deleted() && s->content.ref != ContentRef::deleted) gcItem(store, s, false);
      }
    }
  }
}

// Ranges of structs the transaction added (past a client's clock in `before`, when `after` has it
// further on) are left out: the pass over those structs tries every neighbour they would. Merges do
// not depend on their order.
void tryMergeDeleteSet(const DeleteSet& ds, StructStore& store, const ClientClocks& before,
                       const ClientClocks& after) {
  for (const auto& [client, ranges] : ds.clients) {
    auto& structs = store.structsOf(client);
    size_t near = structs.size();  // none yet, as in tryGcDeleteSet
    const uint64_t* added = after.find(client);
    uint64_t from = clockIn(before, client);
    // With nothing added no range is skipped; when the state went from 40 to 50, ranges from 40 on
    // are.
    uint64_t covered = !added || *added == from ? UINT64_MAX : from;
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
      if (r->clock >= covered) continue;
      near = structs.findIndexNear(near, r->clock + r->length - 1);
      // Starts one struct right of the range, which may merge into the range's last one, unless
      // the list ends there.
      int64_t si = static_cast<int64_t>(std::min(structs.size() - 1, 1 + near));
      // Each step passes the struct tried and those merged: from index 6 with two merged, on to 3.
      // The index is signed because it reaches -1 when struct 1 merges into struct 0.
      while (si > 0 && structs[static_cast<size_t>(si)]->clock() >= r->clock) {
        si -= 1 + static_cast<int64_t>(store.tryToMergeWithLefts(structs, static_cast<size_t>(si)));
      }
    }
  }
}

Bytes ownUpdate(TxnState& txn, const ClientClocks& after) {
  if (txn.capture != Capture::update) return {};
  std::vector<std::pair<uint64_t, uint64_t>> sections;
  for (const auto& [client, clock] : after) {
    uint64_t before = clockIn(txn.beforeState, client);
    if (before != clock) sections.emplace_back(client, before);
  }
  // Deletions alone still make an update, with zero sections.
  if (sections.empty() && txn.deleteSet.empty()) return {};
  std::sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  Encoder e;
  e.writeVarUint(sections.size());
  for (const auto& [client, clock] : sections) writeStructs(e, txn.store().clients.at(client), client, clock);
  txn.deleteSet.write(e);
  return e.take();
}

}  // namespace

void TxnState::textTouched(Branch* b) {
  // Takes root texts and live ones that existed before the transaction: with a clock before of 40,
  // a text whose item is at 45 is new and left out.
  if ((!b->item || (b->item->clock() < clockBefore(b->item->client()) && !b->item->deleted())) &&
      std::find(changedTexts.begin(), changedTexts.end(), b) == changedTexts.end())
    changedTexts.push_back(b);
}

void TxnState::addDeleted(uint64_t client, uint64_t clock, uint64_t length) {
  if (client != deleter_) {
    deleter_ = client;
    deleterRanges_ = &deleteSet.rangesOf(client);
  }
  std::vector<DeleteRange>& ranges = *deleterRanges_;
  // Checked again here because a client returned to may have a last range that this one continues:
  // {10, 3} followed by clock 13, length 2 becomes {10, 5}.
  if (!ranges.empty() && ranges.back().clock + ranges.back().length == clock) {
    ranges.back().length += length;
  } else {
    ranges.push_back({clock, length});
  }
}

namespace {
// A vector that grew past this (a large update's bookkeeping) gives its room back on reset.
constexpr size_t keptCapacity = 64;

template <class T>
void clearKeepingLittle(std::vector<T>& v) {
  if (v.capacity() > keptCapacity) {
    // clear() would keep the capacity; the swap frees it.
    std::vector<T>().swap(v);
  } else {
    v.clear();
  }
}

void clearKeepingLittle(ClientClocks& clocks) {
  if (clocks.capacity() > keptCapacity) {
    clocks.release();
  } else {
    clocks.clear();
  }
}
}  // namespace

void TxnState::reset() {
  capture = Capture::none;
  clearKeepingLittle(beforeState);
  clearKeepingLittle(afterState);
  deleteSet.clear();
  collects = false;
  clearKeepingLittle(mergeStructs);
  clearKeepingLittle(changedTexts);
  local = true;
  lastRight = nullptr;
  lastIntegrated = nullptr;
  lastTouched = nullptr;
  // Left set, this would make willAdd return early and leave the client out of beforeState.
  lastAdder_ = noClient;
  deleter_ = noClient;
  deleterRanges_ = nullptr;
}

ClientId generateClientId() {
  static std::mt19937 rng{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>{}(rng);
}

Bytes commitTransaction(TxnState& txn) {
  DocState& doc = txn.doc;
  StructStore& store = doc.store;
  DeleteSet& ds = txn.deleteSet;
  ds.sortAndMerge();
  if (!txn.beforeState.empty() || !ds.empty()) ++doc.changes;
  ClientClocks& after = txn.afterState;
  // beforeState is sorted by client, which append relies on.
  for (const auto& [client, clock] : txn.beforeState) after.append(client, store.getState(client));
  std::unique_ptr<TxnState> cleanup;
  bool formatted = std::any_of(txn.changedTexts.begin(), txn.changedTexts.end(), [](const Branch* b) {
    return b->hasFormatting && (!b->item || !b->item->deleted());
  });
  if (!txn.local && formatted) {
    // The new transaction is local, so its own commit opens no further cleanup.
    cleanup = std::make_unique<TxnState>(doc, txn.capture);
    cleanupFormattingAfterRemote(txn, *cleanup, after);
  }
  if (doc.gc && txn.collects) tryGcDeleteSet(ds, store);
  tryMergeDeleteSet(ds, store, txn.beforeState, after);
  for (const auto& [client, clock] : after) {
    uint64_t before = clockIn(txn.beforeState, client);
    // Skipping unchanged clients also keeps `before` below the state, as findIndex requires.
    if (before == clock) continue;
    auto& structs = store.structsOf(client);
    store.mergeFrom(structs, std::max<size_t>(StructStore::findIndex(structs, before), 1));
  }
  for (auto it = txn.mergeStructs.rbegin(); it != txn.mergeStructs.rend(); ++it) {
    auto& structs = store.structsOf(it->client);
    size_t pos = StructStore::findIndex(structs, it->clock);
    // More than one merge means the struct at `pos` went into its left neighbour too, so nothing
    // remains to try.
    if (pos + 1 < structs.size() && store.tryToMergeWithLefts(structs, pos + 1) > 1) continue;
    if (pos > 0) store.tryToMergeWithLefts(structs, pos);
  }
  // A remote change that moved our own clock means another peer uses our id.
  if (!txn.local && store.getState(doc.clientId) != txn.clockBefore(doc.clientId))
    doc.clientId = generateClientId();
  // Written before the cleanup commits, since that commit changes the same store.
  Bytes update = ownUpdate(txn, after);
  if (!cleanup) return update;
  // Yjs sends the cleanup as an update of its own; one buffer carries both here.
  Bytes cleanupUpdate = commitTransaction(*cleanup);
  if (update.empty()) return cleanupUpdate;
  if (cleanupUpdate.empty()) return update;
  return mergeDecodableUpdates({update, cleanupUpdate});
}

}  // namespace crdt
