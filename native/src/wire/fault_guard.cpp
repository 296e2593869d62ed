/*
 * Turns a filled buffer into a BridgeResult, and a fault into an envelope of action byte and
 * length-prefixed message with its trace.
 */
#include "wire/fault_guard.h"

#include "wire/codec.h"
#include "wire/fault_hook.h"

namespace qen::wire {

BridgeResult to_result(ByteBuffer& envelope) {
  const auto [bytes, length] = envelope.take_exact();
  return BridgeResult{bytes, length};
}

BridgeResult fault_result(const char* text, const void* thrown) noexcept {
  try {
    std::string message = text != nullptr ? text : kFaultPlaceholder;
    message += fault_hook::take_trace(thrown);
    ByteBuffer envelope;
    WireWriter writer(envelope);
    writer.write_u8(kActionFault);
    writer.write_text(message);
    return to_result(envelope);
  } catch (...) {
    // Needs no allocation, so it works even when memory ran out above.
    return empty_result();
  }
}

BridgeResult empty_result() noexcept { return BridgeResult{new_bytes(0), 0}; }

}  // namespace qen::wire
