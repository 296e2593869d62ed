// A kinetic scroll view: one content widget moved under a viewport by the hand,
// the wheel or code, with pluggable physics, notifications that tell a user's
// hand from code, hand-over to an enclosing scroll view at the edges, and a
// painted scrollbar.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "base/observable.h"
#include "ui/pointer_event.h"
#include "ui/scroll_physics.h"
#include "ui/ticker.h"
#include "ui/view.h"

namespace ui {

class ScrollView;
class Scrollbar;
class DragGestureRecognizer;
class GestureDetector;

enum class ScrollAxis { Vertical, Horizontal };

struct ScrollNotification {
  enum class Kind { Start, Update, Overscroll, End };
  Kind kind = Kind::Update;
  ScrollView* source = nullptr;
  ScrollMetrics metrics;
  double delta = 0;        // position change of this update
  double overscroll = 0;   // what the bounds refused
  bool byUser = false;     // a hand, a wheel or a fling moved it, not code
  bool ballistic = false;  // moved by a fling or a spring, with no hand on it
  double velocity = 0;     // of the fling or spring, pixels per second
  int depth = 0;           // scroll views between the source and the listener
};

// Hears the notifications of every scroll view below `widget`; answering true
// stops them going further up.
class ScrollNotificationListener : public QObject {
 public:
  ScrollNotificationListener(QWidget* widget, std::function<bool(const ScrollNotification&)> onNotification);
  std::function<bool(const ScrollNotification&)> onNotification;
};

class ScrollView : public View {
 public:
  explicit ScrollView(ScrollAxis axis = ScrollAxis::Vertical, QWidget* parent = nullptr);
  ~ScrollView() override;

  // The scrolled widget; its extent along the axis is its own size (resize it, or
  // let it follow its size hint). The view owns it.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  ScrollAxis axis() const { return axis_; }

  void setPhysics(std::shared_ptr<const ScrollPhysics> physics);
  // The devices whose drags move the view; empty (the default) means all.
  void setDragDevices(std::set<PointerDevice> devices);
  // Whether physics or drag devices were set on this view, by its owner or by the behaviour.
  bool hasOwnPhysics() const { return ownPhysics_; }
  bool hasOwnDragDevices() const { return ownDragDevices_; }

  // The process-wide scroll behaviour: every scroll view is handed to it once, when it is first
  // polished (its place in the tree known, its owner done setting it up). None until one is installed.
  using Behavior = std::function<void(ScrollView*)>;
  static void installBehavior(Behavior behavior);
  static void resetBehaviorForTests();
  // How far a finger or pen moves before the view's own drag takes it; none: the device's slop.
  void setDragSlop(std::optional<double> slop);
  // Another recognizer whose drag moves the view as its own drag does, competing with it for the
  // pointer (one that decides earlier on rules of its own); the view owns it.
  template <typename R>
  R* addDrag(std::unique_ptr<R> recognizer) {
    R* raw = recognizer.get();
    addDragRecognizer(std::move(recognizer));
    return raw;
  }
  const ScrollPhysics& physics() const { return *physics_; }

  double pixels() const { return pixels_; }
  ScrollMetrics metrics() const;
  // Moves at once, clamped to the extents, without physics; by code unless a
  // hand does it (the scrollbar's thumb).
  void jumpTo(double pixels, bool byUser = false);
  void animateTo(double pixels, qint64 durationMs, Curve curve = curves::easeInOut);
  // Lets the view come to rest from where it is with `velocity` (pixels per second).
  void goBallistic(double velocity, bool byUser);
  bool isScrolling() const { return activity_ != Activity::Idle; }
  // Every change of position.
  Notifier& changes() { return changes_; }

  // A move of `delta` asked by the hand, through the physics; what the bounds
  // refuse goes to the nearest enclosing scroll view of the same axis.
  void applyUserOffset(double delta);

  Scrollbar* scrollbar() const { return scrollbar_; }

 protected:
  void layoutChildren() override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Activity { Idle, Drag, Ballistic, Driven };
  // Returns what the bounds refused.
  double setPixels(double pixels, bool byUser);
  void tick(qint64 elapsedMs);
  void placeContent();
  void begin(Activity activity, bool byUser);
  void end();
  void notify(ScrollNotification::Kind kind, double delta, double overscroll);
  void addDragRecognizer(std::unique_ptr<DragGestureRecognizer> recognizer);
  // Makes the recognizer's drag move the view.
  void drive(DragGestureRecognizer& drag);
  bool handleWheel(const PointerEvent& event);
  ScrollView* enclosing() const;
  double contentExtent() const;

  ScrollAxis axis_;
  QPointer<QWidget> content_;
  std::shared_ptr<const ScrollPhysics> physics_;
  double pixels_ = 0;
  Activity activity_ = Activity::Idle;
  bool byUser_ = false;
  std::unique_ptr<Simulation> simulation_;
  double velocity_ = 0;  // of the running simulation at its last tick
  Ticker ticker_;
  Notifier changes_;
  Scrollbar* scrollbar_ = nullptr;
  GestureDetector* detector_ = nullptr;
  DragGestureRecognizer* drag_ = nullptr;
  bool ownPhysics_ = false;
  bool ownDragDevices_ = false;
  bool behaved_ = false;
};

}  // namespace ui
