#pragma once
// Scrolling the body while a dragged item is held near its top or bottom
// edge: the nearer the edge, the larger each tick's step; held at the end of
// the content, the item stops following after a few ticks.
#include <QtCore/QtGlobal>
#include <functional>
#include <optional>

#include "base/clock.h"

class NoteEdgeScroll {
 public:
  static constexpr qint64 kTickMs = 16;
  static constexpr double kStep = 16;
  static constexpr double kBand = 64;

  // offset: the body's scroll offset now; dragScroll: moves the content by a drag's delta.
  NoteEdgeScroll(std::function<double()> offset, std::function<void(double delta)> dragScroll);

  // The step of a tick for a pointer at y in a body whose content shows from top to bottom:
  // up (negative) in the band below the top, down in the band above the bottom, else 0.
  static double stepAt(double y, double top, double bottom);
  // Scrolls every tick by the step for a pointer at y, then tells onTick; 0 stops the ticks.
  void follow(double y, double top, double bottom, std::function<void(double step)> onTick);
  void stop();
  bool active() const { return timer_.isActive(); }

 private:
  void tick();

  std::function<double()> offset_;
  std::function<void(double)> dragScroll_;
  Timer timer_;
  double step_ = 0;
  std::function<void(double)> onTick_;
  std::optional<double> lastY_;
  int stillTicks_ = 0;
};
