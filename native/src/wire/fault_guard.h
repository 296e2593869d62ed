#pragma once

// The fault guard around every operation: a C++ exception that escapes the operation, its argument
// decoding or its result encoding becomes a fault result (action 3 with the fault message) instead of
// crossing the entry point.

#include <exception>
#include <utility>

#include "qenlib.h"
#include "wire/bytes.h"

namespace qen::wire {

inline constexpr std::uint8_t kActionSuccess = 0;
inline constexpr std::uint8_t kActionFault = 3;

// The message for a fault without a text of its own.
inline constexpr const char* kFaultPlaceholder = "fault without a message";

// Hands the envelope over as a BridgeResult of exactly its bytes.
BridgeResult to_result(ByteBuffer& envelope);

// Action 3 with `text` (or the placeholder when null) followed by the trace recorded for `thrown`. A fault
// while building it gives the empty result.
BridgeResult fault_result(const char* text, const void* thrown) noexcept;

// A result of length 0 with a pointer that owns nothing.
BridgeResult empty_result() noexcept;

template <typename Body>
BridgeResult run_guarded(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& fault) {
    return fault_result(fault.what(), dynamic_cast<const void*>(&fault));
  } catch (...) {
    return fault_result(nullptr, nullptr);
  }
}

}  // namespace qen::wire
