// A stand-in for qenlib that answers every call with a scripted result
// envelope and records what the client did: the start-up calls in order,
// the last dispatch (function id, vector length, data length, argument
// bytes), vector growth and result frees. Built twice: as itself and, with
// QEN_HASH_OFFSET, as a library from another interface definition.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qen_content_hash.h"
#include "qenlib.h"

#ifndef QEN_HASH_OFFSET
#define QEN_HASH_OFFSET 0
#endif

namespace {
std::vector<uint8_t> reply{0};
std::vector<uint8_t> lastArguments;
int32_t lastCall[3] = {0, 0, 0};
int32_t frees = 0;
std::string events;
std::string resizes;

void note(const std::string& event) { events += (events.empty() ? "" : ",") + event; }
void shutdown(void*) {}
}  // namespace

extern "C" {

QEN_EXPORT int32_t bridge_content_hash() noexcept {
  return int32_t(uint32_t(qen::kContentHash) + QEN_HASH_OFFSET);
}

QEN_EXPORT uint8_t* bridge_vec_u8_new(int32_t len) noexcept {
  return static_cast<uint8_t*>(std::calloc(size_t(len), 1));
}

QEN_EXPORT uint8_t* bridge_vec_u8_resize(uint8_t* ptr, int32_t old_len, int32_t new_len) noexcept {
  resizes += std::to_string(old_len) + ">" + std::to_string(new_len) + " ";
  auto* grown = static_cast<uint8_t*>(std::realloc(ptr, size_t(new_len)));
  if (new_len > old_len) std::memset(grown + old_len, 0, size_t(new_len - old_len));
  return grown;
}

QEN_EXPORT BridgeResult bridge_dispatch_sync(int32_t func_id, uint8_t* ptr, int32_t vec_len,
                                             int32_t data_len) noexcept {
  note("dispatch " + std::to_string(func_id));
  lastCall[0] = func_id;
  lastCall[1] = vec_len;
  lastCall[2] = data_len;
  lastArguments.assign(ptr, ptr + data_len);
  std::free(ptr);
  auto* out = static_cast<uint8_t*>(std::malloc(reply.size() + 1));
  std::memcpy(out, reply.data(), reply.size());
  return BridgeResult{out, int32_t(reply.size())};
}

QEN_EXPORT void bridge_free_result(BridgeResult result) noexcept {
  ++frees;
  std::free(result.ptr);
}

QEN_EXPORT intptr_t bridge_init_host_api(void*) noexcept {
  note("init_host_api");
  return 0;
}

QEN_EXPORT void bridge_set_post_hook(BridgePostFunction) noexcept { note("set_post_hook"); }

QEN_EXPORT BridgeShutdownFunction bridge_shutdown_hook() noexcept {
  note("shutdown_hook");
  return &shutdown;
}

// Control and records, for the tests.
QEN_EXPORT void script_reply(const uint8_t* bytes, int32_t len) { reply.assign(bytes, bytes + len); }
QEN_EXPORT const char* script_events() { return events.c_str(); }
QEN_EXPORT const char* script_resizes() { return resizes.c_str(); }
QEN_EXPORT const int32_t* script_last_call() { return lastCall; }
QEN_EXPORT const uint8_t* script_last_arguments(int32_t* len) {
  *len = int32_t(lastArguments.size());
  return lastArguments.data();
}
QEN_EXPORT int32_t script_frees() { return frees; }
QEN_EXPORT void script_forget() {
  events.clear();
  resizes.clear();
  reply = {0};
}
}
