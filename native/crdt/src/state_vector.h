#pragma once

// v1 state vectors: varUint n, then (client, next clock) pairs, clients descending.
#include <cstdint>
#include <span>
#include <vector>

#include "store.h"

namespace crdt {

std::vector<uint8_t> encodeStateVector(const StateMap& sv);
// Throws DecodeError on malformed input.
StateMap decodeStateVector(std::span<const uint8_t> bytes);

}  // namespace crdt
