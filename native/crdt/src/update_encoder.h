#pragma once

// Writing v1 updates (Yjs writeClientsStructs, writeStateAsUpdate) and the
// update-level merge and diff that pending content goes through.
#include <cstdint>
#include <span>
#include <vector>

#include "crdt/doc.h"
#include "store.h"

namespace crdt {

class Encoder;
struct DocState;
struct Item;

// One client section from `clock` on (the first struct may start before it).
void writeStructs(Encoder& e, const std::vector<Item*>& structs, uint64_t client, uint64_t clock);
// Every client whose state is ahead of `known`, highest client first.
void writeClientsStructs(Encoder& e, const StructStore& store, const StateMap& known);
// The document relative to `known`, whole delete set and pending content included.
Bytes encodeStateAsUpdate(const DocState& doc, const StateMap& known);

// Yjs mergeUpdates / diffUpdate on v1 updates whose decoding is known to succeed.
Bytes mergeDecodableUpdates(const std::vector<Bytes>& updates);
Bytes diffUpdate(std::span<const uint8_t> update, const StateMap& known);

}  // namespace crdt
