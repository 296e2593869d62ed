#pragma once
// Edits that open document screens hold but have not handed to the
// repository yet: text in a save pause, items, a title being edited.
#include "base/observable.h"

namespace Repo {

// Told at the start of flushSync, before the local store is saved for the
// program's end, and before each local save. Every open document screen
// listens for as long as it is open and hands the repository, before it
// returns, what it holds.
inline Notifier writeHeldEdits;

// A screen now holds an edit in its own pause: the local save comes at the
// latest its longest wait after it and takes the edit along, so that steady
// typing is saved while it goes on.
void noteHeldEdit();

}  // namespace Repo
