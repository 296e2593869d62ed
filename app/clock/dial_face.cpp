/*
 * Draws the clock dial and turns clicks, drags and wheel turns on it into picked times. A click or
 * drag goes through _select, which maps the point into dial units and reports the time to
 * onChanged_; time_ itself changes when the owner answers with setInputs, which also sets the hand
 * moving. Animation ticks and new inputs both end in refreshPainter, which builds a DialPainter
 * snapshot and asks for a repaint if it differs from the last one. After an hour pick a timer asks
 * the owner, through onUnit_, to go on to the minutes.
 */
#include "clock/dial_face.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/curves.h"
#include "ui/drag_gestures.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"

namespace {

constexpr double kFace = 280;
// One notch of a mouse wheel, as the pointer router reports it; a trackpad steps every 48 pixels.
constexpr double kNotchPixels = 60;
constexpr double kScrollStepPixels = 48;

QFont labelFont(const ui::TextStyle& style, double size, int weight, double scale) {
  ui::TextStyle s = style;
  s.pixelSize = size * scale;
  s.weight = weight;
  s.lineHeight = 1;
  s.letterSpacing = 0;
  QFont font = s.font();
  return font;
}

}  // namespace

void DialPainter::_paintLabels(QPainter& p, QPointF c, bool dimInner, const QColor& colour) const {
  for (const DialLabel& label : labels) {
    const double size = label.inner ? 13 : 16;
    const int weight = label.inner && dimInner ? 400 : 500;
    const double opacity = (label.inner && dimInner ? 0.75 : 1.0) * fade;
    // Scale 1, because paint has already scaled the painter to dial units.
    p.setFont(labelFont(labelStyle, size, weight, 1));
    p.setPen(ui::withOpacity(colour, opacity));
    const QPointF at = clock_rules::polar(
        c, label.angle, label.inner ? clock_rules::kInnerRadius : clock_rules::kOuterRadius);
    const QRectF box(at - QPointF(20, 12), QSizeF(40, 24));
    p.drawText(box, Qt::AlignCenter, label.text);
  }
}

void DialPainter::paint(QPainter& p, double side) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(side / clock_rules::kDial, side / clock_rules::kDial);
  const QPointF c(clock_rules::kDial / 2, clock_rules::kDial / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  p.drawEllipse(c, clock_rules::kDial / 2, clock_rules::kDial / 2);
  // The numerals are drawn twice: here in the plain colour, then clipped to the knob in onPrimary,
  // so a numeral half under the knob changes colour exactly at its edge. The hand and knob must
  // come between the two passes.
  _paintLabels(p, c, true, text);
  const QPointF end = clock_rules::polar(c, hand.angle, hand.radius);
  QPen line(primary, 2);
  line.setCapStyle(Qt::RoundCap);
  p.setPen(line);
  p.drawLine(c, end);
  p.setPen(Qt::NoPen);
  p.setBrush(primary);
  p.drawEllipse(c, 4, 4);
  p.drawEllipse(end, hand.knob, hand.knob);
  p.save();
  QPainterPath knob;
  knob.addEllipse(end, hand.knob, hand.knob);
  p.setClipPath(knob);
  _paintLabels(p, c, false, onPrimary);
  p.restore();
  if (offStep) {
    p.setPen(Qt::NoPen);
    p.setBrush(onPrimary);
    p.drawEllipse(end, 2.5, 2.5);
  }
  p.restore();
}

bool DialPainter::_sameLabels(const QList<DialLabel>& a, const QList<DialLabel>& b) {
  // Lists that share one buffer are equal without comparing items; refreshPainter reuses the old
  // list so that later comparisons can stop here.
  if (a.constData() == b.constData() && a.size() == b.size()) return true;
  return a == b;
}

// A field added to the painter must be compared here too: refreshPainter throws away a snapshot
// that compares equal, so a change in an uncompared field would not reach the screen.
bool DialPainter::shouldRepaint(const DialPainter& old) const {
  return !(hand == old.hand) || fade != old.fade || offStep != old.offStep || track != old.track ||
         primary != old.primary || onPrimary != old.onPrimary || text != old.text ||
         labelStyle.font() != old.labelStyle.font() || labelStyle.color != old.labelStyle.color ||
         !_sameLabels(labels, old.labels);
}

