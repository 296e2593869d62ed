#pragma once

// One root map of a whole update, read from its structs without integrating
// them: what a new document of that update holds there, for far less work
// than applying it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crdt/any.h"

namespace crdt {

struct UpdateMap {
  // The live entries with plain values (binary content as bytes), keys in
  // the order the structs bring them; a key holding a nested type is left out.
  std::vector<std::pair<std::string, Any>> entries;
  // As Doc::encodeStateVector gives it once the update is applied.
  std::vector<uint8_t> stateVector;
};

// Empty when the update does not read or would leave anything pending, when a
// root of `emptyRoots` holds any struct (its order needs the integration), or
// when a key's values are past what the read orders (one with a right origin,
// two of one client written over the same one, a live one of other content
// than plain, binary, a map, array or text or deleted, more values than the
// update's size allows): the caller applies the update then.
std::optional<UpdateMap> readUpdateMap(std::span<const uint8_t> update, std::string_view mapName,
                                       std::span<const std::string_view> emptyRoots);

}  // namespace crdt
