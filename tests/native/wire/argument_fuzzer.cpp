// libFuzzer target: the argument decoding of a few operations' signatures, driven through the same wire
// function the dispatcher uses. Input: a selector byte, a byte of spare vector length, then the message.
// What decodes must encode back to the same message.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>
#include <type_traits>

#include "qen/api.h"
#include "wire/wire_call.h"

namespace {

using namespace qen;
using namespace qen::wire;

// Stands in for an operation of this signature: keeps what was decoded.
template <typename Signature>
struct Probe;

template <typename Result, typename... Arguments>
struct Probe<Result(Arguments...)> {
  using Values = std::tuple<std::decay_t<Arguments>...>;
  static inline std::optional<Values> decoded;

  static Result run(Arguments... arguments) {
    decoded.emplace(arguments...);
    if constexpr (!std::is_void_v<Result>) return Result{};
  }

  static ByteBuffer encode(const Values& values) {
    ByteBuffer buffer;
    WireWriter writer(buffer);
    std::apply([&](const auto&... value) { (write_value(writer, value), ...); }, values);
    return buffer;
  }

  static Values decode(const ByteBuffer& message) {
    WireReader reader(message.data(), message.size());
    Values values{read_value<std::decay_t<Arguments>>(reader)...};
    if (reader.position() != message.size()) std::abort();
    return values;
  }

  static void check(const std::uint8_t* message, std::int32_t length, std::int32_t spare) {
    decoded.reset();
    std::uint8_t* vector = new_bytes(length + spare);
    if (length > 0) std::memcpy(vector, message, static_cast<std::size_t>(length));
    const BridgeResult result = wire_call<&run>(vector, length + spare, length);
    if (result.len < 1) std::abort();
    if (result.ptr[0] == kActionFault) {
      if (decoded) std::abort();  // the operation ran although decoding failed
      WireReader reader(result.ptr + 1, static_cast<std::size_t>(result.len - 1));
      reader.read_text();
      if (reader.position() != static_cast<std::size_t>(result.len - 1)) std::abort();
    } else {
      if (result.ptr[0] != kActionSuccess || !decoded) std::abort();
      const ByteBuffer again = encode(*decoded);
      if (again.size() != static_cast<std::size_t>(length)) std::abort();
      // Byte for byte, except that a bool byte other than 0 comes back as 1 (compared as bits: NaN too).
      for (std::int32_t i = 0; i < length; ++i) {
        if (again.data()[i] != message[i] && !(again.data()[i] == 1 && message[i] > 1)) std::abort();
      }
      const ByteBuffer third = encode(decode(again));
      if (third.size() != again.size()) std::abort();
      if (length > 0 && std::memcmp(third.data(), again.data(), again.size()) != 0) std::abort();
    }
    free_bytes(result.ptr, result.len);
  }
};

using Check = void (*)(const std::uint8_t*, std::int32_t, std::int32_t);

constexpr Check kChecks[] = {
    &Probe<decltype(api::sketch_remove_strokes)>::check,  // text, u32, list of u32, f64
    &Probe<decltype(api::card_add)>::check,               // four texts, f64
    &Probe<decltype(api::doc_import)>::check,             // text, bytes
    &Probe<decltype(api::set_favorite)>::check,           // text, bool, f64
    &Probe<decltype(api::sketch_move_page)>::check,       // text, u32, u32, f64
    &Probe<decltype(api::list_doc_ids)>::check,           // none
    &Probe<decltype(api::sketch_splice_strokes)>::check,  // text, u32, two lists of u32, list of texts, f64
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 1 << 20) return 0;
  const Check check = kChecks[data[0] % std::size(kChecks)];
  check(data + 2, static_cast<std::int32_t>(size - 2), data[1] % 4);
  return 0;
}
