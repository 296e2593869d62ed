#include "ui/velocity_tracker.h"

#include <cmath>
#include <vector>

namespace ui {
namespace {

constexpr qint64 kHorizonMs = 100;
// A pointer that has not moved for this long is taken to have stopped.
constexpr qint64 kStoppedMs = 40;

// The linear coefficient of y ~ c0 + c1 t + c2 t^2 by least squares.
double slope(const std::vector<double>& t, const std::vector<double>& y) {
  double s[5] = {0, 0, 0, 0, 0};  // sums of t^k
  double b[3] = {0, 0, 0};        // sums of y t^k
  for (size_t i = 0; i < t.size(); ++i) {
    double p = 1;
    for (int k = 0; k < 5; ++k) {
      s[k] += p;
      if (k < 3) b[k] += y[i] * p;
      p *= t[i];
    }
  }
  double a[3][4] = {{s[0], s[1], s[2], b[0]}, {s[1], s[2], s[3], b[1]}, {s[2], s[3], s[4], b[2]}};
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 3; ++r)
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    if (std::abs(a[pivot][col]) < 1e-12) return 0;
    for (int c = 0; c < 4; ++c) std::swap(a[col][c], a[pivot][c]);
    for (int r = 0; r < 3; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (int c = col; c < 4; ++c) a[r][c] -= f * a[col][c];
    }
  }
  return a[1][3] / a[1][1];
}

}  // namespace

void VelocityTracker::addPosition(qint64 timeMs, QPointF position) {
  newest_ = (newest_ + 1) % kHistory;
  samples_[newest_] = {timeMs, position};
  if (count_ < kHistory) ++count_;
}

QPointF VelocityTracker::velocity(qint64 nowMs) const {
  if (count_ == 0) return {};
  const Sample& newest = samples_[newest_];
  if (nowMs - newest.timeMs > kStoppedMs) return {};
  std::vector<double> t, x, y;
  qint64 previous = newest.timeMs;
  for (int i = 0; i < count_; ++i) {
    const Sample& s = samples_[(newest_ - i + kHistory) % kHistory];
    const qint64 age = newest.timeMs - s.timeMs;
    if (age > kHorizonMs || previous - s.timeMs > kStoppedMs) break;
    previous = s.timeMs;
    t.push_back(-double(age));
    x.push_back(s.position.x());
    y.push_back(s.position.y());
  }
  if (t.size() < 3) return {};
  // Per millisecond to per second.
  return QPointF(slope(t, x), slope(t, y)) * 1000.0;
}

}  // namespace ui
