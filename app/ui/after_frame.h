#pragma once
// A future for code that waits for the screen to be drawn.
#include "ui/route.h"

namespace ui {

// Completes after the end of the next frame, which it asks for.
RouteFuture afterNextFrame();

}  // namespace ui
