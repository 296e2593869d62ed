#pragma once
// The tap gestures of the fingers on the page view, decided when the last
// finger of a touch gesture lifts: a tap of two fingers undoes and one of
// three redoes (300 ms later, so that a quick second tap runs the first edit
// at once), a double tap of one finger switches between the eraser and the
// pen, and one finger held still swaps the last two pens; a short tap of one
// finger, whatever the tools, shows or hides the chrome. A finger that moves
// past the slop, a pen that touches down, or a cancel spoils the gesture.
// Without widgets; the times are the clock's.
#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <functional>
#include <optional>

#include "base/clock.h"

class SketchTouchTaps {
 public:
  static constexpr double kSlop = 18;             // px a finger may move and still tap
  static constexpr qint64 kMultiTapMs = 400;      // a two- or three-finger tap lasts at most this
  static constexpr qint64 kEditDelayMs = 300;     // before a multi-finger tap's edit runs
  static constexpr qint64 kSingleTapMs = 250;     // a tap of one finger for the double tap
  static constexpr qint64 kDoubleTapGapMs = 300;  // between the first tap's end and the second's start
  static constexpr qint64 kHoldMs = 400;          // one finger held this long is a hold
  static constexpr qint64 kTapMs = 350;           // a short tap of one finger shows or hides the chrome

  struct Switches {
    bool twoFingerUndo = true;
    bool threeFingerRedo = true;
    bool doubleTapEraser = true;
    bool holdPrevTool = true;
  };
  struct Hooks {
    // Taps count only while this holds (the sketch tools are on) and no pen is down.
    std::function<bool()> active;
    std::function<bool()> fingerDraws;
    std::function<Switches()> switches;
    std::function<void()> undo;
    std::function<void()> redo;
    std::function<void()> toggleEraser;
    std::function<void()> swapPen;
    // A short tap of one finger that moved the view, with the tools on or off.
    std::function<void()> singleTap;
  };
  explicit SketchTouchTaps(Hooks hooks);

  void down(int pointer, QPointF position);
  void move(int pointer, QPointF position);
  // panned: the finger moved the view (not one held back as a possible palm).
  void up(int pointer, bool cancelled, bool panned = true);
  // A pen down spoils the touch gesture and holds back a pending edit until the next touch or its end.
  void penDown();
  // Runs the pending edit now, when it may still run.
  void flushPending();
  bool hasPending() const { return pending_.has_value(); }
  int fingers() const { return int(starts_.size()); }

 private:
  enum class Edit { Undo, Redo };
  void decide();
  void run(Edit edit);

  Hooks hooks_;
  QHash<int, QPointF> starts_;
  int most_ = 0;
  bool spoiled_ = false;
  qint64 startMs_ = 0;
  std::optional<qint64> lastTapMs_;
  std::optional<Edit> pending_;
  Timer pendingTimer_;
};
