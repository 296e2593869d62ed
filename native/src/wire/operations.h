#pragma once

// The operation names by function id, taken from the interface definition, and the build-time checks that
// the definition numbers its rows from 1, the first operations in the byte order of their names.

#include <cstdint>
#include <iterator>
#include <string_view>

namespace qen::wire {

struct OperationName {
  std::int32_t id;
  std::string_view name;
};

inline constexpr OperationName kOperationNames[] = {
#define QEN_OP(id, name, result, arguments) {id, #name},
#include "qen_api.def"
#undef QEN_OP
};

inline constexpr std::int32_t kOperationCount = std::size(kOperationNames);

// The interface's first operations, whose ids are their places in the byte order of their names; the ones
// added since follow them in the order they were added.
inline constexpr std::int32_t kSortedOperationCount = 89;

constexpr bool idsCountFromOne() {
  for (std::int32_t i = 0; i < kOperationCount; ++i) {
    if (kOperationNames[i].id != i + 1) return false;
  }
  return true;
}

// std::string_view compares chars as unsigned bytes, so '_' (0x5F) sorts before the letters and a name
// before its longer extensions.
constexpr bool namesAscendByBytes() {
  if (kOperationCount < kSortedOperationCount) return false;
  for (std::int32_t i = 1; i < kSortedOperationCount; ++i) {
    if (!(kOperationNames[i - 1].name < kOperationNames[i].name)) return false;
  }
  return true;
}

static_assert(idsCountFromOne(), "qen_api.def: function ids must run 1, 2, 3, ... down the rows");
static_assert(namesAscendByBytes(),
              "qen_api.def: the first 89 rows must be sorted by the bytes of their names");

}  // namespace qen::wire
