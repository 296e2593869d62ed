#pragma once

// The exported C entry points of qenlib, as the library defines them and the application's client looks
// them up by name. Buffers that cross them are owned as noted; release each only with the function named.

#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32)
#define QEN_EXPORT __declspec(dllexport)
#else
#define QEN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define QEN_NOEXCEPT noexcept
extern "C" {
#else
#define QEN_NOEXCEPT
#endif

// A result envelope in library memory, exactly `len` bytes. It belongs to the caller until passed to
// bridge_free_result. A length of 0 comes with a non-null pointer that owns nothing.
typedef struct BridgeResult {
  uint8_t* ptr;
  int32_t len;
} BridgeResult;

// The UI runtime's table of dynamically linked API functions, as bridge_init_host_api receives it:
// a version and the functions by name, ended by an entry whose name is null.
typedef struct BridgeHostApiEntry {
  const char* name;
  void (*function)(void);
} BridgeHostApiEntry;

typedef struct BridgeHostApi {
  int32_t major;
  int32_t minor;
  const BridgeHostApiEntry* functions;
} BridgeHostApi;

typedef bool (*BridgePostFunction)(int64_t port, void* message);
typedef void (*BridgeShutdownFunction)(void* ignored);

// Runs operation `func_id` (1 to 89) on the arguments in the first `data_len` bytes of the vector `ptr`
// of `vec_len` bytes, which the library takes over. Returns the result envelope. Any other id ends the
// process.
QEN_EXPORT BridgeResult bridge_dispatch_sync(int32_t func_id, uint8_t* ptr, int32_t vec_len,
                                             int32_t data_len) QEN_NOEXCEPT;
QEN_EXPORT void bridge_free_result(BridgeResult result) QEN_NOEXCEPT;
QEN_EXPORT int32_t bridge_content_hash(void) QEN_NOEXCEPT;

// Argument vectors: allocations of exactly their length, zero-filled.
QEN_EXPORT uint8_t* bridge_vec_u8_new(int32_t len) QEN_NOEXCEPT;
QEN_EXPORT uint8_t* bridge_vec_u8_resize(uint8_t* ptr, int32_t old_len, int32_t new_len) QEN_NOEXCEPT;
QEN_EXPORT void bridge_vec_u8_free(uint8_t* ptr, int32_t len) QEN_NOEXCEPT;

// Start-up hooks for asynchronous results, which this library never produces.
QEN_EXPORT intptr_t bridge_init_host_api(void* table) QEN_NOEXCEPT;
QEN_EXPORT void bridge_set_post_hook(BridgePostFunction post) QEN_NOEXCEPT;
QEN_EXPORT BridgeShutdownFunction bridge_shutdown_hook(void) QEN_NOEXCEPT;

// No operation is asynchronous: every call ends the process.
QEN_EXPORT void bridge_dispatch_async(int64_t port, int32_t func_id, uint8_t* ptr, int32_t vec_len,
                                      int32_t data_len) QEN_NOEXCEPT;
// No call ever waits for output from the application: releases the vector.
QEN_EXPORT void bridge_deliver_output(int32_t call_id, uint8_t* ptr, int32_t vec_len,
                                      int32_t data_len) QEN_NOEXCEPT;

#ifdef __cplusplus
}
#endif
