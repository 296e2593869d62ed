#pragma once

// What the start-up hooks keep for asynchronous results: the UI runtime's functions for posting to a
// port, native ports and persistent handles, its posting function and the number of attached runtimes.
// The synchronous path never uses any of it.

#include <cstdint>

#include "qenlib.h"

namespace qen::wire::host_hooks {

// The major version of the runtime's function table that this bridge reads.
inline constexpr std::int32_t kHostApiMajorVersion = 2;

// 0 when the table was read; -1 when its major version differs, leaving the stored functions alone.
std::intptr_t init_host_api(const BridgeHostApi* table);
void set_post_hook(BridgePostFunction post);
BridgeShutdownFunction attach_runtime();

BridgePostFunction post_hook();
int attached_runtimes();
// The runtime function of this name copied by init_host_api, or null.
void (*host_function(const char* name))();

}  // namespace qen::wire::host_hooks
