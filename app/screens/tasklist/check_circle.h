#pragma once
// The circle at the start of every task row: open, done (a tick on a filled
// disc), late (a red ring), or a parent's disc with the number of sub-tasks
// it shows and the head on its edge that points right while they are folded
// and turns down while they are shown. A click on it near its centre
// completes or reopens the task.
#include <QColor>
#include <QPainterPath>
#include <functional>

#include "ui/animation.h"
#include "ui/popups.h"
#include "ui/view.h"

struct CheckCircleLook {
  bool done = false;
  bool full = true;  // a task, or a sub-task with sub-tasks of its own
  bool late = false;
  bool editable = true;
  int count = 0;  // sub-tasks shown under the row; 0: none
  double fade = 1;
  bool expanded = false;  // with a count: the sub-tasks are unfolded
};

namespace check_circle {

// The side of the square a circle paints in, centred on its box: a parent's head reaches past the box.
constexpr double kPaintSide = 36;

double diameterOf(bool full);
double boxOf(bool full);
// The tick of a done circle: the side of its square and its stroke.
double tickSizeOf(bool full);
double tickStrokeOf(bool full);
// Whether a click at `distance` from the centre counts: 8.5 for a mouse, 16 for touch.
bool tapHits(double distance, bool touch);

struct Colors {
  QColor ring, fill, disc, mark;
};
// The colours of the look over the theme's primary, on-primary, on-surface, on-surface-variant and late red.
// A faded parent keeps its colours whole and is drawn at the fade's opacity instead (opacityOf), so that
// its ring, head and count do not show through one another.
Colors colorsOf(const CheckCircleLook& look, const QColor& primary, const QColor& onPrimary,
                const QColor& onSurface, const QColor& onSurfaceVariant, const QColor& lateRed);
double opacityOf(const CheckCircleLook& look);
// Whether the done disc has the tick cut out of it, so a faded tick does not lie on the faded fill.
bool knocksTickOut(const CheckCircleLook& look);
// The hint about the fold slide on a parent's circle; empty on any other.
QString tooltipOf(const CheckCircleLook& look);

// The head on a parent's circle of diameter d, pointing right from the origin at the circle's centre.
const QPainterPath& headPath(bool done, double d);
// Everything but the circle 1.2 wider than the disc: keeps a done parent's head clear of its disc.
const QPainterPath& gapClip(double d);
// The done disc of diameter d in the middle of a box, with a tick of `tickSize` and `stroke` cut out.
const QPainterPath& discWithoutTick(double box, double d, double tickSize, double stroke);

}  // namespace check_circle

class CheckCircle : public ui::View {
 public:
  static constexpr qint64 kTurnMs = 220;

  explicit CheckCircle(QWidget* parent = nullptr);

  // Takes the look; with `turn` the head turns to the new fold over 220 ms, else it is there at once.
  void setLook(const CheckCircleLook& look, bool turn = false);
  const CheckCircleLook& look() const { return look_; }
  // How far the head has turned from pointing right towards pointing down, 0..1.
  double turn() const { return turn_.value(); }
  std::function<void()> onTap;
  // How long a mouse rests on a parent's circle before its hint shows.
  static constexpr qint64 kTipWaitMs = 700;
  // The hint's tooltip, once the circle has had one; none before.
  const ui::HoverTip* hoverTip() const { return hoverTip_; }
  // The box the circle sits in; the view is laid out kPaintSide square around its centre.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void paintCircle(QPainter& p, const check_circle::Colors& c) const;
  void paintMark(QPainter& p, const check_circle::Colors& c) const;

  CheckCircleLook look_;
  bool pressed_ = false;
  ui::AnimationController turn_{kTurnMs};
  Subscription turnTicks_;
  ui::HoverTip* hoverTip_ = nullptr;
};
