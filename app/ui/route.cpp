/*
 * Delivers a route's result and positions pages during transitions. Callbacks run inside
 * complete(), or straight from then() once the state is done, while waiting coroutines resume
 * through the event queue.
 */
#include "ui/route.h"

#include <QCoreApplication>
#include <QWidget>
#include <cmath>

#include "ui/navigator.h"

namespace ui {

void RouteFuture::then(std::function<void(const QVariant&)> callback) const {
  if (state_->done)
    callback(state_->value);
  else
    state_->callbacks.push_back(std::move(callback));
}

void RouteFuture::complete(const std::shared_ptr<State>& state, const QVariant& value) {
  if (state->done) return;
  // Set before the callbacks run, so a then() made inside one fires at once and a nested
  // complete() returns early.
  state->done = true;
  state->value = value;
  for (auto& callback : std::exchange(state->callbacks, {})) callback(value);
  for (auto handle : std::exchange(state->waiters, {}))
    QMetaObject::invokeMethod(
        qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

Route::Route() = default;

Route::~Route() = default;

bool Route::isCurrent() const { return navigator_ && navigator_->top() == this; }

std::unique_ptr<Simulation> Route::createSimulation(bool) { return nullptr; }

void Route::applyTransition(QWidget* page, const QRect& area, double value, double secondary) {
  // In from the right; a covered page drifts a fifth of the way left.
  const double in = area.width() * (1 - curves::easeOutCubic(value));
  // At width 400, a fully covered page sits at -80, while an entering one starts at 400.
  const double covered = -area.width() * 0.2 * curves::easeOutCubic(secondary);
  page->setGeometry(area.translated(int(std::lround(in + covered)), 0));
}

// Rises 24 pixels into place and ignores the route above.
void PopupRoute::applyTransition(QWidget* page, const QRect& area, double value, double) {
  page->setGeometry(area.translated(0, int(std::lround(24 * (1 - curves::easeOutCubic(value))))));
}

}  // namespace ui
