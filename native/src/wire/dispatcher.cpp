// The dispatcher: function id to wire function, one per row of the interface definition.

#include <cstdio>
#include <cstdlib>

#include "qen/api.h"
#include "qenlib.h"
#include "wire/operations.h"
#include "wire/wire_call.h"

namespace qen::wire {
namespace {

constexpr WireFunction kWireFunctions[] = {
#define QEN_OP(id, name, result, arguments) &wire_call<&api::name>,
#include "qen_api.def"
#undef QEN_OP
};

static_assert(std::size(kWireFunctions) == kOperationCount);

// Outside the guard: the process ends, and the vector is not released.
[[noreturn]] void no_such_operation(const char* kind, std::int32_t func_id) {
  std::fprintf(stderr, "qenlib: no %soperation has function id %d\n", kind, func_id);
  std::abort();
}

}  // namespace
}  // namespace qen::wire

extern "C" {

BridgeResult bridge_dispatch_sync(int32_t func_id, uint8_t* ptr, int32_t vec_len, int32_t data_len) noexcept {
  using namespace qen::wire;
  if (func_id < 1 || func_id > kOperationCount) no_such_operation("", func_id);
  return kWireFunctions[func_id - 1](ptr, vec_len, data_len);
}

void bridge_dispatch_async(int64_t, int32_t func_id, uint8_t*, int32_t, int32_t) noexcept {
  qen::wire::no_such_operation("asynchronous ", func_id);
}

}  // extern "C"
