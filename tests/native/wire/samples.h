/*
 * Chooses a fixed value by the exact result type at compile time, so that fake operations have an
 * answer to give and callers can predict it.
 */
#pragma once

// One fixed value per wire type word, for driving every operation's wire function.

#include <type_traits>

#include "qen/api_types.h"

namespace wire_test {

template <typename T>
T sample() {
  using namespace qen::api;
  // Only the matching branch is compiled for a given T. The final assertion depends on T, so it
  // stops the build only when a type without a sample is asked for.
  if constexpr (std::is_void_v<T>)
    return;
  else if constexpr (std::is_same_v<T, Text>)
    return "Hi";
  else if constexpr (std::is_same_v<T, OptText>)
    return Text("é");
  else if constexpr (std::is_same_v<T, Bytes> || std::is_same_v<T, OptBytes>)
    return Bytes{0, 7, 0xFF};
  else if constexpr (std::is_same_v<T, Bool>)
    return true;
  else if constexpr (std::is_same_v<T, U32>)
    return 7u;
  else if constexpr (std::is_same_v<T, F64>)
    return 1.5;
  else if constexpr (std::is_same_v<T, U32List>)
    return U32List{4, 0, 9};
  else if constexpr (std::is_same_v<T, TextList>)
    return TextList{"a", "bc"};
  else if constexpr (std::is_same_v<T, OptCardSchedule>)
    return CardSchedule{6, 2.5, 3, 1, 1.7e12};
  else
    static_assert(!sizeof(T), "no sample for this type");
}

}  // namespace wire_test
