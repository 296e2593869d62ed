#pragma once

// A write transaction's bookkeeping and its commit (GC, merging, the update).
#include <algorithm>
#include <vector>

#include "crdt/doc.h"
#include "delete_set.h"
#include "doc_state.h"
#include "id.h"
#include "item.h"

namespace crdt {

struct TxnState {
  explicit TxnState(DocState& d, Capture c) : doc(d), capture(c) {}

  DocState& doc;
  Capture capture;
  StateMap beforeState;  // only the clients whose structs this transaction adds
  DeleteSet deleteSet;
  std::vector<ID> mergeStructs;       // split or touched structs to try merging at commit
  std::vector<Branch*> changedTexts;  // texts a remote change reached (Yjs transaction.changed)
  bool local = true;
  // The struct that the last struct integrated from an update has on its right: a run typed
  // before one character shares it. Structs are freed only at commit, so it stays valid.
  Item* lastRight = nullptr;

  StructStore& store() { return doc.store; }
  ID nextId() { return {doc.clientId, doc.store.getState(doc.clientId)}; }
  // Remote changes move items under the markers; local ones keep them right.
  void touched(Branch* b) {
    if (local) return;
    b->clearMarkers();
    bool text = b->kind == BranchKind::text || b->kind == BranchKind::xmlText;
    if (text && (!b->item || (b->item->id.clock < clockBefore(b->item->id.client) && !b->item->deleted())) &&
        std::find(changedTexts.begin(), changedTexts.end(), b) == changedTexts.end())
      changedTexts.push_back(b);
  }
  // Clients not in beforeState are unchanged, so their state now is their state before.
  uint64_t clockBefore(uint64_t client) const {
    auto it = beforeState.find(client);
    return it == beforeState.end() ? doc.store.getState(client) : it->second;
  }
  void willAdd(uint64_t client) {
    if (!beforeState.count(client)) beforeState.emplace(client, doc.store.getState(client));
  }
};

// Yjs cleanupYTextAfterTransaction: after a remote change to a text with
// format marks, `cleanup` (a new local transaction) deletes redundant marks.
void cleanupFormattingAfterRemote(TxnState& remote, TxnState& cleanup, const StateMap& after);

// Collects garbage, merges structs, renews a clashing client id, and returns
// the transaction's own v1 update when it was asked for.
Bytes commitTransaction(TxnState& txn);

}  // namespace crdt
