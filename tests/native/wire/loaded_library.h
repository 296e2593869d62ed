/*
 * Opens a library at run time and turns symbol names into typed function pointers. The
 * declarations in qenlib.h supply only the types, through decltype, so a test needs no link to the
 * library itself. The pointers in EntryPoints are borrowed: they are valid only while the
 * LoadedLibrary they came from is alive.
 */
#pragma once

// A shared library opened with dlopen, and its bridge entry points looked up by name, as the application
// opens qenlib.

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "qenlib.h"

namespace wire_test {

class LoadedLibrary {
 public:
  // RTLD_NOW makes unresolved functions fail here and not at their first call. When this
  // constructor throws, the destructor does not run, so dlclose never gets a null handle.
  explicit LoadedLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  }
  // A copy would close the same handle a second time.
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary() { dlclose(handle_); }

  // Function is a function type, not a pointer type, such as decltype(bridge_free_result); the
  // result is a pointer to it.
  template <typename Function>
  Function* symbol(const char* name) const {
    void* found = dlsym(handle_, name);
    if (found == nullptr) throw std::runtime_error(std::string("no symbol ") + name);
    return reinterpret_cast<Function*>(found);
  }

 private:
  void* handle_;
};

struct EntryPoints {
  explicit EntryPoints(const LoadedLibrary& library)
      : free_result(library.symbol<decltype(bridge_free_result)>("bridge_free_result")),
        content_hash(library.symbol<decltype(bridge_content_hash)>("bridge_content_hash")),
        vec_new(library.symbol<decltype(bridge_vec_u8_new)>("bridge_vec_u8_new")),
        vec_resize(library.symbol<decltype(bridge_vec_u8_resize)>("bridge_vec_u8_resize")),
        vec_free(library.symbol<decltype(bridge_vec_u8_free)>("bridge_vec_u8_free")),
        init_host_api(library.symbol<decltype(bridge_init_host_api)>("bridge_init_host_api")),
        set_post_hook(library.symbol<decltype(bridge_set_post_hook)>("bridge_set_post_hook")),
        shutdown_hook(library.symbol<decltype(bridge_shutdown_hook)>("bridge_shutdown_hook")),
        deliver_output(library.symbol<decltype(bridge_deliver_output)>("bridge_deliver_output")) {}

  decltype(&bridge_free_result) free_result;
  decltype(&bridge_content_hash) content_hash;
  decltype(&bridge_vec_u8_new) vec_new;
  decltype(&bridge_vec_u8_resize) vec_resize;
  decltype(&bridge_vec_u8_free) vec_free;
  decltype(&bridge_init_host_api) init_host_api;
  decltype(&bridge_set_post_hook) set_post_hook;
  decltype(&bridge_shutdown_hook) shutdown_hook;
  decltype(&bridge_deliver_output) deliver_output;
};

// The names of the dynamic symbols that a shared library file defines.
std::vector<std::string> exported_symbols(const char* path);

}  // namespace wire_test
