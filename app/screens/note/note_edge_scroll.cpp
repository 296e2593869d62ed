/*
 * Turns a pointer's place near the body's edges into a signed step and repeats that step on a
 * timer. Each move replaces the step and the callback but leaves a running timer alone, so moves
 * don't put off the next tick.
 */
#include "screens/note/note_edge_scroll.h"

#include <algorithm>

NoteEdgeScroll::NoteEdgeScroll(std::function<double()> offset, std::function<void(double delta)> dragScroll)
    : offset_(std::move(offset)), dragScroll_(std::move(dragScroll)) {}

double NoteEdgeScroll::stepAt(double y, double top, double bottom) {
  // With top at 100 and y at 148, (164 - 148) / 64 is a quarter, so the step is -4.
  if (y < top + kBand) return -kStep * std::clamp((top + kBand - y) / kBand, 0.0, 1.0);
  if (y > bottom - kBand) return kStep * std::clamp((y - (bottom - kBand)) / kBand, 0.0, 1.0);
  return 0;
}

void NoteEdgeScroll::follow(double y, double top, double bottom, std::function<void(double step)> onTick) {
  step_ = stepAt(y, top, bottom);
  onTick_ = std::move(onTick);
  if (step_ == 0) {
    timer_.stop();
    return;
  }
  if (!timer_.isActive()) {
    timer_.setCallback([this] { tick(); });
    timer_.startPeriodic(kTickMs);
  }
}

void NoteEdgeScroll::tick() {
  if (step_ == 0) return;
  const double s = offset_();
  // An empty lastY_ equals no offset, so counting starts at 0 after stop().
  stillTicks_ = lastY_ == s ? stillTicks_ + 1 : 0;
  lastY_ = s;
  // Held at the end of the content: the item stops following after a few ticks.
  if (stillTicks_ >= 3 || (step_ < 0 && s <= 0)) return;
  dragScroll_(-step_);
  if (onTick_) onTick_(step_);
}

void NoteEdgeScroll::stop() {
  timer_.stop();
  step_ = 0;
  onTick_ = {};
  lastY_.reset();
  stillTicks_ = 0;
}
