/*
 * Turns pointer and wheel input into seek, selection and view callbacks. The first pointer either
 * grabs a selection edge or anchors a new selection; a second one switches to a pinch that lasts
 * until all are up. No window is stored: the caller passes the current one in and applies what the
 * callbacks ask for, so later moves see the result.
 */
#include "screens/audio_editor/waveform_gesture.h"

#include <QtCore/QLineF>
#include <algorithm>
#include <cmath>

double WaveformGesture::timeAt(double x, double width, const WaveformWindow& window) {
  // Positions outside the widget are extrapolated before clamping to the audio: start 10, span 20
  // and width 400 turn x 100 into 15 and x -50 into 7.5.
  const double t = window.viewStart + (width > 0 ? x / width : 0) * window.viewSpan;
  return std::clamp(t, 0.0, std::max(window.total, 0.0));
}

double WaveformGesture::xOf(double time, double width, const WaveformWindow& window) {
  return window.viewSpan > 0 ? (time - window.viewStart) / window.viewSpan * width : 0;
}

void WaveformGesture::down(int pointer, QPointF position, double width, const WaveformWindow& window) {
  _pointers.emplace_back(pointer, position);
  if (_pointers.size() == 1) {
    if (onInteracting) onInteracting(true);
    _pinching = false;
    _cancelled = false;
    start(position, width, window);
  } else if (_pointers.size() == 2) {
    _pinching = true;
    // Without a press point the selection drag stops. _pinching stays set when one finger lifts,
    // so the finger left behind neither selects nor taps.
    _downPos.reset();
    beginPinch(width, window);
  }
}

void WaveformGesture::start(QPointF position, double width, const WaveformWindow& window) {
  _downPos = position;
  _moved = false;
  _mode = 0;
  _anchor.reset();
  if (window.selStart && window.selEnd) {
    const double c = std::abs(position.x() - xOf(*window.selStart, width, window));
    const double e = std::abs(position.x() - xOf(*window.selEnd, width, window));
    if (std::min(c, e) <= kEdgeGrab) {
      // The nearer edge wins and a tie goes to the start: edges at 100 and 130 with a press at 120
      // give distances 20 and 10, so the end edge moves.
      _mode = c > e ? 1 : -1;
      return;
    }
  }
  // The anchor is a time, not a pixel, so it stays on the same audio while the view scrolls under
  // the drag.
  _anchor = timeAt(position.x(), width, window);
}

void WaveformGesture::move(int pointer, QPointF position, double width, const WaveformWindow& window) {
  const auto found = std::find_if(_pointers.begin(), _pointers.end(),
                                  [pointer](const auto& p) { return p.first == pointer; });
  if (found == _pointers.end()) return;
  found->second = position;
  if (_pinching) {
    if (_pointers.size() >= 2) updatePinch(width);
    return;
  }
  if (!_downPos) return;
  if (!_moved && QLineF(*_downPos, position).length() < kTapSlop) return;
  // Once past the slop the gesture remains a drag, even if the pointer returns to where it went
  // down.
  _moved = true;
  const double t = timeAt(position.x(), width, window);
  if (_mode == -1 && window.selStart && window.selEnd) {
    // A dragged edge stops 0.05 s short of the other one instead of crossing it, while a new
    // selection may run either way from its anchor.
    if (onSelect) onSelect(std::min(t, *window.selEnd - kShortestSelection), *window.selEnd);
  } else if (_mode == 1 && window.selStart && window.selEnd) {
    if (onSelect) onSelect(*window.selStart, std::max(t, *window.selStart + kShortestSelection));
  } else if (_anchor) {
    if (onSelect) onSelect(std::min(*_anchor, t), std::max(*_anchor, t));
  }
  // Each move event outside the widget shifts the view by 2% of its span, 0.4 s for a span of 20;
  // a pointer held still there scrolls nothing.
  if (position.x() < 0 && onView) onView(window.viewStart - kEdgeScroll * window.viewSpan, window.viewSpan);
  if (position.x() > width && onView)
    onView(window.viewStart + kEdgeScroll * window.viewSpan, window.viewSpan);
}

void WaveformGesture::up(int pointer, bool cancelled, double width, const WaveformWindow& window) {
  const auto found = std::find_if(_pointers.begin(), _pointers.end(),
                                  [pointer](const auto& p) { return p.first == pointer; });
  if (found == _pointers.end()) return;
  _pointers.erase(found);
  if (cancelled) _cancelled = true;
  if (_pointers.empty()) {
    if (!_pinching && !_cancelled && !_moved && _downPos && onTap)
      onTap(timeAt(_downPos->x(), width, window));
    _downPos.reset();
    _anchor.reset();
    _mode = 0;
    _pinching = false;
    if (onInteracting) onInteracting(false);
    return;
  }
  // The first two pointers may now be a different pair, so the pinch restarts from their distance;
  // keeping the old one would make the zoom jump.
  if (_pinching && _pointers.size() >= 2) beginPinch(width, window);
}

std::pair<double, double> WaveformGesture::firstTwoX() const {
  return {_pointers[0].second.x(), _pointers[1].second.x()};
}

void WaveformGesture::beginPinch(double width, const WaveformWindow& window) {
  const auto [x1, x2] = firstTwoX();
  _pinchDist = std::max(std::abs(x1 - x2), kLeastPinch);
  _pinchSpan = window.viewSpan;
  _pinchAnchor = timeAt((x1 + x2) / 2, width, window);
}

void WaveformGesture::updatePinch(double width) {
  const auto [x1, x2] = firstTwoX();
  const double dist = std::max(std::abs(x1 - x2), kLeastPinch);
  // Scales the span from the pinch's start, not the current one, so moves do not compound: fingers
  // going from 100 to 200 px apart turn span 20 into 10. The least distance keeps the divisor
  // above zero.
  const double span = _pinchSpan * _pinchDist / dist;
  const double mid = (x1 + x2) / 2;
  if (onView && width > 0) onView(_pinchAnchor - (mid / width) * span, span);
}

void WaveformGesture::scroll(QPointF position, QPointF delta, double width, const WaveformWindow& window) {
  if (!onView || width <= 0) return;
  if (std::abs(delta.x()) > std::abs(delta.y())) {
    onView(window.viewStart + delta.x() / width * window.viewSpan, window.viewSpan);
    return;
  }
  const double span = window.viewSpan * (delta.y() >= 0 ? 1.25 : 0.8);
  const double t = timeAt(position.x(), width, window);
  // Keeps the time under the pointer in place: start 10, span 20 and a pointer a quarter across
  // give time 15, so span 25 starts at 8.75.
  onView(t - position.x() / width * span, span);
}
