#pragma once
// The program's end as closing its window runs it, for the restarts of tests.
#include "platform/app_env_io.h"

// The going-away callbacks run, as at the window's close: the repository takes the open screens' held
// edits and writes every document and the settings. Then the lifecycle is a new process's, which the
// repository's next start hooks again.
inline void endProgram() {
  AppEnv::_didChangeState(AppLifecycle::detached);
  AppEnv::resetForTests();
}
