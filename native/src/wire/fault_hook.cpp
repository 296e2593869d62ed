#include "wire/fault_hook.h"

#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace qen::wire::fault_hook {
namespace {

constexpr int kMaxFrames = 48;

struct ThrowRecord {
  const void* thrown = nullptr;
  int depth = 0;
  void* frames[kMaxFrames] = {};
};

std::atomic<bool> installed{false};
thread_local ThrowRecord last_throw;

std::string format_trace(const ThrowRecord& record) {
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(record.frames, record.depth),
                                                       &std::free);
  std::string trace = "\nstack backtrace:";
  for (int i = 0; i < record.depth; ++i) {
    trace += "\n  ";
    trace += std::to_string(i);
    trace += ": ";
    trace += symbols ? symbols.get()[i] : "?";
  }
  return trace;
}

}  // namespace

void install() { installed.store(true, std::memory_order_relaxed); }

std::string take_trace(const void* thrown) {
  const ThrowRecord record = last_throw;
  last_throw = ThrowRecord{};
  if (record.depth == 0 || (thrown != nullptr && record.thrown != thrown)) return {};
  return format_trace(record);
}

}  // namespace qen::wire::fault_hook

// The linker routes every throw of the objects linked with -Wl,--wrap=__cxa_throw (the whole of qenlib)
// through here, so the stack is recorded where the fault happens, before unwinding discards it.
extern "C" {

[[noreturn]] void __real___cxa_throw(void* thrown, std::type_info* type, void (*destroy)(void*));

[[noreturn]] void __wrap___cxa_throw(void* thrown, std::type_info* type, void (*destroy)(void*)) {
  using namespace qen::wire::fault_hook;
  if (installed.load(std::memory_order_relaxed)) {
    ThrowRecord& record = last_throw;
    record.thrown = thrown;
    // The first frame is this function.
    void* frames[kMaxFrames + 1];
    const int depth = backtrace(frames, kMaxFrames + 1);
    record.depth = depth > 1 ? depth - 1 : 0;
    for (int i = 0; i < record.depth; ++i) record.frames[i] = frames[i + 1];
  }
  __real___cxa_throw(thrown, type, destroy);
}

}  // extern "C"
