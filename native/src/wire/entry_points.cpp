// The exported C entry points of qenlib other than the dispatcher (dispatcher.cpp). None of them runs
// inside the fault guard: a fault here cannot cross the entry point and ends the process.

#include "qen_content_hash.h"
#include "qenlib.h"
#include "wire/bytes.h"
#include "wire/host_hooks.h"

using namespace qen::wire;

extern "C" {

void bridge_free_result(BridgeResult result) noexcept { free_bytes(result.ptr, result.len); }

int32_t bridge_content_hash(void) noexcept { return qen::kContentHash; }

uint8_t* bridge_vec_u8_new(int32_t len) noexcept { return new_bytes(len); }

uint8_t* bridge_vec_u8_resize(uint8_t* ptr, int32_t old_len, int32_t new_len) noexcept {
  return resize_bytes(ptr, old_len, new_len);
}

void bridge_vec_u8_free(uint8_t* ptr, int32_t len) noexcept { free_bytes(ptr, len); }

intptr_t bridge_init_host_api(void* table) noexcept {
  return host_hooks::init_host_api(static_cast<const BridgeHostApi*>(table));
}

void bridge_set_post_hook(BridgePostFunction post) noexcept { host_hooks::set_post_hook(post); }

BridgeShutdownFunction bridge_shutdown_hook(void) noexcept { return host_hooks::attach_runtime(); }

void bridge_deliver_output(int32_t, uint8_t* ptr, int32_t vec_len, int32_t) noexcept {
  free_bytes(ptr, vec_len);
}

}  // extern "C"
