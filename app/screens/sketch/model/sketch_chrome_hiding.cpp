/*
 * Remembers a hide asked at the top and tries it again once the view has left it, while any show
 * drops the waiting hide.
 */
#include "screens/sketch/model/sketch_chrome_hiding.h"

#include <utility>

SketchChromeHiding::SketchChromeHiding(std::function<bool()> atTop, std::function<bool()> held)
    : atTop_(std::move(atTop)), held_(std::move(held)) {}

void SketchChromeHiding::show() {
  hideDeferred_ = false;
  hidden_.set(false);
}

void SketchChromeHiding::hideForScroll() {
  if (hidden_.value() || held_()) return;
  if (atTop_()) {
    hideDeferred_ = true;
    return;
  }
  hidden_.set(true);
}

void SketchChromeHiding::tap() {
  if (hidden_.value()) {
    show();
    return;
  }
  // Returning here at the top keeps a tap from leaving a deferred hide behind.
  if (panelOpenAtPress_ || atTop_()) return;
  hideForScroll();
}

void SketchChromeHiding::viewMoved() {
  if (atTop_()) {
    show();
  } else if (hideDeferred_) {
    hideDeferred_ = false;
    hideForScroll();
  }
}
