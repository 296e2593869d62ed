// Estimates a pointer's velocity from its recent positions.
#pragma once

#include <QPointF>
#include <QtGlobal>
#include <array>

namespace ui {

class VelocityTracker {
 public:
  void addPosition(qint64 timeMs, QPointF position);
  // Pixels per second: the slope at the newest sample of a quadratic least-squares
  // fit over the last 100 ms; zero with fewer than three samples or when the
  // newest is more than 40 ms older than `nowMs`.
  QPointF velocity(qint64 nowMs) const;

 private:
  struct Sample {
    qint64 timeMs;
    QPointF position;
  };
  static constexpr int kHistory = 20;
  std::array<Sample, kHistory> samples_{};
  int count_ = 0;
  int newest_ = -1;
};

}  // namespace ui
