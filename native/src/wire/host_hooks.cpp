/*
 * Keeps a posting function, a count of attached runtimes and the table functions named in the list
 * below, in process-wide atomics. init_host_api fills the function slots, attach_runtime raises
 * the count and hands out the callback that lowers it, and the getters read what was stored last.
 */
#include "wire/host_hooks.h"

#include <atomic>
#include <cstring>
#include <iterator>

namespace qen::wire::host_hooks {
namespace {

using HostFunction = void (*)();

// The runtime functions asynchronous results would need.
constexpr const char* kWantedFunctions[] = {
    "post_message",          "new_native_port",          "close_native_port",
    "new_persistent_handle", "delete_persistent_handle",
};

std::atomic<HostFunction> copied[std::size(kWantedFunctions)];

bool post_nothing(std::int64_t, void*) { return true; }

// Starts at the no-op rather than null, so post_hook returns a callable function even before
// set_post_hook has run.
std::atomic<BridgePostFunction> post{&post_nothing};
std::atomic<int> attached{0};

void detach_runtime(void*) {
  // fetch_sub returns the count before the subtraction, so only the detach that takes it from 1 to
  // 0 puts the no-op back.
  if (attached.fetch_sub(1) == 1) post.store(&post_nothing);
}

int wanted_index(const char* name) {
  for (std::size_t i = 0; i < std::size(kWantedFunctions); ++i) {
    if (std::strcmp(kWantedFunctions[i], name) == 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::intptr_t init_host_api(const BridgeHostApi* table) {
  if (table->major != kHostApiMajorVersion) return -1;
  // The table ends at an entry with a null name, and a null functions pointer counts as empty. A
  // slot whose name is not in the table keeps its former value.
  for (const BridgeHostApiEntry* entry = table->functions; entry != nullptr && entry->name != nullptr;
       ++entry) {
    const int index = wanted_index(entry->name);
    if (index >= 0) copied[index].store(entry->function);
  }
  return 0;
}

void set_post_hook(BridgePostFunction function) { post.store(function); }

BridgeShutdownFunction attach_runtime() {
  attached.fetch_add(1);
  return &detach_runtime;
}

BridgePostFunction post_hook() { return post.load(); }

int attached_runtimes() { return attached.load(); }

HostFunction host_function(const char* name) {
  const int index = wanted_index(name);
  return index >= 0 ? copied[index].load() : nullptr;
}

}  // namespace qen::wire::host_hooks
