#pragma once

// Reading v1 updates and integrating them (Yjs readUpdate, integrateStructs,
// readAndApplyDeleteSet), pending structs and deletions included.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "crdt/error.h"
#include "delete_set.h"
#include "item.h"
#include "store.h"

namespace crdt {

class StringPool;
struct TxnState;

struct ClientStructs {
  uint64_t client;
  std::vector<PooledItem> structs;
};

// An update as read, in wire order, checked but not integrated.
struct DecodedUpdate {
  std::vector<ClientStructs> sections;
  DeleteSet deleteSet;
  // No struct is a Skip or refers to another client's structs.
  bool selfContained = true;
};

// Throws DecodeError for a malformed, truncated or impossible update.
// Its structs come from `items`, which must outlive the result.
DecodedUpdate decodeUpdate(std::span<const uint8_t> bytes, StringPool& strings, ItemPool& items);

// Whether the structs of `update` integrate into `store` as they come, highest client first, with
// none waiting: each client in one section that starts at the clock the store holds, no Skip
// struct, and every reference to a clock held by the struct's turn.
bool integratesInOrder(const StructStore& store, DecodedUpdate& update);

// How applyUpdate takes an update's structs: as they come when integratesInOrder says they can,
// or always through Yjs's search for missing structs. The document is the same either way.
enum class StructOrder : uint8_t { asTheyCome, searched };

// Throws DecodeError when the update holds what Yjs cannot read: a sub-document without options, on
// which it throws part way through integrating the update.
void refuseUnreadableByYjs(const DecodedUpdate& update);

// Where an update comes from: elsewhere (a peer, a merge, an import), refused whole when Yjs cannot
// read it; or the document's own stored state, which an earlier version may have kept such content in.
enum class UpdateSource : uint8_t { elsewhere, ownState };

// Decodes the whole update first; integrates only when it is sound.
Result<void> applyUpdate(TxnState& txn, std::span<const uint8_t> bytes, UpdateSource source,
                         StructOrder structOrder = StructOrder::asTheyCome);

}  // namespace crdt
