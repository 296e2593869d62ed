#pragma once

// Writing v1 updates (Yjs writeClientsStructs, writeStateAsUpdate) and the
// update-level merge and diff that pending content goes through.
#include <cstdint>
#include <span>
#include <vector>

#include "crdt/doc.h"
#include "delete_set.h"
#include "store.h"

namespace crdt {

class Encoder;
struct DocState;
struct Item;

// One client section from `clock` on (the first struct may start before it);
// `deleted`, when given, gathers the deleted ranges of the structs written.
void writeStructs(Encoder& e, const StructList& structs, uint64_t client, uint64_t clock,
                  std::vector<DeleteRange>* deleted = nullptr);
void writeStructs(Encoder& e, const std::vector<Item*>& structs, uint64_t client, uint64_t clock,
                  std::vector<DeleteRange>* deleted = nullptr);
// The document relative to `known`, whole delete set and pending content included.
Bytes encodeStateAsUpdate(const DocState& doc, const StateMap& known);

// Yjs mergeUpdates / diffUpdate on v1 updates whose decoding is known to succeed.
Bytes mergeDecodableUpdates(const std::vector<Bytes>& updates);
Bytes diffUpdate(std::span<const uint8_t> update, const StateMap& known);

}  // namespace crdt
