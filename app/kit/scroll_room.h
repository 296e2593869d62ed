// What scrollable views share besides their physics: whether the user works
// with a mouse, the end room of long lists, idle growth of cache extents,
// markers that tune the scrollbar of a subtree, and two scrollbars.
#pragma once

#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/observable.h"
#include "ui/animation.h"
#include "ui/scroll_view.h"
#include "ui/view.h"

namespace scroll_room {

// The last pointer input came from a mouse or trackpad.
Observable<bool>& mouseActive();
// A mouse moved within the last 500 ms; installs the hook first.
Observable<bool>& mouseMoving();
// Installs the global pointer route that feeds both flags, once per process.
void _hookMouse();

// Extra room below a list's last item: 20 % of the viewport extent, 80..200 px.
double endScrollRoom(double extent);

inline constexpr double kWarmStep = 120;
inline constexpr double kWarmMax = 1500;
inline constexpr qint64 kWarmRetryMs = 1000;
// Grows an extra cache extent by 120 px per idle slot up to 1500 px while the
// owner's route is current, retrying every second while it is covered.
void warmCacheExtent(std::function<bool()> isMounted, std::function<void(double)> onExtent,
                     std::function<bool()> isCurrent);

// Where the full-track thumb lies in its area.
struct TrackThumb {
  double top = 0;     // of the thumb's slot, in the area
  double length = 0;  // of the thumb
  double travel = 0;  // how far the thumb can move
};
// None when nothing is to be drawn: no extent to scroll or no track.
std::optional<TrackThumb> fullTrackThumb(const ui::ScrollMetrics& metrics, double areaHeight, double top);

// Forgets the flags and the hook (tests).
void resetForTests();

}  // namespace scroll_room

// Markers for a subtree: scrollbars hidden after touch input, and thin,
// non-interactive ones. Neither changes once placed.
struct TouchScrollbarsOff {
  static void mark(QWidget* subtree);
  static bool inScope(const QWidget* widget);
};
struct SubtleScrollbars {
  static void mark(QWidget* subtree);
  static bool inScope(const QWidget* widget);
};

// A thin scrollbar on `area` that widens from 3 to 6 px while the pointer is
// near its edge (or a press began there); the builder gets every new thickness.
class HoverWideScrollbar : public QObject {
 public:
  static constexpr double kThin = 3;
  static constexpr double kWide = 6;
  static constexpr qint64 kDurationMs = 120;
  static constexpr double kZone = 18;

  HoverWideScrollbar(QWidget* area, std::function<void(double thickness)> builder, ui::ScrollAxis axis,
                     std::optional<QMarginsF> padding, double edgeMargin);
  double thickness() const;
  bool isNear() const { return _near; }
  bool isHeld() const { return _held; }

 private:
  void onPointer(const ui::PointerEvent& event);
  bool nearAt(QPointF global) const;
  void setNear(bool near);
  void retarget();

  QPointer<QWidget> area_;
  std::function<void(double)> builder_;
  ui::ScrollAxis axis_;
  std::optional<QMarginsF> padding_;
  double edgeMargin_;
  bool _near = false;
  bool _held = false;
  double from_ = kThin;
  double to_ = kThin;
  ui::AnimationController tween_{kDurationMs};
  Subscription tweenSub_;
  Subscription route_;
};

// A fading thumb along the full height of a scroll view, for the note editor
// and the task table; draggable when asked. It is the thumb's slot itself, a
// child of the scroll view kept on top.
class FullTrackScrollbar : public ui::View {
 public:
  static constexpr qint64 kFadeMs = 450;
  static constexpr qint64 kFadeDelayMs = 2600;

  struct Options {
    std::optional<double> topInset;
    std::optional<QColor> color;
    Observable<bool>* shown = nullptr;  // none: scroll_room::mouseActive
    bool draggable = false;
  };
  FullTrackScrollbar(ui::ScrollView* controller, Options options);
  ~FullTrackScrollbar() override;

  // Moves the listeners to another scroll view or shown flag.
  void setController(ui::ScrollView* controller);
  void setShown(Observable<bool>* shown);

  double fade() const { return _fade.value(); }
  bool dragging() const { return _dragging; }
  double thickness() const { return hover_ ? hover_->thickness() : HoverWideScrollbar::kThin; }
  // The thumb's slot in the scroll view; hidden when nothing is drawn.
  QRectF slotRect() const { return isVisible() ? slot_ : QRectF(); }
  double travel() const { return _travel; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Observable<bool>& shownFlag() const;
  void listen();
  void scheduleFade();
  void applyShown();
  void placeSlot();
  double top() const;

  QPointer<ui::ScrollView> controller_;
  Options options_;
  ui::AnimationController _fade{kFadeMs};
  Timer fadeTimer_;
  bool _dragging = false;
  double dragStartY_ = 0;
  double dragStartPixels_ = 0;
  double _travel = 0;
  QRectF slot_;
  HoverWideScrollbar* hover_ = nullptr;
  std::vector<QPointer<QObject>> watched_;
  Subscription scrollSub_;
  Subscription shownSub_;
  Subscription fadeSub_;
  Subscription mouseSub_;
};
