#pragma once
// Start-up order: the home's first tiles go before the work they need not
// wait for (the cover pass, the reminder scan).
#include "base/observable.h"

namespace Repo {

// The home has painted its first tiles, or has none to show, or the wait ran
// out (kTilesWaitMs after ready, or after the home last worked on its
// previews). Where tilesAwaited is set, as the program sets it, that work
// waits for it; elsewhere (tests, tools) it goes at once.
inline Observable<bool> tilesShown{false};
inline bool tilesAwaited = false;
inline constexpr qint64 kTilesWaitMs = 15'000;

// Whether such work should wait still: tiles awaited and not shown yet.
bool waitingForTiles();

}  // namespace Repo
