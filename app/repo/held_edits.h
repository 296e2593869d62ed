#pragma once
// Edits that open document screens hold but have not handed to the
// repository yet: text in a save pause, items, a title being edited.
#include "base/observable.h"

namespace Repo {

// Told at the start of flushSync, before the local store is saved for the
// program's end. Every open document screen listens for as long as it is
// open and hands the repository, before it returns, what it holds.
inline Notifier writeHeldEdits;

}  // namespace Repo
