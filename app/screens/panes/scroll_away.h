#pragma once
// Header actions that step aside while the page is scrolled by hand and the
// title does not fit: the process-wide pointer tracker, the judgement of a
// scroll or a held touch, and the geometry of the title capsule growing into
// the room the actions leave.
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <functional>
#include <map>
#include <memory>

#include "base/clock.h"
#include "base/observable.h"
#include "ui/animation.h"
#include "ui/view.h"

class QWidget;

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

// Sends a group of bar actions away while the page is scrolled by hand (or a
// touch is held on it) and the title is cut, and brings them back when no
// hand is on the screen. The page region is the screen the view stands on
// (its route's page); scroll views below it report to it, and views that
// scroll without being scroll views report through scroll_away::reportScroll.
class ScrollAwayState : public QObject {
 public:
  struct Config {
    QWidget* view = nullptr;            // the bar part whose actions fade; the state ends with it
    std::function<bool()> titleCutOff;  // fully shown actions go away only when true
    std::function<bool()> editing;      // a title row's title is being edited; none for other bars
    std::function<void()> onChanged;    // every tick and status change of the fade
  };
  static constexpr qint64 kInMs = 150;
  static constexpr qint64 kOutMs = 100;
  static constexpr qint64 kHoldMs = 150;

  explicit ScrollAwayState(Config config);
  ~ScrollAwayState() override;

  // 1 = shown; eased out coming back, eased in going away.
  double fade() const;
  ui::AnimationController& shown() { return shown_; }
  // Finds the page region again (the view moved to another screen).
  void attach();
  QWidget* region() const { return region_; }
  // The title started being edited: the actions come back at once.
  void editingStarted() { shown_.forward(); }

  // A scroll of `delta` (an overscroll when `overscroll`) of the view `scrolled` inside the region.
  void _onScroll(QWidget* scrolled, double delta, bool overscroll);

 private:
  void _judge(QPointer<QWidget> scrolled);
  void _away();
  void _onHands();
  void _held(int pointer);
  bool _isPage(const QWidget* scrolled) const;
  bool _onPage(QPointF global) const;
  bool _touchesPage(QWidget* window, QPointF position) const;
  bool editing() const { return config_.editing && config_.editing(); }

  Config config_;
  QPointer<QWidget> view_;
  QPointer<QWidget> region_;
  QPointer<QObject> listener_;
  ui::AnimationController shown_{kInMs};
  ui::CurvedAnimation curved_;
  std::map<int, std::unique_ptr<Timer>> _holds;
  Subscription hands_;
  Subscription pointerRoute_;
  Subscription tick_;
  Subscription status_;
};

// Fades and collapses a group of actions of a bar (the folder screen's
// island) while the page is scrolled by hand and the owner's title is cut.
class ScrollAwayActions : public ui::View {
 public:
  ScrollAwayActions(std::function<bool()> cutOff, QWidget* actions, QWidget* parent = nullptr);
  // The actions' natural width times the fade, 44 high.
  QSize sizeHint() const override;
  double fade() const { return state_->fade(); }
  ScrollAwayState* state() const { return state_; }

 protected:
  void layoutChildren() override;
  bool event(QEvent* event) override;

 private:
  QPointer<QWidget> actions_;
  ScrollAwayState* state_;
};

// Content over the page that does not count as the page: its scrolls reach
// no scroll-away state above it, and touches held on it send nothing away.
class OffPage : public QObject {
 public:
  explicit OffPage(QWidget* child);
  static bool marks(const QWidget* widget);
};

namespace scroll_away {

// For views that scroll without being scroll views (the note body): reports
// a user's scroll of `delta` to the scroll-away states of the region above.
void reportScroll(QWidget* scrolled, double delta);
// Draws `actions` at opacity `fade` and lets taps reach them only while fully shown.
void fadeActions(QWidget* actions, double fade);

}  // namespace scroll_away
