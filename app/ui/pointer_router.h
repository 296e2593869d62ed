// Turns the Qt input events of every top-level window into pointer events and
// dispatches them: a down goes to the gesture detectors of the widget under it
// and its ancestors (deepest first), later events of that pointer go to the
// routes added for it, and global routes see every event without taking part.
#pragma once

#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "ui/pointer_event.h"

class QWidget;

namespace ui {

class GestureRecognizer;

// Where a box of `size` whose touchable area reaches `insets` beyond it takes a
// press at `position` (its own coordinates): the position itself inside the box,
// the nearest point of the box (x up to width − 0.5, y up to height − 0.5) inside
// the enlarged area, and none outside it or for a box without area.
std::optional<QPointF> slopHitPoint(QSizeF size, QMarginsF insets, QPointF position);

// What a widget does with pointers that land on it: raw callbacks, which see
// every event of those pointers, and recognizers, which join the arena.
class GestureDetector : public QObject {
  Q_OBJECT
 public:
  explicit GestureDetector(QWidget* widget);
  ~GestureDetector() override;

  QWidget* widget() const { return widget_; }
  // The detector owns its recognizers.
  template <typename R>
  R* add(std::unique_ptr<R> recognizer) {
    R* raw = recognizer.get();
    addRecognizer(std::move(recognizer));
    return raw;
  }
  void addRecognizer(std::unique_ptr<GestureRecognizer> recognizer);

  std::function<void(const PointerEvent&)> onPointer;  // down, move, up, cancel of pointers that hit
  std::function<void(const PointerEvent&)> onHover;
  // A scroll signal: the deepest detector that answers true takes it.
  std::function<bool(const PointerEvent&)> onScroll;

  void handleDown(const PointerEvent& event);
  void handleRaw(const PointerEvent& event);

 private:
  QWidget* widget_;
  std::vector<std::unique_ptr<GestureRecognizer>> recognizers_;
};

class PointerRouter {
 public:
  using Route = std::function<void(const PointerEvent&)>;

  // Makes sure Qt's input reaches the dispatcher; idempotent.
  static void install();
  // The route sees every later event of `pointer`, until removed.
  static void addRoute(int pointer, void* owner, Route route);
  static void removeRoute(int pointer, void* owner);
  // Sees every pointer event of the application.
  static Subscription addGlobalRoute(Route route);
  // Feeds one event through hit testing, routes, the arena and the global routes.
  static void dispatch(const PointerEvent& event);
  static int pointersDown();
  // Presses outside `box` but within `insets` of it that land on one of its
  // ancestors hit the box at its nearest point; until the box goes or this is
  // set again. Empty insets end it.
  static void setHitSlop(QWidget* box, QMarginsF insets);
  static void reset();
};

}  // namespace ui
