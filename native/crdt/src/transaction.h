#pragma once

// A write transaction's bookkeeping and its commit (GC, merging, the update).
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "crdt/doc.h"
#include "delete_set.h"
#include "doc_state.h"
#include "id.h"
#include "item.h"

namespace crdt {

// Clocks of some clients, sorted by client: a transaction's states before and after it. Most
// transactions add to one client, and a reused transaction keeps the storage.
class ClientClocks {
 public:
  using Entry = std::pair<uint64_t, uint64_t>;

  bool empty() const { return entries_.empty(); }
  size_t capacity() const { return entries_.capacity(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  // The client's clock; null when it has none here.
  const uint64_t* find(uint64_t client) const {
    auto it = lowerBound(client);
    return it != entries_.end() && it->first == client ? &it->second : nullptr;
  }
  void set(uint64_t client, uint64_t clock) {
    auto it = lowerBound(client);
    if (it != entries_.end() && it->first == client) {
      it->second = clock;
    } else {
      entries_.insert(it, {client, clock});
    }
  }
  // Adds a client past every one held.
  void append(uint64_t client, uint64_t clock) { entries_.emplace_back(client, clock); }
  void clear() { entries_.clear(); }
  void release() { std::vector<Entry>().swap(entries_); }

 private:
  std::vector<Entry>::const_iterator lowerBound(uint64_t client) const {
    return std::lower_bound(entries_.begin(), entries_.end(), client,
                            [](const Entry& e, uint64_t c) { return e.first < c; });
  }
  std::vector<Entry>::iterator lowerBound(uint64_t client) {
    return std::lower_bound(entries_.begin(), entries_.end(), client,
                            [](const Entry& e, uint64_t c) { return e.first < c; });
  }
  std::vector<Entry> entries_;
};

struct TxnState {
  explicit TxnState(DocState& d, Capture c) : doc(d), capture(c) {}
  TxnState(const TxnState&) = delete;
  TxnState& operator=(const TxnState&) = delete;

  DocState& doc;
  Capture capture;
  ClientClocks beforeState;  // only the clients whose structs this transaction adds
  ClientClocks afterState;   // the commit's: the same clients' states at its end
  DeleteSet deleteSet;
  // Whether the transaction deleted anything, rather than only received deleted content, which is
  // collected already: without that, the commit has nothing to collect.
  bool collects = false;
  std::vector<ID> mergeStructs;       // split or touched structs to try merging at commit
  std::vector<Branch*> changedTexts;  // texts a remote change reached (Yjs transaction.changed)
  bool local = true;
  // The struct that the last struct integrated from an update has on its right: a run typed
  // before one character shares it. Structs are freed only at commit, so it stays valid.
  Item* lastRight = nullptr;
  // The struct integrated last, which a run of typing continues; kept as lastRight is.
  Item* lastIntegrated = nullptr;

  // The branch an update being applied touched last: nothing adds markers while an update
  // integrates, so touching it again changes nothing. applyUpdate clears it before it starts.
  Branch* lastTouched = nullptr;

  // Makes this a fresh transaction again, keeping what its containers hold room for (up to a
  // bound): a document keeps its last one for its next write, which then allocates nothing for them.
  void reset();

  StructStore& store() { return doc.store; }
  ID nextId() { return {doc.clientId, doc.store.getState(doc.clientId)}; }
  // Remote changes move items under the markers; local ones keep them right.
  void touched(Branch* b) {
    if (local || b == lastTouched) return;
    lastTouched = b;
    b->clearMarkers();
    bool text = b->kind == BranchKind::text || b->kind == BranchKind::xmlText;
    if (text) textTouched(b);
  }
  // Clients not in beforeState are unchanged, so their state now is their state before.
  uint64_t clockBefore(uint64_t client) const {
    const uint64_t* before = beforeState.find(client);
    return before ? *before : doc.store.getState(client);
  }
  void willAdd(uint64_t client) {
    if (client == lastAdder_) return;
    lastAdder_ = client;
    if (!beforeState.find(client)) beforeState.set(client, doc.store.getState(client));
  }
  // Adds to the delete set, extending the client's last range when this one follows it: structs
  // integrate in clock order, and the commit sorts and merges the ranges anyway.
  void deleted(uint64_t client, uint64_t clock, uint64_t length) {
    if (client == deleter_ && !deleterRanges_->empty() &&
        deleterRanges_->back().clock + deleterRanges_->back().length == clock) {
      deleterRanges_->back().length += length;
    } else {
      addDeleted(client, clock, length);
    }
  }

 private:
  void textTouched(Branch* b);
  void addDeleted(uint64_t client, uint64_t clock, uint64_t length);
  // Ids are at most 53 bits, so this names no client.
  static constexpr uint64_t noClient = UINT64_MAX;
  uint64_t lastAdder_ = noClient;  // beforeState holds it
  uint64_t deleter_ = noClient;
  std::vector<DeleteRange>* deleterRanges_ = nullptr;  // deleteSet's ranges of deleter_
};

// Yjs cleanupYTextAfterTransaction: after a remote change to a text with
// format marks, `cleanup` (a new local transaction) deletes redundant marks.
void cleanupFormattingAfterRemote(TxnState& remote, TxnState& cleanup, const ClientClocks& after);

// Collects garbage, merges structs, renews a clashing client id, and returns
// the transaction's own v1 update when it was asked for.
Bytes commitTransaction(TxnState& txn);

}  // namespace crdt