DialFace::DialFace(QTime time, bool h24, ClockUnit unit, std::function<void(QTime)> onChanged,
                   std::function<void(ClockUnit)> onUnit, QWidget* parent)
    : ui::View(parent),
      time_(time),
      h24_(h24),
      unit_(unit),
      onChanged_(std::move(onChanged)),
      onUnit_(std::move(onUnit)) {
  setObjectName(QStringLiteral("dial"));
  from_ = to_ = _hand();
  hand_.setValue(1);  // first shown at its place
  fade_.forward(0);
  keep(hand_.listen([this] { refreshPainter(); }));
  keep(fade_.listen([this] { refreshPainter(); }));
  finish_.setCallback([this] {
    if (unit_ == ClockUnit::hour && onUnit_) onUnit_(ClockUnit::minute);
  });

  auto* detector = new ui::GestureDetector(this);
  // The raw events come before the recognizers see them: the drag's end can tell a cancelled pointer.
  detector->onPointer = [this](const ui::PointerEvent& e) {
    pointerCancelled_ = e.phase == ui::PointerPhase::Cancel;
  };
  auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& e) {
    _select(e.localPosition(this), true);
    _finishHour();
  };
  auto* drag = detector->add(std::make_unique<ui::DragGestureRecognizer>(ui::DragAxis::Pan));
  drag->startBehavior = ui::DragStartBehavior::Down;
  drag->onStart = [this](const ui::DragStartDetails& d) {
    // Set before _select: the owner may call setInputs from within the callback, and there
    // dragging_ makes the hand jump instead of glide.
    _setDragging(true);
    _select(mapFromGlobal(d.globalPosition), false);
  };
  drag->onUpdate = [this](const ui::DragUpdateDetails& d) {
    _select(mapFromGlobal(d.globalPosition), false);
  };
  drag->onEnd = [this](const ui::DragEndDetails&) {
    _setDragging(false);
    // A pointer taken away mid-drag (a cancelled touch) ends as a cancel: no move on to the minutes.
    if (!pointerCancelled_) _finishHour();
  };
  drag->onCancel = [this] { _setDragging(false); };
  // The mouse wheel steps the unit being edited, one a notch, as the wheel face's drums turn.
  detector->onScroll = [this](const ui::PointerEvent& e) {
    const double per = e.device == ui::PointerDevice::Mouse ? kNotchPixels : kScrollStepPixels;
    wheelRest_ += e.scrollDelta.y() / per;
    // Truncation goes towards zero, so the rest keeps its sign. Mouse scrolls of 90 and then 30
    // pixels give 1.5, one step and a rest of 0.5, then 1.0 and a second step.
    const int steps = int(std::trunc(wheelRest_));
    wheelRest_ -= steps;
    if (steps != 0 && onChanged_) onChanged_(clock_rules::stepUnit(time_, unit_, h24_, steps));
    return true;
  };
  refreshPainter();
  updateAccessibility();
}

void DialFace::setInputs(QTime time, bool h24, ClockUnit unit) {
  const bool unitChanged = unit != unit_;
  time_ = time;
  h24_ = h24;
  unit_ = unit;
  if (unitChanged) fade_.forward(0);
  const ClockHand target = _hand();
  // Compared with the target, not the shown position, so a rebuild with the same time lets a
  // running move go on.
  if (!(target == to_)) {
    // A move cut short starts again from where the hand is shown now. This must read to_ before
    // the next line replaces it.
    from_ = clock_rules::lerpHand(from_, to_, ui::curves::easeOutCubic(hand_.value()));
    to_ = target;
    // Under the pointer the hand jumps straight to each picked value.
    if (dragging_)
      hand_.setValue(1);
    else
      hand_.forward(0);
  }
  refreshPainter();
  updateAccessibility();
}

// The dial keeps its share of a 280 square fitted into the widget. For 560 by 420 the scale is
// 1.5, the side 256 * 1.5 = 384 and the corner (88, 18).
QRectF DialFace::dialRect() const {
  const double s = std::min(width(), height()) / kFace;
  const double side = clock_rules::kDial * s;
  return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

QPointF DialFace::toFace(QPointF dialPoint) const {
  const QRectF r = dialRect();
  return r.topLeft() + dialPoint * (r.width() / clock_rules::kDial);
}

void DialFace::_select(QPointF facePoint, bool snap) {
  // A new pick calls off a pending move to the minutes; _finishHour starts the wait afresh.
  finish_.stop();
  const QRectF r = dialRect();
  if (r.width() <= 0) return;
  // The inverse of toFace. With a 384 dial at (88, 18), the point (280, 210) becomes (192, 192) *
  // 256 / 384 = (128, 128), the centre.
  const QPointF point = (facePoint - r.topLeft()) * (clock_rules::kDial / r.width());
  const QTime picked = clock_rules::dialSelect(time_, unit_, h24_, point, snap);
  if (onChanged_) onChanged_(picked);
}

void DialFace::_finishHour() {
  if (unit_ != ClockUnit::hour) return;
  finish_.stop();
  finish_.start(clock_rules::kFinishHourMs);
}

void DialFace::_setDragging(bool dragging) {
  dragging_ = dragging;
  hand_.setDurationMs(dragging ? 0 : 220);
}

void DialFace::refreshPainter() {
  const ui::Theme& theme = ui::Theme::of(this);
  DialPainter next;
  next.labels = clock_rules::dialLabels(unit_, h24_);
  if (DialPainter::_sameLabels(next.labels, painter_.labels)) next.labels = painter_.labels;
  // At the end of the move to_ is taken as it is, so no rounding from the blend can make an
  // unmoved hand look changed.
  next.hand =
      hand_.value() >= 1 ? to_ : clock_rules::lerpHand(from_, to_, ui::curves::easeOutCubic(hand_.value()));
  next.fade = fade_.value();
  next.offStep = unit_ == ClockUnit::minute && time_.minute() % 5 != 0;
  const QColor text = theme.colors.onSurface;
  next.track = ui::withOpacity(text, theme.dark ? 0.08 : 0.06);
  next.primary = theme.colors.primary;
  next.onPrimary = theme.colors.onPrimary;
  next.text = text;
  next.labelStyle = theme.text.bodyLarge;
  if (next.shouldRepaint(painter_)) {
    painter_ = std::move(next);
    update();
  }
}

void DialFace::updateAccessibility() {
  setAccessibleName(unit_ == ClockUnit::hour ? QStringLiteral("Select hours")
                                             : QStringLiteral("Select minutes"));
  setAccessibleDescription(
      QLocale().toString(time_, h24_ ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP")));
}

void DialFace::paintEvent(QPaintEvent*) {
  ++paints_;
  QPainter p(this);
  const QRectF r = dialRect();
  p.translate(r.topLeft());
  painter_.paint(p, r.width());
}
