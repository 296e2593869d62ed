#pragma once

// Control of the fake operations inside the fake library, looked up by name like the bridge entry points.

extern "C" {

// The name of the operation that ran last, "" when none has.
const char* fake_last_operation();
// Makes the operation of this name fault from now on: kind 1 throws std::runtime_error, kind 2 throws an
// int, which carries no text; 0 stops it.
void fake_fail_operation(const char* name, int kind);
}
