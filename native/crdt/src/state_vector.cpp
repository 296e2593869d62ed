/*
 * Writes and reads the map from client to next clock as a counted list of varUint pairs.
 */
#include "state_vector.h"

#include <algorithm>

#include "lib0_encoding.h"

namespace crdt {

std::vector<uint8_t> encodeStateVector(const StateMap& sv) {
  std::vector<std::pair<uint64_t, uint64_t>> entries(sv.begin(), sv.end());
  // Sorting makes the bytes independent of the map's iteration order.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  Encoder e;
  e.writeVarUint(entries.size());
  for (const auto& [client, clock] : entries) {
    e.writeVarUint(client);
    e.writeVarUint(clock);
  }
  return e.take();
}

StateMap decodeStateVector(std::span<const uint8_t> bytes) {
  Decoder d(bytes);
  StateMap sv;
  uint64_t n = d.readCount();
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t client = d.readVarUint();
    // Pairs are accepted in any order, and a repeated client keeps its last clock.
    sv[client] = d.readVarUint();
  }
  return sv;
}

}  // namespace crdt
