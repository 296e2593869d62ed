#pragma once
// What the user's pointers do on the waveform: a tap seeks, a drag selects or
// moves a selection edge (scrolling the view at its edges), two fingers zoom
// about their midpoint, the wheel zooms about the pointer and a sideways
// scroll pans. It holds one gesture's tracking and reports through callbacks.
#include <QtCore/QPointF>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// The window and selection the waveform shows, seconds of the edited audio.
struct WaveformWindow {
  double total = 0;
  double viewStart = 0;
  double viewSpan = 1;
  std::optional<double> selStart;
  std::optional<double> selEnd;
};

class WaveformGesture {
 public:
  static constexpr double kTapSlop = 4;
  static constexpr double kEdgeGrab = 22;
  static constexpr double kShortestSelection = 0.05;
  static constexpr double kEdgeScroll = 0.02;
  static constexpr double kLeastPinch = 24;

  std::function<void(double start, double end)> onSelect;
  std::function<void(double time)> onTap;
  std::function<void(double start, double span)> onView;
  std::function<void(bool interacting)> onInteracting;

  void down(int pointer, QPointF position, double width, const WaveformWindow& window);
  void move(int pointer, QPointF position, double width, const WaveformWindow& window);
  void up(int pointer, bool cancelled, double width, const WaveformWindow& window);
  void scroll(QPointF position, QPointF delta, double width, const WaveformWindow& window);

  static double timeAt(double x, double width, const WaveformWindow& window);
  static double xOf(double time, double width, const WaveformWindow& window);

 private:
  void start(QPointF position, double width, const WaveformWindow& window);
  void beginPinch(double width, const WaveformWindow& window);
  void updatePinch(double width);
  std::pair<double, double> firstTwoX() const;

  std::vector<std::pair<int, QPointF>> _pointers;  // in the order they went down
  int _mode = 0;                                   // 0 new selection, -1 start edge, 1 end edge
  std::optional<double> _anchor;
  std::optional<QPointF> _downPos;
  bool _moved = false;
  bool _pinching = false;
  bool _cancelled = false;
  double _pinchDist = kLeastPinch;
  double _pinchSpan = 1;
  double _pinchAnchor = 0;
};
