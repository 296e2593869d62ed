// init_app is the one operation that belongs to the bridge: its set-up of fault reporting. The application
// calls it once, right after loading the library.

#include "qen/api.h"
#include "wire/fault_hook.h"

void qen::api::init_app() { qen::wire::fault_hook::install(); }
