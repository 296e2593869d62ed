#pragma once
// Waiting for the screen to be drawn.
#include <functional>

#include "ui/route.h"

class QObject;

namespace ui {

// Completes after the end of the next frame, which it asks for.
RouteFuture afterNextFrame();
// Runs `work` after the end of the next frame, unless `alive` is gone by then.
void afterNextFrame(const QObject* alive, std::function<void()> work);

}  // namespace ui
