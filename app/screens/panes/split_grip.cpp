/*
 * Turns pointer input on the split's divider into calls to the owner's hooks and shows or hides
 * the handle; it never moves the divider itself. setAxis() builds the drag and tap recognizers, so
 * it must run once before gestures work. Hover, taps and the timer all go through setHandle(),
 * which records the state at once and runs a fade whose value decides whether the swap button is
 * visible.
 */
#include "screens/panes/split_grip.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/controls.h"
#include "ui/drag_gestures.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

// The round swap button on the grip: a dark disc with a light rim; its arrows point along the split's axis.
class SplitSwapButton : public ui::Button {
 public:
  explicit SplitSwapButton(QWidget* parent) : Button(Variant::Text, {}, {}, parent) {
    setToolTip(QStringLiteral("Swap panes"));
    // A press on the divider must not take the focus (and the caret) from a pane.
    setFocusPolicy(Qt::NoFocus);
    // The arrows are painted by callback, so a later setAxis() needs only a repaint to turn them.
    setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) { paintArrows(p, box, ink); });
  }
  void setAxis(split_layout::Axis axis) {
    axis_ = axis;
    update();
  }

 protected:
  // Keeps the disc round in an oblong widget. In a 28 by 40 box d is 28: the height is 27.6, the
  // vertical inset is 6.2, and the padding of 8.8 on both sides of the 10 px icon makes the width
  // 27.6 too.
  std::optional<ui::ButtonStyle> ownStyle() const override {
    const double d = std::min(width(), height());
    ui::ButtonStyle s;
    s.background = QColor(0, 0, 0, int(0.55 * 255));
    s.side = ui::BorderSide{QColor(255, 255, 255, int(0.18 * 255)), 1.4};
    s.foreground = QColor(255, 255, 255, int(0.85 * 255));
    s.stateLayer = 0;
    s.inset = QMarginsF((width() - d) / 2 + 0.2, (height() - d) / 2 + 0.2, (width() - d) / 2 + 0.2,
                        (height() - d) / 2 + 0.2);
    s.height = d - 0.4;
    s.iconSize = 10;
    s.horizontalPadding = (s.height - s.iconSize) / 2;
    return s;
  }

 private:
  void paintArrows(QPainter& painter, const QRectF& box, const QColor& ink) const {
    painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    // Half the arrow length, so each shaft spans 10 px, the same as the style's iconSize. Side by
    // side, the upper arrow points right and the lower one left; stacked, the left one points up
    // and the right one down.
    const double a = 5;
    QPainterPath path;
    if (axis_ == split_layout::Axis::horizontal) {
      path.moveTo(c + QPointF(-a, -2.5));
      path.lineTo(c + QPointF(a, -2.5));
      path.moveTo(c + QPointF(a - 2.5, -5));
      path.lineTo(c + QPointF(a, -2.5));
      path.lineTo(c + QPointF(a - 2.5, 0));
      path.moveTo(c + QPointF(a, 2.5));
      path.lineTo(c + QPointF(-a, 2.5));
      path.moveTo(c + QPointF(-a + 2.5, 0));
      path.lineTo(c + QPointF(-a, 2.5));
      path.lineTo(c + QPointF(-a + 2.5, 5));
    } else {
      path.moveTo(c + QPointF(-2.5, a));
      path.lineTo(c + QPointF(-2.5, -a));
      path.moveTo(c + QPointF(-5, -a + 2.5));
      path.lineTo(c + QPointF(-2.5, -a));
      path.lineTo(c + QPointF(0, -a + 2.5));
      path.moveTo(c + QPointF(2.5, -a));
      path.lineTo(c + QPointF(2.5, a));
      path.moveTo(c + QPointF(0, a - 2.5));
      path.lineTo(c + QPointF(2.5, a));
      path.lineTo(c + QPointF(5, a - 2.5));
    }
    painter.drawPath(path);
  }

 private:
  split_layout::Axis axis_ = split_layout::Axis::horizontal;
};

