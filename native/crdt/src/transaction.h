#pragma once

// A write transaction's bookkeeping and its commit (GC, merging, the update).
#include <vector>

#include "crdt/doc.h"
#include "delete_set.h"
#include "doc_state.h"
#include "id.h"

namespace crdt {

struct TxnState {
  explicit TxnState(DocState& d, Capture c) : doc(d), capture(c), beforeState(d.store.stateVector()) {}

  DocState& doc;
  Capture capture;
  StateMap beforeState;
  DeleteSet deleteSet;
  std::vector<ID> mergeStructs;  // split or touched structs to try merging at commit
  bool local = true;

  StructStore& store() { return doc.store; }
  ID nextId() { return {doc.clientId, doc.store.getState(doc.clientId)}; }
  // Remote changes move items under the markers; local ones keep them right.
  void touched(Branch* b) {
    if (!local) b->clearMarkers();
  }
};

// Collects garbage, merges structs, renews a clashing client id, and returns
// the transaction's own v1 update when it was asked for.
Bytes commitTransaction(TxnState& txn);

}  // namespace crdt
