#pragma once
// The pause and stop buttons of a card recording that slide out beside the
// recording button of a card row and of the card composer. The box's width
// slides over 180 ms, anchored at its right edge, its buttons clipped to it;
// the stop button turns into a spinner until the recording is saved.
#include <QCoro/QCoroTask>
#include <functional>

#include "base/observable.h"
#include "ui/animation.h"
#include "ui/view.h"

class RecordingButton;

// The deck screen's card recording, as its views read and drive it.
struct CardRecControls {
  Observable<int>* tick = nullptr;  // changes with every change of the card recording
  std::function<bool()> running;
  std::function<bool()> paused;
  std::function<int()> secs;
  std::function<void()> togglePause;
  std::function<QCoro::Task<>()> stop;
};

class RecordingSlideOut : public ui::View {
 public:
  static constexpr qint64 kSlideMs = 180;
  static constexpr int kHeight = 32;
  static constexpr int kButton = 28;

  // `gap` follows each button: 6 in the composer, 14 or 20 in a card row.
  explicit RecordingSlideOut(double gap, QWidget* parent = nullptr);
  // The controls are shown by the host while `open` and a recording runs (or is being stopped).
  void set(bool open, bool running, bool paused);
  std::function<void()> onTogglePause;
  std::function<QCoro::Task<>()> onStop;

  bool showsButtons() const { return open_ && (running_ || _stopping); }
  bool stopping() const { return _stopping; }
  // The width of the box with its buttons out; the host gives the view this width.
  int fullWidth() const;
  // The part of the box shown now, at the right edge.
  int shownWidth() const;
  QSize sizeHint() const override { return {fullWidth(), kHeight}; }
  RecordingButton* pauseButton() const { return pause_; }
  RecordingButton* stopButton() const { return stop_; }

  // Nothing while stopping; the failure of the stop passes on.
  QCoro::Task<> _stop();

 protected:
  void layoutChildren() override;

 private:
  void sync();

  double gap_;
  bool open_ = false;
  bool running_ = false;
  bool paused_ = false;
  bool _stopping = false;
  ui::AnimationController slide_{kSlideMs};
  double target_ = 0;
  QWidget* clip_;
  RecordingButton* pause_;
  RecordingButton* stop_;
};
