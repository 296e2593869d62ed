#pragma once
// Whether the on-screen keyboard is up (from the window's bottom inset),
// dismissing it, and the settled keyboard height for the views below a
// KeyboardInsetScope. On the desktop the inset stays 0.
#include <QtCore/QSizeF>
#include <functional>
#include <optional>

#include "base/observable.h"

// What the keyboard tracking reads of the application's window, in
// physical pixels.
struct WindowMetrics {
  QSizeF size;
  double devicePixelRatio = 1;
  double bottomInset = 0;    // covered by the on-screen keyboard
  double bottomPadding = 0;  // the window's own bottom safe area
};

// The keyboard-up flag and the dismiss operation, for views that need both.
struct SoftKeyboard {
  Observable<bool>& keyboardUp;
  std::function<bool()> dismiss;
};

class KeyboardInset {
 public:
  static Observable<bool> keyboardUp;
  // Kept for views that listen to it; nothing changes it here.
  static Observable<double> notifier;
  static SoftKeyboard& softKeyboard();

  // Starts the tracking; once at start-up.
  static void install();
  // Whether install ran: the keyboard settle tracker resets its settled
  // height at once on a falling keyboard only then.
  static bool hooksInstalled() { return _installed; }
  // Whether a keyboard was up and was dismissed.
  static bool dismissSoftKeyboard();

  // Receives the window size, bottom inset and bottom padding in logical
  // pixels on every change of the metrics: the keyboard settle tracker.
  static void setSettleTracker(std::function<void(QSizeF size, double inset, double padding)> tracker);

  // One change of the window's metrics.
  static void _syncUp();
  static void _trackSettle(const std::optional<WindowMetrics>& metrics);
  // The window's metrics; none when there is no window. Replaceable in tests.
  static void _setMetricsSource(std::function<std::optional<WindowMetrics>()> source);
  static void _setHideRequest(std::function<void()> hide);

  static void resetForTests();

 private:
  static bool _installed;
  static double _lastInset;
  static bool _dismissed;
};

// The surroundings of a view as the keyboard concerns it, in logical pixels.
struct MediaInsets {
  double bottomViewInset = 0;
  double bottomPadding = 0;
  double bottomViewPadding = 0;
  bool operator==(const MediaInsets&) const = default;
};

// Gives its child the settled keyboard height in place of the raw inset.
class KeyboardInsetScope {
 public:
  using Child = std::function<void(const MediaInsets&)>;

  KeyboardInsetScope(Observable<double>& settled, MediaInsets surroundings, Child child);
  void setSurroundings(const MediaInsets& surroundings);

  static MediaInsets adjusted(const MediaInsets& surroundings, double settled);

 private:
  void build();

  Observable<double>& settled_;
  MediaInsets surroundings_;
  Child child_;
  Subscription subscription_;
};
