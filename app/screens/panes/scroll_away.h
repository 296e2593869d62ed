#pragma once
// Header actions that step aside while the page is scrolled by hand and the
// title does not fit: the process-wide pointer tracker, the judgement of a
// scroll or a held touch, and the geometry of the title capsule growing into
// the room the actions leave.
#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QSet>
#include <QtCore/QSizeF>

#include "base/observable.h"

// Which pointers are down, and which of them moved far enough to drag.
class Hands {
 public:
  static constexpr qint64 kLiveMs = 20000;  // a pointer whose up never came stops counting after this
  static constexpr double kMouseSlop = 1;
  static constexpr double kTouchSlop = 18;

  static void down(int pointer, QPointF at, bool mouse);
  static void move(int pointer, QPointF at, bool mouse);
  static void up(int pointer);

  static bool down();
  static bool dragging();
  static bool isDown(int pointer);
  // Fires after each down, up and cancel; never on moves.
  static Notifier& changes();

  // Installs the tracker on the application's pointer route, once per process.
  static void hook();
  static void resetForTests();

 private:
  static bool live(int pointer);
  static void forget(int pointer);

  static QHash<int, QPointF> _downAt;
  static QHash<int, qint64> _lastMs;
  static QSet<int> _dragging;
  static Subscription _hooked;
};

namespace scroll_away {

// A scrolled view is the page when four times its area is at least that of the observed region.
bool isPage(QSizeF scrolled, QSizeF region);

// What a scroll event (or a held touch) is judged on.
struct Scene {
  bool editing = false;     // a title row whose title is being edited
  bool page = true;         // the scrolled view is the page
  bool byHand = true;       // the scroll carries drag details, or a hand is dragging
  bool shownAtRest = true;  // the actions are fully shown and not moving
  bool titleCutOff = false;
};
// Whether the actions go away.
bool judge(const Scene& scene);

// The width of the title capsule at fade value v: the title area w of the
// row W, the capsule the whole title needs, while editing the title area.
double capsuleWidth(double area, double row, double fade, double needed, bool editing);
// The width the title is laid out at: fixed outside editing, so it never reflows.
double titleWidth(double row, double capsule, bool editing);
// The title is cut (its end fades) when it needs more than the capsule shows.
bool titleCut(double needed, double capsule, bool editing);
// Where the fade of a cut title's end starts, as a fraction of the width.
double fadeEndStop(double width);

}  // namespace scroll_away