SplitGrip::SplitGrip(SplitGripHooks hooks, QWidget* parent)
    : View(parent), hooks_(std::move(hooks)), swap_(new SplitSwapButton(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  swap_->onPressed = [this] { hooks_.swap(); };
  fade_.setDurationMs(160);
  watch(fade_);
  keep(fade_.listen([this] { syncSwap(); }));
  // Sets the button's starting visibility without waiting for the fade to report a change.
  syncSwap();
  handleTimer_.setCallback([this] { setHandle(false); });
}

// The timer's callback captures `this`, so a pending hide must not fire after the grip is gone.
SplitGrip::~SplitGrip() { handleTimer_.stop(); }

void SplitGrip::setAxis(split_layout::Axis axis) {
  // The detector test lets the first call through even when it asks for the default axis;
  // otherwise no recognizers would be created.
  if (axis == axis_ && detector_) return;
  axis_ = axis;
  swap_->setAxis(axis);
  setCursor(axis == split_layout::Axis::horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
  // The drag recognizer is tied to one axis, so a change of axis replaces the whole detector. On
  // the first call the pointer is null and the delete does nothing.
  delete detector_;
  detector_ = new ui::GestureDetector(this);
  ui::DragGestureRecognizer* drag =
      axis == split_layout::Axis::horizontal
          ? static_cast<ui::DragGestureRecognizer*>(
                detector_->add(std::make_unique<ui::HorizontalDragGestureRecognizer>()))
          : detector_->add(std::make_unique<ui::VerticalDragGestureRecognizer>());
  drag->startBehavior = ui::DragStartBehavior::Down;
  drag->onStart = [this](const ui::DragStartDetails&) { hooks_.dragStart(); };
  drag->onUpdate = [this](const ui::DragUpdateDetails& d) { hooks_.dragUpdate(d.primaryDelta); };
  drag->onEnd = [this](const ui::DragEndDetails&) { hooks_.dragEnd(); };
  // A cancelled drag ends through the same hook, so the owner has no separate cancel case to
  // handle.
  drag->onCancel = [this] { hooks_.dragEnd(); };
  auto* tap = detector_->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTap = [this] {
    if (handleShown()) {
      setHandle(false);
    } else {
      // A tap may come with no later leave event, so this handle hides itself after 3 seconds.
      setHandle(true, kTapHideMs);
    }
  };
  requestLayout();
}

void SplitGrip::setHandle(bool shown, std::optional<qint64> autoHideMs) {
  // Stopping the timer first makes the latest call win: if the pointer enters during a tap's
  // countdown, the handle stays until something else hides it.
  handleTimer_.stop();
  handleShown_ = shown;
  if (shown) {
    fade_.forward();
  } else {
    fade_.reverse();
  }
  update();
  if (shown && autoHideMs) handleTimer_.start(*autoHideMs);
}

QWidget* SplitGrip::swap() const { return swap_; }

void SplitGrip::layoutChildren() {
  // The button spans the 28 px band across the divider and 40 px along it.
  const QSizeF box = axis_ == split_layout::Axis::horizontal ? QSizeF(split_layout::kGrip, 40)
                                                             : QSizeF(40, split_layout::kGrip);
  swap_->setGeometry(
      QRectF(QPointF(width() / 2.0 - box.width() / 2, height() / 2.0 - box.height() / 2), box).toRect());
}

void SplitGrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSizeF pill = axis_ == split_layout::Axis::horizontal ? QSizeF(5, 44) : QSizeF(44, 5);
  const QRectF box(QPointF(width() / 2.0 - pill.width() / 2, height() / 2.0 - pill.height() / 2), pill);
  // The colour follows the recorded state and changes at once, while the button waits for the
  // fade.
  const QColor colour = handleShown() ? ui::Theme::of(this).colors.primary : QColor(255, 255, 255, 140);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(box, 2.5, 2.5);
}

void SplitGrip::enterEvent(QEnterEvent*) { setHandle(true); }

void SplitGrip::leaveEvent(QEvent*) { setHandle(false); }

void SplitGrip::syncSwap() {
  const double t = fade_.value();
  // The button stays visible during the fade out and disappears only when the value reaches zero.
  swap_->setVisible(t > 0);
}
