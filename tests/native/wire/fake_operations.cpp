// Fake operations for the bridge tests: every row of the interface definition, each recording that it ran
// and answering the sample value of its result type, so the tests can drive the real dispatcher and entry
// points through a loaded library.

#include "fake_operations.h"

#include <stdexcept>
#include <string>

#include "qen/api.h"
#include "qenlib.h"
#include "samples.h"
#include "wire/fault_hook.h"

namespace {

std::string last_operation;
std::string failing_operation;
int failing_kind = 0;

template <typename Result>
Result answer(const char* name) {
  last_operation = name;
  if (failing_kind != 0 && failing_operation == name) {
    if (failing_kind == 1) throw std::runtime_error("fake fault in " + last_operation);
    throw 7;
  }
  // Stands where the real init_app stands, so that traces follow it.
  if (last_operation == "init_app") qen::wire::fault_hook::install();
  return wire_test::sample<Result>();
}

}  // namespace

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace qen::api {

#define QEN_OP(id, name, result, arguments) \
  result name arguments { return answer<result>(#name); }
#include "qen_api.def"
#undef QEN_OP

}  // namespace qen::api

extern "C" {

QEN_EXPORT const char* fake_last_operation() { return last_operation.c_str(); }

QEN_EXPORT void fake_fail_operation(const char* name, int kind) {
  failing_operation = name;
  failing_kind = kind;
}
}
