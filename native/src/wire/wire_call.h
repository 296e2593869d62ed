#pragma once

// The wire function of one operation: take over the argument vector, decode the arguments in wire order,
// check that they end exactly at the data length, release the vector, run the operation and encode its
// result after action 0. Every step runs inside the fault guard.

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "qenlib.h"
#include "wire/bytes.h"
#include "wire/codec.h"
#include "wire/fault_guard.h"

namespace qen::wire {

using WireFunction = BridgeResult (*)(std::uint8_t* vector, std::int32_t vector_length,
                                      std::int32_t data_length) noexcept;

// The argument vector while the library holds it.
class ArgumentVector {
 public:
  ArgumentVector(std::uint8_t* bytes, std::int32_t length);
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;
  ~ArgumentVector() { release(); }

  const std::uint8_t* data() const { return bytes_; }
  std::size_t size() const { return static_cast<std::size_t>(length_); }
  void release();

 private:
  std::uint8_t* bytes_;
  std::int32_t length_;
};

// Faults unless the arguments ended exactly at the data length.
void check_data_length(std::size_t position, std::int32_t data_length);

template <typename Result, typename... Arguments>
BridgeResult decode_and_run(Result (*operation)(Arguments...), std::uint8_t* vector,
                            std::int32_t vector_length, std::int32_t data_length) {
  ArgumentVector arguments(vector, vector_length);
  WireReader reader(arguments.data(), arguments.size());
  // Braced initialisation evaluates its elements left to right: the wire order.
  std::tuple<std::decay_t<Arguments>...> values{read_value<std::decay_t<Arguments>>(reader)...};
  check_data_length(reader.position(), data_length);
  arguments.release();

  ByteBuffer envelope;
  WireWriter writer(envelope);
  writer.write_u8(kActionSuccess);
  if constexpr (std::is_void_v<Result>) {
    std::apply(operation, values);
  } else {
    write_value(writer, std::apply(operation, values));
  }
  return to_result(envelope);
}

template <auto Operation>
BridgeResult wire_call(std::uint8_t* vector, std::int32_t vector_length, std::int32_t data_length) noexcept {
  return run_guarded([&] { return decode_and_run(Operation, vector, vector_length, data_length); });
}

}  // namespace qen::wire
