#pragma once

// Stack traces for fault reports. Once installed (by init_app), every exception thrown by the library's
// own code records the thrower's stack on its thread; the fault guard takes that record when the exception
// reaches it.

#include <string>

namespace qen::wire::fault_hook {

void install();

// The trace recorded on this thread for the exception object `thrown` (its most derived address), as
// text beginning with a line break, and clears the record. Empty when nothing was recorded for it. With
// a null `thrown` it takes whatever was recorded last.
std::string take_trace(const void* thrown);

}  // namespace qen::wire::fault_hook
