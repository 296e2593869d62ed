#pragma once

#include <cstdint>

namespace crdt {

// A struct's identity: the writing client and its clock (both at most 53 bits).
struct ID {
  uint64_t client = 0;
  uint64_t clock = 0;
  bool operator==(const ID&) const = default;
};

}  // namespace crdt
