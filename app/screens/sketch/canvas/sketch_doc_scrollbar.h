#pragma once
// One of the page view's two scrollbars: a thin thumb along the right edge
// (or the bottom) for the view's position, shown while the view scrolls,
// while it is held and while the mouse is the input in use, and gone as soon
// as a pen is used. The thumb is dragged with the mouse, a finger or a
// trackpad, never with a pen. Only the thumb takes pointers; everything else
// reaches the pages below. Ticks mark where the pages with find matches are,
// and keep the bar shown while there are any.
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "base/observable.h"
#include "ui/pointer_event.h"
#include "ui/view.h"

class SketchDocScrollbar : public ui::View {
 public:
  static constexpr double kBreadth = 22;
  static constexpr double kThin = 3;
  static constexpr double kThick = 6;
  static constexpr double kMinThumb = 48;
  static constexpr double kUnderHorizontal = 3;
  static constexpr qint64 kActivityMs = 2600;

  // The position of the bar's scroll axis.
  struct Extent {
    double offset = 0;
    double max = 0;       // the largest offset
    double viewport = 0;  // the visible extent along the axis
  };
  struct Thumb {
    double start = 0;  // along the bar
    double length = 0;
    double track = 0;  // how far it can move
  };
  // None when nothing is to be shown: nothing to scroll, or no room for the thumb to move.
  static std::optional<Thumb> thumbFor(const Extent& extent);
  // The offset a drag of `delta` along the bar moves the view to.
  static double dragTo(const Extent& extent, double delta);

  SketchDocScrollbar(bool horizontal, std::function<Extent()> extent, std::function<void(double offset)> jump,
                     Observable<bool>& penActive, QWidget* parent = nullptr);
  ~SketchDocScrollbar() override;

  // A pointer holds the thumb (true) or let it go.
  std::function<void(bool held)> onDrag;
  // A pen pressed the thumb.
  std::function<void()> onPen;

  // The view scrolled: the bar shows for the activity time.
  void activity();
  void setDark(bool dark);
  // Fractions 0..1 of the scroll range, in order, and the index of the active one (-1 for none).
  void setTicks(QList<double> ticks, int active);
  const QList<double>& ticks() const { return ticks_; }
  int activeTick() const { return activeTick_; }
  bool shown() const;
  bool active() const { return active_; }
  bool held() const { return held_; }
  std::optional<Thumb> thumb() const { return thumbFor(extent_()); }
  // The thumb's hit area in this bar's coordinates (full breadth, the thumb's length).
  QRectF thumbArea() const;
  double opacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void onPointer(const ui::PointerEvent& e);
  void setHeld(bool held);
  void sync();

  bool horizontal_;
  std::function<Extent()> extent_;
  std::function<void(double)> jump_;
  Observable<bool>& penActive_;
  bool active_ = false;
  bool held_ = false;
  bool hover_ = false;
  bool thickWhileHeld_ = false;
  bool dark_ = false;
  int pointer_ = -1;
  Timer hideTimer_;
  double opacity_ = 0;
  Subscription penSub_, mouseSub_;
  QList<double> ticks_;
  int activeTick_ = -1;
  // The ticks are drawn by a sibling under the bar: the bar's mask, which keeps pointers to the thumb,
  // would clip them.
  QPointer<QWidget> tickStrip_;
  friend class SketchScrollTicks;
};
