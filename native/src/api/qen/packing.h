#pragma once

// What the packed results of the operations are made of: 4-byte little-endian numbers, and texts as
// their byte length and their bytes.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "qen/api_types.h"

namespace qen::api::packing {

inline void append_u32(Bytes& out, std::size_t value) {
  if (value > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a row too long to pack");
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void put_u32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void append_text(Bytes& out, std::string_view text) {
  append_u32(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace qen::api::packing
