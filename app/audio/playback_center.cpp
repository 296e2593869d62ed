// GCC 12 warns, wrongly, that copying an empty std::optional of a struct with a
// QString reads the unset struct (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "audio/playback_center.h"

Observable<std::optional<SketchPlayback::Position>> SketchPlayback::current;

void SketchPlayback::reset() { current.set(std::nullopt); }
